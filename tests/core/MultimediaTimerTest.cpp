// Start, ticks under the driven clock, Stop, failures and destruction during a tick.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "core/MultimediaTimer.h"
#include "platform/Time.h"

namespace {

// Runs each test on a manual clock set to 1000, so ticks come due when the test advances the clock
// and not as real time passes. The count of raised timer periods is taken before the test and
// compared after it, so a start whose resolution is not given back fails in the test that caused
// it.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UseManualClock(true);
        platform::SetClock(1000);
        mPeriodsBefore = platform::RaisedTimerPeriods();
    }
    void TearDown() override
    {
        // Timers local to a test body are destroyed before TearDown runs, so this also checks what
        // their destructors give back.
        EXPECT_EQ(platform::RaisedTimerPeriods(), mPeriodsBefore) << "timer resolution left raised";
        EXPECT_EQ(MultimediaTimer::GetActive(), nullptr);
        platform::UseManualClock(false);
    }
    int mPeriodsBefore = 0;
};

// Its tick uses its own member, so it stops before that member goes.
class CountingTimer : public MultimediaTimer {
public:
    ~CountingTimer() override { Stop(); }
    // Atomic because ticks run on another thread than the one that reads the count.
    std::atomic<int> mTicks{0};

protected:
    void Tick() override { ++mTicks; }
};

// Outlives the timers that count into it, so a late tick would still be seen. The value carries
// over between tests, so a test sets it to 0 first.
std::atomic<int> gSharedTicks{0};

// Relies on the base destructor alone; its tick touches only shared test state.
class PlainTimer : public MultimediaTimer {
protected:
    void Tick() override { ++gSharedTicks; }
};

// The resolution is the period minus a tenth of it in whole numbers: 15 - 1 = 14, 33 - 3 = 30, and
// 1 - 0 = 1, so a period of 1 does not drop to 0.
TEST_F(TimerTest, ResolutionIsThePeriodLessATenth)
{
    struct Case {
        uint32_t period;
        uint32_t resolution;
    };
    for (const Case& c : {Case{10, 9}, Case{15, 14}, Case{1, 1}, Case{100, 90}, Case{33, 30}}) {
        CountingTimer timer;
        ASSERT_TRUE(timer.Start(c.period)) << c.period;
        EXPECT_EQ(timer.GetResolution(), c.resolution) << c.period;
        EXPECT_NE(timer.GetTimerId(), 0u);
        EXPECT_TRUE(timer.IsRunning());
        EXPECT_EQ(MultimediaTimer::GetActive(), &timer);
        // Counted relative to the fixture's value: one running timer holds exactly one raised
        // period.
        EXPECT_EQ(platform::RaisedTimerPeriods(), mPeriodsBefore + 1);
        EXPECT_TRUE(timer.Stop());
        EXPECT_FALSE(timer.IsRunning());
        EXPECT_EQ(timer.GetResolution(), 0u);
        EXPECT_EQ(timer.GetTimerId(), 0u);
        EXPECT_EQ(MultimediaTimer::GetActive(), nullptr);
    }
}

TEST_F(TimerTest, TicksAtItsPeriodAndNeverAfterStop)
{
    CountingTimer timer;
    ASSERT_TRUE(timer.Start(10));
    // One short of the period, so no tick is due yet. WaitForTimers comes before each read so that
    // due ticks are counted first.
    platform::AdvanceClock(9);
    platform::WaitForTimers();
    EXPECT_EQ(timer.mTicks.load(), 0);
    platform::AdvanceClock(1);
    platform::WaitForTimers();
    EXPECT_EQ(timer.mTicks.load(), 1);
    // Four periods in one step give four ticks, not one merged tick: 1 + 4 = 5.
    platform::AdvanceClock(40);
    platform::WaitForTimers();
    EXPECT_EQ(timer.mTicks.load(), 5);
    EXPECT_TRUE(timer.Stop());
    platform::AdvanceClock(100);
    platform::WaitForTimers();
    EXPECT_EQ(timer.mTicks.load(), 5);
    EXPECT_TRUE(timer.Stop()) << "stopping a stopped timer";
}

TEST_F(TimerTest, SecondStartWhileRunningChangesNothing)
{
    CountingTimer timer;
    ASSERT_TRUE(timer.Start(20));
    const uint32_t id = timer.GetTimerId();
    EXPECT_FALSE(timer.Start(10));
    EXPECT_EQ(timer.GetTimerId(), id);
    // 20 - 2 = 18. The refused start with period 10 would have left 9 here.
    EXPECT_EQ(timer.GetResolution(), 18u);
    EXPECT_EQ(platform::RaisedTimerPeriods(), mPeriodsBefore + 1);
    // One period of 20 gives one tick; a timer restarted at 10 would have ticked twice.
    platform::AdvanceClock(20);
    platform::WaitForTimers();
    EXPECT_EQ(timer.mTicks.load(), 1);
}

