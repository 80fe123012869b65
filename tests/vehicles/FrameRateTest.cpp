// Vehicles and munitions do the same whatever the frame rate: they turn onto their heading alike at
// 10 to 800 frames a second, drive their routes alike at 60 frames a second and in the longest
// steps, and a bomb or missile whose path runs through a vehicle bursts on it at 10 frames a second
// as at 300.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MunitionWorld.h"
#include "effects/Gibs.h"
#include "objects/MessageSymbols.h"
#include "tools/QuadrantFileWriter.h"
#include "vehicles/RotaryWing.h"

namespace {

class FrameRateTest : public MunitionWorld {
protected:
    enum class Kind { Tank, Wheeled, Helicopter };

    Actor* Make(Kind kind)
    {
        if (kind == Kind::Helicopter) {
            // Hovering in its band over the ground.
            auto* wing = Place<RotaryWing>(Vector3(1000, 1000, 30), {4, 2, 2});
            wing->ReadResources(nullptr);
            return wing;
        }
        if (kind == Kind::Wheeled)
            return Vehicle<Wheeled>(Vector3(1000, 1000, 0));
        return Vehicle<Tracked>(Vector3(1000, 1000, 0));
    }

    // The heading still to turn (degrees) after 1 and 3 seconds at the rate, the vehicle told to
    // turn that far (and, driving, to drive that way at 20 units a second).
    std::pair<float, float> Turn(Kind kind, bool driving, float degrees, float rate)
    {
        Actor* vehicle = Make(kind);
        vehicle->mAgility = 1.0f;
        const float wanted = degrees * kDegree;
        MessageArg heading;
        heading.SetFloat(wanted);
        vehicle->SetProperty(VehicleSymbol::kDesiredHeading, heading, MessageArg());
        if (driving) {
            MessageArg x;
            MessageArg y;
            x.SetFloat(std::cos(wanted) * 20.0f);
            y.SetFloat(std::sin(wanted) * 20.0f);
            vehicle->SetProperty(VehicleSymbol::kDrive, x, y);
        }
        std::pair<float, float> left;
        const int second = int(std::lround(rate));
        for (int i = 1; i <= 3 * second; ++i) {
            Objects().Update(1.0f / rate);
            if (i == second)
                left.first = (wanted - vehicle->mHeading) / kDegree;
        }
        left.second = (wanted - vehicle->mHeading) / kDegree;
        Objects().RemoveObject(vehicle);
        Objects().Update(0.0f);
        return left;
    }
};

// A turn is built up step by step from a torque against the damping of the spin. Each step adds
// less spin at a high frame rate, and the body stilled any spin under a thousandth of a radian a
// second after every step: at 60 frames a second a vehicle kept a heading error of 2 degrees, at
// 300 one of 10 and at 800 one of 30, which it turned away at 10 or 20 frames a second.
TEST_F(FrameRateTest, VehiclesTurnOntoTheirHeadingAlikeAtAnyFrameRate)
{
    const struct {
        const char* name;
        Kind kind;
        bool driving;
    } vehicles[] = {
        {"a tank turning on the spot", Kind::Tank, false},
        {"a wheeled vehicle turning as it drives", Kind::Wheeled, true},
        {"a helicopter turning as it hovers", Kind::Helicopter, false},
    };
    for (const auto& v : vehicles) {
        SCOPED_TRACE(v.name);
        for (const float degrees : {2.0f, 10.0f, 30.0f}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees");
            const std::pair<float, float> reference = Turn(v.kind, v.driving, degrees, 800.0f);
            // Most of the way after three seconds.
            EXPECT_LT(std::fabs(reference.second), 0.25f * degrees);
            const float within = 0.04f * degrees + 0.05f;
            for (const float rate : {10.0f, 20.0f, 60.0f, 300.0f}) {
                SCOPED_TRACE(testing::Message() << rate << " frames a second");
                const std::pair<float, float> left = Turn(v.kind, v.driving, degrees, rate);
                EXPECT_NEAR(left.first, reference.first, within);
                EXPECT_NEAR(left.second, reference.second, within);
            }
        }
    }
}

// A vehicle drives itself round a square hole in its area, over the waypoints its controller plans,
// to a goal beyond it: at 60 frames a second, at 10, and in steps of a quarter, a half and three
// quarters of a second (a frame that long is flown in such steps). Over a step of half a second or
// more the ground's drag, six times the sideways speed a second, carried the motion past standing
// still and back, larger each step: a tank wandered 60 units off its line and took half as long
// again, a wheeled vehicle never arrived. The waypoints themselves are reached alike.
TEST_F(FrameRateTest, VehiclesDriveTheirRoutesAlikeAtAnyFrameRateAndThroughLongFrames)
{
    quadrantwriter::Options options;
    options.air = quadrantwriter::RegionWithHoles(3072, 10, {{1300, 1300, 1700, 1700}});
    options.land = quadrantwriter::RegionWithHoles(3072, 10, {{1300, 1300, 1700, 1700}});
    ASSERT_TRUE(LoadQuadrants(options, "hole.tgf"));
    const Vector2 goal(2100, 2000);
    struct Drive {
        float mArrived = -1.0f;
        float mTravelled = 0.0f;
        // Steps that began with the vehicle moving away from the point it steered for.
        int mAway = 0;
    };
    const auto drive = [&](Kind kind, float speed, float step) {
        Actor* vehicle = Make(kind);
        vehicle->mAgility = 1.0f;
        vehicle->mBaseMaxSpeed = vehicle->mMaxSpeed = speed;
        vehicle->mController = std::make_unique<VehicleController>(vehicle->mId, 1000.0f);
        vehicle->mController->BindVehicle(vehicle->mId);
        vehicle->SetProperty(VehicleSymbol::kGoal, PointArg(goal.x, goal.y), MessageArg());
        const auto* controller = static_cast<const VehicleController*>(vehicle->mController.get());
        Drive d;
        for (float t = 0.0f; t < 300.0f && d.mArrived < 0.0f; t += step) {
            const int k = controller->mWaypointIndex;
            const Vector2 aim = k > 0 && k < controller->mPath.GetPointCount() ? controller->mPath.GetPoint(k) : goal;
            const Vector2 at(vehicle->mPosition.x, vehicle->mPosition.y);
            const Vector3 velocity = vehicle->ToWorld(vehicle->mVelocity);
            const Vector2 way = aim - at;
            const float speedNow = std::hypot(velocity.x, velocity.y);
            if (way.LengthSquared() > 64.0f && speedNow > 2.0f &&
                velocity.x * way.x + velocity.y * way.y < -0.2f * speedNow * std::sqrt(way.LengthSquared()))
                ++d.mAway;
            Objects().Update(step);
            d.mTravelled += std::hypot(vehicle->mPosition.x - at.x, vehicle->mPosition.y - at.y);
            if (std::hypot(vehicle->mPosition.x - goal.x, vehicle->mPosition.y - goal.y) < 10.0f)
                d.mArrived = t + step;
        }
        Objects().RemoveObject(vehicle);
        Objects().Update(0.0f);
        return d;
    };
    const struct {
        const char* name;
        Kind kind;
        float speed;
    } vehicles[] = {{"a tank", Kind::Tank, 27.0f},
                    {"a wheeled vehicle", Kind::Wheeled, 48.0f},
                    {"a helicopter", Kind::Helicopter, 66.0f}};
    for (const auto& v : vehicles) {
        SCOPED_TRACE(v.name);
        const Drive reference = drive(v.kind, v.speed, 1.0f / 60.0f);
        ASSERT_GT(reference.mArrived, 0.0f);
        for (const float step : {0.1f, 0.25f, 0.5f, 0.75f}) {
            SCOPED_TRACE(testing::Message() << step << " s steps");
            const Drive d = drive(v.kind, v.speed, step);
            EXPECT_NEAR(d.mArrived, reference.mArrived, 0.02f * reference.mArrived + step);
            EXPECT_NEAR(d.mTravelled, reference.mTravelled, 0.01f * reference.mTravelled);
            EXPECT_EQ(d.mAway, 0);
        }
    }
}

// A bomb released at 200 units a second, 100 above the ground, along a line over a tank: the pass
// looks for collisions at the end of each frame only, so at 10 or 20 frames a second a step of 20
// or 10 units carried the bomb through the tank's box between two looks, and it burst on the
// ground beyond with a blast instead of on the tank without one. The tank stands, or drives across
// the line to be under it as the bombs come.
TEST_F(FrameRateTest, ABombWhosePathRunsThroughAVehicleBurstsOnItAtAnyFrameRate)
{
    const struct {
        const char* name;
        bool driving;
        float release; // x of the release; the tank's middle is at x 2000
        bool onTank;
    } cases[] = {
        {"standing, through its front", false, 1524.0f, true},
        {"standing, through its middle", false, 1532.0f, true},
        {"standing, through its back", false, 1540.0f, true},
        {"standing, short of it", false, 1500.0f, false},
        {"standing, beyond it", false, 1560.0f, false},
        {"driving across, through its front", true, 1528.0f, true},
        {"driving across, through its middle", true, 1534.0f, true},
        {"driving across, through its back", true, 1540.0f, true},
        {"driving across, short of it", true, 1505.0f, false},
        {"driving across, beyond it", true, 1565.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const float rate : {10.0f, 20.0f, 60.0f, 300.0f}) {
            SCOPED_TRACE(testing::Message() << rate << " frames a second");
            auto* tank = Place<Watched<Tracked>>(Vector3(2000, c.driving ? 1955.0f : 2000.0f, 0), {20, 11, 8});
            // It outlives the hit: no wreck's debris among the bursts.
            tank->mMaxHitPoints = tank->mHitPoints = 4000000000u;
            if (c.driving) {
                Aim(*tank, kHalfPi, 0.0f, 20.0f, kHalfPi);
                tank->mVelocity = Vector3(20, 0, 0);
                tank->mAtRest = false;
            }
            // Within the blast of a burst on the ground there, out of reach of one on the tank.
            auto* bystander = Body(Vector3(2000, 2080, 0));
            Bomb* bomb = Fired<Bomb>(Vector3(c.release, 2000, 100), Vector3(200, 0, 0));
            bomb->SetProperty(RoundSymbol::kValues, MessageArg(int32_t(1)), MessageArg(int32_t(375000)));
            const ObjectId id = bomb->mId;
            for (int i = 0; i < int(6.0f * rate) && Alive(id); ++i) {
                Objects().Update(1.0f / rate);
                if (Alive(id))
                    Objects().CollisionPass(1.0f / rate);
            }
            EXPECT_FALSE(Alive(id));
            EXPECT_EQ(Hits(std::vector<Watched<Tracked>*>{tank}, id).size(), 1u);
            EXPECT_EQ(Hits(std::vector<Watched<PhysicalObject>*>{bystander}, id).empty(), c.onTank);
            const std::vector<Gibs*> bursts = Effects<Gibs>("Gibs");
            ASSERT_EQ(bursts.size(), 1u);
            const float above = bursts[0]->mPosition.z - mTerrain->GetSurfaceHeight(bursts[0]->mPosition);
            EXPECT_EQ(above > 1.0f, c.onTank) << above;
            delete bursts[0];
            delete bystander;
            delete tank;
        }
    }
}

// A bomb collides with others from half a second of flight on. The pass reads the flags it arms
// with only at the end of the step after the one in which that half second ends: at 10 frames a
// second it was armed 0.2 s late, and flew through a body it met in between. One it meets before
// the half second it passes through at any rate.
TEST_F(FrameRateTest, ABombCollidesFromHalfASecondOfFlightOnAtAnyFrameRate)
{
    const struct {
        const char* name;
        float ahead; // of the release, where the body's middle stands
        bool hit;
    } cases[] = {
        {"met from 0.58 s of flight on", 125.0f, true},
        {"met from 0.18 s and left by 0.29 s", 45.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const float rate : {10.0f, 20.0f, 60.0f, 300.0f}) {
            SCOPED_TRACE(testing::Message() << rate << " frames a second");
            // A body 20 long across the bomb's path, 9 to 1 below its release (it falls 5 by then).
            auto* body = Place<Watched<PhysicalObject>>(Vector3(3000 + c.ahead, 3000, 291), {20, 11, 8});
            body->mMaxHitPoints = body->mHitPoints = 4000000000u;
            Bomb* bomb = Fired<Bomb>(Vector3(3000, 3000, 300), Vector3(200, 0, 0));
            bomb->SetProperty(RoundSymbol::kValues, MessageArg(int32_t(1)), MessageArg(int32_t(375000)));
            const ObjectId id = bomb->mId;
            for (int i = 0; i < int(rate) && Alive(id); ++i) {
                Objects().Update(1.0f / rate);
                if (Alive(id))
                    Objects().CollisionPass(1.0f / rate);
            }
            EXPECT_EQ(!Alive(id), c.hit);
            EXPECT_EQ(Hits(std::vector<Watched<PhysicalObject>*>{body}, id).size(), c.hit ? 1u : 0u);
            for (Gibs* gibs : Effects<Gibs>("Gibs"))
                delete gibs;
            if (Alive(id))
                delete Objects().FindObject(id);
            delete body;
        }
    }
}

// A missile that has let go of its target flies on at 300 units a second, 30 units a frame at 10
// frames a second: it steers in hundredths of a second, but the pass looked for what it hit only
// at the end of each frame, so it flew through a vehicle in its way.
TEST_F(FrameRateTest, AMissileCollidesWithAVehicleInItsWayAtAnyFrameRate)
{
    for (const float ahead : {105.0f, 135.0f}) {
        SCOPED_TRACE(testing::Message() << ahead << " units ahead");
        for (const float rate : {10.0f, 20.0f, 60.0f, 300.0f}) {
            SCOPED_TRACE(testing::Message() << rate << " frames a second");
            auto* truck = Place<Watched<Wheeled>>(Vector3(5000 + ahead, 5000, 0), {20, 11, 8});
            truck->mMaxHitPoints = truck->mHitPoints = 4000000000u;
            auto* bystander = Body(Vector3(5000 + ahead, 5060, 0));
            Missile* missile = Fired<Missile>(Vector3(5000, 5000, 6), Vector3(300, 0, 0));
            // Long since launched and armed.
            missile->mFlightTime = 1.0f;
            missile->mCollisionFlags = Bomb::kArmedFlags;
            const ObjectId id = missile->mId;
            for (int i = 0; i < int(rate) && Alive(id); ++i) {
                Objects().Update(1.0f / rate);
                if (Alive(id))
                    Objects().CollisionPass(1.0f / rate);
            }
            EXPECT_FALSE(Alive(id));
            EXPECT_EQ(Hits(std::vector<Watched<Wheeled>*>{truck}, id).size(), 1u);
            EXPECT_TRUE(bystander->Of(ObjectSymbol::kCollision).empty());
            const std::vector<Gibs*> bursts = Effects<Gibs>("Gibs");
            ASSERT_EQ(bursts.size(), 1u);
            EXPECT_NEAR(bursts[0]->mPosition.x, truck->mPosition.x - 10.0f, 2.0f);
            delete bursts[0];
            delete bystander;
            delete truck;
        }
    }
}

} // namespace
