// Shortest paths over node tables, and paths inside a containment set around its holes.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "core/ContainmentInfo.h"
#include "core/PathNode.h"
#include "core/Polygon.h"
#include "tests/world/ReferencePathSearch.h"
#include "core/PathGraph.h"

namespace {

struct Edge {
    int from, to;
    float cost;
};

// Node i has the key (i, 10 + i).
std::vector<PathNode> Table(int count, std::initializer_list<Edge> edges)
{
    std::vector<PathNode> nodes;
    for (int i = 0; i < count; ++i)
        nodes.emplace_back(i, 10 + i);
    for (const Edge& e : edges)
        nodes[size_t(e.from)].AddEdge(e.to, e.cost);
    return nodes;
}

PathNodeKey Key(int i)
{
    return PathNodeKey{i, 10 + i};
}

// The search as first designed: every round scans all nodes for the nearest unvisited one.
struct ScanResult {
    int rounds = 0;
    std::vector<float> distance;
    std::vector<int> previous;
};

ScanResult ScanSearch(const std::vector<PathNode>& nodes, int from, int to)
{
    const size_t n = nodes.size();
    ScanResult r;
    r.distance.assign(n, 1e10f);
    r.previous.assign(n, -1);
    std::vector<bool> visited(n, false);
    r.distance[size_t(from)] = 0.0f;
    for (;;) {
        int u = -1;
        float best = 1e10f;
        for (size_t i = 0; i < n; ++i) {
            if (!visited[i] && r.distance[i] < best) {
                best = r.distance[i];
                u = int(i);
            }
        }
        if (u < 0) {
            r.rounds = 0;
            return r;
        }
        visited[size_t(u)] = true;
        ++r.rounds;
        if (u == to)
            return r;
        const PathNode& node = nodes[size_t(u)];
        if (node.EdgeCount() == 0) {
            r.rounds = 0;
            return r;
        }
        for (int k = 0; k < node.EdgeCount(); ++k) {
            const size_t v = size_t(node.EdgeTarget(k));
            if (visited[v])
                continue;
            const float candidate = r.distance[size_t(u)] + node.EdgeCost(int(v));
            if (candidate < r.distance[v]) {
                r.distance[v] = candidate;
                r.previous[v] = u;
            }
        }
    }
}

// Joins each pair of points within reach of each other whose straight line, sampled at steps
// points, meets nothing blocked, both ways at the float length between them: a dense corner graph.
template <class Blocked>
void JoinVisiblePoints(std::vector<PathNode>& nodes, const std::vector<Vector2>& points, float reach, int steps,
                       const Blocked& blocked)
{
    const int count = int(points.size());
    for (int a = 0; a < count; ++a) {
        for (int b = a + 1; b < count; ++b) {
            const Vector2 d = points[size_t(b)] - points[size_t(a)];
            if (d.LengthSquared() > reach * reach)
                continue;
            bool clear = true;
            for (int k = 1; k < steps && clear; ++k)
                clear = !blocked(points[size_t(a)] + d * (float(k) / float(steps)));
            if (!clear)
                continue;
            const float length = std::sqrt(d.LengthSquared());
            nodes[size_t(a)].AddEdge(b, length);
            nodes[size_t(b)].AddEdge(a, length);
        }
    }
}

TEST(PathGraph, EqualDistancesSettleTheLowerIndexFirst)
{
    // Two ways of 2 from node 0 to node 3, through node 1 or node 2.
    std::vector<PathNode> nodes = Table(4, {{0, 2, 1}, {0, 1, 1}, {2, 3, 1}, {1, 3, 1}, {3, 0, 1}});
    PathGraph graph;
    ASSERT_TRUE(graph.Reset(nodes.data(), 4));
    EXPECT_EQ(graph.ShortestPath(Key(0), Key(3)), 4);
    const PathNode* previous = graph.FindPrevious(Key(3));
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->mKeyA, 1);
    previous = graph.FindPrevious(Key(1));
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->mKeyA, 0);
    EXPECT_EQ(graph.FindPrevious(Key(0)), nullptr);
    EXPECT_EQ(graph.FindPrevious(Key(9)), nullptr);
}

TEST(PathGraph, SearchResultsInSmallTables)
{
    struct Case {
        const char* name;
        std::vector<PathNode> nodes;
        PathNodeKey source, target;
        int rounds;
    };
    const Case cases[] = {
        // Node 1 is nearest and has no edges: the search ends there, though 2 could be reached.
        {"edgeless node before the target", Table(3, {{0, 1, 1}, {0, 2, 5}}), Key(0), Key(2), 0},
        {"the same with an edge out of it", Table(3, {{0, 1, 1}, {0, 2, 5}, {1, 0, 1}}), Key(0), Key(2), 3},
        {"edgeless target", Table(3, {{0, 1, 1}, {1, 2, 1}}), Key(0), Key(2), 3},
        {"source is the target", Table(2, {}), Key(1), Key(1), 1},
        {"no such source", Table(2, {{0, 1, 1}}), Key(5), Key(1), 0},
        {"no such target", Table(3, {{0, 1, 1}, {1, 0, 1}}), Key(0), Key(7), 0},
        {"unreachable", Table(3, {{0, 1, 1}, {1, 0, 1}, {2, 0, 1}}), Key(0), Key(2), 0},
        {"edge past the table", Table(2, {{0, 9, 1}, {0, 1, 1}}), Key(0), Key(1), 2},
    };
    for (const Case& c : cases) {
        std::vector<PathNode> nodes = c.nodes;
        PathGraph graph;
        ASSERT_TRUE(graph.Reset(nodes.data(), int(nodes.size())));
        EXPECT_EQ(graph.ShortestPath(c.source, c.target), c.rounds) << c.name;
    }

    // A target listed twice costs what its last edge says: 10 straight, 6 through node 2.
    std::vector<PathNode> nodes = Table(3, {{0, 1, 1}, {0, 2, 5}, {0, 1, 10}, {2, 1, 1}});
    PathGraph graph;
    ASSERT_TRUE(graph.Reset(nodes.data(), 3));
    EXPECT_EQ(graph.ShortestPath(Key(0), Key(1)), 3);
    EXPECT_EQ(graph.GetStates()[1].mDistance, 6.0f);
    EXPECT_EQ(graph.FindPrevious(Key(1)), &nodes[2]);

    // A detached graph finds nothing.
    PathGraph empty;
    EXPECT_EQ(empty.ShortestPath(Key(0), Key(0)), 0);
    EXPECT_EQ(empty.FindPrevious(Key(0)), nullptr);
    EXPECT_EQ((PathNodeTable{nodes.data(), 0}.Find(Key(0))), -1);
}

