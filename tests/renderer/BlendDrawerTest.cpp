// The software rasteriser's blending drawers: an alpha texel laid over the target by its alpha and
// the vertex alpha, its colour scaled by the vertex colour; depth tested, and stored only where the
// blend depth write allows; and the render-state cache that switches them in software mode.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "common/renderer/RenderStateCache.h"
#include "common/renderer/software/Drawers.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "tests/renderer/RasterTestSupport.h"

namespace blenddrawertest {

using rastertest::ScreenVertex;
using rastertest::Surface;

namespace {

// Drops the low bits of each channel: 3 of red and blue, 2 of green. Rgb565(255, 136, 0) gives 31
// << 11 | 34 << 5, or 0xFC40, and any green from 136 to 139 gives the same. Expected colours are
// therefore exact only to these steps.
constexpr uint16_t Rgb565(int r, int g, int b)
{
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Green keeps 5 bits here, not 6, and bit 15 stays clear, so the same colour has another bit
// pattern than in Rgb565.
constexpr uint16_t Rgb555(int r, int g, int b)
{
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// A 4-4-4-4 texel from nibbles.
constexpr uint16_t Argb4444(int a, int r, int g, int b)
{
    // The nibbles are not masked: each must be 0 to 15, or it spills into the channel above it.
    return uint16_t(a << 12 | r << 8 | g << 4 | b);
}

// One texel over a 4 x 4 target of one colour, the triangles covering it whole.
struct Case {
    const char* name;
    // Only blend, Gouraud, z test, z write and 5/5/5 may appear here. The test passes on just
    // these five, so another bit would fail its mask check.
    uint32_t mask;   // the state bits, besides the texel-alpha bit that the texture sets
    bool texelAlpha; // the texture holds 4-4-4-4 texels
    uint16_t texel;
    uint32_t diffuse;  // every vertex's colour
    uint16_t behind;   // the target's pixels
    uint16_t expected; // every pixel after the draw
};

// The expected colours follow from the alphas. A texel alpha of 8 is 8/15: over black, 31 * 8/15
// is 16 and 63 * 8/15 is 33, which are 128 and 132 before packing. A vertex alpha of 0x80 is
// 128/255, giving 15 and 31, thus 120 and 124. With both colour and alpha at 0x80 about a quarter
// is left, 64. The vertex colour counts for 4-4-4-4 texels even without the Gouraud bit; for plain
// texels only with it, which is why 0x123456 leaves no trace in two rows.
const Case kCases[] = {
    {"a clear texel leaves the target", kDrawBlend, true, Argb4444(0, 15, 15, 15), 0xFFFFFFFFu, Rgb565(0, 128, 0),
     Rgb565(0, 128, 0)},
    {"a solid texel covers it in the texel's colour", kDrawBlend, true, Argb4444(15, 15, 8, 0), 0xFFFFFFFFu,
     Rgb565(0, 128, 0), Rgb565(255, 136, 0)},
    {"a half-clear texel lies between the two", kDrawBlend, true, Argb4444(8, 15, 15, 15), 0xFFFFFFFFu, Rgb565(0, 0, 0),
     Rgb565(128, 132, 128)},
    {"the vertex alpha scales the cover", kDrawBlend, true, Argb4444(15, 15, 15, 15), 0x80FFFFFFu, Rgb565(0, 0, 0),
     Rgb565(120, 124, 120)},
    {"the vertex colour scales the texel", kDrawBlend, true, Argb4444(15, 15, 15, 15), 0xFF804000u, Rgb565(0, 0, 255),
     Rgb565(128, 64, 0)},
    {"a 5/5/5 target is read and written as such", kDrawBlend | kDrawRgb555, true, Argb4444(8, 15, 15, 15), 0xFFFFFFFFu,
     Rgb555(0, 0, 0), Rgb555(128, 128, 128)},
    {"an opaque texel under opaque vertices is drawn as without blending", kDrawBlend | kDrawZTest | kDrawZWrite, false,
     Rgb565(200, 100, 48), 0xFF123456u, Rgb565(0, 0, 0), Rgb565(200, 100, 48)},
    {"a shaded texel is scaled by the vertex colour and blended by its alpha", kDrawBlend | kDrawGouraud, false,
     Rgb565(248, 252, 248), 0x80808080u, Rgb565(0, 0, 0), Rgb565(64, 64, 64)},
    {"and an unshaded one blended by the vertex alpha alone", kDrawBlend, false, Rgb565(248, 0, 0), 0x80123456u,
     Rgb565(0, 0, 248), Rgb565(120, 0, 120)},
    {"an alpha texel drawn without blending is written whole", 0, true, Argb4444(0, 15, 0, 0), 0xFFFFFFFFu,
     Rgb565(0, 0, 255), Rgb565(255, 0, 0)},
};

class BlendDrawerTest : public ::testing::TestWithParam<Case> {};

TEST_P(BlendDrawerTest, TheTexelIsLaidOverTheTarget)
{
    const Case& c = GetParam();
    TriangleDrawer drawer;
    // Depth starts at the farthest value, so the row with the z test on passes it everywhere.
    Surface colour(4, 4, c.behind), depth(4, 4, 0xFFFF);
    Surface texture(1, 1, c.texel, 0);
    ASSERT_TRUE(drawer.SetTargets(colour.Lock(), depth.Lock()));
    ASSERT_TRUE(drawer.SetTexture(texture.Lock(), c.texelAlpha));
    // Each bit is set or cleared from the case, so no row depends on a drawer's initial states.
    drawer.SetAlphaBlendEnable((c.mask & kDrawBlend) != 0);
    drawer.SetStateBit8((c.mask & kDrawGouraud) != 0);
    drawer.SetStateBit16((c.mask & kDrawZTest) != 0);
    drawer.SetStateBit32((c.mask & kDrawZWrite) != 0);
    drawer.SetStateBit128((c.mask & kDrawRgb555) != 0);
    // Read back before drawing: this tells a setter that missed its bit from a drawer that blends
    // wrongly, and shows that SetTexture alone added the texel-alpha bit.
    EXPECT_EQ(drawer.GetStateMask(), c.mask | (c.texelAlpha ? kDrawTexelAlpha : 0u));
    // The corners lie on the target's edges, and the two triangles share the diagonal from b to d.
    // A pixel there drawn by both would be blended twice: half-clear white over black would reach
    // about 0.78 instead of 0.53. One drawn by neither would keep the old colour.
    const Vertex a = ScreenVertex(0, 0, 0.5f, 0, 0, c.diffuse), b = ScreenVertex(4, 0, 0.5f, 0, 0, c.diffuse),
                 d = ScreenVertex(0, 4, 0.5f, 0, 0, c.diffuse), e = ScreenVertex(4, 4, 0.5f, 0, 0, c.diffuse);
    drawer.DrawTriangle(&a, &b, &d);
    drawer.DrawTriangle(&b, &e, &d);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(colour.At(x, y), c.expected) << std::hex << "pixel " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Texels, BlendDrawerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Googletest allows only letters, digits and underscores in these
                             // names, and they must be unique within the suite. Two cases
                             // differing just in spaces or punctuation would therefore clash.
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

TEST(BlendDrawerDepth, BlendedPixelsAreDepthTestedAndStoreTheirDepthOnlyWhereAllowed)
{
    const uint16_t behind = Rgb565(0, 0, 0);
    Surface texture(1, 1, Argb4444(15, 15, 15, 15), 0);
    // Left half nearer than the triangle (z 0.5 is 32767), right half farther.
    const auto draw = [&](bool depthWrite, Surface& colour, Surface& depth) {
        // A new drawer for each call, so the blend depth write of one pass cannot carry over to
        // the next.
        TriangleDrawer drawer;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 2; ++x)
                depth.At(x, y) = 1000;
        // A failed ASSERT leaves only this lambda; the caller goes on to compare the undrawn
        // surfaces.
        ASSERT_TRUE(drawer.SetTargets(colour.Lock(), depth.Lock()));
        ASSERT_TRUE(drawer.SetTexture(texture.Lock(), true));
        drawer.SetStateBit16(true);
        // Z write is on in both passes, which leaves SetBlendDepthWrite as the one thing that can
        // hold back the depth of a blended pixel.
        drawer.SetStateBit32(true);
        drawer.SetAlphaBlendEnable(true);
        drawer.SetBlendDepthWrite(depthWrite);
        const Vertex a = ScreenVertex(0, 0, 0.5f, 0, 0), b = ScreenVertex(4, 0, 0.5f, 0, 0),
                     d = ScreenVertex(0, 4, 0.5f, 0, 0), e = ScreenVertex(4, 4, 0.5f, 0, 0);
        drawer.DrawTriangle(&a, &b, &d);
        drawer.DrawTriangle(&b, &e, &d);
    };
    for (const bool depthWrite : {false, true}) {
        SCOPED_TRACE(depthWrite ? "depth written" : "depth kept");
        Surface colour(4, 4, behind), depth(4, 4, 0xFFFF);
        draw(depthWrite, colour, depth);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const bool hidden = x < 2;
                EXPECT_EQ(colour.At(x, y), hidden ? behind : Rgb565(255, 255, 255)) << x << ", " << y;
                // Hidden pixels keep 1000 in both passes. Visible ones take the triangle's depth,
                // 0.5 * 65535 cut to 32767, or stay at 0xFFFF when the blend depth write is off,
                // although their colour changed.
                EXPECT_EQ(depth.At(x, y), hidden ? 1000 : depthWrite ? 32767 : 0xFFFF) << x << ", " << y;
            }
    }
}

TEST(BlendDrawerStates, TheCacheSwitchesBlendingAndItsDepthWriteInSoftwareModeOnly)
{
    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "software" : "device");
        TriangleDrawer drawer;
        RenderStateCache states;
        // The drawer is attached in both modes; the flag alone decides whether later state changes
        // reach it.
        states.SetTriangleDrawer(&drawer, software);
        // The cache's sense: alpha blending is on at 0, z write at 1.
        states.SetAlphaBlendEnable(0);
        states.SetZWriteEnable(0);
        // In device mode the drawer must still show its initial states: no blend bit, and blend
        // depth write allowed. Software mode must have turned both round.
        EXPECT_EQ((drawer.GetStateMask() & kDrawBlend) != 0, software);
        EXPECT_EQ(drawer.GetBlendDepthWrite(), !software);
        states.SetAlphaBlendEnable(1);
        states.SetZWriteEnable(1);
        // These hold in both modes: software has switched back, and the device pass never left the
        // initial states.
        EXPECT_EQ(drawer.GetStateMask() & kDrawBlend, 0u);
        EXPECT_TRUE(drawer.GetBlendDepthWrite());
        states.SetTriangleDrawer(nullptr, false);
    }
}

TEST(BlendDrawerTable, EveryMaskWithTheBlendOrTexelAlphaBitHasABlendingDrawer)
{
    TriangleDrawer drawer;
    for (uint32_t mask = 0; mask < uint32_t(TriangleDrawer::kDrawerTableSize); ++mask) {
        const DrawerFunction function = drawer.GetDrawer(mask);
        if ((mask & (kDrawBlend | kDrawTexelAlpha)) == 0)
            continue;
        const bool rgb555 = (mask & kDrawRgb555) != 0;
        // The blend bit decides first, then texel alpha, and 5/5/5 picks the variant. The other
        // bits must not matter: blend with z test still gives DrawBlended.
        const DrawerFunction expected = (mask & kDrawBlend) == 0 ? (rgb555 ? DrawTexelAlpha555 : DrawTexelAlpha)
                                        : (mask & kDrawTexelAlpha) != 0
                                            ? (rgb555 ? DrawBlendedAlpha555 : DrawBlendedAlpha)
                                            : (rgb555 ? DrawBlended555 : DrawBlended);
        EXPECT_EQ(function, expected) << "mask " << mask;
    }
    // A texture without alpha takes the bit away again.
    Surface alpha(1, 1, 0), plain(1, 1, 0);
    ASSERT_TRUE(drawer.SetTexture(alpha.Lock(), true));
    EXPECT_EQ(drawer.GetStateMask(), kDrawTexelAlpha);
    ASSERT_TRUE(drawer.SetTexture(plain.Lock()));
    EXPECT_EQ(drawer.GetStateMask(), 0u);
}

} // namespace

} // namespace blenddrawertest
