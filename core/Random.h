// The two process-wide random sources: the engine's own lagged-Fibonacci generator and the
// runtime's shared 15-bit generator, each with the same range helpers.
#pragma once

#include <cstdint>

// Additive generator over a ring of 55 words; the same seed gives the same sequence.
// Main thread only (or one instance per thread).
class LaggedFibonacciRandom {
public:
    static constexpr int kRingSize = 55;

    // Seeded from the millisecond clock, so every run differs.
    LaggedFibonacciRandom();
    explicit LaggedFibonacciRandom(uint32_t seed);

    void Seed(uint32_t seed);
    // 0 to 2147483647.
    uint32_t Next();
    int NextInt();
    // In [0, 1).
    float NextUnit();
    // In [lo, hi); the bounds are swapped when reversed.
    float Range(float lo, float hi);
    // In [lo, hi], both ends included; the bounds are swapped when reversed.
    int RangeInt(int lo, int hi);
    // In [-pi, pi).
    float Angle();
    bool Bool();
    // centre + spread * (2u - 1), u in [0, 1).
    float Around(float centre, float spread);

    // A 31-bit draw scaled to [0, 1); the few draws that would round up to 1 stay below it.
    static float UnitFrom(uint32_t value);

    uint32_t GetSeed() const { return mSeed; }
    uint32_t GetState(int i) const { return mState[i]; }
    uint32_t GetIndex() const { return mIndex; }

private:
    uint32_t mSeed = 0;
    uint32_t mState[kRingSize] = {};
    uint32_t mIndex = 0;
};

// The runtime's shared generator (platform::Rand) with the same helpers. Any other code that
// draws from the runtime generator moves this sequence on too.
class FastRandom {
public:
    // Seeded from the millisecond clock.
    FastRandom();

    // Reseeds the shared generator and remembers the seed.
    static void Seed(uint32_t seed);
    static uint32_t GetSeed();
    // 0 to 32767.
    static int Next();
    // In [0, 1], 1 included.
    static float NextUnit();
    static float Range(float lo, float hi);
    static int RangeInt(int lo, int hi);
    static bool Bool();
    static float Around(float centre, float spread);

    // The scale to [0, 1]: the float nearest 1/32767.
    static constexpr float kUnitScale = 3.0518509e-05f;
};

// The process-wide generators, built during static initialisation. A battle never draws from
// them: its every draw comes from the game's own generator (GameRandom), so that its results do
// not depend on what else in the process drew before.
extern LaggedFibonacciRandom gRandom;
extern FastRandom gFastRandom;

// Numbers for what this machine alone shows or plays (effects, flakes, ambient sounds, music,
// voices): the simulation never draws from it, so what is drawn or heard, and how often, changes
// no battle. Tests seed it.
LaggedFibonacciRandom& LocalRandom();
