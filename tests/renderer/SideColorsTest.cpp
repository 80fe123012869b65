// The side colour table: shades by side and slot, pixels in the back buffer's format, highlights.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/renderer/Renderer.h"
#include "common/renderer/SideColors.h"

namespace {

// Checks the table against itself rather than a listed palette: each stored colour is split into
// channels and packed again for the given masks, and the result must equal the stored pixel and,
// after lightening, the highlight. Build has to run first, since it fixes the format that the
// pixel getters answer in.
DDPIXELFORMAT Format(DWORD red, DWORD green, DWORD blue)
{
    DDPIXELFORMAT format;
    format.dwRGBBitCount = 16;
    format.dwRBitMask = red;
    format.dwGBitMask = green;
    format.dwBBitMask = blue;
    return format;
}

uint8_t Channel(uint32_t color, int shift)
{
    return uint8_t(color >> shift);
}

TEST(SideColorsTest, PixelsFollowTheFormatAndHighlightsAreLighterByAClampedStep)
{
    for (const DDPIXELFORMAT& format : {Format(0xF800, 0x07E0, 0x001F), Format(0x7C00, 0x03E0, 0x001F)}) {
        SCOPED_TRACE(format.dwRBitMask);
        SideColors table;
        table.Build(format);
        for (int side = 0; side < SideColors::kSides; ++side)
            for (int slot = 0; slot < SideColors::kSlots; ++slot) {
                const uint32_t color = table.GetColor(side, slot);
                // The top byte is expected to be opaque alpha, above red, green and blue.
                EXPECT_EQ(color >> 24, 0xFFu);
                const uint8_t r = Channel(color, 16), g = Channel(color, 8), b = Channel(color, 0);
                EXPECT_EQ(table.GetPixel(side, slot), PackPixel(format, r, g, b));
                // The sum is made as an int, so 200 + 64 = 264 is cut to 255; in eight bits it
                // would wrap to 8.
                auto up = [](uint8_t c) { return uint8_t(std::min(255, c + 64)); };
                EXPECT_EQ(table.GetHighlightPixel(side, slot), PackPixel(format, up(r), up(g), up(b)));
            }
    }
}

TEST(SideColorsTest, EachSideHasFiveShadesAndTheLastRowAndEverythingOutsideIsWhite)
{
    SideColors table;
    table.Build(Format(0xF800, 0x07E0, 0x001F));
    std::set<uint32_t> all;
    for (int side = 0; side < 4; ++side) {
        std::set<uint32_t> row;
        for (int slot = 0; slot < SideColors::kSlots; ++slot)
            row.insert(table.GetColor(side, slot));
        EXPECT_EQ(row.size(), 5u) << side;
        all.insert(row.begin(), row.end());
    }
    // Four rows of five make 20 only if no two sides share a shade.
    EXPECT_EQ(all.size(), 20u);
    const uint16_t white = PackPixel(Format(0xF800, 0x07E0, 0x001F), 255, 255, 255);
    // The first two pairs lie in the white last row, the others outside the table. The smallest
    // int would expose an index computed before the range check.
    const int outside[][2] = {{4, 0}, {4, 4}, {-1, 0}, {5, 0}, {0, -1}, {0, 5}, {9, 9}, {-2147483647 - 1, 3}};
    for (const auto& at : outside) {
        SCOPED_TRACE(testing::Message() << at[0] << "," << at[1]);
        EXPECT_EQ(table.GetColor(at[0], at[1]), 0xFFFFFFFFu);
        EXPECT_EQ(table.GetPixel(at[0], at[1]), white);
        EXPECT_EQ(table.GetHighlightPixel(at[0], at[1]), white);
    }
}

} // namespace