TEST_F(TimerTest, FailedStartGivesTheResolutionBack)
{
    CountingTimer timer;
    // Nothing resets this failure, yet the last Start below succeeds, so it does not outlast the
    // starts before it.
    platform::InjectTimerEventFailure();
    EXPECT_FALSE(timer.Start(10));
    EXPECT_EQ(platform::RaisedTimerPeriods(), mPeriodsBefore);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.GetResolution(), 0u);
    EXPECT_EQ(MultimediaTimer::GetActive(), nullptr);
    // A zero period is refused by the resolution request.
    EXPECT_FALSE(timer.Start(0));
    EXPECT_EQ(platform::RaisedTimerPeriods(), mPeriodsBefore);
    // And the timer can start afterwards.
    EXPECT_TRUE(timer.Start(10));
    EXPECT_TRUE(timer.Stop());
}

TEST_F(TimerTest, DestroyingARunningTimerStopsIt)
{
    gSharedTicks = 0;
    auto timer = std::make_unique<PlainTimer>();
    ASSERT_TRUE(timer->Start(10));
    platform::AdvanceClock(10);
    platform::WaitForTimers();
    EXPECT_EQ(gSharedTicks.load(), 1);
    timer.reset();
    EXPECT_EQ(platform::RaisedTimerPeriods(), mPeriodsBefore);
    // Ten more periods pass. An event still registered would tick into the destroyed timer or
    // raise the count.
    platform::AdvanceClock(100);
    platform::WaitForTimers();
    EXPECT_EQ(gSharedTicks.load(), 1);
}

// GetActive returns the timer started last. An earlier timer that stops must leave that pointer
// alone, as it names another timer.
TEST_F(TimerTest, LaterTimerStaysActiveWhenTheEarlierStops)
{
    CountingTimer first;
    CountingTimer second;
    ASSERT_TRUE(first.Start(10));
    ASSERT_TRUE(second.Start(10));
    EXPECT_EQ(MultimediaTimer::GetActive(), &second);
    EXPECT_TRUE(first.Stop());
    EXPECT_EQ(MultimediaTimer::GetActive(), &second);
    platform::AdvanceClock(10);
    platform::WaitForTimers();
    EXPECT_EQ(second.mTicks.load(), 1);
    EXPECT_EQ(first.mTicks.load(), 0);
    EXPECT_TRUE(second.Stop());
}

// A tick that blocks until the test lets it go.
struct TickGate {
    // Cleared by the first tick, so later ticks return without blocking and entered is set once;
    // setting a promise twice throws.
    std::atomic<bool> armed{true};
    std::promise<void> entered;
    std::promise<void> release;
    // Initialised from release, so it must stay declared after it.
    std::shared_future<void> released{release.get_future().share()};
    std::atomic<bool> finished{false};
};
// Points at a gate on the test's stack. Tick reads it without a null check, so it is set before
// Start and cleared after the timer is gone.
TickGate* gGate = nullptr;

// Has no destructor of its own, so the wait for a running tick has to happen in the base
// destructor.
class BlockingTimer : public MultimediaTimer {
protected:
    void Tick() override
    {
        if (!gGate->armed.exchange(false))
            return;
        gGate->entered.set_value();
        gGate->released.wait();
        gGate->finished = true;
    }
};

TEST_F(TimerTest, DestructionWaitsForATickInProgress)
{
    TickGate gate;
    gGate = &gate;
    auto* timer = new BlockingTimer();
    ASSERT_TRUE(timer->Start(10));
    std::future<void> entered = gate.entered.get_future();
    platform::AdvanceClock(10);
    entered.wait();

    // Counted down just before the delete, so the yield loop below does not spend its rounds
    // before the thread has started.
    std::latch deleting(1);
    std::atomic<bool> deleted{false};
    // Needs no atomic: the test reads it after join, which orders the write before the read.
    bool tickDoneWhenDeleted = false;
    std::thread destroyer([&] {
        deleting.count_down();
        delete timer;
        tickDoneWhenDeleted = gate.finished.load();
        deleted = true;
    });
    deleting.wait();
    // Give a destructor that does not wait every chance to return early.
    for (int i = 0; i < 2000 && !deleted.load(); ++i)
        std::this_thread::yield();
    EXPECT_FALSE(deleted.load()) << "the destructor returned while a tick was running";
    // Must come before join. The destructor waits for the tick and the tick waits for this
    // release, so joining first would hang.
    gate.release.set_value();
    destroyer.join();
    EXPECT_TRUE(tickDoneWhenDeleted);
    platform::AdvanceClock(100);
    platform::WaitForTimers();
    gGate = nullptr;
}

} // namespace
