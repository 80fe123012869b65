// Affine and shaded drawers: coverage, rounding, wrap, depth, key, stipple and colour modulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "common/renderer/software/DrawerShared.h"
#include "core/RoundToInt.h"
#include "common/renderer/software/Drawers.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "tests/renderer/RasterTestSupport.h"

// Its own namespace: the raster helpers' names stay out of the other files of a batch.
namespace affinedrawertest {

using namespace rastertest;
using rastertest::Surface;

namespace {

// Binds one drawer to a colour and a depth surface of 40 x 24 pixels and a texture of one texel,
// then lets each test call a drawer function through Draw and read the surfaces back. A test that
// replaces a surface has to bind it again before it draws.
class AffineDrawerTest : public ::testing::Test {
protected:
    // Row and CountNot know a drawn pixel only by its differing from this value, so no test may
    // draw a texel equal to it.
    static constexpr uint16_t kBackground = 0x1111;

    void SetUp() override
    {
        ASSERT_TRUE(mDrawer.SetTargets(mColor.Lock(), mDepth.Lock()));
        SetTexel(0xABCD);
    }
    // With a single texel every covered pixel gets the same colour, so changing it between two
    // draws shows which triangle owns a pixel. A failed assertion here returns from this function
    // only, not from the calling test.
    void SetTexel(uint16_t texel)
    {
        mTexture = Surface(1, 1, texel, 0);
        ASSERT_TRUE(mDrawer.SetTexture(mTexture.Lock()));
    }
    void Draw(DrawerFunction function, const Vertex& a, const Vertex& b, const Vertex& c)
    {
        function(mDrawer, &a, &b, &c);
    }
    // Pixels of one row that differ from the background, as a string of '#' and '.'.
    std::string Row(uint32_t y) const
    {
        // The row is built as text so that a failed comparison prints the whole coverage. It stops
        // at width: padding up to the pitch has to be read from pixels directly.
        std::string row;
        for (uint32_t x = 0; x < mColor.width; ++x)
            row += mColor.At(x, y) != kBackground ? '#' : '.';
        return row;
    }

