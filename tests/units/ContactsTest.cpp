// A vehicle's senses: what it sees by range, cones, sensors, jamming, camouflage, commander and
// line of sight; when contacts are gained and lost; the bridges it reports; and how it steers
// round the vehicles ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/MathConstants.h"
#include "PlatoonWorld.h"
#include "objects/MessageSymbols.h"
#include "objects/CommanderProfiles.h"
#include "units/ForceController.h"
#include "units/VehicleController.h"
#include "vehicles/Wheeled.h"

namespace {

// Marks an object as spotted by the platoons of the mask, replacing an earlier entry.
void Spot(ForceController& controller, ObjectId id, uint32_t mask)
{
    // The old mask is dropped first, so the entry ends up with exactly the given bits and none
    // from before.
    controller.mSpotted.Erase(id);
    controller.mSpotted.Insert(id, mask);
}

// Places a viewer and its targets, runs one contact pass with Look, and reads the outcome from two
// sides: Sees asks the controller's own contact table, Reported asks what the platoon was told.
// Time, camera and commander effects are shared by the whole world, so a case that changes them
// must set them again for the next one.
class ContactsTest : public PlatoonWorld {
protected:
    void SetUp() override
    {
        PlatoonWorld::SetUp();
        // The camera shows nothing unless a case asks for it.
        gTestGame.mViewMode = 1;
        // Detection at its plain scale unless a case brings a commander in.
        for (int force : {0, 1})
            Rules().GetForce(force)->mCommanderEffects = 0;
    }

    // A platoon of the force with one tank facing +x at the place, its controller bound and its
    // first report far ahead.
    Watched<Tracked>* Viewer(const Vector3& at, int32_t force = 0)
    {
        WatchedUnit* platoon = Platoon(force, at);
        auto* tank = Vehicle<Watched<Tracked>>(at, force);
        tank->mPosition = at;
        EXPECT_TRUE(platoon->AddVehicle(tank->mId));
        tank->mController = std::make_unique<VehicleController>(tank->mId, 1000.0f);
        tank->mController->BindVehicle(tank->mId);
        tank->mMaxSpeed = 20.0f;
        return tank;
    }

    // A tank of the force known to the viewing force.
    template <typename T = Tracked>
    T* Seen(const Vector3& at, int32_t viewingForce = 0, int32_t owner = 1)
    {
        T* object = Vehicle<T>(at, owner);
        object->mPosition = at;
        // The target is entered in the viewing force's known objects by hand, so a case does not
        // depend on how a force comes to know of things.
        Rules().GetForce(viewingForce)->AddKnownObject(object);
        return object;
    }

    // The cast holds only for platoons made by the fixture's Platoon helper, which hands out
    // WatchedUnit objects; Viewer puts its tank into such a one.
    static WatchedUnit& PlatoonOf(const Actor& vehicle) { return *static_cast<WatchedUnit*>(vehicle.GetPlatoon()); }

    // The object ids of the platoon's messages of one symbol, in order.
    static std::vector<ObjectId> Reported(const Actor& vehicle, int32_t symbol)
    {
        std::vector<ObjectId> ids;
        for (const auto& message : PlatoonOf(vehicle).Of(symbol)) {
            uint32_t id = 0;
            // The check is not fatal: a message without a readable id adds 0 to the list, and the
            // comparison in the calling case then fails too.
            EXPECT_TRUE(message.mA.ReadUnsigned(id));
            ids.push_back(id);
        }
        return ids;
    }

