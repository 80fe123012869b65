/*
 * Checks the road graph from the road points going in to the refined path coming out. AddRoad
 * fills out the caller's line in place, makes nodes of some of its points and links them to nearby
 * roads; RefinePath then leads a path over those nodes and must leave the graph as it found it.
 * Both draw on one bounded pool of nodes, so a road or path that does not fit is refused whole.
 * Graphs are compared through a text dump, and messages are caught through the callback of the
 * global log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "core/DebugLog.h"
#include "core/PathNode.h"
#include "world/RoadGraph.h"

namespace {

// Pairs come in node order. With a single road, the second number is the node's point index in the
// filled-out line.
std::vector<std::pair<int32_t, int32_t>> Keys(const RoadGraph& graph)
{
    std::vector<std::pair<int32_t, int32_t>> keys;
    for (int32_t i = 0; i < graph.GetNodeCount(); ++i)
        keys.emplace_back(graph.GetNode(i).mKeyA, graph.GetNode(i).mKeyB);
    return keys;
}

// Every node's key and edges, to compare a graph before and after a refinement.
std::string Dump(const RoadGraph& graph)
{
    std::ostringstream out;
    for (int32_t i = 0; i < graph.GetNodeCount(); ++i) {
        const PathNode& node = graph.GetNode(i);
        out << node.mKeyA << ',' << node.mKeyB << ':';
        for (int k = 0; k < node.EdgeCount(); ++k)
            out << ' ' << node.GetEdges()[k].mTarget << '/' << node.GetEdges()[k].mCost;
        out << '\n';
    }
    return out.str();
}

// Corners 20 apart turning each time: every point is a node.
std::vector<Vector2> Zigzag(int points, float y)
{
    // Each segment is the root of 20 x 20 + 20 x 20, about 28.3 long. That is under the 32 that is
    // still left whole, so no points are added and the count passed in is also the node count.
    std::vector<Vector2> line;
    for (int i = 0; i < points; ++i)
        line.push_back(Vector2(float(i) * 20.0f, y + (i % 2 == 0 ? 0.0f : 20.0f)));
    return line;
}

TEST(RoadGraphTest, AStraightRoadHasAPointEvery16UnitsAndANodeAtEveryFourthAndTheLast)
{
    RoadGraph graph;
    std::vector<Vector2> road{Vector2(0, 0), Vector2(400, 0)};
    ASSERT_TRUE(graph.AddRoad(road));
    // Points fall at 0, 16 and so on up to 368. The 32 left before 400 is not split, which makes
    // 25 points and not 26.
    ASSERT_EQ(road.size(), 25u);
    for (size_t k = 0; k + 1 < road.size(); ++k)
        EXPECT_FLOAT_EQ(road[k].x, 16.0f * float(k)) << k;
    EXPECT_FLOAT_EQ(road.back().x, 400.0f);
    EXPECT_EQ(Keys(graph),
              (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 4}, {0, 8}, {0, 12}, {0, 16}, {0, 20}, {0, 24}}));
    // Along the road at half the distance.
    EXPECT_FLOAT_EQ(graph.GetNode(1).EdgeCost(0), 32.0f);
    EXPECT_NEAR(graph.GetNode(6).EdgeCost(5), 40.0f, 1e-3f); // 320 to 400
}

TEST(RoadGraphTest, DensifyingLeavesShortLongAndBrokenSegmentsAlone)
{
    const float huge = 1e30f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Vector2> line;
        size_t points;
    };
    // A length of 32 is left whole and 33 gets one point in between. The huge one would ask for
    // some 6e28 points at 16 apart, so it has to be left as it is.
    const Case cases[] = {
        {"32 long", {Vector2(0, 0), Vector2(32, 0)}, 2},  {"33 long", {Vector2(0, 0), Vector2(33, 0)}, 3},
        {"huge", {Vector2(0, 0), Vector2(huge, 0)}, 2},   {"not a number", {Vector2(0, 0), Vector2(nan, 0)}, 2},
        {"no length", {Vector2(5, 5), Vector2(5, 5)}, 2}, {"one point", {Vector2(5, 5)}, 1},
    };
    for (const Case& c : cases) {
        std::vector<Vector2> line = c.line;
        RoadGraph::DensifyRoad(line);
        EXPECT_EQ(line.size(), c.points) << c.name;
    }
    // DensifyPath returns a new line and steps by 50, where DensifyRoad changes its argument and
    // steps by 16.
    EXPECT_EQ(RoadGraph::DensifyPath({Vector2(0, 0), Vector2(0, huge)}).size(), 2u);
    EXPECT_EQ(RoadGraph::DensifyPath({Vector2(0, 0), Vector2(0, 120)}).size(), 4u); // 0, 50, 100, 120
}

TEST(RoadGraphTest, RoadsJoinWhereTheyComeCloseAndAPathTakesThemLeavingTheGraphAsItWas)
{
    RoadGraph graph;
    std::vector<Vector2> east{Vector2(0, 0), Vector2(400, 0)};
    std::vector<Vector2> north{Vector2(400, 30), Vector2(400, 430)};
    ASSERT_TRUE(graph.AddRoad(east));
    ASSERT_TRUE(graph.AddRoad(north));
    // The east road's last node and the north road's first are 30 apart.
    EXPECT_FLOAT_EQ(graph.GetNode(6).EdgeCost(7), 30.0f);
    // A link between roads runs both ways and costs the full distance, while travel along a road
    // costs half.
    EXPECT_FLOAT_EQ(graph.GetNode(7).EdgeCost(6), 30.0f);
    const std::string before = Dump(graph);

    // From beside the start of one road to beside the end of the other: along the roads.
    std::vector<Vector2> path{Vector2(0, -40), Vector2(440, -40), Vector2(440, 430)};
    ASSERT_TRUE(graph.RefinePath(path));
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.front(), Vector2(0, -40));
    EXPECT_EQ(path.back(), Vector2(440, 430));
    // The path's own points lie at y = -40 or x = 440, so a point at y = 0 with x up to 400 must
    // come from the east road.
    bool onRoad = false;
    for (const Vector2& point : path)
        onRoad = onRoad || (point.y == 0.0f && point.x > 0.0f && point.x <= 400.0f);
    EXPECT_TRUE(onRoad);
    EXPECT_EQ(Dump(graph), before);

    // Far from every road: the same corners.
    std::vector<Vector2> away{Vector2(0, 1000), Vector2(200, 1000), Vector2(200, 1200)};
    ASSERT_TRUE(graph.RefinePath(away));
    EXPECT_EQ(away, (std::vector<Vector2>{Vector2(0, 1000), Vector2(200, 1000), Vector2(200, 1200)}));
    EXPECT_EQ(Dump(graph), before);
}

TEST(RoadGraphTest, TheBoundedPoolRefusesWholeRoadsAndLongPaths)
{
    std::vector<std::string> log;
    // The callback refers to the local log, so it is taken off again at the end of the test.
    gDebugLog.SetCallback([&log](const char* line) { log.emplace_back(line); });
    RoadGraph graph;
    std::vector<Vector2> empty;
    EXPECT_FALSE(graph.RefinePath(empty));
    std::vector<Vector2> path{Vector2(0, 0), Vector2(100, 0)};
    EXPECT_FALSE(graph.RefinePath(path)); // no road nodes

    // One node over the pool's 650: further down, 640 and 10 fit while 640 and 11 do not.
    std::vector<Vector2> tooLong = Zigzag(651, 0);
    EXPECT_FALSE(graph.AddRoad(tooLong));
    EXPECT_EQ(graph.GetNodeCount(), 0);
    EXPECT_EQ(graph.GetRoadCount(), 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("does not fit in the road graph"), std::string::npos);

    std::vector<Vector2> most = Zigzag(640, 0);
    ASSERT_TRUE(graph.AddRoad(most));
    std::vector<Vector2> more = Zigzag(11, 100);
    EXPECT_FALSE(graph.AddRoad(more)); // 651: out as a whole
    EXPECT_EQ(graph.GetNodeCount(), 640);
    const std::string before = Dump(graph);

    // 11 densified points do not fit beside 640 road nodes; 10 do.
    std::vector<Vector2> eleven{Vector2(0, 30), Vector2(500, 30)};
    const std::vector<Vector2> original = eleven;
    EXPECT_FALSE(graph.RefinePath(eleven));
    EXPECT_EQ(eleven, original);
    std::vector<Vector2> ten{Vector2(0, 30), Vector2(450, 30)};
    EXPECT_TRUE(graph.RefinePath(ten));
    EXPECT_EQ(Dump(graph), before);
    gDebugLog.SetCallback({});
}

} // namespace
