// The path planner on two maps of islands joined by bridges: 2,000 seeded queries of each kind
// (short, long, across a bridge, unreachable goal; 200 on the large map), its preparation with
// 5, 20 and 50 bridges, and the ground queries with 0, 10 and 50 bridges, swamps and roads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "bench/ThreadClock.h"
#include "core/ContainmentInfo.h"
#include "core/DebugLog.h"
#include "core/PathGraph.h"
#include "core/Polygon.h"
#include "mapobjects/R_Road.h"
#include "mapobjects/Swamp.h"
#include "objects/Bridge.h"
#include "objects/ObjectManager.h"
#include "tests/world/RoadRecord.h"
#include "tools/QuadrantFileWriter.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kQueries = 2000;
// Fewer on the large map, whose dense corner graph (4,100 corners, 690,000 edges) makes every
// query that looks at the bridges search it about 40 times.
constexpr int kLargeQueries = 200;

// South and north islands across a 200-unit river (a bridge finds land within 125 units of its
// middle), and an east island that no bridge reaches. The large map's south island holds a grid
// of square holes.
struct MapShape {
    const char* name;
    int quadrants;
    float riverSouth, riverNorth;
    float eastIsland; // x where the east island begins
    int holeColumns, holeRows;
    int bridges, roads;
};

constexpr MapShape kSmall{"small", 3, 1400.0f, 1600.0f, 2400.0f, 0, 0, 1, 2};
constexpr MapShape kLarge{"large", 8, 3900.0f, 4100.0f, 6400.0f, 64, 16, 20, 10};
// The preparation's cost in bridges: fewer holes, so that computing the sets does not hide it.
constexpr MapShape kPrepare{"prepare", 8, 3900.0f, 4100.0f, 6400.0f, 16, 4, 0, 10};

class PlannerMap {
public:
    explicit PlannerMap(const MapShape& shape) : mShape(shape)
    {
        gDebugLog.SetDebuggerOutput(false);
        char pattern[] = "/tmp/quendril_planner_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        mFolder = pattern;
        fs::create_directories(mFolder / "terrain");
        mOldFolder = fs::current_path();
        fs::current_path(mFolder);

        const float world = float(shape.quadrants) * 1024.0f;
        mWorld = world;
        quadrantwriter::Options options;
        options.quadrantsPerRow = options.rows = shape.quadrants;
        options.air.AddPolygon(quadrantwriter::Square(10, 10, world - 10, world - 10));
        options.air.Compute();
        options.land = Land();
        options.land.Compute();
        if (!quadrantwriter::WriteFile((mFolder / "terrain" / "planner.tgf").string(), quadrantwriter::Write(options)))
            std::abort();
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        if (!gGameApp.mBattle.mTerrain->Load(".\\terrain\\planner.tgf", {}, 0, 0))
            std::abort();
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();

        const float westEnd = shape.eastIsland - 400.0f;
        for (int k = 0; k < shape.bridges; ++k)
            mBridges.push_back(
                AddBridge(200.0f + (westEnd - 200.0f) * float(k) / float(std::max(1, shape.bridges - 1)), k));
        for (int k = 0; k < shape.roads; ++k) {
            auto road = std::make_unique<R_Road>();
            const float x = 300.0f + float(k) * (world - 600.0f) / float(std::max(1, shape.roads));
            const bool south = k % 2 == 0;
            const float y0 = south ? 200.0f : shape.riverNorth + 100.0f;
            const float y1 = south ? shape.riverSouth - 100.0f : world - 200.0f;
            road->mCentreLine = {Vector2(x, y0), Vector2(x, (y0 + y1) / 2.0f), Vector2(x + 300.0f, y1)};
            gGameApp.mBattle.mTerrain->AddRoad(road.get());
            mRoads.push_back(std::move(road));
        }
        gGameApp.mBattle.mTerrain->RebuildBridgeGraph();
    }
    ~PlannerMap()
    {
        mRoads.clear();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        fs::current_path(mOldFolder);
        std::error_code error;
        fs::remove_all(mFolder, error);
    }

