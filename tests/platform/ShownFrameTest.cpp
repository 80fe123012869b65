// The frame as a full-screen window shows it, on SDL's offscreen display (the window's surface in
// memory): scaled into the window with its aspect kept between black bars, every pixel the one
// SDL's own scaled copy of the frame into the window's format gives. The display, once started,
// stays for the life of the process: the windows are shown in a process of their own.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/DirectDraw.h"
#include "platform/Window.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

LRESULT ShownFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Shows a frame of every 16-bit value in a full-screen window of that size on the display; what
// differs from SDL's copy, or empty.
std::string ShowAndCompare(int width, int height, bool format555)
{
    platform::DisplaySetup setup;
    setup.format555 = format555;
    platform::SetDisplaySetup(setup);
    HWND window = CreateWindowExA(0, "ShownFrameTest", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                  nullptr, nullptr, nullptr);
    auto* native = static_cast<SDL_Window*>(platform::GetNativeWindow(window));
    if (native == nullptr)
        return "no window on SDL's offscreen display";
    SDL_SetWindowFullscreen(native, 0);
    SDL_SetWindowSize(native, width, height);

    IDirectDraw* directDraw = nullptr;
    IDirectDraw2* draw = nullptr;
    IDirectDrawSurface* front = nullptr;
    IDirectDrawSurface* back = nullptr;
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
    if (DirectDrawCreate(nullptr, &directDraw, nullptr) != DD_OK ||
        directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&draw)) != DD_OK ||
        draw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) != DD_OK ||
        draw->SetDisplayMode(kWidth, kHeight, 16, 0, 0) != DD_OK ||
        draw->CreateSurface(&desc, &front, nullptr) != DD_OK || front->GetAttachedSurface(&backCaps, &back) != DD_OK ||
        back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK)
        return "no flip chain";
    // Every 16-bit value somewhere, the unused top bit of 5-5-5 too.
    std::vector<uint16_t> frame(size_t(kWidth) * kHeight);
    uint32_t seed = 5;
    for (uint16_t& pixel : frame) {
        seed = seed * 1664525u + 1013904223u;
        pixel = uint16_t(seed >> 16);
    }
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + std::ptrdiff_t(y) * desc.lPitch,
                    frame.data() + size_t(y) * kWidth, size_t(kWidth) * 2);
    back->Unlock(nullptr);
    if (front->Flip(nullptr, DDFLIP_WAIT) != DD_OK)
        return "the flip failed";

    SDL_Surface* screen = SDL_GetWindowSurface(native);
    if (screen == nullptr || screen->w != width || screen->h != height)
        return "the window's surface is not of the window's size";
    // What SDL's own scaled copy makes of the frame, in the middle of a black picture.
    SDL_Rect to{0, 0, width, height};
    if (width * kHeight > height * kWidth)
        to.w = height * kWidth / kHeight;
    else
        to.h = width * kHeight / kWidth;
    to.x = (width - to.w) / 2;
    to.y = (height - to.h) / 2;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        frame.data(), kWidth, kHeight, 16, kWidth * 2, format555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565);
    SDL_Surface* expected = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, screen->format->format);
    if (source == nullptr || expected == nullptr || SDL_BlitScaled(source, nullptr, expected, &to) != 0)
        return "SDL's copy failed";
    int differing = 0;
    std::string said;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto at = [x, y](const SDL_Surface* s) {
                return static_cast<const uint32_t*>(s->pixels)[std::ptrdiff_t(y) * s->pitch / 4 + x];
            };
            if (at(screen) != at(expected) && differing++ == 0)
                said = "first at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(at(screen)) +
                       " for " + std::to_string(at(expected));
        }
    SDL_FreeSurface(expected);
    SDL_FreeSurface(source);
    back->Release();
    front->Release();
    draw->Release();
    directDraw->Release();
    DestroyWindow(window);
    return differing == 0 ? std::string() : std::to_string(differing) + " pixels differ, " + said;
}

// The cases in this process, which ends with 0 when every one shows what SDL's copy shows.
void ShowEveryCase()
{
    // The window's surface in memory, as the X11 one is, not a texture of an OpenGL renderer
    // that SDL would make for it.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    platform::SetHeadless(false);
    platform::ResetWindowSystem();
    platform::ResetDisplayDevice();
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ShownFrameProc;
    windowClass.lpszClassName = "ShownFrameTest";
    RegisterClassExA(&windowClass);
    struct Case {
        const char* what;
        int width, height; // the window on the display
        bool format555;
    };
    const Case cases[] = {
        {"a wide display", 1920, 1080, false},     {"a tall one", 700, 900, false},
        {"5-5-5 pixels", 1000, 700, true},         {"smaller than the frame", 400, 250, false},
        {"the frame's own size", 640, 480, false},
    };
    bool failed = false;
    for (const Case& c : cases) {
        const std::string said = ShowAndCompare(c.width, c.height, c.format555);
        if (!said.empty()) {
            std::fprintf(stderr, "%s: %s\n", c.what, said.c_str());
            failed = true;
        }
    }
    std::fflush(stderr);
    std::_Exit(failed ? 1 : 0);
}

TEST(ShownFrameTest, TheWindowShowsTheFrameAsSdlScalesItBetweenBlackBars)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ShowEveryCase(), testing::ExitedWithCode(0), "");
}

} // namespace
