// The lagged-Fibonacci ring, the range helpers of both generators and the full-range pick.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>

#include "core/Random.h"
#include "platform/CRuntime.h"

namespace {

// Checks two random generators: a lagged-Fibonacci ring whose state belongs to each object, and
// FastRandom, which draws from the runtime's shared generator. SeedStep restates the rule that
// fills the ring, so the seeded words can be checked one from another. Expected draws come from a
// second generator with the same seed, or from the runtime directly. As FastRandom shares its
// state with platform::Rand, its tests seed again before comparing.
uint32_t SeedStep(uint32_t x)
{
    // For small x this is x * 31 + 1. The product of the upper part is cut to 15 bits before the
    // carry from the lower part is added, so for large x it can differ from x * 31 + 1 modulo
    // 2^31.
    return (((((x >> 15) * 31u) & 0x7fffu) << 15) + (x & 0x7fffu) * 31u + 1u) & 0x7fffffffu;
}

TEST(LaggedFibonacciRandom, SeedFillsTheRingAndNextAddsLaggedWords)
{
    for (uint32_t seed : {0u, 1u, 120266u, 0xFFFFFFFFu}) {
        LaggedFibonacciRandom random(seed);
        EXPECT_EQ(random.GetSeed(), seed);
        EXPECT_EQ(random.GetIndex(), 54u);
        ASSERT_EQ(random.GetState(0), seed);
        for (int i = 1; i < LaggedFibonacciRandom::kRingSize; ++i)
            ASSERT_EQ(random.GetState(i), SeedStep(random.GetState(i - 1))) << "seed " << seed << " i " << i;
        // Worked out before Next is called, because Next advances the index from 54 round to 0 and
        // overwrites word 0 with the sum.
        const uint32_t expected = (random.GetState(54) + random.GetState(23)) & 0x7fffffffu;
        EXPECT_EQ(random.Next(), expected);
        EXPECT_EQ(random.GetIndex(), 0u);
        EXPECT_EQ(random.GetState(0), expected);
    }
    // A hand-worked value: seed 1 gives 1 * 31 + 1 = 32 next.
    EXPECT_EQ(LaggedFibonacciRandom(1).GetState(1), 32u);
}

TEST(LaggedFibonacciRandom, SameSeedSameSequenceAndTopBitClear)
{
    LaggedFibonacciRandom a(31415);
    LaggedFibonacciRandom b(31415);
    for (int i = 0; i < 10000; ++i) {
        const uint32_t value = a.Next();
        ASSERT_EQ(value, b.Next());
        ASSERT_EQ(value & 0x80000000u, 0u);
    }
    // After 10000 draws both the index and the ring have moved on, so Seed must reset the two
    // together to repeat the sequence.
    a.Seed(31415);
    LaggedFibonacciRandom c(31415);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Next(), c.Next());
}

TEST(LaggedFibonacciRandom, UnitAndRangesStayInside)
{
    LaggedFibonacciRandom random(99);
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
        const float unit = random.NextUnit();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LT(unit, 1.0f);
        const float reversed = random.Range(2.0f, 1.0f);
        ASSERT_GE(reversed, 1.0f);
        ASSERT_LE(reversed, 2.0f);
        const float angle = random.Angle();
        ASSERT_GE(angle, -3.14159265f);
        ASSERT_LT(angle, 3.14159265f);
        const float around = random.Around(25.0f, 5.0f);
        ASSERT_GE(around, 20.0f);
        ASSERT_LE(around, 30.0f);
        // Bounds may come in either order and both ends can be drawn: 3 to 7 gives the 5 different
        // values counted below.
        const int pick = random.RangeInt(7, 3);
        ASSERT_GE(pick, 3);
        ASSERT_LE(pick, 7);
        seen.insert(pick);
        ASSERT_EQ(random.RangeInt(5, 5), 5);
    }
    EXPECT_EQ(seen.size(), 5u);
    // Draws at the very top of the 31-bit range round to 2^31 as floats; they stay below 1.
    EXPECT_LT(LaggedFibonacciRandom::UnitFrom(0x7fffffffu), 1.0f);
    // Floats just below 2^31 are 128 apart. This value, 2^31 - 64, lies halfway and rounds up to
    // 2^31, so a plain division would give 1.
    EXPECT_LT(LaggedFibonacciRandom::UnitFrom(0x7fffffc0u), 1.0f);
    EXPECT_EQ(LaggedFibonacciRandom::UnitFrom(0), 0.0f);
    EXPECT_EQ(LaggedFibonacciRandom::UnitFrom(0x40000000u), 0.5f);
}

