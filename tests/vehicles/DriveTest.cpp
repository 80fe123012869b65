// The tracked and wheeled drive: the step itself as tables, then whole manoeuvres through the
// physics step that decide its signs and the inertia.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "VehicleWorld.h"
#include "objects/MessageSymbols.h"

namespace {

class DriveTest : public VehicleWorld {
protected:
    // The turn the last drive step asked for, in degrees: the torque without its inertia and
    // without the feed-forward of the current spin.
    static float TurnDegrees(const Actor& vehicle)
    {
        const float yaw = vehicle.mInertia.m[8];
        const float turn = vehicle.mTorque.z / yaw - 4.5f * vehicle.mAngularVelocity.z;
        return turn / kDegree;
    }

    // Plays the controller: the desired velocity toward the goal, slowing near it, and the desired
    // heading along it (or held, when backing). Returns the largest heading seen off the start.
    float DriveTo(Actor& vehicle, const Vector2& goal, bool backing, float seconds, float speed = 20.0f)
    {
        const float start = vehicle.mHeading;
        float worst = 0.0f;
        for (int frame = 0; frame < int(seconds / kFrame); ++frame) {
            const float dx = goal.x - vehicle.mPosition.x;
            const float dy = goal.y - vehicle.mPosition.y;
            const float distance = std::sqrt(dx * dx + dy * dy);
            const float wanted = distance < 2.0f ? 0.0f : std::fmin(speed, distance * 0.5f);
            MessageArg x;
            MessageArg y;
            x.SetFloat(distance > 0.0f ? dx / distance * wanted : 0.0f);
            y.SetFloat(distance > 0.0f ? dy / distance * wanted : 0.0f);
            vehicle.SetProperty(VehicleSymbol::kDrive, x, y);
            MessageArg heading;
            heading.SetFloat(backing ? start : std::atan2(dy, dx));
            vehicle.SetProperty(VehicleSymbol::kDesiredHeading, heading, MessageArg());
            Objects().Update(kFrame);
            worst = std::fmax(worst, std::fabs(GroundDrive::WrapOnce(vehicle.mHeading - start)));
        }
        return worst / kDegree;
    }

