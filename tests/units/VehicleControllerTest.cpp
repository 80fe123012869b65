// The vehicle controller: goals, planning and steering, the fire order, facing, firing within the
// rules, reports, the destroyed vehicle's contacts, and its records.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>

#include "PlatoonWorld.h"
#include "objects/MessageSymbols.h"
#include "objects/Weapon.h"
#include "tools/QuadrantFileWriter.h"
#include "units/ArtilleryOrder.h"
#include "units/VehicleController.h"
#include "vehicles/Wheeled.h"

namespace {

// A weapon that keeps the fire symbols it is sent instead of firing.
class RecordingGun : public Weapon {
public:
    // Takes the two fire symbols out of the stream and answers 0. Anything else goes on to Weapon,
    // so the gun still behaves like a real one when it is attached or asked about.
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        if (symbol == WeaponSymbol::kFireAt || symbol == WeaponSymbol::kFire) {
            mFired.push_back(symbol);
            return 0;
        }
        return Weapon::SetProperty(symbol, a, b);
    }
    // The symbols in order of arrival; its size is the number of shots.
    std::vector<int32_t> mFired;
};

// Gives the tests platoon members with real controllers and lets them run Update by hand. Vehicles
// and platoons record the messages they get, so a test reads the controller's decisions from those
// records. Nothing here moves a vehicle: a test that needs it elsewhere sets mPosition itself.
class VehicleControllerTest : public PlatoonWorld {
protected:
    // The top speed given to each member, and so the longest drive vector the tests expect.
    static constexpr float kSpeed = 20.0f;

    // A member of the platoon with its own bound controller; its first report lies far ahead.
    template <typename T = Tracked>
    Watched<T>* Member(Unit& platoon, const Vector3& position, int32_t owner = 0)
    {
        auto* vehicle = Vehicle<Watched<T>>(position, owner);
        EXPECT_TRUE(platoon.AddVehicle(vehicle->mId));
        // The report time of 1000 keeps the report to the force out of tests that are not about
        // it.
        vehicle->mController = std::make_unique<VehicleController>(vehicle->mId, 1000.0f);
        vehicle->mController->BindVehicle(vehicle->mId);
        vehicle->mMaxSpeed = kSpeed;
        // Joining and binding may have left messages; the record starts empty for the test.
        vehicle->mMessages.clear();
        return vehicle;
    }

    // Each kind is placed on the same spot, so distances and bearings to a target hold for all of
    // them. The plain Actor pointer hides the recording type, and a caller that wants the messages
    // has to cast back.
    Actor* MemberOfKind(Unit& platoon, char kind)
    {
        const Vector3 at(1000, 1000, 0);
        if (kind == 'w')
            return Member<Wheeled>(platoon, at);
        if (kind == 'r')
            return Member<RotaryWing>(platoon, at);
        return Member<Tracked>(platoon, at);
    }

    // The vehicle must have a controller, as those made by Member do.
    static VehicleController& ControllerOf(Actor& vehicle) { return *vehicle.GetController(); }

    // The last drive vector sent (46), or nothing.
    template <typename T>
    static std::optional<Vector2> LastDrive(const Watched<T>& vehicle)
    {
        const auto drives = vehicle.Of(VehicleSymbol::kDrive);
        // No message at all is told apart from a zero vector, which is a real order to stand
        // still.
        if (drives.empty())
            return std::nullopt;
        float x = 0.0f;
        float y = 0.0f;
        // The vector travels as two separate arguments, x in the first and y in the second.
        drives.back().mA.ReadFloat(x);
        drives.back().mB.ReadFloat(y);
        return Vector2(x, y);
    }

    RecordingGun* Gun(Actor& vehicle, int slot, uint32_t kind)
    {
        // The id has to be set before Register, and AttachWeapon then finds the gun by that id.
        auto* gun = new RecordingGun;
        gun->mId = Objects().NextObjectId(true);
        gun->mKind = kind;
        // Puts the last shot well before time zero, so a test that starts at zero does not meet a
        // gun that has just fired.
        gun->mLastShotTime = -100.0f;
        gun->Register();
        EXPECT_TRUE(vehicle.AttachWeapon(gun->mId, slot));
        return gun;
    }

