// Quit signals: each becomes one WM_QUIT in the queue, disarms itself, and the earlier actions
// come back when the catcher goes.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/QuitSignals.h"
#include "platform/Window.h"

namespace {

class QuitSignalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
    }
    void TearDown() override { platform::ResetWindowSystem(); }

    // The messages waiting in the queue, taken out.
    static std::vector<UINT> Drain()
    {
        std::vector<UINT> seen;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            seen.push_back(message.message);
        return seen;
    }
    static void (*ActionOf(int signal))(int)
    {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        return now.sa_handler;
    }
};

TEST_F(QuitSignalsTest, EachSignalPostsOneQuitBehindWhatWaitsAndDisarmsItself)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // An action of our own before, to see it come back.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before {};
        ASSERT_EQ(sigaction(signal, &ignore, &before), 0);
        {
            platform::QuitSignals catcher;
            ASSERT_TRUE(catcher.IsCatching());
            PostMessageA(nullptr, WM_USER, 0, 0);
            ASSERT_EQ(raise(signal), 0);
            // The first delivery put the default action back: a second one would end the process.
            EXPECT_EQ(ActionOf(signal), SIG_DFL);
            EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER, WM_QUIT}));
            EXPECT_TRUE(Drain().empty());
            EXPECT_EQ(platform::TakeQuitSignal(), 0);
        }
        EXPECT_EQ(ActionOf(signal), SIG_IGN);
        sigaction(signal, &before, nullptr);
    }
}

TEST_F(QuitSignalsTest, OnlyOneCatcherAtATimeAndAPendingRequestDiesWithIt)
{
    {
        platform::QuitSignals first;
        ASSERT_TRUE(first.IsCatching());
        {
            platform::QuitSignals second;
            EXPECT_FALSE(second.IsCatching());
        }
        // The second one's end left the first one's actions in place.
        EXPECT_NE(ActionOf(SIGTERM), SIG_DFL);
        EXPECT_NE(ActionOf(SIGTERM), SIG_IGN);
        ASSERT_EQ(raise(SIGTERM), 0);
    }
    // Not asked for by anyone running now: nothing is posted.
    EXPECT_TRUE(Drain().empty());
    platform::QuitSignals again;
    EXPECT_TRUE(again.IsCatching());
    EXPECT_TRUE(Drain().empty());
}

} // namespace
