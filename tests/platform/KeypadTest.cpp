// Keys as the window system reports them, turned into the virtual-key codes the game binds.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/Window.h"

namespace {

TEST(KeyMapping, TheKeypadGivesItsDigitsWhateverNumLock)
{
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        int vk;
    } cases[] = {
        {SDL_SCANCODE_KP_8, SDLK_KP_8, VK_NUMPAD8}, // NumLock on
        {SDL_SCANCODE_KP_8, SDLK_UP, VK_NUMPAD8},   // NumLock off
        {SDL_SCANCODE_KP_1, SDLK_END, VK_NUMPAD1},
        {SDL_SCANCODE_KP_9, SDLK_PAGEUP, VK_NUMPAD9},
        {SDL_SCANCODE_KP_0, SDLK_INSERT, VK_NUMPAD0},
        {SDL_SCANCODE_KP_PERIOD, SDLK_DELETE, VK_DECIMAL},
        {SDL_SCANCODE_UP, SDLK_UP, VK_UP}, // the arrow keys stay arrows
        {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, VK_SNAPSHOT},
        {SDL_SCANCODE_F10, SDLK_F10, VK_F10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::VirtualKeyFor(c.scancode, c.keycode), c.vk) << c.scancode << ' ' << c.keycode;
}

// The console key is the key below Esc on every layout: its place gives the console's code, whatever
// the layout prints on it, and the text the layout types with it is not the game's; the next key's
// text is. Letters keep their labels (A on a French keyboard is where Q is on a US one).
TEST(KeyMapping, TheKeyBelowEscIsTheConsoleKeyOnEveryLayout)
{
    platform::SetHeadless(true);
    platform::ResetWindowSystem();
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "Keys";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "Keys", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    struct Layout {
        const char* name;
        SDL_Keycode keycode; // what the layout prints on the key below Esc
        const char* typed;   // and types with it ("" for a dead key)
    } layouts[] = {
        {"US", SDLK_BACKQUOTE, "`"},
        {"German", SDLK_CARET, ""},
        {"French", SDL_Keycode(0xB2), "\xC2\xB2"},  // '²'
        {"Spanish", SDL_Keycode(0xBA), "\xC2\xBA"}, // 'º'
    };
    using Message = std::pair<UINT, WPARAM>;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        EXPECT_EQ(platform::VirtualKeyFor(SDL_SCANCODE_GRAVE, layout.keycode), VK_OEM_3);
        platform::QueueKeyboardKey(window, SDL_SCANCODE_GRAVE, layout.keycode, true, false);
        platform::QueueTypedText(window, layout.typed);
        platform::QueueKeyboardKey(window, SDL_SCANCODE_GRAVE, layout.keycode, false, false);
        // The key A of a French keyboard, where a US one has Q, and its letter.
        platform::QueueKeyboardKey(window, SDL_SCANCODE_Q, SDLK_a, true, false);
        platform::QueueTypedText(window, "a");
        platform::QueueKeyboardKey(window, SDL_SCANCODE_Q, SDLK_a, false, false);
        std::vector<Message> seen;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            seen.emplace_back(msg.message, msg.wParam);
            if (msg.message == WM_KEYDOWN && msg.wParam == WPARAM(VK_OEM_3)) {
                // The message loop's translation gives the console's character.
                ASSERT_TRUE(TranslateMessage(&msg));
                ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
                seen.emplace_back(msg.message, msg.wParam);
            }
        }
        const std::vector<Message> expected{{WM_KEYDOWN, VK_OEM_3}, {WM_CHAR, '`'}, {WM_KEYUP, VK_OEM_3},
                                            {WM_KEYDOWN, 'A'},      {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}};
        EXPECT_EQ(seen, expected);
    }
    // The backquote's symbol elsewhere (a dead key of another layout) is not the console key.
    EXPECT_EQ(platform::VirtualKeyFor(SDL_SCANCODE_EQUALS, SDLK_BACKQUOTE), 0);
    platform::ResetWindowSystem();
}

} // namespace