    // Goes through the vehicle's message rather than writing mGoal, because the message also sets
    // the waypoint index back to 0, which makes the next update plan afresh.
    static void SendGoal(Actor& vehicle, const Vector2& goal)
    {
        vehicle.SetProperty(VehicleSymbol::kGoal, Point2(goal), MessageArg());
    }

    // The two islands of the path tests, south y 100-1400 and north y 1600-2900, no bridge.
    void LoadIslands()
    {
        namespace fs = std::filesystem;
        quadrantwriter::Options options;
        // The two land squares leave a strip from y 1400 to y 1600 that belongs to neither, so no
        // ground path can join them. The air polygon spans both.
        options.land.AddPolygon(quadrantwriter::Square(100, 100, 2900, 1400));
        options.land.AddPolygon(quadrantwriter::Square(100, 1600, 2900, 2900));
        options.air.AddPolygon(quadrantwriter::Square(10, 10, 3060, 3060));
        ASSERT_TRUE(options.land.Compute());
        ASSERT_TRUE(options.air.Compute());
        fs::create_directories(mFolder / "terrain");
        ASSERT_TRUE(
            quadrantwriter::WriteFile((mFolder / "terrain" / "islands.tgf").string(), quadrantwriter::Write(options)));
        const fs::path old = fs::current_path();
        // The terrain is loaded by a relative name, so the working folder is switched for the
        // call. It is put back before the result is checked, because a failed ASSERT leaves the
        // function at once.
        fs::current_path(mFolder);
        const bool loaded = mTerrain->Load(".\\terrain\\islands.tgf", {}, 0, 0);
        fs::current_path(old);
        ASSERT_TRUE(loaded);
    }
};

TEST_F(VehicleControllerTest, GoalsArePlannedOrDrivenStraightAndTheSteeringIsBounded)
{
    struct Case {
        const char* name;
        Vector2 goal;
        bool plans;
        float length; // of the drive vector
    };
    const Vector2 start(1000, 1000);
    // The lengths follow from the distance and the speed of 20. At 5 the vehicle counts as
    // arrived. 15 is less than the speed, so the drive is half of it, 7.5. 30 is more, so the
    // drive is the full 20 and not 15. None of these needs a path; 500 does.
    const Case cases[] = {
        {"at the goal: no drive", start + Vector2(5, 0), false, 0.0f},
        {"close: half the distance", start + Vector2(15, 0), false, 7.5f},
        {"within the close distance, beyond a speed", start + Vector2(30, 0), false, kSpeed},
        {"far: planned, full speed", start + Vector2(500, 0), true, kSpeed},
    };
    for (const Case& c : cases) {
        WatchedUnit* platoon = Platoon();
        auto* tank = Member(*platoon, Vector3(start.x, start.y, 0));
        SendGoal(*tank, c.goal);
        // The goal message itself plans nothing; that is left to Update.
        EXPECT_EQ(ControllerOf(*tank).mWaypointIndex, 0) << c.name;
        ControllerOf(*tank).Update(0.1f);
        // A planned path has at least its start and its end, so two points or more tell that
        // planning took place.
        EXPECT_EQ(ControllerOf(*tank).mPath.GetPointCount() >= 2, c.plans) << c.name;
        const std::optional<Vector2> drive = LastDrive(*tank);
        ASSERT_TRUE(drive.has_value()) << c.name;
        // The tolerance is a twentieth of the speed, here 1.
        EXPECT_NEAR(std::sqrt(drive->LengthSquared()), c.length, 0.05f * kSpeed) << c.name;
        if (c.length > 0.0f) {
            // Towards the goal.
            const Vector2 way = c.goal - start;
            // A positive dot product means that the drive points to the goal's side and not away
            // from it.
            EXPECT_GT(drive->x * way.x + drive->y * way.y, 0.0f) << c.name;
        }
        // The cases share one spot: this tank must not stand in the next one's way.
        tank->mActive = false;
    }
}

