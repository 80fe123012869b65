// Text button boxes and drop-down lists: scrolling, selection drawn on top, entries, wrapped texts,
// rows by name, and the drop-down's opening, choosing, items, drawing order and pictures.
#include <string>

#include "tests/ui/WidgetTestSupport.h"

namespace {

using widgettest::WidgetTest;

// A box of `rows` 3-pixel-wide rows with the test font and no slider.
std::unique_ptr<VTextBtnBox> MakeBox(int rows, int rowWidth)
{
    auto box = std::make_unique<VTextBtnBox>();
    box->Init();
    box->SetSize(rowWidth, rows * 20);
    for (int row = 0; row < rows; ++row) {
        auto* button = uitest::Make<VButton>(("TextBtn" + std::to_string(row + 1)).c_str(), 0, row * 20, rowWidth, 20);
        EXPECT_TRUE(button->ParsePropertyLine(".set_font default.bmp"));
        box->AddChild(button);
    }
    box->ApplyColorKey();
    return box;
}

class ListTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mList = Find<VTextBtnBox>("List");
        mChoice = Find<VDropDownListBox>("Choice");
        ASSERT_NE(mList, nullptr);
        ASSERT_NE(mChoice, nullptr);
        ASSERT_EQ(mList->GetButtonCount(), 5);
        ASSERT_NE(mList->GetSlider(), nullptr);
    }

    void Fill(int count)
    {
        for (int i = 0; i < count; ++i)
            mList->AddEntry(("Entry " + std::to_string(i)).c_str());
    }

    VTextBtnBox* mList = nullptr;
    VDropDownListBox* mChoice = nullptr;
};

TEST_F(ListTest, NewEntriesScrollIntoViewOverARangeToTwoBeforeTheEnd)
{
    Fill(7);
    EXPECT_EQ(mList->GetTop(), 2);
    EXPECT_EQ(mList->GetSlider()->GetMinimum(), 0);
    EXPECT_EQ(mList->GetSlider()->GetMaximum(), 5);
    EXPECT_EQ(mList->GetButtonText(0), "Entry 2");
    EXPECT_EQ(mList->GetButtonText(4), "Entry 6");
    EXPECT_EQ(mList->CountFilledRows(), 5);
    mList->SetEntryText(6, "Last");
    mList->SetEntryText(7, "Nothing");
    EXPECT_EQ(mList->GetButtonText(4), "Last");
    mList->Clear();
    EXPECT_EQ(mList->GetEntryCount(), 0);
    EXPECT_EQ(mList->FindFirstEmpty(), 0);
}

TEST_F(ListTest, ScrollToSelectsTheEntryAndTheSliderPlacesTheTop)
{
    Fill(20);
    mList->ScrollTo(3);
    EXPECT_EQ(mList->GetTop(), 3);
    EXPECT_EQ(mList->GetSlider()->GetValue(), 3);
    EXPECT_EQ(mList->GetSelectedEntry(), 3);
    EXPECT_EQ(mList->GetSelectedIndex(), 0);
    EXPECT_EQ(mList->GetSelectedText(), "Entry 3");
    mList->ScrollTo(20);
    EXPECT_EQ(mList->GetSelectedEntry(), 3);
    mList->ClearSelection();
    EXPECT_EQ(mList->GetSelectedEntry(), -1);
    EXPECT_EQ(mList->GetSelectedText(), "");
}

