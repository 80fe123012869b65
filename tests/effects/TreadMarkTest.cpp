// The tread marks the ground vehicles lay: when a pair begins, how it grows, when it is let go,
// and what happens when the manager removes a mark under the vehicle.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/vehicles/VehicleWorld.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectStorage.h"
#include "tests/support/AllocationCount.h"

namespace {

using WatchedMark = Watched<TreadMark>;

class TreadMarkTest : public VehicleWorld {
protected:
    // Left and right, 4 to each side.
    const std::array<Vector3, 2> kPoints{Vector3(0, 4, 0), Vector3(0, -4, 0)};

    // The vehicle has just stopped.
    static void JustStopped(Actor& vehicle)
    {
        vehicle.mMotionState = Actor::kIdle;
        vehicle.mPrevMotionState = Actor::kStopping;
    }
    static void Moving(Actor& vehicle)
    {
        vehicle.mMotionState = Actor::kMoving;
        vehicle.mPrevMotionState = Actor::kMoving;
        vehicle.mPrevSurface = vehicle.mSurface = 0;
        vehicle.mController.reset();
    }
};

TEST_F(TreadMarkTest, PairsBeginAtAStopABridgeExitOrAGoalBehind)
{
    struct Case {
        const char* name;
        std::function<void(Actor&)> setUp;
        bool begins;
    };
    const Case cases[] = {
        {"just stopped", [](Actor& v) { JustStopped(v); }, true},
        {"just left a bridge",
         [](Actor& v) {
             v.mPrevSurface = 2;
             v.mSurface = 0;
         },
         true},
        {"goal behind",
         [](Actor& v) {
             v.mController = std::make_unique<VehicleController>(v.mId, 0.0f);
             v.GetController()->mGoal = Vector2(v.mPosition.x - 50.0f, v.mPosition.y + 10.0f);
         },
         true},
        {"goal ahead",
         [](Actor& v) {
             v.mController = std::make_unique<VehicleController>(v.mId, 0.0f);
             v.GetController()->mGoal = Vector2(v.mPosition.x + 50.0f, v.mPosition.y);
         },
         false},
        {"driving on", [](Actor&) {}, false},
        {"still on the bridge",
         [](Actor& v) {
             v.mPrevSurface = 2;
             v.mSurface = 2;
         },
         false},
    };
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    for (const Case& c : cases) {
        GroundDrive::TreadMarks marks;
        Moving(*tank);
        c.setUp(*tank);
        const size_t before = Marks().size();
        marks.Step(*tank, kPoints);
        EXPECT_EQ(Marks().size() - before, c.begins ? 2u : 0u) << c.name;
        EXPECT_EQ(marks.IsFree(), !c.begins) << c.name;
        if (!c.begins)
            continue;
        for (int side = 0; side < 2; ++side) {
            auto* mark = dynamic_cast<WatchedMark*>(marks.Get(side));
            ASSERT_NE(mark, nullptr) << c.name;
            ASSERT_EQ(mark->mMessages.size(), 3u) << c.name;
            EXPECT_EQ(mark->mMessages[0].mSymbol, ObjectSymbol::kScale);
            EXPECT_EQ(mark->mMessages[1].mSymbol, ObjectSymbol::kPosition);
            EXPECT_EQ(mark->mMessages[2].mSymbol, ObjectSymbol::kOrientation);
            EXPECT_EQ(*mark->mMessages[1].mA.GetVector3(), tank->mPosition);
            EXPECT_EQ(mark->GetLine().GetPointCount(), 1) << c.name;
            EXPECT_FLOAT_EQ(mark->GetLine().GetPoint(0).y, 1000.0f + (side == 0 ? 4.0f : -4.0f));
        }
    }
    // Not while the application is in the background.
    gTestGame.mDeactivated = 1;
    GroundDrive::TreadMarks marks;
    JustStopped(*tank);
    const size_t before = Marks().size();
    marks.Step(*tank, kPoints);
    EXPECT_EQ(Marks().size(), before);
    gTestGame.mDeactivated = 0;
}

TEST_F(TreadMarkTest, MarksGrowInStepsAndAreLetGoPastTheirLengthOrOnABridge)
{
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    GroundDrive::TreadMarks marks;
    JustStopped(*tank);
    marks.Step(*tank, kPoints);
    TreadMark* left = marks.Get(0);
    ASSERT_NE(left, nullptr);
    Moving(*tank);
    // Within 8 of the last point: nothing added.
    tank->mPosition.x += 8.0f;
    marks.Step(*tank, kPoints);
    EXPECT_EQ(left->GetLine().GetPointCount(), 1);
    int added = 1;
    while (marks.Get(0) != nullptr) {
        tank->mPosition.x += 9.0f;
        marks.Step(*tank, kPoints);
        ++added;
        ASSERT_LT(added, 20);
    }
    // 17 from the first point, then steps of 9: the point at 71 is past 64 and ends the mark.
    EXPECT_EQ(left->GetLine().GetPointCount(), 8);
    EXPECT_GT(left->GetLine().GetLength(), 64.0f);
    EXPECT_FLOAT_EQ(left->mLifetime, 60.0f);
    EXPECT_TRUE(marks.IsFree());
    EXPECT_TRUE(left->mActive);
    // Driving on begins nothing new.
    tank->mPosition.x += 20.0f;
    const size_t before = Marks().size();
    marks.Step(*tank, kPoints);
    EXPECT_EQ(Marks().size(), before);

    // A point on a bridge ends the mark at once.
    Bridge deck;
    LayDeck(deck, Vector2(1200, 0), Vector2(1300, 2000));
    JustStopped(*tank);
    tank->mPosition.x = 1190.0f;
    marks.Step(*tank, kPoints);
    TreadMark* second = marks.Get(1);
    ASSERT_NE(second, nullptr);
    Moving(*tank);
    tank->mPosition.x = 1210.0f;
    marks.Step(*tank, kPoints);
    EXPECT_TRUE(marks.IsFree());
    EXPECT_FLOAT_EQ(second->mLifetime, 60.0f);
    EXPECT_EQ(second->GetLine().GetPointCount(), 2);
    mTerrain->RemoveBridge(&deck);
}

// A vehicle destroyed while laying marks lets them go to fade, and a wreck begins no more: marks
// without a lifetime would stay for the rest of the battle.
TEST_F(TreadMarkTest, AWreckLetsItsMarksFadeAndBeginsNoMore)
{
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    GroundDrive::TreadMarks marks;
    JustStopped(*tank);
    marks.Step(*tank, kPoints);
    TreadMark* left = marks.Get(0);
    TreadMark* right = marks.Get(1);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_FALSE(left->mLifetime > 0.0f); // laid marks have no lifetime yet
    tank->mDamageState = PhysicalObject::kDestroyed;
    marks.Step(*tank, kPoints);
    EXPECT_TRUE(marks.IsFree());
    EXPECT_FLOAT_EQ(left->mLifetime, 60.0f);
    EXPECT_FLOAT_EQ(right->mLifetime, 60.0f);
    // The wreck comes to rest: a stop that begins marks for a live vehicle.
    const size_t before = Marks().size();
    JustStopped(*tank);
    marks.Step(*tank, kPoints);
    EXPECT_EQ(Marks().size(), before);
    EXPECT_TRUE(marks.IsFree());
}

// Whichever way a vehicle leaves play while laying marks, through its own update, the marks it
// held are let go to fade: nothing would ever end them otherwise.
TEST_F(TreadMarkTest, AVehicleLeavingPlayLetsItsMarksFade)
{
    const Vector3 at(1000, 1000, 0);
    const struct {
        const char* name;
        std::function<GroundVehicle*()> make;
    } classes[] = {
        {"tracked", [&] { return Vehicle<Tracked>(at); }},
        {"wheeled", [&] { return Vehicle<Wheeled>(at); }},
        {"bridge layer", [&] { return Vehicle<Bridgelayer>(at, "MTU-72", LayerParts(true)); }},
    };
    const struct {
        const char* name;
        std::function<void(GroundVehicle&)> leave;
    } ways[] = {
        {"destroyed", [](GroundVehicle& v) { v.mDamageState = PhysicalObject::kDestroyed; }},
        {"deactivated",
         [](GroundVehicle& v) { v.SetProperty(ObjectSymbol::kActive, MessageArg(int32_t(0)), MessageArg()); }},
        {"burnt out",
         [](GroundVehicle& v) {
             v.mDamageState = PhysicalObject::kDestroyed;
             v.SetProperty(ObjectSymbol::kDestructionEffect, MessageArg(), MessageArg());
         }},
        {"removed", [this](GroundVehicle& v) { Objects().RemoveObject(&v); }},
    };
    for (const auto& c : classes)
        for (const auto& way : ways) {
            GroundVehicle* vehicle = c.make();
            const ObjectId id = vehicle->mId;
            vehicle->mController = std::make_unique<VehicleController>(id, 0.0f);
            vehicle->GetController()->mGoal = Vector2(at.x - 100.0f, at.y); // behind: marks begin
            Frames(1);
            TreadMark* left = vehicle->GetTreadMarks().Get(0);
            TreadMark* right = vehicle->GetTreadMarks().Get(1);
            ASSERT_NE(left, nullptr) << c.name << ", " << way.name;
            ASSERT_NE(right, nullptr) << c.name << ", " << way.name;
            way.leave(*vehicle);
            Frames(1);
            for (TreadMark* mark : {left, right}) {
                EXPECT_GT(mark->mLifetime, GroundDrive::TreadMarks::kLifetime - 1.0f) << c.name << ", " << way.name;
                EXPECT_LE(mark->mLifetime, GroundDrive::TreadMarks::kLifetime) << c.name << ", " << way.name;
            }
            if (Objects().FindObject(id) != nullptr) {
                EXPECT_TRUE(vehicle->GetTreadMarks().IsFree()) << c.name << ", " << way.name;
            }
            // A clean ground for the next case.
            for (TreadMark* mark : Marks())
                Objects().RemoveObject(mark);
            Frames(1);
        }
}

TEST_F(TreadMarkTest, AMarkTheManagerRemovedFreesItsSide)
{
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    GroundDrive::TreadMarks marks;
    JustStopped(*tank);
    marks.Step(*tank, kPoints);
    ASSERT_FALSE(marks.IsFree());
    // A mission reset or a loaded save takes every mark away.
    for (TreadMark* mark : Marks())
        Objects().RemoveObject(mark);
    Objects().Update(0.0f);
    EXPECT_TRUE(Marks().empty());
    EXPECT_TRUE(marks.IsFree());
    Moving(*tank);
    tank->mPosition.x += 20.0f;
    marks.Step(*tank, kPoints);
    EXPECT_TRUE(marks.IsFree());
    EXPECT_TRUE(Marks().empty());
}

TEST_F(TreadMarkTest, WheeledContactPointsFollowTheSeasonAndTheTemplate)
{
    // An "HMMWV" in snow marks from its dirt points (on the ground, z 0), anything else from its
    // wheels (z 1).
    const struct {
        int32_t season;
        const char* templateName;
        bool tracks;
    } cases[] = {{1, "HMMWV", true}, {3, "HMMWV", true}, {0, "HMMWV", false}, {2, "HMMWV", false}, {1, "Truck", false}};
    for (const auto& c : cases) {
        mTerrain->SetSeason(c.season);
        auto* car = Vehicle<Wheeled>(Vector3(1000, 1000, 0), c.templateName);
        EXPECT_EQ(car->RunsOnTracks(), c.tracks) << c.season << " " << c.templateName;
        EXPECT_EQ(car->GetContactPoints()[0], Vector3(7, 4, c.tracks ? 0.0f : 1.0f)) << c.season;
        // The fourth is the back left dirt point, or the back right wheel.
        EXPECT_EQ(car->GetContactPoints()[3], c.tracks ? Vector3(-7, 4, 0) : Vector3(-7, -4, 1)) << c.season;
    }
}

TEST_F(TreadMarkTest, DrivingVehiclesLayMarksThroughTheirUpdates)
{
    // Through the whole update: the tank in its step, the wheeled vehicle in its animation, from
    // their own dirt points and front wheels; a mark that runs out is deleted under them.
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    auto* car = Vehicle<Wheeled>(Vector3(1000, 1200, 0));
    EXPECT_EQ(tank->GetDirtPoints()[0], Vector3(-1, 4, 0));
    EXPECT_EQ(car->GetContactPoints()[1], Vector3(7, -4, 1));
    for (Actor* vehicle : {static_cast<Actor*>(tank), static_cast<Actor*>(car)}) {
        vehicle->mController = std::make_unique<VehicleController>(vehicle->mId, 0.0f);
        vehicle->GetController()->mGoal = Vector2(vehicle->mPosition.x - 100.0f, vehicle->mPosition.y);
        vehicle->mDriveVector = Vector3(15.0f, 0.0f, 0.0f);
        vehicle->mDesiredHeading = 0.0f;
        vehicle->mAtRest = false;
    }
    Frames(30 * 20);
    EXPECT_FALSE(tank->GetTreadMarks().IsFree());
    EXPECT_FALSE(car->GetTreadMarks().IsFree());
    EXPECT_GT(Marks().size(), 8u);
    // Sixty seconds later the first marks are gone; the vehicles hold only live ones.
    Frames(30 * 70);
    for (Actor* vehicle : {static_cast<Actor*>(tank), static_cast<Actor*>(car)}) {
        const auto& marks = vehicle == tank ? tank->GetTreadMarks() : car->GetTreadMarks();
        for (int side = 0; side < 2; ++side)
            if (TreadMark* mark = marks.Get(side)) {
                EXPECT_LE(mark->GetLine().GetLength(), 64.0f + 20.0f);
            }
    }
}

// A mark takes the storage of a mark that is gone instead of the heap, or else all its usual
// storage at its first point, and lays the same line and strip, bit for bit, as a mark that takes
// its storage as it grows.
TEST_F(TreadMarkTest, MarksTakeTheirStorageOnceAndLayWhatGrowingOnesLay)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    std::vector<Vector2> points;
    for (int i = 0; i < 40; ++i)
        points.emplace_back(100.0f + 9.0f * float(i), 100.0f + float((i * 7) % 5) * 3.0f);
    struct Case {
        const char* name;
        bool keptStorage;
        int points;
        int countedFrom; // the first point whose allocations are counted
    };
    for (const Case& c :
         {Case{"a gone mark's, a short line", true, 5, 0}, Case{"a gone mark's, a long line", true, 40, 0},
          Case{"its own, after the first point", false, TreadMark::kUsualPoints, 1}}) {
        SCOPED_TRACE(c.name);
        TreadMark::ReleaseKeptStorage();
        // The reference: the points one by one into storage that grows as they come.
        Polygon line;
        line.SetPointGrowth(TreadMark::kUsualPoints);
        std::vector<Vertex> strip;
        {
            TreadMark gone;
            for (int i = 0; i < c.points; ++i) {
                ASSERT_TRUE(gone.AddPoint(points[size_t(i)]));
                line.AddPoint(points[size_t(i)]);
            }
            strip = gone.GetStrip();
        } // its storage is kept
        if (!c.keptStorage)
            TreadMark::ReleaseKeptStorage();
        TreadMark mark;
        long allocations = 0;
        for (int i = 0; i < c.points; ++i) {
            const AllocationCount count;
            ASSERT_TRUE(mark.AddPoint(points[size_t(i)]));
            if (i >= c.countedFrom)
                allocations += count.Count();
        }
        EXPECT_EQ(allocations, 0);
        ASSERT_EQ(mark.GetLine().GetPointCount(), line.GetPointCount());
        for (int i = 0; i < line.GetPointCount(); ++i)
            EXPECT_EQ(std::memcmp(&mark.GetLine().GetPoint(i), &line.GetPoint(i), sizeof(Vector2)), 0) << i;
        line.ComputeBounds();
        line.ComputeLength();
        EXPECT_EQ(mark.GetLine().GetLength(), line.GetLength());
        EXPECT_EQ(mark.GetLine().GetMin(), line.GetMin());
        EXPECT_EQ(mark.GetLine().GetMax(), line.GetMax());
        ASSERT_EQ(mark.GetStrip().size(), strip.size());
        EXPECT_EQ(std::memcmp(mark.GetStrip().data(), strip.data(), strip.size() * sizeof(Vertex)), 0);
    }
    TreadMark::ReleaseKeptStorage();
}

