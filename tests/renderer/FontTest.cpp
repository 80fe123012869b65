// The rendered Font and the renderer's texts: widths as the system measures, glyphs by the text's own
// bytes, ink only (no fringe) in any colour, clipping at the edges, the font list and the text lines.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "common/renderer/Font.h"
#include "tests/support/TestFolder.h"
#include "TextTestSupport.h"

namespace {

using texttest::TextTest;

constexpr COLORREF kYellow = 65535;
constexpr COLORREF kMagenta = 16711935;
const char* const kSample = "Quendril \xe9\xe8\xc7 gjy 0123";

// The font the game makes, as the display makes it.
std::unique_ptr<Font> MakeDefault()
{
    auto font = std::make_unique<Font>("Arial");
    EXPECT_TRUE(font->Create(8, kYellow, kMagenta, true, 400, false, false));
    return font;
}

// The same text drawn by the system into a surface in one colour, each character inside its own cell
// (as the font's glyphs are made): what the font must reproduce.
std::vector<bool> SystemInk(Surface& surface, const char* text, int x, int y)
{
    std::vector<bool> ink(size_t(surface.GetWidth()) * size_t(surface.GetHeight()), false);
    HDC dc = nullptr;
    EXPECT_EQ(surface.GetSurface()->GetDC(&dc), DD_OK);
    LOGFONTA request;
    request.lfHeight = -MulDiv(8, 96, 72);
    request.lfWeight = 400;
    std::strcpy(request.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&request);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    for (const char* at = text; *at != '\0'; ++at) {
        SIZE size;
        GetTextExtentPoint32A(dc, at, 1, &size);
        RECT cell{x, y, x + size.cx, y + size.cy};
        DrawTextA(dc, at, 1, &cell, DT_SINGLELINE);
        x += size.cx;
    }
    SelectObject(dc, old);
    DeleteObject(font);
    surface.GetSurface()->ReleaseDC(dc);
    for (int py = 0; py < surface.GetHeight(); ++py)
        for (int px = 0; px < surface.GetWidth(); ++px) {
            DWORD value = 0;
            platform::ReadPixel(surface.GetSurface(), px, py, &value);
            ink[size_t(py) * size_t(surface.GetWidth()) + size_t(px)] = value == 0xFFFF;
        }
    return ink;
}

TEST_F(TextTest, GlyphWidthsAreWhatTheSystemMeasuresForTheTextsOwnBytes)
{
    const std::unique_ptr<Font> font = MakeDefault();
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA request;
    request.lfHeight = -MulDiv(8, 96, 72);
    request.lfWeight = 400;
    std::strcpy(request.lfFaceName, "Arial");
    HFONT system = CreateFontIndirectA(&request);
    HGDIOBJ old = SelectObject(dc, system);
    int withGlyphs = 0;
    for (int code = 0; code < Font::kGlyphCount; ++code) {
        const char c = char(code);
        SIZE size;
        ASSERT_TRUE(GetTextExtentPoint32A(dc, &c, 1, &size));
        EXPECT_EQ(font->GetCharWidth(c), size.cx) << code;
        withGlyphs += size.cx > 0 ? 1 : 0;
    }
    EXPECT_GT(withGlyphs, 200);
    SIZE whole;
    ASSERT_TRUE(GetTextExtentPoint32A(dc, kSample, int(std::strlen(kSample)), &whole));
    EXPECT_EQ(font->GetStringWidth(kSample), whole.cx);
    EXPECT_EQ(font->GetHeight(), whole.cy);
    EXPECT_EQ(font->GetStringWidth(""), 0);
    EXPECT_EQ(font->GetStringWidth(nullptr), 0);
    SelectObject(dc, old);
    DeleteObject(system);
    DeleteDC(dc);
}

TEST_F(TextTest, DrawnTextLeavesOnlyItsColourOrUnchangedPixelsInAnyColour)
{
    const std::unique_ptr<Font> font = MakeDefault();
    const int width = 160, height = 24;
    std::unique_ptr<Surface> reference = Patterned(width, height);
    const std::vector<bool> expected = SystemInk(*reference, kSample, 3, 4);
    // The created colour, white, the key colour itself, and more colours than the font keeps sets for.
    std::vector<uint32_t> colours = {0xFFFF00, 0xFFFFFF, 0xFF00FF, 0x123456};
    for (uint32_t i = 1; i <= Font::kMaxColourSets + 2; ++i)
        colours.push_back(0x102030 * i);
    colours.push_back(0xFFFFFF); // again, after its set may have gone
    for (uint32_t colour : colours) {
        SCOPED_TRACE(colour);
        std::unique_ptr<Surface> target = Patterned(width, height);
        const std::vector<DWORD> before = Pixels(*target);
        EXPECT_EQ(font->DrawString(kSample, 3, 4, target.get(), colour), font->GetStringWidth(kSample));
        const std::vector<DWORD> after = Pixels(*target);
        DWORD ink = target->ColorToValue(int(colour >> 16) & 255, int(colour >> 8) & 255, int(colour) & 255, 255);
        if (colour == 0xFF00FF)
            ink ^= 1; // the key colour itself stays visible, a shade off
        for (size_t i = 0; i < after.size(); ++i) {
            if (expected[i])
                EXPECT_EQ(after[i], ink) << i % width << "," << i / width;
            else
                EXPECT_EQ(after[i], before[i]) << i % width << "," << i / width;
        }
    }
    EXPECT_GT(std::count(expected.begin(), expected.end(), true), 100);
}

TEST_F(TextTest, TextRunningOffAnEdgeIsClippedNotLost)
{
    const std::unique_ptr<Font> font = MakeDefault();
    struct Case {
        int x, y;
    };
    for (const Case& c : {Case{-7, 2}, Case{30, -5}, Case{34, 10}}) {
        SCOPED_TRACE(c.x * 100 + c.y);
        std::unique_ptr<Surface> reference = Patterned(40, 16);
        const std::vector<bool> expected = SystemInk(*reference, "WWW", c.x, c.y);
        std::unique_ptr<Surface> target = Patterned(40, 16);
        const std::vector<DWORD> before = Pixels(*target);
        font->DrawString("WWW", c.x, c.y, target.get(), 0xFFFFFF);
        const std::vector<DWORD> after = Pixels(*target);
        int ink = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i], expected[i] ? 0xFFFFu : before[i]) << i % 40 << "," << i / 40;
            ink += expected[i] ? 1 : 0;
        }
        EXPECT_GT(ink, 3);
    }
}

