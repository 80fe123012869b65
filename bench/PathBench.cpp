// Legal-area queries on 200 regions with holes, legal-area paths around 50 holes, and graph searches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/ThreadClock.h"
#include "core/ContainmentInfo.h"
#include "core/DebugLog.h"
#include "core/PathNode.h"
#include "core/Polygon.h"
#include "core/PathGraph.h"
#include "tools/QuadrantFileWriter.h"

namespace {

// 200 regions of 800 x 800 in a 20 x 10 grid with gaps of 200, each with a hole.
ContainmentInfo& GridSet()
{
    // Built once, on the first call, and shared by the three benchmarks that query it, so its
    // construction stays out of their timed loops.
    static ContainmentInfo info = [] {
        ContainmentInfo set;
        for (int row = 0; row < 10; ++row) {
            for (int column = 0; column < 20; ++column) {
                const float x = float(column) * 1000.0f;
                const float y = float(row) * 1000.0f;
                set.AddPolygon(quadrantwriter::Square(x, y, x + 800.0f, y + 800.0f));
                // The hole is 200 x 200 and centred in its region: the first region spans 0 to 800
                // and its hole 300 to 500 on both axes.
                set.AddPolygon(quadrantwriter::Square(x + 300.0f, y + 300.0f, x + 500.0f, y + 500.0f));
            }
        }
        // Called once, after the last polygon is in and before any query uses the set.
        set.Compute();
        return set;
    }();
    return info;
}

// The fixed seed gives each benchmark the same points. They reach 500 units below the grid's
// origin and 700 beyond its last region, so the queries can fall in regions, holes, gaps and
// outside the grid. The count is a power of two because callers wrap their index with & 1023.
std::vector<Vector2> GridPoints()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(-500.0f, 20500.0f);
    std::uniform_real_distribution<float> y(-500.0f, 10500.0f);
    std::vector<Vector2> points(1024);
    for (Vector2& p : points)
        p = Vector2(x(rng), y(rng));
    return points;
}

void BM_FindPolygon200(benchmark::State& state)
{
    const ContainmentInfo& info = GridSet();
    const std::vector<Vector2> points = GridPoints();
    size_t k = 0;
    int found = 0;
    for (auto _ : state) {
        int index = 0;
        // The mask makes query 1024 start again at point 0. The hits are summed so that the result
        // of each query is used.
        found += info.FindPolygon(points[k++ & 1023], index) ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FindPolygon200);

void BM_MovePointInside200(benchmark::State& state)
{
    const ContainmentInfo& info = GridSet();
    const std::vector<Vector2> points = GridPoints();
    size_t k = 0;
    int entered = 0;
    for (auto _ : state) {
        int index = 0;
        Vector2 point;
        const Vector2& from = points[k & 1023];
        // Pairs point 0 with 3, point 1 with 10, and so on. The two indices differ by 6k + 3,
        // which is odd and so never a multiple of 1024: a move never starts and ends at the same
        // entry.
        const Vector2& to = points[(k * 7 + 3) & 1023];
        ++k;
        entered += info.MovePointInside(from, to, index, point, 0.5f) ? 1 : 0;
    }
    benchmark::DoNotOptimize(entered);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MovePointInside200);

void BM_FindNearestEdgePoint200(benchmark::State& state)
{
    const ContainmentInfo& info = GridSet();
    const std::vector<Vector2> points = GridPoints();
    size_t k = 0;
    Vector2 sum;
    for (auto _ : state) {
        int index = 0;
        Vector2 point;
        info.FindNearestEdgePoint(points[k++ & 1023], index, point, 0.5f);
        // Summing the points keeps each answer in use, as the return value is not looked at.
        sum += point;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FindNearestEdgePoint200);

// One region of 10000 x 5000 with 50 holes, boxes and diamonds, one in each 1000 x 1000 cell.
ContainmentInfo& FiftyHoles()
{
    static ContainmentInfo info = [] {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> size(150.0f, 350.0f);
        std::uniform_real_distribution<float> shift(-100.0f, 100.0f);
        ContainmentInfo set;
        // The outer region goes in first and so is polygon 0, the index that the path benchmark
        // passes when it asks about holes and nodes.
        set.AddPolygon(quadrantwriter::Square(0.0f, 0.0f, 10000.0f, 5000.0f));
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 10; ++column) {
                // The centre shifts by at most 100 and the hole reaches at most 350 from it, so a
                // hole stays between 50 and 950 within its cell. Neighbouring holes therefore keep
                // at least 100 units between them and never touch each other or the border.
                const float cx = float(column) * 1000.0f + 500.0f + shift(rng);
                const float cy = float(row) * 1000.0f + 500.0f + shift(rng);
                const float r = size(rng);
                // Boxes and diamonds alternate like the squares of a chessboard. Both reach r from
                // the centre along each axis, so a diamond covers half the area of a box of the
                // same r.
                if ((row + column) % 2 == 0)
                    set.AddPolygon(quadrantwriter::Square(cx - r, cy - r, cx + r, cy + r));
                else
                    set.AddPolygon(quadrantwriter::Ring({{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}}));
            }
        }
        set.Compute();
        return set;
    }();
    return info;
}

