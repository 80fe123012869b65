// The drawers fill spans eight pixels at a time, a span's last pixels in a part block where the
// target's row has room for a whole one: random triangles drawn by each drawer, in the wider
// encoding where the processor has it and in the baseline one, must leave every colour and depth
// pixel as the pixel loop alone leaves it. Triangles that cross no scan line of the target are
// dropped before the walk, which would give them no span.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "common/renderer/software/AffineTriangle.h"
#include "common/renderer/software/Drawers.h"
#include "common/renderer/software/PerspectiveTriangle.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "tests/renderer/RasterTestSupport.h"

// Its own namespace: the raster helpers' names stay out of the other files of a batch.
namespace drawerblocktest {

using namespace rastertest;
using rastertest::Surface;
using namespace raster;

namespace {

constexpr unsigned kZ = kRuleZTest | kRuleZWrite;

template <unsigned kRules, Channels kChannels>
void AffinePixels(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawAffineTriangle<kRules, kChannels, RunPixels<kRules>>(drawer, a, b, c);
}

// The blocks in the baseline encoding, as processors without the wider one draw.
template <unsigned kRules, Channels kChannels>
void AffineBaseline(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawAffineTriangle<kRules, kChannels, RunSpan<kRules, false>>(drawer, a, b, c);
}

template <unsigned kRules>
void PerspectiveSpanPixels(SpanState& span, const TextureView& texture, int32_t count)
{
    RunPixels<kRules>(span, texture, count);
}

template <unsigned kRules>
void PerspectiveSpanBaseline(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRules, false>(span, texture, count);
}

template <unsigned kRules, bool kColor>
void PerspectiveBaseline(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveTriangle<true, kColor>(drawer, a, b, c, PerspectiveSpanBaseline<kRules>);
}

template <unsigned kRules, bool kColor>
void PerspectivePixels(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveTriangle<true, kColor>(drawer, a, b, c, PerspectiveSpanPixels<kRules>);
}

struct BlockCase {
    const char* name;
    DrawerFunction drawer;    // as the game draws
    DrawerFunction reference; // the same rules through the pixel loop
};

const BlockCase kCases[] = {
    {"Plain", DrawAffine, AffinePixels<0, Channels::kNone>},
    {"PlainKeyed", DrawAffineKeyed, AffinePixels<kRuleKeyed, Channels::kNone>},
    {"DepthTested", DrawAffineZTest, AffinePixels<kRuleZTest, Channels::kNone>},
    {"Depth", DrawAffineZ, AffinePixels<kZ, Channels::kNone>},
    {"DepthKeyed", DrawAffineKeyedZ, AffinePixels<kZ | kRuleKeyed | kRuleKeyKeepsDepth, Channels::kNone>},
    {"PerspectiveDepth", DrawPerspectiveZ, PerspectivePixels<kZ, false>},
    {"PerspectiveDepthKeyed", DrawPerspectiveKeyedZ, PerspectivePixels<kZ | kRuleKeyed | kRuleKeyKeepsDepth, false>},
    {"Gouraud565", DrawAffineGouraudZ, AffinePixels<kZ | kRuleGouraud565, Channels::kRgb565>},
    {"Gouraud565Keyed", DrawAffineGouraudKeyedZ, AffinePixels<kZ | kRuleGouraud565 | kRuleKeyed, Channels::kRgb565>},
    {"Gouraud555", DrawAffineGouraudZ555, AffinePixels<kZ | kRuleGouraud555, Channels::kRgb555>},
    {"Gouraud555Keyed", DrawAffineGouraudKeyedZ555, AffinePixels<kZ | kRuleGouraud555 | kRuleKeyed, Channels::kRgb555>},
    {"Intensity", DrawAffineIntensityZ, AffinePixels<kZ | kRuleIntensity, Channels::kIntensity>},
    {"Stippled", DrawAffineStippledZ, AffinePixels<kZ | kRuleStipple, Channels::kNone>},
    {"StippledKeyed", DrawAffineKeyedStippledZ, AffinePixels<kZ | kRuleStipple | kRuleKeyed, Channels::kNone>},
    {"PerspectiveGouraud", DrawPerspectiveGouraudZ, PerspectivePixels<kZ | kRuleGouraud565, true>},
    {"PerspectiveGouraudKeyed", DrawPerspectiveGouraudKeyedZ,
     PerspectivePixels<kZ | kRuleGouraud565 | kRuleKeyed, true>},
    {"PerspectiveStippled", DrawPerspectiveStippledZ, PerspectivePixels<kZ | kRuleStipple, false>},
    {"PerspectiveStippledKeyed", DrawPerspectiveKeyedStippledZ,
     PerspectivePixels<kZ | kRuleStipple | kRuleKeyed, false>},
    {"Gouraud565Baseline", AffineBaseline<kZ | kRuleGouraud565, Channels::kRgb565>,
     AffinePixels<kZ | kRuleGouraud565, Channels::kRgb565>},
    {"DepthKeyedBaseline", AffineBaseline<kZ | kRuleKeyed | kRuleKeyKeepsDepth, Channels::kNone>,
     AffinePixels<kZ | kRuleKeyed | kRuleKeyKeepsDepth, Channels::kNone>},
    {"StippledKeyedBaseline", AffineBaseline<kZ | kRuleStipple | kRuleKeyed, Channels::kNone>,
     AffinePixels<kZ | kRuleStipple | kRuleKeyed, Channels::kNone>},
    {"PerspectiveGouraudBaseline", PerspectiveBaseline<kZ | kRuleGouraud565, true>,
     PerspectivePixels<kZ | kRuleGouraud565, true>},
};

// One target pair with its own drawer; both sides of a comparison start alike.
struct Target {
    Surface color{150, 90, 0x1111};
    Surface depth{150, 90, 0xFFFF};
    TriangleDrawer drawer;
};

// Random triangles of every kind the game meets: small and large, slivers, sub-pixel corners,
// corners far outside the target, colours across the whole range, wrapping coordinates.
std::vector<Vertex> RandomTriangles(std::mt19937& random, int count)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Vertex> vertices;
    for (int i = 0; i < count; ++i) {
        const int kind = i % 4;
        const float reach = kind == 0 ? 12.0f : kind == 1 ? 60.0f : 260.0f;
        const float cx = -40.0f + 230.0f * unit(random), cy = -30.0f + 150.0f * unit(random);
        Vertex corners[3];
        for (Vertex& corner : corners) {
            const float x = cx + reach * (unit(random) - 0.5f), y = cy + reach * (unit(random) - 0.5f);
            const float rhw = 0.05f + 2.0f * unit(random);
            corner = ScreenVertex(x, y, unit(random), -4.0f + 8.0f * unit(random), -4.0f + 8.0f * unit(random),
                                  uint32_t(random()), rhw);
        }
        if (kind == 3) {
            // A sliver: the third corner close to the line through the other two.
            const float t = unit(random);
            corners[2].x = corners[0].x + t * (corners[1].x - corners[0].x) + 0.3f * unit(random);
            corners[2].y = corners[0].y + t * (corners[1].y - corners[0].y) + 0.3f * unit(random);
        }
        vertices.insert(vertices.end(), std::begin(corners), std::end(corners));
    }
    return vertices;
}

// Draws the triangles of vertices through a case's drawer and its reference over one texture:
// every colour and depth pixel must be the reference's.
void DrawBoth(const BlockCase& c, Surface& texture, const std::vector<Vertex>& vertices,
              const std::vector<uint16_t>& startDepth)
{
    Target blocks, pixels;
    for (Target* target : {&blocks, &pixels}) {
        target->depth.pixels = startDepth;
        ASSERT_TRUE(target->drawer.SetTargets(target->color.Lock(), target->depth.Lock()));
        ASSERT_TRUE(target->drawer.SetTexture(texture.Lock()));
    }
    int changed = 0;
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        c.drawer(blocks.drawer, &vertices[i], &vertices[i + 1], &vertices[i + 2]);
        c.reference(pixels.drawer, &vertices[i], &vertices[i + 1], &vertices[i + 2]);
    }
    for (size_t i = 0; i < blocks.color.pixels.size(); ++i)
        changed += blocks.color.pixels[i] != 0x1111;
    EXPECT_GT(changed, 5000); // the triangles did draw
    ASSERT_EQ(blocks.color.pixels, pixels.color.pixels);
    ASSERT_EQ(blocks.depth.pixels, pixels.depth.pixels);
}