TEST_F(VehicleControllerTest, ANewGoalPlansAtTheNextUpdateAndTheWaypointsAreFollowed)
{
    WatchedUnit* platoon = Platoon();
    auto* tank = Member(*platoon, Vector3(1000, 1000, 0));
    VehicleController& controller = ControllerOf(*tank);
    SendGoal(*tank, Vector2(1500, 1000));
    controller.Update(0.1f);
    ASSERT_GE(controller.mPath.GetPointCount(), 2);
    EXPECT_EQ(controller.mPath.GetPoint(0), Vector2(1000, 1000));
    // Point 0 is where the vehicle already stands, so it must be aiming at a later one.
    EXPECT_GE(controller.mWaypointIndex, 1);
    // A goal on the way re-plans from where the vehicle stands.
    tank->mPosition = Vector3(1200, 1000, 0);
    SendGoal(*tank, Vector2(1200, 1600));
    // Index 0 marks a path that is still to be planned. The old points may remain until the update
    // replaces them.
    EXPECT_EQ(controller.mWaypointIndex, 0);
    controller.Update(0.1f);
    EXPECT_EQ(controller.mPath.GetPoint(0), Vector2(1200, 1000));
    EXPECT_EQ(controller.mPath.GetPoint(controller.mPath.GetPointCount() - 1), Vector2(1200, 1600));
    // Within 8 of the last waypoint the path is done and the next update plans again.
    tank->mPosition = Vector3(1200, 1595, 0);
    // The vehicle is 5 short of the goal at y 1600, inside the limit of 8, so the drive that
    // follows is zero.
    controller.Update(0.1f);
    EXPECT_EQ(LastDrive(*tank)->LengthSquared(), 0.0f);
}

TEST_F(VehicleControllerTest, ThePathIsNeverReadPastItsEndAndAFailedPlanSteersAtTheGoal)
{
    WatchedUnit* platoon = Platoon();
    auto* tank = Member(*platoon, Vector3(1000, 1000, 0));
    VehicleController& controller = ControllerOf(*tank);
    // An index past a short path (the path changed under it) plans afresh instead of reading on.
    controller.mGoal = Vector2(1400, 1000);
    controller.mPath.Clear();
    controller.mPath.AddPoint(Vector2(1000, 1000));
    // Both points lie where the vehicle stands, so following them would give no movement. The
    // positive x checked below can come from a new plan towards the goal.
    controller.mPath.AddPoint(Vector2(1000, 1000));
    // The path has points 0 and 1, so index 5 lies well outside it.
    controller.mWaypointIndex = 5;
    controller.Update(0.1f);
    EXPECT_GE(controller.mWaypointIndex, 0);
    EXPECT_LT(controller.mWaypointIndex, controller.mPath.GetPointCount());
    ASSERT_TRUE(LastDrive(*tank).has_value());
    EXPECT_GT(LastDrive(*tank)->x, 0.0f);

    // No bridge joins the islands: the plan fails and the vehicle heads straight for the goal.
    LoadIslands();
    tank->mPosition = Vector3(1000, 1000, 0);
    // The vehicle is on the south island and this goal on the north one, straight across the gap.
    SendGoal(*tank, Vector2(1000, 2000));
    // Without this LastDrive could return the vector of the first half of the test.
    tank->mMessages.clear();
    controller.Update(0.1f);
    // A failed plan leaves the index at 0, so there is no waypoint to follow.
    EXPECT_EQ(controller.mWaypointIndex, 0);
    ASSERT_TRUE(LastDrive(*tank).has_value());
    EXPECT_NEAR(LastDrive(*tank)->x, 0.0f, 1e-3f);
    // The goal has the same x and a greater y, so the drive is close to (0, 20).
    EXPECT_NEAR(LastDrive(*tank)->y, kSpeed, 0.05f * kSpeed);
}

