// Corner keys, quadrant exits, winding, the culling-image fill, ray tests and the clipper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/ProcessorFeatures.h"
#include "world/TerrainCells.h"

namespace {

// Checks the free functions behind the terrain's cells on input small enough to work out by hand:
// corner keys, ray and polygon geometry, the clipper, the depth sort and the horizon. Most tests
// walk a table of cases and name the case in the failure message. Where a function leaves its
// output alone on failure, the output is preset to a value no case expects. The sort and the
// horizon have no table of answers; they run on random input with fixed seeds and are compared
// with a plain reference.
TEST(TerrainCells, CornerKeysPackAndSplit)
{
    EXPECT_EQ(PackCornerTypes(1, 2, 3, 4), 0x01020304u);
    EXPECT_EQ(PackCornerTypes(0xFF, 0, 0, 0x80), 0xFF000080u);
    // The result is 0 when all four corners agree in their low four bits, and otherwise the key.
    // 0x12223242 has corners 2, 2, 2, 2 after masking, so it gives 0 with base 2.
    struct Case {
        uint32_t key;
        uint32_t result;
        uint32_t base;
    } cases[] = {
        {0x02020202u, 0u, 2u},          {0x02020302u, 0x02020302u, 2u},
        {0x00000000u, 0u, 0u},          {0x12223242u, 0u, 2u}, // only the low four bits of each corner count
        {0x05010101u, 0x05010101u, 5u},                        // the base is the highest byte's type
        {0xF1010101u, 0u, 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        // No case has base 99, so a call that returns 0 without setting the base is caught as
        // well.
        uint32_t base = 99;
        EXPECT_EQ(SplitCornerKey(c.key, base), c.result);
        EXPECT_EQ(base, c.base);
    }
}

TEST(TerrainCells, RaysLeaveTheSquareThroughTheNearestEdge)
{
    const Vector2 c0(0, 0), c1(1024, 0), c2(1024, 1024), c3(0, 1024);
    // Edge 0 runs from c0 to c1, edge 1 from c1 to c2, and so on round the square. From (100, 900)
    // along (1, 1) the right edge is 924 away and the top only 124, so the answer is edge 2. t
    // counts in multiples of the direction as given, which is not normalised.
    struct Case {
        Vector2 origin;
        Vector2 direction;
        int edge;
        float t;
    } cases[] = {
        {{512, 512}, {1, 0}, 1, 512.0f},        {{512, 512}, {-1, 0}, 3, 512.0f},
        {{512, 512}, {0, 1}, 2, 512.0f},        {{512, 512}, {0, -1}, 0, 512.0f},
        {{100, 900}, {1, 1}, 2, 124.0f},        {{100, 900}, {-1, -1}, 3, 100.0f},
        {{512, 512}, {0.00005f, 1}, 2, 512.0f}, // a tiny positive x leaves through no x edge
        {{512, 512}, {0, 0}, -1, 7.0f},         {{512, 512}, {0.00005f, 0.00005f}, -1, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << ", " << c.direction.y);
        // When no edge is found the result is -1 and t must keep this value.
        float t = 7.0f;
        EXPECT_EQ(QuadExitEdge(c.origin, c.direction, c0, c1, c2, c3, t), c.edge);
        EXPECT_FLOAT_EQ(t, c.t);
    }
}

TEST(TerrainCells, ClockwiseOutlinesAreReversed)
{
    std::vector<Vector2> counter = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<Vector2> clockwise = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    // An outline that already runs counter-clockwise must come back unchanged, start point
    // included.
    const std::vector<Vector2> keep = counter;
    MakeCounterClockwise(counter.data(), int(counter.size()));
    EXPECT_EQ(counter, keep);
    MakeCounterClockwise(clockwise.data(), int(clockwise.size()));
    // The whole array is reversed in place, so the start point changes too: the outline now begins
    // at what was its last point.
    EXPECT_EQ(clockwise, (std::vector<Vector2>{{10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    // Two points enclose no area and so have no winding; they stay in their order.
    std::vector<Vector2> two = {{0, 10}, {0, 0}};
    MakeCounterClockwise(two.data(), 2);
    EXPECT_EQ(two, (std::vector<Vector2>{{0, 10}, {0, 0}}));
}

// The image as text, top row (highest y) first, '#' for marked cells.
std::string Picture(const std::vector<uint8_t>& image, int side)
{
    std::string text;
    // Row 0 of the image is the lowest y, so the loop runs downwards to put the highest row on the
    // first line of text.
    for (int row = side - 1; row >= 0; --row) {
        for (int column = 0; column < side; ++column)
            text += image[size_t(row * side + column)] != 0 ? '#' : '.';
        text += '\n';
    }
    return text;
}

TEST(TerrainCells, FillMarksCellsWhoseCentresLieInside)
{
    const int side = 6;
    // A cell is marked by its centre. The square from 1 to 4 takes columns 1 to 3, with centres
    // 1.5 to 3.5. In the triangle, column 5 of row 0 has its centre (5.5, 0.5) exactly on the
    // sloping edge and stays clear. The flat line at x = 2.5 runs through centres but has no area,
    // so it marks nothing.
    struct Case {
        const char* name;
        std::vector<Vector2> points;
        const char* picture;
    } cases[] = {
        {"square", {{1, 1}, {4, 1}, {4, 3}, {1, 3}}, "......\n......\n......\n.###..\n.###..\n......\n"},
        {"triangle", {{0, 0}, {6, 0}, {0, 6}}, "......\n#.....\n##....\n###...\n####..\n#####.\n"},
        {"past every edge",
         {{-40, -40}, {50, -40}, {50, 50}, {-40, 50}},
         "######\n######\n######\n######\n######\n######\n"},
        {"a footprint reaching far right",
         {{1, 1}, {1000, 1}, {1000, 4}, {1, 4}},
         "......\n......\n.#####\n.#####\n.#####\n......\n"},
        {"wholly left", {{-30, 1}, {-10, 1}, {-10, 5}}, "......\n......\n......\n......\n......\n......\n"},
        {"two points", {{0, 0}, {6, 6}}, "......\n......\n......\n......\n......\n......\n"},
        {"a line", {{2.5f, 0}, {2.5f, 6}, {2.5f, 3}}, "......\n......\n......\n......\n......\n......\n"},
    };
    // The square again with its edges cut into many points: more than a small polygon's room.
    std::vector<Vector2> manyPoints;
    const Vector2 corners[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}};
    // Each edge gives its start corner and 11 points after it, and stops short of the next corner,
    // so no point appears twice: 4 x 12 = 48.
    for (int edge = 0; edge < 4; ++edge)
        for (int step = 0; step < 12; ++step)
            manyPoints.push_back(corners[edge] + (corners[(edge + 1) % 4] - corners[edge]) * (float(step) / 12.0f));
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Extra points on the edges do not change the shape, so the first case's picture has to come
    // out again.
    all.push_back({"a square of 48 points", manyPoints, cases[0].picture});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        // Exactly side x side bytes: a write outside is caught by the address checker.
        std::vector<uint8_t> image(size_t(side * side), 0);
        FillPolygon(image.data(), 1, side, c.points.data(), int(c.points.size()));
        EXPECT_EQ(Picture(image, side), c.picture);
    }
    // The second argument is 0 this time: the outline covers all 36 cells, yet none may end up
    // marked.
    std::vector<uint8_t> image(size_t(side * side), 0);
    const std::vector<Vector2> square = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
    FillPolygon(image.data(), 0, side, square.data(), 4);
    EXPECT_EQ(std::count(image.begin(), image.end(), 0), side * side);
}

TEST(TerrainCells, RayAgainstTriangle)
{
    // The triangle is the half of a 32-unit cell where x is at least y. (24, 8) lies in it, (8,
    // 24) in the other half, and (16, 16) on the shared diagonal, which counts as a hit.
    const Vector3 v0(0, 0, 0), v1(32, 0, 0), v2(32, 32, 0);
    struct Case {
        Vector3 origin;
        Vector3 direction;
        bool hit;
        Vector3 point;
    } cases[] = {
        {{24, 8, 10}, {0, 0, -1}, true, {24, 8, 0}},
        {{24, 8, -10}, {0, 0, 1}, true, {24, 8, 0}},   // from below the plane
        {{16, 16, 10}, {0, 0, -1}, true, {16, 16, 0}}, // on the diagonal edge
        {{8, 24, 10}, {0, 0, -1}, false, {}},          // beside it
        {{24, 8, 10}, {0, 0, 1}, false, {}},           // the plane lies behind
        {{24, 8, 10}, {1, 0, 0}, false, {}},           // parallel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin << " " << c.direction);
        // On a miss the point must be left as it was, which this value makes visible.
        Vector3 point(-1, -1, -1);
        EXPECT_EQ(IntersectRayTriangle(c.origin, c.direction, v0, v1, v2, point), c.hit);
        if (c.hit)
            EXPECT_EQ(point, c.point);
        else
            EXPECT_EQ(point, Vector3(-1, -1, -1));
    }
}

TEST(TerrainCells, RayAgainstSphereTakesTheForwardRoot)
{
    const Vector3 centre(0, 0, 0);
    Vector3 point;
    float t = 0.0f;
    // The sphere has radius 2, so the ray from x = -10 meets it at t = 8 and t = 12, and the
    // nearer one is wanted.
    ASSERT_TRUE(IntersectRaySphereForward({-10, 0, 0}, {1, 0, 0}, centre, 2.0f, point, t));
    EXPECT_FLOAT_EQ(t, 8.0f);
    EXPECT_FLOAT_EQ(point.x, -2.0f);
    // From inside, the first root lies behind: the second is taken.
    ASSERT_TRUE(IntersectRaySphereForward({0, 0, 0}, {0, 0, 1}, centre, 2.0f, point, t));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FLOAT_EQ(point.z, 2.0f);
    // Here both roots, -12 and -8, lie behind the origin. In the next call the ray passes 5 from
    // the centre and has no root at all.
    EXPECT_FALSE(IntersectRaySphereForward({10, 0, 0}, {1, 0, 0}, centre, 2.0f, point, t));
    EXPECT_FALSE(IntersectRaySphereForward({-10, 5, 0}, {1, 0, 0}, centre, 2.0f, point, t));
}

std::vector<ClipVertex> Quad(float x0, float y0, float x1, float y1)
{
    // With z at 0.5 and w at 1 the corners lie between the depth limits, so only the four side
    // stages can cut such a polygon.
    return {{x0, y0, 0.5f, 1}, {x1, y0, 0.5f, 1}, {x1, y1, 0.5f, 1}, {x0, y1, 0.5f, 1}};
}

std::string Text(const ClipVertex* vertices, int count)
{
    // Only x and y are written out, so a wrong z or w would not show in these comparisons.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += testing::PrintToString(std::vector<float>{vertices[i].x, vertices[i].y}) + " ";
    return text;
}

TEST(TerrainCells, ClippingRunsTheSixStagesInOrder)
{
    const ClipBounds view;
    // A convex polygon gains at most one vertex at each of the six stages, so four corners never
    // need more than 10 places.
    constexpr int kCapacity = 16;
    struct Case {
        const char* name;
        std::vector<ClipVertex> polygon;
        bool visible;
        const char* result;
    } cases[] = {
        {"inside", Quad(-0.5f, -0.5f, 0.5f, 0.5f), true, "{ -0.5, -0.5 } { 0.5, -0.5 } { 0.5, 0.5 } { -0.5, 0.5 } "},
        {"wholly past x minimum", Quad(-3, -0.5f, -2, 0.5f), false, ""},
        {"wholly past z maximum", {{0, 0, 2, 1}, {0.5f, 0, 2, 1}, {0, 0.5f, 2, 1}}, false, ""},
        // Cut on all four sides: the order shows in where the ring starts (y before x would
        // start at (1, 1)).
        {"past all four sides", Quad(-2, -2, 2, 2), true, "{ -1, 1 } { -1, -1 } { 1, -1 } { 1, 1 } "},
        {"across x minimum", Quad(-2, 0, 0, 0.5f), true, "{ -1, 0 } { 0, 0 } { 0, 0.5 } { -1, 0.5 } "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipVertex in[kCapacity];
        ClipVertex out[kCapacity];
        for (size_t i = 0; i < c.polygon.size(); ++i)
            in[i] = c.polygon[i];
        // The count starts at -1 so that a polygon clipped away has to set it to 0 itself.
        int count = -1;
        EXPECT_EQ(ClipHomogeneous(view, int(c.polygon.size()), in, count, out, kCapacity), c.visible);
        if (!c.visible) {
            EXPECT_EQ(count, 0);
            continue;
        }
        EXPECT_EQ(Text(out, count), c.result);
        // The input array is used as working room and ends up holding the result as well. A caller
        // that needs the original polygon has to keep a copy.
        EXPECT_EQ(Text(in, count), c.result);

        // The same as the six stages one after another.
        std::vector<ClipVertex> a = c.polygon;
        for (int stage = 0; stage < kClipStages; ++stage) {
            std::vector<ClipVertex> b(kCapacity);
            const int written = ClipStage(view, stage, int(a.size()), a.data(), b.data(), kCapacity);
            // Each stage reads as many vertices as the one before wrote, so the buffer is cut to
            // that count before it is passed on.
            b.resize(size_t(written));
            a = b;
        }
        EXPECT_EQ(Text(a.data(), int(a.size())), c.result);
    }
}

TEST(TerrainCells, ClipBoundsScaleWithW)
{
    // The values go in pairs, minimum then maximum: x in 0 and 1, y in 2 and 3. They are compared
    // with the coordinate after scaling by w, so at w = 2 the x limit is 1280 and both 1000 and
    // 1200 pass.
    ClipBounds screen;
    screen.values[1] = 640.0f;
    screen.values[0] = 0.0f;
    screen.values[2] = 0.0f;
    screen.values[3] = 480.0f;
    // x = 1000 at w = 2 is 500 on the screen: inside.
    ClipVertex in[8] = {{1000, 100, 1, 2}, {1200, 100, 1, 2}, {1000, 300, 1, 2}};
    ClipVertex out[8];
    int count = 0;
    ASSERT_TRUE(ClipHomogeneous(screen, 3, in, count, out, 8));
    // Nothing was cut, so the triangle keeps its three vertices.
    EXPECT_EQ(count, 3);
    // A buffer too small for the result is refused, not overrun.
    ClipVertex small[3] = {{-1, -1, 0.5f, 1}, {3, -1, 0.5f, 1}, {-1, 3, 0.5f, 1}};
    ClipVertex smallOut[3];
    EXPECT_FALSE(ClipHomogeneous(ClipBounds(), 3, small, count, smallOut, 3));
}

TEST(TerrainCells, CellsSortNearestFirstWithTiesInCellOrder)
{
    // The order the draw had from a comparison sort: by distance, then by cell.
    const auto reference = [](std::vector<NearCell> cells) {
        // Cell numbers are unique, so this order leaves nothing open and std::sort, which is not
        // stable, still gives one possible result.
        std::sort(cells.begin(), cells.end(), [](const NearCell& a, const NearCell& b) {
            return a.distance < b.distance || (a.distance == b.distance && a.cell < b.cell);
        });
        return cells;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The seed is fixed so that a failing case comes back on the next run.
    std::mt19937 random(17);
    struct Case {
        const char* name;
        int count;
        std::vector<float> values; // drawn from; empty: any of a wide range
    } cases[] = {
        {"wide range", 3000, {}},
        {"ties, zeros of both signs, infinity", 1500, {0.0f, -0.0f, 1.0f, 2.0f, 1.0e6f, inf}},
        {"two values a low byte apart", 700, {1.0f, std::nextafter(1.0f, 2.0f)}},
        {"negative and positive", 400, {-3.0f, -1.0e-30f, 0.0f, 1.0e-30f, 5.0f, 4096.0f}},
        {"all equal", 300, {7.5f}},
        {"two", 2, {}},
        {"one", 1, {}},
        {"none", 0, {}},
    };
    // One working room for all, largest first: a smaller sort must not read past its cells.
    std::vector<NearCell> scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NearCell> cells(size_t(c.count));
        // For an empty list size() - 1 would wrap to the largest size_t, so the range is 0 to 0;
        // the pick is then not used.
        std::uniform_int_distribution<size_t> pick(0, c.values.empty() ? 0 : c.values.size() - 1);
        std::uniform_real_distribution<float> exponent(-20.0f, 40.0f);
        for (int i = 0; i < c.count; ++i) {
            // Cells rise with i, so ties must keep the order they came in. Vertex follows a
            // different rule, which shows whether the whole entry was moved and not just its cell.
            cells[size_t(i)].cell = i * 3 + 1;
            cells[size_t(i)].vertex = i * 5 + 2;
            // Drawing the exponent evenly from -20 to 40 spreads the distances over the whole
            // scale; drawing the distance itself would give almost only large ones.
            cells[size_t(i)].distance = c.values.empty() ? std::exp2(exponent(random)) : c.values[pick(random)];
        }
        // Taken before the sort, which works on the cells in place.
        const std::vector<NearCell> expected = reference(cells);
        SortNearestFirst(cells, scratch);
        ASSERT_EQ(cells.size(), expected.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(cells[i].cell, expected[i].cell);
            EXPECT_EQ(cells[i].vertex, expected[i].vertex);
            // 0.0 and -0.0 compare equal, so only the sign bit shows whether a distance was
            // swapped or rewritten on the way.
            EXPECT_EQ(std::signbit(cells[i].distance), std::signbit(expected[i].distance));
        }
    }
}

TEST(TerrainCells, HorizonEdgesRaiseTheSameColumnsOnEveryInstructionSet)
{
    // RaiseHorizon takes the eight-column way on a processor with AVX2.
    if (!platform::HasAvx2())
        GTEST_SKIP() << "no AVX2: RaiseHorizon is the baseline loop";
    constexpr int kWidth = 64;
    std::mt19937 random(23);
    std::uniform_real_distribution<float> height(-1.5f, 1.5f);
    // The ranges aim at different paths: edges shorter and longer than eight columns, ends outside
    // the 64 columns on either side, and edges with no width.
    struct Case {
        const char* name;
        float lowX, highX; // where the ends lie
        float flat;        // 1: both ends at one x
    } cases[] = {
        {"short edges", 10.0f, 14.0f, 0.0f},       {"edges of up to eight columns", 5.0f, 14.0f, 0.0f},
        {"long edges", -5.0f, 70.0f, 0.0f},        {"edges past both sides", -40.0f, 110.0f, 0.0f},
        {"within one column", 20.1f, 20.9f, 0.0f}, {"vertical edges", 0.0f, 64.0f, 1.0f},
    };
    int raisedEdges = 0;
    int heldEdges = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uniform_real_distribution<float> place(c.lowX, c.highX);
        for (int round = 0; round < 300; ++round) {
            SCOPED_TRACE(round);
            // A horizon of ground heights and unraised columns, one column past the width too.
            std::vector<float> before(kWidth + 1);
            // About one column in four starts at -999, far below any edge height, so an edge that
            // covers it can raise it.
            for (float& h : before)
                h = random() % 4 == 0 ? -999.0f : height(random);
            const float ax = place(random);
            // A vertical edge takes the same x for both ends, so any division by the width of the
            // edge meets zero.
            const float bx = c.flat != 0.0f ? ax : place(random);
            const float ay = height(random);
            const float by = height(random);
            // Each version gets its own copy of the same horizon, because the call changes it in
            // place.
            std::vector<float> fast = before;
            std::vector<float> baseline = before;
            const bool fastRaised = RaiseHorizon(fast.data(), kWidth, ax, ay, bx, by);
            const bool baselineRaised = RaiseHorizonBaseline(baseline.data(), kWidth, ax, ay, bx, by);
            EXPECT_EQ(fastRaised, baselineRaised);
            for (int column = 0; column <= kWidth; ++column) {
                uint32_t got = 0, want = 0;
                // The bits are compared, not the values: this tells 0.0 from -0.0 and allows no
                // rounding difference between the two versions.
                std::memcpy(&got, &fast[size_t(column)], sizeof got);
                std::memcpy(&want, &baseline[size_t(column)], sizeof want);
                EXPECT_EQ(got, want) << "column " << column << " of the edge " << ax << " to " << bx;
            }
            (baselineRaised ? raisedEdges : heldEdges) += 1;
        }
    }
    // Both outcomes were met.
    EXPECT_GT(raisedEdges, 100);
    EXPECT_GT(heldEdges, 100);
}

} // namespace
