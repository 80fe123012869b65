// Bitmap fonts on a generated font bitmap: glyph widths and mapping, clipping and the line and column
// limits, colours and stray pixels, short or narrow bitmaps, the manager's slots and counts, the
// glyphs a slot's users share and the captions kept as drawn.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "platform/DirectDraw.h"
#include "tests/support/TestFolder.h"
#include "TextTestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCell = 11;

// The glyph of character 32 + g is g % 10 columns wide (from column 1), rows 1 to 9 of its cell, in
// the marker colour; 'A' also has a stray grey pixel in column 8.
int GlyphWidth(int g)
{
    return g % 10;
}

bool GlyphPixel(int g, int x, int y)
{
    return x >= 1 && x <= GlyphWidth(g) && y >= 1 && y <= 9;
}

// A 24-bit bottom-up BMP of width x height with the glyph strip drawn in it.
void WriteFontBitmap(const fs::path& path, int width, int height)
{
    const uint32_t pitch = (uint32_t(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> file(54 + size_t(pitch) * size_t(height), 0);
    auto put32 = [&file](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    file[26] = 1;
    file[28] = 24;
    put32(34, pitch * uint32_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = &file[54 + size_t(height - 1 - y) * pitch + size_t(x) * 3];
            const int g = y / kCell, row = y % kCell;
            if (GlyphPixel(g, x, row)) {
                pixel[0] = 255, pixel[1] = 0, pixel[2] = 128; // blue, green, red
            } else if (g == 'A' - 32 && x == 8 && row == 5) {
                pixel[0] = pixel[1] = pixel[2] = 100;
            }
        }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

class BitmapFontTest : public texttest::TextTest {
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        mFolder = testsupport::FreshTestFolder("bitmapfont");
        mManager.SetFontFolder(mFolder.c_str());
    }
    void TearDown() override
    {
        mManager.ReleaseAll();
        TextTest::TearDown();
        fs::remove_all(mFolder);
    }

    // The default font on a freshly written 11 x 1496 bitmap (136 cells).
    BitmapFont* DefaultFont(int width = kCell, int height = 1496)
    {
        WriteFontBitmap(mFolder / "default.bmp", width, height);
        return mManager.Get(0);
    }

    // The mask of pixels a draw changed, and whether every changed pixel took the ink value.
    static std::vector<bool> Changed(const std::vector<DWORD>& before, const std::vector<DWORD>& after, DWORD ink)
    {
        std::vector<bool> changed(before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            changed[i] = before[i] != after[i];
            if (changed[i]) {
                EXPECT_EQ(after[i], ink) << i;
            }
        }
        return changed;
    }

    fs::path mFolder;
    FontManager mManager;
};

TEST_F(BitmapFontTest, WidthsFollowTheGlyphsAndTheCharacterMapping)
{
    BitmapFont* font = DefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetGlyphCount(), 136);
    EXPECT_EQ(font->GetCellHeight(), 11);
    EXPECT_EQ(font->GetWidestGlyph(), 9);
    struct Case {
        char c;
        int width;
    };
    // clang-format off
    const Case cases[] = {
        {' ', 1},     {'!', 2},     {'A', 9},      {'~', 5},     {'\x7f', 6}, // 'A' is widened by its stray pixel
        {'\xe9', 9},  {'\xc7', 7},  {'\xdf', 4},   {'\x9c', 10}, // e acute and C cedilla at 130 and 128, sharp s as s, oe as o
        {'\x80', 1},  {'\xa7', 1},  {'\xbf', 0},   {'\x1f', 0},  {'\0', 0}, // others blank; 168 is past the strip
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(font->GetCharWidth(c.c), c.width) << int(static_cast<unsigned char>(c.c));
    EXPECT_EQ(font->GetStringWidth("!"), 1); // no spacing after the last character
    EXPECT_EQ(font->GetStringWidth("!!"), 3);
    EXPECT_EQ(font->GetStringWidth(""), 0);
    EXPECT_EQ(font->GetStringWidth(nullptr), 0);
    EXPECT_EQ(font->GetVerticalStringHeight("abc"), 36);
    font->Release();
    delete font;
}

TEST_F(BitmapFontTest, TextEndsAtTheFirstCharacterPastTheWidthAndStaysInItsLimits)
{
    BitmapFont* font = DefaultFont();
    ASSERT_NE(font, nullptr);
    const int ox = 20, oy = 5;
    // 'B' is 4 wide and advances 5: the third starts at 10 and needs 14.
    struct Case {
        const char* text;
        int maxWidth, maxHeight;
        int drawn;  // width returned
        int glyphs; // whole 'B' glyphs expected
        int rows;   // glyph rows visible
    };
    const Case cases[] = {
        {"BBB", 13, 20, 9, 2, 9},
        {"BBB", 14, 20, 14, 3, 9},
        {"BBB", 100, 5, 14, 3, 4},
        {"BB\x01"
         "B",
         100, 20, 9, 2, 9},
        {"BBB", 3, 20, 0, 0, 0},
        {"", 100, 20, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.maxWidth) + " " + std::to_string(c.maxHeight));
        std::unique_ptr<Surface> target = Patterned(60, 30);
        const std::vector<DWORD> before = Pixels(*target);
        EXPECT_EQ(font->DrawString(c.text, ox, oy, c.maxWidth, c.maxHeight, target.get(), 0xFFFFFF, 7), c.drawn);
        const std::vector<bool> changed = Changed(before, Pixels(*target), 0xFFFF);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x) {
                const int gx = x - ox, gy = y - oy;
                const bool ink = gx >= 0 && gx < 5 * c.glyphs && gx % 5 < 4 && gy >= 1 && gy <= c.rows;
                EXPECT_EQ(changed[size_t(y) * 60 + size_t(x)], ink) << x << "," << y;
            }
    }

    // A width past the line buffer's is held to 640: 'I' advances 2, so 320 of them fit.
    std::unique_ptr<Surface> wide = Patterned(700, 20);
    EXPECT_EQ(font->DrawString(std::string(400, 'I').c_str(), 0, 0, 100000, 100, wide.get(), 0xFFFFFF), 639);
    // Columns the same for the vertical limit of 480: 40 cells of 11 and a gap of 1.
    std::unique_ptr<Surface> tall = Patterned(20, 600);
    const std::vector<DWORD> before = Pixels(*tall);
    EXPECT_EQ(font->DrawVerticalString(std::string(100, 'B').c_str(), 0, 0, 100000, 100000, tall.get(), 0xFFFFFF, 1),
              480);
    const std::vector<bool> changed = Changed(before, Pixels(*tall), 0xFFFF);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 20; ++x) {
            const int cell = y / 12, row = y % 12;
            const bool ink = cell < 40 && x >= 1 && x <= 4 && row >= 1 && row <= 9; // the whole cell, gaps clear
            EXPECT_EQ(changed[size_t(y) * 20 + size_t(x)], ink) << x << "," << y;
        }
    font->Release();
    delete font;
}

