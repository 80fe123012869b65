// Widget pixels on 16-bit surfaces: colour fills in the target's format, wallpaper tiles clipped to the widget.
#include <vector>

#include "tests/ui/UiTestSupport.h"

namespace {

using uitest::Make;

class DrawingTest : public uitest::UiTest {
protected:
    // A test may have switched the display to another pixel format, so the device is reset here,
    // before the base class cleans up, and the next test does not inherit it.
    void TearDown() override
    {
        platform::ResetDisplayDevice();
        UiTest::TearDown();
    }

    // A failed fill ends only this helper, not the test that called it.
    static void FillAll(Surface& surface, DWORD value) { ASSERT_TRUE(surface.Fill(nullptr, value)); }
};

TEST_F(DrawingTest, WidgetColoursBecomeTheTargetFormatsPixels)
{
    struct Case {
        bool format555;
        uint32_t color; // 0x00BBGGRR
        DWORD pixel;
    };
    // Full red is 31 << 11 = 0xF800 in 5/6/5 but 31 << 10 = 0x7C00 in 5/5/5. Green loses its sixth
    // bit, and blue is the same in both.
    const Case cases[] = {
        {false, 0x0000FF, 0xF800}, {false, 0x00FF00, 0x07E0}, {false, 0xFF0000, 0x001F},
        {true, 0x0000FF, 0x7C00},  {true, 0x00FF00, 0x03E0},  {true, 0xFF0000, 0x001F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format555 << " " << c.color);
        platform::DisplaySetup setup;
        setup.format555 = c.format555;
        // The format has to be set before the surface is created.
        platform::SetDisplaySetup(setup);
        Surface target(8, 8);
        FillAll(target, 0);
        VComponent* widget = Make<VComponent>("W", 2, 2, 4, 4);
        widget->SyncRelativePosition(true);
        widget->SetColor(c.color);
        widget->Draw(&target);
        const std::vector<DWORD> pixels = uitest::Pixels(target);
        EXPECT_EQ(pixels[size_t(3 * 8 + 3)], c.pixel);
        EXPECT_EQ(pixels[size_t(1 * 8 + 1)], 0u);
        const RECT ink = uitest::InkBox(target, 0);
        EXPECT_EQ(ink.left, 2);
        // The right edge is exclusive: 2 + 4 = 6.
        EXPECT_EQ(ink.right, 6);
        delete widget;
    }
}

TEST_F(DrawingTest, WallpaperTilesFromTheWidgetsCornerAndStaysInsideIt)
{
    Surface target(16, 16);
    constexpr DWORD kBackground = 0x1111;
    FillAll(target, kBackground);
    Surface tile(3, 2);
    auto* base = static_cast<uint8_t*>(tile.Lock());
    ASSERT_NE(base, nullptr);
    // Each tile pixel gets its own value, 0x100 to 0x105 row by row, so a wrong offset shows up.
    // Rows are stepped by the pitch, which may be larger than the 6 bytes of three pixels.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            Surface::WritePixelValue(base + y * tile.GetPitch() + x * 2, 2, DWORD(0x100 + y * 3 + x));
    tile.Unlock();
    // Partly off the target's left edge.
    VComponent* widget = Make<VComponent>("W", -2, 5, 7, 5);
    widget->SyncRelativePosition(true);
    widget->SetWallpaper(&tile);
    widget->Draw(&target);
    const std::vector<DWORD> pixels = uitest::Pixels(target);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x < 5 && y >= 5 && y < 10;
            // Tiling starts at the widget's corner, not the target's, so column 0 shows tile
            // column (0 + 2) % 3 = 2 and pixel 0,5 is 0x102.
            const DWORD expected = inside ? DWORD(0x100 + ((y - 5) % 2) * 3 + (x + 2) % 3) : kBackground;
            ASSERT_EQ(pixels[size_t(y * 16 + x)], expected) << x << "," << y;
        }
    // A wallpaper without pixels tiles nothing.
    Surface empty;
    widget->SetWallpaper(&empty);
    FillAll(target, kBackground);
    widget->Draw(&target);
    // A right edge of -1 means that no pixel differs from the background.
    EXPECT_EQ(uitest::InkBox(target, kBackground).right, -1);
    delete widget;
}

} // namespace
