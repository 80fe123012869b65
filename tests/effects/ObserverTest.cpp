// The player's camera: following, free flight, limits, view, markers, console setters and records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "core/MathConstants.h"
#include "objects/Actor.h"
#include "objects/RouteLines.h"
#include "session/Arbiter.h"
#include "tests/effects/EffectWorld.h"
#include "units/MoveOrder.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "vehicles/RotaryWing.h"

using effecttest::EffectWorld;
using effecttest::SeenDraws;

namespace {

constexpr float kDegrees = kPi / 180.0f;

// A platoon whose controller's target list the test fills.
class FakePlatoon : public Unit {
public:
    // Gives out the test's own list, so a target added to mTargets is what the camera finds when
    // it asks the platoon for targets.
    TargetList* GetTargetList() override { return &mTargets; }
    TargetList mTargets;
};

// The body x axis is the one that looks forward, so turning (1, 0, 0) by the orientation gives the
// view direction in the world.
Vector3 Forward(const Quat& q)
{
    return q.Rotate(Vector3(1.0f, 0.0f, 0.0f));
}

// Angle above the horizon in radians, positive upward. Taking atan2 over the horizontal length
// avoids a division, so a vector pointing straight up gives pi / 2.
float Pitch(const Vector3& f)
{
    return std::atan2(f.z, std::sqrt(f.x * f.x + f.y * f.y));
}

// Pitched down by the angle about the body y axis, heading along +x.
Quat Pitched(float radians)
{
    // The sign follows z: a negative angle looks down, so -20 degrees gives a forward of about
    // (0.94, 0, -0.34).
    return Observer::OrientationFromForward(Vector3(std::cos(radians), 0.0f, std::sin(radians)));
}

} // namespace

// Each test gets a fresh world with a camera but no renderer. Tests that draw build their own
// EffectWorld instead, whose default flags start one.
class ObserverTest : public ::testing::Test {
protected:
    // A platoon at the point with a vehicle of each kind given (true: a helicopter), destroyed or not.
    FakePlatoon* Platoon(const Vector3& at, std::initializer_list<std::pair<bool, bool>> vehicles)
    {
        FakePlatoon* platoon = mWorld.Make<FakePlatoon>(at);
        size_t slot = 0;
        for (const auto& [air, destroyed] : vehicles) {
            // The class made is what tells aircraft from ground vehicles. All stand at the
            // platoon's own point, so the expected camera places depend only on kind and damage.
            Actor* vehicle = air ? static_cast<Actor*>(mWorld.Make<RotaryWing>(at)) : mWorld.Make<Actor>(at);
            vehicle->mDamageState = destroyed ? PhysicalObject::kDestroyed : PhysicalObject::kIntact;
            // The box reaches 4 above the position, which gives the 0.4 * 4 in the zoom case.
            // Wrecks get the same box, so a case with only a wreck shows that its box is left out.
            vehicle->mBoxMin = Vector3(-2.0f, -2.0f, 0.0f);
            vehicle->mBoxMax = Vector3(2.0f, 2.0f, 4.0f);
            // The platoon holds its vehicles by id, in the order of the list, so a case can put a
            // wreck in slot 0 ahead of a standing vehicle.
            platoon->mVehicles[slot++] = vehicle->mId;
        }
        return platoon;
    }

    EffectWorld mWorld{-1};
};

// One aircraft doubles the whole offset: x is 1000 - 2 * 75 = 850 and z is 8 + 2 * 30 = 68. With
// all vehicles wrecked it triples to 775 and 98. The zoom view drops the horizontal part, and over
// ground vehicles it also replaces the height by one taken from a standing vehicle's box.
TEST_F(ObserverTest, FollowingStandsOffByTheOffsetTwiceForAircraftThriceForAWreckedPlatoon)
{
    struct Case {
        std::initializer_list<std::pair<bool, bool>> vehicles;
        bool zoom;
        Vector3 expected; // from Q = (1000, 1000, 8) with the offset (-75, 0, 30)
    };
    // The platoons are made at z = 2, below this ground. The expected heights all count from 8, so
    // they show that the ground height is used and not the platoon's own z.
    SetGround(*mWorld.mTerrain, &BareGround::base, 8.0f);
    const Case cases[] = {
        {{{false, false}}, false, Vector3(925.0f, 1000.0f, 38.0f)},
        {{{false, false}, {true, false}}, false, Vector3(850.0f, 1000.0f, 68.0f)},
        {{{false, true}}, false, Vector3(775.0f, 1000.0f, 98.0f)},
        {{{true, false}}, true, Vector3(1000.0f, 1000.0f, 38.0f)},
        {{{false, true}, {false, false}}, true, Vector3(1000.0f, 1000.0f, 8.0f + 0.5f + 0.4f * 4.0f)},
        // No vehicle left standing: no box to look over.
        {{{false, true}}, true, Vector3(1000.0f, 1000.0f, 8.5f)},
    };
    int n = 0;
    for (const Case& c : cases) {
        FakePlatoon* platoon = Platoon(Vector3(1000.0f, 1000.0f, 2.0f), c.vehicles);
        Observer& camera = mWorld.Camera();
        camera.Follow(platoon);
        // Set afresh for each case, because Update writes a limited height back into the offset
        // and an earlier case could otherwise leak into this one.
        camera.mFollowOffset = Vector3(-75.0f, 0.0f, 30.0f);
        camera.mZoomed = c.zoom;
        // The zoom view stands lower than the usual least height.
        camera.SetMinHeight(0.0f);
        // A step of zero length is enough to reach the place, so following puts the camera there
        // directly and does not ease toward it over time.
        camera.Update(0.0f);
        EXPECT_NEAR(camera.mPosition.x, c.expected.x, 1e-3f) << "case " << n;
        EXPECT_NEAR(camera.mPosition.y, c.expected.y, 1e-3f) << "case " << n;
        EXPECT_NEAR(camera.mPosition.z, c.expected.z, 1e-3f) << "case " << n;
        // Looking along +x, toward the platoon.
        EXPECT_GT(camera.mForward.x, 0.9f) << "case " << n;
        ++n;
    }
}