// Whatever the rows, the entries and the slider, the entry scrolled to lands in one of the box's
// rows, which is shown pressed and gives the entry as the choice.
TEST_F(ListTest, TheEntryScrolledToIsShownInARowAndChosen)
{
    struct Case {
        const char* label;
        int rows;
        int entries;
        bool slider;
    };
    for (const Case& c :
         {Case{"three rows", 3, 10, false}, Case{"four rows", 4, 6, false}, Case{"four rows, twelve", 4, 12, false},
          Case{"five rows and a slider", 5, 20, true}, Case{"one row", 1, 4, false}}) {
        std::unique_ptr<VTextBtnBox> own = c.slider ? nullptr : MakeBox(c.rows, 100);
        VTextBtnBox* box = c.slider ? mList : own.get();
        box->Clear();
        for (int i = 0; i < c.entries; ++i)
            box->AddEntry(("Entry " + std::to_string(i)).c_str());
        for (int entry : {c.entries - 1, 0, c.entries / 2, c.rows, c.entries - 2}) {
            SCOPED_TRACE(std::string(c.label) + ", entry " + std::to_string(entry));
            box->ScrollTo(entry);
            const int row = entry - box->GetTop();
            ASSERT_GE(row, 0);
            ASSERT_LT(row, c.rows);
            EXPECT_EQ(box->GetSelectedEntry(), entry);
            EXPECT_EQ(box->GetSelectedIndex(), row);
            EXPECT_EQ(box->GetSelectedText(), ("Entry " + std::to_string(entry)).c_str());
            for (int other = 0; other < c.rows; ++other)
                EXPECT_EQ(box->GetChild(other)->TestAttributes(VComponent::kPressed), other == row) << other;
        }
    }
}

// A list emptied and filled again with fewer entries than its rows shows them all from the first
// row, and its slider no longer scrolls past them; the entry chosen before, gone now, is shown on
// no row.
TEST_F(ListTest, AListFilledAgainShowsItsEntriesFromTheTop)
{
    Fill(12);
    mList->ScrollTo(11);
    ASSERT_EQ(mList->GetTop(), 10);
    mList->Clear();
    EXPECT_EQ(mList->GetTop(), 0);
    EXPECT_EQ(mList->GetSlider()->GetValue(), mList->GetSlider()->GetMinimum());
    EXPECT_EQ(mList->GetSlider()->GetMaximum(), mList->GetSlider()->GetMinimum());
    Fill(4);
    EXPECT_EQ(mList->GetTop(), 0);
    EXPECT_EQ(mList->CountFilledRows(), 4);
    for (int row = 0; row < mList->GetButtonCount(); ++row)
        EXPECT_FALSE(mList->GetChild(row)->TestAttributes(VComponent::kPressed)) << row;
    mList->GetSlider()->SetValue(3);
    EXPECT_EQ(mList->GetTop(), 0);
    mList->ScrollTo(3);
    EXPECT_EQ(mList->GetTop(), 0);
    EXPECT_EQ(mList->GetSelectedIndex(), 3);
    EXPECT_EQ(mList->CountFilledRows(), 4);
}

// A click on a row that shows nothing (past the entries of a list scrolled to its end, or an empty
// row of a drop-down) changes no choice: the chosen row stays shown pressed and the parent hears
// of nothing.
TEST_F(ListTest, ARowThatShowsNothingChangesNoChoice)
{
    Fill(7);
    mList->ScrollTo(6); // top 5: the entries 5 and 6, then three empty rows
    ASSERT_EQ(mList->GetTop(), 5);
    ASSERT_EQ(mList->GetButtonText(2), "");
    Click(20, 190); // the fifth row, empty
    EXPECT_EQ(mList->GetSelectedEntry(), 6);
    EXPECT_EQ(mList->GetSelectedText(), "Entry 6");
    EXPECT_TRUE(mList->GetChild(1)->TestAttributes(VComponent::kPressed));
    EXPECT_FALSE(mList->GetChild(4)->TestAttributes(VComponent::kPressed));
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "List"), 0);
    DrawScreen();
    EXPECT_EQ(PixelAt(105, 125), Value(0xFF0000u)); // the second row, in its pressed colour
    EXPECT_EQ(PixelAt(105, 185), Value(0x323232u));
    // With nothing chosen yet, nothing is chosen by it either.
    mList->ClearSelection();
    Click(20, 190);
    EXPECT_EQ(mList->GetSelectedEntry(), -1);
    EXPECT_EQ(mList->GetSelectedText(), "");
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "List"), 0);
    // Nor when the entry chosen before is gone and the row it had is empty now.
    mList->ScrollTo(4);
    mList->Clear();
    Fill(3);
    Click(20, 190);
    EXPECT_FALSE(mList->GetChild(4)->TestAttributes(VComponent::kPressed));
    EXPECT_EQ(mList->GetSelectedText(), "");
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "List"), 0);

    mChoice->ClearItems();
    ASSERT_TRUE(mChoice->AddItem("Cyan"));
    mChoice->SelectEntry(0);
    Click(310, 310);
    ASSERT_TRUE(mChoice->IsOpen());
    Click(250, 370); // the third row, empty
    EXPECT_EQ(mChoice->GetTextArea()->GetText(), "Cyan");
    EXPECT_EQ(mChoice->GetSelectedIndex(), 0);
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "Choice"), 0);
    EXPECT_FALSE(mChoice->GetBox()->GetChild(2)->TestAttributes(VComponent::kPressed));
}

