// One scene played twice in fresh managers must end in the same bytes: the simulation may depend
// on nothing but its inputs (no pointer values, no hash order, no clock).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "PhysicsWorld.h"

namespace {

// Plays one crowded scene twice and compares the results byte for byte. Rocks and self-driving
// rovers are scattered by the application's generator, then collision passes and updates alternate
// for a minute of game time, and the saved object list is the result. Rovers also draw new
// waypoints from that generator while they drive, so a change in the order of updates or contacts
// spreads into later positions. Each run therefore needs a new object manager and the same seed
// before the scene is built.
constexpr float kReplayFrame = 1.0f / 30.0f;
constexpr float kSeconds = 60.0f;

// A body that drives itself towards waypoints drawn from the application's generator.
class Rover : public PhysicalObject {
public:
    Rover() { mCollisionFlags = kCollidable | kObstacle | kMover | kGroundContact; }
    int UpdateMotion(const Vector3& gravity) override
    {
        // The base class goes first, so that the acceleration and torque set below are the values
        // in force when this returns.
        PhysicalObject::UpdateMotion(gravity);
        const Vector3 ahead = mWaypoint - mPosition;
        // Compares squares: 400 is 20², so a waypoint counts as reached within 20 units, height
        // ignored. The offset was taken before, so this frame still steers for the old waypoint.
        if (ahead.x * ahead.x + ahead.y * ahead.y < 400.0f)
            NextWaypoint();
        const Vector3 body = ToBody(ahead);
        mAcceleration = Vector3(12.0f, 0.0f, 0.0f);
        // In the body frame +y is left, so a waypoint on the left gets a positive turn about z.
        mTorque = Vector3(0.0f, 0.0f, body.y > 0.0f ? 400.0f : -400.0f);
        return 0;
    }
    void NextWaypoint()
    {
        LaggedFibonacciRandom& random = *gTestGame.mBattle.mRandom;
        mWaypoint = Vector3(random.Range(100.0f, 1900.0f), random.Range(100.0f, 1900.0f), 0.0f);
    }
    Vector3 mWaypoint;
};

class DeterminismTest : public PhysicsWorld {
protected:
    // The scene in the application's (fresh) manager; returns the saved object list.
    std::string Play(ModelKit* roverKit, ModelKit* rockKit)
    {
        SetGround(*mTerrain, &BareGround::slopeX, 0.05f);
        LaggedFibonacciRandom& random = *gTestGame.mBattle.mRandom;
        for (int i = 0; i < 200; ++i) {
            auto* rock = new PhysicalObject;
            rock->mId = Objects().NextObjectId(false);
            rock->mTemplateName = "Rock";
            rock->mPosition = Vector3(random.Range(0.0f, 2000.0f), random.Range(0.0f, 2000.0f), 0.0f);
            rock->mOrientation = Quat::FromAxisAngle(Vector3(0, 0, 1), random.Angle());
            rock->mModel = rockKit;
            rock->BindModel(0, 0);
            rock->Register();
        }
        for (int i = 0; i < 20; ++i) {
            auto* rover = new Rover;
            rover->mId = Objects().NextObjectId(false);
            rover->mTemplateName = "Rover";
            rover->mPosition =
                Vector3(random.Range(0.0f, 2000.0f), random.Range(0.0f, 2000.0f), random.Range(0.0f, 30.0f));
            rover->mOrientation = Quat::FromAxisAngle(Vector3(0, 0, 1), random.Angle());
            rover->mModel = roverKit;
            rover->BindModel(0, 0);
            // Needs x and y first, since the ground slopes. The rover starts 0 to 30 units above
            // the surface under it.
            rover->mPosition.z = mTerrain->GetSurfaceHeight(rover->mPosition) + random.Range(0.0f, 30.0f);
            rover->mAtRest = false;
            rover->NextWaypoint();
            rover->Register();
        }
        for (float t = 0.0f; t < kSeconds; t += kReplayFrame) {
            Objects().CollisionPass(kReplayFrame);
            Objects().Update(kReplayFrame);
        }
        std::ostringstream out;
        EXPECT_TRUE(Objects().SaveObjects(out));
        return out.str();
    }
};

TEST_F(DeterminismTest, TheSameSceneTwiceEndsInTheSameBytes)
{
    ModelKit* roverKit = LoadKit(BoxKit({4, 2, 1.5f}));
    ModelKit* rockKit = LoadKit(BoxKit({6, 6, 3}));
    std::string runs[2];
    uint64_t contacts[2] = {};
    for (std::string& run : runs) {
        // Replaces the manager before the seed is reset and the scene built, so no object or grid
        // state of the first run reaches the second.
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        *gTestGame.mBattle.mRandom = LaggedFibonacciRandom(kSeed);
        run = Play(roverKit, rockKit);
        // Read now, because the next turn replaces the manager that holds the count.
        contacts[&run - runs] = Objects().GetCollisionGrid().mBoxTests;
    }
    EXPECT_EQ(runs[0].size(), runs[1].size());
    // Compared as a bool, so a failure does not print both lists in full.
    EXPECT_TRUE(runs[0] == runs[1]) << "the saved object lists differ";
    EXPECT_EQ(contacts[0], contacts[1]);
    // The scene did what it is for: bodies met.
    EXPECT_GT(contacts[0], 0u);
}

} // namespace
