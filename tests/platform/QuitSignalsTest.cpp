// Quit signals: each becomes one WM_QUIT in the queue, disarms itself, and the earlier actions
// come back when the catcher goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Process.h"
#include "platform/QuitSignals.h"
#include "platform/Window.h"
#include "tests/support/TestFolder.h"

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

// A reader gone makes a write fail, and the game goes on to end in order; what the game starts
// still ends on a broken pipe, as it would started from a shell.
TEST_F(QuitSignalsTest, ABrokenPipeIsAnErrorForTheGameButNotForWhatItStarts)
{
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &before), 0);
    platform::IgnoreBrokenPipes();

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    errno = 0;
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);

    // A child ends by the signal sent to it (RunProgram answers -1 for that), never on to its 7.
    EXPECT_EQ(platform::RunProgram({"sh", "-c", "kill -PIPE $$; exit 7"}), -1);
    const std::filesystem::path folder = testsupport::FreshTestFolder("broken-pipes");
    const std::string script = (folder / "signalled.sh").string();
    std::ofstream(script) << "#!/bin/sh\nkill -PIPE $$\nexit 7\n";
    chmod(script.c_str(), 0700);
    PROCESS_INFORMATION started;
    STARTUPINFOA startup;
    std::string line = script;
    ASSERT_TRUE(
        CreateProcessA(script.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
    int status = 0;
    ASSERT_EQ(waitpid(pid_t(started.dwProcessId), &status, 0), pid_t(started.dwProcessId));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;

    sigaction(SIGPIPE, &before, nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