TEST(PathGraph, SettlesAsTheFullScanDoes)
{
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 400; ++trial) {
        const int count = 2 + int(rng() % 40);
        std::vector<PathNode> nodes;
        for (int i = 0; i < count; ++i)
            nodes.emplace_back(i, 10 + i);
        for (int i = 0; i < count; ++i) {
            // Some nodes keep no edges; small whole costs make many ties; a few are negative,
            // a few too large to count.
            if (rng() % 8 == 0)
                continue;
            const int edges = int(rng() % 6);
            for (int k = 0; k < edges; ++k) {
                const unsigned pick = rng() % 20;
                const float cost = pick == 0 ? -1.0f : pick == 1 ? 3e10f : float(rng() % 4);
                nodes[size_t(i)].AddEdge(int(rng() % unsigned(count)), cost);
            }
        }
        const int from = int(rng() % unsigned(count));
        const int to = rng() % 10 == 0 ? -1 : int(rng() % unsigned(count));
        const ScanResult expected = ScanSearch(nodes, from, to);

        PathGraph graph;
        ASSERT_TRUE(graph.Reset(nodes.data(), count));
        // Searched twice: the second search starts from a clean state.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(graph.ShortestPath(Key(from), to < 0 ? PathNodeKey{-1, -1} : Key(to)), expected.rounds)
                << "trial " << trial;
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(graph.GetStates()[i].mPrevious, expected.previous[size_t(i)]) << "trial " << trial;
                ASSERT_EQ(graph.GetStates()[i].mDistance, expected.distance[size_t(i)]) << "trial " << trial;
            }
        }
    }
}

// Both searches against the reference on one table: ShortestPath leaves every state as it does,
// the guided search the same way back from the target.
void ExpectLikeReference(PathGraph& graph, const std::vector<PathNode>& nodes, const PathNodeKey& from,
                         const PathNodeKey& to, const std::string& name)
{
    const int count = int(nodes.size());
    const reference::Search expected = reference::ShortestPath(nodes.data(), count, from, to);
    ASSERT_EQ(graph.ShortestPath(from, to), expected.rounds) << name;
    for (int i = 0; i < count; ++i) {
        const PathSearchState& state = graph.GetStates()[i];
        ASSERT_EQ(state.mPrevious, expected.states[size_t(i)].mPrevious) << name << " node " << i;
        ASSERT_EQ(state.mDistance, expected.states[size_t(i)].mDistance) << name << " node " << i;
        ASSERT_EQ(state.mVisited, expected.states[size_t(i)].mVisited) << name << " node " << i;
    }
    const int found = graph.ShortestPathGuided(from, to);
    ASSERT_EQ(found != 0, expected.rounds != 0) << name;
    if (found == 0)
        return;
    int index = reference::FindKey(nodes.data(), count, to);
    ASSERT_EQ(graph.FindIndex(to), index) << name;
    for (int steps = 0; index >= 0; ++steps) {
        ASSERT_LE(steps, count) << name;
        ASSERT_EQ(graph.GetStates()[index].mPrevious, expected.states[size_t(index)].mPrevious)
            << name << " node " << index;
        index = expected.states[size_t(index)].mPrevious;
    }
}

