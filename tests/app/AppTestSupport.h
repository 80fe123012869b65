// A clean, headless, driven-clock world for each application test, in its own empty folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "app/WinMain.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "tests/support/CallRecorder.h"
#include "platform/DirectDraw.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "tests/support/TestFolder.h"

// What the exit hook throws instead of ending the test program.
struct ProcessExit {
    UINT mCode = 0;
};

// One game tick 20 ms on, then the frame as the display shows it, on a 16 x 12 grid of samples.
inline std::vector<DWORD> TickAndSampleFrame()
{
    platform::AdvanceClock(20);
    gGameApp.Tick();
    std::vector<DWORD> samples;
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 16; ++i) {
            DWORD value = 0xDEADBEEF;
            EXPECT_TRUE(platform::ReadPixel(gRenderer.mBackBuffer.mSurface, gGameApp.GetScreenWidth() * i / 16,
                                            gGameApp.GetScreenHeight() * j / 12, &value));
            samples.push_back(value);
        }
    return samples;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        mOldFolder = fs::current_path();
        mFolder = testsupport::FreshTestFolder("app");
        fs::create_directories(mFolder / "runtime");
        fs::permissions(mFolder / "runtime", fs::perms::owner_all, fs::perm_options::replace); // the lock wants 0700
        fs::current_path(mFolder);
        // The shell's description under the default archive name: start-up needs its screens.
        WriteFile(mFolder / "tollamer.rsf", ShellDescription());
        setenv("XDG_RUNTIME_DIR", (mFolder / "runtime").c_str(), 1);
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::UseManualClock(true);
        platform::SetExitHook([](UINT code) { throw ProcessExit{code}; });
        ResetExitOnceFlags();
        gDebugLog.SetCallback([this](const char* line) { mLog.emplace_back(line); });
        gGameApp.Shutdown();
        gGameApp = GameApp();
        gRenderer.Release();
        gRenderer.mFrameNumber = 0;
    }

    // Between the cases of one test: a fresh window system and application object.
    void ResetWorld()
    {
        platform::ClearInjectedFailures();
        gGameApp.Shutdown();
        platform::ResetWindowSystem();
        platform::SetExitHook([](UINT code) { throw ProcessExit{code}; });
        ResetExitOnceFlags();
        gGameApp = GameApp();
        gDebugLog.CloseFile();
    }

    void TearDown() override
    {
        // A spy may hold the test body's locals, which are gone by now.
        sWindowSpy = nullptr;
        platform::ClearInjectedFailures();
        gGameApp.Shutdown();
        gGameApp = GameApp();
        gRenderer.Release();
        gDebugLog.SetCallback(nullptr);
        gDebugLog.CloseFile();
        platform::SetExitHook(nullptr);
        platform::ResetWindowSystem();
        platform::UseManualClock(false);
        std::filesystem::current_path(mOldFolder);
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    static void WriteFile(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    // A language list with one language, "English", and its folder.
    void WriteLanguage()
    {
        WriteFile(mFolder / "text" / "languages.dir", "1\nEnglish\n");
        std::filesystem::create_directories(mFolder / "text" / "English");
    }

    // The game's window procedure, shown each message first when a test watches the window.
    static LRESULT WatchedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (sWindowSpy)
            sWindowSpy(message);
        return GameWindowProc(window, message, wParam, lParam);
    }
    static inline std::function<void(UINT message)> sWindowSpy;

    // The class WinMain registers, for tests that start GameApp without it.
    static void RegisterGameClass()
    {
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(WNDCLASSEXA);
        windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        windowClass.lpfnWndProc = WatchedWindowProc;
        windowClass.lpszClassName = kProductName;
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
    }

    // The shell's screen description: the 21 screens and the OK pop-up.
    static std::string ShellDescription()
    {
        std::ifstream in(std::string(QUENDRIL_FIXTURES) + "/ui/shell_screens.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // GameApp started as WinMain would, windowed.
    void StartApp(const char* commandLine = "window")
    {
        RegisterGameClass();
        std::string line = commandLine;
        ASSERT_TRUE(gGameApp.Init(nullptr, line.data(), SW_SHOWNORMAL));
    }

    bool Logged(const std::string& text) const
    {
        for (const auto& line : mLog)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::filesystem::path mFolder;
    std::filesystem::path mOldFolder;
    std::vector<std::string> mLog;
};
