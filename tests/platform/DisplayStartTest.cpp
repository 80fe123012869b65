// The window system's start on a display: a display the environment names that no server answers
// is no display (SDL would take a driver of its own that shows nothing), and a user's SDL setting
// does not give the game's windows a GL context of SDL's beside the game's own. SDL's display, once
// started, stays for the life of the process: each case runs in a process of its own.
#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Window.h"
#include "tests/support/OutsideNames.h"

namespace {

LRESULT StartProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// A display name that no server answers: a closed session's.
std::string UnservedDisplay()
{
    for (int number = 4000 + int(getpid() % 1000); number < 6000; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (access(socket.c_str(), F_OK) != 0 && access(lock.c_str(), F_OK) != 0)
            return ":" + std::to_string(number);
    }
    return ":5999";
}

// The game's full-screen window, made as the game makes it on a display.
HWND MakeWindow()
{
    platform::SetHeadless(false);
    platform::ResetWindowSystem();
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = StartProc;
    windowClass.lpszClassName = "DisplayStartTest";
    RegisterClassExA(&windowClass);
    return CreateWindowExA(0, "DisplayStartTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                           nullptr);
}

[[noreturn]] void End(bool passed, const char* otherwise)
{
    if (!passed)
        std::fprintf(stderr, "%s\n", otherwise);
    std::fflush(stderr);
    std::_Exit(passed ? 0 : 1);
}

TEST(DisplayStartTest, ADisplayNamingNoServerIsNoDisplay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = [] {
        setenv("DISPLAY", UnservedDisplay().c_str(), 1);
        // Nor a Wayland display where SDL looks for one when none is named.
        unsetenv("WAYLAND_DISPLAY");
        char runtime[] = "/tmp/display-start-XXXXXX";
        if (mkdtemp(runtime) != nullptr)
            setenv("XDG_RUNTIME_DIR", runtime, 1);
        unsetenv("SDL_VIDEODRIVER");
        HWND window = MakeWindow();
        const bool headless =
            window != nullptr && platform::GetNativeWindow(window) == nullptr && platform::IsHeadless();
        rmdir(runtime);
        End(headless, "the window was shown on a driver of SDL's that shows nothing");
    };
    EXPECT_EXIT(start(), testing::ExitedWithCode(0), "The display :[0-9]+ cannot be opened: running headless");
}

TEST(DisplayStartTest, TheUsersFramebufferSettingGivesTheWindowsNoContextOfSdls)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = [] {
        // A driver the user chose shows the windows, with the user's setting of SDL's.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
        HWND window = MakeWindow();
        auto* native = static_cast<SDL_Window*>(platform::GetNativeWindow(window));
        if (native == nullptr)
            End(false, "no window on the driver the user chose");
        End(SDL_GetWindowSurface(native) != nullptr && SDL_GetRenderer(native) == nullptr &&
                SDL_GL_GetCurrentContext() == nullptr,
            "the window's surface is a texture of a renderer of SDL's");
    };
    EXPECT_EXIT(start(), testing::ExitedWithCode(0), "");
}

// What the environment names reaches standard error escaped: a $DISPLAY that no server answers, and
// a $SDL_VIDEODRIVER that SDL has not, which SDL's reason names.
TEST(DisplayStartTest, TheEnvironmentsDisplayAndDriverAreNamedEscaped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = [](const char* variable, const std::string& value) {
        setenv("DISPLAY", UnservedDisplay().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        char runtime[] = "/tmp/display-start-XXXXXX";
        if (mkdtemp(runtime) != nullptr)
            setenv("XDG_RUNTIME_DIR", runtime, 1);
        setenv(variable, value.c_str(), 1);
        HWND window = MakeWindow();
        const bool headless = window != nullptr && platform::IsHeadless();
        rmdir(runtime);
        End(headless, "a window was shown");
    };
    const auto clean = testing::Truly([](const std::string& said) { return testsupport::RawControlIn(said).empty(); });
    // The child's number is its own: the name is matched from its escaped part on.
    EXPECT_EXIT(start("DISPLAY", UnservedDisplay() + testsupport::kHostileName), testing::ExitedWithCode(0),
                testing::AllOf(testing::ContainsRegex("The display :[0-9]+Raid"),
                               testing::HasSubstr(std::string(testsupport::kHostileNameEscaped) +
                                                  " cannot be opened: running headless"),
                               clean));
    EXPECT_EXIT(start("SDL_VIDEODRIVER", testsupport::kHostileName), testing::ExitedWithCode(0),
                testing::AllOf(testing::HasSubstr("No display ("), testing::HasSubstr(testsupport::kHostileNameEscaped),
                               clean));
}

} // namespace