TEST(DrawerBlocks, RandomTrianglesGiveThePixelsOfThePixelLoop)
{
    std::mt19937 random(51);
    // Textures whose width and height differ, padded and not (the last texel the end of the
    // memory); a quarter of the texels hold the key.
    Surface padded(32, 16, 0, 5), tight(32, 16, 0, 0);
    for (uint16_t& texel : padded.pixels)
        texel = random() % 4 == 0 ? kTestKey : uint16_t(random());
    const std::vector<Vertex> vertices = RandomTriangles(random, 600);
    std::vector<uint16_t> startDepth(Target().depth.pixels.size());
    for (uint16_t& depth : startDepth)
        depth = uint16_t(random());
    for (uint16_t& texel : tight.pixels)
        texel = random() % 4 == 0 ? kTestKey : uint16_t(random());

    for (const BlockCase& c : kCases)
        for (Surface* texture : {&padded, &tight}) {
            SCOPED_TRACE(testing::Message() << c.name << (texture == &tight ? " unpadded" : " padded"));
            DrawBoth(c, *texture, vertices, startDepth);
        }
}

TEST(DrawerBlocks, TrianglesAtTheTargetsEdgesGiveThePixelsOfThePixelLoop)
{
    // Spans of one pixel and of every length up to whole rows, spans cut at the target's left
    // edge, stopped at its right edge or ending on the row's last pixel (no room for a block past
    // them), rows cut at the top and bottom: each drawer, whichever encoding it takes, must leave
    // every colour and depth pixel as the pixel loop leaves it. The target is 150 pixels wide, not
    // a whole number of blocks.
    const struct {
        const char* name;
        float x[3], y[3];
        bool draws; // covers a pixel centre inside the target (one-pixel spans draw no stipple)
    } triangles[] = {
        {"OnePixel", {9.2f, 11.0f, 10.0f}, {9.6f, 9.7f, 10.6f}, true},
        {"SpansOfEveryLength", {20.0f, 20.0f, 58.0f}, {2.0f, 40.0f, 40.0f}, true},
        {"CutAtTheLeft", {-30.0f, 20.0f, -10.0f}, {5.0f, 8.0f, 60.0f}, true},
        {"FirstPixelsOfRows", {-0.4f, 7.0f, -0.4f}, {50.0f, 50.0f, 60.0f}, true},
        {"StoppedAtTheRight", {130.0f, 190.0f, 140.0f}, {5.0f, 20.0f, 70.0f}, true},
        {"EndingOnTheRowsEnd", {140.0f, 149.6f, 149.6f}, {10.0f, 10.0f, 30.0f}, true},
        {"WholeRowsCutEverywhere", {-50.0f, 300.0f, 100.0f}, {-20.0f, -10.0f, 200.0f}, true},
        {"LastRows", {10.0f, 60.0f, 30.0f}, {85.0f, 88.0f, 95.0f}, true},
        {"OneRowAcross", {-3.0f, 160.0f, 70.0f}, {29.8f, 30.1f, 30.4f}, true},
        {"Sliver", {10.0f, 120.0f, 10.2f}, {10.0f, 60.0f, 10.5f}, true},
        {"BetweenRows", {10.0f, 50.0f, 30.0f}, {20.1f, 20.2f, 20.9f}, false},
    };
    std::mt19937 random(56);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Surface texture(32, 16, 0, 5);
    for (uint16_t& texel : texture.pixels)
        texel = random() % 4 == 0 ? kTestKey : uint16_t(random());
    std::vector<uint16_t> startDepth(Target().depth.pixels.size());
    for (uint16_t& depth : startDepth)
        depth = uint16_t(0x8000 + random() % 0x8000);
    for (const auto& triangle : triangles) {
        // Three sets of values at the corners: depths, coordinates, colours and w.
        std::vector<Vertex> vertices;
        for (int set = 0; set < 3; ++set)
            for (int k = 0; k < 3; ++k)
                vertices.push_back(ScreenVertex(triangle.x[k], triangle.y[k], 0.4f * unit(random),
                                                -4.0f + 8.0f * unit(random), -4.0f + 8.0f * unit(random),
                                                uint32_t(random()), 0.05f + 2.0f * unit(random)));
        for (const BlockCase& c : kCases) {
            SCOPED_TRACE(testing::Message() << triangle.name << " " << c.name);
            Target drawn, pixels;
            for (Target* target : {&drawn, &pixels}) {
                target->depth.pixels = startDepth;
                ASSERT_TRUE(target->drawer.SetTargets(target->color.Lock(), target->depth.Lock()));
                ASSERT_TRUE(target->drawer.SetTexture(texture.Lock()));
            }
            for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
                c.drawer(drawn.drawer, &vertices[i], &vertices[i + 1], &vertices[i + 2]);
                c.reference(pixels.drawer, &vertices[i], &vertices[i + 1], &vertices[i + 2]);
            }
            const bool changed = drawn.color.CountNot(0x1111) > 0 || drawn.depth.pixels != startDepth;
            EXPECT_TRUE(changed || !triangle.draws || std::strstr(c.name, "Stippled") != nullptr);
            EXPECT_TRUE(!changed || triangle.draws);
            ASSERT_EQ(drawn.color.pixels, pixels.color.pixels);
            ASSERT_EQ(drawn.depth.pixels, pixels.depth.pixels);
        }
    }
}

