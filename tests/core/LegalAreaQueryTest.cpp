// Where a point lies in a containment set, and how points are brought back into it.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "core/ContainmentInfo.h"
#include "tests/core/CoreTestSupport.h"

namespace {

const float kRoot2 = std::sqrt(2.0f);

// Polygon 0: the region 0..1000 with its hole, polygon 1: 400..600; polygon 2: the region
// 2000..3000 x 0..1000.
ContainmentInfo TwoRegions()
{
    ContainmentInfo info;
    info.AddPolygon(Box(0, 0, 1000, 1000));
    info.AddPolygon(Box(400, 400, 600, 600));
    info.AddPolygon(Box(2000, 0, 3000, 1000));
    EXPECT_TRUE(info.Compute());
    EXPECT_EQ(info.GetRegionCount(), 2);
    return info;
}

void ExpectNear(const Vector2& actual, const Vector2& expected, float tolerance, const char* name)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << name;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << name;
}

TEST(LegalAreaQuery, PointsInRegionsAndHoles)
{
    ContainmentInfo info = TwoRegions();
    struct Case {
        Vector2 point;
        bool inRegion;
        int region;
        bool inHole;
    };
    const Case cases[] = {
        {{100, 100}, true, 0, false},
        {{500, 500}, true, 0, true},
        {{2500, 500}, true, 2, false},
        {{1500, 500}, false, 2, false}, // in no polygon: the last region tried
    };
    for (const Case& c : cases) {
        int index = -7;
        EXPECT_EQ(info.FindPolygon(c.point, index), c.inRegion) << c.point.x;
        EXPECT_EQ(index, c.region) << c.point.x;
        int hole = -7;
        EXPECT_EQ(info.FindNeighbourPolygon(c.point, index, hole), c.inHole) << c.point.x;
        EXPECT_EQ(hole, c.inHole ? 1 : -7) << c.point.x;
    }
    // A neighbour with a level above 0 is no hole.
    info.GetPolygon(1).SetLevel(1.0f);
    int hole = -7;
    EXPECT_FALSE(info.FindNeighbourPolygon({500, 500}, 0, hole));
    EXPECT_EQ(hole, -7);
}

TEST(LegalAreaQuery, SegmentsEnterTheSetAtTheirFirstCrossing)
{
    const ContainmentInfo info = TwoRegions();
    struct Case {
        const char* name;
        Vector2 from, to;
        bool enters;
        int region;
        Vector2 point;
    };
    const Case cases[] = {
        {"into the first region", {-100, 500}, {100, 500}, true, 0, {2, 500}},
        {"ends on the edge", {1500, 500}, {2000, 500}, true, 2, {2002, 500}},
        {"nearest of two regions", {3500, 500}, {-500, 500}, true, 2, {2998, 500}},
        {"nearest edge of one region", {1500, 500}, {-500, 500}, true, 0, {998, 500}},
        {"enters none", {1500, 500}, {1900, 500}, false, -7, {-1, -1}},
        {"stops short of a region", {1500, 100}, {1999, 100}, false, -7, {-1, -1}},
    };
    for (const Case& c : cases) {
        int index = -7;
        Vector2 point(-1, -1);
        EXPECT_EQ(info.MovePointInside(c.from, c.to, index, point, 2.0f), c.enters) << c.name;
        EXPECT_EQ(index, c.region) << c.name;
        ExpectNear(point, c.point, 1e-3f, c.name);
    }
}

TEST(LegalAreaQuery, StepAcrossOnePolygonsEdge)
{
    const ContainmentInfo info = TwoRegions();
    struct Case {
        const char* name;
        int index;
        Vector2 from, to;
        bool crosses;
        Vector2 point;
    };
    const Case cases[] = {
        {"out of the region", 0, {800, 500}, {1500, 500}, true, {1000.5f, 500}},
        {"the hole's near edge", 1, {300, 500}, {700, 500}, true, {400.5f, 500}},
        {"into the second region", 2, {1500, 500}, {2500, 500}, true, {2000.5f, 500}},
        {"no crossing", 2, {100, 500}, {900, 500}, false, {-1, -1}},
        {"no such polygon", 3, {800, 500}, {1500, 500}, false, {-1, -1}},
    };
    for (const Case& c : cases) {
        Vector2 point(-1, -1);
        EXPECT_EQ(info.StepAcrossPolygonEdge(c.from, c.to, c.index, point, 0.5f), c.crosses) << c.name;
        ExpectNear(point, c.point, 1e-3f, c.name);
    }
}

