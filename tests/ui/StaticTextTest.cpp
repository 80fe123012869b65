// Static text on a font of solid 5x11 glyphs: sizing, style words, placement, shadows and colours.
#include <filesystem>
#include <string>
#include <vector>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tests/renderer/TextTestSupport.h"
#include "tests/support/TestFolder.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Parser.h"
#include "ui/VStaticText.h"

namespace {

namespace fs = std::filesystem;

// Checks a label's size, style bits, ink position and colours against numbers worked out from a
// font made for the purpose. SetUp writes that font as a bitmap, then builds the font manager, the
// widget manager that borrows it and a 640x480 surface. Except for the style words, which need no
// screen, the tests load a small screen description through LoadLabel and then read the label's
// fields or draw it over a flat background. Expected widths follow from the glyph width plus the
// font's spacing, so changing the glyphs means reworking the tables.
constexpr int kCell = 11;
constexpr int kGlyphWidth = 5; // every character; it advances 6

class StaticTextTest : public texttest::TextTest {
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        mFolder = testsupport::TestFolderPath("statictext");
        fs::remove_all(mFolder);
        // The font bitmap: one cell per character from 32 on, its first five columns solid.
        const int cells = 137;
        // Row by row, a single column of cells: 11 pixels wide and 11 * 137 = 1507 high. Filling
        // the first five of every row makes each glyph a solid 5x11 block, so ink can be counted.
        std::vector<imagetest::Rgba> pixels(size_t(kCell * kCell * cells), imagetest::Rgba{0, 0, 0, 255});
        for (int y = 0; y < kCell * cells; ++y)
            for (int x = 0; x < kGlyphWidth; ++x)
                pixels[size_t(y * kCell + x)] = imagetest::Rgba{128, 0, 255, 255};
        imagetest::WriteFile(mFolder / "default.bmp", imagetest::MakeBmp(kCell, kCell * cells, pixels));
        mFonts = std::make_unique<FontManager>();
        mFonts->SetFontFolder(mFolder.c_str());
        mManager = std::make_unique<uitest::TestManager>();
        // A borrowed pointer, set before Init; the fixture keeps the ownership, so the fonts must
        // outlive the manager.
        mManager->mFonts = mFonts.get();
        ASSERT_TRUE(mManager->Init());
        mTarget = std::make_unique<Surface>(640, 480);
    }

    void TearDown() override
    {
        mTarget.reset();
        mManager.reset(); // the labels give their fonts back first
        mFonts.reset();
        fs::remove_all(mFolder);
        TextTest::TearDown();
    }

    // A label defined by a screen description, as the root's only child.
    VStaticText* LoadLabel(const std::string& definition, const std::string& properties)
    {
        // The closing brace follows the properties directly, so each property line must bring its
        // own newline, the last one too.
        const std::string text =
            "VContainer Root 0 0 640 480\n{\nVStaticText " + definition + "\n{\n" + properties + "}\n}\n";
        const fs::path file = mFolder / "screen.txt";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(file) << text;
        EXPECT_TRUE(mManager->LoadScreenDescription(file.c_str()));
        // Null when there is no root or its first child is not a static text, which callers check
        // where they need to.
        return mManager->GetRoot() != nullptr ? dynamic_cast<VStaticText*>(mManager->GetRoot()->GetChild(0)) : nullptr;
    }

    fs::path mFolder;
    // Declared before the manager, so that even without the resets in TearDown it would be
    // destroyed after it.
    std::unique_ptr<FontManager> mFonts;
    std::unique_ptr<uitest::TestManager> mManager;
    std::unique_ptr<Surface> mTarget;
};

