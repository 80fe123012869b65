// A second battle beside the test program's own, for the tests that show where the simulation's
// code reaches: the objects stay in the first battle while the program runs the second.
#pragma once

#include <cstdint>
#include <memory>

#include "battle/Battle.h"
#include "core/Clock.h"
#include "core/Random.h"
#include "tests/simsupport/TestGame.h"

struct SecondBattle {
    // From here on the program runs this battle, empty but for a clock and random numbers of its
    // own.
    void Run(uint32_t seed)
    {
        mBattle.mClock = std::make_unique<Clock>();
        mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(seed);
        UseBattle(mBattle);
    }
    // The program runs its own battle again; before the fixture drops that battle's parts.
    static void Stop() { UseBattle(gTestGame.mBattle); }

    Battle mBattle;
};