TEST(PathGraph, BothSearchesFindTheReferenceWayOnRandomTables)
{
    std::mt19937 rng(51);
    auto uniform = [&rng](float low, float high) { return std::uniform_real_distribution<float>(low, high)(rng); };
    for (int trial = 0; trial < 600; ++trial) {
        const int family = trial % 4;
        std::vector<PathNode> nodes;
        std::vector<Vector2> points;
        auto link = [&nodes](int a, int b, float cost) {
            nodes[size_t(a)].AddEdge(b, cost);
            nodes[size_t(b)].AddEdge(a, cost);
        };
        if (family == 0) {
            // Sparse one-way edges with small whole costs: ties, twice-listed targets, targets
            // past the table, edges back to the node, nodes without edges, negative and huge costs.
            const int count = 2 + int(rng() % 60);
            for (int i = 0; i < count; ++i) {
                nodes.emplace_back(i % 7 == 6 ? i - 1 : i, 10 + i % 5);
                points.emplace_back(float(rng() % 8), float(rng() % 8));
            }
            for (int i = 0; i < count; ++i) {
                if (rng() % 10 == 0)
                    continue;
                const int edges = int(rng() % 7);
                for (int k = 0; k < edges; ++k) {
                    const unsigned pick = rng() % 40;
                    const float cost = pick == 0 ? -1.0f : pick == 1 ? 3e10f : float(rng() % 4);
                    const int target = pick == 2 ? count + 3 : int(rng() % unsigned(count));
                    nodes[size_t(i)].AddEdge(target, cost);
                }
            }
        } else if (family == 1) {
            // Grids of equal or nearly equal steps: a great many ways of the same length.
            const int columns = 2 + int(rng() % 30);
            const int rows = 2 + int(rng() % 30);
            const bool equal = rng() % 2 == 0;
            for (int i = 0; i < columns * rows; ++i) {
                nodes.emplace_back(i / columns, i % columns);
                points.emplace_back(float(i % columns), float(i / columns));
            }
            for (int i = 0; i < columns * rows; ++i) {
                if (i % columns + 1 < columns)
                    link(i, i + 1, equal ? 1.0f : float(1 + rng() % 2));
                if (i / columns + 1 < rows)
                    link(i, i + columns, equal ? 1.0f : float(1 + rng() % 2));
                if (rng() % 4 == 0 && i % columns + 1 < columns && i / columns + 1 < rows)
                    link(i, i + columns + 1, equal ? 2.0f : std::sqrt(2.0f));
            }
        } else {
            // Points joined by their straight lengths (some scaled), as corner graphs are, some
            // on top of each other or on a coarse lattice so that lengths tie.
            const int count = 3 + int(rng() % 250);
            const bool lattice = family == 3;
            for (int i = 0; i < count; ++i) {
                nodes.emplace_back(i, 0);
                if (i > 0 && rng() % 16 == 0)
                    points.push_back(points[rng() % points.size()]);
                else if (lattice)
                    points.emplace_back(float(rng() % 12) * 10.0f, float(rng() % 12) * 10.0f);
                else
                    points.emplace_back(uniform(0.0f, 5000.0f), uniform(0.0f, 5000.0f));
            }
            const float factor = rng() % 3 == 0 ? 0.25f : 1.0f;
            for (int i = 0; i < count; ++i) {
                const int degree = 1 + int(rng() % 12);
                for (int k = 0; k < degree; ++k) {
                    const int j = int(rng() % unsigned(count));
                    if (j == i)
                        continue;
                    const float length = std::sqrt((points[size_t(i)] - points[size_t(j)]).LengthSquared());
                    link(i, j, rng() % 5 == 0 ? length * factor : length);
                }
                if (i > 0)
                    link(i, i - 1, std::sqrt((points[size_t(i)] - points[size_t(i - 1)]).LengthSquared()));
            }
        }
        PathGraph graph;
        ASSERT_TRUE(graph.Reset(nodes.data(), int(nodes.size())));
        if (rng() % 8 != 0)
            graph.SetNodePoints(points);
        // Several searches on one graph: each starts from clean states.
        for (int query = 0; query < 6; ++query) {
            const int count = int(nodes.size());
            const PathNode& a = nodes[rng() % unsigned(count)];
            const PathNode& b = nodes[rng() % unsigned(count)];
            const PathNodeKey to = rng() % 20 == 0 ? PathNodeKey{-5, -5} : PathNodeKey{b.mKeyA, b.mKeyB};
            ExpectLikeReference(graph, nodes, PathNodeKey{a.mKeyA, a.mKeyB}, to,
                                "trial " + std::to_string(trial) + " query " + std::to_string(query));
            if (HasFatalFailure())
                return;
        }
    }
}

// A serpentine of rows joined at alternate ends: the straight distance leads far from the way,
// so a search led by it settles most rows before the target (or gives up), and its way is long.
TEST(PathGraph, GuidedSearchFindsTheReferenceWayWhereTheStraightLineMisleads)
{
    std::mt19937 rng(7);
    for (const int columns : {12, 40}) {
        const int rows = columns;
        std::vector<PathNode> nodes;
        std::vector<Vector2> points;
        for (int i = 0; i < columns * rows; ++i) {
            nodes.emplace_back(i / columns, i % columns);
            points.emplace_back(float(i % columns), float(i / columns));
        }
        auto link = [&nodes](int a, int b, float cost) {
            nodes[size_t(a)].AddEdge(b, cost);
            nodes[size_t(b)].AddEdge(a, cost);
        };
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column + 1 < columns; ++column)
                link(row * columns + column, row * columns + column + 1, rng() % 4 == 0 ? 1.5f : 1.0f);
            if (row + 1 < rows) {
                const int end = row % 2 == 0 ? columns - 1 : 0;
                link(row * columns + end, (row + 1) * columns + end, 1.0f);
                // A second, longer crossing in some rows: ways that differ in length.
                if (row % 3 == 0)
                    link(row * columns + columns / 2, (row + 1) * columns + columns / 2, float(columns));
            }
        }
        PathGraph graph;
        ASSERT_TRUE(graph.Reset(nodes.data(), int(nodes.size())));
        graph.SetNodePoints(points);
        for (int query = 0; query < 8; ++query) {
            const PathNode& a = nodes[rng() % nodes.size()];
            const PathNode& b = nodes[query == 0 ? nodes.size() - 1 : rng() % nodes.size()];
            ExpectLikeReference(graph, nodes, PathNodeKey{query == 0 ? 0 : a.mKeyA, query == 0 ? 0 : a.mKeyB},
                                PathNodeKey{b.mKeyA, b.mKeyB},
                                std::to_string(columns) + " query " + std::to_string(query));
            if (HasFatalFailure())
                return;
        }
    }
}