    TriangleDrawer mDrawer;
    Surface mColor{40, 24, kBackground};
    // The farthest value the buffer can hold: depths below it pass the strict test, and finding it
    // afterwards means that no depth was stored.
    Surface mDepth{40, 24, 0xFFFF};
    Surface mTexture{1, 1, 0, 0};
};

TEST_F(AffineDrawerTest, RowsIncludeBothEndsAndSpansRoundToNearestEven)
{
    // A quad from y = 10.0 to 20.0 covers rows 10 to 20, eleven of them; its two halves
    // meet without gap or overlap.
    Draw(DrawAffine, ScreenVertex(2, 10, 0, 0, 0), ScreenVertex(12, 10, 0, 0, 0), ScreenVertex(2, 20, 0, 0, 0));
    SetTexel(0x2222);
    Draw(DrawAffine, ScreenVertex(12, 10, 0, 0, 0), ScreenVertex(12, 20, 0, 0, 0), ScreenVertex(2, 20, 0, 0, 0));
    EXPECT_EQ(Row(9), std::string(40, '.'));
    EXPECT_EQ(Row(21), std::string(40, '.'));
    // The span from 2 to 12 gives ten pixels, 2 to 11: a right end is left out, while the bottom
    // row 20 is drawn.
    for (uint32_t y = 10; y <= 20; ++y)
        EXPECT_EQ(Row(y), "..##########............................") << y;
    EXPECT_EQ(mColor.At(11, 10), 0xABCD);
    EXPECT_EQ(mColor.At(2, 20), 0x2222);
    // The shared diagonal lies at x = 22 - y, so at 7 on row 15: pixel 6 is the last of the first
    // half and pixel 7 the first of the second.
    EXPECT_EQ(mColor.At(6, 15), 0xABCD);
    EXPECT_EQ(mColor.At(7, 15), 0x2222);

    // A triangle below sharing the edge at y = 20.0 draws row 20 again.
    SetTexel(0x3333);
    Draw(DrawAffine, ScreenVertex(2, 20, 0, 0, 0), ScreenVertex(12, 20, 0, 0, 0), ScreenVertex(7, 23, 0, 0, 0));
    EXPECT_EQ(mColor.At(2, 20), 0x3333);
    EXPECT_EQ(mColor.At(11, 20), 0x3333);

    // A span from 2.4 to 7.6 covers pixels 2 to 7.
    Draw(DrawAffine, ScreenVertex(2.4f, 1, 0, 0, 0), ScreenVertex(7.6f, 1, 0, 0, 0), ScreenVertex(7.6f, 3, 0, 0, 0));
    // 2.4 rounds to 2 and 7.6 to 8, and the rounded right end is left out, which makes six pixels.
    EXPECT_EQ(Row(1), "..######................................");

    // Ties go to even: 4.5 starts at 4, 5.5 at 6.
    Draw(DrawAffine, ScreenVertex(4.5f, 0, 0, 0, 0), ScreenVertex(20, 0, 0, 0, 0), ScreenVertex(4.5f, 4, 0, 0, 0));
    // The two triangles keep to rows 0 to 4 and 5 to 8, so neither paints the row on which the
    // start of the other is read.
    Draw(DrawAffine, ScreenVertex(5.5f, 5, 0, 0, 0), ScreenVertex(20, 5, 0, 0, 0), ScreenVertex(5.5f, 8, 0, 0, 0));
    EXPECT_EQ(Row(0).find('#'), 4u);
    EXPECT_EQ(Row(5).find('#'), 6u);
    EXPECT_EQ(Row(5).rfind('#'), 19u);
}

TEST_F(AffineDrawerTest, FlatTopNothingBetweenLinesAndAHorizontalLine)
{
    // Between two scan lines, and three vertices on one line: nothing.
    Draw(DrawAffine, ScreenVertex(1, 3.2f, 0, 0, 0), ScreenVertex(30, 3.5f, 0, 0, 0), ScreenVertex(10, 3.9f, 0, 0, 0));
    // No whole y lies between 3.2 and 3.9, whereas y = 6 is a scan line itself: this triangle
    // meets a row but has no height. Both draws come before the first visible one, so one count
    // over the target covers them.
    Draw(DrawAffine, ScreenVertex(1, 6, 0, 0, 0), ScreenVertex(30, 6, 0, 0, 0), ScreenVertex(10, 6, 0, 0, 0));
    EXPECT_EQ(mColor.CountNot(kBackground), 0);

    // Flat top: both edges run to the bottom from the first row, the left one from smaller x.
    Draw(DrawAffine, ScreenVertex(30, 10, 0, 0, 0), ScreenVertex(10, 10, 0, 0, 0), ScreenVertex(20, 20, 0, 0, 0));
    EXPECT_EQ(Row(10).find('#'), 10u);
    EXPECT_EQ(Row(10).rfind('#'), 29u);
    // Each edge moves one pixel per row. Five rows below the top the left one is at 15 and the
    // right one at 25, whose own pixel is left out.
    EXPECT_EQ(Row(15).find('#'), 15u);
    EXPECT_EQ(Row(15).rfind('#'), 24u);
}

TEST_F(AffineDrawerTest, SpanEndsAreClampedToTheTargetOnBothSides)
{
    // Beyond the right edge the span stops at the last pixel; left of 0 it starts at 0, and
    // nothing lands in the row padding or the row above.
    Draw(DrawAffine, ScreenVertex(-12.5f, 3, 0, 0, 0), ScreenVertex(55, 3, 0, 0, 0), ScreenVertex(-12.5f, 6, 0, 0, 0));
    EXPECT_EQ(Row(3), std::string(40, '#'));
    // The left edge stands upright at -12.5, so this row is cut at pixel 0 as well, though its
    // right end has already come in to 32.5.
    EXPECT_EQ(Row(4).front(), '#');
    // A start of -12 that was not held to 0 would land at the end of row 2: either in its padding,
    // which this loop reads, or in its pixels, which the check after it reads.
    for (uint32_t y = 0; y < 24; ++y)
        for (uint32_t x = 40; x < mColor.pitch; ++x)
            EXPECT_EQ(mColor.pixels[y * mColor.pitch + x], kBackground) << x << "," << y;
    EXPECT_EQ(Row(2), std::string(40, '.'));

    // A span wholly left of the target draws nothing.
    Surface before = mColor;
    // Earlier draws have left pixels behind, so the whole buffer, padding included, is compared
    // with a copy and not with the background.
    Draw(DrawAffine, ScreenVertex(-30, 10, 0, 0, 0), ScreenVertex(-5, 10, 0, 0, 0), ScreenVertex(-30, 14, 0, 0, 0));
    EXPECT_EQ(mColor.pixels, before.pixels);
}

TEST_F(AffineDrawerTest, WideTargetsAreDrawnToTheirRightEdge)
{
    // An 800-pixel target is drawn in full, spans of 800 pixels included.
    Surface wide(800, 4, kBackground), wideDepth(800, 4, 0xFFFF);
    // From here the draws go to the local surfaces; mColor and Row see nothing of them.
    ASSERT_TRUE(mDrawer.SetTargets(wide.Lock(), wideDepth.Lock()));
    Draw(DrawAffineZ, ScreenVertex(0, 0, 0.5f, 0, 0), ScreenVertex(800, 0, 0.5f, 0, 0),
         ScreenVertex(800, 3, 0.5f, 0, 0));
    EXPECT_EQ(wide.At(0, 0), 0xABCD);
    EXPECT_EQ(wide.At(799, 0), 0xABCD);
    // The right edge is upright at 800, so row 2 starts near 533 and still has to reach pixel 799.
    EXPECT_EQ(wide.At(799, 2), 0xABCD);
    EXPECT_EQ(wideDepth.At(799, 0), 32767);
}

TEST_F(AffineDrawerTest, TextureCoordinatesWrapThroughTheMasks)
{
    // Each texel names its own place: the low part is its column, and 0x100 is added in row 1. A
    // wrong pixel therefore tells which texel was read instead.
    Surface texture(64, 2, 0, 0);
    for (uint32_t s = 0; s < 64; ++s) {
        texture.At(s, 0) = uint16_t(s);
        texture.At(s, 1) = uint16_t(0x100 + s);
    }
    ASSERT_TRUE(mDrawer.SetTexture(texture.Lock()));
    struct Case {
        float u, v;
        uint16_t texel;
    };
    // With 64 columns, -0.25 is column -16, which the mask 63 turns into 48, and 1.25 is column
    // 80, which becomes 16. With 2 rows, -0.5 is row -1, which becomes 1, and 1.75 is 3.5, which
    // loses its fraction and wraps from 3 to 1.
    const Case cases[] = {{-0.25f, 0, 48}, {1.25f, 0, 16}, {0.5f, -0.5f, 0x120}, {0, 1.75f, 0x100}};
    for (const Case& c : cases) {
        // All three corners carry the same coordinates, so there is no gradient and the pixel read
        // below does not depend on where it lies in the triangle.
        Draw(DrawAffine, ScreenVertex(0, 0, 0, c.u, c.v), ScreenVertex(8, 0, 0, c.u, c.v),
             ScreenVertex(0, 8, 0, c.u, c.v));
        EXPECT_EQ(mColor.At(2, 2), c.texel) << c.u << "," << c.v;
    }
    // Across a span u advances one texel per pixel.
    Draw(DrawAffine, ScreenVertex(0, 10, 0, 0, 0), ScreenVertex(32, 10, 0, 0.5f, 0), ScreenVertex(0, 12, 0, 0, 0));
    // u runs from 0 to 0.5, which is 32 of the 64 texels over 32 pixels. Column x must show the
    // value x, so a start or step that is off shows at once.
    for (uint16_t x = 0; x < 32; ++x)
        EXPECT_EQ(mColor.At(x, 10), x);
}

TEST_F(AffineDrawerTest, DepthTestIsStrictAndStoresFifteenBitFractions)
{
    // The corners are kept for a second draw, whose depths are then exactly equal to the stored
    // ones.
    const Vertex a = ScreenVertex(0, 0, 0.5f, 0, 0), b = ScreenVertex(10, 0, 0.5f, 0, 0),
                 c = ScreenVertex(0, 10, 0.5f, 0, 0);
    Draw(DrawAffineZ, a, b, c);
    EXPECT_EQ(mDepth.At(1, 1), 32767);
    EXPECT_EQ(mColor.At(1, 1), 0xABCD);

    // Equal depth and depth 0 are both rejected.
    SetTexel(0x2222);
    Draw(DrawAffineZ, a, b, c);
    EXPECT_EQ(mColor.At(1, 1), 0xABCD);
    mDepth.At(2, 2) = 0;
    // Depth 0 meets a stored 0 at (2, 2), where 0 < 0 fails, and 32767 at (1, 1), where it passes.
    // One draw thus shows the rejection and, with the checks at (1, 1), that this drawer leaves
    // the depth buffer as it was.
    Draw(DrawAffineZTest, ScreenVertex(0, 0, 0.0f, 0, 0), ScreenVertex(10, 0, 0.0f, 0, 0),
         ScreenVertex(0, 10, 0.0f, 0, 0));
    EXPECT_EQ(mColor.At(2, 2), 0xABCD);
    // The test-only drawer passes nearer pixels but keeps the stored depth.
    EXPECT_EQ(mColor.At(1, 1), 0x2222);
    EXPECT_EQ(mDepth.At(1, 1), 32767);
    // Depths outside 0..1 never pass.
    SetTexel(0x3333);
    // These columns are still untouched and hold the farthest depth, so a depth wrongly let
    // through would leave a visible pixel.
    Draw(DrawAffineZ, ScreenVertex(20, 0, -0.25f, 0, 0), ScreenVertex(30, 0, -0.25f, 0, 0),
         ScreenVertex(20, 10, -0.25f, 0, 0));
    Draw(DrawAffineZ, ScreenVertex(20, 0, 1.5f, 0, 0), ScreenVertex(30, 0, 1.5f, 0, 0),
         ScreenVertex(20, 10, 1.5f, 0, 0));
    EXPECT_EQ(mColor.At(21, 1), kBackground);
}

TEST_F(AffineDrawerTest, KeyedTexelsAndWhatHappensToTheirDepth)
{
    // SetUp made 0xABCD the only texel, so with this key every texel is transparent and just the
    // handling of depth can differ between the cases.
    TriangleDrawer::SetKeyValue(0xABCD);
    struct Case {
        const char* name;
        uint32_t mask;
        bool depthStored;
    };
    // Of the drawers named for depth, the plain keyed ones (49 and 53) leave the stored depth
    // alone under a keyed texel. The stippled and shaded ones store it although no colour is
    // drawn, and so does mask 9.
    const Case cases[] = {{"affine keyed", 1, false},
                          {"affine keyed z", 49, false},
                          {"affine keyed stippled z", 51, true},
                          {"default with key", 9, true},
                          {"gouraud keyed z", 57, true},
                          {"gouraud keyed z 555", 185, true},
                          {"perspective keyed", 5, false},
                          {"perspective keyed z", 53, false},
                          {"perspective keyed stippled z", 55, true},
                          {"perspective gouraud keyed z", 61, true}};
    for (const Case& c : cases) {
        // Each case needs fresh surfaces: the cases draw at the same depth, so a depth stored by
        // one would make the strict test reject the next.
        mColor = Surface(40, 24, kBackground);
        mDepth = Surface(40, 24, 0xFFFF);
        ASSERT_TRUE(mDrawer.SetTargets(mColor.Lock(), mDepth.Lock()));
        SetMask(mDrawer, c.mask);
        Draw(mDrawer.GetCurrentDrawer(), ScreenVertex(0, 0, 0.5f, 0, 0), ScreenVertex(20, 0, 0.5f, 0, 0),
             ScreenVertex(0, 20, 0.5f, 0, 0));
        EXPECT_EQ(mColor.CountNot(kBackground), 0) << c.name;
        // The pixel read is (1, 0) and not (0, 0), because the stippled drawers skip the first
        // pixel of the first row and would leave its depth untouched whatever the key did.
        EXPECT_EQ(mDepth.At(1, 0) != 0xFFFF, c.depthStored) << c.name;
    }
    // The key is set through the class and not through mDrawer, so without this it would carry
    // over into later tests of the same process.
    TriangleDrawer::SetKeyValue(0);
}

TEST_F(AffineDrawerTest, StippleFollowsTheFirstScanLineAndTheSpanStart)
{
    for (uint32_t mask : {50u, 51u, 54u, 55u}) {
        mColor = Surface(40, 24, kBackground);
        mDepth = Surface(40, 24, 0xFFFF);
        ASSERT_TRUE(mDrawer.SetTargets(mColor.Lock(), mDepth.Lock()));
        Draw(mDrawer.GetDrawer(mask), ScreenVertex(0, 0, 0.5f, 0, 0), ScreenVertex(10, 0, 0.5f, 0, 0),
             ScreenVertex(0, 4, 0.5f, 0, 0));
        // The spans are 10, 8 and 5 pixels long. The first row starts with a skipped pixel, and
        // the phase flips on each following row: pixels 1, 3, 5, 7, 9, then 0, 2, 4, 6, then 1 and
        // 3.
        EXPECT_EQ(Row(0).substr(0, 11), ".#.#.#.#.#.") << mask;
        EXPECT_EQ(Row(1).substr(0, 11), "#.#.#.#....") << mask;
        EXPECT_EQ(Row(2).substr(0, 11), ".#.#.......") << mask;
        // Drawn pixels store their depth, skipped ones do not.
        EXPECT_EQ(mDepth.At(0, 0), 0xFFFF) << mask;
        EXPECT_EQ(mDepth.At(1, 0), 32767) << mask;
        // The same triangle again covers the same half; its depth now rejects it.
        Surface before = mColor;
        // 0.25 is nearer than both the stored 0.5 and the untouched 0xFFFF, so depth lets the
        // whole triangle through and the stipple alone keeps the skipped half at the background.
        Draw(mDrawer.GetDrawer(mask), ScreenVertex(0, 0, 0.25f, 0, 0), ScreenVertex(10, 0, 0.25f, 0, 0),
             ScreenVertex(0, 4, 0.25f, 0, 0));
        for (size_t i = 0; i < before.pixels.size(); ++i)
            EXPECT_EQ(mColor.pixels[i] != kBackground, before.pixels[i] != kBackground) << mask;
    }
}

struct ShadeCase {
    const char* name;
    uint32_t mask;
    uint16_t texel;
    // Eight bits each for red, green and blue from the third byte down. The top byte does not
    // scale the result: redOnly555 has 0 there and still draws red.
    uint32_t diffuse;
    uint16_t expected;
};

class ShadedDrawerTest : public AffineDrawerTest, public ::testing::WithParamInterface<ShadeCase> {};

// The corners share one diffuse colour, so the whole triangle must show one value. The second
// pixel lies 20 into its span, which also checks the values carried along a span.
TEST_P(ShadedDrawerTest, ModulatesTheTexel)
{
    const ShadeCase& c = GetParam();
    SetTexel(c.texel);
    Draw(mDrawer.GetDrawer(c.mask), ScreenVertex(0, 0, 0.5f, 0, 0, c.diffuse),
         ScreenVertex(30, 0, 0.5f, 0, 0, c.diffuse), ScreenVertex(0, 20, 0.5f, 0, 0, c.diffuse));
    EXPECT_EQ(mColor.At(3, 3), c.expected);
    EXPECT_EQ(mColor.At(20, 1), c.expected);
}

// A full factor leaves a channel one below its top: 0xF7DE is 30, 62, 30 from a texel of 31, 63,
// 31, and half red gives 15. The intensity drawer takes its factor from the lowest byte alone, in
// eighths: 8 keeps 0xBEEF as it is, and 40 multiplies 0x0841, channels 1, 2, 1, by 5 into 5, 10,
// 5, which is 0x2945. The case names become part of the test names, so they must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Colours, ShadedDrawerTest,
                         ::testing::Values(ShadeCase{"white565", 56, 0xFFFF, 0xFFFFFFFF, 0xF7DE},
                                           ShadeCase{"black565", 56, 0xFFFF, 0xFF000000, 0x0000},
                                           ShadeCase{"halfRed565", 56, 0xF800, 0xFF800000, 0x7800},
                                           ShadeCase{"redOnly555", 184, 0x7FFF, 0x00FF0000, 0x7800},
                                           ShadeCase{"white555", 184, 0x7FFF, 0xFFFFFFFF, 0x7BDE},
                                           ShadeCase{"greenOnly555", 184, 0x7FFF, 0x0000FF00, 0x03C0},
                                           ShadeCase{"intensityZero", 112, 0x0841, 0xFFFFFF00, 0x0000},
                                           ShadeCase{"intensityOne", 112, 0xBEEF, 0xFF000008, 0xBEEF},
                                           ShadeCase{"intensityGrey", 112, 0x0841, 0xFF000028, 0x2945},
                                           ShadeCase{"perspectiveWhite", 60, 0xFFFF, 0xFFFFFFFF, 0xF7DE},
                                           ShadeCase{"perspectiveBlack", 60, 0xFFFF, 0xFF000000, 0x0000}),
                         [](const ::testing::TestParamInfo<ShadeCase>& info) { return std::string(info.param.name); });

// The texel is white, so a pixel shows the interpolated factors themselves. Row 10 passes through
// the blue corner and is the longest span of the triangle.
TEST_F(AffineDrawerTest, ChannelsFollowTheirOwnGradients)
{
    // Two red corners and one blue: along a span red falls and blue rises.
    SetTexel(0xFFFF);
    Draw(DrawAffineGouraudZ, ScreenVertex(0, 0, 0.5f, 0, 0, 0xFFFF0000), ScreenVertex(0, 20, 0.5f, 0, 0, 0xFFFF0000),
         ScreenVertex(39, 10, 0.5f, 0, 0, 0xFF0000FF));
    // Both start values lie outside 0 to 31, so the first pixel always passes the comparisons. If
    // the row were empty, the 99 would fail the check after the loop.
    int lastRed = 99, lastBlue = -1;
    for (uint32_t x = 0; x < 39; ++x) {
        const uint16_t pixel = mColor.At(x, 10);
        // The background has 8 in its green field while drawn pixels have 0 there, so the end of
        // the span cannot be mistaken for a drawn pixel.
        if (pixel == kBackground)
            break;
        const int red = pixel >> 11, green = (pixel >> 5) & 63, blue = pixel & 31;
        EXPECT_LE(red, lastRed);
        EXPECT_GE(blue, lastBlue);
        EXPECT_EQ(green, 0);
        lastRed = red;
        lastBlue = blue;
    }
    EXPECT_LT(lastRed, 10);
    EXPECT_GT(lastBlue, 20);
}

// Calls the span functions directly, with channel values set by hand to lie outside the range of
// their fields.
TEST(ShadedSpan, AChannelBelowZeroStaysInItsField)
{
    // A red factor that strayed to -0.5 counts as 0 and leaves green and blue alone.
    const uint16_t texel = 0xFFFF;
    raster::TextureView texture;
    texture.texels = &texel;
    texture.pitch = 1;
    uint16_t pixels[4] = {};
    uint16_t depths[4] = {};
    // The key differs from the texel, so the keyed function draws as well.
    texture.key = 0x1234;
    for (auto span : {SpanGouraudZ, SpanGouraudKeyedZ}) {
        std::fill(std::begin(pixels), std::end(pixels), 0);
        // The depths are filled again for each function, or those stored by the first could reject
        // the pixels of the second.
        std::fill(std::begin(depths), std::end(depths), 0xFFFF);
        SpanState state;
        state.destination = pixels;
        state.depth = depths;
        // Channels are 16.16 fixed point: -32768 is -0.5, and the step of -1 makes it -1.5 at the
        // second pixel. Read as unsigned it would be a huge red, so the sign has to be honoured.
        // The expected 0x07DE is red 0, green 62, blue 30.
        state.red = uint32_t(-32768);
        state.redStep = -65536;
        state.green = 63u << 16;
        state.blue = 31u << 16;
        span(state, texture, 2);
        EXPECT_EQ(pixels[0], 0x07DE);
        EXPECT_EQ(pixels[1], 0x07DE);
    }
    // Above the top the channel stays at its top.
    SpanState state;
    state.destination = pixels;
    state.depth = depths;
    state.red = 40u << 16;
    state.green = 70u << 16;
    state.blue = 33u << 16;
    // The pixel still holds 0x07DE from the loop, so a draw rejected by depth could not pass for a
    // clamped one. 40, 70 and 33 are held to 31, 63 and 31, which gives the same 0xF7DE as full
    // white.
    depths[0] = 0xFFFF;
    SpanGouraudZ(state, texture, 1);
    EXPECT_EQ(pixels[0], 0xF7DE);
}

} // namespace