TEST_F(TextTest, AMissingTypefaceFileMakesNoFont)
{
    const std::filesystem::path empty = testsupport::FreshTestFolder("nofonts");
    setenv("QUENDRIL_FONT_DIR", empty.c_str(), 1);
    Font font("Arial");
    EXPECT_FALSE(font.Create(8, kYellow, kMagenta, true, 400));
    EXPECT_FALSE(font.IsCreated());
    EXPECT_TRUE(Logged("Font::Create() could not make the font Arial at 8 points"));
    std::unique_ptr<Surface> target = Patterned(20, 20);
    EXPECT_EQ(font.DrawString("A", 0, 0, target.get()), 0);
    std::filesystem::remove_all(empty);
    unsetenv("QUENDRIL_FONT_DIR");

    gRenderer.Release();
    EXPECT_FALSE(font.Create(8, kYellow, kMagenta, true, 400)); // no back buffer to be compatible with
}

TEST_F(TextTest, RendererTextsUseTheListedFontAtTheirPlacesOnce)
{
    gRenderer.AddFont("Default", MakeDefault().release());
    Font* font = gRenderer.FindFont("Default");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(gRenderer.FindFont("Other"), nullptr);
    Surface back;
    ASSERT_TRUE(gRenderer.GetBackBufferSurface(back));
    auto clear = [&back] {
        DWORD black = 0;
        back.Fill(nullptr, black);
    };
    // The bounding box of the lit pixels of the back buffer, and their one value.
    struct Box {
        int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
        std::set<DWORD> values;
    };
    auto lit = [] {
        Box box;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                DWORD value = 0;
                platform::ReadPixel(gRenderer.mBackBuffer.mSurface, x, y, &value);
                if (value == 0)
                    continue;
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
                box.values.insert(value);
            }
        return box;
    };

    clear();
    gRenderer.DrawText("\xe9t\xe9", 100, 50, "Unlisted", nullptr, 0xFFFFFF);
    EXPECT_TRUE(lit().values.empty());
    gRenderer.DrawText("\xe9t\xe9", 100, 50, "Default", nullptr, 0x00FF00);
    Box box = lit();
    EXPECT_EQ(box.values, std::set<DWORD>{0x07E0});
    EXPECT_GE(box.left, 100);
    EXPECT_LT(box.right, 100 + font->GetStringWidth("\xe9t\xe9"));
    EXPECT_GE(box.top, 50);
    EXPECT_LT(box.bottom, 50 + font->GetHeight());

    // A line placed by its owner, and one at the renderer's own place for its number.
    clear();
    gRenderer.SetTextPosition(2, 200, 300);
    gRenderer.SetText("Placed", 2, 0xFF0000);
    gRenderer.DrawPendingText();
    box = lit();
    EXPECT_EQ(box.values, std::set<DWORD>{0xF800});
    EXPECT_GE(box.left, 200);
    EXPECT_GE(box.top, 300);
    EXPECT_LT(box.bottom, 300 + font->GetHeight());
    clear();
    gRenderer.DrawPendingText(); // drawn once only
    EXPECT_TRUE(lit().values.empty());
    gRenderer.SetText("Own place", 5, 0xFFFFFF);
    gRenderer.DrawPendingText();
    box = lit();
    EXPECT_GE(box.left, 4);
    EXPECT_GE(box.top, 5 * 12 + 16);
    EXPECT_LT(box.bottom, 5 * 12 + 16 + font->GetHeight());

    gRenderer.AddFont("Default", new Font("Arial")); // replaces, and the old one goes
    EXPECT_NE(gRenderer.FindFont("Default"), font);
    gRenderer.Release();
    EXPECT_EQ(gRenderer.FindFont("Default"), nullptr);
}

} // namespace