TEST_F(ObserverTest, AFollowOffsetHeightIsHeldBetweenTheHeightLimits)
{
    FakePlatoon* platoon = Platoon(Vector3(1000.0f, 1000.0f, 0.0f), {{false, false}});
    Observer& camera = mWorld.Camera();
    camera.Follow(platoon);
    // The limits in force are 5 and 200: 250 comes down to 200, 2 goes up to 5 and 40 passes
    // unchanged. The check reads the offset itself, since Update stores the held value there.
    for (const auto& [height, held] : {std::pair{250.0f, 200.0f}, std::pair{2.0f, 5.0f}, std::pair{40.0f, 40.0f}}) {
        camera.mFollowOffset.z = height;
        camera.Update(0.0f);
        EXPECT_EQ(camera.mFollowOffset.z, held);
    }
}

TEST_F(ObserverTest, ARemovedPlatoonLeavesTheCameraWhereItIs)
{
    FakePlatoon* platoon = Platoon(Vector3(1000.0f, 1000.0f, 0.0f), {{false, false}});
    Observer& camera = mWorld.Camera();
    camera.Follow(platoon);
    // Brings the camera to its following place first, so the place and turn kept below are those
    // of a camera that really was following.
    camera.Update(0.1f);
    const Vector3 place = camera.mPosition;
    const Quat turn = camera.mOrientation;
    // Copied before the removal, because the platoon pointer must not be read once the manager has
    // dropped the object.
    const ObjectId id = platoon->mId;
    mWorld.Objects().RemoveObject(platoon);
    mWorld.Objects().Update(0.0f);
    // An assertion that ends the test: if the platoon could still be found, the unchanged camera
    // below would prove nothing about losing it.
    ASSERT_EQ(mWorld.Objects().FindUnit(id), nullptr);
    camera.Update(0.1f);
    EXPECT_EQ(camera.mPosition, place);
    EXPECT_EQ(camera.mOrientation, turn);
}