// Corners of a lattice around square holes, each joined to every corner it sees within a few
// steps at the float length between them, as the corner graphs of a map are: dense, with ways
// that bend around the holes, where the landmarks bound better than the straight line. Queries
// run from the edge of the lattice, where the planner's routes start, into it and across it.
TEST(PathGraph, GuidedSearchFindsTheReferenceWayAmongHoles)
{
    constexpr int kSide = 16;
    auto hole = [](float x, float y) {
        const int cx = int(std::floor(x));
        const int cy = int(std::floor(y));
        return cx % 3 == 1 && cy % 3 == 1 && x > float(cx) && y > float(cy);
    };
    std::vector<PathNode> nodes;
    std::vector<Vector2> points;
    for (int i = 0; i < kSide * kSide; ++i) {
        nodes.emplace_back(i / kSide, i % kSide);
        points.emplace_back(float(i % kSide), float(i / kSide));
    }
    JoinVisiblePoints(nodes, points, 5.0f, 32, [&hole](const Vector2& p) { return hole(p.x, p.y); });
    PathGraph graph;
    ASSERT_TRUE(graph.Reset(nodes.data(), int(nodes.size())));
    graph.SetNodePoints(points);
    std::mt19937 rng(17);
    for (int query = 0; query < 40; ++query) {
        const int edge = query % 4;
        const int along = int(rng() % kSide);
        const int from = edge == 0   ? along
                         : edge == 1 ? (kSide - 1) * kSide + along
                         : edge == 2 ? along * kSide
                                     : along * kSide + kSide - 1;
        const int to = int(rng() % unsigned(kSide * kSide));
        ExpectLikeReference(graph, nodes, PathNodeKey{nodes[size_t(from)].mKeyA, nodes[size_t(from)].mKeyB},
                            PathNodeKey{nodes[size_t(to)].mKeyA, nodes[size_t(to)].mKeyB},
                            "query " + std::to_string(query));
        if (HasFatalFailure())
            return;
    }
}