void BM_FindLegalAreaPath50Holes(benchmark::State& state)
{
    ContainmentInfo& info = FiftyHoles();
    // Start and goal pairs outside the holes.
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> x(10.0f, 9990.0f);
    std::uniform_real_distribution<float> y(10.0f, 4990.0f);
    std::vector<Vector2> ends;
    // Draws points until 512 lie outside the holes. The number must match the & 511 masks in the
    // loop below.
    while (ends.size() < 512) {
        const Vector2 p(x(rng), y(rng));
        int hole = 0;
        if (!info.FindNeighbourPolygon(p, 0, hole))
            ends.push_back(p);
    }
    std::vector<double> micros;
    // Samples are stored only while there is capacity left, so the vector never reallocates during
    // the run. Once it is full, later queries still count in the benchmark's time but not in the
    // percentiles.
    micros.reserve(1 << 16);
    size_t k = 0;
    int found = 0;
    Polygon path;
    for (auto _ : state) {
        // Cleared before the clock is read, so the percentiles cover the search alone; the
        // benchmark's own time includes the clearing and the clock reads.
        path.Clear();
        const auto begin = std::chrono::steady_clock::now();
        // Query 0 goes from end 0 to 7, query 1 from 1 to 20. The indices differ by 12k + 7, which
        // is odd, so start and goal are never the same entry.
        found += FindLegalAreaPath(info, ends[k & 511], ends[(k * 13 + 7) & 511], path) ? 1 : 0;
        const auto end = std::chrono::steady_clock::now();
        ++k;
        if (micros.size() < micros.capacity())
            micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
    }
    benchmark::DoNotOptimize(found);
    // Once sorted, a percentile is a plain index: of 1000 samples, p50 is entry 500 and p99 entry
    // 990. The p99 index stays below the size for any list that is not empty.
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    }
    state.counters["nodes"] = info.GetPolygon(0).GetNodeCount();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FindLegalAreaPath50Holes);

// A side x side grid of nodes, each linked to its four neighbours at costs between 1 and 3, with
// the grid's points.
struct Grid {
    explicit Grid(int side)
    {
        // All nodes exist before the first edge is added, because the loop below links each node
        // to ones that come after it. Node i has the key (row, column) and the point (column, row)
        // times 2.
        for (int i = 0; i < side * side; ++i) {
            nodes.emplace_back(i / side, i % side);
            points.emplace_back(float(i % side) * 2.0f, float(i / side) * 2.0f);
        }
        std::mt19937 rng(2);
        // Neighbours lie 2 units apart, so a cost of 2 to 6 is 1 to 3 per unit of length. No edge
        // costs less than the straight distance it spans.
        std::uniform_real_distribution<float> cost(2.0f, 6.0f);
        for (int i = 0; i < side * side; ++i) {
            const int row = i / side;
            const int column = i % side;
            // Each node links only to its right and next-row neighbours, in both directions at one
            // cost, so every link is made once. With side 3, node 4 adds 5 and 7 here; its links
            // to 1 and 3 were added when those were visited.
            if (column + 1 < side) {
                const float c = cost(rng);
                nodes[size_t(i)].AddEdge(i + 1, c);
                nodes[size_t(i + 1)].AddEdge(i, c);
            }
            if (row + 1 < side) {
                const float c = cost(rng);
                nodes[size_t(i)].AddEdge(i + side, c);
                nodes[size_t(i + side)].AddEdge(i, c);
            }
        }
    }
    // The graph is handed a pointer into this vector, so it must not grow or go away while the
    // graph is in use.
    std::vector<PathNode> nodes;
    std::vector<Vector2> points;
};

void BM_ShortestPath4096(benchmark::State& state)
{
    constexpr int kSide = 64;
    Grid grid(kSide);
    PathGraph graph;
    graph.Reset(grid.nodes.data(), int(grid.nodes.size()));
    int settled = 0;
    // Corner to opposite corner: any path has at least 126 edges, 63 along each axis.
    for (auto _ : state)
        settled += graph.ShortestPath(PathNodeKey{kSide - 1, kSide - 1}, PathNodeKey{0, 0});
    benchmark::DoNotOptimize(settled);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ShortestPath4096)->Unit(benchmark::kMicrosecond);

// Path queries between 1,000 seeded pairs of grid nodes, each timed on the thread's CPU clock:
// the full search, and the search guided by the points that the legal-area paths use.
void ShortestPathQueries(benchmark::State& state, bool guided)
{
    const int side = int(state.range(0));
    Grid grid(side);
    PathGraph graph;
    graph.Reset(grid.nodes.data(), int(grid.nodes.size()));
    // Set for both kinds of search, so the two benchmarks differ only in the call they time.
    graph.SetNodePoints(grid.points);
    std::mt19937 rng(9);
    std::vector<std::pair<PathNodeKey, PathNodeKey>> pairs;
    for (int k = 0; k < 1000; ++k) {
        // Indices turn into keys as in Grid: with side 32, node 100 is row 3, column 4. The seed
        // is fixed, so both searches get the same pairs for a given side. Start and goal may
        // coincide.
        const int a = int(rng() % unsigned(side * side));
        const int b = int(rng() % unsigned(side * side));
        pairs.push_back({PathNodeKey{a / side, a % side}, PathNodeKey{b / side, b % side}});
    }
    TimePairQueries(state, pairs, [&](const PathNodeKey& from, const PathNodeKey& to) {
        return (guided ? graph.ShortestPathGuided(from, to) : graph.ShortestPath(from, to)) != 0;
    });
    state.counters["nodes"] = double(side * side);
}
void BM_ShortestPathQueries(benchmark::State& state)
{
    ShortestPathQueries(state, false);
}
void BM_ShortestPathGuidedQueries(benchmark::State& state)
{
    ShortestPathQueries(state, true);
}
// Sides of 32, 64 and 128 give 1024, 4096 and 16384 nodes. With manual time the library reports
// the time handed to it instead of measuring the loop itself.
BENCHMARK(BM_ShortestPathQueries)->Arg(32)->Arg(64)->Arg(128)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortestPathGuidedQueries)->Arg(32)->Arg(64)->Arg(128)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
