// The end of the process when the display's server hangs up around a call into the display's
// libraries that may not come back: one end of a socket pair stands for the window system's
// connection, and closing the other end for the server going. Each case ends its process, so each
// runs in a process of its own.
#include "platform/DisplayLoss.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/OutsideNames.h"

namespace {

constexpr int kLostCode = 3;

std::thread::id gCaller;
std::atomic<bool> gLastWordsBegun{false};

// What the game keeps: here a line that says which thread said it.
void SayLastWords(const char* display, const char* what)
{
    gLastWordsBegun = true;
    std::fprintf(stderr, "last words on %s: %s %s\n",
                 std::this_thread::get_id() == gCaller ? "the calling thread" : "another thread", display, what);
    std::fflush(stderr);
    // Writing the settings and the log takes a while: the caller must not go on meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::fprintf(stderr, "kept\n");
}

// A watched connection: its end for the window system; the server's end is returned.
int WatchAConnection()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        std::_Exit(10);
    gCaller = std::this_thread::get_id();
    platform::SetDisplayLostAction(kLostCode, SayLastWords);
    platform::WatchDisplaySocket(ends[0], ":7");
    return ends[1];
}

// A call on a live connection comes back; once the server has gone, the next call ends the process
// on the calling thread before it starts, however long the watcher took to see it.
void CallAfterTheHangUp()
{
    const int server = WatchAConnection();
    {
        const platform::DisplayCall call;
    }
    std::fprintf(stderr, "a call on a live display came back\n");
    close(server);
    // The watcher has had its chance to see the hang-up: outside a call it leaves the end to the caller.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        const platform::DisplayCall call;
        std::fprintf(stderr, "a call on a lost display started\n");
    }
    std::_Exit(0);
}

// The server goes while a call runs that comes back only long after (as the driver's present to a
// broken connection does): the watcher ends the process; and once the call comes back, the caller
// goes no further while the last words are written.
void HangUpDuringACall()
{
    const int server = WatchAConnection();
    {
        const platform::DisplayCall call;
        close(server);
        for (int waits = 0; waits < 3000 && !gLastWordsBegun; ++waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!gLastWordsBegun)
            std::fprintf(stderr, "no end while the call ran\n");
    }
    std::fprintf(stderr, "the caller went on\n");
    std::_Exit(4);
}

// While the watcher's last words are written for a call on another thread, this thread begins a
// call too: it waits for them to be written whole.
void CallWhileTheLastWordsAreWritten()
{
    const int server = WatchAConnection();
    std::thread([server] {
        const platform::DisplayCall call;
        close(server);
        std::this_thread::sleep_for(std::chrono::seconds(30));
    }).detach();
    for (int waits = 0; waits < 3000 && !gLastWordsBegun; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        const platform::DisplayCall call;
    }
    std::_Exit(4);
}

TEST(DisplayLossTest, ACallBegunAfterTheServerHungUpEndsTheProcessOnTheCallingThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CallAfterTheHangUp(), testing::ExitedWithCode(kLostCode),
                "a call on a live display came back\n(.*\n)?last words on the calling thread: :7 was lost\nkept\n$");
}

TEST(DisplayLossTest, AHangUpWhileACallRunsEndsTheProcessFromTheWatcher)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(HangUpDuringACall(), testing::ExitedWithCode(kLostCode),
                "The display :7 was lost: ending\nlast words on another thread: :7 was lost\nkept\n$");
}

TEST(DisplayLossTest, ACallOnAnotherThreadWaitsForTheLastWordsToBeWrittenWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CallWhileTheLastWordsAreWritten(), testing::ExitedWithCode(kLostCode),
                "last words on another thread: :7 was lost\nkept\n$");
}

// The display's name is the user's $DISPLAY: the line that says it went names it escaped.
void HangUpOnADisplayNamedFromOutside()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        std::_Exit(10);
    platform::SetDisplayLostAction(kLostCode, [](const char*, const char*) { std::fprintf(stderr, "kept\n"); });
    platform::WatchDisplaySocket(ends[0], (std::string(":7") + testsupport::kHostileName).c_str());
    const platform::DisplayCall call;
    close(ends[1]);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    std::_Exit(4);
}

TEST(DisplayLossTest, TheLineThatSaysTheDisplayWentNamesItEscaped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(HangUpOnADisplayNamedFromOutside(), testing::ExitedWithCode(kLostCode),
                testing::AllOf(
                    testing::HasSubstr(std::string("The display :7") + testsupport::kHostileNameEscaped +
                                       " was lost: ending\nkept\n"),
                    testing::Truly([](const std::string& said) { return testsupport::RawControlIn(said).empty(); })));
}

} // namespace
