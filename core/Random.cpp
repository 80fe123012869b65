/*
 * Turns raw draws into unit floats, ranges, angles and booleans for two generators.
 * LaggedFibonacciRandom keeps its ring inside the object, so instances do not disturb each other,
 * while FastRandom's static methods share the runtime generator and one remembered seed. The
 * constructors seed at once, so a fresh object is ready to draw. Each drawing helper spends
 * exactly one draw per call, and the integer ranges of both classes meet in SpanPick.
 */
#include "core/Random.h"

#include <cstdint>
#include <utility>

#include "core/MathConstants.h"
#include "platform/CRuntime.h"
#include "platform/Time.h"

namespace {

// 2^-31.
constexpr float kUnit31 = 4.656613e-10f;
// The largest float below 1.
constexpr float kBelowOne = 0.99999994f;

// lo + (draw mod (hi - lo + 1)) with the span in 64 bits, so that the full int range neither
// divides by zero nor overflows.
int SpanPick(int lo, int hi, int64_t draw)
{
    if (lo > hi)
        std::swap(lo, hi);
    // With lo 2, hi 5 and draw 10 the span is 4, and 2 + 10 % 4 gives 4.
    const int64_t span = int64_t(hi) - int64_t(lo) + 1;
    return int(int64_t(lo) + draw % span);
}

uint32_t gFastRandomSeed = 0;

} // namespace

LaggedFibonacciRandom gRandom;
FastRandom gFastRandom;

LaggedFibonacciRandom& LocalRandom()
{
    static LaggedFibonacciRandom random;
    return random;
}

LaggedFibonacciRandom::LaggedFibonacciRandom()
{
    Seed(GetTickCount());
}

LaggedFibonacciRandom::LaggedFibonacciRandom(uint32_t seed)
{
    Seed(seed);
}

void LaggedFibonacciRandom::Seed(uint32_t seed)
{
    mState[0] = seed;
    for (int i = 1; i < kRingSize; ++i) {
        const uint32_t x = mState[i - 1];
        // Both 15-bit halves are multiplied by 31 and 1 is added, cut to 31 bits. Seed 0 gives 0,
        // 1, 32, 993, so a zero seed does not leave the ring zeroed.
        mState[i] = (((((x >> 15) * 31u) & 0x7fffu) << 15) + (x & 0x7fffu) * 31u + 1u) & 0x7fffffffu;
    }
    mIndex = kRingSize - 1;
    mSeed = seed;
}

uint32_t LaggedFibonacciRandom::Next()
{
    mIndex = (mIndex + 1) % kRingSize;
    // Adds the previous word and the one written 32 draws ago, over the oldest. After Seed the
    // index wraps to slot 0, which takes slots 54 and 23.
    mState[mIndex] = (mState[(mIndex + 54) % kRingSize] + mState[(mIndex + 23) % kRingSize]) & 0x7fffffffu;
    return mState[mIndex];
}

int LaggedFibonacciRandom::NextInt()
{
    return int(Next());
}

float LaggedFibonacciRandom::UnitFrom(uint32_t value)
{
    const float unit = float(value & 0x7fffffffu) * kUnit31;
    return unit < 1.0f ? unit : kBelowOne;
}

float LaggedFibonacciRandom::NextUnit()
{
    return UnitFrom(Next());
}

float LaggedFibonacciRandom::Range(float lo, float hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    return lo + NextUnit() * (hi - lo);
}

int LaggedFibonacciRandom::RangeInt(int lo, int hi)
{
    return SpanPick(lo, hi, int64_t(Next()));
}

float LaggedFibonacciRandom::Angle()
{
    return NextUnit() * kTwoPi - kPi;
}

bool LaggedFibonacciRandom::Bool()
{
    return (Next() & 1u) != 0;
}

float LaggedFibonacciRandom::Around(float centre, float spread)
{
    return centre + spread * (2.0f * NextUnit() - 1.0f);
}

// Building an instance restarts the shared sequence for everyone who draws from it.
FastRandom::FastRandom()
{
    Seed(GetTickCount());
}

void FastRandom::Seed(uint32_t seed)
{
    platform::SRand(seed);
    gFastRandomSeed = seed;
}

uint32_t FastRandom::GetSeed()
{
    return gFastRandomSeed;
}

int FastRandom::Next()
{
    return platform::Rand();
}

float FastRandom::NextUnit()
{
    return float(platform::Rand()) * kUnitScale;
}

// NextUnit can reach 1, so hi itself can come out.
float FastRandom::Range(float lo, float hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    return lo + NextUnit() * (hi - lo);
}

int FastRandom::RangeInt(int lo, int hi)
{
    return SpanPick(lo, hi, int64_t(platform::Rand()));
}

bool FastRandom::Bool()
{
    return platform::Rand() % 2 != 0;
}

float FastRandom::Around(float centre, float spread)
{
    return centre + spread * (2.0f * NextUnit() - 1.0f);
}
