// The polygon clipper: vertex-exact outputs, projection, fan drawing and back-face drop.
#include <gtest/gtest.h>

#include <cmath>

#include "common/renderer/software/PolygonClipper.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "tests/renderer/RasterTestSupport.h"

// Its own namespace: the raster helpers' names stay out of the other files of a batch.
namespace polygonclippertest {

using namespace rastertest;
using rastertest::Surface;

namespace {

Vertex ClipVertex(float x, float y, float z, float w, uint32_t diffuse, float u = 0, float v = 0)
{
    Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.rhw = w;
    vertex.diffuse = diffuse;
    vertex.specular = diffuse;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// Two clippers' outputs, vertex for vertex.
void ExpectSameOutput(const PolygonClipper& got, const PolygonClipper& want)
{
    ASSERT_EQ(got.GetOutputCount(), want.GetOutputCount());
    for (int i = 0; i < want.GetOutputCount(); ++i) {
        const Vertex& w = *want.GetOutputVertex(i);
        const Vertex& g = *got.GetOutputVertex(i);
        EXPECT_EQ(g.x, w.x) << i;
        EXPECT_EQ(g.y, w.y) << i;
        EXPECT_EQ(g.z, w.z) << i;
        EXPECT_EQ(std::signbit(g.z), std::signbit(w.z)) << i;
        EXPECT_EQ(g.rhw, w.rhw) << i;
        EXPECT_EQ(g.diffuse, w.diffuse) << i;
        EXPECT_EQ(g.u, w.u) << i;
        EXPECT_EQ(g.v, w.v) << i;
    }
}

struct Expected {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

class PolygonClipperTest : public ::testing::Test {
protected:
    static constexpr uint16_t kBackground = 0x1111;

    void SetUp() override
    {
        ASSERT_TRUE(mDrawer.SetTargets(mColor.Lock(), mDepth.Lock()));
        ASSERT_TRUE(mDrawer.SetTexture(mTexture.Lock()));
        mClipper.SetDrawer(&mDrawer);
        mClipper.SetViewport(0, 0, 64, 48);
    }
    void Run(std::initializer_list<Vertex> vertices)
    {
        mClipper.Init();
        for (const Vertex& vertex : vertices)
            mClipper.AddVertex(vertex);
        mClipper.Clip();
    }
    void ExpectOutput(std::initializer_list<Expected> expected)
    {
        ASSERT_EQ(mClipper.GetOutputCount(), int(expected.size()));
        int i = 0;
        for (const Expected& e : expected) {
            const Vertex* out = mClipper.GetOutputVertex(i);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->x, e.x) << i;
            EXPECT_EQ(out->y, e.y) << i;
            EXPECT_EQ(out->z, e.z) << i;
            EXPECT_EQ(out->rhw, e.rhw) << i;
            EXPECT_EQ(out->diffuse, e.diffuse) << i;
            EXPECT_EQ(out->u, e.u) << i;
            EXPECT_EQ(out->v, e.v) << i;
            ++i;
        }
        EXPECT_EQ(mClipper.GetOutputVertex(i), nullptr);
        EXPECT_EQ(mClipper.GetOutputVertex(-1), nullptr);
    }

    TriangleDrawer mDrawer;
    PolygonClipper mClipper;
    Surface mColor{64, 48, kBackground};
    Surface mDepth{64, 48, 0xFFFF};
    Surface mTexture{1, 1, 0xABCD, 0};
};

TEST_F(PolygonClipperTest, ATriangleInsideComesOutProjectedAndIsDrawnOnce)
{
    // Screen y grows downwards, so this clip-space order is clockwise on screen.
    Run({ClipVertex(-1, 1, 1, 2, 0xFF0000FF, 0, 0), ClipVertex(1, 1, 0.5f, 2, 0xFF00FF00, 1, 0),
         ClipVertex(-1, -1, 0, 2, 0xFFFF0000, 0, 1)});
    ExpectOutput({{16, 12, 0.5f, 0.5f, 0xFF0000FF, 0, 0},
                  {48, 12, 0.25f, 0.5f, 0xFF00FF00, 1, 0},
                  {16, 36, 0, 0.5f, 0xFFFF0000, 0, 1}});
    EXPECT_EQ(mColor.At(20, 14), 0xABCD);
    EXPECT_EQ(mColor.At(46, 34), kBackground);
    const int drawn = mColor.CountNot(kBackground);
    EXPECT_GT(drawn, 200);

    // The opposite order faces away: projected the same, drawn not at all.
    mColor = Surface(64, 48, kBackground);
    ASSERT_TRUE(mDrawer.SetTargets(mColor.Lock(), mDepth.Lock()));
    Run({ClipVertex(-1, -1, 0, 2, 0xFFFF0000, 0, 1), ClipVertex(1, 1, 0.5f, 2, 0xFF00FF00, 1, 0),
         ClipVertex(-1, 1, 1, 2, 0xFF0000FF, 0, 0)});
    EXPECT_EQ(mClipper.GetOutputCount(), 3);
    EXPECT_EQ(mColor.CountNot(kBackground), 0);
}

TEST_F(PolygonClipperTest, OnePlaneCutsTwoNewVerticesWithTheColourOfTheEdgeStart)
{
    // The edge v0-v1 leaves through x = w, v1-v2 comes back; the output starts with the first
    // vertex that leaves the last stage.
    Run({ClipVertex(0, 0, 0.5f, 1, 0xFF000001, 0, 0), ClipVertex(2, 0, 0.5f, 1, 0xFF000002, 1, 0),
         ClipVertex(0, 1, 0.5f, 1, 0xFF000003, 0, 1)});
    ExpectOutput({{32, 0, 0.5f, 1, 0xFF000003, 0, 1},
                  {32, 24, 0.5f, 1, 0xFF000001, 0, 0},
                  {64, 24, 0.5f, 1, 0xFF000001, 0.5f, 0},
                  {64, 12, 0.5f, 1, 0xFF000002, 0.5f, 0.5f}});
}

TEST_F(PolygonClipperTest, TheNearPlaneInterpolatesZAndW)
{
    // z = 0 is cut at t = 1/2 of the edge: z is not forced, w is interpolated.
    Run({ClipVertex(0, 0, -1, 2, 0xFF000001), ClipVertex(0, 1, 1, 2, 0xFF000002), ClipVertex(1, 0, 1, 2, 0xFF000003)});
    ASSERT_EQ(mClipper.GetOutputCount(), 4);
    bool sawCut = false;
    for (int i = 0; i < 4; ++i) {
        const Vertex* out = mClipper.GetOutputVertex(i);
        EXPECT_GE(out->z, 0.0f);
        if (out->z == 0.0f) {
            sawCut = true;
            EXPECT_EQ(out->rhw, 0.5f);
        }
    }
    EXPECT_TRUE(sawCut);
}

TEST_F(PolygonClipperTest, AllSixPlanesGiveNineVertices)
{
    // Cut by all four sides, the near and the far plane: a nine-sided polygon, every vertex
    // inside the viewport and the depth range.
    auto depth = [](float x, float y) { return 0.52f + 0.24f * x + 0.4f * y; };
    const float x1 = -25.0f / 7.0f, y1 = -29.0f / 14.0f, x2 = 25.0f / 13.0f, y2 = -11.0f / 26.0f;
    Run({ClipVertex(0, 1.5f, depth(0, 1.5f), 1, 0xFF000001), ClipVertex(x1, y1, depth(x1, y1), 1, 0xFF000002),
         ClipVertex(x2, y2, depth(x2, y2), 1, 0xFF000003)});
    ASSERT_EQ(mClipper.GetOutputCount(), PolygonClipper::kMaxOutputVertices);
    for (int i = 0; i < mClipper.GetOutputCount(); ++i) {
        const Vertex* out = mClipper.GetOutputVertex(i);
        EXPECT_GE(out->x, -0.001f);
        EXPECT_LE(out->x, 64.0f);
        EXPECT_GE(out->y, -0.001f);
        EXPECT_LE(out->y, 48.001f);
        EXPECT_GE(out->z, -0.0001f);
        EXPECT_LE(out->z, 1.0001f);
    }
    // The seven fan triangles of the other winding cover the middle of the screen.
    EXPECT_EQ(mColor.CountNot(kBackground), 0);
    Run({ClipVertex(x2, y2, depth(x2, y2), 1, 0xFF000003), ClipVertex(x1, y1, depth(x1, y1), 1, 0xFF000002),
         ClipVertex(0, 1.5f, depth(0, 1.5f), 1, 0xFF000001)});
    EXPECT_EQ(mClipper.GetOutputCount(), 9);
    EXPECT_EQ(mColor.At(32, 24), 0xABCD);
}

TEST_F(PolygonClipperTest, WhollyOutsideAndTooFewVerticesDrawNothing)
{
    Run({ClipVertex(2, 0, 0.5f, 1, 1), ClipVertex(3, 1, 0.5f, 1, 1), ClipVertex(4, -1, 0.5f, 1, 1)});
    EXPECT_EQ(mClipper.GetOutputCount(), 0);
    Run({ClipVertex(0, 0, 0.5f, 1, 1), ClipVertex(0.5f, 0, 0.5f, 1, 1)});
    EXPECT_EQ(mClipper.GetOutputCount(), 2);
    Run({});
    EXPECT_EQ(mClipper.GetOutputCount(), 0);
    EXPECT_EQ(mColor.CountNot(kBackground), 0);
}

TEST_F(PolygonClipperTest, ProjectionClampsXToTheViewportAndScreenToTheTarget)
{
    // A vertex on the plane x = w lands on the viewport's right edge.
    mClipper.SetViewport(8, 4, 32, 16);
    Run({ClipVertex(1.0f, 0, 0.5f, 1.0f, 1), ClipVertex(0, 0, 0.5f, 1, 1), ClipVertex(0, 1, 0.5f, 1, 1)});
    ASSERT_EQ(mClipper.GetOutputCount(), 3);
    EXPECT_EQ(mClipper.GetOutputVertex(0)->x, 40.0f);
    EXPECT_EQ(mClipper.GetOutputVertex(0)->y, 12.0f);

    // A viewport larger than the target: the first two vertices are always pulled back to the
    // target, a later one only when its triangle is drawn.
    mClipper.SetViewport(0, 0, 128, 96);
    Run({ClipVertex(1, 1, 0.5f, 1, 1), ClipVertex(-1, -1, 0.5f, 1, 1), ClipVertex(1, -1, 0.5f, 1, 1)});
    ASSERT_EQ(mClipper.GetOutputCount(), 3);
    EXPECT_EQ(mClipper.GetOutputVertex(0)->x, 64.0f);
    EXPECT_EQ(mClipper.GetOutputVertex(1)->y, 48.0f);
    EXPECT_EQ(mClipper.GetOutputVertex(2)->x, 128.0f); // dropped as a back face, so not clamped
    Run({ClipVertex(1, 1, 0.5f, 1, 1), ClipVertex(1, -1, 0.5f, 1, 1), ClipVertex(-1, -1, 0.5f, 1, 1)});
    EXPECT_EQ(mClipper.GetOutputVertex(2)->y, 48.0f);
    EXPECT_EQ(mColor.At(63, 47), 0xABCD);
}

TEST_F(PolygonClipperTest, AnEightHundredPixelTargetIsDrawnToItsRightEdge)
{
    Surface wide(800, 600, kBackground, 0), wideDepth(800, 600, 0xFFFF, 0);
    ASSERT_TRUE(mDrawer.SetTargets(wide.Lock(), wideDepth.Lock()));
    mClipper.SetViewport(0, 0, 800, 600);
    // Two triangles of a full-screen quad.
    Run({ClipVertex(-1, 1, 0.5f, 1, 1), ClipVertex(1, 1, 0.5f, 1, 1), ClipVertex(1, -1, 0.5f, 1, 1)});
    Run({ClipVertex(-1, 1, 0.5f, 1, 1), ClipVertex(1, -1, 0.5f, 1, 1), ClipVertex(-1, -1, 0.5f, 1, 1)});
    EXPECT_EQ(wide.At(799, 0), 0xABCD);
    EXPECT_EQ(wide.At(700, 300), 0xABCD);
    EXPECT_EQ(wide.At(799, 599), 0xABCD);
    EXPECT_EQ(wide.At(0, 599), 0xABCD);
    EXPECT_EQ(wide.CountNot(0xABCD), 0);
}

TEST(PolygonClipperTriangle, GivesWhatTheStagesGiveForEveryPlaceOfTheTriangle)
{
    const Vertex c = ClipVertex(-1, -1, 0, 2, 0xFFFF0000, 0, 1);
    const struct {
        const char* name;
        Vertex a, b;
    } cases[] = {
        {"inside", ClipVertex(-1, 1, 1, 2, 0xFF0000FF), ClipVertex(1, 1, 0.5f, 2, 0xFF00FF00, 1, 0)},
        {"on the planes", ClipVertex(-2, 2, 2, 2, 0xFF0000FF), ClipVertex(2, -2, 0, 2, 0xFF00FF00, 1, 0)},
        {"across the right plane", ClipVertex(-1, 1, 1, 2, 0xFF0000FF), ClipVertex(3, 1, 0.5f, 2, 0xFF00FF00)},
        {"before the near plane", ClipVertex(-1, 1, -1, 2, 0xFF0000FF), ClipVertex(1, 1, 0.5f, 2, 0xFF00FF00)},
        {"a w of 0", ClipVertex(0, 0, 0, 0, 0xFF0000FF), ClipVertex(1, 1, 0.5f, 2, 0xFF00FF00)},
        {"wholly outside", ClipVertex(3, 3, 1, 2, 0xFF0000FF), ClipVertex(4, 3, 1, 2, 0xFF00FF00)},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        PolygonClipper staged;
        staged.SetViewport(0, 0, 64, 48);
        staged.Init();
        staged.AddVertex(t.a);
        staged.AddVertex(t.b);
        staged.AddVertex(c);
        staged.Clip();
        PolygonClipper direct;
        direct.SetViewport(0, 0, 64, 48);
        direct.ClipTriangle(t.a, t.b, c);
        ExpectSameOutput(direct, staged);
    }
}

// Listed vertices are projected once for all their triangles: every triangle must come out, and
// be drawn, exactly as ClipTriangle gives it, inside, cut, culled or refused.
TEST(PolygonClipperListed, DrawsWhatClipTriangleDrawsForEveryKindOfTriangle)
{
    const Vertex list[] = {
        ClipVertex(-1, 1, 1, 2, 0xFF0000FF, 0, 0),          // 0-3 inside
        ClipVertex(1, 1, 0.5f, 2, 0xFF00FF00, 1, 0),        // 1
        ClipVertex(-1, -1, 0, 2, 0xFFFF0000, 0, 1),         // 2
        ClipVertex(1.5f, -1.8f, 1.2f, 2, 0xFF808080, 1, 1), // 3
        ClipVertex(3, 1, 0.5f, 2, 0xFF00FFFF),              // 4 right of the view
        ClipVertex(-1, 1, -1, 2, 0xFFFFFF00),               // 5 before the near plane
        ClipVertex(0, 0, 0, 0, 0xFF000000),                 // 6 a w of 0
        ClipVertex(-2, 2, 2, 2, 0xFFFF00FF, 0.5f, 0.5f),    // 7 on the planes
        // Copies at the place of the vertex before, with colours and texture places of their own
        // (as the terrain lists a grid vertex once per texture corner).
        ClipVertex(-1, -1, 0, 2, 0xFF204060, 0.25f, 0.75f),     // 8 at 2's place
        ClipVertex(-1, -1, 0, 2, 0xFF604020, 0.75f, 0.25f),     // 9 a copy of 8's place
        ClipVertex(-1, -1, -0.0f, 2, 0xFF406020, 0.5f, 0.125f), // 10 the same but for the sign of z
        ClipVertex(3, 1, 0.5f, 2, 0xFF102030),                  // 11 right of the view
        ClipVertex(3, 1, 0.5f, 2, 0xFF302010, 1, 1),            // 12 a copy of 11's place
    };
    constexpr uint32_t kListed = sizeof(list) / sizeof(list[0]);
    const struct {
        const char* name;
        uint32_t a, b, c;
    } cases[] = {
        {"inside", 0, 1, 2},
        {"inside, facing away", 2, 1, 0},
        {"a second inside", 1, 3, 2},
        {"across a plane", 0, 4, 2},
        {"before the near plane", 5, 1, 2},
        {"a w of 0", 6, 1, 2},
        {"on the planes", 7, 1, 2},
        {"no area", 0, 0, 1},
        {"a copy at the place before", 0, 1, 9},
        {"a place that differs only in the sign of z", 0, 1, 10},
        {"a copy across a plane", 0, 12, 2},
    };
    Surface texture(2, 2, 0x4321, 0);
    texture.At(1, 0) = 0x1234;
    texture.At(0, 1) = 0x0F0F;
    auto start = [&](TriangleDrawer& drawer, PolygonClipper& clipper, Surface& color, Surface& depth) {
        ASSERT_TRUE(drawer.SetTargets(color.Lock(), depth.Lock()));
        ASSERT_TRUE(drawer.SetTexture(texture.Lock()));
        clipper.SetDrawer(&drawer);
        clipper.SetViewport(2, 1, 60, 46);
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Surface wantColor(64, 48, 0x1111), wantDepth(64, 48, 0xFFFF);
        Surface gotColor(64, 48, 0x1111), gotDepth(64, 48, 0xFFFF);
        TriangleDrawer wantDrawer, gotDrawer;
        PolygonClipper want, got;
        start(wantDrawer, want, wantColor, wantDepth);
        start(gotDrawer, got, gotColor, gotDepth);
        want.ClipTriangle(list[t.a], list[t.b], list[t.c]);
        got.SetVertices(list, kListed);
        got.ClipListed(t.a, t.b, t.c);
        EXPECT_EQ(gotColor.pixels, wantColor.pixels);
        EXPECT_EQ(gotDepth.pixels, wantDepth.pixels);
        ExpectSameOutput(got, want);
    }
    // An index past the list draws nothing; a later, shorter list bounds the indices again.
    Surface color(64, 48, 0x1111), depth(64, 48, 0xFFFF);
    TriangleDrawer drawer;
    PolygonClipper clipper;
    start(drawer, clipper, color, depth);
    clipper.SetVertices(list, 8);
    clipper.ClipListed(0, 1, 8);
    clipper.SetVertices(list, 2);
    clipper.ClipListed(0, 1, 2);
    clipper.SetVertices(nullptr, 3);
    clipper.ClipListed(0, 1, 2);
    EXPECT_EQ(color.CountNot(0x1111), 0);
}

TEST(PolygonClipperNoDrawer, ClipsWithoutDrawing)
{
    PolygonClipper clipper;
    clipper.AddVertex(ClipVertex(-1, 1, 0.5f, 1, 1));
    clipper.AddVertex(ClipVertex(1, 1, 0.5f, 1, 1));
    clipper.AddVertex(ClipVertex(1, -1, 0.5f, 1, 1));
    clipper.Clip();
    EXPECT_EQ(clipper.GetOutputCount(), 3);
}

} // namespace

} // namespace polygonclippertest