// A press anywhere but in an open drop-down list closes it, whatever takes the press: an edit
// field (which takes the keys), a button, another list, a slider, the screen behind, either button.
TEST_F(ListTest, APressOutsideAnOpenListClosesIt)
{
    struct Case {
        const char* label;
        int x, y;
        UINT down, up;
    };
    for (const Case& c :
         {Case{"edit field", 50, 50, WM_LBUTTONDOWN, WM_LBUTTONUP},
          Case{"button", 40, 20, WM_LBUTTONDOWN, WM_LBUTTONUP}, Case{"list row", 20, 110, WM_LBUTTONDOWN, WM_LBUTTONUP},
          Case{"slider", 100, 80, WM_LBUTTONDOWN, WM_LBUTTONUP},
          Case{"background", 500, 450, WM_LBUTTONDOWN, WM_LBUTTONUP},
          Case{"right button", 50, 50, WM_RBUTTONDOWN, WM_RBUTTONUP}}) {
        SCOPED_TRACE(c.label);
        Click(310, 310);
        ASSERT_TRUE(mChoice->IsOpen());
        Send(WM_MOUSEMOVE, c.x, c.y);
        Send(c.down, c.x, c.y);
        EXPECT_FALSE(mChoice->IsOpen());
        EXPECT_FALSE(mChoice->GetBox()->TestAttributes(VComponent::kVisible));
        Send(c.up, c.x, c.y);
    }
    EXPECT_EQ(mManager->GetSlot(WidgetManager::kSlotFocus), Find<VTextComponent>("Edit"));
    // A press in the list itself keeps it to the list: its field toggles it, a row chooses.
    Click(310, 310);
    ASSERT_TRUE(mChoice->IsOpen());
    Click(250, 350);
    EXPECT_FALSE(mChoice->IsOpen());
    EXPECT_EQ(mChoice->GetTextArea()->GetText(), "Green");
    Click(310, 310);
    ASSERT_TRUE(mChoice->IsOpen());
    Click(310, 310);
    EXPECT_FALSE(mChoice->IsOpen());
}

TEST_F(ListTest, TheSelectedRowFollowsItsEntryAndIsDrawnPressed)
{
    Fill(8);        // top 3
    Click(20, 165); // the fourth row: entry 6
    EXPECT_EQ(mList->GetSelectedEntry(), 6);
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "List"), 1);
    mList->GetSlider()->SetValue(2);
    EXPECT_EQ(mList->GetTop(), 2);
    EXPECT_EQ(mList->GetSelectedIndex(), 4);
    EXPECT_EQ(mList->GetSelectedText(), "Entry 6");
    DrawScreen();
    EXPECT_EQ(PixelAt(105, 185), Value(0xFF0000u)); // the fifth row, in its pressed colour
    EXPECT_EQ(PixelAt(105, 165), Value(0x323232u));
}

TEST_F(ListTest, EntriesMatchWithoutCaseOrTrailingWhiteSpace)
{
    for (const char* entry : {"Alpha ", "Beta\t\r\n", " "})
        mList->AddEntry(entry);
    struct Case {
        const char* wanted;
        bool found;
    };
    for (const Case& c : {Case{"alpha", true}, Case{"ALPHA  ", true}, Case{"beta", true}, Case{" ", true},
                          Case{"", false}, Case{"gamma", false}, Case{"alph", false}}) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(mList->ContainsEntry(c.wanted), c.found);
    }
}

