// A headless renderer in a 640x480 window for the font tests, and surfaces to draw text on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "tests/support/CallRecorder.h"
#include "platform/DirectDraw.h"
#include "platform/Time.h"
#include "platform/Window.h"

namespace texttest {

// Window procedure of the test window. gRenderer sees a message first, and one it leaves with
// handled false goes on to DefWindowProcA.
inline LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

// Each test gets a freshly initialised gRenderer on a simulated display. The renderer, clock, log
// callback and window system are process-wide, so TearDown has to undo what SetUp changed.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("QUENDRIL_FONT_DIR");
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        platform::UseManualClock(true);
        // Set before the window and renderer exist, so lines logged while they start up also reach
        // mLog. The lambda holds this, so TearDown must remove it before the fixture dies.
        gDebugLog.SetCallback([this](const char* line) { mLog.emplace_back(line); });
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = Proc;
        windowClass.lpszClassName = "TextTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        mWindow = CreateWindowExA(0, "TextTest", "", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 100, 100, 640, 480, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(mWindow, nullptr);
        gRenderer.mUseImageCache = 0; // images written by the tests are read afresh
        ASSERT_TRUE(gRenderer.Initialize(0, mWindow));
        ASSERT_TRUE(gRenderer.Window(640, 480));
    }

    void TearDown() override
    {
        // The renderer goes first, while the display and window it was initialised with still
        // exist.
        gRenderer.Release();
        gRenderer.mUseImageCache = 1;
        unsetenv("QUENDRIL_FONT_DIR");
        gDebugLog.SetCallback(nullptr);
        platform::UseManualClock(false);
        platform::ResetDisplayDevice();
        platform::ResetWindowSystem();
    }

    // A surface in the display format, every pixel a different value (none of them 0).
    static std::unique_ptr<Surface> Patterned(int width, int height)
    {
        // The back buffer is fetched only for its device, on which the new surface is then
        // created.
        Surface back;
        EXPECT_TRUE(gRenderer.GetBackBufferSurface(back));
        auto surface = std::make_unique<Surface>(back.GetDevice());
        EXPECT_TRUE(surface->Create(width, height));
        auto* base = static_cast<uint8_t*>(surface->Lock());
        EXPECT_NE(base, nullptr);
        // Rows are found by the pitch in bytes, which can exceed width * 2. Values rise by 3 from
        // 0x0841 and start over after 700 pixels, so they differ only on surfaces up to that size.
        // With width 10, pixel (3, 2) is index 23 and gets 0x0841 + 69 = 0x0886.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<uint16_t*>(base + std::ptrdiff_t(y) * surface->GetPitch())[x] =
                    uint16_t(0x0841 + (y * width + x) % 700 * 3);
        surface->Unlock();
        return surface;
    }

    static std::vector<DWORD> Pixels(Surface& surface)
    {
        // Row by row without pitch padding, so the results for two surfaces of equal size can be
        // compared directly.
        std::vector<DWORD> pixels(size_t(surface.GetWidth()) * size_t(surface.GetHeight()));
        for (int y = 0; y < surface.GetHeight(); ++y)
            for (int x = 0; x < surface.GetWidth(); ++x)
                EXPECT_TRUE(platform::ReadPixel(surface.GetSurface(), x, y,
                                                &pixels[size_t(y) * size_t(surface.GetWidth()) + size_t(x)]));
        return pixels;
    }

    // Matches any part of a line logged since SetUp.
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : mLog)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    HWND mWindow = nullptr;
    std::vector<std::string> mLog;
};

} // namespace texttest
