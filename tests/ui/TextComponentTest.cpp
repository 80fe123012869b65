// Text components: typing with filters and a limit, the clipboard keys, line layout, placement,
// loaded files, saved line tables, the caret and the reports to the parent.
#include <algorithm>
#include <sstream>
#include <string>

#include "platform/Time.h"
#include "tests/ui/WidgetTestSupport.h"
#include "ui/Parser.h"

namespace {

using widgettest::WidgetTest;

// A text component with the test font, as a screen line would make it.
std::unique_ptr<VTextComponent> MakeText(int x, int y, int width, int height, const char* styles = "")
{
    auto text = std::make_unique<VTextComponent>();
    text->Init();
    text->SetRelativePosition(x, y);
    text->SetSize(width, height);
    text->SyncRelativePosition(true);
    EXPECT_TRUE(text->ParsePropertyLine(".set_font default.bmp"));
    if (styles[0] != '\0') {
        EXPECT_TRUE(text->ParsePropertyLine((std::string(".set_style ") + styles).c_str()));
    }
    return text;
}

// The component read back from its text form with another line table ("count entries...").
std::unique_ptr<VTextComponent> WithLineTable(const VTextComponent& text, const std::string& table)
{
    std::ostringstream saved;
    text.Write(saved);
    std::string form = saved.str();
    std::string own = " " + std::to_string(text.GetLineStarts().size());
    for (size_t i = 0; i < text.GetLineStarts().size(); ++i)
        own += (i % 32 == 0 ? "\n" : " ") + std::to_string(text.GetLineStarts()[i]);
    const size_t at = form.rfind(own + "\n");
    EXPECT_NE(at, std::string::npos);
    std::istringstream in(form.substr(0, at) + " " + table + "\n");
    Parser tokens(in);
    tokens.ReadToken();
    auto copy = std::make_unique<VTextComponent>();
    copy->Init();
    copy->Read(tokens);
    copy->SyncRelativePosition(true);
    return copy;
}

class TextComponentTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        mEdit = Find<VTextComponent>("Edit");
        ASSERT_NE(mEdit, nullptr);
        Click(20, 50); // keyboard focus
        ASSERT_EQ(mManager->GetSlot(WidgetManager::kSlotFocus), mEdit);
    }

    // Keys as the window would give them: WM_KEYDOWN through the queue and TranslateMessage.
    void Press(int key, bool shift = false)
    {
        platform::SetKeyDown(VK_SHIFT, shift);
        ASSERT_TRUE(PostMessageA(nullptr, WM_KEYDOWN, WPARAM(key), 0));
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            mManager->HandleWindowMessage(message.message, message.wParam, message.lParam);
        }
        platform::SetKeyDown(VK_SHIFT, false);
    }

    VTextComponent* mEdit = nullptr;
};

TEST_F(TextComponentTest, MaxCharsDropsTheSixthCharacterAndCutsALongerText)
{
    Type("abcdef");
    EXPECT_EQ(mEdit->GetText(), "abcde");
    EXPECT_EQ(mEdit->GetCursor(), 4);
    EXPECT_TRUE(mEdit->ParsePropertyLine(".set_text 123456789"));
    EXPECT_EQ(mEdit->GetText(), "12345");
    // Back-space to nothing, and once more on nothing.
    Type("\b\b\b\b\b\b");
    EXPECT_EQ(mEdit->GetText(), "");
    EXPECT_EQ(mEdit->GetCursor(), -1);
}

TEST_F(TextComponentTest, ControlKeysCopyCutAndPasteWhileTypedCharactersAreIgnored)
{
    ASSERT_TRUE(mManager->CopyToClipboard("xy"));
    Key(WM_KEYDOWN, VK_CONTROL);
    Type("ab");
    EXPECT_EQ(mEdit->GetText(), "");
    Key(WM_KEYDOWN, 'V');
    EXPECT_EQ(mEdit->GetText(), "xy");
    Key(WM_KEYUP, VK_CONTROL);
    Type("c");
    EXPECT_EQ(mEdit->GetText(), "xyc");
    Key(WM_KEYDOWN, VK_CONTROL);
    Key(WM_KEYDOWN, 'X');
    EXPECT_EQ(mEdit->GetText(), "");
    EXPECT_EQ(mManager->PasteFromClipboard(), "xyc");
    // Pasted past the limit: cut to maxChars.
    ASSERT_TRUE(mManager->CopyToClipboard("1234567"));
    Key(WM_KEYDOWN, 'V');
    EXPECT_EQ(mEdit->GetText(), "12345");
}

