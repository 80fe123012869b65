// The special action button's caption at its bottom-left, drawn with the toolkit's test font
// (every glyph a solid 5x11 block advancing 6).
#include <gtest/gtest.h>

#include "screens/InGameButtons.h"
#include "tests/ui/WidgetTestSupport.h"

namespace screentest {
namespace {

class SpecialActionCaptionTest : public widgettest::WidgetTest {
protected:
    static constexpr int kLeft = 400, kTop = 400, kWidth = 40, kHeight = 30;
    // The caption's first row: top + height - font height - 2.
    static constexpr int kTextTop = kTop + kHeight - widgettest::kCell - 2;

    void SetUp() override
    {
        WidgetTest::SetUp();
        mButton = new SpecialActionBtn;
        mButton->Init();
        ASSERT_TRUE(mButton->ParsePropertyLine(".set_font default.bmp"));
        ASSERT_NE(mButton->GetFont(), nullptr);
        mButton->SetPosition(kLeft, kTop);
        mButton->SetSize(kWidth, kHeight);
        mPanel->AddChild(mButton);
    }
    // The glyph cells written on the caption's rows: which of the columns from left + 4 on carry
    // the colour.
    int LitGlyphs(DWORD color)
    {
        int lit = 0;
        for (int glyph = 0; glyph < 8; ++glyph) {
            const int x = kLeft + 4 + 6 * glyph;
            if (x >= mTarget->GetWidth() || PixelAt(x, kTextTop) != color)
                break;
            ++lit;
        }
        return lit;
    }

    SpecialActionBtn* mButton = nullptr; // the panel's child
};

TEST_F(SpecialActionCaptionTest, TheCaptionSitsAtTheBottomLeftInTheStatesColour)
{
    ASSERT_NE(mButton->GetTextColor(), mButton->GetPressedColor());
    const DWORD text = Value(mButton->GetTextColor());
    const DWORD pressed = Value(mButton->GetPressedColor());
    struct Case {
        const char* what;
        const char* text;
        const char* text2;
        uint32_t style;
        bool on; // a toggle in state 1
        DWORD color;
        int glyphs; // drawn from left + 4 on
    };
    const Case cases[] = {
        {"plain", "Go", "", 0, false, text, 2},
        {"a toggle that is on shows its second text", "Go", "Fire", VButton::kToggle, true, pressed, 4},
        {"on, without a second text", "Go", "", VButton::kToggle, true, pressed, 2},
        {"off", "Go", "Fire", VButton::kToggle, false, text, 2},
        {"cut at the button's width", "Abcdefghij", "", 0, false, text, 6},
        {"EMPTY draws nothing", "Go", "", VButton::kEmpty, false, text, 0},
        {"no caption", "", "", 0, false, text, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No face or fill: a pressed button's fill is its caption's colour.
        mButton->SetStyle(c.style | VButton::kNoBackground);
        mButton->SetText(c.text);
        mButton->SetText2(c.text2);
        mButton->SetAttributes(VComponent::kPressed, false);
        if (c.on)
            mButton->SetAttributes(VComponent::kPressed, true);
        mButton->RequestRedraw();
        DrawScreen();
        EXPECT_EQ(LitGlyphs(c.color), c.glyphs);
        // Nothing above, below or left of the caption's cells, nothing past the button's edge.
        EXPECT_NE(PixelAt(kLeft + 4, kTextTop - 1), c.color);
        EXPECT_NE(PixelAt(kLeft + 4, kTextTop + widgettest::kCell), c.color);
        EXPECT_NE(PixelAt(kLeft + 3, kTextTop + 5), c.color);
        EXPECT_NE(PixelAt(kLeft + kWidth, kTextTop + 5), c.color);
        if (c.glyphs > 0) {
            EXPECT_EQ(PixelAt(kLeft + 4, kTextTop + widgettest::kCell - 1), c.color);
        }
    }
}

} // namespace
} // namespace screentest