TEST_F(StaticTextTest, AnEmptyLabelTakesItsTextsSizeWhenItsFontCameFirst)
{
    struct Case {
        const char* properties;
        int width, height;
    };
    // The advance is the glyph plus the spacing, and the spacing after the last character is not
    // counted: "Hello" takes 5 * 6 - 1 = 29, and "Hi" with a spacing of 3 takes 2 * 8 - 3 = 13.
    // With no font yet, or one that can't be loaded, there is nothing to measure and the size
    // stays 0.
    const Case cases[] = {
        {".set_font default.bmp\n.set_text Hello\n", 5 * 6 - 1, kCell},
        {".set_font default.bmp 3\n.set_text Hi\n", 2 * 8 - 3, kCell},
        {".set_text Hello\n", 0, 0},
        {".set_font nosuchfont.bmp\n.set_text Hello\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        VStaticText* label = LoadLabel("Label 10 10 0 0", c.properties);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetWidth(), c.width);
        EXPECT_EQ(label->GetHeight(), c.height);
    }
    // A size given in the description wins over the text's own 29 x 11.
    VStaticText* sized = LoadLabel("Label 10 10 40 30", ".set_font default.bmp\n.set_text Hello\n");
    EXPECT_EQ(sized->GetWidth(), 40);
    EXPECT_EQ(sized->GetHeight(), 30);
}

TEST_F(StaticTextTest, StyleWordsReplaceTheirFieldAndKeepTheShadows)
{
    struct Case {
        const char* words;
        uint32_t style;
    };
    // The lowest hex digit is the horizontal placement, the next the vertical, the third the
    // shadow. A label starts at 0x33, centred both ways, and each word replaces just its own
    // digit: JUSTIFY_TOP alone gives 0x13, and of JUSTIFY_RIGHT CENTER_X the later word stays.
    // JUSTIFY_NONE clears the two lower digits but not the shadow, so 0x133 becomes 0x100. Unknown
    // words are skipped.
    const Case cases[] = {
        {"JUSTIFY_RIGHT CENTER_X", 0x33},
        {"DROP_SHADOW_1 JUSTIFY_NONE", 0x100},
        {"JUSTIFY_LEFT JUSTIFY_BOTTOM NOTAWORD DROP_SHADOW_2", 0x221},
        {"JUSTIFY_TOP", 0x13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        VStaticText label;
        EXPECT_TRUE(label.ParsePropertyLine((std::string(".set_style ") + c.words).c_str()));
        EXPECT_EQ(label.GetStyle(), c.style);
    }
    VStaticText label;
    EXPECT_TRUE(label.ParsePropertyLine(".set_text_color 255 0 0"));
    EXPECT_TRUE(label.ParsePropertyLine(".set_disabled_text_color 0 0 255"));
    // Colours are kept with red in the low byte and blue in the third.
    EXPECT_EQ(label.GetTextColor(), 0xFFu);
    EXPECT_EQ(label.GetDisabledTextColor(), 0xFF0000u);
    // An unknown property is answered with false, while a known one that lacks its argument
    // throws.
    EXPECT_FALSE(label.ParsePropertyLine(".set_nothing"));
    EXPECT_THROW(label.ParsePropertyLine(".set_text"), Parser::ReadException);
}

TEST_F(StaticTextTest, EachAlignmentPutsTheTextWhereItBelongs)
{
    constexpr DWORD kBackground = 0x1234;
    struct Case {
        const char* words;
        int width; // of the label, at (100, 50), 40 high
        RECT ink;  // of "AB": 11 x 11, or less when clipped
    };
    // Centred, the 11 x 11 ink starts at 100 + (200 - 11) / 2 = 194 and 50 + (40 - 11) / 2 = 64;
    // to the right and bottom it ends at 300 and 90. In the label 8 wide, "B" would cover 106 to
    // 111 and pass the edge at 108, so it is left out whole and the ink ends with "A" at 105. A
    // shadow widens the box right and down by its number of pixels.
    const Case cases[] = {
        {"JUSTIFY_LEFT JUSTIFY_TOP", 200, RECT{100, 50, 111, 61}},
        {"JUSTIFY_NONE", 200, RECT{100, 50, 111, 61}},
        {"CENTER_X CENTER_Y", 200, RECT{194, 64, 205, 75}},
        {"JUSTIFY_RIGHT JUSTIFY_BOTTOM", 200, RECT{289, 79, 300, 90}},
        {"CENTER_X JUSTIFY_TOP", 8, RECT{100, 50, 105, 61}}, // wider than the label: from its left edge
        {"JUSTIFY_LEFT JUSTIFY_TOP DROP_SHADOW_1", 200, RECT{100, 50, 112, 62}},
        {"JUSTIFY_LEFT JUSTIFY_TOP DROP_SHADOW_2", 200, RECT{100, 50, 113, 63}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // JUSTIFY_NONE comes first to clear the centring a label starts with, so that only the
        // case's words place the text.
        VStaticText* label =
            LoadLabel("Label 100 50 " + std::to_string(c.width) + " 40",
                      std::string(".set_font default.bmp\n.set_text AB\n.set_style JUSTIFY_NONE ") + c.words + "\n");
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(mTarget->Fill(nullptr, kBackground));
        label->Draw(mTarget.get());
        const RECT ink = uitest::InkBox(*mTarget, kBackground);
        EXPECT_EQ(ink.left, c.ink.left);
        EXPECT_EQ(ink.top, c.ink.top);
        EXPECT_EQ(ink.right, c.ink.right);
        EXPECT_EQ(ink.bottom, c.ink.bottom);
    }
}

TEST_F(StaticTextTest, DisabledLabelsDrawInTheirOwnColourAndEvent33SetsTheText)
{
    VStaticText* label = LoadLabel("Label 0 0 100 20", ".set_font default.bmp\n.set_text A\n.set_style JUSTIFY_NONE\n");
    ASSERT_NE(label, nullptr);
    struct Case {
        bool enabled;
        int r, g, b;
    };
    for (const Case& c : {Case{true, 255, 255, 255}, Case{false, 0x32, 0x32, 0x32}}) {
        SCOPED_TRACE(c.enabled);
        label->Enable(c.enabled);
        ASSERT_TRUE(mTarget->Fill(nullptr, 0x1234));
        label->Draw(mTarget.get());
        // The label sits at the surface's corner and the glyph is solid, so pixel 0 is text.
        EXPECT_EQ(uitest::Pixels(*mTarget)[0], mTarget->ColorToValue(c.r, c.g, c.b, 255));
    }
    ui::Event setText(ui::kEventSetStaticText);
    setText.mText = "New words";
    EXPECT_TRUE(label->ProcessEvent(setText));
    EXPECT_EQ(label->GetText(), "New words");
    // False here does not mean ignored: the value is stored all the same.
    EXPECT_FALSE(label->ProcessEvent(ui::Event(ui::kEventSetValue, 7)));
    EXPECT_EQ(label->GetValue(), 7);
}

// The drawn text follows the label's text and state at once, however often it was drawn before.
TEST_F(StaticTextTest, ALabelWhoseTextChangesIsDrawnAnew)
{
    VStaticText* label = LoadLabel("Label 0 0 100 20", ".set_font default.bmp\n.set_text A\n.set_style JUSTIFY_NONE\n");
    ASSERT_NE(label, nullptr);
    struct Case {
        const char* text;
        bool enabled;
        int inked; // text-coloured pixels of the first row: five for each character
        DWORD colour;
    };
    const DWORD white = mTarget->ColorToValue(255, 255, 255, 255);
    const DWORD grey = mTarget->ColorToValue(0x32, 0x32, 0x32, 255);
    // One label goes through these in order, so each case starts from what the one before left: an
    // unchanged redraw, longer and shorter texts, a change of state alone, of both, and an empty
    // text between two others. Going from "ABCD" to "A", a stale drawing would count 20 instead of
    // 5.
    const Case cases[] = {
        {"AB", true, 10, white},  {"AB", true, 10, white}, {"ABCD", true, 20, white},
        {"A", true, 5, white},    {"A", false, 5, grey},   {"ABC", false, 15, grey},
        {"ABC", true, 15, white}, {"", true, 0, white},    {"AB", true, 10, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.enabled ? " enabled" : " disabled"));
        label->SetText(c.text);
        label->Enable(c.enabled);
        ASSERT_TRUE(mTarget->Fill(nullptr, 0x1234));
        label->Draw(mTarget.get());
        const std::vector<DWORD> pixels = uitest::Pixels(*mTarget);
        int inked = 0;
        for (int x = 0; x < 100; ++x)
            inked += pixels[size_t(x)] == c.colour ? 1 : 0;
        EXPECT_EQ(inked, c.inked);
    }
}

} // namespace