TEST_F(TextComponentTest, AMaskedFieldDrawsStarsAndGivesNothingToTheClipboard)
{
    mEdit->SetMasked(true);
    Type("ab1");
    EXPECT_EQ(mEdit->GetText(), "ab1");
    ASSERT_TRUE(mManager->CopyToClipboard("kept"));
    Key(WM_KEYDOWN, VK_CONTROL);
    Key(WM_KEYDOWN, 'C');
    Key(WM_KEYDOWN, 'X');
    Key(WM_KEYUP, VK_CONTROL);
    EXPECT_EQ(mManager->PasteFromClipboard(), "kept");
    EXPECT_EQ(mEdit->GetText(), "ab1");

    // Drawn and measured as three stars (the test font's glyphs are all alike: this checks the count).
    auto drawn = [this](const char* text, bool masked) {
        auto field = MakeText(100, 50, 200, 40, "NO_BACKGROUND");
        field->SetMasked(masked);
        field->SetText(text);
        EXPECT_TRUE(mTarget->Fill(nullptr, kBackground));
        field->Draw(mTarget.get());
        return std::make_pair(uitest::Pixels(*mTarget), field->GetCaretX());
    };
    const auto masked = drawn("ab1", true);
    const auto stars = drawn("***", false);
    EXPECT_EQ(masked.first, stars.first);
    EXPECT_EQ(masked.second, stars.second);
}

TEST_F(TextComponentTest, FiltersTakeWhatTheyAllowTypedOrPasted)
{
    struct Case {
        const char* style;
        std::string input;
        const char* kept;
    };
    const Case cases[] = {
        {"NUMBERS_ONLY", "12ab.3", "123"},
        {"NUMBERS_ONLY",
         "4\xE9"
         "5",
         "45"}, // a character above 127 is negative as a signed code
        {"IP_ADDRESS", "10.0.0.1:80x", "10.0.0.1:80"},
        {"JUSTIFY_NONE", "a b\xE9", "a b\xE9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        for (const bool paste : {false, true}) {
            auto field = MakeText(0, 0, 400, 20, c.style);
            mManager->SetSlot(field.get(), WidgetManager::kSlotFocus);
            if (paste) {
                ASSERT_TRUE(mManager->CopyToClipboard(c.input.c_str()));
                Key(WM_KEYDOWN, VK_CONTROL);
                Key(WM_KEYDOWN, 'V');
                Key(WM_KEYUP, VK_CONTROL);
            } else {
                Type(c.input);
            }
            EXPECT_EQ(field->GetText(), c.kept) << (paste ? "pasted" : "typed");
            mManager->SetSlot(nullptr, WidgetManager::kSlotFocus);
        }
    }
}

TEST_F(TextComponentTest, AColonTypedThroughTheCharacterTranslationReachesAnAddressField)
{
    mEdit->AddStyle(VTextComponent::kIpAddress);
    mEdit->SetMaxChars(-1);
    Press('1');
    Press(VK_OEM_PERIOD);
    Press('2');
    Press(VK_OEM_1, true);
    Press('8');
    Press('A', true);
    EXPECT_EQ(mEdit->GetText(), "1.2:8");
}