// Dense tables, as the corner graphs of large maps are, whose settled nodes' edges the guided
// search leaves out once no way through them can come back under its bound: points joined to
// every point within a radius at their float length, some at more, some on top of each other at
// no cost or a little. On a lattice many ways tie on length, so that the last edges left out
// are those of ways that only the rounding of float sums sets apart from the shortest, and a
// search that leaves out one edge too many, or reads a cone's directions wrongly, finds another
// way or none.
TEST(PathGraph, GuidedSearchOnDenseTablesLeavesOutNoEdgeOfTheWay)
{
    std::mt19937 rng(43);
    auto uniform = [&rng](float low, float high) { return std::uniform_real_distribution<float>(low, high)(rng); };
    struct Case {
        const char* name;
        bool lattice;
        float offset;  // added to every point: far from the origin, lengths round more
        float dearer;  // some edges cost this times their length
        bool together; // a few points on top of others, joined at no cost or a little
    };
    const Case cases[] = {
        {"lattice", true, 0.0f, 1.0f, false},
        {"lattice far out", true, 65536.0f, 1.0f, false},
        {"lattice with dearer edges", true, 0.0f, 1.5f, false},
        {"scattered", false, 0.0f, 1.0f, false},
        {"scattered with points together", false, 0.0f, 1.25f, true},
        {"lattice with points together", true, 0.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        for (int trial = 0; trial < 6; ++trial) {
            const int count = 150 + int(rng() % 150);
            const float radius = c.lattice ? 5.5f : 260.0f;
            std::vector<PathNode> nodes;
            std::vector<Vector2> points;
            for (int i = 0; i < count; ++i) {
                nodes.emplace_back(i, 3);
                if (c.together && i > 0 && rng() % 10 == 0)
                    points.push_back(points[rng() % points.size()]);
                else if (c.lattice)
                    points.emplace_back(c.offset + float(rng() % 20), c.offset + float(rng() % 20));
                else
                    points.emplace_back(uniform(0.0f, 1000.0f), uniform(0.0f, 1000.0f));
            }
            for (int a = 0; a < count; ++a) {
                for (int b = a + 1; b < count; ++b) {
                    const Vector2 d = points[size_t(b)] - points[size_t(a)];
                    const float length = std::sqrt(d.LengthSquared());
                    if (length > radius)
                        continue;
                    float cost = rng() % 6 == 0 ? length * c.dearer : length;
                    if (length == 0.0f)
                        cost = rng() % 2 == 0 ? 0.0f : 0.5f;
                    nodes[size_t(a)].AddEdge(b, cost);
                    nodes[size_t(b)].AddEdge(a, cost);
                }
            }
            PathGraph graph;
            ASSERT_TRUE(graph.Reset(nodes.data(), count));
            graph.SetNodePoints(points);
            // Half the queries to a node that the first one has an edge to: over a way of an edge or
            // two, the bound is hardly more than the way's float sum.
            for (int query = 0; query < 24; ++query) {
                const int from = int(rng() % unsigned(count));
                const PathNode& node = nodes[size_t(from)];
                const int to = query % 2 == 0 || node.EdgeCount() == 0
                                   ? int(rng() % unsigned(count))
                                   : node.EdgeTarget(int(rng() % unsigned(node.EdgeCount())));
                ExpectLikeReference(graph, nodes, PathNodeKey{from, 3}, PathNodeKey{to, 3},
                                    std::string(c.name) + " trial " + std::to_string(trial) + " query " +
                                        std::to_string(query));
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// A dense lattice with a pocket that opens away from the targets: from inside it every way
// first leaves towards the west, though the targets lie east, north-east and south-east (where
// the directions read as nearest the target wrap round the first and last cones). A search that
// reads only the edges towards the target finds no way out of the pocket at all.
TEST(PathGraph, GuidedSearchFindsTheReferenceWayOutOfAPocketFacingAway)
{
    constexpr int kSide = 20;
    struct Wall {
        float x0, y0, x1, y1;
    };
    const Wall walls[] = {{11.0f, 7.0f, 12.0f, 13.0f}, {7.0f, 12.0f, 12.0f, 13.0f}, {7.0f, 7.0f, 12.0f, 8.0f}};
    auto blocked = [&walls](const Vector2& p) {
        for (const Wall& w : walls)
            if (p.x > w.x0 && p.x < w.x1 && p.y > w.y0 && p.y < w.y1)
                return true;
        return false;
    };
    std::vector<PathNode> nodes;
    std::vector<Vector2> points;
    for (int i = 0; i < kSide * kSide; ++i) {
        nodes.emplace_back(i, 5);
        points.emplace_back(float(i % kSide), float(i / kSide));
    }
    JoinVisiblePoints(nodes, points, 5.5f, 64, blocked);
    PathGraph graph;
    ASSERT_TRUE(graph.Reset(nodes.data(), kSide * kSide));
    graph.SetNodePoints(points);
    auto at = [](int x, int y) { return y * kSide + x; };
    const int sources[] = {at(10, 10), at(10, 9), at(9, 11)};
    const int targets[] = {at(16, 10), at(13, 10), at(19, 14), at(18, 3), at(14, 17), at(12, 6)};
    for (const int from : sources) {
        for (const int to : targets) {
            ExpectLikeReference(graph, nodes, PathNodeKey{from, 5}, PathNodeKey{to, 5},
                                "from " + std::to_string(from) + " to " + std::to_string(to));
            if (HasFatalFailure())
                return;
        }
    }
}

// Long ways over edges whose costs are not whole in binary (tenths), between points whose
// straight lengths the costs match: ways of one length in exact sums differ by their float
// sums' rounding alone, which the guided search must settle as the full search does.
TEST(PathGraph, GuidedSearchKeepsTheFullSearchsWayWhereOnlyRoundingDecides)
{
    std::mt19937 rng(29);
    for (int trial = 0; trial < 40; ++trial) {
        const int columns = 20 + int(rng() % 40);
        const int rows = 2 + int(rng() % 12);
        const float step = float(1 + rng() % 9) * 0.1f;
        std::vector<PathNode> nodes;
        std::vector<Vector2> points;
        for (int i = 0; i < columns * rows; ++i) {
            nodes.emplace_back(i / columns, i % columns);
            points.emplace_back(float(i % columns) * step, float(i / columns) * step);
        }
        auto link = [&nodes](int a, int b, float cost) {
            nodes[size_t(a)].AddEdge(b, cost);
            nodes[size_t(b)].AddEdge(a, cost);
        };
        for (int i = 0; i < columns * rows; ++i) {
            if (i % columns + 1 < columns)
                link(i, i + 1, rng() % 8 == 0 ? step * 1.5f : step);
            if (i / columns + 1 < rows)
                link(i, i + columns, step);
        }
        PathGraph graph;
        ASSERT_TRUE(graph.Reset(nodes.data(), int(nodes.size())));
        graph.SetNodePoints(points);
        for (int query = 0; query < 8; ++query) {
            const int a = int(rng() % unsigned(columns * rows));
            const int b = query % 2 == 0 ? int(rng() % unsigned(columns * rows)) : (a / columns + 1) * columns - 1;
            ExpectLikeReference(graph, nodes, PathNodeKey{nodes[size_t(a)].mKeyA, nodes[size_t(a)].mKeyB},
                                PathNodeKey{nodes[size_t(b)].mKeyA, nodes[size_t(b)].mKeyB},
                                "trial " + std::to_string(trial) + " query " + std::to_string(query));
            if (HasFatalFailure())
                return;
        }
    }
}

// Ways that tie exactly on whole costs: the node searched for is as far by its dearest in-edge,
// straight from the source, as by cheaper ones through nodes between, and the full search keeps
// the source as its previous node (the earlier of the tied ones). The rebuild of the guided
// search must still read that dearest edge, whose cost equals the node's whole distance, and
// the edges of nodes at no distance from the source.
TEST(PathGraph, GuidedSearchKeepsTheEarlierOfPreviousNodesThatTie)
{
    struct Case {
        const char* name;
        int count;
        std::initializer_list<Edge> edges; // each also back at the same cost
        int to;
    };
    const Case cases[] = {
        {"straight or through one", 3, {{0, 2, 2.0f}, {0, 1, 1.0f}, {1, 2, 1.0f}}, 2},
        {"straight or through two", 4, {{0, 3, 3.0f}, {0, 1, 1.0f}, {1, 2, 1.0f}, {2, 3, 1.0f}, {1, 3, 2.0f}}, 3},
        {"through a node at no distance", 3, {{0, 1, 0.0f}, {1, 2, 1.0f}, {0, 2, 1.0f}}, 2},
        {"a second node at no distance", 4, {{0, 1, 0.0f}, {1, 2, 0.0f}, {2, 3, 2.0f}, {0, 3, 2.0f}}, 3},
    };
    for (const Case& c : cases) {
        std::vector<PathNode> nodes = Table(c.count, {});
        for (const Edge& e : c.edges) {
            nodes[size_t(e.from)].AddEdge(e.to, e.cost);
            nodes[size_t(e.to)].AddEdge(e.from, e.cost);
        }
        // Points no farther apart than the costs: nodes joined at no cost lie together.
        std::vector<Vector2> points;
        float along = 0.0f;
        for (int i = 0; i < c.count; ++i) {
            if (i > 0)
                along += nodes[size_t(i - 1)].EdgeCost(i) > 0.0f ? 0.5f : 0.0f;
            points.emplace_back(along, 0.0f);
        }
        PathGraph graph;
        ASSERT_TRUE(graph.Reset(nodes.data(), c.count));
        graph.SetNodePoints(points);
        ExpectLikeReference(graph, nodes, Key(0), Key(c.to), c.name);
        ASSERT_EQ(graph.FindPrevious(Key(c.to)), &nodes[0]) << c.name;
        // Rebuilt from its own states, the way's two nodes; the full search, which it falls back
        // to where it finds no previous node, settles more.
        ASSERT_EQ(graph.ShortestPathGuided(Key(0), Key(c.to)), 2) << c.name;
    }
}

// Tables whose costs are all well above zero, which the full search settles a window of
// distances at a time: many nodes of one distance in a window, ways that end inside a window, at
// the target or at a node without edges, costs up to the largest the windows span and past it,
// and sums so large that adding the least cost no longer changes them.
TEST(PathGraph, SearchesOnPositiveCostsFindTheReferenceStates)
{
    struct Family {
        const char* name;
        int nodes;
        int degree;
        // Costs are whole multiples of step from 1 x step up to steps x step; one edge in rare
        // has the cost rare x step.
        float step;
        int steps;
        float rare;
        bool edgeless;
    };
    const Family families[] = {
        {"whole costs", 60, 4, 1.0f, 3, 0.0f, true},
        {"halves", 80, 3, 0.5f, 5, 0.0f, true},
        {"tenths", 120, 4, 0.1f, 30, 0.0f, false},
        {"largest cost the windows span", 90, 3, 1.0f, 2, 2040.0f, true},
        {"largest cost past the windows", 90, 3, 1.0f, 2, 2100.0f, true},
        {"one cost for every edge", 200, 3, 0.7f, 1, 0.0f, true},
    };
    std::mt19937 rng(404);
    for (const Family& family : families) {
        for (int trial = 0; trial < 60; ++trial) {
            std::vector<PathNode> nodes;
            const int count = 2 + int(rng() % unsigned(family.nodes));
            for (int i = 0; i < count; ++i)
                nodes.emplace_back(i, 10 + i);
            for (int i = 0; i < count; ++i) {
                if (family.edgeless && rng() % 12 == 0)
                    continue;
                const int edges = 1 + int(rng() % unsigned(family.degree * 2));
                for (int k = 0; k < edges; ++k) {
                    const bool rare = family.rare > 0.0f && rng() % 16 == 0;
                    const float cost = family.step * (rare ? family.rare : float(1 + rng() % unsigned(family.steps)));
                    nodes[size_t(i)].AddEdge(int(rng() % unsigned(count)), cost);
                }
            }
            PathGraph graph;
            ASSERT_TRUE(graph.Reset(nodes.data(), count));
            for (int query = 0; query < 4; ++query) {
                const int from = int(rng() % unsigned(count));
                const int to = int(rng() % unsigned(count));
                ExpectLikeReference(graph, nodes, Key(from), query == 3 ? PathNodeKey{-1, -1} : Key(to),
                                    std::string(family.name) + " trial " + std::to_string(trial) + " query " +
                                        std::to_string(query));
                if (HasFatalFailure())
                    return;
            }
        }
    }

    // A chain of 30,000 nodes, each step costing 2000 or 2001, with a spur of cost 1 off each
    // node. Far along, a distance is so large that a float sum of it and 1 rounds to it: a spur
    // then has the distance of its node.
    constexpr int kLinks = 30000;
    std::vector<PathNode> chain;
    for (int i = 0; i < 2 * kLinks; ++i)
        chain.emplace_back(i, 10 + i);
    auto link = [&chain](int a, int b, float cost) {
        chain[size_t(a)].AddEdge(b, cost);
        chain[size_t(b)].AddEdge(a, cost);
    };
    for (int i = 0; i < kLinks; ++i) {
        link(2 * i, 2 * i + 1, 1.0f);
        if (i + 1 < kLinks)
            link(2 * i, 2 * i + 2, i % 3 == 0 ? 2001.0f : 2000.0f);
    }
    PathGraph graph;
    ASSERT_TRUE(graph.Reset(chain.data(), int(chain.size())));
    ExpectLikeReference(graph, chain, Key(0), Key(2 * kLinks - 1), "chain end to end");
    ExpectLikeReference(graph, chain, Key(2 * kLinks - 1), Key(2 * kLinks / 3), "chain back to a third");
}

// Tables whose edges change between searches, as the planner's do: a cost raised or lowered, an
// edge taken out (the last to a target, so that an earlier one to it counts again), one added
// (to a target already listed, to the node itself, out of the table), a node left with no edges
// or given its first, now and then a cost far below the others or below zero, which windows
// cannot settle as they did. Named to EdgesChanged, the next searches find what they find on the
// table as it is now.
TEST(PathGraph, SearchesAfterEdgesChangedFindTheReferenceStates)
{
    struct Family {
        const char* name;
        // Costs from low to high; low below zero lets no windows be used. One changed cost in
        // five is odd.
        float low, high, odd;
    };
    const Family families[] = {
        {"costs settled by windows", 1.0f, 40.0f, 0.05f},
        {"windows until a cost is negative", 1.0f, 40.0f, -0.5f},
        {"costs settled in order", -0.5f, 40.0f, 3.0f},
    };
    std::mt19937 rng(808);
    auto cost = [&rng](const Family& family) {
        return std::uniform_real_distribution<float>(family.low, family.high)(rng);
    };
    auto changed = [&](const Family& family) { return rng() % 5u == 0 ? family.odd : cost(family); };
    for (const Family& family : families) {
        for (int trial = 0; trial < 40; ++trial) {
            const int count = 3 + int(rng() % 60u);
            std::vector<PathNode> nodes;
            for (int i = 0; i < count; ++i)
                nodes.emplace_back(i, 10 + i);
            for (int i = 0; i < count; ++i)
                for (int k = int(rng() % 7u); k > 0; --k)
                    nodes[size_t(i)].AddEdge(int(rng() % unsigned(count)), cost(family));
            PathGraph graph;
            ASSERT_TRUE(graph.Reset(nodes.data(), count));
            for (int round = 0; round < 12; ++round) {
                const std::string name =
                    std::string(family.name) + " trial " + std::to_string(trial) + " round " + std::to_string(round);
                ExpectLikeReference(graph, nodes, Key(int(rng() % unsigned(count))), Key(int(rng() % unsigned(count))),
                                    name);
                if (HasFatalFailure())
                    return;
                for (int change = 1 + int(rng() % 3u); change > 0; --change) {
                    const int u = int(rng() % unsigned(count));
                    DynamicArray<PathCost>& edges = nodes[size_t(u)].mEdges;
                    const int size = edges.GetSize();
                    switch (rng() % 6u) {
                    case 0:
                        if (size > 0)
                            edges[int(rng() % unsigned(size))].mCost = changed(family);
                        break;
                    case 1:
                        if (size > 0)
                            edges.RemoveAt(int(rng() % unsigned(size)));
                        break;
                    case 2: nodes[size_t(u)].AddEdge(size > 0 ? edges[0].mTarget : u, changed(family)); break;
                    case 3: nodes[size_t(u)].AddEdge(rng() % 2u == 0 ? u : count + 1, changed(family)); break;
                    case 4:
                        while (edges.GetSize() > 0)
                            edges.RemoveAt(edges.GetSize() - 1);
                        break;
                    default: nodes[size_t(u)].AddEdge(int(rng() % unsigned(count)), changed(family)); break;
                    }
                    graph.EdgesChanged(u);
                }
            }
        }
    }
}

Polygon Box(float x0, float y0, float x1, float y1)
{
    Polygon polygon;
    for (const Vector2& corner : {Vector2(x0, y0), Vector2(x1, y0), Vector2(x1, y1), Vector2(x0, y1), Vector2(x0, y0)})
        polygon.AddPoint(corner);
    polygon.Recompute();
    return polygon;
}

// The region 0..1000 with the hole 400..600; with a second region 2000..3000 when asked.
ContainmentInfo RegionWithHole(bool second = false)
{
    ContainmentInfo info;
    info.AddPolygon(Box(0, 0, 1000, 1000));
    info.AddPolygon(Box(400, 400, 600, 600));
    if (second)
        info.AddPolygon(Box(2000, 0, 3000, 1000));
    EXPECT_TRUE(info.Compute());
    return info;
}

std::vector<Vector2> Points(const Polygon& path)
{
    std::vector<Vector2> points;
    for (int i = 0; i < path.GetPointCount(); ++i)
        points.push_back(path.GetPoint(i));
    return points;
}

void ExpectPath(const Polygon& path, const std::vector<Vector2>& expected, const char* name)
{
    ASSERT_EQ(path.GetPointCount(), int(expected.size())) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(path.GetPoint(int(i)).x, expected[i].x, 1e-2f) << name << " point " << i;
        EXPECT_NEAR(path.GetPoint(int(i)).y, expected[i].y, 1e-2f) << name << " point " << i;
    }
}

const float kOut = 0.5f / std::sqrt(2.0f);     // a margin of 0.5 along a corner's bisector
const float kCorner = 50.0f / std::sqrt(2.0f); // a corner moved 50 out

TEST(LegalAreaPath, PathsInsideOneRegion)
{
    struct Case {
        const char* name;
        bool second;
        Vector2 start, goal;
        bool result;
        std::vector<Vector2> path;
    };
    const Case cases[] = {
        {"nothing between", false, {100, 100}, {300, 200}, true, {{100, 100}, {300, 200}}},
        {"start and goal in one hole", false, {450, 500}, {550, 550}, false, {{450, 500}, {400 - kOut, 500}}},
        {"start outside", false, {-100, 500}, {300, 500}, true, {{-100, 500}, {kOut, 500}, {300, 500}}},
        {"goal outside", false, {100, 100}, {100, -100}, false, {{100, 100}, {100, 0.5f}}},
        {"goal in another region", true, {100, 100}, {2500, 100}, false, {{100, 100}, {999.5f, 100}}},
        // The hole's left edge is met first, at the same distance from both its ends: the path
        // turns at its first end (top left), then along the graph to the right edge's first end.
        {"around the hole",
         false,
         {200, 500},
         {800, 500},
         true,
         {{200, 500},
          {400 - kCorner, 600 + kCorner},
          {400 - kCorner, 400 - kCorner},
          {600 + kCorner, 400 - kCorner},
          {800, 500}}},
        // All four edges are as near to the goal: the bottom one, edge 0, takes it. Both ends
        // then meet edges next to the hole's corner 0, which the path touches unmoved.
        {"goal in a hole",
         false,
         {100, 500},
         {500, 500},
         false,
         {{100, 500}, {400, 424.7348f}, {400, 400}, {500, 400 - kOut}}},
    };
    for (const Case& c : cases) {
        ContainmentInfo info = RegionWithHole(c.second);
        Polygon path;
        EXPECT_EQ(FindLegalAreaPath(info, c.start, c.goal, path), c.result) << c.name;
        ExpectPath(path, c.path, c.name);
        if (c.result) {
            float length = 0.0f;
            for (size_t i = 1; i < c.path.size(); ++i)
                length += std::sqrt((c.path[i] - c.path[i - 1]).LengthSquared());
            EXPECT_NEAR(path.GetLength(), length, length * 0.002f) << c.name;
        }
        // No leg of the path runs through the hole, once out of it.
        const std::vector<Vector2> points = Points(path);
        int hole = -1;
        for (size_t i = info.FindNeighbourPolygon(c.start, 0, hole) ? 2 : 1; i < points.size(); ++i)
            EXPECT_FALSE(info.IsCrossedByHoles(0, points[i - 1], points[i])) << c.name << " leg " << i;
    }
}

TEST(LegalAreaPath, SetsWithoutRegionsOrGraphsGiveStraightPaths)
{
    struct Case {
        const char* name;
        void (*prepare)(ContainmentInfo&);
        bool result;
    };
    const Case cases[] = {
        {"empty set", [](ContainmentInfo& info) { info.Clear(); }, true},
        {"no regions",
         [](ContainmentInfo& info) {
             info.Clear();
             info.AddPolygon(Box(0, 0, 10, 10));
         },
         true},
        // A region without records, or with too few to search, cannot route round its hole.
        {"no records", [](ContainmentInfo& info) { info.GetPolygon(0).ClearRecords(); }, false},
        {"two records", [](ContainmentInfo& info) { ASSERT_TRUE(info.GetPolygon(0).CreateNodes(2)); }, false},
    };
    for (const Case& c : cases) {
        ContainmentInfo info = RegionWithHole();
        c.prepare(info);
        Polygon path;
        EXPECT_EQ(FindLegalAreaPath(info, {200, 500}, {800, 500}, path), c.result) << c.name;
        ExpectPath(path, {{200, 500}, {800, 500}}, c.name);
    }
}

TEST(LegalAreaPath, PathsAroundManyHolesAreTheReferencePaths)
{
    std::mt19937 rng(77);
    auto uniform = [&rng](float low, float high) { return std::uniform_real_distribution<float>(low, high)(rng); };
    for (int set = 0; set < 6; ++set) {
        // A region with boxes, diamonds and triangles in the cells of a grid; on a lattice of
        // whole numbers in every other set, so that ways tie.
        ContainmentInfo info;
        const int columns = 3 + set;
        const int rows = 2 + set % 3;
        const float cell = 200.0f;
        info.AddPolygon(Box(0, 0, float(columns) * cell, float(rows) * cell));
        const bool lattice = set % 2 == 0;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                if (rng() % 5 == 0)
                    continue;
                const float cx = float(column) * cell + 100.0f + (lattice ? 0.0f : uniform(-20.0f, 20.0f));
                const float cy = float(row) * cell + 100.0f + (lattice ? 0.0f : uniform(-20.0f, 20.0f));
                const float r = lattice ? 50.0f : uniform(30.0f, 60.0f);
                Polygon hole;
                switch (rng() % 3) {
                case 0: hole = Box(cx - r, cy - r, cx + r, cy + r); break;
                case 1:
                    for (const Vector2& p : {Vector2(cx, cy - r), Vector2(cx + r, cy), Vector2(cx, cy + r),
                                             Vector2(cx - r, cy), Vector2(cx, cy - r)})
                        hole.AddPoint(p);
                    hole.Recompute();
                    break;
                default:
                    for (const Vector2& p : {Vector2(cx - r, cy - r), Vector2(cx + r, cy - r), Vector2(cx, cy + r),
                                             Vector2(cx - r, cy - r)})
                        hole.AddPoint(p);
                    hole.Recompute();
                    break;
                }
                info.AddPolygon(hole);
            }
        }
        ASSERT_TRUE(info.Compute()) << "set " << set;
        ContainmentInfo expectedInfo = info;
        const float width = float(columns) * cell;
        const float height = float(rows) * cell;
        for (int query = 0; query < 120; ++query) {
            auto pick = [&]() {
                return lattice ? Vector2(float(rng() % unsigned(columns * 4 + 2)) * 50.0f - 25.0f,
                                         float(rng() % unsigned(rows * 4 + 2)) * 50.0f - 25.0f)
                               : Vector2(uniform(-50.0f, width + 50.0f), uniform(-50.0f, height + 50.0f));
            };
            const Vector2 start = pick();
            const Vector2 goal = pick();
            Polygon path;
            Polygon expected;
            const bool result = FindLegalAreaPath(info, start, goal, path);
            ASSERT_EQ(result, reference::FindLegalAreaPath(expectedInfo, start, goal, expected))
                << "set " << set << " query " << query;
            ASSERT_EQ(Points(path), Points(expected)) << "set " << set << " query " << query;
            ASSERT_EQ(path.GetLength(), expected.GetLength()) << "set " << set << " query " << query;
        }
    }
}

} // namespace