TEST_F(BitmapFontTest, GlyphsTakeTheColourAndMappedLettersTheirPlaces)
{
    BitmapFont* font = DefaultFont();
    ASSERT_NE(font, nullptr);
    struct Case {
        const char* text;
        uint32_t colour;
        DWORD ink;
        int width; // of the one glyph drawn
    };
    const Case cases[] = {
        {"A", 0xFFFFFF, 0xFFFF, 8},    // the stray pixel widens 'A' but is not drawn
        {"\xe9", 0x00FF00, 0x07E0, 8}, // glyph 130
        {"\xdf", 0xFF0000, 0xF800, 3}, // drawn as 's'
        {"!", 0x000000, 0x0001, 1},    // black would be keyed away: a shade off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<Surface> target = Patterned(30, 20);
        const std::vector<DWORD> before = Pixels(*target);
        EXPECT_EQ(font->DrawString(c.text, 4, 3, 100, 100, target.get(), c.colour), c.width);
        const std::vector<bool> changed = Changed(before, Pixels(*target), c.ink);
        const int glyphWidth = c.text[0] == 'A' ? 3 : c.width;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                EXPECT_EQ(changed[size_t(y) * 30 + size_t(x)], x >= 4 && x < 4 + glyphWidth && y >= 4 && y <= 12)
                    << x << "," << y;
    }
    font->Release();
    delete font;
}

