// Containment sets: merging, holes and regions, corner graphs, segment queries, binary form.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "core/ContainmentInfo.h"
#include "core/DebugLog.h"
#include "tests/core/CoreTestSupport.h"
#include "core/PathGraph.h"

namespace {

std::string BinaryOf(const ContainmentInfo& info)
{
    std::ostringstream out;
    info.WriteBinary(out);
    return out.str();
}

// A square region 0..1000 with a square hole 400..600: crossings are only counted away from
// the segment's ends by one over the crossed edge's length, so the shapes are world-sized.
ContainmentInfo RegionWithHole()
{
    ContainmentInfo info;
    info.AddPolygon(Box(0, 0, 1000, 1000));
    info.AddPolygon(Box(400, 400, 600, 600));
    EXPECT_TRUE(info.Compute());
    return info;
}

TEST(ContainmentInfo, ComputeMakesRegionsAndHoles)
{
    ContainmentInfo info;
    info.AddPolygon(Box(4, 4, 6, 6)); // listed first: still becomes the hole
    info.AddPolygon(Box(0, 0, 10, 10));
    info.AddPolygon(Box(20, 0, 30, 10));
    Polygon line;
    line.AddPoint({40, 0});
    line.AddPoint({41, 0});
    line.Recompute();
    info.AddPolygon(line); // too few points to be a region
    ASSERT_TRUE(info.Compute());

    ASSERT_EQ(info.GetRegionCount(), 2);
    EXPECT_EQ(info.GetRegion(0), 1);
    EXPECT_EQ(info.GetRegion(1), 2);
    EXPECT_EQ(info.GetPolygon(0).GetRegionFlag(), 0);
    EXPECT_EQ(info.GetPolygon(1).GetRegionFlag(), 1);
    EXPECT_EQ(info.GetPolygon(3).GetRegionFlag(), 0);
    ASSERT_EQ(info.GetPolygon(1).GetHoleCount(), 1);
    EXPECT_EQ(info.GetPolygon(1).GetHole(0), 0);
    EXPECT_EQ(info.GetPolygon(0).GetNodeCount(), 0);

    int index = -1;
    EXPECT_TRUE(info.FindPolygon({5, 5}, index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(info.FindPolygon({25, 5}, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(info.FindPolygon({15, 5}, index));
    EXPECT_EQ(index, 2); // the last region tried
    int hole = -1;
    EXPECT_TRUE(info.FindNeighbourPolygon({5, 5}, 1, hole));
    EXPECT_EQ(hole, 0);
    EXPECT_FALSE(info.FindNeighbourPolygon({2, 2}, 1, hole));
    EXPECT_FALSE(info.FindNeighbourPolygon({25, 5}, 2, hole));
}

TEST(ContainmentInfo, ComputeMergesTwoOverlappingOutlines)
{
    ContainmentInfo info;
    info.AddPolygon(Box(0, 0, 2, 2));
    info.AddPolygon(Box(1, 1, 3, 3));
    ASSERT_TRUE(info.Compute());
    ASSERT_EQ(info.GetPolygonCount(), 1);
    const Polygon& merged = info.GetPolygon(0);
    EXPECT_EQ(merged.GetPointCount(), 9);
    EXPECT_TRUE(merged.IsCounterClockwise());
    EXPECT_EQ(merged.GetRegionFlag(), 1);
    struct Case {
        Vector2 p;
        bool inside;
    };
    for (const Case& c : {Case{{0.5f, 0.5f}, true}, Case{{2.5f, 2.5f}, true}, Case{{1.5f, 1.5f}, true},
                          Case{{2.5f, 0.5f}, false}, Case{{0.5f, 2.5f}, false}})
        EXPECT_EQ(merged.ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_EQ(merged.GetMax(), Vector2(3, 3));
    EXPECT_NEAR(merged.GetLength(), 12.0f, 0.01f);
}

TEST(ContainmentInfo, RegionCutsAwayAnOverlappingObstacle)
{
    ContainmentInfo info;
    Polygon region = Box(0, 0, 10, 10);
    region.SetRegionFlag(1);
    info.AddPolygon(Box(8, 4, 12, 6)); // plain outline across the region's right edge
    info.AddPolygon(region);
    ASSERT_TRUE(info.Compute());
    ASSERT_EQ(info.GetPolygonCount(), 1);
    const Polygon& cut = info.GetPolygon(0);
    EXPECT_EQ(cut.GetPointCount(), 9);
    EXPECT_TRUE(cut.ContainsPoint({5, 5}));
    EXPECT_TRUE(cut.ContainsPoint({9, 2}));
    EXPECT_FALSE(cut.ContainsPoint({9, 5}));
    EXPECT_FALSE(cut.ContainsPoint({11, 5}));
}

TEST(ContainmentInfo, CornerGraphLinksCornersThatSeeEachOther)
{
    const ContainmentInfo info = RegionWithHole();
    const Polygon& region = info.GetPolygon(0);
    ASSERT_EQ(info.VertexCount(0), 8);
    ASSERT_EQ(region.GetNodeCount(), 8);
    ASSERT_NE(region.GetGraph(), nullptr);
    EXPECT_EQ(region.GetGraph()->GetNodeCount(), 8);
    EXPECT_EQ(region.GetGraph()->GetNodes(), region.GetNodes());
    const PathNode* nodes = region.GetNodes();
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(nodes[r].mKeyA, r < 4 ? 0 : 1);
        EXPECT_EQ(nodes[r].mKeyB, r % 4);
    }
    struct Case {
        int from, to;
        float cost;
    };
    const float none = PathNode::kNoEdge;
    const Case cases[] = {
        {0, 1, 1000.0f}, // region edge
        {3, 0, 1000.0f}, // closing edge, both ways
        {4, 5, 200.0f},  // hole edge
        {0, 2, none},    // the diagonals pass through the hole
        {1, 3, none},
        {0, 4, std::sqrt(320000.0f)}, // region corner to the near hole corner
        {0, 5, std::sqrt(520000.0f)},
        {0, 6, none}, // through the hole
        {2, 6, std::sqrt(320000.0f)},
        {4, 6, none}, // across the hole's inside
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(nodes[c.from].EdgeCost(c.to), c.cost, 0.1f) << c.from << "->" << c.to;
        EXPECT_NEAR(nodes[c.to].EdgeCost(c.from), c.cost, 0.1f) << c.to << "->" << c.from;
    }
}

TEST(ContainmentInfo, ConcaveHoleLinksAcrossItsNotchAndCostFactorOpensItsInside)
{
    for (const float factor : {0.0f, 2.0f}) {
        ContainmentInfo info;
        info.AddPolygon(Box(0, 0, 10, 10));
        Polygon hole = Ring({{2, 2}, {6, 2}, {6, 4}, {4, 4}, {4, 6}, {2, 6}});
        hole.SetCostFactor(factor);
        info.AddPolygon(hole);
        ASSERT_TRUE(info.Compute());
        const PathNode* nodes = info.GetPolygon(0).GetNodes();
        ASSERT_EQ(info.GetPolygon(0).GetNodeCount(), 10);
        // Hole corners 2 (6, 4) and 4 (4, 6) are nodes 6 and 8: linked outside, at plain distance.
        EXPECT_NEAR(nodes[6].EdgeCost(8), std::sqrt(8.0f), 0.01f) << factor;
        // Corners 0 (2, 2) and 3 (4, 4) see each other only through the hole's inside.
        const float inside = factor > 0.0f ? 2.0f * std::sqrt(8.0f) : PathNode::kNoEdge;
        EXPECT_NEAR(nodes[4].EdgeCost(7), inside, 0.01f) << factor;
    }
}

TEST(ContainmentInfo, SegmentQueriesCoverTheRegionAndItsHoles)
{
    const ContainmentInfo info = RegionWithHole();
    int polygon = -1;
    int edge = -1;
    Vector2 point;
    ASSERT_TRUE(info.IntersectSegment(0, {200, 500}, {1200, 500}, polygon, edge, point));
    EXPECT_EQ(polygon, 1);
    EXPECT_EQ(edge, 3);
    EXPECT_NEAR(point.x, 400.0f, 1e-3f);
    ASSERT_TRUE(info.IntersectSegment(0, {800, 500}, {1200, 500}, polygon, edge, point));
    EXPECT_EQ(polygon, 0);
    EXPECT_EQ(edge, 1);
    polygon = -3;
    EXPECT_FALSE(info.IntersectSegment(0, {100, 100}, {300, 100}, polygon, edge, point));
    EXPECT_EQ(polygon, -3);
    EXPECT_FALSE(info.IntersectSegment(5, {200, 500}, {1200, 500}, polygon, edge, point));

    struct Case {
        Vector2 a, b;
        bool clear, holes, exceptHole;
    };
    const Case cases[] = {
        {{100, 100}, {300, 100}, true, false, false},  {{100, 500}, {900, 500}, false, true, false}, // through the hole
        {{500, 500}, {1500, 500}, false, true, true},  // out of the hole and out of the region
        {{800, 500}, {1500, 500}, false, false, true}, // out of the region only
        {{0, 0}, {400, 400}, true, false, false},      // ends on a hole corner
        {{100, 500}, {400, 500}, true, false, false},  // ends on a hole edge
    };
    for (const Case& c : cases) {
        EXPECT_EQ(info.IsSegmentClear(0, c.a, c.b), c.clear) << c.a.x << "," << c.a.y;
        EXPECT_EQ(info.IsCrossedByHoles(0, c.a, c.b), c.holes) << c.a.x << "," << c.a.y;
        EXPECT_EQ(info.IsCrossedExcept(0, 1, c.a, c.b), c.exceptHole) << c.a.x << "," << c.a.y;
    }
}

TEST(ContainmentInfo, BinaryFormRoundTrips)
{
    ContainmentInfo info = RegionWithHole();
    const std::string bytes = BinaryOf(info);
    std::istringstream in(bytes);
    ContainmentInfo back;
    ASSERT_TRUE(ReadBinary(in, back));
    EXPECT_EQ(back.GetPolygonCount(), 2);
    ASSERT_EQ(back.GetRegionCount(), 1);
    EXPECT_EQ(back.GetRegion(0), 0);
    EXPECT_EQ(back.GetPolygon(0).GetRegionFlag(), 1);
    EXPECT_TRUE(back.GetPolygon(0).HasHole(1));
    EXPECT_EQ(back.GetPolygon(0).GetNodeCount(), 8);
    EXPECT_EQ(back.GetPolygon(1).GetRegionFlag(), 0);
    EXPECT_EQ(BinaryOf(back), bytes);
    EXPECT_FALSE(back.IsSegmentClear(0, {100, 500}, {900, 500}));

    // Counts below 1 mean none.
    Bytes empty;
    empty.I32(-4).I32(-1);
    std::istringstream emptyIn(empty.Text());
    ASSERT_TRUE(back.ReadBinary(emptyIn));
    EXPECT_EQ(back.GetPolygonCount(), 0);
    EXPECT_EQ(back.GetRegionCount(), 0);

    info.ClearRecords();
    EXPECT_EQ(info.GetPolygon(0).GetNodeCount(), 0);
}

TEST(ContainmentInfo, BadBinaryIsRefusedAndChangesNothing)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"short polygon count", Bytes()});
    cases.push_back({"polygons beyond the bytes", Bytes().I32(50).Triangle().I32(0).I32(0).I32(0)});
    cases.push_back({"huge polygon count", Bytes().I32(0x40000000)});
    cases.push_back({"bad polygon", Bytes().I32(1).I32(-1).I32(0).I32(0).I32(0)});
    cases.push_back({"hole index past the set", Bytes().I32(1).Triangle().I32(1).I32(1).I32(0).I32(0)});
    cases.push_back({"region index past the set", Bytes().I32(1).Triangle().I32(0).I32(0).I32(1).I32(1)});
    cases.push_back({"negative region index", Bytes().I32(1).Triangle().I32(0).I32(0).I32(1).I32(-1)});
    cases.push_back({"regions beyond the bytes", Bytes().I32(1).Triangle().I32(0).I32(0).I32(3).I32(0)});
    cases.push_back({"no region count", Bytes().I32(1).Triangle().I32(0).I32(0)});
    cases.push_back(
        {"record of a missing polygon", Bytes().I32(1).Triangle().I32(-1).I32(1).I32(2).I32(0).I32(0).I32(0)});
    cases.push_back(
        {"record of a missing corner", Bytes().I32(1).Triangle().I32(-1).I32(1).I32(0).I32(3).I32(0).I32(0)});
    cases.push_back(
        {"link past the records", Bytes().I32(1).Triangle().I32(-1).I32(1).I32(0).I32(0).I32(1).I32(1).F32(1).I32(0)});

    for (const Case& c : cases) {
        ContainmentInfo info = RegionWithHole();
        const std::string before = BinaryOf(info);
        LogCapture log;
        std::istringstream in(c.bytes.Text());
        EXPECT_FALSE(info.ReadBinary(in)) << c.name;
        EXPECT_GE(log.Lines().size(), 1u) << c.name;
        EXPECT_EQ(BinaryOf(info), before) << c.name;
    }

    // The same shapes with valid indices are accepted.
    Bytes good;
    good.I32(1).Triangle().I32(-1).I32(1).I32(0).I32(2).I32(0).I32(1).I32(0);
    std::istringstream in(good.Text());
    ContainmentInfo info;
    EXPECT_TRUE(info.ReadBinary(in));
}

} // namespace
