// The frame split's clocks: the steady clock by default, the thread's processor time when a
// benchmark asks for it; the parts add up what their scopes measured on the chosen clock.
#include <gtest/gtest.h>

#include "core/FrameSplit.h"
#include "platform/Time.h"

namespace {

class FrameSplitTest : public ::testing::Test {
protected:
    void TearDown() override { FrameSplit::SetClock(FrameSplit::kWallClock); }
};

TEST_F(FrameSplitTest, TheThreadClockReadsTheThreadsProcessorTime)
{
    EXPECT_EQ(FrameSplit::GetClock(), FrameSplit::kWallClock);
    FrameSplit::SetClock(FrameSplit::kThreadCpuClock);
    ASSERT_EQ(FrameSplit::GetClock(), FrameSplit::kThreadCpuClock);
    const int64_t before = platform::ThreadCpuNanoseconds();
    const int64_t now = FrameSplit::Now();
    const int64_t after = platform::ThreadCpuNanoseconds();
    EXPECT_GT(before, 0);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);

    // A scope on the processor clock adds no more than the thread spent in it.
    FrameSplit split;
    const int64_t start = platform::ThreadCpuNanoseconds();
    {
        FrameSplit::Scope scope(split, FrameSplit::kObjects);
        volatile uint64_t sum = 0;
        for (int i = 0; i < 100000; ++i)
            sum = sum + uint64_t(i);
    }
    const int64_t spent = platform::ThreadCpuNanoseconds() - start;
    split.EndFrame();
    EXPECT_GT(split.GetTotal(FrameSplit::kObjects), 0);
    EXPECT_LE(split.GetTotal(FrameSplit::kObjects), spent);
    EXPECT_EQ(split.GetTotal(FrameSplit::kTerrain), 0);
}

// Drawing turns often between the objects and the effects: on either clock the stretch is shared
// out between the parts that took turns, and together they add no more than the stretch took.
TEST_F(FrameSplitTest, TurnsShareOutTheStretchBetweenTheirParts)
{
    const auto work = [] {
        volatile uint64_t sum = 0;
        for (int i = 0; i < 20000; ++i)
            sum = sum + uint64_t(i);
    };
    for (const FrameSplit::Clock clock : {FrameSplit::kWallClock, FrameSplit::kThreadCpuClock}) {
        SCOPED_TRACE(clock == FrameSplit::kWallClock ? "steady clock" : "processor clock");
        FrameSplit::SetClock(clock);
        FrameSplit split;
        const int64_t start = FrameSplit::Now();
        {
            FrameSplit::Turns turns(split, FrameSplit::kObjects);
            for (int i = 0; i < 10; ++i) {
                work();
                turns.TurnTo(FrameSplit::kEffects);
                work();
                turns.TurnTo(FrameSplit::kEffects); // no turn
                turns.TurnTo(FrameSplit::kObjects);
            }
        }
        const int64_t spent = FrameSplit::Now() - start;
        split.EndFrame();
        const int64_t objects = split.GetTotal(FrameSplit::kObjects);
        const int64_t effects = split.GetTotal(FrameSplit::kEffects);
        EXPECT_GT(objects, 0);
        EXPECT_GT(effects, 0);
        EXPECT_LE(objects + effects, spent);
        EXPECT_EQ(split.GetTotal(FrameSplit::kTerrain), 0);
        EXPECT_EQ(split.GetTotal(FrameSplit::kInterface), 0);
    }
}

} // namespace