    void Look(Actor& vehicle, int32_t force = 0) { vehicle.GetController()->UpdateContacts(*Rules().GetForce(force)); }
    static bool Sees(const Actor& vehicle, ObjectId id) { return vehicle.GetController()->mContacts.count(id) != 0; }
};

// Each row changes one condition against a plain viewer. The rings follow from the 880 sight
// range: behind the tank it sees to a third of it, between 293 and 294, and the 580 row lies just
// inside two thirds, about 587. Doubling gives 1760, so a jamming target at 1200 shows; halving
// gives 440, so 700 is too far.
TEST_F(ContactsTest, DetectionByRangeConeSensorJammingCamouflageAndCommander)
{
    enum Extra {
        kNone,
        kLongRange,
        kLongRangeJammed,
        kJammingTarget,
        kJammerNearViewer,
        kCamouflaged,
        kCamouflageStarting,
        kOtherPlatoonSpotted,
        kOwnPlatoonOnly,
        kOtherMemberSees,
        kCamera,
        kArmorCommander,
        kReconCommander,
        kBlocked,
        kBeyondSlots
    };
    struct Case {
        const char* name;
        float distance;
        float degrees; // off the viewer's facing
        Extra extra;
        bool seen;
    };
    const Case cases[] = {
        {"ahead exactly at the sight ring", 880.0f, 0.0f, kNone, true},
        {"ahead just beyond it", 881.0f, 0.0f, kNone, false},
        {"ahead in range, sight blocked", 500.0f, 0.0f, kBlocked, false},
        {"behind within the all-round ring", 293.0f, 180.0f, kNone, true},
        {"behind just beyond it", 294.0f, 180.0f, kNone, false},
        {"wide cone within its ring", 580.0f, 85.0f, kNone, true},
        {"outside the wide cone", 500.0f, 95.0f, kNone, false},
        {"narrow cone beyond the wide ring", 800.0f, 25.0f, kNone, true},
        {"outside the narrow cone beyond the wide ring", 600.0f, 35.0f, kNone, false},
        {"long range: everywhere to 1500", 1499.0f, 180.0f, kLongRange, true},
        {"long range: 1500 is no candidate", 1500.0f, 0.0f, kLongRange, false},
        {"long range jammed: back to the cones", 1000.0f, 0.0f, kLongRangeJammed, false},
        {"a jamming target shows twice as far", 1200.0f, 0.0f, kJammingTarget, true},
        {"a jammer near the viewer halves", 700.0f, 0.0f, kJammerNearViewer, false},
        {"camouflaged and settled halves", 700.0f, 0.0f, kCamouflaged, false},
        {"camouflage still setting up", 700.0f, 0.0f, kCamouflageStarting, true},
        {"another platoon spotted it: no cones", 600.0f, 180.0f, kOtherPlatoonSpotted, true},
        {"only this platoon spotted it", 600.0f, 180.0f, kOwnPlatoonOnly, false},
        {"another member sees it: no cones", 600.0f, 180.0f, kOtherMemberSees, true},
        {"the local camera shows it", 600.0f, 180.0f, kCamera, true},
        // The platoon has no bit in the force's masks: every bit of one is another platoon's.
        {"platoon beyond the force's 16 slots, spotted by another", 600.0f, 180.0f, kBeyondSlots, true},
        {"armor commander in a tank: x1.3", 1000.0f, 0.0f, kArmorCommander, true},
        {"recon commander in a tank", 1000.0f, 0.0f, kReconCommander, false},
    };
    // The force outlives the single case, and so do the platoon slots taken in it. The row that
    // fills them up therefore has to come after the rows whose platoons need a slot of their own.
    Force& force = *Rules().GetForce(0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Undoes what the camera and commander rows may have left, or the rows after them would
        // see further than they should.
        force.mCommanderEffects = 0;
        gTestGame.mViewMode = 1;
        // Each case far from the others.
        const Vector3 at = CasePlace(i);
        auto* viewer = Viewer(at);
        const float angle = c.degrees * kRadiansPerDegree;
        const Vector3 where = c.degrees == 0.0f
                                  ? at + Vector3(c.distance, 0, 0)
                                  : at + Vector3(c.distance * std::cos(angle), c.distance * std::sin(angle), 0);
        // The target exists before the switch, so a row can list, camouflage or mark it before the
        // one look that is judged.
        Tracked* target = Seen(where);
        switch (c.extra) {
        case kNone: break;
        case kLongRange: viewer->mEquipment |= Actor::kEquipRadar; break;
        // The radar reaches 1500 in any direction while nothing jams it. In the next row an enemy
        // listed 100 away takes that reach away, and at 1000 the target is beyond the 880 of the
        // cones.
        case kLongRangeJammed:
            viewer->mEquipment |= Actor::kEquipRadar;
            Objects().ListActor(Vehicle(at + Vector3(0, 100, 0), 1));
            break;
        case kJammingTarget: Objects().ListActor(target); break;
        case kJammerNearViewer: Objects().ListActor(Vehicle(at + Vector3(0, -100, 0), 1)); break;
        case kCamouflaged: target->mCamouflaged = true; break;
        case kCamouflageStarting:
            target->mCamouflaged = true;
            // A timer still above zero means the camouflage has not settled, so the full 880
            // applies and 700 is seen.
            target->mPrepTimer = 0.1f;
            break;
        case kOtherPlatoonSpotted:
        // Both rows put the target at 600 straight behind, well outside the 293 all-round ring, so
        // it can be seen only if the spotting mask makes the cones unnecessary.
        case kOwnPlatoonOnly: {
            WatchedUnit* other = Platoon(0, at + Vector3(0, 200, 0));
            force.AddPlatoon(viewer->mUnitId);
            force.AddPlatoon(other->mId);
            // A platoon without a slot would give a shift by kNoSlot below, so the slot is checked
            // before it is turned into a bit.
            ASSERT_LT(force.FindUnitSlot(other->mId), Force::kUnitSlots);
            const uint32_t own = 1u << force.FindUnitSlot(viewer->mUnitId);
            const uint32_t theirs = 1u << force.FindUnitSlot(other->mId);
            // The seen row sets the viewer's own bit as well, which proves that another platoon's
            // bit counts even when the own one is present. The own bit alone says nothing new and
            // leaves the cones in force.
            Spot(*force.mController, target->mId, c.extra == kOwnPlatoonOnly ? own : own | theirs);
            break;
        }
        case kOtherMemberSees: {
            Unit& platoon = PlatoonOf(*viewer);
            Tracked* mate = Vehicle(at + Vector3(0, 20, 0), 0);
            ASSERT_TRUE(platoon.AddVehicle(mate->mId));
            force.AddPlatoon(platoon.mId);
            ASSERT_LT(force.FindUnitSlot(platoon.mId), Force::kUnitSlots);
            // Two levels of masks work together here: the force's mask has a bit per platoon slot,
            // the platoon's contact mask a bit per vehicle slot. The force's entry names only the
            // viewer's platoon, so it is the mate's bit in the platoon that lets the target be
            // seen.
            Spot(*force.mController, target->mId, 1u << force.FindUnitSlot(platoon.mId));
            platoon.mContacts[target->mId] = uint16_t(1u << platoon.FindVehicleSlot(mate->mId));
            break;
        }
        case kCamera:
            gTestGame.mViewMode = 0;
            // The camera stands 100 short of the target and 20 above it, facing +x and so straight
            // at it.
            mObserver->mPosition = where + Vector3(-100, 0, 20);
            mObserver->mHeadingX = 1.0f;
            mObserver->mHeadingY = 0.0f;
            break;
        case kArmorCommander:
        case kReconCommander: {
            force.mCommanderEffects = 1;
            CommanderProfile& profile = Rules().GetSideRecord(force.mFaction)->mProfiles[3];
            // Both commander rows use the same rating, so only the kind makes the difference: an
            // armor commander in a tank stretches 880 to 1144, enough for 1000, while a recon
            // commander leaves it at 880.
            profile.mRating3 = 3.0f; // (3 + 2) x 0.2 = 1
            profile.mKind = c.extra == kArmorCommander ? 1 : 0;
            PlatoonOf(*viewer).mCommanderIndex = 3;
            break;
        }
        // The blocker stands halfway along the 500 line; without it the target would be well
        // within the forward cone.
        case kBlocked: Place<Tracked>(at + Vector3(250, 0, 0), {20, 20, 20}); break;
        case kBeyondSlots:
            // The ids are made up and differ because the count grows with each call; they only use
            // up slots. The viewer's platoon comes last and so gets none.
            while (force.GetPlatoonCount() < Force::kUnitSlots)
                force.AddPlatoon(0x7000 + ObjectId(force.GetPlatoonCount()));
            force.AddPlatoon(viewer->mUnitId);
            ASSERT_EQ(force.FindUnitSlot(viewer->mUnitId), Force::kNoSlot);
            Spot(*force.mController, target->mId, 0x1);
            break;
        }
        Look(*viewer);
        EXPECT_EQ(Sees(*viewer, target->mId), c.seen);
        // Being seen for the first time sends exactly one message, and an unseen target sends
        // none.
        EXPECT_EQ(Reported(*viewer, PlatoonSymbol::kContactGained).size(), c.seen ? 1u : 0u);
    }
}

TEST_F(ContactsTest, FacingsBeyondAnyTurnEndAndAreNoCone)
{
    // A facing far out of range wraps in one step; one that is no number sees only all round.
    const struct {
        float facing;
        bool ahead;
    } cases[] = {{1e30f, false}, {6.2831853f * 1000.0f, true}, {std::nanf(""), false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Vector3 at = CasePlace(i);
        auto* viewer = Viewer(at);
        viewer->mHeading = cases[i].facing;
        // At 200 this one lies within the all-round ring, so it must be seen whatever the facing
        // is, even behind the tank.
        Tracked* near = Seen(at + Vector3(-200, 0, 0));
        Tracked* ahead = Seen(at + Vector3(700, 0, 0));
        Look(*viewer);
        EXPECT_TRUE(Sees(*viewer, near->mId)) << i;
        // The facing of 1000 full turns comes back to +x. For 1e30 no claim is made about the
        // target ahead, because the direction left after wrapping means nothing; the row only
        // shows that the look ends and the near target is found.
        if (cases[i].ahead) {
            EXPECT_TRUE(Sees(*viewer, ahead->mId)) << i;
        } else if (std::isnan(cases[i].facing)) {
            EXPECT_FALSE(Sees(*viewer, ahead->mId)) << i;
        }
    }
}

TEST_F(ContactsTest, ContactsAreGainedInIdOrderAndLostOnlyTwelveSecondsAfterTheyWereMade)
{
    auto* viewer = Viewer(Vector3(1000, 1000, 0));
    std::vector<Tracked*> targets;
    // Made in this order (ascending ids), none behind another.
    for (const Vector2& offset : {Vector2(600, 0), Vector2(200, 50), Vector2(400, -50)})
        targets.push_back(Seen(Vector3(1000 + offset.x, 1000 + offset.y, 0)));
    SetTime(0.0f);
    Look(*viewer);
    EXPECT_EQ(Reported(*viewer, PlatoonSymbol::kContactGained),
              (std::vector<ObjectId>{targets[0]->mId, targets[1]->mId, targets[2]->mId}));

    // Target 0 leaves view at 5 s; target 1 stays a minute, then leaves.
    struct Step {
        float time;
        std::vector<ObjectId> lost;
    };
    // The contacts are made at 0. At 12 exactly the first is still held, so the age must be more
    // than twelve seconds. The second leaves just before 66 and is lost in that very look, because
    // its age counts from when it was made and not from when it was last seen.
    const Step steps[] = {
        {6.0f, {}}, {12.0f, {}}, {18.0f, {targets[0]->mId}}, {60.0f, {}}, {66.0f, {targets[1]->mId}},
    };
    // Moved only after the first look, so that it is a contact to lose: 3000 away is out of any
    // ring used here.
    targets[0]->mPosition = Vector3(4000, 1000, 0);
    for (const Step& step : steps) {
        SetTime(step.time);
        if (step.time > 60.0f)
            targets[1]->mPosition = Vector3(4000, 1000, 0);
        // Emptied before each look, so a step is judged by its own messages and a loss told twice
        // would show.
        PlatoonOf(*viewer).mMessages.clear();
        Look(*viewer);
        EXPECT_EQ(Reported(*viewer, PlatoonSymbol::kContactLost), step.lost) << step.time;
        EXPECT_TRUE(Reported(*viewer, PlatoonSymbol::kContactGained).empty()) << step.time;
    }
    EXPECT_EQ(viewer->GetController()->mContacts.size(), 1u);
    // The stored time is still that of the first look, although the target was seen again in each
    // step.
    EXPECT_EQ(viewer->GetController()->mContacts.at(targets[2]->mId), 0.0f);
}

// The known flag means usable here. A look writes it from the bridge's state, and the voice is
// played only on the change from usable to unusable of a destroyed one.
TEST_F(ContactsTest, SeenBridgesKeepTheForcesUsabilityAndAWreckIsReportedOnce)
{
    // Usability bytes belong to forces 1-4: the viewers are of force 1, the local one.
    Rules().mLocalForce = 1;
    struct Case {
        const char* name;
        bool active;
        bool destroyed;
        bool knownBefore;
        bool knownAfter;
        bool voice;
        bool contact;
    };
    // The third row stands for a second look at the same wreck: it stays a contact but nothing is
    // said. An inactive bridge loses its flag silently and is no contact.
    const Case cases[] = {
        {"standing: made usable", true, false, false, true, false, true},
        {"destroyed while usable: reported", true, true, true, false, true, true},
        {"destroyed, already unusable: silent", true, true, false, false, false, true},
        {"inactive: unusable, no contact", false, false, true, false, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Vector3 at = CasePlace(i);
        auto* viewer = Viewer(at, 1);
        auto* bridge = Plain<Bridge>(at + Vector3(200, 0, 0), 0);
        Rules().GetForce(1)->AddKnownObject(bridge);
        bridge->mActive = c.active;
        bridge->mDamageState = c.destroyed ? PhysicalObject::kDestroyed : PhysicalObject::kIntact;
        bridge->SetKnownTo(1, c.knownBefore);
        // The played voices are shared by the rows, so an earlier report would otherwise count for
        // this one.
        mVoices->mPlayed.clear();
        Look(*viewer, 1);
        EXPECT_EQ(bridge->IsKnownTo(1), c.knownAfter);
        EXPECT_EQ(Sees(*viewer, bridge->mId), c.contact);
        const bool spoke =
            std::find(mVoices->mPlayed.begin(), mVoices->mPlayed.end(), "ca_bo.wav") != mVoices->mPlayed.end();
        EXPECT_EQ(spoke, c.voice);
    }
}

// ---- Collision avoidance ----

class AvoidanceTest : public ContactsTest {
protected:
    static constexpr float kRadius = 10.0f;

    // A vehicle of the class at the place moving at the world velocity (its orientation is
    // the identity, so its own frame is the world's).
    template <typename T = Tracked>
    T* Mover(const Vector3& at, const Vector3& velocity, int32_t owner = 0)
    {
        T* vehicle = Vehicle<T>(at, owner);
        vehicle->mPosition = at;
        vehicle->mVelocity = velocity;
        Shape(*vehicle);
        return vehicle;
    }

    // Bodies of radius kRadius, their capsules 4 long along x and 1 thick.
    static void Shape(Actor& vehicle)
    {
        vehicle.mBoundingRadius = kRadius;
        vehicle.mRearPoint = Vector3(-2, 0, 0);
        vehicle.mFrontPoint = Vector3(2, 0, 0);
        vehicle.mHalfSection = 1.0f;
    }

    // A viewer that is already moving, with a goal far along +x, so that the goal lies inside no
    // vehicle unless a case moves it there.
    Watched<Tracked>* Driver(const Vector3& at, const Vector3& velocity)
    {
        auto* driver = Viewer(at);
        driver->mVelocity = velocity;
        Shape(*driver);
        driver->GetController()->mGoal = Vector2(5000, 1000);
        return driver;
    }
};

// The steering is read as the driver's intended velocity, and the first meeting with another
// vehicle bends it. The sideways push is 15 less the other's sideways offset, at full weight until
// t = 5 and then fading. The forward part is cut to the distance at which they meet, if that is
// shorter.
TEST_F(AvoidanceTest, TheSteeringBendsAndBrakesBeforeTheFirstCollision)
{
    enum Kind { kGround, kHelicopter, kOtherPlatoon, kSamePlatoon };
    struct Case {
        const char* name;
        Vector2 steer;
        Vector3 driverVelocity;
        Vector3 otherAt;
        Vector3 otherVelocity;
        Kind kind;
        Vector2 goal;
        bool changed;
        Vector2 result;
    };
    const Vector2 farGoal(5000, 1000);
    // In this row (10 - 0.8) x 0.2 would be 1.84, so the weight is held at 1 and the push stays
    // 15. At 8 ahead the forward part drops from 10 to 8. In the far row the weight is 0.98 and
    // the meeting lies about 51 ahead, so only the push changes. In the crossing row 15 less 1.05
    // gives 13.95 to the right.
    const Case cases[] = {
        // u = (10, 0); they meet at t = 0.8, 8 ahead: pushed aside by 15, braked by 2.
        {"head-on", {10, 0}, {10, 0, 0}, {1016, 1000, 0}, {-10, 0, 0}, kGround, farGoal, true, {8, 15}},
        // t = 56 / 11: the push is weighted by (10 - t) x 0.2.
        {"head-on, far", {10, 0}, {10, 0, 0}, {1056, 1000, 0}, {-1, 0, 0}, kGround, farGoal, true, {10, 14.72727f}},
        // The crossing vehicle will stand 1.05 to the left at t = 2.105 (approximate lengths):
        // passed behind it.
        {"crossing", {10, 0}, {10, 0, 0}, {1020, 980, 0}, {0, 10, 0}, kGround, farGoal, true, {10, -13.95124f}},
        // Same line and speed within 0.0001: time 0, tested where they stand.
        {"alongside, nearly alike",
         {10, 0},
         {10, 0, 0},
         {1003, 1000, 0},
         {10.00005f, 0, 0},
         kGround,
         farGoal,
         true,
         {3, 15}},
        {"exactly alike: no time", {10, 0}, {10, 0, 0}, {1003, 1000, 0}, {10, 0, 0}, kGround, farGoal, false, {10, 0}},
        {"a helicopter overhead",
         {10, 0},
         {10, 0, 0},
         {1016, 1000, 0},
         {-10, 0, 0},
         kHelicopter,
         farGoal,
         false,
         {10, 0}},
        {"no steering", {0, 0}, {10, 0, 0}, {1016, 1000, 0}, {-10, 0, 0}, kGround, farGoal, false, {0, 0}},
        {"goal inside another platoon's vehicle",
         {10, 0},
         {0, 0, 0},
         {1011, 1000, 0},
         {0, 0, 0},
         kOtherPlatoon,
         {1011, 1000},
         true,
         {0, 0}},
        {"goal inside a platoon mate",
         {10, 0},
         {0, 0, 0},
         {1011, 1000, 0},
         {0, 0, 0},
         kSamePlatoon,
         {1011, 1000},
         true,
         {10, 15}},
        {"goal beside another platoon's vehicle",
         {10, 0},
         {0, 0, 0},
         {1011, 1000, 0},
         {0, 0, 0},
         kOtherPlatoon,
         {1021.5f, 1000},
         true,
         {10, 15}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The table is written around (1000, 1000); the shift carries a whole row to its own
        // place, so vehicles of earlier rows are not in the way. The goal has to move along with
        // it.
        const Vector3 shift = CasePlace(i) - Vector3(1000, 1000, 0);
        auto* driver = Driver(Vector3(1000, 1000, 0) + shift, c.driverVelocity);
        driver->GetController()->mGoal = c.goal + Vector2(shift.x, shift.y);
        // The two branches give pointers to different classes, so one is cast to the common base
        // to let the expression have a type.
        Actor* other = c.kind == kHelicopter
                           ? static_cast<Actor*>(Mover<RotaryWing>(c.otherAt + shift, c.otherVelocity, 1))
                           : Mover(c.otherAt + shift, c.otherVelocity, 1);
        // Platoon membership decides what happens when the goal lies inside the other vehicle: for
        // another platoon's the driver stops at (0, 0), for a mate's it steers round. With the
        // goal at 1021.5 it is 10.5 from the centre, just outside the radius of 10, and the stop
        // no longer applies.
        if (c.kind == kOtherPlatoon) {
            ASSERT_TRUE(Platoon(1, c.otherAt + shift)->AddVehicle(other->mId));
        }
        if (c.kind == kSamePlatoon) {
            ASSERT_TRUE(PlatoonOf(*driver).AddVehicle(other->mId));
        }
        // The call changes its argument in place, so it gets a copy of the row's steering.
        Vector2 steer = c.steer;
        EXPECT_EQ(driver->GetController()->AvoidCollisions(steer), c.changed);
        EXPECT_NEAR(steer.x, c.result.x, 1e-3f);
        EXPECT_NEAR(steer.y, c.result.y, 1e-3f);
    }
}

// The vector passed in is used as the driver's velocity in place of the one it has. From 40 apart
// at a closing speed of 20 the answer is 2, and a negative answer means that there is no time
// because both move exactly alike.
TEST_F(AvoidanceTest, ClosestApproachHasNoTimeForVehiclesMovingAlike)
{
    auto* driver = Driver(Vector3(1000, 1000, 0), Vector3(10, 0, 0));
    Tracked* other = Mover(Vector3(1040, 1000, 0), Vector3(-10, 0, 0), 1);
    const VehicleController& controller = *driver->GetController();
    EXPECT_FLOAT_EQ(controller.ClosestApproach(*other, Vector3(10, 0, 0)), 2.0f);
    EXPECT_LT(controller.ClosestApproach(*other, Vector3(-10, 0, 0)), 0.0f);
    // The difference is not zero, but its square is too small for a float. The answer must be time
    // 0, not a division by zero and not the negative value for equal motion.
    EXPECT_FLOAT_EQ(controller.ClosestApproach(*other, Vector3(-10, 1e-30f, 0)), 0.0f);
    EXPECT_FLOAT_EQ(controller.ClosestApproach(*other, Vector3(-10.00005f, 0, 0)), 0.0f);
    Vector3 own;
    Vector3 theirs;
    // At t = 2 both have covered 20 towards each other, so the two predictions fall on the same
    // point.
    controller.PredictPositions(*other, 2.0f, Vector3(10, 0, 0), own, theirs);
    EXPECT_EQ(own, Vector3(1020, 1000, 0));
    EXPECT_EQ(theirs, Vector3(1020, 1000, 0));
}

} // namespace
