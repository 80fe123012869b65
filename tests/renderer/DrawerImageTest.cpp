// Every drawer against its golden image, the perspective runs against the affine result, and
// spans that start left of the target against values worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "common/renderer/software/Drawers.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "tests/renderer/RasterTestSupport.h"

// Its own namespace: the raster helpers' names stay out of the other files of a batch.
namespace drawerimagetest {

using namespace rastertest;
using rastertest::Surface;

namespace {

constexpr uint32_t kWidth = 40;
constexpr uint32_t kHeight = 24;
constexpr uint16_t kBackground = 0x0841;

// Two overlapping triangles over a depth ramp: they reach past both side edges, wrap the
// texture, hit keyed texels, vary in depth, colour and w, and have spans of over 32 pixels.
void DrawScene(TriangleDrawer& drawer, Surface& color, Surface& depth)
{
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            depth.At(x, y) = uint16_t(20000 + 900 * x);
    ASSERT_TRUE(drawer.SetTargets(color.Lock(), depth.Lock()));
    const Vertex first[3] = {ScreenVertex(-3.5f, 1.25f, 0.2f, -0.3f, 0.1f, 0xFFFF8040, 1.0f),
                             ScreenVertex(43.0f, 4.5f, 0.9f, 1.7f, -0.2f, 0xFF20FF10, 0.25f),
                             ScreenVertex(12.5f, 22.5f, 0.5f, 0.4f, 1.3f, 0xFF8080FF, 0.6f)};
    const Vertex second[3] = {ScreenVertex(5.0f, 20.0f, 0.1f, 0.0f, 0.0f, 0xFFFFFFFF, 1.0f),
                              ScreenVertex(30.5f, 8.5f, 0.6f, 2.0f, 0.5f, 0xFF000000, 0.5f),
                              ScreenVertex(36.0f, 23.5f, 0.3f, 1.0f, 2.0f, 0xFF00FF00, 1.0f)};
    drawer.DrawTriangle(&first[0], &first[1], &first[2]);
    drawer.DrawTriangle(&second[0], &second[1], &second[2]);
}

struct ImageCase {
    const char* name;
    uint32_t mask;
};

class DrawerImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(DrawerImageTest, MatchesItsGoldenImage)
{
    const ImageCase& c = GetParam();
    WarningCounter quiet; // the default-drawer masks warn
    TriangleDrawer drawer;
    Surface texture = MakeTestTexture(16, 16);
    ASSERT_TRUE(drawer.SetTexture(texture.Lock()));
    TriangleDrawer::SetKeyValue(kTestKey);
    SetMask(drawer, c.mask);
    Surface color(kWidth, kHeight, kBackground), depth(kWidth, kHeight, 0);
    DrawScene(drawer, color, depth);
    TriangleDrawer::SetKeyValue(0);
    EXPECT_GT(color.CountNot(kBackground), 100);
    ExpectGolden(c.name, color, &depth);
}

// One image per drawer; the copy drawers' 5/5/5 masks share them and are checked below.
INSTANTIATE_TEST_SUITE_P(
    Drawers, DrawerImageTest,
    ::testing::Values(ImageCase{"affine", 0}, ImageCase{"affine_keyed", 1}, ImageCase{"affine_ztest", 16},
                      ImageCase{"affine_z", 48}, ImageCase{"affine_keyed_z", 49}, ImageCase{"affine_stippled_z", 50},
                      ImageCase{"affine_keyed_stippled_z", 51}, ImageCase{"default_gouraud", 8},
                      ImageCase{"default_gouraud_keyed", 9}, ImageCase{"gouraud_z", 56},
                      ImageCase{"gouraud_keyed_z", 57}, ImageCase{"gouraud_z_555", 184},
                      ImageCase{"gouraud_keyed_z_555", 185}, ImageCase{"intensity_z", 112}, ImageCase{"perspective", 4},
                      ImageCase{"perspective_keyed", 5}, ImageCase{"perspective_ztest", 20},
                      ImageCase{"perspective_z", 52}, ImageCase{"perspective_keyed_z", 53},
                      ImageCase{"perspective_stippled_z", 54}, ImageCase{"perspective_keyed_stippled_z", 55},
                      ImageCase{"perspective_gouraud_z", 60}, ImageCase{"perspective_gouraud_keyed_z", 61}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

TEST(DrawerImages, CopyDrawersDrawTheSameOnBothLayouts)
{
    for (uint32_t mask : {0u, 1u, 16u, 48u, 49u, 50u, 51u, 112u}) {
        Surface texture = MakeTestTexture(16, 16);
        Surface images[2] = {Surface(kWidth, kHeight, kBackground), Surface(kWidth, kHeight, kBackground)};
        for (int layout = 0; layout < 2; ++layout) {
            TriangleDrawer drawer;
            ASSERT_TRUE(drawer.SetTexture(texture.Lock()));
            SetMask(drawer, mask | (layout != 0 ? kDrawRgb555 : 0));
            Surface depth(kWidth, kHeight, 0);
            DrawScene(drawer, images[layout], depth);
        }
        EXPECT_EQ(images[0].pixels, images[1].pixels) << mask;
    }
}

// Draws one triangle with the given mask and w at every corner.
Surface DrawWithW(uint32_t mask, const Vertex (&corners)[3], float w0, float w1, float w2)
{
    TriangleDrawer drawer;
    Surface texture = MakeTestTexture(64, 64);
    EXPECT_TRUE(drawer.SetTexture(texture.Lock()));
    SetMask(drawer, mask);
    Surface color(kWidth, kHeight, kBackground), depth(kWidth, kHeight, 0xFFFF);
    EXPECT_TRUE(drawer.SetTargets(color.Lock(), depth.Lock()));
    Vertex v[3] = {corners[0], corners[1], corners[2]};
    v[0].rhw = w0;
    v[1].rhw = w1;
    v[2].rhw = w2;
    drawer.DrawTriangle(&v[0], &v[1], &v[2]);
    return color;
}

TEST(PerspectiveRuns, EqualWMatchesTheAffineDrawer)
{
    // Spans of 32 and 33 pixels: one full run, and one run and a remainder of one pixel.
    const Vertex spans32[3] = {ScreenVertex(0, 0, 0.5f, 0, 0), ScreenVertex(32, 0, 0.5f, 1.0f, 0),
                               ScreenVertex(0, 16, 0.5f, 0, 0.25f)};
    const Vertex spans33[3] = {ScreenVertex(2, 2, 0.5f, 0, 0), ScreenVertex(35, 2, 0.5f, 1.0f, 0),
                               ScreenVertex(2, 20, 0.5f, 0, 1.0f)};
    const Vertex skewed[3] = {ScreenVertex(-2.5f, 1.5f, 0.5f, 0.1f, 0.2f), ScreenVertex(41.0f, 7.25f, 0.5f, 1.3f, 0.4f),
                              ScreenVertex(9.5f, 23.0f, 0.5f, 0.2f, 1.1f)};
    for (const auto* corners : {&spans32, &spans33, &skewed}) {
        for (float w : {1.0f, 0.5f, 0.25f}) {
            const Surface affine = DrawWithW(48, *corners, w, w, w);
            const Surface perspective = DrawWithW(52, *corners, w, w, w);
            EXPECT_EQ(perspective.pixels, affine.pixels) << w;
        }
    }
    // The 32-pixel row steps two texels a pixel, ending at column 62.
    const Surface row = DrawWithW(52, spans32, 1, 1, 1);
    for (uint32_t x = 0; x < 32; ++x)
        EXPECT_EQ(row.At(x, 0), TestTexel(2 * x, 0)) << x;
    // The 33-pixel row's last pixel comes from the remainder run: texel 62.
    const Surface longer = DrawWithW(52, spans33, 1, 1, 1);
    EXPECT_EQ(longer.At(34, 2), TestTexel(62, 0));
}

TEST(PerspectiveRuns, UnequalWBendsTheMapping)
{
    const Vertex corners[3] = {ScreenVertex(0, 0, 0.5f, 0, 0), ScreenVertex(36, 0, 0.5f, 1, 0),
                               ScreenVertex(0, 20, 0.5f, 0, 1)};
    const Surface flat = DrawWithW(52, corners, 1, 1, 1);
    const Surface bent = DrawWithW(52, corners, 1, 0.25f, 1);
    // The far end is compressed: the middle of the first row samples a column left of centre.
    EXPECT_NE(flat.pixels, bent.pixels);
    int column = -1;
    for (int s = 0; s < 64; ++s)
        if (TestTexel(uint32_t(s), 0) == bent.At(18, 0)) {
            column = s;
            break;
        }
    EXPECT_GE(column, 0);
    EXPECT_LT(column, 32);
}

// A span cut at x = 0 draws what the whole span has there. The texture's green field is its
// column (red and blue full), so a pixel shows the texel chosen and, shaded, the red factor.
uint16_t Column(uint32_t s)
{
    return uint16_t(31u << 11 | s << 5 | 31u);
}

// A shaded pixel: red = (31 × red factor) >> 5, green = (column × 63) >> 6, blue = 31 × 31 >> 5.
constexpr uint16_t Shaded(uint32_t red, uint32_t green)
{
    return uint16_t(red << 11 | green << 5 | 30u);
}

constexpr uint16_t kUntouched = 0xFFFF;

struct CutCase {
    const char* name;
    uint32_t mask;
    float leftX; // row 0 spans from leftX to rightX
    float rightX;
    float rightU;      // u at rightX; 0 at leftX
    float rightW;      // w at rightX; 1 at leftX
    uint16_t color[4]; // pixels 0 to 3 of row 0
    uint16_t depth[4];
};

// Row 0 spans n pixels with z from 0 to 1 (depth 65535 × 32768 / n a pixel); pixel x lies
// k = x - leftX pixels into it.
const CutCase kCutCases[] = {
    // n = 32, k = 16: u one texel a pixel from 0, so columns 16 to 19; depth 67107840 × k >> 15.
    {"affine", 48, -16, 16, 0.5f, 1, {Column(16), Column(17), Column(18), Column(19)}, {32767, 34815, 36863, 38911}},
    // n = 1024, longer than the tables, k = 1008: columns 1008 & 63 = 48 on; depth 2097120 × k >> 15.
    {"affine far left",
     48,
     -1008,
     16,
     16,
     1,
     {Column(48), Column(49), Column(50), Column(51)},
     {64511, 64575, 64639, 64703}},
    // n = 32, k = 15, odd: the first pixel has parity 1 and is drawn, the next one is not.
    {"stippled",
     50,
     -15,
     17,
     0.5f,
     1,
     {Column(15), kUntouched, Column(17), kUntouched},
     {30719, kUntouched, 34815, kUntouched}},
    // Red from 0 to 31, 63488 a pixel: factors 15, 16, 17, 18 (16.16) give red 14, 15, 16, 17.
    {"gouraud",
     56,
     -16,
     16,
     0.5f,
     1,
     {Shaded(14, 15), Shaded(15, 16), Shaded(16, 17), Shaded(17, 18)},
     {32767, 34815, 36863, 38911}},
    // n = 64, k = 48: the first run is passed over and the second entered 16 pixels in. It runs
    // from u = 8 / 0.625 = 12.8 to 16 / 0.25 = 64, du = 104858 (16.16): columns 38, 40, 41, 43.
    // Depth 33553920 × k >> 15.
    {"perspective",
     52,
     -48,
     16,
     1,
     0.25f,
     {Column(38), Column(40), Column(41), Column(43)},
     {49151, 50175, 51199, 52223}},
    // Equal w, n = 1024, k = 1008: 31 runs passed over, the 32nd entered 16 pixels in.
    {"perspective far left",
     52,
     -1008,
     16,
     16,
     1,
     {Column(48), Column(49), Column(50), Column(51)},
     {64511, 64575, 64639, 64703}},
    // Equal w, n = 16, k = 8: no full run; the remainder run is entered 8 pixels in.
    {"perspective remainder",
     52,
     -8,
     8,
     0.25f,
     1,
     {Column(8), Column(9), Column(10), Column(11)},
     {32767, 36863, 40959, 45055}},
    // Red 31744 a pixel: factors 23, 23, 24, 24 give red 22, 22, 23, 23.
    {"perspective gouraud",
     60,
     -48,
     16,
     1,
     0.25f,
     {Shaded(22, 37), Shaded(22, 39), Shaded(23, 40), Shaded(23, 42)},
     {49151, 50175, 51199, 52223}},
};

// Draws the case's triangle over untouched targets, with the column texture.
void DrawCutCase(const CutCase& c, Surface& color, Surface& depth)
{
    Surface texture(64, 1, 0, 0);
    for (uint32_t s = 0; s < 64; ++s)
        texture.At(s, 0) = Column(s);
    TriangleDrawer drawer;
    ASSERT_TRUE(drawer.SetTexture(texture.Lock()));
    SetMask(drawer, c.mask);
    ASSERT_TRUE(drawer.SetTargets(color.Lock(), depth.Lock()));
    // Red 0 at the left end, 31 at the right; green and blue full.
    const Vertex corners[3] = {ScreenVertex(c.leftX, 0, 0, 0, 0, 0xFF00FFFF, 1),
                               ScreenVertex(c.rightX, 0, 1, c.rightU, 0, 0xFFFFFFFF, c.rightW),
                               ScreenVertex(c.rightX, 8, 1, c.rightU, 0, 0xFFFFFFFF, c.rightW)};
    drawer.DrawTriangle(&corners[0], &corners[1], &corners[2]);
}

TEST(LeftEdgeCut, SpansContinueFromTheirTrueStart)
{
    for (const CutCase& c : kCutCases) {
        Surface color(kWidth, kHeight, kUntouched), depth(kWidth, kHeight, kUntouched);
        DrawCutCase(c, color, depth);
        for (uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(color.At(x, 0), c.color[x]) << c.name << ", pixel " << x;
            EXPECT_EQ(depth.At(x, 0), c.depth[x]) << c.name << ", pixel " << x;
        }
        EXPECT_EQ(color.At(uint32_t(c.rightX), 0), kUntouched) << c.name;
    }
}

// A span that runs past the right edge keeps its steps: the last pixels drawn show what the
// whole span has there. Row 0 starts at x = 24 (k = x - 24); pixels 36 to 39 are k = 12 to 15.
const CutCase kRightCutCases[] = {
    // n = 32: one texel a pixel, columns 12 to 15; depth 67107840 × k >> 15.
    {"affine", 48, 24, 56, 0.5f, 1, {Column(12), Column(13), Column(14), Column(15)}, {24575, 26623, 28671, 30719}},
    // Red factors 11, 12, 13, 14 give red 10, 11, 12, 13.
    {"gouraud",
     56,
     24,
     56,
     0.5f,
     1,
     {Shaded(10, 11), Shaded(11, 12), Shaded(12, 13), Shaded(13, 14)},
     {24575, 26623, 28671, 30719}},
    // Equal w, n = 32: one whole run, only its first 16 pixels on the target.
    {"perspective",
     52,
     24,
     56,
     0.5f,
     1,
     {Column(12), Column(13), Column(14), Column(15)},
     {24575, 26623, 28671, 30719}},
    // Equal w, n = 64: the first run is cut; depth 33553920 × k >> 15.
    {"perspective two runs",
     52,
     24,
     88,
     1,
     1,
     {Column(12), Column(13), Column(14), Column(15)},
     {12287, 13311, 14335, 15359}},
};

TEST(RightEdgeCut, SpansKeepTheirStepsPastTheEdge)
{
    for (const CutCase& c : kRightCutCases) {
        Surface color(kWidth, kHeight, kUntouched), depth(kWidth, kHeight, kUntouched);
        DrawCutCase(c, color, depth);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t x = kWidth - 4 + i;
            EXPECT_EQ(color.At(x, 0), c.color[i]) << c.name << ", pixel " << x;
            EXPECT_EQ(depth.At(x, 0), c.depth[i]) << c.name << ", pixel " << x;
        }
        EXPECT_EQ(color.At(uint32_t(c.leftX) - 1, 0), kUntouched) << c.name;
    }
}

} // namespace

} // namespace drawerimagetest
