// Float to integer rounding: ties to even, and the one value for everything out of range.
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <limits>

#include "core/RoundToInt.h"

namespace {

// Holds RoundToInt to a table of fixed cases, to std::lrintf over wide sweeps, and to its own
// results under another rounding mode. Ties go to the even neighbour, while NaN, the infinities
// and values outside int32_t give INT_MIN.
TEST(RoundToInt, TableOfCases)
{
    struct Case {
        float value;
        int32_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 2.5 gives 2 and 3.5 gives 4, both even. 2147483520 is the largest float below 2^31, so the
    // next one up is already out of range.
    const Case cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {0.4999999702f, 0},
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {3.5f, 4},
        {-0.5f, 0},
        {-1.5f, -2},
        {-2.5f, -2},
        {1.4f, 1},
        {1.6f, 2},
        {-1.6f, -2},
        {8388607.5f, 8388608}, // the last floats with a half
        {8388606.5f, 8388606},
        {16777217.0f, 16777216}, // not a float: stored as 16777216
        {2147483520.0f, 2147483520},
        {-2147483648.0f, INT_MIN},
        {2147483648.0f, INT_MIN},
        {-2147483904.0f, INT_MIN},
        {1e20f, INT_MIN},
        {inf, INT_MIN},
        {-inf, INT_MIN},
        {nan, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundToInt(c.value), c.expected) << c.value;
}

TEST(RoundToInt, AgreesWithTheLibraryInTheDefaultMode)
{
    // std::lrintf follows the current mode, so the comparison holds only under round-to-nearest.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    // Steps of 0.25 are exact in a float at this size, so the sweep meets every half without
    // drift.
    for (float v = -70000.0f; v < 70000.0f; v += 0.25f)
        ASSERT_EQ(RoundToInt(v), static_cast<int32_t>(std::lrintf(v))) << v;
    for (float v = 1.0f; v < 2.0e9f; v *= 1.37f) {
        ASSERT_EQ(RoundToInt(v), static_cast<int32_t>(std::lrintf(v))) << v;
        ASSERT_EQ(RoundToInt(-v), static_cast<int32_t>(std::lrintf(-v))) << v;
    }
}

TEST(RoundToInt, IgnoresTheRoundingMode)
{
    const int saved = std::fegetround();
    std::fesetround(FE_UPWARD);
    const int32_t up = RoundToInt(2.5f);
    const int32_t small = RoundToInt(1.2f);
    // The mode is restored before the checks. Rounding that followed FE_UPWARD would have given 3
    // and 2.
    std::fesetround(saved);
    EXPECT_EQ(up, 2);
    EXPECT_EQ(small, 1);
}

} // namespace