TEST_F(VehicleControllerTest, FireOrderStopsTheVehicleWithOrWithoutAPoint)
{
    for (bool withPoint : {true, false}) {
        WatchedUnit* platoon = Platoon();
        auto* gun = Member(*platoon, Vector3(1000, 1000, 0));
        // This equipment is what lets the vehicle take the fire order; the tank at the end of the
        // test goes without it.
        gun->mEquipment = Actor::kEquipArtillery;
        VehicleController& controller = ControllerOf(*gun);
        // An older order waits in the queue, so the test can tell replacing it from merely adding
        // to it.
        controller.AppendOrder(std::make_unique<VehicleFireOrder>(gun->GetBattle(), gun->mId, Vector3(5, 5, 0)));
        // A goal far away, so that stopping shows as a change.
        controller.mGoal = Vector2(3000, 3000);
        gun->mMessages.clear();
        platoon->mMessages.clear();
        const MessageArg point = withPoint ? Point3(Vector3(2000, 1500, 0)) : MessageArg();
        EXPECT_EQ(gun->SetProperty(VehicleSymbol::kFireOrder, point, MessageArg()), 1);
        // Stopped where it stands, the platoon told, the old order stopped.
        EXPECT_EQ(controller.mGoal, Vector2(1000, 1000)) << withPoint;
        EXPECT_EQ(platoon->Of(PlatoonSymbol::kOrderOver).size(), 1u) << withPoint;
        EXPECT_EQ(gun->Of(VehicleSymbol::kDropTarget).size(), 1u) << withPoint;
        // With a point the new order takes the old one's place, so one is left. Without a point
        // the old one goes and nothing follows it.
        ASSERT_EQ(controller.GetOrderCount(), withPoint ? 1u : 0u) << withPoint;
        if (withPoint) {
            EXPECT_EQ(controller.GetFrontOrder()->GetTypeCode(), VehicleFireOrder::kType);
            EXPECT_TRUE(gun->mTarget.mIsPosition);
            // Old and new order are of the same type, so the type alone proves little. The target
            // tells them apart: (2000, 1500) is the new point, (5, 5) was the old one.
            EXPECT_EQ(gun->mTarget.mPosition, Vector3(2000, 1500, 0));
        }
    }
    // A vehicle that cannot fire so only stops; its queue stays.
    WatchedUnit* platoon = Platoon();
    auto* tank = Member(*platoon, Vector3(1000, 1000, 0));
    ControllerOf(*tank).AppendOrder(std::make_unique<VehicleFireOrder>(tank->GetBattle(), tank->mId, Vector3(5, 5, 0)));
    tank->SetProperty(VehicleSymbol::kFireOrder, Point3(Vector3(2000, 1500, 0)), MessageArg());
    EXPECT_EQ(ControllerOf(*tank).GetOrderCount(), 1u);
    // The platoon hears that the order is over even from a vehicle that cannot carry it out.
    EXPECT_EQ(platoon->Of(PlatoonSymbol::kOrderOver).size(), 1u);
}

TEST_F(VehicleControllerTest, VehiclesFaceTheirTargetOrTheirPlatoonsHeading)
{
    struct Case {
        const char* name;
        char kind;
        uint32_t reserved;
        bool facesTarget;
    };
    // Being held matters to a tracked vehicle, which then takes the platoon's heading, but not to
    // a rotary one, which still faces its target. The wheeled one keeps the platoon's heading
    // although it is not held.
    const Case cases[] = {
        {"tracked", 't', 0, true},
        {"tracked, held", 't', 1, false},
        {"wheeled", 'w', 0, false},
        {"rotary, held", 'r', 1, true},
    };
    // The enemy stands 100 north of the spot that MemberOfKind uses, so the bearing to it is
    // atan2(100, 0), about 1.571. That is far enough from the platoon's 0.5 to tell the two apart.
    auto* enemy = Vehicle(Vector3(1000, 1100, 0), 1);
    for (const Case& c : cases) {
        WatchedUnit* platoon = Platoon();
        platoon->mHeading = 0.5f;
        Actor* vehicle = MemberOfKind(*platoon, c.kind);
        vehicle->mReserved4[0] = c.reserved;
        vehicle->SetTarget(enemy->mId);
        ControllerOf(*vehicle).Update(0.1f);
        const float expected = c.facesTarget ? std::atan2(100.0f, 0.0f) : 0.5f;
        EXPECT_FLOAT_EQ(vehicle->mDesiredHeading, expected) << c.name;
        // Already facing so: nothing more is sent.
        auto* watched = dynamic_cast<Watched<Tracked>*>(vehicle);
        if (watched != nullptr) {
            watched->mMessages.clear();
            vehicle->SetTarget(enemy->mId); // dropped by the update: no weapon reaches it
            ControllerOf(*vehicle).Update(0.1f);
            EXPECT_TRUE(watched->Of(VehicleSymbol::kDesiredHeading).empty()) << c.name;
        }
    }
}

