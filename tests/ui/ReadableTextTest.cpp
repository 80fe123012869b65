// Texts the player can read: a button's label on the fill of each of its states, an entry's text
// and caret on its field, and a long entry kept inside its field with the caret in view.
#include <memory>
#include <string>

#include "platform/Time.h"
#include "tests/support/ScreenReading.h"
#include "tests/ui/WidgetTestSupport.h"

namespace {

using widgettest::WidgetTest;
namespace sr = screenreading;

// Covers the 640 by 480 area that is read back after each draw. As usual for a RECT, the right and
// bottom edges are exclusive.
constexpr RECT kWhole{0, 0, 640, 480};

template <typename Widget>
std::unique_ptr<Widget> Make(int x, int y, int width, int height, const std::string& lines)
{
    auto widget = std::make_unique<Widget>();
    widget->Init();
    widget->SetRelativePosition(x, y);
    widget->SetSize(width, height);
    widget->SyncRelativePosition(true);
    size_t at = 0;
    // Each pass takes the text up to the next newline. A newline at the very end adds no empty
    // line, since at then equals the size: "a\n" gives just "a". An empty string parses nothing.
    while (at < lines.size()) {
        const size_t end = lines.find('\n', at);
        const std::string line = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
        EXPECT_TRUE(widget->ParsePropertyLine(line.c_str())) << line;
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    // The caller owns the widget and it belongs to no tree, so a test draws it itself.
    return widget;
}

class ReadableTextTest : public WidgetTest {
protected:
    // The widget drawn alone onto the cleared target.
    sr::Picture Drawn(VComponent& widget)
    {
        // Clearing first matters because the tests compare two pictures of one target: anything
        // left from an earlier draw would show up in the comparison.
        EXPECT_TRUE(mTarget->Fill(nullptr, kBackground));
        widget.Draw(mTarget.get());
        return sr::Take(*mTarget, kWhole);
    }
};

TEST_F(ReadableTextTest, AButtonsLabelStandsOutFromTheFillOfEveryState)
{
    struct State {
        const char* name;
        uint32_t bit;
        bool on;
    };
    // Bit 0 means no attribute is touched. Disabled is the one state reached by clearing a bit
    // instead of setting it.
    const State states[] = {{"normal", 0, false},
                            {"highlighted", VComponent::kHighlighted, true},
                            {"pressed", VComponent::kPressed, true},
                            {"disabled", VComponent::kEnabled, false}};
    // A plain button, and one whose own colours match in each state, as a list row's are.
    for (const char* colours : {"", ".set_text_color 200 200 200\n.set_background_color 200 200 200"}) {
        for (const State& state : states) {
            SCOPED_TRACE(std::string(state.name) + " " + colours);
            auto button = Make<VButton>(100, 50, 80, 20, std::string(".set_font default.bmp\n") + colours);
            if (state.bit != 0)
                button->SetAttributes(state.bit, state.on);
            // Taken before the label is set but after the state is, so the two pictures differ
            // only by the label, seen against the fill of that state.
            const sr::Picture without = Drawn(*button);
            button->SetText("Label");
            const sr::Reading reading = sr::ReadText(without, Drawn(*button));
            EXPECT_TRUE(reading.Readable()) << reading.Describe();
            EXPECT_GE(reading.box.left, 100);
            // 180 is the button's left edge, 100, plus its width of 80.
            EXPECT_LE(reading.box.right, 180);
        }
    }
}

TEST_F(ReadableTextTest, ButtonsWithAFaceOrWithoutABackgroundKeepTheirLabelColours)
{
    struct Case {
        const char* lines;
        uint32_t bit;
        bool on;
    };
    const Case cases[] = {
        {".set_style NO_BACKGROUND", VComponent::kHighlighted, true},
        {".set_style NO_BACKGROUND", VComponent::kPressed, true},
        {".set_style NO_BACKGROUND", VComponent::kEnabled, false},
        {".set_surface face.bmp", VComponent::kHighlighted, true},
        {".set_surface face.bmp", VComponent::kPressed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines) + " " + std::to_string(c.bit));
        auto button = Make<VButton>(100, 50, 40, 20, std::string(".set_font default.bmp\n.set_text W\n") + c.lines);
        button->SetAttributes(c.bit, c.on);
        // Three bits occur in the table, so whatever is neither highlighted nor pressed is the
        // disabled case.
        const uint32_t expected = c.bit == VComponent::kHighlighted ? button->GetHighlightColor()
                                  : c.bit == VComponent::kPressed   ? button->GetPressedColor()
                                                                    : button->GetDisableColor();
        // Only the drawing matters here; the pixel is read from the target itself. In whole
        // numbers the glyph starts at 100 + 17 = 117 and 50 + 10 - 5 = 55, so 118, 56 is one pixel
        // in and one down.
        Drawn(*button);
        // "W" is one glyph, 5 wide: x = 100 + (40 - 5) / 2; y = 50 + 20 / 2 - 11 / 2.
        EXPECT_EQ(PixelAt(118, 56), Value(expected));
    }
}

TEST_F(ReadableTextTest, AnEntrysTextAndCaretStandOutFromItsField)
{
    platform::SetClock(100); // the caret's first phase: shown
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        auto field = Make<VTextComponent>(100, 50, 200, 20, ".set_font default.bmp\n.set_style EDITABLE");
        field->Enable(enabled);
        // The empty entry is drawn in the same enabled state, so the field's own look drops out of
        // the comparison.
        const sr::Picture empty = Drawn(*field);
        field->SetText("typed");
        const sr::Reading text = sr::ReadText(empty, Drawn(*field));
        EXPECT_TRUE(text.Readable()) << text.Describe();
    }
    // The caret, in an empty entry that has the focus.
    auto field = Make<VTextComponent>(100, 50, 200, 20, ".set_font default.bmp\n.set_style EDITABLE");
    // No text is set here, so giving the entry the focus changes the picture only by what focus
    // draws.
    const sr::Picture unfocused = Drawn(*field);
    mManager->SetSlot(field.get(), WidgetManager::kSlotFocus);
    const sr::Reading caret = sr::ReadText(unfocused, Drawn(*field));
    EXPECT_TRUE(caret.Readable()) << caret.Describe();
    // The focus goes back to the root while the entry still exists.
    mManager->SetSlot(mManager->GetRoot(), WidgetManager::kSlotFocus);
}

