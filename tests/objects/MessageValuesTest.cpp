// Values that are not finite, as a damaged or hostile packet may carry them, are refused by the
// placing, motion and goal messages with a log line, and change neither the body nor its
// controller.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "core/MathConstants.h"
#include "PhysicsWorld.h"
#include "objects/MessageSymbols.h"
#include "units/VehicleController.h"
#include "vehicles/Tracked.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class MessageValuesTest : public PhysicsWorld {};

TEST_F(MessageValuesTest, PlacesMotionsAndGoalsThatAreNotFiniteAreRefusedWithALogLine)
{
    // A finite goal and place, used to pair one good argument with one bad and, at the end, to
    // show that good values pass.
    MessageArg goal;
    goal.SetVector2(Vector2(40, 50));
    MessageArg place;
    place.SetVector3(Vector3(7, 8, 0));
    auto point3 = [](float x, float y, float z) { return MessageArg().SetVector3(Vector3(x, y, z)); };
    auto point2 = [](float x, float y) { return MessageArg().SetVector2(Vector2(x, y)); };
    struct Case {
        int32_t symbol;
        // The kGoal message uses both arguments, a goal and a place; the other symbols here need
        // only the first.
        MessageArg a;
        MessageArg b;
    };
    // The goal rows spoil either argument while leaving the other finite or empty, so both must be
    // checked before either is applied. In the last quaternion row every component is finite, but
    // 4.8e30 squared is about 2.3e61, far above the float limit of about 3.4e38.
    const Case cases[] = {
        {ObjectSymbol::kPosition, point3(kNaN, 1, 2), MessageArg()},
        {ObjectSymbol::kPosition, point3(1, kInf, 2), MessageArg()},
        {ObjectSymbol::kPositionAlt, point3(1, 2, -kInf), MessageArg()},
        {ObjectSymbol::kOrientation, MessageArg().SetQuat(Quat(0, 0, kNaN, 1)), MessageArg()},
        // No rotation can be made of these: no length, a length beyond the floats.
        {ObjectSymbol::kOrientation, MessageArg().SetQuat(Quat(0, 0, 0, 0)), MessageArg()},
        {ObjectSymbol::kOrientation, MessageArg().SetQuat(Quat(0, 6.0e22f, 4.8e30f, -2)), MessageArg()},
        {ObjectSymbol::kScale, point3(1, kInf, 1), MessageArg()},
        {ObjectSymbol::kWorldVelocity, point3(kInf, 0, 0), MessageArg()},
        {ObjectSymbol::kBodyVelocity, point3(0, kNaN, 0), MessageArg()},
        {ObjectSymbol::kAngularVelocity, point3(0, 0, -kInf), MessageArg()},
        {VehicleSymbol::kGoal, point2(kNaN, 5), place},
        {VehicleSymbol::kGoal, point2(5, -kInf), MessageArg()},
        {VehicleSymbol::kGoal, goal, point3(7, kNaN, 0)},
        {VehicleSymbol::kGoal, goal, point3(kInf, 8, 0)},
        {VehicleSymbol::kTargetPosition, point3(100, kNaN, 0), MessageArg()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.symbol << " " << c.a << " " << c.b);
        // A new tank for each row, so a value wrongly accepted in one row cannot affect the
        // comparison in the next.
        auto* tank = Place<Tracked>(Vector3(10, 10, 0));
        tank->mController = std::make_unique<VehicleController>(tank->mId);
        // A known goal, different from the ones sent, so that a change by a refused message shows.
        tank->GetController()->mGoal = Vector2(10, 10);
        std::ostringstream before;
        ASSERT_TRUE(tank->WriteBinary(before));
        // Several rows share a symbol, so without this an earlier row's refusal could satisfy the
        // check below.
        mLog.Clear();
        EXPECT_EQ(tank->SetProperty(c.symbol, c.a, c.b), 0);
        EXPECT_TRUE(mLog.Contains("refused symbol " + std::to_string(c.symbol) + ": value not finite"));
        std::ostringstream after;
        ASSERT_TRUE(tank->WriteBinary(after));
        // Equal records show that the refused message left the tank's saved fields untouched. The
        // controller's goal is compared separately.
        EXPECT_EQ(after.str(), before.str());
        EXPECT_EQ(tank->mVelocity, Vector3());
        EXPECT_EQ(tank->mAngularVelocity, Vector3());
        EXPECT_EQ(tank->GetController()->mGoal, Vector2(10, 10));
        // The body still steps as a finite body.
        Objects().Update(1.0f / 30.0f);
        EXPECT_TRUE(std::isfinite(tank->mPosition.x) && std::isfinite(tank->mPosition.y) &&
                    std::isfinite(tank->mPosition.z));
    }
    // Finite values still place and steer.
    auto* tank = Place<Tracked>(Vector3(10, 10, 0));
    tank->mController = std::make_unique<VehicleController>(tank->mId);
    // One message does two things: it moves the tank from (10, 10) to the place and hands the goal
    // to its controller.
    EXPECT_EQ(tank->SetProperty(VehicleSymbol::kGoal, goal, place), 1);
    EXPECT_EQ(tank->mPosition, Vector3(7, 8, 0));
    EXPECT_EQ(tank->GetController()->mGoal, Vector2(40, 50));
    EXPECT_EQ(tank->SetProperty(ObjectSymbol::kPosition, point3(1, 2, 3), MessageArg()), 1);
    EXPECT_EQ(tank->mPosition, Vector3(1, 2, 3));
    EXPECT_EQ(tank->SetProperty(ObjectSymbol::kBodyVelocity, point3(1, 0, 0), MessageArg()), 1);
    // The body velocity arrives unchanged in mVelocity, as the tank has not yet been turned. The
    // orientation message has to come after this check.
    EXPECT_EQ(tank->mVelocity, Vector3(1, 0, 0));
    // A scaled rotation turns without scaling: it is made a unit.
    EXPECT_EQ(
        tank->SetProperty(ObjectSymbol::kOrientation, MessageArg().SetQuat(Quat(0, 0, 1e10f, 1e10f)), MessageArg()), 1);
    // The quaternion sent has a length of about 1.41e10. Made a unit, it is about (0, 0, 0.707,
    // 0.707), a quarter turn around Z that takes X to Y, and the heading follows as pi / 2.
    const Vector3 turned = tank->mOrientation.Rotate(Vector3::UnitX);
    EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-5f);
    EXPECT_NEAR(tank->mHeading, kPi / 2, 1e-5f);
}

} // namespace