// The drawer with a state mask's key bit, as DrawDefault reads it.
template <bool kKeyBit>
void DefaultDrawer(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    drawer.SetColorKeyEnable(kKeyBit);
    DrawDefault(drawer, a, b, c);
}

TEST(DrawerBlocks, OneTexelTexturesGiveThePixelsOfTheTexturedWalk)
{
    // A texture of one texel (as untextured draws sample) is drawn without stepping u and v: every
    // pixel, colour and depth, must be the textured pixel loop's, with the texel the key or not.
    const struct {
        const char* name;
        DrawerFunction drawer;
        DrawerFunction reference;
    } cases[] = {
        {"Plain", DrawAffine, AffinePixels<0, Channels::kNone>},
        {"PlainKeyed", DrawAffineKeyed, AffinePixels<kRuleKeyed, Channels::kNone>},
        {"DepthTested", DrawAffineZTest, AffinePixels<kRuleZTest, Channels::kNone>},
        {"Depth", DrawAffineZ, AffinePixels<kZ, Channels::kNone>},
        {"DepthKeyed", DrawAffineKeyedZ, AffinePixels<kZ | kRuleKeyed | kRuleKeyKeepsDepth, Channels::kNone>},
        {"Default", DefaultDrawer<false>, AffinePixels<kZ, Channels::kNone>},
        {"DefaultKeyed", DefaultDrawer<true>, AffinePixels<kZ | kRuleKeyed, Channels::kNone>},
    };
    std::mt19937 random(54);
    const std::vector<Vertex> vertices = RandomTriangles(random, 600);
    std::vector<uint16_t> startDepth(Target().depth.pixels.size());
    for (uint16_t& depth : startDepth)
        depth = uint16_t(random());
    const uint16_t savedKey = TriangleDrawer::GetKeyValue();
    TriangleDrawer::SetKeyValue(kTestKey);
    for (const uint16_t texel : {uint16_t(0x07E0), kTestKey}) {
        Surface texture(1, 1, texel, 2);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " texel " << texel);
            Target flat, textured;
            for (Target* target : {&flat, &textured}) {
                target->depth.pixels = startDepth;
                ASSERT_TRUE(target->drawer.SetTargets(target->color.Lock(), target->depth.Lock()));
                ASSERT_TRUE(target->drawer.SetTexture(texture.Lock()));
            }
            for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
                c.drawer(flat.drawer, &vertices[i], &vertices[i + 1], &vertices[i + 2]);
                c.reference(textured.drawer, &vertices[i], &vertices[i + 1], &vertices[i + 2]);
            }
            if (texel != kTestKey)
                EXPECT_GT(flat.color.CountNot(0x1111), 3000); // the triangles did draw
            ASSERT_EQ(flat.color.pixels, textured.color.pixels);
            ASSERT_EQ(flat.depth.pixels, textured.depth.pixels);
        }
    }
    TriangleDrawer::SetKeyValue(savedKey);
}