TEST_F(ReadableTextTest, ALongEntryStaysInItsFieldWithTheCaretInView)
{
    platform::SetClock(100);
    // The entry's place and size as edges: 100 + 100 = 200 and 50 + 20 = 70.
    const RECT fieldRect{100, 50, 200, 70};
    auto field = Make<VTextComponent>(100, 50, 100, 20, ".set_font default.bmp\n.set_style EDITABLE");
    mManager->SetSlot(field.get(), WidgetManager::kSlotFocus);
    // Typed as the keyboard gives it, four lines' worth.
    std::string typed;
    // The letters run from a to z and start over, with no spaces, so the lines have to break
    // inside one long word.
    for (int i = 0; i < 64; ++i)
        typed += char('a' + i % 26);
    Type(typed);
    ASSERT_EQ(field->GetText().Length(), 64u);
    // Makes sure the text really wraps to at least four lines; with fewer, the checks below would
    // not exercise a text too tall for its field.
    ASSERT_GT(field->GetLineStarts().size(), 3u);
    // The comparison picture is built from the clear colour, converted to the target's pixel
    // format, and not from an empty entry as in the test above.
    const sr::Picture background =
        sr::Plain(Drawn(*field), sr::ColourOf(kBackground, mTarget->GetDescription().ddpfPixelFormat));
    const sr::Picture focused = Drawn(*field);
    const sr::Reading all = sr::ReadText(background, focused);
    EXPECT_TRUE(all.Readable()) << all.Describe();
    EXPECT_GE(all.box.left, fieldRect.left);
    EXPECT_GE(all.box.top, fieldRect.top);
    EXPECT_LE(all.box.right, fieldRect.right);
    EXPECT_LE(all.box.bottom, fieldRect.bottom) << all.Describe();
    // The caret is inside the field, after the last line's text that the field shows.
    mManager->SetSlot(mManager->GetRoot(), WidgetManager::kSlotFocus);
    // The text is the same with and without the focus, so the picture without it serves as the
    // background and the caret is what remains.
    const sr::Reading caret = sr::ReadText(Drawn(*field), focused);
    EXPECT_TRUE(caret.Readable()) << caret.Describe();
    EXPECT_GE(caret.box.left, fieldRect.left);
    EXPECT_LE(caret.box.right, fieldRect.right) << caret.Describe();
    EXPECT_LE(caret.box.bottom, fieldRect.bottom) << caret.Describe();
}

} // namespace