TEST_F(BitmapFontTest, ABitmapGivesOnlyTheGlyphsItHolds)
{
    struct Case {
        int width, height;
        int glyphs; // -1: no font
        int widthOfTilde;
    };
    const Case cases[] = {
        {11, 1496, 136, 5}, {11, 100, 9, 0}, {11, 2000, 137, 5}, {3, 1496, 136, 3}, {11, 5, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        BitmapFont* font = DefaultFont(c.width, c.height);
        if (c.glyphs < 0) {
            EXPECT_EQ(font, nullptr);
            EXPECT_EQ(mManager.GetReferenceCount(0), 0);
            continue;
        }
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetGlyphCount(), c.glyphs);
        EXPECT_EQ(font->GetCharWidth('~'), c.widthOfTilde);
        std::unique_ptr<Surface> target = Patterned(100, 20);
        font->DrawString("~~~ !~", 0, 0, 100, 20, target.get(), 0xFFFFFF);
        font->DrawVerticalString("~~~", 0, 0, 20, 100, target.get(), 0xFFFFFF, 1);
        font->Release();
        delete font;
        EXPECT_EQ(mManager.GetReferenceCount(0), 0);
    }
}

TEST_F(BitmapFontTest, TheManagerCountsUsersAndSlotsShareTheirBitmap)
{
    EXPECT_EQ(mManager.FindFont("DEFAULT.BMP"), 0);
    EXPECT_EQ(mManager.FindFont("impact24.bmp"), 11);
    EXPECT_EQ(mManager.FindFont("nothing.bmp"), -1);
    EXPECT_EQ(mManager.FindFont(nullptr), -1);
    EXPECT_EQ(mManager.Get(-1), nullptr);
    EXPECT_EQ(mManager.Get(17), nullptr);
    EXPECT_EQ(mManager.Get(1), nullptr); // ocrb10.bmp is not there
    EXPECT_TRUE(Logged("FontManager: could not load the font bitmap ocrb10.bmp"));

    BitmapFont* first = DefaultFont();
    ASSERT_NE(first, nullptr);
    BitmapFont* shared = mManager.Get(12); // default.bmp too
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetSlot(), 12);
    EXPECT_EQ(mManager.GetReferenceCount(0), 1);
    EXPECT_EQ(mManager.GetReferenceCount(12), 1);

    // Slot 0 lets go, slot 12 still uses the bitmap: a new font on slot 12 is made from it.
    first->Release();
    delete first;
    EXPECT_EQ(mManager.GetReferenceCount(0), 0);
    BitmapFont* again = mManager.Get(12);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCharWidth('B'), 5);
    EXPECT_EQ(mManager.GetReferenceCount(12), 2);

    // A display reset: every count goes to 0 and stays there as the old fonts let go.
    mManager.ReleaseAll();
    EXPECT_EQ(mManager.GetReferenceCount(12), 0);
    shared->Release();
    again->Release();
    EXPECT_EQ(mManager.GetReferenceCount(12), 0);
    mManager.Release(12);
    EXPECT_EQ(mManager.GetReferenceCount(12), 0);
    // Fonts outlive the bitmap they were made from.
    std::unique_ptr<Surface> target = Patterned(20, 20);
    EXPECT_EQ(shared->DrawString("B", 0, 0, 20, 20, target.get(), 0xFFFFFF), 0); // released: draws nothing
    delete shared;
    delete again;
    BitmapFont* reloaded = mManager.Get(0);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->DrawString("B", 0, 0, 20, 20, target.get(), 0xFFFFFF), 4);
    reloaded->Release();
    delete reloaded;
}

} // namespace

