// Keys as the window system reports them, turned into the virtual-key codes the game binds.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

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

} // namespace