TEST_F(TextComponentTest, ReturnFinishesAndReportedKeysCarryTheirKind)
{
    Type("\r");
    EXPECT_EQ(mPanel->Count(ui::kEventEditFinished, "Edit"), 1);
    mEdit->SetReportKeys(true);
    mPanel->mHeard.clear(); // the focusing click's release
    Type("7");
    Key(WM_KEYDOWN, VK_LEFT);
    Key(WM_KEYUP, VK_LEFT);
    Type("\b");
    std::vector<std::pair<int32_t, int32_t>> reports;
    for (const widgettest::Heard& heard : mPanel->mHeard)
        if (heard.type == ui::kEventClicked && heard.source == "Edit")
            reports.emplace_back(heard.a, heard.b);
    const std::vector<std::pair<int32_t, int32_t>> expected{{'7', 1}, {VK_LEFT, 2}, {VK_LEFT, 3}, {8, 1}};
    EXPECT_EQ(reports, expected);
    // Escape hands the focus back to the parent.
    Type("\x1b");
    EXPECT_EQ(mManager->GetSlot(WidgetManager::kSlotFocus), mPanel);
}

TEST_F(TextComponentTest, LongWordsAreCutAndEveryChunkTakesACharacter)
{
    struct Case {
        int width; // the insets take 1 on each side
        const char* text;
        std::vector<int32_t> starts;
    };
    const Case cases[] = {
        {22, "ABCDEFGH", {0, 3, 6, 8}},
        {22, "AB CD EF", {0, 3, 6, 8}},
        {22, "AB  CD", {0, 4, 6}},    // lines start where their words do
        {3, "ABCD", {0, 1, 2, 3, 4}}, // narrower than one glyph
        {0, "ABCD", {0}},             // no width: one line
        // A new line character ends its line however much room is left; none follows the last.
        {22, "A\nB", {0, 2, 3}},
        {22, "A\n\nB", {0, 2, 3, 4}},
        {22, "AB\n", {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto text = MakeText(0, 0, c.width, 40);
        text->SetText(c.text);
        EXPECT_EQ(text->GetLineStarts(), c.starts);
    }
    // Far longer than a line of a screen file.
    std::string words;
    for (int i = 0; i < 1000; ++i)
        words += "AB ";
    auto text = MakeText(0, 0, 22, 40);
    text->SetText(words.c_str());
    const std::vector<int32_t>& starts = text->GetLineStarts();
    EXPECT_GT(starts.size(), 500u);
    EXPECT_EQ(starts.back(), 3000);
    EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
}

TEST_F(TextComponentTest, TypedTextKeepsItsFirstLineAndItsLimitWithoutTheFocus)
{
    // Typed into a field that was never laid out, the wrap keeps the first line.
    auto fresh = MakeText(0, 0, 22, 40);
    mManager->SetSlot(fresh.get(), WidgetManager::kSlotFocus);
    Type("ABCD");
    EXPECT_EQ(fresh->GetLineStarts(), (std::vector<int32_t>{0, 3, 4}));
    // Reached through its container after losing the focus, the field still stops at maxChars.
    mManager->SetSlot(mEdit, WidgetManager::kSlotFocus);
    Type("abc");
    mManager->SetSlot(mManager->GetRoot(), WidgetManager::kSlotFocus);
    EXPECT_EQ(mEdit->GetCursor(), -1);
    Type("defgh");
    EXPECT_EQ(mEdit->GetText(), "abcde");
}

TEST_F(TextComponentTest, LinesLandAtTheirPixelRows)
{
    struct Case {
        const char* style;
        RECT ink; // of "AB" in a 200 x 40 component at (100, 50), insets 1, 1, 3, 0
    };
    const Case cases[] = {
        {"NO_BACKGROUND", RECT{101, 53, 112, 64}},
        {"NO_BACKGROUND JUSTIFY_BOTTOM", RECT{101, 82, 112, 93}}, // the height added once
        {"NO_BACKGROUND CENTER_Y", RECT{101, 67, 112, 78}},
        {"NO_BACKGROUND CENTER_X", RECT{195, 53, 206, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto laidOut = MakeText(100, 50, 200, 40, c.style);
        laidOut->SetText("AB");
        // A table of one entry draws the whole text as one line, placed the same.
        auto single = WithLineTable(*laidOut, "1 0");
        ASSERT_EQ(single->GetLineStarts().size(), 1u);
        for (VTextComponent* text : {laidOut.get(), single.get()}) {
            ASSERT_TRUE(mTarget->Fill(nullptr, kBackground));
            text->Draw(mTarget.get());
            const RECT ink = uitest::InkBox(*mTarget, kBackground);
            EXPECT_EQ(ink.left, c.ink.left);
            EXPECT_EQ(ink.top, c.ink.top);
            EXPECT_EQ(ink.right, c.ink.right);
            EXPECT_EQ(ink.bottom, c.ink.bottom);
        }
    }
}

TEST_F(TextComponentTest, FilesStartWithTheirFirstLineAndStayInTheDataTree)
{
    std::ofstream(mFolder / "notes.txt", std::ios::binary) << "one\r\ntwo\n";
    auto text = MakeText(0, 0, 200, 100, "NO_BACKGROUND");
    EXPECT_TRUE(text->ParsePropertyLine(".file notes.txt"));
    EXPECT_EQ(text->GetText(), "onetwo");
    EXPECT_EQ(text->GetLineStarts(), (std::vector<int32_t>{0, 3, 6, 6}));
    ASSERT_TRUE(mTarget->Fill(nullptr, kBackground));
    text->Draw(mTarget.get());
    // "one" at the top inset, "two" one line height (13) below.
    const RECT ink = uitest::InkBox(*mTarget, kBackground);
    EXPECT_EQ(ink.top, 3);
    EXPECT_EQ(ink.bottom, 3 + 13 + widgettest::kCell);

    EXPECT_TRUE(text->ParsePropertyLine(".file ../notes.txt"));
    EXPECT_EQ(text->GetText(), "");
    EXPECT_TRUE(Logged("refused the text file name \"../notes.txt\""));
    text->InsertText("ab", 0);
    text->InsertText("xy", 100);
    text->InsertText("-", -5);
    EXPECT_EQ(text->GetText(), "-abxy");
}

TEST_F(TextComponentTest, SavedTextsReadBackAndSavedLineTablesAreBounded)
{
    // Texts and tables far longer than a line of the text form.
    auto longText = MakeText(0, 0, 22, 40);
    std::string words;
    for (int i = 0; i < 1000; ++i)
        words += "AB ";
    longText->SetText(words.c_str());
    std::ostringstream once;
    longText->Write(once);
    std::istringstream in(once.str());
    Parser tokens(in);
    tokens.ReadToken();
    VTextComponent copy;
    copy.Init();
    copy.Read(tokens);
    EXPECT_EQ(copy.GetText(), longText->GetText());
    EXPECT_EQ(copy.GetLineStarts(), longText->GetLineStarts());

    auto text = MakeText(0, 0, 200, 100, "NO_BACKGROUND");
    text->SetText("AB");
    for (const char* table : {"-1", "2000000 0"}) {
        SCOPED_TRACE(table);
        EXPECT_THROW(WithLineTable(*text, table), Parser::ReadException);
    }
    auto stale = WithLineTable(*text, "3 0 50 99");
    EXPECT_EQ(stale->GetText(), "AB");
    ASSERT_TRUE(mTarget->Fill(nullptr, kBackground));
    stale->Draw(mTarget.get()); // entries past the text are clamped
    EXPECT_EQ(uitest::InkBox(*mTarget, kBackground).right, 1 + 11);
}

TEST_F(TextComponentTest, TheCaretBlinksOnlyInTheFocusAcrossTheClockWrap)
{
    auto other = MakeText(0, 200, 100, 20, "EDITABLE");
    struct Step {
        DWORD advance;
        bool on;
    };
    platform::SetClock(0xFFFFFF00u);
    for (const Step& step : {Step{0, false}, Step{300, false}, Step{200, true}, Step{401, false}}) {
        platform::AdvanceClock(step.advance);
        mEdit->Draw(mTarget.get());
        other->Draw(mTarget.get());
        EXPECT_EQ(mEdit->IsCaretOn(), step.on);
        EXPECT_TRUE(other->IsCaretOn());
    }
}

} // namespace
