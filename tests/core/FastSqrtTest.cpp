// The table square roots against the library, within their stated precision.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/FastSqrt.h"

namespace {

TEST(FastSqrt, ExactPointsAndTheZeroFloor)
{
    // The table is filled before this test's first lookup.
    InitInverseSqrtTable();
    EXPECT_FLOAT_EQ(FastInverseSqrt(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(FastInverseSqrt(4.0f), 0.5f);
    EXPECT_FLOAT_EQ(FastSqrt(1.0f), 1.0f);
    // Everything up to 1.4e-14, negatives and NaN must give exactly zero, while 1.5e-14 below must
    // not, which pins the floor between the two. NaN compares false with everything, so it needs
    // its own case.
    for (float x : {0.0f, -1.0f, -0.0f, 1.0e-20f, 1.4e-14f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(FastSqrt(x), 0.0f) << x;
    EXPECT_GT(FastSqrt(1.5e-14f), 0.0f);
}

TEST(FastSqrt, RelativeErrorOverManyMagnitudes)
{
    double worstInverse = 0.0;
    double worstRoot = 0.0;
    // Multiplying instead of adding spreads the samples evenly over 22 powers of ten, about 3,700
    // of them.
    for (float x = 1.0e-10f; x < 1.0e12f; x *= 1.0137f) {
        const double inverse = 1.0 / std::sqrt(double(x));
        worstInverse = std::max(worstInverse, std::fabs(FastInverseSqrt(x) - inverse) / inverse);
        const double root = std::sqrt(double(x));
        worstRoot = std::max(worstRoot, std::fabs(FastSqrt(x) - root) / root);
    }
    EXPECT_LT(worstInverse, 1.0e-6);
    EXPECT_LT(worstRoot, 1.0e-5);
}

} // namespace
