// The clamps differ only where the simulation's places differ: NaN, infinities and crossed bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/Clamp.h"
#include "core/MathConstants.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// NaN compares equal to NaN here: a clamp that lets one through must give one.
bool Same(float a, float b)
{
    return std::isnan(a) ? std::isnan(b) : a == b;
}

TEST(Clamp, EachRuleOnTheSameInputs)
{
    struct Case {
        float value, low, high;
        float lowFirst, highFirst, nanToLow, finiteOrZero;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f},
        {-2.0f, -1.0f, 1.0f, -1.0f, -1.0f, -1.0f, -1.0f},
        {2.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        // Crossed bounds (a negative limit from a data file): the bound tested first wins.
        {0.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f},
        {kNaN, -1.0f, 1.0f, kNaN, kNaN, -1.0f, 0.0f},
        {kInf, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
        {-kInf, -1.0f, 1.0f, -1.0f, -1.0f, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in [" << c.low << ", " << c.high << "]");
        EXPECT_TRUE(Same(ClampLowFirst(c.value, c.low, c.high), c.lowFirst));
        EXPECT_TRUE(Same(ClampHighFirst(c.value, c.low, c.high), c.highFirst));
        EXPECT_TRUE(Same(ClampNaNToLow(c.value, c.low, c.high), c.nanToLow));
        EXPECT_TRUE(Same(ClampFiniteOrZero(c.value, c.low, c.high), c.finiteOrZero));
    }
}

TEST(Clamp, TruncToIntNeverConvertsWhatDoesNotFit)
{
    const struct {
        float value;
        int expected;
    } cases[] = {{2.9f, 2},   {-0.5f, 0},  {0.0f, 0}, {99.0f, 99}, {100.0f, 99},
                 {1e30f, 99}, {-1e30f, 0}, {kNaN, 0}, {kInf, 99}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampTruncToInt(c.value, 0, 99), c.expected) << c.value;
}

// The lock-step simulation and the pinned pictures were made with these floats: each constant must
// stay the float every old spelling gave, never a rounded double.
TEST(MathConstants, TheFloatsEveryOldSpellingGave)
{
    const auto bits = [](float f) {
        uint32_t u = 0;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    EXPECT_EQ(bits(kPi), 0x40490FDBu);
    EXPECT_EQ(bits(kTwoPi), 0x40C90FDBu);
    EXPECT_EQ(bits(kHalfPi), 0x3FC90FDBu);
    EXPECT_EQ(bits(kQuarterPi), 0x3F490FDBu);
    EXPECT_EQ(bits(kRadiansPerDegree), 0x3C8EFA35u);
    for (const float spelling : {3.1415927f, 3.14159265f, 3.14159265358979f, float(3.141592653589793)})
        EXPECT_EQ(bits(spelling), bits(kPi));
    EXPECT_EQ(kPiDouble, 3.141592653589793);
}

} // namespace