TEST(LaggedFibonacciRandom, RangeIntMatchesTheModuloRuleAndTakesTheFullRange)
{
    struct Case {
        int lo;
        int hi;
    };
    const Case cases[] = {{0, 9},       {-5, 5},           {1, 3}, {-100000, -99990}, {0, INT_MAX}, {INT_MIN, INT_MAX},
                          {INT_MIN, 0}, {INT_MAX, INT_MIN}};
    for (const Case& c : cases) {
        LaggedFibonacciRandom random(2024);
        LaggedFibonacciRandom reference(2024);
        // The bounds are widened to 64 bits because the span of INT_MIN to INT_MAX is 2^32, which
        // does not fit an int.
        const int64_t lo = std::min(c.lo, c.hi);
        const int64_t hi = std::max(c.lo, c.hi);
        for (int i = 0; i < 200; ++i) {
            const int64_t want = lo + int64_t(reference.Next()) % (hi - lo + 1);
            ASSERT_EQ(random.RangeInt(c.lo, c.hi), want) << c.lo << ".." << c.hi;
        }
    }
}

TEST(FastRandom, DrawsFromTheSharedRuntimeGenerator)
{
    FastRandom::Seed(31415);
    EXPECT_EQ(FastRandom::GetSeed(), 31415u);
    int expected[8];
    platform::SRand(31415);
    for (int& e : expected)
        e = platform::Rand();
    // Filling expected advanced the same shared generator, so it has to be seeded again to start
    // from the first draw.
    FastRandom::Seed(31415);
    for (int e : expected)
        EXPECT_EQ(FastRandom::Next(), e);
    // RangeInt is lo + rand mod span.
    platform::SRand(77);
    const int first = platform::Rand();
    FastRandom::Seed(77);
    EXPECT_EQ(FastRandom::RangeInt(1, 3), 1 + first % 3);
}

TEST(FastRandom, RangesAndTheIncludedOne)
{
    FastRandom::Seed(5);
    for (int i = 0; i < 20000; ++i) {
        const float unit = FastRandom::NextUnit();
        ASSERT_GE(unit, 0.0f);
        ASSERT_LE(unit, 1.0f);
        const int pick = FastRandom::RangeInt(7, 3);
        ASSERT_GE(pick, 3);
        ASSERT_LE(pick, 7);
        ASSERT_EQ(FastRandom::RangeInt(5, 5), 5);
        const int full = FastRandom::RangeInt(INT_MIN, INT_MAX);
        // One draw is at most kRandMax and the span is larger, so the modulo changes nothing and
        // the upper part of the range is not reached.
        ASSERT_LE(full, INT_MIN + platform::kRandMax);
        const float reversed = FastRandom::Range(2.0f, 1.0f);
        ASSERT_GE(reversed, 1.0f);
        ASSERT_LE(reversed, 2.0f);
        const float around = FastRandom::Around(0.0f, 12.0f);
        ASSERT_GE(around, -12.0f);
        ASSERT_LE(around, 12.0f);
    }
    // Find a seed whose first draw is the largest value: the unit is then exactly 1.
    uint32_t seed = 0;
    for (;; ++seed) {
        platform::SRand(seed);
        if (platform::Rand() == platform::kRandMax)
            break;
        ASSERT_LT(seed, 10000000u);
    }
    // The search has already used up the draw it was looking for, so seeding again brings it back.
    FastRandom::Seed(seed);
    EXPECT_EQ(FastRandom::NextUnit(), 1.0f);
}

TEST(FastRandom, BoolIsTheLowestBit)
{
    platform::SRand(3);
    int draws[64];
    for (int& d : draws)
        d = platform::Rand();
    FastRandom::Seed(3);
    for (int d : draws)
        EXPECT_EQ(FastRandom::Bool(), (d & 1) != 0);
}

TEST(RandomGlobals, ExistAndDraw)
{
    gRandom.Seed(1);
    LaggedFibonacciRandom local(1);
    EXPECT_EQ(gRandom.Next(), local.Next());
    // Seeding through the object shows in the static GetSeed, since the state is shared.
    gFastRandom.Seed(8);
    EXPECT_EQ(FastRandom::GetSeed(), 8u);
}

} // namespace
