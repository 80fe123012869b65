// Packed colours: clamping, channel replacement, modulation and scaling.
#include <gtest/gtest.h>

#include <limits>

#include "common/renderer/Color.h"

namespace {

TEST(ColorTest, ChannelsAreClampedAndPackedAlphaFirst)
{
    struct Case {
        int red, green, blue, alpha;
        uint32_t packed;
    };
    // Each channel is held to 0 to 255 before packing: 300 becomes FF, -5 becomes 00, 128 stays 80
    // and alpha 1000 becomes FF, giving 0xFFFF0080.
    const Case cases[] = {
        {300, -5, 128, 1000, 0xFFFF0080u},
        {1, 2, 3, 4, 0x04010203u},
        {0, 0, 0, 0, 0x00000000u},
        {255, 255, 255, 255, 0xFFFFFFFFu},
        {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 256, -1, 0x0000FFFFu},
    };
    for (const Case& c : cases) {
        const Color color(c.red, c.green, c.blue, c.alpha);
        EXPECT_EQ(color.GetValue(), c.packed) << c.red << " " << c.green << " " << c.blue << " " << c.alpha;
        EXPECT_EQ(color.GetAlpha(), uint8_t(c.packed >> 24));
        EXPECT_EQ(color.GetRed(), uint8_t(c.packed >> 16));
        EXPECT_EQ(color.GetGreen(), uint8_t(c.packed >> 8));
        EXPECT_EQ(color.GetBlue(), uint8_t(c.packed));
    }
    // The default is clear black, with alpha 0, unlike Color::Black, which is opaque.
    EXPECT_EQ(Color().GetValue(), 0u);
}

TEST(ColorTest, SettersReplaceOneChannelOnly)
{
    // The steps build on one another: each expected value carries the channels set before it.
    Color color = Color::FromValue(0x80402010u);
    color.SetAlpha(-1);
    EXPECT_EQ(color.GetValue(), 0x00402010u);
    color.SetRed(999);
    EXPECT_EQ(color.GetValue(), 0x00FF2010u);
    color.SetGreen(0x77);
    EXPECT_EQ(color.GetValue(), 0x00FF7710u);
    color.SetBlue(-40);
    EXPECT_EQ(color.GetValue(), 0x00FF7700u);
}

TEST(ColorTest, ModulateMultipliesEveryChannelIncludingAlpha)
{
    // Products are divided by 256 and cut, so white is not neutral: 255 * 255 / 256 gives 254.
    // Likewise 100 * 255 / 256 gives 99, and alpha 128 becomes 127.
    EXPECT_EQ(Color::White.Modulate(Color::White), Color(254, 254, 254, 254));
    EXPECT_EQ(Color(200, 100, 50, 128).Modulate(Color(128, 255, 0, 255)), Color(100, 99, 0, 127));
    EXPECT_EQ(Color::Red.Modulate(Color::Cyan), Color(0, 0, 0, 254));
}

TEST(ColorTest, ScaleRoundsAndClampsColourButKeepsAlpha)
{
    struct Case {
        Color color;
        float factor;
        Color expected;
    };
    // Alpha passes through untouched. 200 * 2 is held at 255 and negative results at 0. Zero times
    // infinity is not a number, and such results become 0, while 20 times infinity becomes 255.
    const Case cases[] = {
        {Color(200, 100, 0, 50), 2.0f, Color(255, 200, 0, 50)},
        {Color(10, 11, 3, 7), 0.25f, Color(3, 3, 1, 7)}, // 2.5 and 0.75 round away from zero
        {Color(10, 20, 30, 255), -1.0f, Color(0, 0, 0, 255)},
        {Color(0, 20, 30, 9), std::numeric_limits<float>::infinity(), Color(0, 255, 255, 9)},
        {Color(40, 20, 30, 9), std::numeric_limits<float>::quiet_NaN(), Color(0, 0, 0, 9)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.Scale(c.factor).GetValue(), c.expected.GetValue()) << c.factor;
}

TEST(ColorTest, NamedColoursAreOpaque)
{
    const Color named[] = {Color::White,  Color::Red,  Color::Green,   Color::Blue,
                           Color::Yellow, Color::Cyan, Color::Magenta, Color::Black};
    const uint32_t expected[] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu, 0xFF000000u};
    // Both arrays are walked by the size of the first, so they must keep the same order and
    // length.
    for (size_t i = 0; i < std::size(named); ++i)
        EXPECT_EQ(named[i].GetValue(), expected[i]) << i;
}

} // namespace