TEST_F(ListTest, RowsAreOnlyTheNumberedButtons)
{
    struct Case {
        const char* name;
        int row;
    };
    for (const Case& c :
         {Case{"TextBtn1", 0}, Case{"TextBtn5", 4}, Case{"TextBtn0", -1}, Case{"TextBtn6", -1}, Case{"TextBtn", -1},
          Case{"TextBtn2x", -1}, Case{"TextBtn99999999999", -1}, Case{"TextSlider", -1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mList->RowFromName(String(c.name)), c.row);
    }
    // Past the last row of a box without a slider: no child grows and the selection stays.
    auto box = MakeBox(3, 100);
    box->Select(1);
    box->Select(3);
    EXPECT_EQ(box->GetChildCount(), 3);
    EXPECT_EQ(box->GetSelectedEntry(), 1);
    EXPECT_EQ(box->GetSelectedIndex(), 1);
}

TEST_F(ListTest, WrappedTextBreaksAtBlanksAndEveryLineTakesACharacter)
{
    mList->SetWrappedText("aaaa bbbb cccc dddd eeee");
    ASSERT_EQ(mList->GetEntryCount(), 2);
    EXPECT_EQ(mList->GetEntry(0), "aaaa bbbb cccc");
    EXPECT_EQ(mList->GetEntry(1), "dddd eeee");
    EXPECT_EQ(mList->GetTop(), 0);
    // Each glyph is wider than these rows.
    auto box = MakeBox(3, 3);
    box->SetWrappedText("abc");
    ASSERT_EQ(box->GetEntryCount(), 3);
    EXPECT_EQ(box->GetEntry(2), "c");
}

TEST_F(ListTest, TheArrowOpensAndClosesTheListWithoutChangingTheText)
{
    EXPECT_EQ(mChoice->GetTextArea()->GetText(), "Red");
    EXPECT_FALSE(mChoice->IsOpen());
    Click(310, 310);
    EXPECT_TRUE(mChoice->IsOpen());
    EXPECT_TRUE(mChoice->GetBox()->TestAttributes(VComponent::kVisible));
    Click(310, 310);
    EXPECT_FALSE(mChoice->IsOpen());
    EXPECT_FALSE(mChoice->GetBox()->TestAttributes(VComponent::kVisible));
    EXPECT_EQ(mChoice->GetTextArea()->GetText(), "Red");
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "Choice"), 0);
    // Escape in the list gives the focus to the list's parent.
    mManager->SetSlot(mChoice->GetBox(), WidgetManager::kSlotFocus);
    EXPECT_TRUE(mChoice->GetBox()->OnChar(ui::Event(ui::kEventChar, 27)));
    EXPECT_EQ(mManager->GetSlot(WidgetManager::kSlotFocus), mChoice);
}

TEST_F(ListTest, ItemsFillTheEmptyRows)
{
    EXPECT_FALSE(mChoice->AddItem("Cyan"));
    EXPECT_EQ(mChoice->FindRow("Blue"), 2);
    EXPECT_EQ(mChoice->FindRow(""), -1);
    mChoice->ClearItems();
    EXPECT_TRUE(mChoice->AddItem("Cyan"));
    EXPECT_EQ(mChoice->GetBox()->GetButtonText(0), "Cyan");
    EXPECT_EQ(mChoice->FindRow("Cyan"), 0);
}

