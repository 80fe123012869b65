// The headless window system: classes, windows, the queue, keys, cursor and message boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Window.h"
#include "tests/support/OutsideNames.h"

namespace {

// Drives the headless window system through its Win32-style calls and compares what comes out of
// the queue with what reaches the window procedure. The fixture builds one window whose procedure
// notes each message in gSeen before the default handling. Posted messages reach that list only
// when a test dispatches them, so a loop that merely peeks leaves it unchanged. Window state is
// global, so it is reset both before and after each test.
std::vector<UINT> gSeen;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    gSeen.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
protected:
    // The order matters: the reset comes before the class is registered, and the list is cleared
    // before the window is created, so that WM_CREATE is its first entry.
    void SetUp() override
    {
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        gSeen.clear();
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "Quendril";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        // The class was registered as "Quendril"; finding it as "QUENDRIL" shows that class names
        // ignore case.
        mWindow =
            CreateWindowExA(0, "QUENDRIL", "Quendril", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mWindow, nullptr);
    }
    void TearDown() override { platform::ResetWindowSystem(); }
    HWND mWindow = nullptr;
};

TEST_F(WindowTest, ClassesAreUniqueAndWindowsNeedOne)
{
    WNDCLASSEXA again;
    again.cbSize = sizeof(again);
    again.lpfnWndProc = RecordingProc;
    again.lpszClassName = "quendril";
    // The name differs from the registered one only in case, so it counts as a duplicate.
    EXPECT_EQ(RegisterClassExA(&again), 0);
    EXPECT_EQ(CreateWindowExA(0, "Other", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(platform::GetMainWindow(), mWindow);
    // Neither failed call sent anything to the window procedure.
    EXPECT_EQ(gSeen, std::vector<UINT>{WM_CREATE});
}

TEST_F(WindowTest, QuitInABurstStopsThePumpAndLeavesTheRest)
{
    PostMessageA(mWindow, WM_MOUSEMOVE, 0, MakeLParam(10, 20));
    PostQuitMessage(0);
    PostMessageA(mWindow, WM_KEYDOWN, VK_SPACE, 0);
    MSG msg;
    std::vector<UINT> pumped;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        pumped.push_back(msg.message);
        // PeekMessageA returns true for WM_QUIT as well, so the loop has to stop itself. The key
        // posted after it stays in the queue.
        if (msg.message == WM_QUIT)
            break;
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(pumped, (std::vector<UINT>{WM_MOUSEMOVE, WM_QUIT}));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    // The x goes in the low word and the y in the high word: (10, 20) packs to 0x0014000A.
    EXPECT_EQ(LowWord(MakeLParam(10, 20)), 10);
    EXPECT_EQ(HighWord(MakeLParam(10, 20)), 20);
}

TEST_F(WindowTest, CloseDestroysAndDestroyIsSeenOnce)
{
    PostMessageA(mWindow, WM_CLOSE, 0, 0);
    MSG msg;
    // Dispatching WM_CLOSE passes it through RecordingProc to the default handling, which destroys
    // the window, and that brings WM_DESTROY.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    EXPECT_EQ(gSeen, (std::vector<UINT>{WM_CREATE, WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(mWindow));
    EXPECT_EQ(platform::GetMainWindow(), nullptr);
    EXPECT_FALSE(PostMessageA(mWindow, WM_USER, 0, 0));
}

TEST_F(WindowTest, CloseAfterFramesPostsClose)
{
    platform::SetCloseAfterFrames(3);
    MSG msg;
    int frames = 0;
    bool closed = false;
    // Each outer pass empties the queue and stands for one frame. Three passes find no close and
    // the fourth does. The limit of 10 ends the loop if none comes.
    while (!closed && frames < 10) {
        ++frames;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            closed = closed || msg.message == WM_CLOSE;
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(frames, 4);
}

TEST_F(WindowTest, KeysCharactersCursorAndBoxes)
{
    platform::SetKeyDown(VK_SHIFT, true);
    // A key that is down sets the top bit of the 16-bit state, which makes the value negative.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    MSG key;
    key.hwnd = mWindow;
    key.message = WM_KEYDOWN;
    key.wParam = 'Q';
    EXPECT_TRUE(TranslateMessage(&key));
    platform::SetKeyDown(VK_SHIFT, false);
    key.wParam = 'Q';
    EXPECT_TRUE(TranslateMessage(&key));
    key.wParam = VK_F1;
    // F1 has no character, so nothing is translated.
    EXPECT_FALSE(TranslateMessage(&key));
    MSG msg;
    std::vector<WPARAM> chars;
    // The filter takes only WM_CHAR, whatever else may be queued.
    while (PeekMessageA(&msg, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE))
        chars.push_back(msg.wParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{'q', 'Q'}));
    EXPECT_EQ(GetKeyState(0), 0);
    // A code beyond the 256 virtual keys reads as a key that is up.
    EXPECT_EQ(GetKeyState(4096), 0);

    platform::SetCursorPosition(30, 40);
    POINT point;
    ASSERT_TRUE(GetCursorPos(&point));
    // The window is a popup at 0, 0, so client and screen coordinates are the same.
    ASSERT_TRUE(ScreenToClient(mWindow, &point));
    EXPECT_EQ(point.x, 30);
    EXPECT_EQ(point.y, 40);
    // ShowCursor returns a running count: hiding takes it from 0 to -1, showing brings it back to
    // 0, and the cursor is visible from 0 up.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_FALSE(platform::IsCursorShown());
    EXPECT_EQ(ShowCursor(TRUE), 0);

    // Without a screen the box is answered with OK at once and recorded for the test to read.
    EXPECT_EQ(MessageBoxA(nullptr, "Initialisation failed", "Quendril", MB_ICONEXCLAMATION), IDOK);
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].text, "Initialisation failed");
    EXPECT_EQ(platform::ShownMessageBoxes()[0].type, 48u);
}

// A box's words go to standard error too, as one line: a name from outside in them is escaped
// there; the box keeps the text it was given.
TEST_F(WindowTest, AMessageBoxSaysItsWordsOnStandardErrorEscaped)
{
    // The text holds a real line break as well as the hostile name, so both kinds of escaping are
    // covered.
    const std::string text = std::string("Quendril could not read its text face /tmp/") + testsupport::kHostileName +
                             "/a.ttf:\nthe file is damaged.";
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), testsupport::kHostileName, MB_ICONEXCLAMATION), IDOK);
    const std::string said = testing::internal::GetCapturedStderr();
    // The line is the caption, a colon and the text. The break inside the text becomes a backslash
    // and an n; only the last newline is real.
    EXPECT_EQ(said, std::string(testsupport::kHostileNameEscaped) + ": Quendril could not read its text face /tmp/" +
                        testsupport::kHostileNameEscaped + "/a.ttf:\\nthe file is damaged.\n");
    EXPECT_EQ(testsupport::RawControlIn(said), "") << said;
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].text, text);
}

} // namespace