    // A placed bridge across the river at x, owned by the object manager.
    Bridge* AddBridge(float x, int k)
    {
        auto* bridge = new Bridge();
        bridge->mPosition = Vector3(x, (mShape.riverSouth + mShape.riverNorth) / 2.0f, 5.0f);
        bridge->mId = ObjectId(1000 + k);
        bridge->Register();
        bridge->PlaceOnTerrain();
        return bridge;
    }

    bool InHole(const Vector2& p) const
    {
        const ContainmentInfo& land = gGameApp.mBattle.mTerrain->GetLandContainment();
        int region = 0;
        int hole = 0;
        return !land.FindPolygon(p, region) || land.FindNeighbourPolygon(p, region, hole);
    }
    // A point of the island rectangle outside every hole.
    Vector2 Pick(std::mt19937& rng, float x0, float y0, float x1, float y1) const
    {
        std::uniform_real_distribution<float> x(x0, x1), y(y0, y1);
        for (;;) {
            const Vector2 p(x(rng), y(rng));
            if (!InHole(p))
                return p;
        }
    }

    enum Kind { kShort, kLong, kAcross, kUnreachable };
    std::vector<std::pair<Vector2, Vector2>> Queries(Kind kind) const
    {
        const size_t wanted = size_t(mShape.holeColumns * mShape.holeRows > 0 ? kLargeQueries : kQueries);
        std::mt19937 rng(1234 + int(kind));
        const float s = mShape.riverSouth - 150.0f;
        const float n = mShape.riverNorth + 150.0f;
        const float east = mShape.eastIsland - 300.0f;
        std::vector<std::pair<Vector2, Vector2>> out;
        std::uniform_real_distribution<float> step(-90.0f, 90.0f);
        while (out.size() < wanted) {
            const Vector2 start = Pick(rng, 150, 150, mWorld - 150, s);
            Vector2 goal;
            switch (kind) {
            case kShort:
                goal = start + Vector2(step(rng), step(rng));
                if (InHole(goal))
                    continue;
                break;
            case kLong: goal = Pick(rng, 150, 150, mWorld - 150, s); break;
            case kAcross: goal = Pick(rng, 150, n, east, mWorld - 150); break;
            case kUnreachable: goal = Pick(rng, mShape.eastIsland + 100.0f, n, mWorld - 150, mWorld - 150); break;
            }
            out.emplace_back(start, goal);
        }
        return out;
    }

    const MapShape& mShape;
    float mWorld = 0.0f;

private:
    ContainmentInfo Land() const
    {
        const float world = float(mShape.quadrants) * 1024.0f;
        ContainmentInfo land;
        land.AddPolygon(quadrantwriter::Square(100, 100, world - 100, mShape.riverSouth));
        land.AddPolygon(
            quadrantwriter::Square(100, mShape.riverNorth, mShape.eastIsland - 400.0f + 200.0f, world - 100));
        land.AddPolygon(quadrantwriter::Square(mShape.eastIsland, mShape.riverNorth, world - 100, world - 100));
        const float cellX = (world - 400.0f) / float(std::max(1, mShape.holeColumns));
        const float cellY = (mShape.riverSouth - 400.0f) / float(std::max(1, mShape.holeRows));
        for (int row = 0; row < mShape.holeRows; ++row)
            for (int column = 0; column < mShape.holeColumns; ++column) {
                const float x = 200.0f + float(column) * cellX + cellX * 0.3f;
                const float y = 200.0f + float(row) * cellY + cellY * 0.3f;
                land.AddPolygon(quadrantwriter::Square(x, y, x + cellX * 0.4f, y + cellY * 0.4f));
            }
        return land;
    }

    fs::path mFolder;
    fs::path mOldFolder;
    std::vector<Bridge*> mBridges;
    std::vector<std::unique_ptr<R_Road>> mRoads;
};