TEST_F(ObserverTest, DamageAndRemovalAreRefusedAndPlacementIsNot)
{
    Observer& camera = mWorld.Camera();
    const uint32_t hitPoints = camera.mHitPoints;
    // A result of 0 means refused and 1 means taken. The hit points and active flag are checked as
    // well, so a message that reports a refusal but still takes effect fails the test.
    EXPECT_EQ(camera.SetProperty(ObjectSymbol::kDamage, MessageArg(uint32_t(100)), MessageArg()), 0);
    EXPECT_EQ(camera.SetProperty(ObjectSymbol::kActive, MessageArg(int32_t(0)), MessageArg()), 0);
    EXPECT_EQ(camera.mHitPoints, hitPoints);
    EXPECT_TRUE(camera.mActive);
    MessageArg where;
    where.SetVector3(Vector3(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(camera.SetProperty(ObjectSymbol::kPosition, where, MessageArg()), 1);
    EXPECT_EQ(camera.mPosition, Vector3(10.0f, 20.0f, 30.0f));
}

TEST_F(ObserverTest, TheCameraIsNoObstacle)
{
    const auto& obstacles = mWorld.Objects().GetObstacles();
    EXPECT_EQ(std::find(obstacles.begin(), obstacles.end(), &mWorld.Camera()), obstacles.end());
    EXPECT_EQ(mWorld.Camera().mCollisionFlags, 0x1Cu);
    // Puts the camera exactly at the point tested for collisions, so it would turn up in the list
    // if it counted as an obstacle.
    mWorld.Camera().mPosition = Vector3(700.0f, 700.0f, 30.0f);
    DynamicArray<PhysicalObject*> near;
    EXPECT_FALSE(mWorld.Objects().TestCollision(near, Vector3(700.0f, 700.0f, 30.0f), 50.0f));
    EXPECT_EQ(near.GetSize(), 0);
}

TEST_F(ObserverTest, TheViewMatrixLooksAlongForwardWithTheWorldUp)
{
    Observer& camera = mWorld.Camera();
    camera.mPosition = Vector3(100.0f, 200.0f, 50.0f);
    // Only the forward vector is set and no Update runs, so the matrix has to come from mForward
    // and not from the orientation.
    camera.mForward = Vector3(0.0f, 1.0f, 0.0f);
    Matrix view;
    camera.GetViewMatrix(view);
    // Facing +y, the right hand is +x. In view space x is right, y is up and z is depth: 10 ahead
    // gives (0, 0, 10), 1 to the right gives (1, 0, 0) and 1 up gives (0, 1, 0).
    const Vector3 ahead = view.TransformPoint(Vector3(100.0f, 210.0f, 50.0f));
    const Vector3 right = view.TransformPoint(Vector3(101.0f, 200.0f, 50.0f));
    const Vector3 up = view.TransformPoint(Vector3(100.0f, 200.0f, 51.0f));
    for (const auto& [got, want] :
         {std::pair{ahead, Vector3(0.0f, 0.0f, 10.0f)}, std::pair{right, Vector3(1.0f, 0.0f, 0.0f)},
          std::pair{up, Vector3(0.0f, 1.0f, 0.0f)}}) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    }
    // The terrain takes the camera's own turn: its z along forward, its y up, no mirror.
    const Quat turn = camera.GetViewOrientation();
    EXPECT_NEAR(turn.Rotate(Vector3(0.0f, 0.0f, 1.0f)).y, 1.0f, 1e-5f);
    EXPECT_NEAR(turn.Rotate(Vector3(0.0f, 1.0f, 0.0f)).z, 1.0f, 1e-5f);
    // With z along forward and y up, a pure rotation has to send x to the left, here world -x. The
    // view matrix above sends right to +x instead, which is a mirrored frame, so the two cannot be
    // swapped.
    EXPECT_NEAR(turn.Rotate(Vector3(1.0f, 0.0f, 0.0f)).x, -1.0f, 1e-5f);
    Vector3 point;
    camera.GetPointAhead(point);
    // The point lies one unit along forward: y goes from 200 to 201.
    EXPECT_EQ(point, Vector3(100.0f, 201.0f, 50.0f));
}

TEST_F(ObserverTest, TurningCirclesThePlatoonWhenFollowingAndSlowerInTheZoomView)
{
    FakePlatoon* platoon = Platoon(Vector3(1000.0f, 1000.0f, 0.0f), {{false, false}});
    struct Case {
        bool following;
        bool zoom;
        float orbit;
        float yaw;
    };
    // Following turns the input into an orbit rate, 60 degrees a second zoomed and 120 otherwise.
    // Without a platoon it becomes a yaw of 120 degrees a second, and the zoom flag makes no
    // difference.
    for (const Case& c : {Case{true, true, kPi / 3.0f, 0.0f}, Case{true, false, 2.0f * kPi / 3.0f, 0.0f},
                          Case{false, true, 0.0f, 2.0f * kPi / 3.0f}}) {
        Observer& camera = mWorld.Camera();
        // Clears the rates of the case before. Without it the free camera's expected orbit rate of
        // 0 could be spoiled by what the following case left behind.
        camera.StopTurn();
        camera.Follow(c.following ? platoon : nullptr);
        camera.mZoomed = c.zoom;
        camera.TurnLeft();
        EXPECT_FLOAT_EQ(camera.mOrbitRate, c.orbit);
        EXPECT_FLOAT_EQ(camera.mAngularInput.z, c.yaw);
    }
    Observer& camera = mWorld.Camera();
    camera.Follow(platoon);
    camera.MoveUp();
    EXPECT_EQ(camera.mLinearInput.z, 0.0f) << "no climbing while following";
}

TEST_F(ObserverTest, AnObjectIsInViewInFrontWithinTheFarDistanceAndOnlyInTheThreeDView)
{
    // A global that outlives the test, so its value is kept here and put back at the end.
    const uint32_t oldExtent = WorldExtent;
    WorldExtent = 4096;
    // EffectWorld neither makes nor clears an arbiter, so this test does both itself.
    gTestGame.mBattle.mArbiter = std::make_unique<Arbiter>();
    gRenderer.SetFarPlane(1000.0f);
    gRenderer.SetFieldOfView(60.0f * kDegrees);
    Observer& camera = mWorld.Camera();
    camera.mPosition = Vector3(1000.0f, 1000.0f, 20.0f);
    // The heading is set by hand because no Update runs here to derive it from the orientation.
    camera.mHeadingX = 1.0f;
    camera.mHeadingY = 0.0f;
    struct Case {
        Vector3 at;
        int viewMode;
        bool seen;
    };
    // The field of view is 60 degrees, 30 to each side. A thing 100 ahead and 100 aside is at 45
    // degrees and unseen, while 50 aside is at 26.6 degrees and seen. Exactly 1000 away still
    // counts, 1000.5 does not, and view mode 1 hides even a thing in range.
    for (const Case& c :
         {Case{Vector3(2000.0f, 1000.0f, 20.0f), 0, true}, Case{Vector3(2000.0f, 1000.0f, 20.0f), 1, false},
          Case{Vector3(2000.5f, 1000.0f, 20.0f), 0, false}, Case{Vector3(500.0f, 1000.0f, 20.0f), 0, false},
          Case{Vector3(1100.0f, 1100.0f, 20.0f), 0, false}, Case{Vector3(1100.0f, 1050.0f, 20.0f), 0, true}}) {
        PhysicalObject* thing = mWorld.Make<PhysicalObject>(c.at);
        gTestGame.mViewMode = c.viewMode;
        EXPECT_EQ(camera.IsObjectInView(thing->mId), c.seen) << c.at.x << ", " << c.at.y << " mode " << c.viewMode;
        mWorld.Objects().RemoveObject(thing);
        mWorld.Objects().Update(0.0f);
    }
    gTestGame.mViewMode = 0;
    gTestGame.mBattle.mArbiter.reset();
    WorldExtent = oldExtent;
}

TEST_F(ObserverTest, PitchLimitsHoldTheForwardAxisAndRemoveRoll)
{
    Observer& camera = mWorld.Camera();
    struct Case {
        float pitch;
        float roll;
        float held;
    };
    for (const Case& c : {Case{-40.0f, 0.0f, -20.0f}, Case{35.0f, 0.3f, 20.0f}, Case{-10.0f, 0.7f, -10.0f}}) {
        // The rightmost factor acts first: roll, then pitch, then a heading of 0.4. The pitch is
        // negated because a positive turn about +y swings +x toward -z, which is downward.
        Quat q = Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 0.4f) *
                 Quat::FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), -c.pitch * kDegrees) *
                 Quat::FromAxisAngle(Vector3(1.0f, 0.0f, 0.0f), c.roll);
        // Checks the set-up before the clamp is tried. Roll about the x axis leaves forward where
        // it is, so the pitch must come out as given.
        EXPECT_NEAR(Pitch(Forward(q)), c.pitch * kDegrees, 1e-4f) << "the test's own turn";
        camera.ClampPitch(q);
        const Vector3 f = Forward(q);
        // The limits are 20 degrees either way: -40 is held at -20 and 35 at 20. The -10 case is
        // within them and keeps its pitch, yet its roll of 0.7 must still go, and the heading must
        // stay 0.4 in each case.
        EXPECT_NEAR(Pitch(f), c.held * kDegrees, 1e-4f) << c.pitch;
        EXPECT_NEAR(std::atan2(f.y, f.x), 0.4f, 1e-4f) << c.pitch;
        EXPECT_NEAR(q.Rotate(Vector3(0.0f, 1.0f, 0.0f)).z, 0.0f, 1e-5f) << "no roll: the side axis is level";
    }
}

