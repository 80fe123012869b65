// A headless toolkit for each test: a concrete widget manager, a 16-bit surface, files and the log.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/renderer/Surface.h"
#include "core/DebugLog.h"
#include "tests/support/CallRecorder.h"
#include "platform/DirectDraw.h"
#include "platform/Window.h"
#include "tests/support/TestFolder.h"
#include "tests/ui/RecordingScreen.h"
#include "ui/VContainer.h"
#include "ui/WidgetManager.h"

namespace uitest {

// Gives UI tests a widget manager that runs headless, with helpers to feed it screens and mouse
// messages and to read pixels back. SetUp resets the platform state before it makes and
// initialises the manager. Load writes text into the test's own folder and hands the path to the
// manager, and Send goes to its message handler. Drawing is read from a Surface through Pixels and
// InkBox, and log lines collect in mLog.
class TestManager : public WidgetManager {
public:
    FontManager* GetFontManager() override { return mFonts; }
    // Borrowed, not owned: null until a test sets it, and it must outlive its use by the widgets.
    FontManager* mFonts = nullptr;
};

// Every pixel of a surface as its raw value, row by row.
inline std::vector<DWORD> Pixels(Surface& surface)
{
    std::vector<DWORD> pixels;
    const auto* base = static_cast<const uint8_t*>(surface.Lock());
    // A failed lock gives an empty vector, so an empty result from a surface with a size means
    // that it could not be read.
    if (base == nullptr)
        return pixels;
    const int bytes = surface.GetBytesPerPixel();
    // Rows are stepped by the pitch, since a surface may pad them. The result has no padding:
    // pixel (x, y) is at y * width + x.
    for (int y = 0; y < surface.GetHeight(); ++y)
        for (int x = 0; x < surface.GetWidth(); ++x)
            pixels.push_back(Surface::ReadPixelValue(base + std::ptrdiff_t(y) * surface.GetPitch() + x * bytes, bytes));
    surface.Unlock();
    return pixels;
}

// The smallest rectangle holding every pixel that differs from `background`; empty when none does.
inline RECT InkBox(Surface& surface, DWORD background)
{
    const std::vector<DWORD> pixels = Pixels(surface);
    // Starts inside out so that the first differing pixel sets all four sides. Right and bottom
    // are one past the last pixel: a single one at (3, 5) gives {3, 5, 4, 6}.
    RECT box{100000, 100000, -1, -1};
    for (int y = 0; y < surface.GetHeight(); ++y)
        for (int x = 0; x < surface.GetWidth(); ++x)
            if (pixels[size_t(y * surface.GetWidth() + x)] != background) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        // Must come before Init, or a failure injected by an earlier test could strike this one's
        // set-up.
        platform::ClearInjectedFailures();
        gDebugLog.SetCallback([this](const char* line) { mLog.emplace_back(line); });
        mFolder = testsupport::FreshTestFolder("ui");
        mManager = std::make_unique<TestManager>();
        ASSERT_TRUE(mManager->Init());
        // The dirty rectangle is reached through the class, not the manager, so a new manager
        // alone would not start it afresh.
        WidgetManager::ResetDirtyRect();
    }

    void TearDown() override
    {
        // The manager goes first, while the log callback and the window system it was made with
        // are still in place.
        mManager.reset();
        platform::ClearInjectedFailures();
        // The callback holds this fixture's address, so it has to be removed before the fixture
        // dies.
        gDebugLog.SetCallback(nullptr);
        platform::ResetWindowSystem();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = mFolder / name;
        // Binary mode keeps line endings as given. The temporary stream closes at the end of the
        // statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Loads the text as a screen description.
    bool Load(const std::string& text) { return mManager->LoadScreenDescription(Write("screen.txt", text).c_str()); }

    bool Send(UINT message, int x, int y, WPARAM wParam = 0)
    {
        return mManager->HandleWindowMessage(message, wParam, MakeLParam(x, y));
    }

    bool Logged(const std::string& text) const
    {
        for (const std::string& line : mLog)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::filesystem::path mFolder;
    std::vector<std::string> mLog;
    std::unique_ptr<TestManager> mManager;
};

} // namespace uitest
