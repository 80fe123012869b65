// The in-memory clipboard and its blocks, registered window messages, and the headless keyboard's characters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/CallRecorder.h"
#include "platform/Clipboard.h"
#include "platform/Window.h"

namespace {

// Checks the platform layer's clipboard, global memory blocks, registered window messages and key
// translation without a real desktop. Each test starts from a headless, reset window system with
// no injected failures, and the teardown clears both again so nothing reaches the next test. The
// clipboard test follows one block from its allocation through its handover to its end, so its
// steps depend on their order.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ClearInjectedFailures();
    }
    void TearDown() override
    {
        platform::ClearInjectedFailures();
        platform::ResetWindowSystem();
    }
};

TEST_F(ClipboardTest, TextGoesInAsABlockTheClipboardThenOwns)
{
    EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr); // not open
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)); // one opener at a time
    EXPECT_TRUE(EmptyClipboard());
    // Four bytes hold "abc" and its terminating zero.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 4u);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, "abc", 4);
    GlobalUnlock(block);
    // The refused call leaves the block with the caller, so the same block can be offered again as
    // text.
    EXPECT_EQ(SetClipboardData(2, block), nullptr); // only text
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    // GlobalFree returns null when it frees and the handle itself when it refuses.
    EXPECT_EQ(GlobalFree(block), block); // the clipboard's now
    EXPECT_EQ(GetClipboardData(CF_TEXT), block);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr); // closed
    // The explicit length keeps the terminating zero in the comparison; a plain "abc" would be
    // only three bytes long.
    EXPECT_EQ(platform::ClipboardBytes(), std::string("abc", 4));

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GlobalSize(block), 0u); // gone with the emptying
    EXPECT_EQ(GlobalLock(block), nullptr);
}

TEST_F(ClipboardTest, BlocksAreKnownByTheirHandlesOnly)
{
    int stranger = 0;
    EXPECT_EQ(GlobalLock(&stranger), nullptr);
    EXPECT_EQ(GlobalSize(&stranger), 0u);
    EXPECT_EQ(GlobalFree(&stranger), &stranger);
    EXPECT_FALSE(GlobalUnlock(&stranger));
    // A block of zero bytes is still a real block: it gets a handle and can be locked.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block); // twice: refused
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, size_t(1) << 40), nullptr);
    // Eight bytes would otherwise be granted, so the null here comes from the injected failure.
    platform::InjectFailure("GlobalAlloc", E_FAIL);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), nullptr);
}

// Names match whatever their case, and 0 reports a null or empty name.
TEST_F(ClipboardTest, EachNameGetsOneNumberFromC000)
{
    const UINT wheel = RegisterWindowMessageA("MSWHEEL_ROLLMSG");
    EXPECT_GE(wheel, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("mswheel_rollmsg"), wheel);
    const UINT other = RegisterWindowMessageA("Another");
    EXPECT_GE(other, 0xC000u);
    EXPECT_NE(other, wheel);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
}

TEST_F(ClipboardTest, HeadlessKeysTypeTheirShiftedCharacters)
{
    struct Case {
        int vk;
        bool shift;
        WPARAM typed; // 0: no character
    };
    const Case cases[] = {
        {VK_OEM_1, true, ':'}, {VK_OEM_1, false, ';'}, {'1', true, '!'},           {'9', true, '('},
        {'5', false, '5'},     {VK_OEM_2, true, '?'},  {VK_OEM_PERIOD, true, '>'}, {VK_OEM_MINUS, true, '_'},
        {VK_OEM_7, true, '"'}, {VK_SPACE, false, ' '}, {'A', false, 'a'},          {VK_BACK, false, 8},
        {VK_RETURN, true, 13}, {VK_ESCAPE, false, 27}, {VK_TAB, false, 9},         {VK_F1, false, 0},
    };
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "Keys";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "Keys", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        // The trace number is the key code with the shift state as its last digit: shifted '1',
        // code 49, shows as 491.
        SCOPED_TRACE(c.vk * 10 + c.shift);
        // Set for unshifted rows too, or the shift of the row before would carry over.
        platform::SetKeyDown(VK_SHIFT, c.shift);
        MSG key;
        key.hwnd = window;
        key.message = WM_KEYDOWN;
        key.wParam = WPARAM(c.vk);
        EXPECT_EQ(TranslateMessage(&key) != FALSE, c.typed != 0);
        MSG typed;
        // Taking the character off the queue keeps it from being read as the next row's.
        const bool any = PeekMessageA(&typed, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE) != FALSE;
        EXPECT_EQ(any, c.typed != 0);
        if (any) {
            EXPECT_EQ(typed.wParam, c.typed);
        }
    }
}

} // namespace