// A drop-down whose list has a slider takes any number of items: the slider brings each into a
// row, a click there chooses it by its place among them, and the choice holds while the slider
// takes its row out of view. Without a slider the items are the rows (above).
TEST_F(ListTest, ADropDownWithASliderOffersEveryItemItIsGiven)
{
    auto* choice = Find<VDropDownListBox>("Scrolled");
    ASSERT_NE(choice, nullptr);
    VTextBtnBox* box = choice->GetBox();
    ASSERT_EQ(box->GetButtonCount(), 3);
    ASSERT_NE(box->GetSlider(), nullptr);
    const auto item = [](int i) { return "Item " + std::to_string(i); };
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(choice->AddItem(item(i).c_str())) << i;
    EXPECT_EQ(choice->GetItemCount(), 10);
    EXPECT_EQ(choice->FindRow("Item 7"), 7);
    choice->SelectEntry(0);
    EXPECT_EQ(choice->GetSelectedIndex(), 0);
    EXPECT_EQ(choice->GetTextArea()->GetText(), "Item 0");

    // Opened, then down with the slider's arrow until the last item shows; a click chooses it.
    Click(530, 210);
    ASSERT_TRUE(choice->IsOpen());
    EXPECT_EQ(box->GetButtonText(0), "Item 0");
    for (int i = 0; i < 20 && box->GetTop() + 3 <= 9; ++i)
        Click(550, 270);
    const int row = 9 - box->GetTop();
    ASSERT_GE(row, 0);
    ASSERT_LT(row, 3);
    EXPECT_TRUE(choice->IsOpen());
    Click(470, 230 + 20 * row);
    EXPECT_FALSE(choice->IsOpen());
    EXPECT_EQ(choice->GetSelectedIndex(), 9);
    EXPECT_EQ(choice->GetTextArea()->GetText(), "Item 9");
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "Scrolled"), 1);

    // Scrolled back to the top, the row of the choice out of view: the choice stays.
    Click(530, 210);
    for (int i = 0; i < 20 && box->GetTop() > 0; ++i)
        Click(550, 230);
    EXPECT_EQ(box->GetTop(), 0);
    EXPECT_EQ(choice->GetSelectedIndex(), 9);
    Click(530, 210);
    EXPECT_FALSE(choice->IsOpen());
    EXPECT_EQ(choice->GetTextArea()->GetText(), "Item 9");

    // Chosen without a click: scrolled into a row, shown pressed.
    choice->SelectEntry(5);
    EXPECT_EQ(choice->GetSelectedIndex(), 5);
    EXPECT_EQ(choice->GetTextArea()->GetText(), "Item 5");
    ASSERT_NE(box->GetSelectedButton(), nullptr);
    EXPECT_EQ(box->GetSelectedButton()->GetText(), "Item 5");
    EXPECT_TRUE(box->GetSelectedButton()->TestAttributes(VComponent::kPressed));
    choice->SelectEntry(10);
    EXPECT_EQ(choice->GetSelectedIndex(), 5);

    // Emptied: nothing chosen, and the next item is the first again.
    choice->ClearItems();
    EXPECT_EQ(choice->GetItemCount(), 0);
    EXPECT_EQ(choice->GetSelectedIndex(), -1);
    EXPECT_EQ(box->CountFilledRows(), 0);
    EXPECT_TRUE(choice->AddItem("Only"));
    EXPECT_EQ(box->GetButtonText(0), "Only");
    EXPECT_EQ(box->GetTop(), 0);
}

TEST_F(ListTest, AnOpenListIsDrawnOverEverythingAndTakesTheClickBelow)
{
    DrawScreen();
    EXPECT_EQ(PixelAt(210, 335), Value(kFrames[0])); // the picture
    Click(310, 310);
    DrawScreen();
    EXPECT_EQ(PixelAt(210, 335), Value(0x323232u)); // the first row over the picture
    Click(250, 350);                                // "Green", below the drop-down
    EXPECT_FALSE(mChoice->IsOpen());
    EXPECT_EQ(mChoice->GetTextArea()->GetText(), "Green");
    EXPECT_EQ(mChoice->GetSelectedIndex(), 1);
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "Choice"), 1);
    DrawScreen();
    EXPECT_EQ(PixelAt(210, 335), Value(kFrames[1])); // the second picture
    EXPECT_EQ(PixelAt(250, 370), kBackground);

    mChoice->SelectEntry(2);
    EXPECT_EQ(mChoice->GetTextArea()->GetText(), "Blue");
    EXPECT_EQ(mChoice->GetGraphic()->GetSurface(), gRenderer.GetSurface("pic2.bmp", 0));
    mChoice->SelectEntry(3);
    EXPECT_EQ(mChoice->GetSelectedIndex(), 2);
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "Choice"), 1);

    mChoice->Enable(false);
    EXPECT_EQ(mChoice->GetTextArea()->GetText(), "");
    EXPECT_EQ(mChoice->GetGraphic()->GetSurface(), nullptr);
    EXPECT_FALSE(mChoice->GetArrow()->TestAttributes(VComponent::kEnabled));
}