namespace {

// A font of the manager, deleted with its Release.
struct Held {
    explicit Held(BitmapFont* font) : font(font) {}
    ~Held()
    {
        if (font != nullptr) {
            font->Release();
            delete font;
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    BitmapFont* operator->() const { return font; }
    BitmapFont* font;
};

TEST_F(BitmapFontTest, TheUsersOfASlotShareItsGlyphsAndKeepTheirOwnSpacingAndColour)
{
    Held first(DefaultFont());
    ASSERT_NE(first.font, nullptr);
    const int objects = platform::LiveDisplayObjects();
    std::vector<std::unique_ptr<Held>> more;
    for (int i = 0; i < 20; ++i) {
        more.push_back(std::make_unique<Held>(mManager.Get(0)));
        ASSERT_NE(more.back()->font, nullptr);
    }
    // No copy of the bitmap and no buffers of their own.
    EXPECT_EQ(platform::LiveDisplayObjects(), objects);
    EXPECT_EQ(mManager.GetReferenceCount(0), 21);

    // Spacing and pitch are each user's own.
    const int width = first->GetStringWidth("ABC");
    more[0]->font->mCharacterSpacing = 5;
    more[1]->font->mFixedPitch = 1;
    EXPECT_EQ(first->GetStringWidth("ABC"), width);
    EXPECT_EQ(more[0]->font->GetStringWidth("ABC"), width + 8);
    EXPECT_EQ(more[2]->font->GetStringWidth("ABC"), width);

    // A draw in one colour by one user leaves nothing behind for the next.
    std::unique_ptr<Surface> alone = Patterned(100, 20);
    first->DrawString("ABC", 3, 2, 100, 20, alone.get(), 0xFF0000);
    std::unique_ptr<Surface> after = Patterned(100, 20);
    more[0]->font->SetColor(0x00FF00);
    more[0]->font->DrawString("ABCDEFG", 0, 0, 100, 20, after.get(), 0x00FF00);
    more[1]->font->DrawVerticalString("AB", 0, 0, 20, 100, after.get(), 0x0000FF, 1);
    std::unique_ptr<Surface> again = Patterned(100, 20);
    first->DrawString("ABC", 3, 2, 100, 20, again.get(), 0xFF0000);
    EXPECT_EQ(Pixels(*again), Pixels(*alone));

    // The glyphs go with the last user.
    more.clear();
    EXPECT_EQ(mManager.GetReferenceCount(0), 1);
    EXPECT_EQ(first->DrawString("ABC", 3, 2, 100, 20, again.get(), 0xFF0000), width);
}

// A kept caption draws what DrawString draws, through every change of what it is asked for.
TEST_F(BitmapFontTest, ACaptionDrawsWhatTheTextDrawsAndFollowsEveryChange)
{
    Held font(DefaultFont());
    Held other(mManager.Get(0));
    ASSERT_NE(font.font, nullptr);
    ASSERT_NE(other.font, nullptr);
    struct Step {
        const char* text;
        int x, y, maxWidth, maxHeight;
        uint32_t colour;
        int spacing; // of the font drawing
        bool byOther;
    };
    const Step steps[] = {
        {"Move", 4, 3, 100, 20, 0xFFFFFF, 1, false},   {"Move", 4, 3, 100, 20, 0xFFFFFF, 1, false}, // kept
        {"Move", -3, 15, 100, 20, 0xFFFFFF, 1, false}, // moved and clipped: kept
        {"Mova", 4, 3, 100, 20, 0xFFFFFF, 1, false},   // the text
        {"Mov", 4, 3, 100, 20, 0xFFFFFF, 1, false},    {"Mov", 4, 3, 100, 20, 0x000000, 1, false}, // the colour
        {"Mov", 4, 3, 12, 20, 0x000000, 1, false},                                             // the width it may take
        {"Mov", 4, 3, 100, 6, 0x000000, 1, false},                                             // the height
        {"Mov", 4, 3, 100, 20, 0x000000, 3, false},                                            // the spacing
        {"Mov", 4, 3, 100, 20, 0x000000, 1, true},                                             // another font
        {"12", 4, 3, 100, 20, 0x35EDFF, 1, true},      {"", 4, 3, 100, 20, 0x35EDFF, 1, true}, // nothing
        {"12", 4, 3, 100, 20, 0x35EDFF, 1, true},      {"\x1f", 4, 3, 100, 20, 0x35EDFF, 1, true}, // not in the font
        {"109", 4, 3, 100, 20, 0x35EDFF, 1, true},
    };
    FontCaption caption;
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(index++) + ": " + step.text);
        BitmapFont* drawing = step.byOther ? other.font : font.font;
        drawing->mCharacterSpacing = step.spacing;
        std::unique_ptr<Surface> expected = Patterned(60, 24);
        std::unique_ptr<Surface> drawn = Patterned(60, 24);
        const int width =
            drawing->DrawString(step.text, step.x, step.y, step.maxWidth, step.maxHeight, expected.get(), step.colour);
        EXPECT_EQ(drawing->DrawCaption(caption, step.text, step.x, step.y, step.maxWidth, step.maxHeight, drawn.get(),
                                       step.colour),
                  width);
        EXPECT_EQ(Pixels(*drawn), Pixels(*expected));
    }
}

} // namespace