TEST_F(ObserverTest, ForwardFlightStaysLevelWhateverThePitch)
{
    Observer& camera = mWorld.Camera();
    camera.mOrientation = Pitched(-20.0f * kDegrees);
    // UpdateMotion is called directly below, so the inverse is set here to match the orientation.
    // The conjugate is the inverse for a unit quaternion.
    camera.mInverseOrientation = camera.mOrientation.Conjugate();
    camera.MoveForward();
    camera.MoveLeft();
    camera.UpdateMotion(Vector3());
    // The acceleration is kept in the camera's own frame, so it has to be turned back into the
    // world before its height part can be judged.
    const Vector3 world = camera.mOrientation.Rotate(camera.mAcceleration);
    // Thrust along the pitched axis itself would give about 500 * -sin(20) = -171 here. Level
    // flight needs 0, with the full 500 both ahead and to the left.
    EXPECT_NEAR(world.z, 0.0f, 1e-3f);
    EXPECT_NEAR(world.x, 500.0f, 1e-2f);
    EXPECT_NEAR(world.y, 500.0f, 1e-2f);

    // Flown for a while, the camera keeps its height above the flat ground.
    camera.mPosition = Vector3(1000.0f, 1000.0f, 102.5f);
    // Twenty steps of 0.05 make one second of flight, so even a slight sink in each step would add
    // up and show in the height.
    for (int step = 0; step < 20; ++step)
        camera.Update(0.05f);
    EXPECT_GT(camera.mPosition.x, 1000.0f);
    EXPECT_NEAR(camera.mPosition.z, 102.5f, 1e-3f);
    EXPECT_NEAR(Pitch(camera.mForward), -20.0f * kDegrees, 1e-4f);
}

