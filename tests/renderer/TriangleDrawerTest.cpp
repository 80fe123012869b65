// The drawer table against every state mask, the setters' warnings, span tables, targets and texture.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "common/renderer/software/Drawers.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "tests/renderer/RasterTestSupport.h"

using namespace rastertest;

namespace {

// The masks with a drawer of their own, written out independently of the drawer's own list.
const std::map<uint32_t, DrawerFunction>& OwnDrawers()
{
    static const std::map<uint32_t, DrawerFunction> table = {
        {0, DrawAffine},
        {1, DrawAffineKeyed},
        {4, DrawPerspective},
        {5, DrawPerspectiveKeyed},
        {16, DrawAffineZTest},
        {20, DrawPerspectiveZTest},
        {48, DrawAffineZ},
        {49, DrawAffineKeyedZ},
        {50, DrawAffineStippledZ},
        {51, DrawAffineKeyedStippledZ},
        {52, DrawPerspectiveZ},
        {53, DrawPerspectiveKeyedZ},
        {54, DrawPerspectiveStippledZ},
        {55, DrawPerspectiveKeyedStippledZ},
        {56, DrawAffineGouraudZ},
        {57, DrawAffineGouraudKeyedZ},
        {60, DrawPerspectiveGouraudZ},
        {61, DrawPerspectiveGouraudKeyedZ},
        {112, DrawAffineIntensityZ},
        {128, DrawAffine},
        {129, DrawAffineKeyed},
        {144, DrawAffineZTest},
        {176, DrawAffineZ},
        {177, DrawAffineKeyedZ},
        {178, DrawAffineStippledZ},
        {179, DrawAffineKeyedStippledZ},
        {184, DrawAffineGouraudZ555},
        {185, DrawAffineGouraudKeyedZ555},
        {240, DrawAffineIntensityZ},
    };
    return table;
}

TEST(TriangleDrawerTable, EveryMaskSelectsItsDrawerAndOnlyDefaultWarns)
{
    ASSERT_EQ(OwnDrawers().size(), 29u);
    WarningCounter log;
    int defaults = 0;
    for (uint32_t mask = 0; mask < 256; ++mask) {
        TriangleDrawer drawer;
        const auto own = OwnDrawers().find(mask);
        const DrawerFunction expected = own != OwnDrawers().end() ? own->second : DrawDefault;
        defaults += expected == DrawDefault;
        EXPECT_EQ(drawer.GetDrawer(mask), expected) << "mask " << mask;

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
        EXPECT_EQ(drawer.GetCurrentDrawer(), expected) << "mask " << mask;
        EXPECT_EQ(log.Warnings(), expected == DrawDefault ? 1 : 0) << "mask " << mask;
    }
    EXPECT_EQ(defaults, 227);
    EXPECT_EQ(TriangleDrawer().GetDrawer(256), nullptr);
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

    // Setting a bit again re-selects, and warns again on the default drawer.
    drawer.SetStateBit32(false);
    EXPECT_EQ(log.Warnings(), 3);
    drawer.SetStateBit16(true);
    EXPECT_EQ(log.Warnings(), 4);
    EXPECT_EQ(log.Lines().back().back(), '\n');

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