// How many spans the edge walk gives the triangle, its corners sorted by y.
int WalkedSpans(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    const auto corner = [](const Vertex* v) {
        Corner<1> corner;
        corner.x = v->x;
        corner.y = v->y;
        return corner;
    };
    int spans = 0;
    WalkTriangle<1>(drawer, corner(a), corner(b), corner(c),
                    [&](const SpanExtent&, const Edge<1>&, const Edge<1>&) { ++spans; });
    return spans;
}

TEST(DrawerBlocks, TrianglesDroppedBeforeTheWalkHaveNoSpan)
{
    std::mt19937 random(52);
    Target target;
    ASSERT_TRUE(target.drawer.SetTargets(target.color.Lock(), target.depth.Lock()));
    std::vector<Vertex> vertices = RandomTriangles(random, 1500);
    // Tiny triangles near the top and bottom rows and between two scan lines.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 1500; ++i) {
        const float rows[] = {-1.0f, 0.0f, 88.0f, 89.0f, 90.0f, 40.0f};
        const float y = rows[i % 6] - 0.75f + 1.5f * unit(random);
        const float x = 150.0f * unit(random);
        for (int k = 0; k < 3; ++k)
            vertices.push_back(
                ScreenVertex(x + 3.0f * unit(random), y + 0.9f * unit(random), 0.5f, 0.0f, 0.0f, 0, 1.0f));
    }
    int dropped = 0, walked = 0;
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        const Vertex *a = &vertices[i], *b = &vertices[i + 1], *c = &vertices[i + 2];
        SortByY(a, b, c);
        const int spans = WalkedSpans(target.drawer, a, b, c);
        const bool crosses = CrossesTargetRows(target.drawer, *a, *c);
        ASSERT_TRUE(crosses || spans == 0) << "triangle " << i / 3;
        dropped += crosses ? 0 : 1;
        walked += spans > 0 ? 1 : 0;
    }
    EXPECT_GT(dropped, 500);
    EXPECT_GT(walked, 900);
}

