// Lattice zeros, repetition, continuity and the seeded tables of the gradient noise.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/GradientNoise.h"
#include "core/Random.h"
#include "core/Vector3.h"

namespace {

TEST(GradientNoise, ZeroAtEveryLatticePoint)
{
    for (float x : {-9999.0f, -3.0f, 0.0f, 1.0f, 17.0f, 255.0f, 256.0f, 5000.0f})
        for (float y : {-2.0f, 0.0f, 42.0f})
            for (float z : {0.0f, 7.0f, -300.0f})
                EXPECT_EQ(GradientNoise(Vector3(x, y, z)), 0.0f) << x << " " << y << " " << z;
}

TEST(GradientNoise, RepeatsEvery256UnitsAlongEachAxis)
{
    // Dyadic fractions stay exact after the internal shift, so the repeat is exact.
    const Vector3 points[] = {{0.25f, 0.5f, 0.75f}, {3.125f, -7.375f, 12.5f}, {-200.625f, 100.25f, 0.0625f}};
    for (const Vector3& p : points) {
        const float value = GradientNoise(p);
        EXPECT_EQ(GradientNoise(p.x + 256.0f, p.y, p.z), value);
        EXPECT_EQ(GradientNoise(p.x, p.y + 256.0f, p.z), value);
        EXPECT_EQ(GradientNoise(p.x, p.y, p.z - 256.0f), value);
    }
}

TEST(GradientNoise, SmoothBoundedAndNotFlat)
{
    float lowest = 0.0f;
    float highest = 0.0f;
    for (int i = 0; i < 4000; ++i) {
        const float x = float(i) * 0.0371f - 50.0f;
        const float y = float(i % 97) * 0.113f;
        const float z = float(i % 13) * 0.29f + 0.1f;
        const float value = GradientNoise(x, y, z);
        ASSERT_LT(std::fabs(value), 2.0f);
        ASSERT_LT(std::fabs(GradientNoise(x + 0.001f, y, z) - value), 0.02f) << x << " " << y << " " << z;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_LT(lowest, -0.3f);
    EXPECT_GT(highest, 0.3f);
}

TEST(GradientNoise, TablesDependOnTheSeedAlone)
{
    const Vector3 probe(1.3f, 2.7f, -0.4f);
    InitGradientNoise(1);
    const float first = GradientNoise(probe);
    InitGradientNoise(99);
    const float other = GradientNoise(probe);
    EXPECT_NE(other, first);
    // Rebuilding with the first seed gives exactly the first field again.
    InitGradientNoise(1);
    EXPECT_EQ(GradientNoise(probe), first);
}

TEST(GradientNoise, BuildingTheTablesLeavesTheSharedGeneratorAlone)
{
    // The water builds them at a mission's load, seeded from the clock.
    FastRandom::Seed(5);
    const int next = FastRandom::Next();
    FastRandom::Seed(5);
    InitGradientNoise(12345);
    EXPECT_EQ(FastRandom::Next(), next);
    InitGradientNoise(1);
}

TEST(GradientNoise, OddCoordinatesAreDefined)
{
    EXPECT_EQ(GradientNoise(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(GradientNoise(std::numeric_limits<float>::infinity(), 0.0f, 0.0f), 0.0f);
    // Far beyond the int range every coordinate is integral: a lattice point.
    EXPECT_EQ(GradientNoise(3.0e20f, -4.0e12f, 1.0e30f), 0.0f);
    EXPECT_TRUE(std::isfinite(GradientNoise(-123456.7f, 0.5f, 0.5f)));
}

} // namespace