std::unique_ptr<PlannerMap> gMap;

} // namespace

// The program is linked so that every call of the legal-area search from the engine comes here
// first (the linker's --wrap): the planner benchmarks count the land searches each query makes.
// Those that meet no hole on the way cost little; the others each search a corner graph.
namespace {
long gLegalAreaSearches = 0;
} // namespace

extern "C" bool __real__Z17FindLegalAreaPathR15ContainmentInfoRK7Vector2S3_R7Polygon(ContainmentInfo& info,
                                                                                     const Vector2& start,
                                                                                     const Vector2& goal,
                                                                                     Polygon& path);
extern "C" bool __wrap__Z17FindLegalAreaPathR15ContainmentInfoRK7Vector2S3_R7Polygon(ContainmentInfo& info,
                                                                                     const Vector2& start,
                                                                                     const Vector2& goal, Polygon& path)
{
    ++gLegalAreaSearches;
    return __real__Z17FindLegalAreaPathR15ContainmentInfoRK7Vector2S3_R7Polygon(info, start, goal, path);
}

namespace {

// One map at a time holds the game's terrain; the benchmarks of a map run together.
PlannerMap& Map(const MapShape& shape)
{
    if (gMap == nullptr || &gMap->mShape != &shape) {
        gMap.reset();
        gMap = std::make_unique<PlannerMap>(shape);
        // Registered after the platform's file mappings exist, so the map goes before they do.
        static const bool released = std::atexit([] { gMap.reset(); }) == 0;
        (void)released;
    }
    return *gMap;
}

// Each query timed on the thread's CPU clock; the benchmark's time is their sum.
void FindPathQueries(benchmark::State& state, const MapShape& shape, PlannerMap::Kind kind)
{
    PlannerMap& map = Map(shape);
    const auto queries = map.Queries(kind);
    std::vector<double> micros;
    std::vector<double> searches;
    int found = 0;
    Polygon path;
    for (auto _ : state) {
        micros.clear();
        searches.clear();
        double total = 0.0;
        for (const auto& [start, goal] : queries) {
            const long searchesBefore = gLegalAreaSearches;
            const double begin = ThreadSeconds();
            found += gGameApp.mBattle.mTerrain->FindPath(start, goal, path, false, 1) ? 1 : 0;
            const double seconds = ThreadSeconds() - begin;
            total += seconds;
            micros.push_back(seconds * 1e6);
            searches.push_back(double(gLegalAreaSearches - searchesBefore));
        }
        state.SetIterationTime(total);
    }
    benchmark::DoNotOptimize(found);
    state.counters["median_us"] = Percentile(micros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["worst_us"] = Percentile(micros, 1.0);
    state.counters["searches_median"] = Percentile(searches, 0.5);
    state.counters["searches_max"] = Percentile(searches, 1.0);
    state.counters["found"] = double(found) / double(state.iterations()) / double(queries.size());
    state.counters["corner_nodes"] = gGameApp.mBattle.mTerrain->GetLandContainment().GetPolygon(0).GetNodeCount();
}

void BM_FindPathSmallShort(benchmark::State& s)
{
    FindPathQueries(s, kSmall, PlannerMap::kShort);
}
void BM_FindPathSmallLong(benchmark::State& s)
{
    FindPathQueries(s, kSmall, PlannerMap::kLong);
}
void BM_FindPathSmallAcrossABridge(benchmark::State& s)
{
    FindPathQueries(s, kSmall, PlannerMap::kAcross);
}
void BM_FindPathSmallUnreachable(benchmark::State& s)
{
    FindPathQueries(s, kSmall, PlannerMap::kUnreachable);
}

// An air route over the whole map: bridges and roads are not looked at.
void BM_FindPathSmallAir(benchmark::State& state)
{
    PlannerMap& map = Map(kSmall);
    const auto queries = map.Queries(PlannerMap::kAcross);
    Polygon path;
    size_t k = 0;
    int found = 0;
    for (auto _ : state) {
        const auto& [start, goal] = queries[k++ % queries.size()];
        found += gGameApp.mBattle.mTerrain->FindPath(start, goal, path, true, 1) ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_FindPathLargeShort(benchmark::State& s)
{
    FindPathQueries(s, kLarge, PlannerMap::kShort);
}
void BM_FindPathLargeLong(benchmark::State& s)
{
    FindPathQueries(s, kLarge, PlannerMap::kLong);
}
void BM_FindPathLargeAcrossABridge(benchmark::State& s)
{
    FindPathQueries(s, kLarge, PlannerMap::kAcross);
}
void BM_FindPathLargeUnreachable(benchmark::State& s)
{
    FindPathQueries(s, kLarge, PlannerMap::kUnreachable);
}

// Message 13: both sets computed, every bridge placed, the graph built.
void BM_PreparePathfinding(benchmark::State& state)
{
    PlannerMap& map = Map(kPrepare);
    const int wanted = int(state.range(0));
    for (int k = int(gGameApp.mBattle.mTerrain->GetBridges().size()); k < wanted; ++k)
        map.AddBridge(300.0f + float(k) * 110.0f, k + 100);
    for (auto _ : state)
        gGameApp.mBattle.mTerrain->PreparePathfinding(gGameApp.mBattle);
    state.counters["bridges"] = double(gGameApp.mBattle.mTerrain->GetBridges().size());
}

// The large map's corner graph readied for guided searches again (its in-edges, the scale of
// straight distances and the landmarks), as its load does once.
void BM_PrepareLargeCornerSearches(benchmark::State& state)
{
    Map(kLarge);
    ContainmentInfo& land = gGameApp.mBattle.mTerrain->GetLandContainment();
    PathGraph* graph = land.GetPolygon(0).GetGraph();
    std::vector<Vector2> points(size_t(graph->GetNodeCount()));
    for (int i = 0; i < graph->GetNodeCount(); ++i) {
        const PathNode& node = graph->GetNodes()[i];
        points[size_t(i)] = land.GetPolygon(node.mKeyA).GetPoint(node.mKeyB);
    }
    for (auto _ : state) {
        graph->SetNodePoints(points);
        graph->PrepareSearches();
    }
    state.counters["corner_nodes"] = graph->GetNodeCount();
}

// Guided searches on the large map's corner graph between 1,000 seeded pairs of corners of the
// south island at most 6,000 units apart, as a bridge route's are; each timed on the thread's
// CPU clock.
void BM_LargeCornerSearches(benchmark::State& state)
{
    Map(kLarge);
    ContainmentInfo& land = gGameApp.mBattle.mTerrain->GetLandContainment();
    PathGraph* graph = land.GetPolygon(0).GetGraph();
    const PathNode* nodes = graph->GetNodes();
    const int count = graph->GetNodeCount();
    auto point = [&](int i) { return land.GetPolygon(nodes[i].mKeyA).GetPoint(nodes[i].mKeyB); };
    std::mt19937 rng(5);
    std::vector<std::pair<PathNodeKey, PathNodeKey>> pairs;
    while (pairs.size() < 1000) {
        const int a = int(rng() % unsigned(count));
        const int b = int(rng() % unsigned(count));
        if (a != b && (point(a) - point(b)).LengthSquared() <= 6000.0f * 6000.0f)
            pairs.push_back({PathNodeKey{nodes[a].mKeyA, nodes[a].mKeyB}, PathNodeKey{nodes[b].mKeyA, nodes[b].mKeyB}});
    }
    TimePairQueries(state, pairs, [&](const PathNodeKey& from, const PathNodeKey& to) {
        return graph->ShortestPathGuided(from, to) != 0;
    });
}

BENCHMARK(BM_FindPathSmallShort)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPathSmallLong)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPathSmallAcrossABridge)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPathSmallUnreachable)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPathSmallAir);
BENCHMARK(BM_FindPathLargeShort)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPathLargeLong)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPathLargeAcrossABridge)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPathLargeUnreachable)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeCornerSearches)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareLargeCornerSearches)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparePathfinding)->Arg(5)->Arg(20)->Arg(50)->Iterations(3)->Unit(benchmark::kMillisecond);