TEST(DrawerBlocks, TrianglesTooNarrowForSpansHaveNone)
{
    // Thin triangles of up to 18 rows, their x range near a column's edge or not, small and large
    // coordinates; a third have a last row through the bottom corner with the middle corner
    // between rows, where the walk carries the upper side past the middle corner and out of the x
    // range. The walk must give no span to any triangle judged too narrow.
    std::mt19937 random(55);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    rastertest::Surface color(8192, 24, 0), depth(8192, 24, 0);
    TriangleDrawer drawer;
    ASSERT_TRUE(drawer.SetTargets(color.Lock(), depth.Lock()));
    const float bases[] = {3.0f, 100.0f, 1000.0f, 8000.0f};
    const float widths[] = {1e-4f, 0.01f, 0.3f, 0.9f, 1.5f};
    int narrow = 0;
    for (int i = 0; i < 60000; ++i) {
        const float base = bases[i % 4] + std::floor(40.0f * unit(random));
        // The x range's left end on a column's edge (n + 0.5) within a hair, or anywhere.
        const float left = i % 3 == 0 ? base + 0.5f + 1e-3f * (unit(random) - 0.5f) : base + unit(random);
        const float width = widths[(i / 4) % 5] * unit(random);
        const float rows = std::floor(18.0f * unit(random) * unit(random));
        Vertex corners[3];
        const float top = 1.0f + 0.99f * unit(random);
        for (Vertex& corner : corners)
            corner = ScreenVertex(left + width * unit(random), top + (rows + 0.99f) * unit(random), 0.5f, 0, 0);
        corners[0].y = top;
        if (i % 3 == 1 && rows >= 1.0f) {
            // Bottom corner on a row, middle corner between the rows above it.
            corners[2].y = std::ceil(top) + rows;
            corners[1].y = corners[2].y - 0.01f - 0.98f * unit(random);
            corners[1].x = left + width;
            corners[0].x = corners[2].x = left;
        }
        const Vertex *a = &corners[0], *b = &corners[1], *c = &corners[2];
        SortByY(a, b, c);
        if (!CrossesTargetRows(drawer, *a, *c) || !IsTooNarrowForSpans(*a, *b, *c))
            continue;
        ++narrow;
        const int spans = WalkedSpans(drawer, a, b, c);
        ASSERT_EQ(spans, 0) << "triangle " << i << ": " << a->x << "," << a->y << " " << b->x << "," << b->y << " "
                            << c->x << "," << c->y;
    }
    EXPECT_GT(narrow, 10000);
}

TEST(DrawerBlocks, EdgeQuotientsAreTheQuotientsOfSingleDivisions)
{
    // Corners in y order as the walk takes them: random, on one row, with tiny and huge
    // differences; each quotient must be bit for bit the one a division of its own gives.
    std::mt19937 random(53);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float scales[] = {1e-30f, 1e-3f, 1.0f, 300.0f, 65536.0f};
    auto same = [](float got, float want) {
        return std::isnan(want) ? std::isnan(got) : std::memcmp(&got, &want, sizeof got) == 0;
    };
    for (int i = 0; i < 3000; ++i) {
        const float scale = scales[i % 5];
        Corner<1> corners[3];
        for (Corner<1>& corner : corners) {
            corner.x = 100.0f * unit(random);
            corner.y = i % 7 == 0 ? 5.0f : scale * unit(random);
        }
        std::sort(std::begin(corners), std::end(corners),
                  [](const Corner<1>& a, const Corner<1>& b) { return a.y < b.y; });
        const Corner<1>&top = corners[0], &middle = corners[1], &bottom = corners[2];
        const EdgeQuotients q = DivideEdges(top, middle, bottom);
        SCOPED_TRACE(i);
        EXPECT_TRUE(same(q.shortSlope, (middle.x - top.x) / (middle.y - top.y)));
        EXPECT_TRUE(same(q.longSlope, (bottom.x - top.x) / (bottom.y - top.y)));
        EXPECT_TRUE(same(q.topBottom, 1.0f / (bottom.y - top.y)));
        EXPECT_TRUE(same(q.topMiddle, 1.0f / (middle.y - top.y)));
        EXPECT_TRUE(same(q.middleBottom, 1.0f / (bottom.y - middle.y)));
    }
}

} // namespace

} // namespace drawerblocktest