// A value set from elsewhere while the player holds the list open (a message, the screen's own
// refresh) leaves the list open: the field, the marked row and the picture show the new value, the
// parent hears of no choice, and the player's click on a row then chooses that row. A list disabled
// while open shuts: its rows take no choice.
TEST_F(ListTest, AValueSetFromElsewhereLeavesAnOpenListOpen)
{
    Click(310, 310);
    ASSERT_TRUE(mChoice->IsOpen());
    mChoice->SelectEntry(2);
    EXPECT_TRUE(mChoice->IsOpen());
    EXPECT_TRUE(mChoice->GetBox()->TestAttributes(VComponent::kVisible));
    EXPECT_EQ(mChoice->GetTextArea()->GetText(), "Blue");
    EXPECT_EQ(mChoice->GetSelectedIndex(), 2);
    EXPECT_EQ(mChoice->GetSelectedRow(), mChoice->GetBox()->GetChild(2));
    EXPECT_EQ(mChoice->GetGraphic()->GetSurface(), gRenderer.GetSurface("pic2.bmp", 0));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(mChoice->GetBox()->GetChild(row)->TestAttributes(VComponent::kPressed), row == 2) << row;
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "Choice"), 0);
    DrawScreen();
    const auto* first = dynamic_cast<const VButton*>(mChoice->GetBox()->GetChild(0));
    const auto* third = dynamic_cast<const VButton*>(mChoice->GetBox()->GetChild(2));
    EXPECT_EQ(PixelAt(290, 330), Value(first->GetBackgroundColor())); // the rows drawn over what lies beneath
    EXPECT_EQ(PixelAt(290, 370), Value(third->GetPressedColor()));    // the third row marked

    Click(250, 350); // "Green"
    EXPECT_FALSE(mChoice->IsOpen());
    EXPECT_EQ(mChoice->GetTextArea()->GetText(), "Green");
    EXPECT_EQ(mChoice->GetSelectedIndex(), 1);
    EXPECT_EQ(mChoice->GetGraphic()->GetSurface(), gRenderer.GetSurface("pic1.bmp", 0));
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "Choice"), 1);

    Click(310, 310);
    ASSERT_TRUE(mChoice->IsOpen());
    mChoice->Enable(false);
    EXPECT_FALSE(mChoice->IsOpen());
    EXPECT_FALSE(mChoice->GetBox()->TestAttributes(VComponent::kVisible));
    Click(250, 370); // where "Blue" showed
    EXPECT_EQ(mChoice->GetSelectedIndex(), 1);
    EXPECT_EQ(mPanel->Count(ui::kEventPressed, "Choice"), 1);
}

TEST_F(ListTest, PictureNamesStayInTheDataTree)
{
    VDropDownListBox choice;
    choice.Init();
    EXPECT_TRUE(choice.ParsePropertyLine(".set_DD_graphic ok.bmp ../up.bmp /root.bmp sub/in.bmp"));
    ASSERT_EQ(choice.GetGraphicNames().size(), 2u);
    EXPECT_EQ(choice.GetGraphicNames()[1], "sub/in.bmp");
    EXPECT_TRUE(Logged("refused the image name \"../up.bmp\""));
    EXPECT_FALSE(choice.ParsePropertyLine(".set_nothing"));
}

} // namespace