// Ground queries on a bare engine with n bridges, swamps and roads spread over 4096 x 4096.
struct GroundObjects {
    explicit GroundObjects(int n)
    {
        std::mt19937 rng(77);
        std::uniform_real_distribution<float> at(200.0f, 3900.0f);
        for (int k = 0; k < n; ++k) {
            auto bridge = std::make_unique<Bridge>();
            const Vector2 c(at(rng), at(rng));
            bridge->mPosition = Vector3(c.x, c.y, 5.0f);
            bridge->mEndA = c - Vector2(0, 120);
            bridge->mEndB = c + Vector2(0, 120);
            bridge->mCentre = c;
            bridge->mRadiusSquared = 120.0f * 120.0f;
            bridge->mBoxMin = Vector3(-10, -105, 0);
            bridge->mBoxMax = Vector3(10, 105, 5);
            engine.AddBridge(bridge.get());
            bridges.push_back(std::move(bridge));
            auto swamp = std::make_unique<Swamp>();
            const Vector2 s(at(rng), at(rng));
            swamp->mOutline = quadrantwriter::Square(s.x, s.y, s.x + 150.0f, s.y + 100.0f);
            engine.AddSwamp(swamp.get());
            swamps.push_back(std::move(swamp));
            // Read from its record: whether a point is on the road is asked of its position and
            // stored points.
            const Vector2 r(at(rng), at(rng));
            std::unique_ptr<R_Road> road = ReadRoad({r, r + Vector2(300, 40), r + Vector2(500, 300)});
            if (road == nullptr)
                continue;
            engine.AddRoad(road.get());
            roads.push_back(std::move(road));
        }
        std::uniform_real_distribution<float> any(0.0f, 4096.0f);
        for (Vector3& p : points)
            p = Vector3(any(rng), any(rng), 0.0f);
    }
    ~GroundObjects()
    {
        // The bare engine is not the game's: empty its lists before the objects go.
        for (auto& bridge : bridges)
            engine.RemoveBridge(bridge.get());
        for (auto& swamp : swamps)
            engine.RemoveSwamp(swamp.get());
        for (auto& road : roads)
            engine.RemoveRoad(road.get());
    }
    TerrainEngine engine;
    std::vector<std::unique_ptr<Bridge>> bridges;
    std::vector<std::unique_ptr<Swamp>> swamps;
    std::vector<std::unique_ptr<R_Road>> roads;
    std::vector<Vector3> points = std::vector<Vector3>(1024);
};

template <typename Query>
void GroundQuery(benchmark::State& state, Query query)
{
    GroundObjects objects(int(state.range(0)));
    size_t k = 0;
    float sum = 0.0f;
    for (auto _ : state)
        sum += query(objects.engine, objects.points[k++ & 1023]);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_GetSurfaceHeight(benchmark::State& state)
{
    GroundQuery(state, [](TerrainEngine& e, const Vector3& p) { return e.GetSurfaceHeight(p); });
}
void BM_GetGroundKind(benchmark::State& state)
{
    GroundQuery(state, [](TerrainEngine& e, const Vector3& p) { return float(e.GetGroundKind(p)); });
}
void BM_FindBridgeAt(benchmark::State& state)
{
    GroundQuery(state, [](TerrainEngine& e, const Vector3& p) { return e.FindBridgeAt(p) != nullptr ? 1.0f : 0.0f; });
}
BENCHMARK(BM_GetSurfaceHeight)->Arg(0)->Arg(10)->Arg(50);
BENCHMARK(BM_GetGroundKind)->Arg(0)->Arg(10)->Arg(50);
BENCHMARK(BM_FindBridgeAt)->Arg(0)->Arg(10)->Arg(50);

} // namespace