namespace {

TEST(SpanRounding, AgreesWithTheEngineRounding)
{
    // Besides ties of both signs, the list has the limits: 2147483520 is the largest float below
    // 2^31, 2^31 is the first that no longer fits 32 signed bits, and 8388607.5 is the largest
    // float with a fraction. For values that do not fit, the test asks only that both functions
    // give the same result.
    const float values[] = {0.0f,
                            0.5f,
                            1.5f,
                            2.5f,
                            -0.5f,
                            -1.5f,
                            4.5f,
                            5.5f,
                            -2.4999f,
                            2147483520.0f,
                            2147483648.0f,
                            -2147483648.0f,
                            -3.0e9f,
                            1.0e-30f,
                            32767.5f,
                            8388607.5f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    for (float value : values)
        EXPECT_EQ(raster::RoundNearest(value), RoundToInt(value)) << value;
}

} // namespace

namespace {

// Spans run eight pixels at a time, their last pixels in a part block where the row has room for
// a whole one: one call over a whole span, or two calls that continue it, must give the pixels,
// depths and end values of the pixel loop, leave the rest of the row, and read nothing past it.
template <unsigned kRules>
void ExpectBlocksMatchSinglePixels(const char* name)
{
    SCOPED_TRACE(name);
    constexpr uint32_t kPitch = 19; // not a power of two; the masks pick columns 0-15, rows 0-7
    // The fixed seed gives every rule set the same texels, depths and ramps, and makes a failure
    // repeat.
    std::mt19937 random(7);
    std::vector<uint16_t> texels(size_t(kPitch) * 8);
    for (uint16_t& texel : texels)
        texel = random() % 4 == 0 ? uint16_t(0x1234) : uint16_t(random());
    raster::TextureView texture;
    texture.texels = texels.data();
    texture.pitch = kPitch;
    texture.widthMask = 15;
    texture.heightMask = 7;
    texture.key = 0x1234;
    // The counts and the room after them cover each way a span can end. 8 and 64 are whole blocks.
    // 37 leaves 5 pixels with 3 after them, just enough room for a block, as have 1 with 7 and 5
    // with 3. 23 leaves 7 with none after, and 6 has only 1, so no whole block fits. In the second
    // span the depth, with fifteen fraction bits, starts at 65504 and grows by 4, so it reaches
    // 65536 at the ninth pixel.
    const struct {
        int32_t count;
        uint32_t u, v, z;
        int32_t du, dv, dz;
        uint32_t after; // pixels of the row after the span
    } spans[] = {
        {8, 0, 0, 1u << 28, 1 << 16, 1 << 15, 1 << 20, 0},
        {37, 0xFFF00000u, 0x00123456u, 0x7FF00000u, 70000, -90000, 1 << 17, 3}, // depth past 2^16
        {23, 0x12345678u, 0xFFFFFFF0u, 0xFFFF0000u, -123457, 54321, 4096, 0},   // wrapping values
        {15, 0x00010000u, 0x00020000u, 0x00008000u, 0, 0, 0, 9},                // one texel, one depth
        {64, 0x000A0000u, 0x00050000u, 0x40000000u, 1 << 14, 1 << 13, -(1 << 18), 1},
        {1, 0x00030000u, 0x00070000u, 0x20000000u, 1 << 16, 1 << 16, 1 << 16, 7},
        {5, 0xFFFD0000u, 0x00018000u, 0x7FFF8000u, -80000, 70000, 1 << 19, 3},
        {6, 0x00040000u, 0x00028000u, 0x10000000u, 50000, 30000, -(1 << 18), 1},
        {3, 0x00050000u, 0x00058000u, 0x30000000u, 1 << 15, -(1 << 15), 1 << 12, 20},
    };
    for (const auto& span : spans) {
        SCOPED_TRACE(span.count);
        const size_t row = size_t(span.count) + span.after;
        // Random stored depths let some pixels of a block pass the depth test while their
        // neighbours fail.
        std::vector<uint16_t> startDepths(row);
        for (uint16_t& depth : startDepths)
            depth = uint16_t(random());
        std::vector<uint16_t> startPixels(row);
        for (uint16_t& pixel : startPixels)
            pixel = uint16_t(random());
        // Channel ramps that start or end outside 0..top, and either stipple phase.
        std::uniform_int_distribution<int32_t> start(-8 << 16, 72 << 16), step(-3 << 16, 3 << 16);
        // Starts range from -8 to 72 in 16.16, beyond both tops of 31 and 63. Braces evaluate
        // their values in written order, so the draws from the generator fall to the same members
        // each time. The parity is the low bit of the count, so the table has spans of both
        // phases.
        const struct {
            uint32_t red, green, blue;
            int32_t redStep, greenStep, blueStep;
            uint32_t parity;
        } colour = {uint32_t(start(random)),  uint32_t(start(random)), uint32_t(start(random)),
                    step(random) / 4,         step(random) / 16,       step(random),
                    uint32_t(span.count) & 1u};
        // Gives each run the same starting row and a state pointing into the caller's vectors. The
        // vectors must be filled before their addresses are taken, since assigning may move their
        // storage, and must not be assigned again while the state is in use.
        auto begin = [&](std::vector<uint16_t>& pixels, std::vector<uint16_t>& depths) {
            pixels = startPixels;
            depths = startDepths;
            raster::SpanStateValues state;
            state.destination = pixels.data();
            state.depth = depths.data();
            state.u = span.u;
            state.v = span.v;
            state.z = span.z;
            state.du = span.du;
            state.dv = span.dv;
            state.dz = span.dz;
            state.red = colour.red;
            state.green = colour.green;
            state.blue = colour.blue;
            state.redStep = colour.redStep;
            state.greenStep = colour.greenStep;
            state.blueStep = colour.blueStep;
            state.pixelParity = colour.parity;
            state.rowEnd = pixels.data() + row;
            return state;
        };
        std::vector<uint16_t> wantPixels, wantDepths, gotPixels, gotDepths;
        raster::SpanStateValues want = begin(wantPixels, wantDepths);
        // The pixel loop runs once per span over the whole count and is the reference for all four
        // runs below.
        raster::RunPixels<kRules>(want, texture, span.count);
        // In the wider encoding where the processor has it, and in the baseline one.
        for (const raster::SpanRunner run : {raster::RunSpan<kRules>, raster::RunSpan<kRules, false>})
            for (int32_t first : {span.count, span.count / 2}) {
                // Half of 37 is 18, so the second call starts in the middle of a block; half of 1
                // is 0, so a call with no pixels must leave the state ready for the next.
                SCOPED_TRACE(first);
                raster::SpanStateValues got = begin(gotPixels, gotDepths);
                run(got, texture, first);
                if (first < span.count)
                    run(got, texture, span.count - first);
                // The whole row is compared, so a part block that changed the pixels after the
                // span fails here.
                EXPECT_EQ(gotPixels, wantPixels);
                EXPECT_EQ(gotDepths, wantDepths);
                EXPECT_EQ(got.u, want.u);
                EXPECT_EQ(got.v, want.v);
                // Each run has its own buffers, so the distance moved is compared and not the
                // pointers.
                EXPECT_EQ(got.destination - gotPixels.data(), want.destination - wantPixels.data());
                EXPECT_EQ(got.depth - gotDepths.data(), want.depth - wantDepths.data());
                // Without a depth rule z affects no pixel, so its end value is left free; the
                // other end values are compared for every rule set.
                if constexpr ((kRules & (raster::kRuleZTest | raster::kRuleZWrite)) != 0) {
                    EXPECT_EQ(got.z, want.z);
                }
                EXPECT_EQ(got.red, want.red);
                EXPECT_EQ(got.green, want.green);
                EXPECT_EQ(got.blue, want.blue);
                EXPECT_EQ(got.pixelParity, want.pixelParity);
            }
    }
}

// The rules are template arguments, so each combination is compiled as code of its own and is
// tested only if it has a line here. A new combination used by a drawer needs one too.
TEST(SpanBlocks, GiveWhatThePixelLoopGivesForEveryRuleSet)
{
    using namespace raster;
    ExpectBlocksMatchSinglePixels<0>("copy");
    ExpectBlocksMatchSinglePixels<kRuleKeyed>("keyed");
    ExpectBlocksMatchSinglePixels<kRuleZTest>("depth test");
    ExpectBlocksMatchSinglePixels<kRuleZTest | kRuleZWrite>("depth");
    ExpectBlocksMatchSinglePixels<kRuleZWrite>("depth write");
    ExpectBlocksMatchSinglePixels<kRuleZTest | kRuleZWrite | kRuleKeyed>("keyed, depth");
    ExpectBlocksMatchSinglePixels<kRuleZTest | kRuleZWrite | kRuleKeyed | kRuleKeyKeepsDepth>(
        "keyed, the key keeps the depth");
    constexpr unsigned kZ = kRuleZTest | kRuleZWrite;
    ExpectBlocksMatchSinglePixels<kZ | kRuleStipple>("stippled, depth");
    ExpectBlocksMatchSinglePixels<kZ | kRuleStipple | kRuleKeyed>("keyed, stippled, depth");
    ExpectBlocksMatchSinglePixels<kZ | kRuleGouraud565>("shaded 5/6/5, depth");
    ExpectBlocksMatchSinglePixels<kZ | kRuleGouraud565 | kRuleKeyed>("shaded 5/6/5, keyed, depth");
    ExpectBlocksMatchSinglePixels<kZ | kRuleGouraud555>("shaded 5/5/5, depth");
    ExpectBlocksMatchSinglePixels<kZ | kRuleGouraud555 | kRuleKeyed>("shaded 5/5/5, keyed, depth");
    ExpectBlocksMatchSinglePixels<kZ | kRuleIntensity>("intensity, depth");
    ExpectBlocksMatchSinglePixels<kRuleGouraud565 | kRuleKeyed>("shaded 5/6/5, keyed");
}

} // namespace

} // namespace affinedrawertest