    static float DistanceTo(const Actor& vehicle, const Vector2& goal)
    {
        return std::hypot(goal.x - vehicle.mPosition.x, goal.y - vehicle.mPosition.y);
    }
};

TEST_F(DriveTest, ControlsAreClampedAndManualCommandsNudgeThem)
{
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    auto* car = Vehicle<Wheeled>(Vector3(1100, 1000, 0));
    tank->SetThrottle(-0.7f);
    EXPECT_FLOAT_EQ(tank->GetThrottle(), -0.5f);
    tank->SetThrottle(1.2f);
    EXPECT_FLOAT_EQ(tank->GetThrottle(), 1.0f);
    tank->SetSteering(4.0f);
    EXPECT_FLOAT_EQ(tank->GetSteering(), kPi);
    car->SetSteering(2.0f);
    EXPECT_FLOAT_EQ(car->GetSteering(), 0.375f * kPi);
    car->SetSteering(-2.0f);
    EXPECT_FLOAT_EQ(car->GetSteering(), -0.375f * kPi);

    // Nudges clear the stop flag and respect the clamps; message 47 stops and zeroes both.
    tank->SetProperty(VehicleSymbol::kManualStop, MessageArg(), MessageArg());
    EXPECT_TRUE(tank->GetStopFlag());
    EXPECT_EQ(tank->GetThrottle(), 0.0f);
    EXPECT_EQ(tank->GetSteering(), 0.0f);
    for (int i = 0; i < 7; ++i)
        tank->ManualCommand(3);
    EXPECT_FALSE(tank->GetStopFlag());
    EXPECT_FLOAT_EQ(tank->GetThrottle(), -0.5f);
    tank->ManualCommand(1);
    EXPECT_FLOAT_EQ(tank->GetSteering(), 0.1f);
    tank->ManualCommand(99);
    EXPECT_FLOAT_EQ(tank->GetSteering(), 0.1f);
}

TEST_F(DriveTest, DriveStepTables)
{
    struct Case {
        const char* name;
        bool wheeled;
        float driveDegrees; // off the nose
        float speed;
        float desiredDegrees; // off the heading
        float agility;
        float turnDegrees;
        int forwardSign; // of the linear acceleration; 0: none
    };
    const Case cases[] = {
        {"tracked on the spot, clamped", false, 0, 0, 100, 1.0f, 1.0f / kDegree, 0},
        {"tracked on the spot, whole error", false, 0, 0, 100, 3.0f, 100.0f, 0},
        {"tracked backing: a - pi", false, 150, 10, 20, 3.0f, -30.0f * 0.75f, -1},
        {"tracked backing the other way", false, -150, 10, -20, 3.0f, 30.0f * 0.75f, -1},
        {"tracked small error scaled", false, 30, 10, 0, 3.0f, 22.5f, 1},
        {"tracked large error kept, turns first", false, 50, 10, 0, 3.0f, 50.0f, 0},
        {"tracked far off and not backing", false, 100, 10, 0, 1.0f, 1.0f / kDegree, 0},
        {"wheeled slow: no turn", true, 60, 2, 90, 3.0f, 0.0f, 1},
        {"wheeled backing: a - pi", true, 150, 10, 20, 3.0f, -22.5f, -1},
        {"wheeled steers along the drive", true, 30, 10, 0, 3.0f, 22.5f, 1},
    };
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    auto* car = Vehicle<Wheeled>(Vector3(1100, 1000, 0));
    for (const Case& c : cases) {
        Actor& vehicle = c.wheeled ? static_cast<Actor&>(*car) : static_cast<Actor&>(*tank);
        vehicle.mAgility = c.agility;
        Aim(vehicle, 0.7f, c.driveDegrees * kDegree, c.speed, 0.7f + c.desiredDegrees * kDegree);
        vehicle.mVelocity = Vector3();
        vehicle.mAngularVelocity = Vector3();
        if (c.wheeled)
            car->UpdateDrive();
        else
            tank->UpdateDrive();
        EXPECT_NEAR(TurnDegrees(vehicle), c.turnDegrees, 0.01f) << c.name;
        const float forward = vehicle.mAcceleration.x;
        EXPECT_EQ(forward > 0.0f ? 1 : forward < 0.0f ? -1 : 0, c.forwardSign) << c.name;
        EXPECT_EQ(vehicle.mAcceleration.z, 0.0f) << c.name;
    }
}

TEST_F(DriveTest, WheeledForwardDriveHalvesFarOffHeading)
{
    auto* car = Vehicle<Wheeled>(Vector3(1000, 1000, 0));
    const struct {
        float desiredDegrees;
        float forward;
    } cases[] = {{10, 10.0f}, {30, 5.0f}, {60, 5.0f}};
    for (const auto& c : cases) {
        Aim(*car, 0.0f, 0.0f, 10.0f, c.desiredDegrees * kDegree);
        car->mVelocity = Vector3();
        car->UpdateDrive();
        EXPECT_NEAR(car->mAcceleration.x, c.forward, 1e-4f) << c.desiredDegrees;
    }
    // The speed term: 0.9 of 3 within 45 degrees, 0.4 beyond.
    car->mVelocity = Vector3(4.0f, 0.0f, 0.0f);
    Aim(*car, 0.0f, 0.0f, 4.0f, 10.0f * kDegree);
    car->UpdateDrive();
    EXPECT_NEAR(car->mAcceleration.x, 3.0f * 0.9f * 4.0f, 1e-4f);
    Aim(*car, 0.0f, 0.0f, 4.0f, 60.0f * kDegree);
    car->UpdateDrive();
    EXPECT_NEAR(car->mAcceleration.x, 3.0f * 0.4f * 4.0f, 1e-4f);
}

TEST_F(DriveTest, OffTheGroundOrDestroyedGetsNoDrive)
{
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    auto* car = Vehicle<Wheeled>(Vector3(1100, 1000, 0));
    for (Actor* vehicle : {static_cast<Actor*>(tank), static_cast<Actor*>(car)}) {
        for (int variant = 0; variant < 2; ++variant) {
            Aim(*vehicle, 0.0f, 10.0f * kDegree, 20.0f, 1.0f);
            vehicle->mAirborne = variant == 0;
            vehicle->mDamageState = variant == 1 ? PhysicalObject::kDestroyed : PhysicalObject::kIntact;
            vehicle->UpdateMotion(Vector3());
            EXPECT_EQ(vehicle->mAcceleration, Vector3());
            EXPECT_EQ(vehicle->mTorque, Vector3());
        }
    }
}

TEST_F(DriveTest, RequestsThatAreNotFiniteMoveNothingFar)
{
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    const float huge = 3.0e38f;
    const float values[][3] = {{NAN, 1.0f, 0.0f}, {huge, huge, INFINITY}, {1.0f, 1.0f, NAN}, {1e30f, 0.0f, 1e30f}};
    for (const auto& v : values) {
        tank->mDriveVector = Vector3(v[0], v[1], 0.0f);
        tank->mDesiredHeading = v[2];
        tank->mAtRest = false;
        Frames(3);
        EXPECT_TRUE(std::isfinite(tank->mPosition.x) && std::isfinite(tank->mPosition.y) &&
                    std::isfinite(tank->mPosition.z));
        EXPECT_TRUE(std::isfinite(tank->mHeading));
    }
}

// The settle tests: a 30,000-mass tank must turn briskly and come to rest without a growing swing.
TEST_F(DriveTest, TankTurnsOnTheSpotAndSettles)
{
    auto* tank = Vehicle<Tracked>(Vector3(1000, 1000, 0));
    ASSERT_FLOAT_EQ(tank->mMass, 30000.0f);
    MessageArg heading;
    heading.SetFloat(90.0f * kDegree);
    tank->SetProperty(VehicleSymbol::kDesiredHeading, heading, MessageArg());
    float settled = -1.0f;
    float swingAfter = 0.0f;
    for (int frame = 0; frame < int(30.0f / kFrame); ++frame) {
        Objects().Update(kFrame);
        const float error = std::fabs(tank->mHeading - 90.0f * kDegree) / kDegree;
        if (settled < 0.0f && error < 1.0f)
            settled = float(frame + 1) * kFrame;
        if (settled >= 0.0f)
            swingAfter = std::fmax(swingAfter, error);
    }
    ASSERT_GT(settled, 0.0f) << "never came within 1 degree";
    EXPECT_LT(settled, 10.0f);
    EXPECT_LT(swingAfter, 1.0f);
    std::printf("tank turn of 90 degrees settles within 1 degree after %.2f s\n", settled);
}

TEST_F(DriveTest, VehiclesDriveToAGoalAndBackUp)
{
    struct Case {
        const char* name;
        bool wheeled;
        Vector2 goal; // from (1000, 1000), heading 0
        bool backing;
        float seconds;
        float within;
    };
    const Case cases[] = {
        {"tank to a goal 90 degrees off", false, {1000, 1200}, false, 60.0f, 5.0f},
        {"tank backs up", false, {960, 1004}, true, 40.0f, 5.0f},
        {"wheeled to a goal 90 degrees off", true, {1000, 1200}, false, 60.0f, 5.0f},
        {"wheeled backs up", true, {960, 1004}, true, 40.0f, 5.0f},
    };
    for (const Case& c : cases) {
        Actor* vehicle = c.wheeled ? static_cast<Actor*>(Vehicle<Wheeled>(Vector3(1000, 1000, 0)))
                                   : static_cast<Actor*>(Vehicle<Tracked>(Vector3(1000, 1000, 0)));
        float arrived = -1.0f;
        float worst = 0.0f;
        for (float t = 0.0f; t < c.seconds; t += 1.0f) {
            worst = std::fmax(worst, DriveTo(*vehicle, c.goal, c.backing, 1.0f));
            if (arrived < 0.0f && DistanceTo(*vehicle, c.goal) < c.within)
                arrived = t + 1.0f;
        }
        EXPECT_LT(DistanceTo(*vehicle, c.goal), c.within) << c.name;
        EXPECT_LT(std::sqrt(vehicle->mVelocity.LengthSquared()), 1.0f) << c.name;
        if (c.backing) {
            EXPECT_LT(worst, 10.0f) << c.name << ": heading swung off";
        }
        std::printf("%s: within %.0f after %.0f s\n", c.name, c.within, arrived);
        Objects().RemoveObject(vehicle);
        Frames(1);
    }
}

// A vehicle that drives across the side of a bridge deck where the ground beyond lies lower than
// a step is held on the deck at that side, standing on it and driving on along it: it hung there
// in the air without drive, or dropped off, wherever the drop was under 25 units, a moment sooner
// or later on each machine of a network game. Ground a step below, or beyond the deck's end, it
// leaves the deck for.
TEST_F(DriveTest, AVehicleDrivingAcrossADecksSideKeepsToTheDeckOverLowGround)
{
    // The deck at 40 spans along y, from 800 to 1400, over x 990 to 1010; the vehicles start on
    // it heading east, for a goal beyond a side or beyond the end.
    constexpr float kDeck = 40.0f;
    struct Case {
        const char* name;
        bool wheeled;
        float ground;
        float startY;
        Vector2 goal;
        bool kept;
    };
    const Case cases[] = {
        {"tank over a river bed 32 below", false, 8.0f, 1000, {1100, 1100}, true},
        {"wheeled over a river bed 32 below", true, 8.0f, 1000, {1100, 1100}, true},
        {"tank over a bank 10 below", false, 30.0f, 1000, {1100, 1100}, true},
        {"tank beside ground a step below", false, 38.0f, 1000, {1100, 1100}, false},
        {"tank off the end onto a bank 10 below", false, 30.0f, 1300, {1000, 1460}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetGround(*mTerrain, &BareGround::base, c.ground);
        Bridge deck;
        deck.mPosition = Vector3(1000, 1000, kDeck);
        LayDeck(deck, Vector2(990, 800), Vector2(1010, 1400));
        const Vector3 start(1000, c.startY, kDeck);
        Actor* vehicle =
            c.wheeled ? static_cast<Actor*>(Vehicle<Wheeled>(start)) : static_cast<Actor*>(Vehicle<Tracked>(start));
        const float bottom = vehicle->mContactPoints[PhysicalObject::kBottomCentre].z;
        int off = 0;
        for (int frame = 0; frame < int(20.0f / kFrame); ++frame) {
            DriveTo(*vehicle, c.goal, false, kFrame);
            if (!c.kept)
                continue;
            const bool held = mTerrain->FindBridgeAt(vehicle->mPosition) == &deck && !vehicle->mAirborne &&
                              std::fabs(vehicle->mPosition.z - (kDeck - bottom)) < 1e-3f;
            off += held ? 0 : 1;
        }
        if (c.kept) {
            EXPECT_EQ(off, 0) << "frames off the deck or in the air above it";
            EXPECT_GT(vehicle->mPosition.y, start.y + 20.0f) << "it stopped at the side";
        } else {
            EXPECT_EQ(mTerrain->FindBridgeAt(vehicle->mPosition), nullptr);
            EXPECT_FALSE(vehicle->mAirborne);
            EXPECT_NEAR(vehicle->mPosition.z, c.ground - bottom, 1e-3f);
            EXPECT_LT(DistanceTo(*vehicle, c.goal), 10.0f);
        }
        std::printf("%s: ends at (%.1f, %.1f, %.1f)\n", c.name, vehicle->mPosition.x, vehicle->mPosition.y,
                    vehicle->mPosition.z);
        Objects().RemoveObject(vehicle);
        Frames(1);
        mTerrain->RemoveBridge(&deck);
    }
}

} // namespace
