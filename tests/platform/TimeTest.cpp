// The driven clock and the periodic timer threads.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/Time.h"

namespace {

// Runs the time functions and timer callbacks on a clock that the tests move by hand, so tick
// counts are exact and do not depend on real time. The fixture switches that clock on before a
// test and off after it. Tests advance the clock and then call WaitForTimers before they read a
// counter, so that due callbacks have run.
class ManualClock : public ::testing::Test {
protected:
    void SetUp() override { platform::UseManualClock(true); }
    void TearDown() override { platform::UseManualClock(false); }
};

std::atomic<int> gTicks{0};

void CountTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    ++gTicks;
    // A nonzero user value is the address of a test's own counter.
    if (user != 0)
        reinterpret_cast<std::atomic<int>*>(user)->fetch_add(1);
}

TEST_F(ManualClock, ClockIsDrivenAndWrapsAt32Bits)
{
    platform::SetClock(0xFFFFFFF0u);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 passes 32 bits and leaves 0x10; the unsigned difference is still 0x20.
    platform::AdvanceClock(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u);
    EXPECT_EQ(GetTickCount(), 0x10u);
    EXPECT_EQ(DWORD(timeGetTime() - 0xFFFFFFF0u), 0x20u);
}

TEST_F(ManualClock, PeriodicTimerTicksOncePerPeriodAndNeverAfterKill)
{
    platform::SetClock(1000);
    gTicks = 0;
    const MMRESULT id = timeSetEvent(10, 1, CountTick, 0, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    platform::AdvanceClock(9);
    platform::WaitForTimers();
    EXPECT_EQ(gTicks.load(), 0);
    // 9 + 41 makes 50 ms, so ticks fall due at 1010, 1020, 1030, 1040 and 1050: one advance
    // delivers all five.
    platform::AdvanceClock(41);
    platform::WaitForTimers();
    EXPECT_EQ(gTicks.load(), 5);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    platform::AdvanceClock(100);
    platform::WaitForTimers();
    EXPECT_EQ(gTicks.load(), 5);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
}

TEST_F(ManualClock, OneShotTimerTicksOnce)
{
    std::atomic<int> mine{0};
    const MMRESULT id = timeSetEvent(5, 1, CountTick, reinterpret_cast<DWORD_PTR>(&mine), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    platform::AdvanceClock(50);
    platform::WaitForTimers();
    EXPECT_EQ(mine.load(), 1);
    // A one-shot timer's id can still be killed after it has fired.
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
}

TEST(TimerServices, PeriodsBalanceAndFailuresAreReported)
{
    TIMECAPS caps;
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), TIMERR_NOERROR);
    EXPECT_GE(caps.wPeriodMin, 1u);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof(caps)), TIMERR_NOCANDO);
    const int before = platform::RaisedTimerPeriods();
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(platform::RaisedTimerPeriods(), before + 1);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(platform::RaisedTimerPeriods(), before);
    platform::InjectTimerEventFailure();
    EXPECT_EQ(timeSetEvent(10, 1, CountTick, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_PERIODIC), 0u);
}

} // namespace