TEST_F(ObserverTest, FreeFlightMovesAtTheSpeedsAskedForAndTurnsEverFasterWhileTheTurnIsHeld)
{
    SetGround(*mWorld.mTerrain, &BareGround::base, 8.0f);
    // A held turn turns by the spin built up before each step, and the spin grows by the yaw input
    // times the step: after n steps of dt the camera has turned yaw dt^2 n (n - 1) / 2.
    const float spun = Observer::kYawInput * 0.02f * 0.02f * 50.0f * 49.0f * 0.5f / kDegrees;
    // TurnLeft asks for 120 degrees a second in free flight, so the formula above gives 120 *
    // 0.0004 * 1225, about 58.8 degrees after 50 steps, and not the 120 a constant rate would
    // give.
    struct Case {
        const char* name;
        void (Observer::*command)();
        Vector3 moved; // along x (the heading), y and z over one second
        float turned;  // degrees
    };
    // The start height of 58 is 50 above the ground at 8. A climb at 500 a second would pass the
    // limit of 200 above ground, so only 150 is gained.
    const Case cases[] = {
        {"forward", &Observer::MoveForward, Vector3(500.0f, 0.0f, 0.0f), 0.0f},
        {"backward", &Observer::MoveBackward, Vector3(-500.0f, 0.0f, 0.0f), 0.0f},
        {"left", &Observer::MoveLeft, Vector3(0.0f, 500.0f, 0.0f), 0.0f},
        {"right", &Observer::MoveRight, Vector3(0.0f, -500.0f, 0.0f), 0.0f},
        {"up, to the highest height", &Observer::MoveUp, Vector3(0.0f, 0.0f, 200.0f - 50.0f), 0.0f},
        {"turning left", &Observer::TurnLeft, Vector3(), spun},
        {"turning right", &Observer::TurnRight, Vector3(), -spun},
    };
    // The same camera serves all the cases, so its inputs are stopped and its placement reset
    // before each command.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Observer& camera = mWorld.Camera();
        // From 2000 a flight of 500 in any direction ends well inside 0 to 4096, so the bounds do
        // not cut a distance short.
        camera.SetBounds(Vector2(0.0f, 0.0f), Vector2(4096.0f, 4096.0f));
        camera.StopForward();
        camera.StopSideways();
        camera.StopVertical();
        camera.StopTurn();
        camera.SetPlacement(Vector3(2000.0f, 2000.0f, 58.0f), Pitched(-10.0f * kDegrees));
        (camera.*c.command)();
        for (int step = 0; step < 50; ++step)
            camera.Update(0.02f);
        // For the two turning cases the expected move is zero: a free camera turns on the spot.
        const Vector3 moved = camera.mPosition - Vector3(2000.0f, 2000.0f, 58.0f);
        EXPECT_NEAR(moved.x, c.moved.x, 0.5f);
        EXPECT_NEAR(moved.y, c.moved.y, 0.5f);
        EXPECT_NEAR(moved.z, c.moved.z, 0.5f);
        EXPECT_NEAR(std::atan2(camera.mForward.y, camera.mForward.x) / kDegrees, c.turned, 0.1f);
        // Let go, the camera stops at once, and a turn held again starts from rest.
        camera.StopForward();
        camera.StopSideways();
        camera.StopVertical();
        camera.StopTurn();
        // Taken after the stops but before the next Update, so any drift or turn in that one step
        // shows up.
        const Vector3 stopped = camera.mPosition;
        const Vector3 facing = camera.mForward;
        camera.Update(0.02f);
        EXPECT_NEAR(std::sqrt((camera.mPosition - stopped).LengthSquared()), 0.0f, 1e-3f);
        EXPECT_EQ(camera.mSpinRate, 0.0f);
        // The first step of a turn uses the spin built up before it, which is zero from rest: n =
        // 1 gives n (n - 1) / 2 = 0. The view must therefore not move yet, and any movement would
        // be spin kept from the turn before.
        if (c.turned != 0.0f) {
            (camera.*c.command)();
            camera.Update(0.02f);
            EXPECT_NEAR(std::sqrt((camera.mForward - facing).LengthSquared()), 0.0f, 1e-6f) << "no spin left over";
            camera.StopTurn();
        }
    }
}

