// A termination request sent by another process, as a session's end sends it, reaches the game
// while it runs (on whichever of its threads) and ends it through the normal shutdown.
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/WinMain.h"
#include "AppTestSupport.h"
#include "tests/support/ProcessPair.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRoleFlag = "--quit-signal-child";

// The child: runs the game with no frame limit, says when start-up is under way, and checks what
// the shutdown left once the loop has ended.
void RunChild(const fs::path& folder)
{
    processpair::StepChannel channel = processpair::ChildChannel();
    bool told = false;
    gDebugLog.SetCallback([&](const char* line) {
        if (!told && std::strstr(line, "QuendrilLoading-D.Bmp") != nullptr)
            told = channel.Send("started");
    });
    std::string commandLine = "window";
    const int code = WinMain(nullptr, nullptr, commandLine.data(), SW_SHOWNORMAL);
    gDebugLog.SetCallback(nullptr);
    EXPECT_TRUE(told);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateQuit);
    EXPECT_EQ(gGameApp.mDisplay, nullptr);
    EXPECT_TRUE(fs::exists(folder / "Quendril.ini"));
}

TEST_F(AppTest, ATerminationRequestFromAnotherProcessEndsTheGameThroughItsShutdown)
{
    if (!processpair::RoleArgument(kRoleFlag).empty()) {
        RunChild(mFolder);
        return;
    }
    processpair::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(
        {"--gtest_filter=AppTest.ATerminationRequestFromAnotherProcessEndsTheGameThroughItsShutdown", kRoleFlag, "1"},
        {{"QUENDRIL_HEADLESS", "1"}}, (mFolder / "child.log").string(), &error))
        << error;
    // The child's start-up under the sanitizers included.
    const auto deadline = processpair::Clock::now() + std::chrono::seconds(40);
    ASSERT_TRUE(processpair::AwaitStep(
        child.Channel(), "started", [] {}, deadline))
        << child.LogTail();
    ASSERT_EQ(kill(child.GetStartedPid(), SIGTERM), 0);
    // Its own checks passed and nothing killed it: the test program ends with 0.
    EXPECT_EQ(child.Finish(deadline), 0) << child.LogTail();
}

} // namespace
