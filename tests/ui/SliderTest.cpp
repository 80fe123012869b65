// Sliders: clamped values and their events, page clicks beside the thumb, the step buttons, a thumb
// dragged along a slanted track, wide ranges and tracks, and the saved form.
#include <sstream>
#include <string>

#include "tests/ui/WidgetTestSupport.h"
#include "ui/Parser.h"

namespace {

using widgettest::WidgetTest;

// The box of the pixels of one value; empty when there are none.
RECT BoxOf(Surface& surface, DWORD value)
{
    const std::vector<DWORD> pixels = uitest::Pixels(surface);
    RECT box{100000, 100000, -1, -1};
    for (int y = 0; y < surface.GetHeight(); ++y)
        for (int x = 0; x < surface.GetWidth(); ++x)
            if (pixels[size_t(y * surface.GetWidth() + x)] == value) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

TEST_F(WidgetTest, ValuesAreClampedAndEachSetIsReportedOnce)
{
    auto* scroll = Find<VSlider>("Scroll");
    ASSERT_NE(scroll, nullptr);
    scroll->SetValue(15);
    EXPECT_EQ(scroll->GetValue(), 10);
    scroll->SetValue(-3);
    EXPECT_EQ(scroll->GetValue(), 0);
    EXPECT_EQ(mPanel->Count(ui::kEventValueChanged, "Scroll"), 2);

    // The step buttons move by the increment and stop at the ends.
    scroll->SetValue(1);
    Click(15, 75); // Previous
    Click(15, 75);
    EXPECT_EQ(scroll->GetValue(), 0);
    Click(195, 75); // Next
    EXPECT_EQ(scroll->GetValue(), 1);
}

TEST_F(WidgetTest, AClickBesideTheThumbMovesAPage)
{
    auto* vertical = Find<VTextBtnBox>("List")->GetSlider();
    ASSERT_NE(vertical, nullptr);
    vertical->SetRange(0, 10);
    struct Case {
        const char* name;
        int x, y;
        int32_t value;
    };
    // From 5: the horizontal thumb's centre is at (110, 80), the vertical one's at (120, 150).
    const Case cases[] = {
        {"Scroll", 150, 80, 8},
        {"Scroll", 60, 80, 2},
        {"TextSlider", 120, 165, 6},
        {"TextSlider", 120, 135, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        VSlider* slider = c.name == std::string("Scroll") ? Find<VSlider>("Scroll") : vertical;
        slider->SetValue(5);
        Click(c.x, c.y);
        EXPECT_EQ(slider->GetValue(), c.value);
    }
}

TEST_F(WidgetTest, ADraggedThumbStaysOnASlantedTrack)
{
    auto* slant = Find<VSlider>("Slant");
    ASSERT_NE(slant, nullptr);
    VComponent* thumb = slant->GetThumb();
    ASSERT_NE(thumb, nullptr);
    thumb->SetColor(0x00FF00);
    // The track runs from (310, 110) to (390, 150); the 10 x 10 thumb is centred on its start.
    EXPECT_EQ(thumb->GetX(), 305);
    EXPECT_EQ(thumb->GetY(), 105);
    Send(WM_MOUSEMOVE, 310, 110);
    Send(WM_LBUTTONDOWN, 310, 110);
    Send(WM_MOUSEMOVE, 370, 100); // above the track: projected onto it at 0.55
    Send(WM_LBUTTONUP, 370, 100);
    EXPECT_EQ(slant->GetValue(), 55);
    EXPECT_GE(mPanel->Count(ui::kEventValueChanged, "Slant"), 1);
    DrawScreen();
    const RECT box = BoxOf(*mTarget, Value(0x00FF00u));
    EXPECT_EQ(box.left, 349);
    EXPECT_EQ(box.top, 127);
    EXPECT_EQ(box.right, 359);
    EXPECT_EQ(box.bottom, 137);
}

TEST_F(WidgetTest, AThumbOfNoGivenColourStandsOutFromItsTrack)
{
    auto* slant = Find<VSlider>("Slant");
    ASSERT_NE(slant, nullptr);
    slant->SetValue(50);
    DrawScreen();
    // The thumb the slider made draws itself, 10 x 10 about the track's middle.
    const VComponent* thumb = slant->GetThumb();
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->GetX(), 345);
    EXPECT_EQ(thumb->GetY(), 125);
    const std::vector<DWORD> pixels = uitest::Pixels(*mTarget);
    int drawn = 0;
    for (int y = 125; y < 135; ++y)
        for (int x = 345; x < 355; ++x)
            drawn += pixels[size_t(y * mTarget->GetWidth() + x)] == Value(VSlider::kThumbColor);
    EXPECT_EQ(drawn, 100);
}

TEST_F(WidgetTest, WideRangesAndLongTracksDoNotOverflow)
{
    VSlider slider;
    slider.Init();
    struct Case {
        int32_t minimum, maximum;
        int64_t set;
        int32_t read;
    };
    const Case cases[] = {
        {-2000000000, 2000000000, -2000000000, -2000000000},
        {-2000000000, 2000000000, 0, 0},
        {-2000000000, 2000000000, 2000000000, 2000000000},
        {-2000000000, 2000000000, int64_t(1) << 40, 2000000000},
        {0, 7, 3, 3},
        {5, 5, 9, 5},
        {2000, 60, 2000, 2000}, // an empty range reads its minimum
        {2000, 60, 9, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        slider.SetRange(c.minimum, c.maximum);
        slider.SetValueQuiet(c.set);
        EXPECT_EQ(slider.GetValue(), c.read);
    }
    // Every value of a range across zero reads back as itself.
    slider.SetRange(-10, 10);
    for (int32_t v = -10; v <= 10; ++v) {
        slider.SetValueQuiet(v);
        EXPECT_EQ(slider.GetValue(), v);
    }
    EXPECT_TRUE(slider.ParsePropertyLine(".set_segment -40000 -32767 40000 32767"));
    EXPECT_EQ(slider.GetTrackLength2(), int64_t(65534) * 65534 * 2);
    slider.SetFractionFromPoint(0, 0);
    EXPECT_FLOAT_EQ(slider.GetFraction(), 0.5f);
    slider.SetFractionFromPoint(40000, 40000);
    EXPECT_FLOAT_EQ(slider.GetFraction(), 1.0f);
    EXPECT_TRUE(slider.ParsePropertyLine(".set_segment 3 3 3 3"));
    EXPECT_EQ(slider.GetTrackLength2(), 1);
}

TEST_F(WidgetTest, TheSavedScreenReadsBackWhole)
{
    std::ostringstream once;
    mPanel->Write(once);
    std::istringstream in(once.str());
    widgettest::Recorder copy;
    copy.Init();
    // The slider's trailing numbers are read: what follows it is still the next widget.
    ASSERT_TRUE(copy.LoadFromStream(in, "saved"));
    ASSERT_EQ(copy.GetChildCount(), mPanel->GetChildCount());
    EXPECT_EQ(copy.GetChild(copy.GetChildCount() - 1)->GetClassName(), "VDropDownListBox");
    std::ostringstream twice;
    copy.Write(twice);
    EXPECT_EQ(twice.str(), once.str());

    // A scroll bar saved before it was laid out gets no parts on the way back.
    VSlider bare;
    bare.Init();
    EXPECT_TRUE(bare.ParsePropertyLine(".set_scrollbar"));
    std::ostringstream bareOnce;
    bare.Write(bareOnce);
    std::istringstream bareIn(bareOnce.str());
    Parser tokens(bareIn);
    tokens.ReadToken();
    VSlider bareCopy;
    bareCopy.Init();
    bareCopy.Read(tokens);
    EXPECT_EQ(bareCopy.GetChildCount(), 0);
    std::ostringstream bareTwice;
    bareCopy.Write(bareTwice);
    EXPECT_EQ(bareTwice.str(), bareOnce.str());
}

} // namespace
