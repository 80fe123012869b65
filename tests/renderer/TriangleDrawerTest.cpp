// What every state mask draws and which masks warn, the setters, span tables, targets and texture.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "common/renderer/software/Drawers.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "tests/renderer/RasterTestSupport.h"

// Its own namespace: the raster helpers' names stay out of the other files of a batch.
namespace triangledrawertest {

using namespace rastertest;
using rastertest::Surface;

namespace {

// What a drawer does, as seen from its targets.
struct Behaviour {
    bool depthTested = false; // a stored depth of 0 keeps every pixel
    bool depthWritten = false;
    bool stippled = false;      // every other pixel of a span
    bool keyed = false;         // key-valued texels are not drawn
    bool depthUnderKey = false; // a key-valued texel still stores its depth
    bool perspective = false;   // w bends the texture mapping
    uint16_t greyWhite = 0;     // a white texel under a mid-grey vertex colour

    std::string Describe() const
    {
        std::ostringstream text;
        text << (depthTested ? "tested " : "") << (depthWritten ? "written " : "") << (stippled ? "stippled " : "")
             << (keyed ? "keyed " : "") << (depthUnderKey ? "depth-under-key " : "")
             << (perspective ? "perspective " : "") << "grey-white " << std::hex << greyWhite;
        return text.str();
    }
};

// What the state bits ask for. A mask without a drawer of its own gets the default drawer:
// affine and unshaded, depth tested and stored, the key from the mask.
Behaviour Expected(uint32_t mask, bool ownDrawer)
{
    Behaviour b;
    b.keyed = (mask & kDrawColorKey) != 0;
    if (!ownDrawer) {
        b.depthTested = b.depthWritten = b.depthUnderKey = true;
        b.greyWhite = 0xFFFF;
        return b;
    }
    b.depthTested = (mask & kDrawZTest) != 0;
    b.depthWritten = (mask & kDrawZWrite) != 0;
    b.stippled = (mask & kDrawStipple) != 0;
    b.perspective = (mask & kDrawPerspective) != 0;
    const bool gouraud = (mask & kDrawGouraud) != 0;
    // Only the plain keyed depth drawers leave the depth of a keyed texel.
    b.depthUnderKey = b.depthWritten && !(b.keyed && !b.stippled && !gouraud);
    // Grey 0x80 is 16 of 32 (32 of 64 for 5/6/5 green); intensity multiplies the whole texel.
    if (gouraud)
        b.greyWhite = (mask & kDrawRgb555) != 0 ? 0x3DEF : 0x7BEF;
    else if ((mask & kDrawIntensity) != 0)
        b.greyWhite = 0xFFF0;
    else
        b.greyWhite = 0xFFFF;
    return b;
}

// Draws probe triangles with the drawer's current state and reads what it did.
Behaviour Observe(TriangleDrawer& drawer)
{
    constexpr uint16_t kBackground = 0x1111, kKey = 0x1234;
    TriangleDrawer::SetKeyValue(kKey);
    Surface color(40, 24, kBackground), depth(40, 24, 0xFFFF);
    auto draw = [&](uint16_t texel, uint16_t storedDepth, uint32_t diffuse) {
        color = Surface(40, 24, kBackground);
        depth = Surface(40, 24, storedDepth);
        Surface texture(1, 1, texel, 0);
        EXPECT_TRUE(drawer.SetTexture(texture.Lock()));
        EXPECT_TRUE(drawer.SetTargets(color.Lock(), depth.Lock()));
        const Vertex a = ScreenVertex(0, 0, 0.5f, 0, 0, diffuse), b = ScreenVertex(16, 0, 0.5f, 0, 0, diffuse),
                     c = ScreenVertex(0, 8, 0.5f, 0, 0, diffuse);
        drawer.DrawTriangle(&a, &b, &c);
        drawer.ClearTexture();
    };
    Behaviour seen;
    draw(0xABCD, 0, 0xFFFFFFFF);
    seen.depthTested = color.CountNot(kBackground) == 0;
    draw(0xABCD, 0xFFFF, 0xFFFFFFFF);
    seen.depthWritten = depth.CountNot(0xFFFF) != 0;
    // The first scan line's stipple skips the span's first pixel.
    seen.stippled = color.At(0, 0) == kBackground && color.At(1, 0) != kBackground;
    draw(kKey, 0xFFFF, 0xFFFFFFFF);
    seen.keyed = color.CountNot(kBackground) == 0;
    seen.depthUnderKey = depth.CountNot(0xFFFF) != 0;
    draw(0xFFFF, 0xFFFF, 0xFF808080);
    seen.greyWhite = color.At(1, 0);

    // The same triangle with equal and with unequal w.
    Surface texture = MakeTestTexture(64, 64);
    Surface images[2] = {Surface(40, 24, kBackground), Surface(40, 24, kBackground)};
    for (int i = 0; i < 2; ++i) {
        depth = Surface(40, 24, 0xFFFF);
        EXPECT_TRUE(drawer.SetTexture(texture.Lock()));
        EXPECT_TRUE(drawer.SetTargets(images[i].Lock(), depth.Lock()));
        const Vertex a = ScreenVertex(0, 0, 0.5f, 0, 0), c = ScreenVertex(0, 20, 0.5f, 0, 1);
        const Vertex b = ScreenVertex(36, 0, 0.5f, 1, 0, 0xFFFFFFFF, i == 0 ? 1.0f : 0.25f);
        drawer.DrawTriangle(&a, &b, &c);
    }
    seen.perspective = images[0].pixels != images[1].pixels;
    drawer.ReleaseTargets();
    drawer.ClearTexture();
    TriangleDrawer::SetKeyValue(0);
    return seen;
}

TEST(TriangleDrawerTable, EveryMaskDrawsWhatItsBitsAskAndOnlyDefaultWarns)
{
    WarningCounter log;
    int own = 0;
    for (uint32_t mask = 0; mask < 256; ++mask) {
        TriangleDrawer drawer;
        // Reach the mask through the setters; only the last call's warning is looked at.
        int last = -1;
        for (int bit = 0; bit < 8; ++bit)
            if ((mask >> bit) & 1)
                last = bit;
        for (int bit = 0; bit < last; ++bit)
            if ((mask >> bit) & 1)
                SetBit(drawer, bit, true);
        log.Reset();
        if (last < 0)
            drawer.SetColorKeyEnable(false);
        else
            SetBit(drawer, last, true);
        EXPECT_EQ(drawer.GetStateMask(), mask);
        EXPECT_EQ(drawer.GetCurrentDrawer(), drawer.GetDrawer(mask)) << "mask " << mask;
        const bool warned = log.Warnings() != 0;
        EXPECT_EQ(warned, drawer.GetCurrentDrawer() == DrawDefault) << "mask " << mask;
        EXPECT_LE(log.Warnings(), 1) << "mask " << mask;
        own += !warned;
        EXPECT_EQ(Observe(drawer).Describe(), Expected(mask, !warned).Describe()) << "mask " << mask;
    }
    EXPECT_EQ(own, 29);
    EXPECT_EQ(TriangleDrawer().GetDrawer(TriangleDrawer::kDrawerTableSize), nullptr);
}

TEST(TriangleDrawerTable, ConstructionAndTheSettersWalk)
{
    WarningCounter log;
    TriangleDrawer drawer;
    EXPECT_EQ(drawer.GetStateMask(), 0u);
    EXPECT_EQ(drawer.GetCurrentDrawer(), DrawAffine);
    EXPECT_EQ(log.Warnings(), 0);

    drawer.SetStateBit8(true);
    EXPECT_EQ(drawer.GetStateMask(), 8u);
    EXPECT_EQ(drawer.GetCurrentDrawer(), DrawDefault);
    EXPECT_EQ(log.Warnings(), 1);
    drawer.SetStateBit16(true);
    EXPECT_EQ(drawer.GetStateMask(), 24u);
    EXPECT_EQ(log.Warnings(), 2);
    drawer.SetStateBit32(true);
    EXPECT_EQ(drawer.GetStateMask(), 56u);
    EXPECT_EQ(drawer.GetCurrentDrawer(), DrawAffineGouraudZ);
    EXPECT_EQ(log.Warnings(), 2);

    // Callers switch states every frame: a mask already reported stays quiet, a new one warns once.
    drawer.SetStateBit32(false);
    drawer.SetStateBit16(true);
    drawer.SetStateBit32(true);
    drawer.SetStateBit32(false);
    EXPECT_EQ(drawer.GetCurrentDrawer(), DrawDefault);
    EXPECT_EQ(log.Warnings(), 2);
    drawer.SetStateBit2(true);
    EXPECT_EQ(log.Warnings(), 3);
    drawer.SetStateBit2(false);
    drawer.SetStateBit2(true);
    EXPECT_EQ(log.Warnings(), 3);
    EXPECT_EQ(log.Lines().back().back(), '\n');
    drawer.SetStateBit2(false);

    drawer.SetStateBit8(false);
    drawer.SetStateBit32(true);
    drawer.SetStateBit128(true);
    EXPECT_EQ(drawer.GetCurrentDrawer(), DrawAffineZ);
    drawer.SetStateBit8(true);
    EXPECT_EQ(drawer.GetCurrentDrawer(), DrawAffineGouraudZ555);
    drawer.SetColorKeyEnable(true);
    EXPECT_EQ(drawer.GetCurrentDrawer(), DrawAffineGouraudKeyedZ555);
}

TEST(TriangleDrawerTable, TheDisplayFormatTellsFiveFiveFive)
{
    EXPECT_TRUE(TriangleDrawer::IsRgb555Format(0x7C00, 0x03E0));
    EXPECT_FALSE(TriangleDrawer::IsRgb555Format(0xF800, 0x07E0));
    EXPECT_FALSE(TriangleDrawer::IsRgb555Format(0x7C00, 0x07E0));
}

TEST(TriangleDrawerSpanTables, ValuesAndWideTargets)
{
    TriangleDrawer drawer;
    ASSERT_EQ(drawer.GetSpanTableWidth(), 640u);
    EXPECT_TRUE(std::isinf(drawer.GetDepthTable()[0]) && drawer.GetDepthTable()[0] > 0);
    EXPECT_TRUE(std::isinf(drawer.GetColorTable()[0]) && drawer.GetColorTable()[0] > 0);
    EXPECT_EQ(drawer.GetDepthTable()[640], 51.2f);
    EXPECT_EQ(drawer.GetColorTable()[640], 102.4f);
    EXPECT_EQ(drawer.GetDepthTable()[1], 32768.0f);
    EXPECT_EQ(drawer.GetColorTable()[3], 21845.333984375f);
    EXPECT_EQ(drawer.GetDepthTable()[7], float(32768.0 / 7.0));
    // Spans longer than the tables get the same values worked out.
    EXPECT_EQ(drawer.GetColorReciprocal(3), drawer.GetColorTable()[3]);
    EXPECT_EQ(drawer.GetColorReciprocal(1024), 64.0f);
    EXPECT_EQ(drawer.GetDepthReciprocal(3000), float(32768.0 / 3000.0));

    // An 800-pixel target widens the tables to its width.
    Surface color(800, 2, 0), depth(800, 2, 0xFFFF);
    ASSERT_TRUE(drawer.SetTargets(color.Lock(), depth.Lock()));
    ASSERT_EQ(drawer.GetSpanTableWidth(), 800u);
    EXPECT_EQ(drawer.GetColorTable()[800], 81.92f);
    EXPECT_EQ(drawer.GetDepthTable()[640], 51.2f);
}

TEST(TriangleDrawerTargets, SetReleaseAndRefusals)
{
    WarningCounter log;
    TriangleDrawer drawer;
    Surface color(40, 24, 0), depth(40, 24, 0xFFFF, 5);
    ASSERT_TRUE(drawer.SetTargets(color.Lock(), depth.Lock()));
    EXPECT_EQ(drawer.GetColorPixels(), color.pixels.data());
    EXPECT_EQ(drawer.GetColorPitch(), 43u);
    EXPECT_EQ(drawer.GetDepthPixels(), depth.pixels.data());
    EXPECT_EQ(drawer.GetDepthPitch(), 45u);
    EXPECT_EQ(drawer.GetWidth(), 40u);
    EXPECT_EQ(drawer.GetHeight(), 24u);
    EXPECT_EQ(drawer.GetLastRow(), 23u);
    drawer.ReleaseTargets();
    EXPECT_EQ(drawer.GetColorPixels(), nullptr);
    EXPECT_EQ(drawer.GetDepthPixels(), nullptr);

    struct Case {
        const char* what;
        LockedSurface color;
        LockedSurface depth;
    };
    LockedSurface good = color.Lock();
    LockedSurface noMemory = good;
    noMemory.mMemory = nullptr;
    LockedSurface narrowPitch = good;
    narrowPitch.mPitch = 78;
    LockedSurface oddPitch = good;
    oddPitch.mPitch = 81;
    LockedSurface empty = good;
    empty.mHeight = 0;
    LockedSurface huge = good;
    huge.mWidth = 100000;
    LockedSurface smallDepth = depth.Lock();
    smallDepth.mHeight = 10;
    const Case cases[] = {{"no colour memory", noMemory, depth.Lock()},
                          {"narrow pitch", narrowPitch, depth.Lock()},
                          {"odd pitch", oddPitch, depth.Lock()},
                          {"no rows", empty, depth.Lock()},
                          {"too wide", huge, depth.Lock()},
                          {"bad depth", good, narrowPitch},
                          {"depth smaller than colour", good, smallDepth}};
    for (const Case& c : cases) {
        log.Reset();
        ASSERT_TRUE(drawer.SetTargets(color.Lock(), depth.Lock()));
        EXPECT_FALSE(drawer.SetTargets(c.color, c.depth)) << c.what;
        EXPECT_EQ(drawer.GetColorPixels(), nullptr) << c.what;
        EXPECT_EQ(log.Lines().size(), 1u) << c.what;
    }
    // A target without depth memory is taken; depth drawers then skip.
    EXPECT_TRUE(drawer.SetTargets(good, LockedSurface{}));
    EXPECT_EQ(drawer.GetDepthPixels(), nullptr);
}

TEST(TriangleDrawerTexture, SetClearAndRefusals)
{
    WarningCounter log;
    TriangleDrawer drawer;
    Surface texture = MakeTestTexture(64, 16);
    ASSERT_TRUE(drawer.SetTexture(texture.Lock()));
    EXPECT_EQ(drawer.GetTexels(), texture.pixels.data());
    EXPECT_EQ(drawer.GetTextureWidth(), 64u);
    EXPECT_EQ(drawer.GetTextureHeight(), 16u);
    EXPECT_EQ(drawer.GetTextureWidthMask(), 63u);
    EXPECT_EQ(drawer.GetTextureHeightMask(), 15u);

    drawer.ClearTexture();
    EXPECT_EQ(drawer.GetTexels(), nullptr);
    EXPECT_EQ(drawer.GetTextureWidth(), 64u);
    EXPECT_EQ(drawer.GetTextureHeightMask(), 15u);

    Surface notPowerOfTwo(48, 16, 0, 0);
    ASSERT_TRUE(drawer.SetTexture(texture.Lock()));
    EXPECT_FALSE(drawer.SetTexture(notPowerOfTwo.Lock()));
    EXPECT_EQ(drawer.GetTexels(), nullptr);
    EXPECT_FALSE(drawer.SetTexture(LockedSurface{}));
    EXPECT_EQ(log.Lines().size(), 2u);

    TriangleDrawer::SetKeyValue(0x1234);
    EXPECT_EQ(TriangleDrawer::GetKeyValue(), 0x1234);
}

TEST(TriangleDrawerTexture, NothingIsDrawnWithoutTextureOrTargets)
{
    WarningCounter log;
    Surface color(40, 24, 0x1111), depth(40, 24, 0xFFFF);
    const Vertex a = ScreenVertex(1, 1, 0.5f, 0, 0), b = ScreenVertex(38, 3, 0.5f, 1, 0),
                 c = ScreenVertex(10, 22, 0.5f, 0, 1);
    for (uint32_t mask = 0; mask < 256; ++mask) {
        TriangleDrawer drawer;
        for (int bit = 0; bit < 8; ++bit)
            if ((mask >> bit) & 1)
                SetBit(drawer, bit, true);
        // No texture yet, then a texture but no targets.
        ASSERT_TRUE(drawer.SetTargets(color.Lock(), depth.Lock()));
        drawer.DrawTriangle(&a, &b, &c);
        Surface texture = MakeTestTexture(8, 8);
        drawer.ReleaseTargets();
        ASSERT_TRUE(drawer.SetTexture(texture.Lock()));
        drawer.DrawTriangle(&a, &b, &c);
        drawer.ClearTexture();
        ASSERT_TRUE(drawer.SetTargets(color.Lock(), depth.Lock()));
        drawer.DrawTriangle(&a, &b, &c);
    }
    EXPECT_EQ(color.CountNot(0x1111), 0);
    EXPECT_EQ(depth.CountNot(0xFFFF), 0);

    // A null vertex is refused with a line.
    TriangleDrawer drawer;
    log.Reset();
    drawer.DrawTriangle(&a, nullptr, &c);
    EXPECT_EQ(log.Lines().size(), 1u);
}

} // namespace

} // namespace triangledrawertest
