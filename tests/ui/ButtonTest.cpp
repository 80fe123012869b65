// Buttons on the fixture screen: toggles, presses dragged off and back, style words, faces, labels,
// click sounds and radio groups.
#include <string>

#include "tests/ui/WidgetTestSupport.h"
#include "ui/Parser.h"

namespace {

using widgettest::WidgetTest;

// Each button is clicked twice and its state read after both clicks, because one click cannot tell
// a latch from a flip: both rows are on after the first.
TEST_F(WidgetTest, TogglesLatchAndReportOnlyPresses)
{
    struct Case {
        const char* name;
        int x;
        bool onAfterFirst, onAfterSecond;
    };
    // A plain toggle stays on; with BUTTON_RADIO each click flips it.
    for (const Case& c : {Case{"Toggle", 100, true, true}, Case{"RadioB", 210, true, false}}) {
        SCOPED_TRACE(c.name);
        auto* button = Find<VButton>(c.name);
        ASSERT_NE(button, nullptr);
        Click(c.x, 20);
        EXPECT_EQ(button->IsOn(), c.onAfterFirst);
        Click(c.x, 20);
        EXPECT_EQ(button->IsOn(), c.onAfterSecond);
        // The second click on Toggle changes no state but still counts as a press. Counts are kept
        // by widget name, so the rows do not add up.
        EXPECT_EQ(mPanel->Count(ui::kEventPressed, c.name), 2);
        EXPECT_EQ(mPanel->Count(ui::kEventClicked, c.name), 0);
    }
    // The label of an on toggle is its second text.
    auto* toggle = Find<VButton>("Toggle");
    toggle->SwapTexts();
    EXPECT_EQ(toggle->GetText(), "On");
    EXPECT_EQ(toggle->GetText2(), "Off");
}

TEST_F(WidgetTest, APressDraggedOffIsCancelledAndComesBackWhileTheButtonIsHeld)
{
    auto* push = Find<VButton>("Push");
    ASSERT_NE(push, nullptr);
    // The key state is set apart from the mouse messages and stays down through the whole drag, so
    // the button counts as held when the cursor returns.
    platform::SetKeyDown(VK_LBUTTON, true);
    Send(WM_MOUSEMOVE, 20, 20);
    Send(WM_LBUTTONDOWN, 20, 20);
    EXPECT_TRUE(push->TestAttributes(VComponent::kPressed));
    // Push covers x from 10 and y from 10, 60 by 20 pixels, so 400, 400 is well outside it.
    Send(WM_MOUSEMOVE, 400, 400);
    EXPECT_FALSE(push->TestAttributes(VComponent::kPressed));
    Send(WM_MOUSEMOVE, 20, 20);
    EXPECT_TRUE(push->TestAttributes(VComponent::kPressed));
    EXPECT_EQ(push->GetState(), VButton::kStatePressed);
    Send(WM_MOUSEMOVE, 400, 400);
    Send(WM_LBUTTONUP, 400, 400);
    platform::SetKeyDown(VK_LBUTTON, false);
    EXPECT_FALSE(push->TestAttributes(VComponent::kPressed));
    // Coming back restored the pressed look without a second press event, and the release outside
    // gave no click.
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "Push"), 1);
    EXPECT_EQ(mPanel->Count(ui::kEventClicked, "Push"), 0);

    // Released on the button: event 24, and highlighted again where the cursor still is.
    platform::SetCursorPosition(20, 20);
    Click(20, 20);
    EXPECT_EQ(mPanel->Count(ui::kEventClicked, "Push"), 1);
    EXPECT_EQ(push->GetState(), VButton::kStateHighlighted);
}

