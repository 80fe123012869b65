// What the game shows in text: the FPS line and a message list line, read back from a headless screenshot.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/FrameCallbacks.h"
#include "core/MessageList.h"
#include "AppTestSupport.h"
#include "common/renderer/Font.h"
#include "common/renderer/Renderer.h"
#include "core/FrameSplit.h"
#include "platform/DirectDraw.h"

namespace {

class TextOnScreenTest : public AppTest {};

// The pixels of a 24-bit bottom-up BMP as lit (not black) or not, top row first.
std::vector<bool> LitPixels(const std::string& name, int width, int height, bool& white)
{
    std::ifstream in(name, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t pitch = size_t(width) * 3;
    EXPECT_EQ(file.size(), 54 + pitch * size_t(height));
    std::vector<bool> lit(size_t(width) * size_t(height), false);
    white = true;
    if (file.size() != 54 + pitch * size_t(height))
        return lit;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &file[54 + size_t(height - 1 - y) * pitch + size_t(x) * 3];
            const bool on = p[0] != 0 || p[1] != 0 || p[2] != 0;
            lit[size_t(y) * size_t(width) + size_t(x)] = on;
            // White from a 5-6-5 buffer: 248, 252, 248.
            if (on && !(p[0] == 248 && p[1] == 252 && p[2] == 248))
                white = false;
        }
    return lit;
}

TEST_F(TextOnScreenTest, TheFpsLineAndAMessageLineAppearWhereTheyBelong)
{
    StartApp();
    gGameApp.SetState(GameApp::kStateGame);
    // This folder has no battle interface: the shell's root, still installed, would cover the frame.
    gGameApp.mFlags &= ~GameApp::kFlagInterface;
    Font* font = gRenderer.FindFont(Display::kTextFontName);
    ASSERT_NE(font, nullptr);
    MessageList* list = gGameApp.mDisplay->GetTextList();
    list->AddLine("Bridge laid", 0, 0xFFFFFF);

    // 40 frames in one second of the driven clock: 40 frames a second. No game tick closes a
    // frame here: the split's line shows zeros.
    gFrameSplit = FrameSplit();
    gRenderer.mShowFps = 1;
    gRenderer.mFpsCounter = 0;
    gRenderer.mLastFpsTick = GetTickCount();
    for (int frame = 0; frame < 40; ++frame) {
        platform::AdvanceClock(25);
        ASSERT_TRUE(gRenderer.RenderFrame());
    }
    ASSERT_EQ(gRenderer.GetLastFps(), 40u);
    ASSERT_TRUE(gGameApp.mDisplay->SaveScreenShot());

    // What the two lines look like in the font, white on black, where the design puts them:
    // the FPS line at (4, 4), the list's first row at (left, top).
    Surface back;
    ASSERT_TRUE(gRenderer.GetBackBufferSurface(back));
    Surface expected(back.GetDevice());
    ASSERT_TRUE(expected.Create(640, 480));
    ASSERT_TRUE(expected.Fill(nullptr, 0));
    const char* fps = "FPS: 40 (0,0)";
    EXPECT_EQ(font->DrawString(fps, 4, 4, &expected, 0xFFFFFF), font->GetStringWidth(fps));
    // With the frame rate on, the game view's statistics take the list's first rows for the frame
    // (its first an empty line); the stored line follows them.
    uint32_t total = 0;
    uint32_t free = 0;
    if (!gRenderer.GetAvailableVideoMemory(total, free, DDSCAPS_TEXTURE))
        total = free = 0;
    const std::string overlay[] = {"", "TERRAIN TRIANGLES: 0", "POSITION: 0.0 0.0 0.0", TextureMemoryLine(total, free),
                                   FrameSplitLine(gFrameSplit)};
    int row = 0;
    for (const std::string& line : overlay)
        font->DrawString(line.c_str(), list->GetLeft(), list->GetTop() + list->GetLineHeight() * row++, &expected,
                         0xFFFFFF);
    font->DrawString("Bridge laid", list->GetLeft(), list->GetTop() + list->GetLineHeight() * row, &expected, 0xFFFFFF);

    bool white = false;
    const std::vector<bool> lit = LitPixels("TollamerScreenShot0.BMP", 640, 480, white);
    EXPECT_TRUE(white);
    int fpsLeft = 640, fpsRight = -1, listTop = 480;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            DWORD value = 0;
            ASSERT_TRUE(platform::ReadPixel(expected.GetSurface(), x, y, &value));
            const bool on = lit[size_t(y) * 640 + size_t(x)];
            EXPECT_EQ(on, value != 0) << x << "," << y;
            if (on && y < 4 + font->GetHeight())
                fpsLeft = std::min(fpsLeft, x), fpsRight = std::max(fpsRight, x);
            if (on && x >= list->GetLeft() && y >= 4 + font->GetHeight())
                listTop = std::min(listTop, y);
        }
    EXPECT_GE(fpsLeft, 4);
    EXPECT_LT(fpsLeft, 6);
    EXPECT_LT(fpsRight, 4 + font->GetStringWidth(fps));
    EXPECT_GT(fpsRight, 4 + font->GetStringWidth(fps) - 6);
    EXPECT_GE(listTop, list->GetTop() + list->GetLineHeight());
    EXPECT_LT(listTop, list->GetTop() + list->GetLineHeight() + font->GetHeight());
}

TEST_F(TextOnScreenTest, TheListMeasuresWithTheDefaultFont)
{
    StartApp();
    MessageList* list = gGameApp.mDisplay->GetTextList();
    const Font* font = gRenderer.FindFont(Display::kTextFontName);
    ASSERT_NE(font, nullptr);
    // Wider than the 640-pixel screen in this font: split where left + width first reaches it.
    std::string text;
    while (list->GetLeft() + font->GetStringWidth(text.c_str()) < 900)
        text += "Wide words ";
    list->AddLine(text.c_str(), 0, 0xFFFFFF);
    ASSERT_GE(list->GetLineCount(), 2);
    const String first = list->GetLine(0);
    EXPECT_LT(list->GetLeft() + font->GetStringWidth(first.GetText()), 640);
    const std::string longer = text.substr(0, size_t(first.Length()) + 1);
    EXPECT_GE(list->GetLeft() + font->GetStringWidth(longer.c_str()), 640);
}

} // namespace