TEST_F(VehicleControllerTest, GuidedWeaponsFireOnlyAtTheTargetsTheirShooterMayEngage)
{
    struct Case {
        const char* name;
        bool rotaryShooter;
        uint32_t equipment; // 0x20 makes a tank category 7
        bool rotaryTarget;
        bool fires;
    };
    // A plain tank's missile is for ground targets, that of category 7 for helicopters, and a
    // helicopter's for both.
    const Case cases[] = {
        {"tank at tank", false, 0, false, true},           {"tank at helicopter", false, 0, true, false},
        {"category 7 at tank", false, 0x20, false, false}, {"category 7 at helicopter", false, 0x20, true, true},
        {"helicopter at tank", true, 0, false, true},      {"helicopter at helicopter", true, 0, true, true},
    };
    for (const Case& c : cases) {
        WatchedUnit* platoon = Platoon();
        Actor* shooter = MemberOfKind(*platoon, c.rotaryShooter ? 'r' : 't');
        shooter->mEquipment = c.equipment;
        // Checks the set-up first: if the equipment did not give category 7, the rows about it
        // would prove nothing.
        ASSERT_EQ(shooter->GetVehicleCategory() == 7, c.equipment == 0x20) << c.name;
        RecordingGun* missile = Gun(*shooter, 0, Weapon::kGuidedMissile);
        // The shell gun is the control. It fires in every row, so a silent missile is held back by
        // the rule and not by range or a missing target.
        RecordingGun* cannon = Gun(*shooter, 1, Weapon::kShell);
        WatchedUnit* enemies = Platoon(1, Vector3(1000, 1300, 0));
        Actor* target = c.rotaryTarget ? static_cast<Actor*>(Vehicle<RotaryWing>(Vector3(1000, 1300, 0), 1))
                                       : Vehicle<Tracked>(Vector3(1000, 1300, 0), 1);
        ASSERT_TRUE(enemies->AddVehicle(target->mId));
        // Joining may have sent the enemy platoon messages; the count below must hold just those
        // caused by the shots.
        enemies->mMessages.clear();
        shooter->SetTarget(target->mId);
        ControllerOf(*shooter).Update(0.1f);
        EXPECT_EQ(missile->mFired.size(), c.fires ? 1u : 0u) << c.name;
        EXPECT_EQ(cannon->mFired, std::vector<int32_t>{WeaponSymbol::kFireAt}) << c.name;
        // The attacked platoon hears of it once per shot.
        EXPECT_EQ(enemies->Of(PlatoonSymbol::kContactGained).size(), c.fires ? 2u : 1u) << c.name;
    }
}