TEST_F(WidgetTest, PropertyLinesSetStyleBitsAndHotkeys)
{
    VButton button;
    button.Init();
    // An unknown word is skipped and the line still succeeds; the two known words give 0x40 | 0x01
    // = 0x41.
    EXPECT_TRUE(button.ParsePropertyLine(".set_style BUTTON_TOGGLE NOTAWORD TEXT_AS_LABEL"));
    EXPECT_EQ(button.GetStyle(), 0x41u);
    // A further style line adds to the bits already set: 0x41 | 0x80 = 0xC1.
    EXPECT_TRUE(button.ParsePropertyLine(".set_style EMPTY"));
    EXPECT_EQ(button.GetStyle(), 0xC1u);
    // An unknown property is answered with false, but a known one with too few values throws.
    EXPECT_FALSE(button.ParsePropertyLine(".set_nothing 1"));
    EXPECT_THROW(button.ParsePropertyLine(".set_text_color 1 2"), Parser::ReadException);

    struct Case {
        const char* line;
        const char* text;
        char hotkey;
        int position;
    };
    // The position indexes the text after the '~' is removed: in "Fi~le" the mark sits at 2, and
    // so does 'l' in "File". No hotkey is 0 with position -1.
    const Case cases[] = {
        {".set_text ~Hello", "Hello", 'H', 0},
        {".set_text Fi~le", "File", 'l', 2},
        {".set_text Menu~", "Menu~", 0, -1}, // a last '~' marks nothing
        {".set_text \"Two words\"", "Two words", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new button for each row keeps an earlier hotkey from reaching the rows that expect
        // none.
        VButton labelled;
        labelled.Init();
        EXPECT_TRUE(labelled.ParsePropertyLine(c.line));
        EXPECT_EQ(labelled.GetText(), c.text);
        EXPECT_EQ(labelled.GetHotkeyChar(), c.hotkey);
        EXPECT_EQ(labelled.GetHotkeyPos(), c.position);
    }
}

TEST_F(WidgetTest, FacesShowTheFrameOfTheStateAndPlainButtonsFillItsColour)
{
    auto* face = Find<VButton>("Face");
    ASSERT_NE(face, nullptr);
    struct Step {
        uint32_t bit;
        bool on;
        int frame;
    };
    // Bits set by earlier steps stay set, so the steps also check precedence: pressed wins over
    // highlighted, and disabled wins over both.
    for (const Step& step : {Step{0, false, 0}, Step{VComponent::kHighlighted, true, 1},
                             Step{VComponent::kPressed, true, 2}, Step{VComponent::kEnabled, false, 3}}) {
        SCOPED_TRACE(step.frame);
        if (step.bit != 0)
            face->SetAttributes(step.bit, step.on);
        DrawScreen();
        EXPECT_EQ(PixelAt(260, 15), Value(kFrames[step.frame]));
        EXPECT_EQ(PixelAt(289, 29), Value(kFrames[step.frame]));
    }

    // Without a face: the state's colour, or nothing at all with NO_BACKGROUND.
    auto* toggle = Find<VButton>("Toggle");
    toggle->Enable(false);
    EXPECT_EQ(toggle->GetState(), VButton::kStateDisabled);
    DrawScreen();
    EXPECT_EQ(PixelAt(85, 15), Value(toggle->GetDisableColor()));
    // The toggle is still disabled here, so the same pixel changes from the disabled colour to the
    // screen behind it through the style bit alone.
    toggle->SetStyle(toggle->GetStyle() | VButton::kNoBackground);
    DrawScreen();
    EXPECT_EQ(PixelAt(85, 15), kBackground);
}

TEST_F(WidgetTest, TheLabelIsCentredInTheTextColour)
{
    auto* push = Find<VButton>("Push");
    ASSERT_NE(push->GetFont(), nullptr);
    EXPECT_EQ(push->GetText(), "Push");
    DrawScreen();
    // "Push" is 23 pixels wide: x = 10 + (60 - 23) / 2; y = 10 + 20 / 2 - 11 / 2.
    EXPECT_EQ(PixelAt(28, 15), Value(push->GetTextColor()));
    EXPECT_EQ(PixelAt(27, 15), Value(push->GetBackgroundColor()));
    EXPECT_EQ(PixelAt(28, 14), Value(push->GetBackgroundColor()));
}

TEST_F(WidgetTest, ClicksSoundAtTheInterfaceVolumeUnlessTheMetaKeyIsDown)
{
    mManager->SetUISoundVolume(0.25f);
    Click(20, 20);
    Click(100, 20); // no sound of its own
    ASSERT_EQ(mManager->mSounds.mPlayed.size(), 1u);
    EXPECT_EQ(mManager->mSounds.mPlayed[0].first, "click.wav");
    EXPECT_FLOAT_EQ(mManager->mSounds.mPlayed[0].second, 0.25f);
    // Choosing the meta key does not hold it down; the key message that follows does. The next
    // click is then silent but still reported as a press.
    mManager->SetMetaKey(VK_SHIFT);
    Key(WM_KEYDOWN, VK_SHIFT);
    Click(20, 20);
    EXPECT_EQ(mManager->mSounds.mPlayed.size(), 1u);
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "Push"), 2);
}

TEST_F(WidgetTest, AToggleFollowsItsRadioGroupsSlotButAClickDoesNotMoveIt)
{
    auto* a = Find<VButton>("RadioA");
    auto* b = Find<VButton>("RadioB");
    auto* push = Find<VButton>("Push");
    // The group number is read from the button, since the test only relies on it being at least
    // kFirstRadioGroup.
    const int group = a->GetRadioGroup();
    ASSERT_GE(group, WidgetManager::kFirstRadioGroup);
    ASSERT_EQ(b->GetRadioGroup(), group);
    // The group's first holder is the button that added it.
    EXPECT_EQ(mManager->GetSlot(group), a);
    EXPECT_TRUE(a->IsOn());
    EXPECT_FALSE(b->IsOn());
    // Changing the slot's holder updates both toggles: the new holder goes on and the old one off.
    mManager->SetSlot(b, group);
    EXPECT_FALSE(a->IsOn());
    EXPECT_TRUE(b->IsOn());
    // The click latches RadioA by itself. The slot still holds RadioB, so both are on at once
    // until the slot is set again.
    Click(160, 20);
    EXPECT_TRUE(a->IsOn());
    EXPECT_TRUE(b->IsOn());
    EXPECT_EQ(mManager->GetSlot(group), b);
    // Other buttons ignore group slots.
    push->SetRadioGroup(group);
    // Push becomes the holder without looking pressed, yet RadioB goes off because it no longer
    // holds the slot.
    mManager->SetSlot(push, group);
    EXPECT_FALSE(push->TestAttributes(VComponent::kPressed));
    EXPECT_FALSE(b->IsOn());
}

} // namespace