TEST(LegalAreaQuery, NearestEdgePointKeepsClearOfCornersAndMovesInside)
{
    // A strip 20 wide: its bottom edge is 20 long, its sides 1000.
    ContainmentInfo info;
    info.AddPolygon(Box(0, 0, 20, 1000));
    ASSERT_TRUE(info.Compute());
    struct Case {
        const char* name;
        Vector2 point;
        Vector2 result;
    };
    const Case cases[] = {
        // The short edge gives its middle, moved 2 in, wherever the point lies.
        {"below the short edge", {5, -30}, {10, kRoot2}},
        {"below and aside", {15, -40}, {10, kRoot2}},
        // As near to the bottom edge as to the left one: the bottom edge comes first.
        {"tie", {-3, -50}, {10, kRoot2}},
        {"beside a long edge", {-100, 500}, {kRoot2, 500}},
        // Kept 16 units from the end of the long edge.
        {"near a corner", {-100, 995}, {kRoot2, 1000.0f - kRoot2 - 16.0f}},
    };
    for (const Case& c : cases) {
        int index = -1;
        Vector2 result;
        ASSERT_TRUE(info.FindNearestEdgePoint(c.point, index, result, 2.0f)) << c.name;
        EXPECT_EQ(index, 0) << c.name;
        // The table square root decides the end margin to about a tenth of a unit.
        ExpectNear(result, c.result, c.result.y > 900.0f ? 0.1f : 1e-3f, c.name);
    }

    // A corner given twice makes an edge of no length: its end comes back, not a division by 0.
    Polygon doubled;
    for (const Vector2& p :
         {Vector2(0, 0), Vector2(0, 0), Vector2(100, 0), Vector2(100, 100), Vector2(0, 100), Vector2(0, 0)})
        doubled.AddPoint(p);
    doubled.Recompute();
    ContainmentInfo withDoubled;
    withDoubled.AddPolygon(doubled);
    ASSERT_TRUE(withDoubled.Compute());
    int corner = -1;
    Vector2 atCorner;
    ASSERT_TRUE(withDoubled.FindNearestEdgePoint({-5, -5}, corner, atCorner, 0.0f));
    ExpectNear(atCorner, {0, 0}, 0.0f, "edge of no length");

    ContainmentInfo empty;
    int index = -1;
    Vector2 result(-1, -1);
    EXPECT_FALSE(empty.FindNearestEdgePoint({5, 5}, index, result, 2.0f));
    ExpectNear(result, {-1, -1}, 0.0f, "empty set");
}

TEST(LegalAreaQuery, NearestPointOnAHoleLiesOutsideIt)
{
    const ContainmentInfo info = TwoRegions();
    struct Case {
        const char* name;
        int index;
        Vector2 point;
        Vector2 result;
    };
    const float out = 0.5f / kRoot2;
    const Case cases[] = {
        {"hole, from inside", 1, {450, 500}, {400 - out, 500}},
        {"hole, from outside", 1, {500, 650}, {500, 600 + out}},
        {"region", 0, {500, 990}, {500, 1000 - out}},
        {"no such polygon", 7, {3, 4}, {3, 4}},
    };
    for (const Case& c : cases) {
        Vector2 result;
        const Vector2 returned = info.NearestPointOnPolygon(c.point, c.index, 0.5f, result);
        ExpectNear(result, c.result, 1e-3f, c.name);
        ExpectNear(returned, result, 0.0f, c.name);
    }
    int hole = -1;
    Vector2 outside;
    info.NearestPointOnPolygon({450, 500}, 1, 0.5f, outside);
    EXPECT_FALSE(info.FindNeighbourPolygon(outside, 0, hole));
}

TEST(LegalAreaQuery, SetPolygonCountKeepsThePolygonsItCan)
{
    ContainmentInfo info = TwoRegions();
    const Polygon* storage = &info.GetPolygon(0);
    ASSERT_TRUE(info.SetPolygonCount(3));
    EXPECT_EQ(&info.GetPolygon(0), storage); // the same size keeps the storage
    ASSERT_TRUE(info.SetPolygonCount(2));
    ASSERT_EQ(info.GetPolygonCount(), 2);
    EXPECT_EQ(info.GetPolygon(1).GetMax(), Vector2(600, 600));
    ASSERT_TRUE(info.SetPolygonCount(4));
    ASSERT_EQ(info.GetPolygonCount(), 4);
    EXPECT_EQ(info.GetPolygon(0).GetMax(), Vector2(1000, 1000));
    EXPECT_EQ(info.GetPolygon(3).GetPointCount(), 0);

    // A slot freed and taken again holds an empty polygon, not the one it held.
    ASSERT_TRUE(info.SetPolygonCount(1));
    ASSERT_TRUE(info.SetPolygonCount(-5));
    EXPECT_EQ(info.GetPolygonCount(), 0);
    ASSERT_TRUE(info.SetPolygonCount(1));
    EXPECT_EQ(info.GetPolygon(0).GetPointCount(), 0);
}

} // namespace