// Following, the view's pitch is its own: it starts on the line from the start offset down to
// the platoon, moves with the pitch input within the limits (20 degrees either way), and neither a
// new offset nor another platoon looked at and followed changes it.
TEST_F(ObserverTest, FollowingHoldsItsOwnPitchWithinThePitchLimits)
{
    SetGround(*mWorld.mTerrain, &BareGround::base, 8.0f);
    FakePlatoon* platoon = Platoon(Vector3(1000.0f, 1000.0f, 8.0f), {{false, false}});
    FakePlatoon* other = Platoon(Vector3(1500.0f, 1000.0f, 8.0f), {{false, false}});
    Observer& camera = mWorld.Camera();
    // The start offset gives atan(30 / -75), about -0.38 radians or 21.8 degrees down. Only an
    // Update while following brings it within the limit of 20.
    EXPECT_NEAR(camera.mPitch, std::atan(30.0f / -75.0f), 1e-6f);
    camera.Follow(platoon);
    struct Case {
        const char* name;
        Vector3 offset;
        float pitchInput; // radians a second, for one second
        float pitch;      // degrees of the view afterwards
    };
    // The cases build on one another, so their order matters. The pitch input is 30 degrees a
    // second: from -20 one second leads to 10, the next would reach 40 but is held at 20, and half
    // the rate downward then takes off 15 to leave 5.
    const Case cases[] = {
        {"the start's line, 21.8 degrees down, held at 20", Vector3(-75.0f, 0.0f, 30.0f), 0.0f, -20.0f},
        {"close behind, high above: the same pitch", Vector3(-15.0f, 0.0f, 30.0f), 0.0f, -20.0f},
        {"tilted up for a second", Vector3(-75.0f, 0.0f, 30.0f), Observer::kPitchInput, 10.0f},
        {"tilted up for another, held at 20 degrees", Vector3(-75.0f, 0.0f, 30.0f), Observer::kPitchInput, 20.0f},
        {"tilted down for a second at half the rate", Vector3(-75.0f, 0.0f, 30.0f), -Observer::kPitchInput * 0.5f,
         5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.mFollowOffset = c.offset;
        camera.mAngularInput.y = c.pitchInput;
        for (int step = 0; step < 50; ++step)
            camera.Update(0.02f);
        // Stops the tilt, so that it does not run on into the next case or into the check after
        // the loop.
        camera.mAngularInput.y = 0.0f;
        EXPECT_NEAR(Pitch(camera.mForward) / kDegrees, c.pitch, 0.1f);
    }
    // Another platoon looked at and followed keeps the pitch.
    camera.LookAt(other);
    camera.Follow(other);
    camera.Update(0.02f);
    EXPECT_NEAR(Pitch(camera.mForward) / kDegrees, 5.0f, 0.1f);
}

TEST_F(ObserverTest, ConsoleSettersRefuseLengthsTheyCannotReachAndHoldThePitchLimits)
{
    Observer& camera = mWorld.Camera();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector3 offset;
        bool zoom; // else CameraDistance
        float d;
        Vector3 expected;
    };
    // Zoom scales the whole offset: (-3, 0, 4) has length 5, so 10 doubles it. CameraDistance
    // scales only the horizontal part: (-3, 4) doubles to (-6, 8) and the height of 7 stays. An
    // offset with no length to scale has no direction and is left alone, as it is for negative,
    // NaN or infinite lengths.
    for (const Case& c : {Case{Vector3(-3.0f, 0.0f, 4.0f), true, 10.0f, Vector3(-6.0f, 0.0f, 8.0f)},
                          Case{Vector3(), true, 10.0f, Vector3()},
                          Case{Vector3(-3.0f, 0.0f, 4.0f), true, -1.0f, Vector3(-3.0f, 0.0f, 4.0f)},
                          Case{Vector3(-3.0f, 0.0f, 4.0f), true, nan, Vector3(-3.0f, 0.0f, 4.0f)},
                          Case{Vector3(-3.0f, 4.0f, 7.0f), false, 10.0f, Vector3(-6.0f, 8.0f, 7.0f)},
                          Case{Vector3(0.0f, 0.0f, 30.0f), false, 10.0f, Vector3(0.0f, 0.0f, 30.0f)},
                          Case{Vector3(-3.0f, 4.0f, 7.0f), false, inf, Vector3(-3.0f, 4.0f, 7.0f)}}) {
        camera.mFollowOffset = c.offset;
        if (c.zoom)
            camera.SetZoom(c.d);
        else
            camera.SetCameraDistance(c.d);
        EXPECT_NEAR(camera.mFollowOffset.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(camera.mFollowOffset.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(camera.mFollowOffset.z, c.expected.z, 1e-5f);
    }

    // The setters take degrees and store radians, and hold the limit within 85 either way: 90
    // becomes 85 and -120 becomes -85.
    camera.SetMaxPitch(90.0f);
    camera.SetMinPitch(-120.0f);
    EXPECT_FLOAT_EQ(camera.mMaxPitch, 85.0f * kDegrees);
    EXPECT_FLOAT_EQ(camera.mMinPitch, -85.0f * kDegrees);
    // NaN is refused, so the 85 set before must still stand.
    camera.SetMaxPitch(nan);
    EXPECT_FLOAT_EQ(camera.mMaxPitch, 85.0f * kDegrees);
    // Straight up is held at 85 degrees: the view stays a number.
    camera.mOrientation = Observer::OrientationFromForward(Vector3(0.0f, 0.0f, 1.0f));
    camera.mPosition = Vector3(1000.0f, 1000.0f, 100.0f);
    // The Update applies the pitch limit. At a full 90 degrees forward would be parallel to the
    // world's up, leaving no side axis to build the view from, and the matrix could fill with NaN.
    camera.Update(0.05f);
    Matrix view;
    camera.GetViewMatrix(view);
    for (float value : view.m)
        EXPECT_TRUE(std::isfinite(value));
    EXPECT_NEAR(Pitch(camera.mForward), 85.0f * kDegrees, 1e-4f);
}

TEST_F(ObserverTest, LookAtTiltsAHighCameraDownAndReachesAtMostFiveHundred)
{
    Observer& camera = mWorld.Camera();
    // The usual limit of 20 degrees down would stop the tilt to -22 that this test expects, so it
    // is widened first.
    camera.SetMinPitch(-80.0f);
    camera.mOrientation = Pitched(-10.0f * kDegrees);
    // The test uses this as the height LookAt aims to stand above the target: 50 is within reach,
    // while 195 further down is not.
    camera.mVisualParam = 50.0f;
    PhysicalObject* near = mWorld.Make<PhysicalObject>(Vector3(3000.0f, 3000.0f, 0.0f));
    camera.LookAt(near);
    EXPECT_NEAR(Pitch(camera.mForward), -22.0f * kDegrees, 1e-3f);
    // 50 up along a -22 degree ray: 50 / sin(22) back from the target.
    EXPECT_NEAR(camera.mPosition.z, 50.0f, 1e-3f);
    // The horizontal distance back from the target is 50 / tan(22 degrees), about 123.8.
    EXPECT_NEAR(3000.0f - camera.mPosition.x, 50.0f / std::tan(22.0f * kDegrees), 1e-2f);

    camera.mVisualParam = 195.0f;
    camera.mOrientation = Pitched(-22.0f * kDegrees);
    camera.LookAt(near);
    // A height of 195 would need 195 / sin(22 degrees), about 520 along the ray. The reach ends at
    // 500, so the camera stands at about 187.3.
    const float drop = 500.0f * std::sin(22.0f * kDegrees);
    EXPECT_NEAR(camera.mPosition.z, drop, 1e-2f) << "placed 500 along the ray and lowered";
    // With no target the call only has to return; nothing is checked after it.
    camera.LookAt(nullptr);
}

TEST(ObserverMarkerTest, CornersMarkTargetsInFrontAndNoneBehind)
{
    // The default flags start the renderer, which the draws counted here need. The ObserverTest
    // fixture has none, so this test stands apart from it.
    EffectWorld world;
    FakePlatoon* platoon = world.Make<FakePlatoon>(Vector3(1000.0f, 1000.0f, 0.0f));
    Actor* tank = world.Make<Actor>(Vector3(1000.0f, 1000.0f, 0.0f));
    Actor* wreck = world.Make<Actor>(Vector3(1000.0f, 1000.0f, 0.0f));
    // The wreck gets a target in front of the camera in two of the cases, yet the counts leave no
    // room for it, so a destroyed vehicle's target must not be marked.
    wreck->mDamageState = PhysicalObject::kDestroyed;
    platoon->mVehicles[0] = tank->mId;
    platoon->mVehicles[1] = wreck->mId;
    Observer& camera = world.Camera();
    camera.mPosition = Vector3(900.0f, 1000.0f, 40.0f);
    camera.mForward = Vector3(1.0f, 0.0f, 0.0f);
    camera.Follow(platoon);
    struct Case {
        Vector3 target;
        Vector3 vehicleTarget;
        size_t draws;
    };
    // The camera is at x = 900 looking along +x, so 1100 is in front and 700 behind. Each marked
    // target takes 4 draws, one for each corner: 8 for the platoon's and the tank's together, 0
    // with both behind, 4 when only the platoon's is in front.
    for (const Case& c : {Case{Vector3(1100.0f, 1000.0f, 0.0f), Vector3(1100.0f, 1020.0f, 0.0f), 8u},
                          Case{Vector3(700.0f, 1000.0f, 0.0f), Vector3(700.0f, 1020.0f, 0.0f), 0u},
                          Case{Vector3(1100.0f, 1000.0f, 0.0f), Vector3(700.0f, 1020.0f, 0.0f), 4u}}) {
        platoon->mTargets.Clear();
        platoon->mTargets.Add(std::make_unique<Target>(c.target));
        tank->mTarget = Target(c.vehicleTarget);
        wreck->mTarget = Target(c.target);
        // Empties the record as well as setting the hook, so each case counts only its own draws.
        world.RecordDraws();
        gRenderer.BeginScene();
        camera.Draw(2);
        EXPECT_TRUE(SeenDraws().empty()) << "markers draw in pass 1";
        camera.Draw(1);
        gRenderer.EndScene();
        EXPECT_EQ(SeenDraws().size(), c.draws) << c.target.x;
    }
    ASSERT_NE(camera.mSelectionSprite, nullptr);
    ASSERT_NE(camera.mTargetSprite, nullptr);
}

// A move order whose route the test gives.
class RoutedMove : public MoveOrder {
public:
    // Puts the points straight into the route, so the test knows the exact path without having one
    // planned.
    explicit RoutedMove(std::initializer_list<Vector2> points)
    {
        for (const Vector2& point : points)
            mRoute.AddPoint(point);
    }
};

TEST(ObserverRouteTest, TheRouteViewDrawsTheFollowedPlatoonsMoveRouteInRed)
{
    EffectWorld world;
    // Together with the slope below, the ground height becomes 5 + 0.1 * x, which lets the test
    // see whether each line end follows the ground.
    SetGround(*world.mTerrain, &BareGround::base, 5.0f);
    SetGround(*world.mTerrain, &BareGround::slopeX, 0.1f);
    gTestGame.mBattle.mRulesEngine->mLocalForce = 0;
    Unit* platoon = world.Make<Unit>(Vector3(1000.0f, 1000.0f, 0.0f));
    platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
    ASSERT_NE(platoon->GetController(), nullptr);
    Observer& camera = world.Camera();
    camera.mPosition = Vector3(900.0f, 1000.0f, 40.0f);
    camera.mForward = Vector3(1.0f, 0.0f, 0.0f);
    camera.Follow(platoon);
    // Returns a copy of the recorded draws, so the clearing done by the next call does not touch a
    // result already handed out.
    auto linesDrawn = [&] {
        world.RecordDraws();
        gRenderer.BeginScene();
        camera.Draw(1);
        gRenderer.EndScene();
        return SeenDraws();
    };
    auto route = [](std::initializer_list<Vector2> points) { return std::make_unique<RoutedMove>(points); };
    struct Case {
        const char* name;
        bool routes;
        std::unique_ptr<Order> front;
        size_t lines;
    } cases[] = {
        {"route view off", false, route({{1000, 1000}, {1100, 1000}}), 0},
        {"no move order in front", true, OrderController::CreateOrder(CurrentBattle(), PatrolOrder::kType), 0},
        {"three points, two lines", true, route({{1000, 1000}, {1100, 1000}, {1100, 1200}}), 2},
    };
    // Not const, because the order is moved out of the case and into the controller.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor::mShowRoutes = c.routes;
        PlatoonController& controller = *platoon->GetController();
        // Empties the queue so that the order appended next is the one in front, which is where
        // the route is read from.
        controller.StopAndClear();
        controller.AppendOrder(std::move(c.front));
        const std::vector<effecttest::DrawSeen> draws = linesDrawn();
        ASSERT_EQ(draws.size(), c.lines);
        for (const effecttest::DrawSeen& line : draws) {
            // Each segment is its own draw of two vertices, so a route of three points gives two
            // draws.
            ASSERT_EQ(line.mCount, 2u);
            for (const Vertex& end : line.mVertices) {
                EXPECT_EQ(end.diffuse, 0xFFFF0000u);
                // The vertices are in world space. At x = 1100 the ground is 5 + 110 = 115, and
                // the line lies RouteLines::kHeight above it.
                EXPECT_NEAR(end.z, 5.0f + 0.1f * end.x + RouteLines::kHeight, 1e-3f);
            }
        }
    }
    // The flag is static and shared by all actors, so it is switched off again for the tests that
    // follow.
    Actor::mShowRoutes = false;
}

TEST_F(ObserverTest, TheRecordRoundTripsInBothFormsAndRefusesBadValues)
{
    Observer& camera = mWorld.Camera();
    camera.mPosition = Vector3(1200.0f, 800.0f, 60.0f);
    camera.mFollowOffset = Vector3(-40.0f, 12.5f, 30.0f);
    camera.SetBounds(Vector2(16.0f, 32.0f), Vector2(4000.0f, 3000.0f));
    camera.mLinearInput = Vector3(500.0f, 0.0f, -500.0f);
    camera.mFollowing = 1;
    // No object with this id is made here. The record carries the plain number, so it must survive
    // a load even when no such platoon is found.
    camera.mFollowedId = 0x80000011u;
    camera.mMaxPitch = 0.25f;
    camera.mForward = Vector3(0.0f, 1.0f, 0.0f);
    for (bool binary : {true, false}) {
        std::ostringstream out;
        ASSERT_TRUE(binary ? camera.WriteBinary(out) : camera.WriteText(out));
        Observer copy;
        std::istringstream in(out.str());
        ASSERT_TRUE(binary ? copy.ReadBinary(in) : copy.ReadText(in)) << binary;
        std::ostringstream again;
        ASSERT_TRUE(binary ? copy.WriteBinary(again) : copy.WriteText(again));
        // Comparing the two saves covers each field the record writes, including those not
        // compared one by one below.
        EXPECT_EQ(again.str(), out.str()) << "a second save is the same, binary " << binary;
        EXPECT_EQ(copy.mFollowOffset, camera.mFollowOffset);
        EXPECT_EQ(copy.mBoundsMax, camera.mBoundsMax);
        EXPECT_EQ(copy.GetFollowedId(), camera.mFollowedId);
        EXPECT_EQ(copy.mForward, camera.mForward);
    }

    std::ostringstream out;
    ASSERT_TRUE(camera.WriteBinary(out));
    const std::string bytes = out.str();
    // The record after the PhysicalObject part: offset 12, B 12, C 4, bounds 8 + 8, heights 4 + 4.
    const size_t start = bytes.size() - (12 + 12 + 4 + 8 + 8 + 4 * 4 + 12 + 12 + 4 + 4 + 1 + 4 + 4 + 4 + 12);
    // Works on a copy, so each bad record differs from the good one in a single value. The copy by
    // memcpy is needed because the offset need not be aligned for a float.
    auto with = [&](size_t at, float value) {
        std::string bad = bytes;
        std::memcpy(&bad[at], &value, 4);
        return bad;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The start is counted back from the end, so the length of the part in front need not be
    // known. A field added to the record must be added to that sum too, or these offsets hit the
    // wrong values.
    const size_t bounds = start + 12 + 12 + 4;
    const size_t heights = bounds + 16;
    // In order: a NaN offset, a least x of 5000 over the greatest of 4000, a least y of 3001 over
    // 3000, a first height of 300 over a second of 200, an infinite height, and a record cut short
    // by two bytes.
    for (const std::string& bad :
         {with(start, nan), with(bounds, 5000.0f), with(bounds + 4, 3001.0f), with(heights, 300.0f),
          with(heights + 4, std::numeric_limits<float>::infinity()), bytes.substr(0, bytes.size() - 2)}) {
        Observer refused;
        std::istringstream in(bad);
        EXPECT_FALSE(refused.ReadBinary(in));
        // In the cut record the bounds are good and come before the cut, yet they must still be at
        // their default: a refused load leaves no half-read bounds behind.
        EXPECT_EQ(refused.mBoundsMax, Vector2());
    }
}
