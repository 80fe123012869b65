// The platoon's voices play for the local player's platoons alone: choosing one takes this
// machine's own numbers, never the numbers the simulation draws on every machine alike.
#include <gtest/gtest.h>

#include <memory>

#include "tests/simsupport/TestGame.h"
#include "core/Random.h"
#include "objects/PlatoonVoice.h"

namespace {

TEST(PlatoonVoiceTest, ChoosingAVoiceTakesNoNumberOfTheSimulation)
{
    gTestGame.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(31u);
    const LaggedFibonacciRandom game = *gTestGame.mBattle.mRandom;
    const LaggedFibonacciRandom global = gRandom;
    FastRandom::Seed(31);
    const int fast = FastRandom::Next();
    FastRandom::Seed(31);
    for (int i = 0; i < 50; ++i) {
        PlatoonVoice::OneInThree();
        PlatoonVoice::Digit(1, 8);
        PlatoonVoice::GenericAcknowledgement(gTestGame.mBattle);
        PlatoonVoice::WorkDone(gTestGame.mBattle, "bd#.wav");
    }
    EXPECT_EQ(gTestGame.mBattle.mRandom->Next(), LaggedFibonacciRandom(game).Next());
    EXPECT_EQ(gRandom.Next(), LaggedFibonacciRandom(global).Next());
    EXPECT_EQ(FastRandom::Next(), fast);
    gTestGame.mBattle.mRandom.reset();
}

} // namespace