TEST_F(VehicleControllerTest, FireIsHeldByTheRulesAndALostTargetIsDropped)
{
    WatchedUnit* platoon = Platoon();
    auto* tank = Member(*platoon, Vector3(1000, 1000, 0));
    RecordingGun* cannon = Gun(*tank, 0, Weapon::kShell);
    auto* enemy = Vehicle(Vector3(1000, 1300, 0), 1);
    struct Case {
        const char* name;
        int32_t rules;
        uint8_t arbiterFire;
        uint8_t computer;
        bool fires;
    };
    // Rule 3 holds fire by itself. A cease-fire of the arbiter binds a force run by the computer,
    // while the player's own force may still shoot.
    const Case cases[] = {
        {"free", 1, 1, 0, true},
        {"rules of engagement 3", 3, 1, 0, false},
        {"cease-fire, player's force", 1, 0, 0, true},
        {"cease-fire, computer's force", 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        platoon->mRulesOfEngagement = c.rules;
        gTestGame.mBattle.mArbiter->mFireEnabled = c.arbiterFire;
        Rules().GetForce(0)->mComputerControlled = c.computer;
        // The target is set again for each row, so no row depends on what the update before it did
        // with the target.
        tank->SetTarget(enemy->mId);
        cannon->mFired.clear();
        ControllerOf(*tank).Update(0.1f);
        EXPECT_EQ(cannon->mFired.size(), c.fires ? 1u : 0u) << c.name;
    }
    // Everything that could hold fire is lifted again, so what follows depends on range and on the
    // target.
    gTestGame.mBattle.mArbiter->mFireEnabled = 1;
    Rules().GetForce(0)->mComputerControlled = 0;
    platoon->mRulesOfEngagement = 1;
    // Out of reach: the platoon hears the target is lost (84) and the vehicle drops it (40).
    cannon->mMaxRange = 100;
    platoon->mMessages.clear();
    tank->mMessages.clear();
    ControllerOf(*tank).Update(0.1f);
    ASSERT_EQ(platoon->Of(PlatoonSymbol::kTargetLost).size(), 1u);
    EXPECT_EQ(platoon->Of(PlatoonSymbol::kTargetLost)[0].mA.GetUnsigned(), enemy->mId);
    EXPECT_EQ(tank->Of(VehicleSymbol::kDropTarget).size(), 1u);
    EXPECT_EQ(tank->GetTargetId(), kNoObjectId);
    // An invalid target that is still held is dropped the same way.
    cannon->mMaxRange = 1000;
    tank->SetTarget(enemy->mId);
    // Done after SetTarget, so the vehicle already holds the target when it becomes invalid.
    enemy->mActive = false;
    platoon->mMessages.clear();
    tank->mMessages.clear();
    ControllerOf(*tank).Update(0.1f);
    EXPECT_EQ(platoon->Of(PlatoonSymbol::kTargetLost).size(), 1u);
    EXPECT_EQ(tank->Of(VehicleSymbol::kDropTarget).size(), 1u);
    EXPECT_TRUE(cannon->mFired.empty() || cannon->mFired.size() == 1u);
}

TEST_F(VehicleControllerTest, TheForceHearsEverySixSeconds)
{
    WatchedUnit* platoon = Platoon();
    auto* tank = Member(*platoon, Vector3(1000, 1000, 0));
    VehicleController& controller = ControllerOf(*tank);
    controller.mReportTime = 3.0f;
    std::vector<float> reports;
    // The time is worked out from a whole number of tenths, so no rounding error builds up over
    // the 161 steps.
    for (int tenth = 0; tenth <= 160; ++tenth) {
        SetTime(float(tenth) / 10.0f);
        const int before = mRouter->Count(ForceSymbol::kReport);
        controller.Update(0.1f);
        if (mRouter->Count(ForceSymbol::kReport) != before)
            reports.push_back(float(tenth) / 10.0f);
    }
    // A report goes out once the time has passed the due time, and the next is due 6 seconds after
    // it. From 3.0 that gives 3.1, then due 9.1 and sent at 9.2, then due 15.2 and sent at 15.3.
    // The fourth would be due at 21.3, after the loop ends at 16.0.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NEAR(reports[0], 3.1f, 1e-4f);
    EXPECT_NEAR(reports[1], 9.2f, 1e-4f);
    EXPECT_NEAR(reports[2], 15.3f, 1e-4f);
    const SentMessage& report = mRouter->mSent.back();
    EXPECT_EQ(report.mTargetKind, Router::kTargetForce);
    EXPECT_EQ(report.mArg1.GetUnsigned(), tank->mId);
    // The first report of a new controller falls within 12 seconds.
    for (int i = 0; i < 20; ++i) {
        // Built without a report time, so the constructor has to choose one itself.
        const VehicleController fresh(tank->mId);
        EXPECT_GE(fresh.mReportTime, 0.0f);
        EXPECT_LE(fresh.mReportTime, 12.0f);
    }
}

TEST_F(VehicleControllerTest, ADestroyedVehicleForgetsEachOldContactOnce)
{
    WatchedUnit* platoon = Platoon();
    auto* tank = Member(*platoon, Vector3(1000, 1000, 0));
    VehicleController& controller = ControllerOf(*tank);
    // Each entry is an id and a time. At time 20 the first three are 20, 15 and 12.1 seconds old
    // and are given up; the last is fresh and stays.
    controller.mContacts = {{11, 0.0f}, {12, 5.0f}, {13, 7.9f}, {14, 20.0f}};
    tank->mDamageState = PhysicalObject::kDestroyed;
    SetTime(20.0f);
    platoon->mMessages.clear();
    controller.Update(0.1f);
    // The second update must find the old contacts gone from the list, or they would be reported
    // twice.
    controller.Update(0.1f);
    std::vector<uint32_t> lost;
    for (const auto& message : platoon->Of(PlatoonSymbol::kContactLost)) {
        lost.push_back(message.mA.GetUnsigned());
        // The second argument names the vehicle that lost the contact, here the wreck itself.
        EXPECT_EQ(message.mB.GetUnsigned(), tank->mId);
    }
    // They are reported in list order.
    EXPECT_EQ(lost, (std::vector<uint32_t>{11, 12, 13}));
    EXPECT_EQ(controller.mContacts.size(), 1u);
    // Nothing else runs for a wreck.
    EXPECT_TRUE(tank->Of(VehicleSymbol::kDrive).empty());
}

TEST_F(VehicleControllerTest, RecordsRoundTripAndBadOnesAreRefused)
{
    WatchedUnit* platoon = Platoon();
    auto* tank = Member(*platoon, Vector3(1000, 1000, 0));
    VehicleController& controller = ControllerOf(*tank);
    controller.AppendOrder(std::make_unique<VehicleFireOrder>(tank->GetBattle(), tank->mId, Vector3(5, 6, 0)));
    controller.mContacts = {{21, 1.5f}, {22, 2.25f}};
    controller.mGoal = Vector2(40, 50);
    controller.mPath.AddPoint(Vector2(1, 2));
    controller.mPath.AddPoint(Vector2(3, 4));
    controller.mPath.AddPoint(Vector2(5, 6));
    // The last of the three points, and so the highest index that a record may hold.
    controller.mWaypointIndex = 2;
    controller.mReportTime = 7.5f;
    for (bool binary : {true, false}) {
        std::stringstream first;
        binary ? controller.WriteBinary(first) : controller.WriteText(first);
        // Starts from a report time of 0, unlike the 7.5 in the record, so a time that was not
        // read would show.
        VehicleController copy(tank->mId, 0.0f);
        ASSERT_TRUE(binary ? copy.ReadBinary(first) : copy.ReadText(first)) << binary;
        EXPECT_EQ(copy.GetOrderCount(), 1u);
        EXPECT_EQ(copy.mContacts, controller.mContacts);
        EXPECT_EQ(copy.mWaypointIndex, 2);
        std::stringstream second;
        binary ? copy.WriteBinary(second) : copy.WriteText(second);
        // Writing the copy again and comparing the whole text also covers what is not checked one
        // by one, such as the goal, the path points and the report time.
        EXPECT_EQ(first.str(), second.str()) << binary;
    }
    // The waypoint is 0 or a point past the start; any other fails with a log line.
    for (int32_t waypoint : {-1, 3, 1000, 0, 1, 2}) {
        controller.mWaypointIndex = waypoint;
        // The path has three points, so 0, 1 and 2 are accepted, while -1, 3 and 1000 are refused.
        const bool good = waypoint >= 0 && waypoint <= 2;
        for (bool binary : {true, false}) {
            std::stringstream record;
            binary ? controller.WriteBinary(record) : controller.WriteText(record);
            VehicleController copy(tank->mId, 0.0f);
            // Cleared before each read, so any line found afterwards belongs to this record.
            mLog.Clear();
            EXPECT_EQ(binary ? copy.ReadBinary(record) : copy.ReadText(record), good) << waypoint << binary;
            EXPECT_EQ(mLog.Lines().empty(), good) << waypoint << binary;
            // A refused index is not kept: the copy stays at 0, where the next update would plan
            // anew.
            EXPECT_EQ(copy.mWaypointIndex, good ? waypoint : 0);
        }
    }
    // A contact count beyond the bytes left is refused before anything is read.
    std::stringstream huge;
    {
        std::stringstream head;
        OrderController none;
        // The record starts with the part for the orders, here written from an empty controller.
        // One float follows, and then the number of contacts.
        OrderController::WriteBinary(head, none);
        ObjectRecord::WriteFloat(head, 1.0f);
        // Claims 0x10000000 contacts, over 268 million, with 64 bytes behind it. A reader that
        // made room for them first would ask for a huge block of memory.
        ObjectRecord::WriteU32(head, 0x10000000u);
        huge.str(head.str() + std::string(64, '\0'));
    }
    mLog.Clear();
    VehicleController copy(tank->mId, 0.0f);
    EXPECT_FALSE(copy.ReadBinary(huge));
    EXPECT_FALSE(mLog.Lines().empty());
    // The refusal leaves no half-read contacts behind.
    EXPECT_TRUE(copy.mContacts.empty());
}

} // namespace
