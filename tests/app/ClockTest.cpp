// The game clock: real and game deltas, pause, rate, long uptimes and the timer's wrap.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/Clock.h"
#include "platform/Time.h"

namespace {

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UseManualClock(true);
        platform::SetClock(5000);
    }
    void TearDown() override { platform::UseManualClock(false); }
};

TEST_F(ClockTest, UpdateMeasuresRealTimeAndAddsItToGameTime)
{
    Clock clock;
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 0.0f);
    EXPECT_FLOAT_EQ(clock.GetRate(), 1.0f);
    EXPECT_FALSE(clock.IsPaused());

    platform::AdvanceClock(250);
    clock.Update();
    EXPECT_FLOAT_EQ(clock.GetRealDelta(), 0.25f);
    EXPECT_FLOAT_EQ(clock.GetGameDelta(), 0.25f);
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 0.25f);

    // A second update without time passing gives zero deltas.
    clock.Update();
    EXPECT_FLOAT_EQ(clock.GetRealDelta(), 0.0f);
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 0.25f);
}

TEST_F(ClockTest, PauseKeepsGameTimeWhileRealDeltaCounts)
{
    Clock clock;
    platform::AdvanceClock(100);
    clock.Update();
    clock.SetPaused(true);
    platform::AdvanceClock(400);
    clock.Update();
    EXPECT_FLOAT_EQ(clock.GetRealDelta(), 0.4f);
    EXPECT_FLOAT_EQ(clock.GetGameDelta(), 0.0f);
    EXPECT_FLOAT_EQ(clock.GetScaledDelta(), 0.0f);
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 0.1f);

    // The paused stretch never reaches the game time after resuming.
    clock.SetPaused(false);
    platform::AdvanceClock(30);
    clock.Update();
    EXPECT_FLOAT_EQ(clock.GetGameDelta(), 0.03f);
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 0.13f);
}

TEST_F(ClockTest, RateScalesTheGameStepOnly)
{
    Clock clock;
    clock.SetRate(2.5f);
    platform::AdvanceClock(40);
    clock.Update();
    EXPECT_FLOAT_EQ(clock.GetGameDelta(), 0.04f);
    EXPECT_FLOAT_EQ(clock.GetScaledDelta(), 0.1f);
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 0.04f);
}

TEST_F(ClockTest, BattleResetStartsGameTimeFromZero)
{
    Clock clock;
    platform::AdvanceClock(90000);
    clock.Update();
    // As the start of a battle does it: paused, update, time 0, unpaused.
    clock.SetPaused(true);
    platform::AdvanceClock(3000);
    clock.Update();
    clock.SetGameTime(0.0f);
    clock.SetPaused(false);
    platform::AdvanceClock(16);
    clock.Update();
    EXPECT_FLOAT_EQ(clock.GetGameDelta(), 0.016f);
    EXPECT_FLOAT_EQ(clock.GetGameTime(), 0.016f);

    clock.SetGameTime(-3.0f);
    EXPECT_EQ(clock.GetGameTimeMilliseconds(), 0u);
    clock.SetGameTime(12.5f);
    EXPECT_EQ(clock.GetGameTimeMilliseconds(), 12500u);
}

// Float seconds since system start cannot tell 16 ms apart after a day or so of uptime; the
// delta must come from the integer timer, also when it wraps between two updates.
TEST_F(ClockTest, DeltasStayExactAfterLongUptimeAndAcrossTheWrap)
{
    struct Case {
        uint32_t start;
        uint32_t step;
    };
    const Case cases[] = {
        {0u, 16u},
        {86400000u, 16u},       // one day
        {40u * 86400000u, 16u}, // forty days
        {0xFFFFFFFFu - 5u, 16u},
        {0xFFFFFFFFu, 1u},
        {0xFFFFF000u, 0x2000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        platform::SetClock(c.start);
        Clock clock;
        platform::AdvanceClock(c.step);
        clock.Update();
        EXPECT_EQ(clock.GetRealDelta(), float(c.step) * 0.001f);
        EXPECT_EQ(clock.GetGameDelta(), float(c.step) * 0.001f);
        EXPECT_EQ(clock.GetGameTimeMilliseconds(), uint64_t(c.step));
    }
}

TEST_F(ClockTest, GameTimeDoesNotDriftOverAnHourOfFrames)
{
    platform::SetClock(0xFFFF0000u);
    Clock clock;
    // 225000 frames of 16 ms: one hour, passing the wrap on the way.
    for (int frame = 0; frame < 225000; ++frame) {
        platform::AdvanceClock(16);
        clock.Update();
    }
    EXPECT_EQ(clock.GetGameTimeMilliseconds(), 3600000u);
    EXPECT_EQ(clock.GetGameTime(), 3600.0f);
}

TEST_F(ClockTest, SystemTimeFollowsTheMillisecondTimer)
{
    platform::SetClock(123456);
    EXPECT_EQ(Clock::GetSystemMilliseconds(), 123456u);
    EXPECT_DOUBLE_EQ(Clock::GetSystemSeconds(), 123.456);
}

} // namespace