// The storage kept from gone marks goes back to the heap with the objects' kept storage, when a
// mission's objects go: a mark then takes its own again.
TEST_F(TreadMarkTest, StorageKeptFromGoneMarksGoesWithTheObjectsKeptStorage)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "given back" : "kept");
        TreadMark::ReleaseKeptStorage();
        {
            TreadMark gone;
            ASSERT_TRUE(gone.AddPoint(Vector2(100.0f, 100.0f)));
            ASSERT_TRUE(gone.AddPoint(Vector2(109.0f, 100.0f)));
        }
        if (released)
            objectstorage::ReleaseKept();
        TreadMark mark;
        const AllocationCount count;
        ASSERT_TRUE(mark.AddPoint(Vector2(100.0f, 100.0f)));
        if (released)
            EXPECT_GT(count.Count(), 0);
        else
            EXPECT_EQ(count.Count(), 0);
    }
    TreadMark::ReleaseKeptStorage();
}

// A pair of marks a vehicle begins takes the heap in the frame it begins in and no more while it
// grows to the usual number of points.
TEST_F(TreadMarkTest, MarksGrowWithoutTheHeapAfterTheirBeginning)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    TreadMark::ReleaseKeptStorage();
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    GroundDrive::TreadMarks marks;
    JustStopped(*tank);
    marks.Step(*tank, kPoints);
    ASSERT_NE(marks.Get(0), nullptr);
    ASSERT_NE(marks.Get(1), nullptr);
    Moving(*tank);
    {
        const AllocationCount allocations;
        for (int i = 0; i < 6; ++i) {
            tank->mPosition.x += 9.0f;
            marks.Step(*tank, kPoints);
        }
        EXPECT_EQ(allocations.Count(), 0);
    }
    EXPECT_EQ(marks.Get(0)->GetLine().GetPointCount(), 7);
    EXPECT_EQ(marks.Get(1)->GetLine().GetPointCount(), 7);
}

} // namespace
