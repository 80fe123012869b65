#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/simsupport/TestGame.h"
#include "core/FastSqrt.h"
#include "core/PathNode.h"
#include "mapobjects/R_Road.h"
#include "objects/Bridge.h"
#include "objects/ObjectManager.h"
#include "objects/MessageArg.h"
#include "objects/MessageSymbols.h"
#include "session/Router.h"
#include "tests/world/ReferencePathSearch.h"
#include "tests/world/RoadRecord.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/TerrainEngine.h"

namespace {

// Two islands of the tiny map, south (y 100-1400) and north (y 1600-2900), a river between them;
// the north island has a hole in its middle. The air set is the whole map.
class PathPlannerTest : public TerrainFolderTest {
protected:
    static constexpr float kRiverSouth = 1400.0f;
    static constexpr float kRiverNorth = 1600.0f;

    static ContainmentInfo Islands()
    {
        ContainmentInfo land;
        land.AddPolygon(quadrantwriter::Square(100, 100, 2900, kRiverSouth));
        land.AddPolygon(quadrantwriter::Square(100, kRiverNorth, 2900, 2900));
        land.AddPolygon(quadrantwriter::Square(1300, 2300, 1700, 2500));
        return land;
    }

    void SetUp() override
    {
        TerrainFolderTest::SetUp();
        LoadMap(true);
    }
    void TearDown() override
    {
        mBridges.clear();
        mRoads.clear();
        gTestGame.mBattle.mObjectManager.reset();
        gTestGame.mBattle.mTerrain.reset();
        TerrainFolderTest::TearDown();
    }
    // computed: the sets as the tools write them; else raw polygons for the preparation to compute.
    void LoadMap(bool computed)
    {
        quadrantwriter::Options options;
        options.land = Islands();
        options.air.AddPolygon(quadrantwriter::Square(10, 10, 3060, 3060));
        if (computed) {
            ASSERT_TRUE(options.land.Compute());
            ASSERT_TRUE(options.air.Compute());
        }
        const std::string path = WriteTerrain(computed ? "islands.tgf" : "raw.tgf", options);
        gTestGame.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        ASSERT_TRUE(gTestGame.mBattle.mTerrain->Load(path.c_str(), {}, 0, 0));
    }
    static TerrainEngine& Terrain() { return *gTestGame.mBattle.mTerrain; }

    // A map bridge across the river at x, placed as the game places it.
    static std::unique_ptr<Bridge> MakeBridge(float x, int32_t owner)
    {
        auto bridge = std::make_unique<Bridge>();
        bridge->mPosition = Vector3(x, (kRiverSouth + kRiverNorth) / 2.0f, 5.0f);
        bridge->mOwner = owner;
        return bridge;
    }
    Bridge* PlaceBridge(float x, int32_t owner = 0)
    {
        mBridges.push_back(MakeBridge(x, owner));
        mBridges.back()->PlaceOnTerrain();
        return mBridges.back().get();
    }
    R_Road* AddRoad(const std::vector<Vector2>& line)
    {
        std::unique_ptr<R_Road> road = ReadRoad(line);
        EXPECT_NE(road, nullptr);
        Terrain().AddRoad(road.get());
        mRoads.push_back(std::move(road));
        return mRoads.back().get();
    }

    // The bridge graph and every bridge's path store, in full.
    std::string Snapshot() const
    {
        std::ostringstream out;
        out << "nodes " << Terrain().GetBridgeNodeCount() << '\n';
        for (int32_t i = 0; i < Terrain().GetBridgeNodeCount(); ++i) {
            const PathNode& node = Terrain().GetBridgeNodes()[i];
            out << node.mKeyA << ',' << node.mKeyB << ':';
            for (int k = 0; k < node.EdgeCount(); ++k)
                out << ' ' << node.GetEdges()[k].mTarget << '/' << node.GetEdges()[k].mCost;
            out << '\n';
        }
        for (const Bridge* bridge : Terrain().GetBridges()) {
            if (bridge == nullptr)
                continue;
            out << "bridge";
            for (const auto& entry : bridge->GetRegions()) {
                out << " [" << entry.GetKey() << ':';
                for (int k = 0; k < entry.GetValue()->GetPointCount(); ++k)
                    out << ' ' << entry.GetValue()->GetPoint(k);
                out << ']';
            }
            out << '\n';
        }
        return out.str();
    }

    static std::vector<Vector2> Points(const Polygon& path)
    {
        std::vector<Vector2> points;
        for (int k = 0; k < path.GetPointCount(); ++k)
            points.push_back(path.GetPoint(k));
        return points;
    }
    static bool CrossesRiverNear(const Polygon& path, float x)
    {
        for (int k = 0; k < path.GetPointCount(); ++k) {
            const Vector2& p = path.GetPoint(k);
            if (p.y > kRiverSouth && p.y < kRiverNorth && std::fabs(p.x - x) < 50.0f)
                return true;
        }
        return false;
    }

    std::vector<std::unique_ptr<Bridge>> mBridges;
    std::vector<std::unique_ptr<R_Road>> mRoads;
};

TEST_F(PathPlannerTest, PlacedBridgesJoinTheGraphWithTheirRoutesStoredBothWays)
{
    const Bridge* west = PlaceBridge(600);
    Terrain().RebuildBridgeGraph();
    const Bridge* east = PlaceBridge(2400); // placed later: enters the graph at once
    ASSERT_EQ(Terrain().GetBridges().size(), 2u);
    ASSERT_EQ(Terrain().GetBridgeNodeCount(), 6);
    EXPECT_LT(west->mEndA.y, kRiverSouth);
    EXPECT_GT(west->mEndB.y, kRiverNorth);

    // End 0 of the east bridge (2) reaches end 0 of the west one (1) on the south island, end 1
    // reaches end 1 on the north island; never across the river without a bridge.
    const PathNode* nodes = Terrain().GetBridgeNodes();
    const float span = (west->mEndB - west->mEndA).Length();
    EXPECT_NEAR(nodes[2].EdgeCost(0), span / 2.0f, 1e-2f);
    EXPECT_NEAR(nodes[3].EdgeCost(0), (east->mEndA - west->mEndA).Length(), 1e-2f);
    EXPECT_EQ(nodes[3].EdgeCost(1), PathNode::kNoEdge);
    EXPECT_NEAR(nodes[4].EdgeCost(1), (east->mEndB - west->mEndB).Length(), 1e-2f);
    // Bridge 1 holds end e -> end f of bridge 0 under 4 x 0 + 2e + f, bridge 0 the reverse under 4 + 2f + e.
    ASSERT_NE(east->FindStoredPath(0), nullptr);
    ASSERT_NE(west->FindStoredPath(4), nullptr);
    EXPECT_EQ(Points(*east->FindStoredPath(0)), (std::vector<Vector2>{east->mEndA, west->mEndA}));
    EXPECT_EQ(Points(*west->FindStoredPath(4)), (std::vector<Vector2>{west->mEndA, east->mEndA}));
    ASSERT_NE(east->FindStoredPath(3), nullptr);
    EXPECT_EQ(east->FindStoredPath(1), nullptr);
    EXPECT_EQ(east->FindStoredPath(2), nullptr);
}

TEST_F(PathPlannerTest, RoutesCrossTheRiverOnlyOnBridgesTheForceMayUse)
{
    const Bridge* bridge = PlaceBridge(600, 1); // force 1's own
    Terrain().RebuildBridgeGraph();
    const Vector2 mid = (bridge->mEndA + bridge->mEndB) * 0.5f;
    const Vector2 south(1000, 800);
    const Vector2 behindHole(1500, 2700); // the way from the bridge turns round the hole
    // The goal's route is searched from the goal, then turned round.
    Polygon toGoal;
    ASSERT_TRUE(Terrain().FindLandPath(behindHole, bridge->mEndB, toGoal, false));
    ASSERT_GT(toGoal.GetPointCount(), 2);
    toGoal.Reverse();
    std::vector<Vector2> across{south, bridge->mEndA, mid, bridge->mEndB};
    for (int k = 1; k < toGoal.GetPointCount(); ++k)
        across.push_back(toGoal.GetPoint(k));

    const std::string before = Snapshot();
    struct Query {
        const char* name;
        Vector2 start, goal;
        int32_t force;
        bool found;
        bool crosses;
    };
    const Query queries[] = {
        {"own force", south, behindHole, 1, true, true},
        {"another force", south, behindHole, 2, false, false},
        {"no force", south, behindHole, 0, false, false},
        {"past the four forces", south, behindHole, 5, false, false},
        {"another force setting out from the bridge", Vector2(600, 1450), behindHole, 2, true, true},
        {"another force sent onto the bridge", south, Vector2(600, 1550), 2, true, true},
        {"another force on one island", Vector2(200, 2000), behindHole, 2, true, false},
    };
    for (const Query& q : queries) {
        Polygon path;
        EXPECT_EQ(Terrain().FindPath(q.start, q.goal, path, false, q.force), q.found) << q.name;
        ASSERT_GT(path.GetPointCount(), 0) << q.name;
        EXPECT_EQ(path.GetPoint(0), q.start) << q.name;
        EXPECT_EQ(CrossesRiverNear(path, 600), q.crosses) << q.name;
        EXPECT_EQ(Snapshot(), before) << q.name;
    }
    Polygon path;
    ASSERT_TRUE(Terrain().FindPath(south, behindHole, path, false, 1));
    EXPECT_EQ(Points(path), across);
    EXPECT_NEAR(path.GetLength(),
                toGoal.GetLength() + (south - bridge->mEndA).Length() + (bridge->mEndB - bridge->mEndA).Length(), 0.5f);
}

// Whether a way across a bridge is found or not, the path is the one the planner gives when it
// first searches the land alone: a way that no bridge gives ends where the legal-area search
// stops, and a goal on the start's island is reached over land. Starts and goals on either
// island, in the river and in the hole, with and without a bridge the force may use.
TEST_F(PathPlannerTest, WithoutAWayAcrossThePathIsWhatTheLandSearchLeaves)
{
    struct Query {
        const char* name;
        Vector2 start, goal;
        int32_t force;
        bool bridge;
        bool found;
    };
    const Vector2 south(1000, 800);
    const Query queries[] = {
        {"across without a bridge", south, Vector2(1500, 2700), 1, false, false},
        {"across on a bridge of another force", south, Vector2(1500, 2700), 2, true, false},
        {"from the north into the south", Vector2(2000, 2000), Vector2(300, 300), 3, true, false},
        {"into the hole across the river", south, Vector2(1500, 2400), 4, true, false},
        {"into the river", south, Vector2(1500, 1500), 2, true, true},
        {"from the river", Vector2(1500, 1500), Vector2(1500, 2700), 2, true, false},
        {"along the south island", Vector2(200, 200), Vector2(2800, 1300), 1, true, true},
        {"along the north island past the hole", Vector2(1500, 2000), Vector2(1500, 2800), 1, true, true},
    };
    for (const Query& q : queries) {
        mBridges.clear();
        if (q.bridge)
            PlaceBridge(600, 1);
        Terrain().RebuildBridgeGraph();
        Vector2 target;
        Terrain().AdjustPathPoint(q.goal, target);
        Polygon land;
        const bool reached = Terrain().FindLandPath(q.start, target, land, false);
        Polygon path;
        EXPECT_EQ(Terrain().FindPath(q.start, q.goal, path, false, q.force), q.found) << q.name;
        EXPECT_EQ(reached, q.found) << q.name;
        EXPECT_EQ(Points(path), Points(land)) << q.name;
        EXPECT_EQ(path.GetLength(), land.GetLength()) << q.name;
        EXPECT_FALSE(CrossesRiverNear(path, 600)) << q.name;
    }
}

TEST_F(PathPlannerTest, TheShorterCrossingIsTakenAndAnEmptiedEntryIsSkipped)
{
    PlaceBridge(600);
    PlaceBridge(2400);
    Terrain().RebuildBridgeGraph();
    const std::string before = Snapshot();
    Polygon path;
    ASSERT_TRUE(Terrain().FindPath(Vector2(2600, 800), Vector2(2600, 2000), path, false, 3));
    EXPECT_TRUE(CrossesRiverNear(path, 2400));
    EXPECT_FALSE(CrossesRiverNear(path, 600));
    EXPECT_EQ(Snapshot(), before);

    // The object manager deletes the east bridge: its entry empties, its node numbers stay.
    mBridges[1].reset();
    ASSERT_EQ(Terrain().GetBridges()[1], nullptr);
    ASSERT_TRUE(Terrain().FindPath(Vector2(2600, 800), Vector2(2600, 2000), path, false, 3));
    EXPECT_TRUE(CrossesRiverNear(path, 600));
    EXPECT_EQ(Terrain().GetBridgeNodeCount(), 6);
    mBridges[0].reset();
    EXPECT_FALSE(Terrain().FindPath(Vector2(2600, 800), Vector2(2600, 2000), path, false, 3));
    Terrain().RebuildBridgeGraph();
    EXPECT_EQ(Terrain().GetBridgeNodeCount(), 6);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Terrain().GetBridgeNodes()[i].EdgeCount(), 0) << i;
}

TEST_F(PathPlannerTest, StartAndGoalOnOneBridgeGiveTheStartAndTheGoalOnTheCentreLine)
{
    const Bridge* bridge = PlaceBridge(600);
    Terrain().RebuildBridgeGraph();
    const std::string before = Snapshot();
    Polygon path;
    ASSERT_TRUE(Terrain().FindPath(Vector2(603, 1450), Vector2(596, 1560), path, false, 4));
    const float x = bridge->mEndA.x;
    EXPECT_EQ(path.GetPointCount(), 2);
    EXPECT_EQ(path.GetPoint(0), Vector2(603, 1450));
    EXPECT_NEAR(path.GetPoint(1).x, x, 1e-3f);
    EXPECT_NEAR(path.GetPoint(1).y, 1560.0f, 1e-3f);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PathPlannerTest, GoalsAreMovedOutOfHolesOntoCentreLinesAndIntoTheLand)
{
    PlaceBridge(600);
    // The side's corners move 20 along their bisectors: the side itself moves 20 / sqrt 2 out.
    const float out20 = 20.0f * std::sqrt(0.5f);
    struct Case {
        const char* name;
        Vector2 point, adjusted;
    };
    const Case cases[] = {
        {"in the hole, nearest its north side", Vector2(1500, 2480), Vector2(1500, 2500 + out20)},
        {"in the hole, nearest its west side", Vector2(1310, 2400), Vector2(1300 - out20, 2400)},
        {"on the land", Vector2(1000, 800), Vector2(1000, 800)},
        {"on the bridge", Vector2(607, 1500), Vector2(600, 1500)},
        {"in the river", Vector2(1500, 1450), Vector2(1500, kRiverSouth - out20)},
    };
    for (const Case& c : cases) {
        Vector2 out;
        Terrain().AdjustPathPoint(c.point, out);
        EXPECT_NEAR(out.x, c.adjusted.x, 1e-2f) << c.name;
        EXPECT_NEAR(out.y, c.adjusted.y, 1e-2f) << c.name;
    }
    Polygon path;
    EXPECT_TRUE(Terrain().FindPath(Vector2(1500, 2000), Vector2(1500, 2480), path, false, 1));
    EXPECT_NEAR(path.GetPoint(path.GetPointCount() - 1).y, 2500 + out20, 1e-2f);
    EXPECT_FLOAT_EQ(path.GetPoint(path.GetPointCount() - 1).x, 1500);
}

TEST_F(PathPlannerTest, ABridgeWhoseEndsCoincideGivesThePointItself)
{
    Bridge bridge;
    bridge.mPosition = Vector3(600, 1500, 0);
    bridge.mEndA = bridge.mEndB = bridge.mCentre = Vector2(600, 1500);
    bridge.mBoxMin = Vector3(-10, -10, 0);
    bridge.mBoxMax = Vector3(10, 10, 0);
    Terrain().AddBridge(&bridge);
    ASSERT_EQ(Terrain().FindBridgeAt(Vector3(600, 1500, 0)), &bridge);
    Vector2 out;
    Terrain().AdjustPathPoint(Vector2(600, 1500), out);
    EXPECT_EQ(out, Vector2(600, 1500));
}

TEST_F(PathPlannerTest, PointsThatAreNotFiniteGiveFalseAndTheStart)
{
    PlaceBridge(600);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string before = Snapshot();
    const Vector2 cases[][2] = {
        {Vector2(1000, 800), Vector2(nan, 2000)},
        {Vector2(1000, 800), Vector2(2000, -inf)},
        {Vector2(inf, 800), Vector2(1000, 2000)},
    };
    for (bool air : {false, true}) {
        for (const auto& c : cases) {
            Polygon path;
            EXPECT_FALSE(Terrain().FindPath(c[0], c[1], path, air, 1));
            ASSERT_EQ(path.GetPointCount(), 1);
            EXPECT_EQ(path.GetPoint(0).y, c[0].y);
        }
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PathPlannerTest, AirRoutesIgnoreBridgesAndRoads)
{
    PlaceBridge(1000);
    Terrain().RebuildBridgeGraph();
    AddRoad({Vector2(1020, 500), Vector2(1020, 1300)});
    const std::string before = Snapshot();
    Polygon path;
    ASSERT_TRUE(Terrain().FindPath(Vector2(1000, 800), Vector2(1000, 2000), path, true, 1));
    EXPECT_EQ(Points(path), (std::vector<Vector2>{Vector2(1000, 800), Vector2(1000, 2000)}));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PathPlannerTest, WithoutBridgesAFoundRouteIsDrawnOntoTheRoads)
{
    AddRoad({Vector2(200, 300), Vector2(200, 1300), Vector2(1200, 1300)});
    Polygon path;
    ASSERT_TRUE(Terrain().FindPath(Vector2(230, 350), Vector2(1150, 1270), path, false, 1));
    ASSERT_GT(path.GetPointCount(), 3);
    EXPECT_EQ(path.GetPoint(0), Vector2(230, 350));
    EXPECT_EQ(path.GetPoint(path.GetPointCount() - 1), Vector2(1150, 1270));
    for (int k = 1; k + 1 < path.GetPointCount(); ++k)
        EXPECT_TRUE(mRoads[0]->IsPointNear(path.GetPoint(k))) << k << ' ' << path.GetPoint(k);
    // Unreachable (the other island, no bridge): false and no refinement.
    EXPECT_FALSE(Terrain().FindPath(Vector2(230, 350), Vector2(230, 2000), path, false, 1));
}

TEST_F(PathPlannerTest, MessageThirteenComputesBothSetsPlacesTheBridgesAndBuildsTheGraph)
{
    gTestGame.mBattle.mTerrain.reset();
    LoadMap(false);
    ASSERT_EQ(Terrain().GetLandContainment().GetRegionCount(), 0);
    ASSERT_EQ(Terrain().GetAirContainment().GetRegionCount(), 0);
    gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    for (float x : {600.0f, 2400.0f}) {
        std::unique_ptr<Bridge> bridge = MakeBridge(x, 0);
        bridge->mId = ObjectId(int(x));
        bridge->Register();
        ASSERT_TRUE(bridge->mRegistered);
        bridge.release(); // the object manager's
    }
    std::unique_ptr<Bridge> idle = MakeBridge(1500, 0);
    idle->mId = 7;
    idle->mActive = false;
    idle->Register();
    idle.release();

    Router router;
    router.HandleGameMessage(GameSymbol::kPreparePathfinding, MessageArg(), MessageArg());
    EXPECT_EQ(Terrain().GetLandContainment().GetRegionCount(), 2);
    EXPECT_EQ(Terrain().GetAirContainment().GetRegionCount(), 1);
    ASSERT_EQ(Terrain().GetBridges().size(), 2u);
    EXPECT_EQ(Terrain().GetBridgeNodeCount(), 6);
    EXPECT_NE(Terrain().GetBridges()[1]->FindStoredPath(0), nullptr);
    EXPECT_FALSE(Logged("[PATHFINDING]"));
    Polygon path;
    EXPECT_TRUE(Terrain().FindPath(Vector2(2600, 800), Vector2(2600, 2000), path, false, 2));

    // The object manager goes first at unload: every entry empties, nothing dangles.
    gTestGame.mBattle.mObjectManager.reset();
    EXPECT_EQ(Terrain().GetBridges()[0], nullptr);
    EXPECT_FALSE(Terrain().FindPath(Vector2(2600, 800), Vector2(2600, 2000), path, false, 2));
}

// What the planner gave for 400 seeded queries on a map with holes on both islands, an island
// that no bridge reaches and three bridges of different owners, before its searches were made
// faster: the same results, points and lengths to the bit.
TEST_F(PathPlannerTest, SeededQueriesGiveTheRoutesTheyAlwaysGave)
{
    gTestGame.mBattle.mTerrain.reset();
    quadrantwriter::Options options;
    options.land.AddPolygon(quadrantwriter::Square(100, 100, 2900, kRiverSouth));
    options.land.AddPolygon(quadrantwriter::Square(100, kRiverNorth, 2300, 2900));
    options.land.AddPolygon(quadrantwriter::Square(2500, kRiverNorth, 2900, 2900));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 7; ++column) {
            const float x = 250.0f + float(column) * 380.0f + float(row % 2) * 60.0f;
            const float y = 250.0f + float(row) * 380.0f;
            options.land.AddPolygon(quadrantwriter::Square(x, y, x + 120.0f + float(column % 3) * 30.0f, y + 150.0f));
        }
    for (int column = 0; column < 4; ++column) {
        const float x = 300.0f + float(column) * 480.0f;
        options.land.AddPolygon(quadrantwriter::Square(x, 2000, x + 200.0f, 2200));
    }
    ASSERT_TRUE(options.land.Compute());
    options.air.AddPolygon(quadrantwriter::Square(10, 10, 3060, 3060));
    ASSERT_TRUE(options.air.Compute());
    gTestGame.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    ASSERT_TRUE(gTestGame.mBattle.mTerrain->Load(WriteTerrain("holes.tgf", options).c_str(), {}, 0, 0));
    PlaceBridge(400, 0);
    PlaceBridge(1150, 1);
    PlaceBridge(1900, 2);
    Terrain().RebuildBridgeGraph();
    ASSERT_EQ(Terrain().GetBridges().size(), 3u);
    AddRoad({Vector2(200, 300), Vector2(200, 1300), Vector2(1200, 1300)});
    const std::string before = Snapshot();

    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](uint32_t word) {
        for (int k = 0; k < 4; ++k) {
            hash ^= (word >> (8 * k)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    std::mt19937 rng(2051);
    auto uniform = [&rng](float low, float high) { return std::uniform_real_distribution<float>(low, high)(rng); };
    // A point drawn y first, in sequence: the order of two draws inside one call is up to the compiler.
    auto point = [&uniform](float xLow, float xHigh, float yLow, float yHigh) {
        const float y = uniform(yLow, yHigh);
        return Vector2(uniform(xLow, xHigh), y);
    };
    int found = 0;
    int across = 0;
    for (int query = 0; query < 400; ++query) {
        const Vector2 start = point(150, 2850, 150, kRiverSouth - 20);
        Vector2 goal;
        switch (query % 5) {
        case 0: goal = start + point(-90, 90, -90, 90); break;           // short
        case 1: goal = point(150, 2850, 150, kRiverSouth - 20); break;   // same island
        case 2: goal = point(150, 2250, kRiverNorth + 20, 2850); break;  // across
        case 3: goal = point(2550, 2850, kRiverNorth + 20, 2850); break; // no bridge
        default: goal = point(0, 3000, 0, 3000); break;                  // anywhere
        }
        const int32_t force = 1 + int32_t(rng() % 4);
        Polygon path;
        const bool result = Terrain().FindPath(start, goal, path, false, force);
        found += result ? 1 : 0;
        across += result && path.GetPoint(path.GetPointCount() - 1).y > kRiverNorth ? 1 : 0;
        mix(result ? 1u : 0u);
        mix(uint32_t(path.GetPointCount()));
        for (int k = 0; k < path.GetPointCount(); ++k) {
            mix(std::bit_cast<uint32_t>(path.GetPoint(k).x));
            mix(std::bit_cast<uint32_t>(path.GetPoint(k).y));
        }
        mix(std::bit_cast<uint32_t>(path.GetLength()));

        // The routes to the bridge ends, as the planner asks for them, against the reference.
        for (const Bridge* bridge : Terrain().GetBridges()) {
            for (const Vector2& end : {bridge->mEndA, bridge->mEndB}) {
                Polygon route;
                Polygon expected;
                const bool routed = Terrain().FindLandPath(start, end, route, false);
                ASSERT_EQ(routed, reference::FindLegalAreaPath(Terrain().GetLandContainment(), start, end, expected))
                    << "query " << query;
                ASSERT_EQ(Points(route), Points(expected)) << "query " << query;
                ASSERT_EQ(route.GetLength(), expected.GetLength()) << "query " << query;
            }
        }
    }
    EXPECT_EQ(Snapshot(), before);
    // Every kind of query met: found and not, across the river and not.
    EXPECT_GT(found, 150);
    EXPECT_LT(found, 400);
    EXPECT_GT(across, 40);
    EXPECT_EQ(hash, 0xa6d6e060fb6bfc5ull) << std::hex << hash;
}

// Ways whose float lengths tie or differ by an ulp. The start lies on the line through two
// bridges' south ends, beyond the east one, whose bridge leads only to an island of its own: the
// straight route to the west bridge and the way that turns at the east bridge's end differ by
// no more than the table square root's rounding, and each falls short of the straight distance.
// A lower bound on a route that rounded up to that distance would keep the straight route out
// of the search; the way is the one the search gives with every route's length, a tie going to
// the node settled first, the west end.
TEST_F(PathPlannerTest, RoutesWithinRoundingOfEachOtherGiveTheWayOfTheExactLengths)
{
    gTestGame.mBattle.mTerrain.reset();
    quadrantwriter::Options options;
    options.land.AddPolygon(quadrantwriter::Square(100, 100, 2900, kRiverSouth));
    options.land.AddPolygon(quadrantwriter::Square(100, kRiverNorth, 2300, 2900));
    options.land.AddPolygon(quadrantwriter::Square(2500, kRiverNorth, 2900, 2900));
    ASSERT_TRUE(options.land.Compute());
    options.air.AddPolygon(quadrantwriter::Square(10, 10, 3060, 3060));
    ASSERT_TRUE(options.air.Compute());
    gTestGame.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    ASSERT_TRUE(gTestGame.mBattle.mTerrain->Load(WriteTerrain("ties.tgf", options).c_str(), {}, 0, 0));
    const Bridge* west = PlaceBridge(1000, 0);
    const Bridge* east = PlaceBridge(2700, 0);
    Terrain().RebuildBridgeGraph();
    ASSERT_EQ(Terrain().GetBridges().size(), 2u);
    ASSERT_EQ(west->mEndA.y, east->mEndA.y);

    const Vector2 goal(1000, 2200);
    Polygon goalRoute;
    ASSERT_TRUE(Terrain().FindLandPath(goal, west->mEndB, goalRoute, false));
    const float half = FastSqrt((west->mEndA - west->mEndB).LengthSquared()) / 2.0f;
    // The west south end's distance from the goal, summed as the search sums it.
    const float atWest = goalRoute.GetLength() + half + half;
    int ties = 0;
    int turns = 0;
    const float kStartX[] = {2750, 2760, 2780, 2800, 2850, 2875};
    for (const float x : kStartX) {
        const Vector2 start(x, west->mEndA.y);
        Polygon direct;
        Polygon first;
        Polygon along;
        ASSERT_TRUE(Terrain().FindLandPath(start, west->mEndA, direct, false));
        ASSERT_TRUE(Terrain().FindLandPath(start, east->mEndA, first, false));
        ASSERT_TRUE(Terrain().FindLandPath(west->mEndA, east->mEndA, along, false));
        // Both ways fall short of the straight distance, by less than a rounding allowance.
        ASSERT_LT(direct.GetLength(), x - 1000.0f) << x;
        ASSERT_LT(along.GetLength() + first.GetLength(), x - 1000.0f) << x;
        const float straightWay = atWest + direct.GetLength();
        const float turningWay = atWest + along.GetLength() + first.GetLength();
        const bool turning = turningWay < straightWay;
        ties += turningWay == straightWay ? 1 : 0;
        turns += turning ? 1 : 0;

        Polygon path;
        ASSERT_TRUE(Terrain().FindPath(start, goal, path, false, 1)) << x;
        const std::vector<Vector2> points = Points(path);
        ASSERT_GE(points.size(), 4u) << x;
        EXPECT_EQ(points[0], start) << x;
        EXPECT_EQ(points[1], turning ? east->mEndA : west->mEndA) << x;
        EXPECT_EQ(points[turning ? 2 : 1], west->mEndA) << x;
        EXPECT_TRUE(CrossesRiverNear(path, 1000)) << x;
        EXPECT_EQ(points.back(), goal) << x;

        // The other way round, the routes are the goal's, searched from their far ends: the
        // turn's sum starts at the goal.
        const bool turningBack = first.GetLength() + along.GetLength() < direct.GetLength();
        ties += first.GetLength() + along.GetLength() == direct.GetLength() ? 1 : 0;
        turns += turningBack ? 1 : 0;
        Polygon back;
        ASSERT_TRUE(Terrain().FindPath(goal, start, back, false, 1)) << x;
        const std::vector<Vector2> backPoints = Points(back);
        ASSERT_GE(backPoints.size(), 4u) << x;
        EXPECT_EQ(backPoints.back(), start) << x;
        EXPECT_EQ(backPoints[backPoints.size() - 2], turningBack ? east->mEndA : west->mEndA) << x;
        EXPECT_EQ(backPoints[backPoints.size() - (turningBack ? 3 : 2)], west->mEndA) << x;
        EXPECT_TRUE(CrossesRiverNear(back, 1000)) << x;
    }
    // Exact ties met, and ways won by the turn.
    EXPECT_GT(ties, 0);
    EXPECT_GT(turns, 0);
}

// A random point, y drawn before x: the order the pinned routes below were drawn in. The arguments
// of one call are evaluated in no set order, and compilers differ in the one they take.
template <typename Uniform>
Vector2 Drawn(Uniform& uniform, float xLow, float xHigh, float yLow, float yHigh)
{
    const float y = uniform(yLow, yHigh);
    const float x = uniform(xLow, xHigh);
    return Vector2(x, y);
}

// Bridges of every owner laid and lifted between queries, starts and goals on bridge decks, in
// holes and on an island no bridge reaches: the routes the planner gave when it looked for every
// route to a bridge end before searching, to the bit.
TEST_F(PathPlannerTest, BridgesLaidAndLiftedBetweenQueriesGiveTheRoutesTheyAlwaysGave)
{
    gTestGame.mBattle.mTerrain.reset();
    quadrantwriter::Options options;
    options.land.AddPolygon(quadrantwriter::Square(100, 100, 2900, kRiverSouth));
    options.land.AddPolygon(quadrantwriter::Square(100, kRiverNorth, 2300, 2900));
    options.land.AddPolygon(quadrantwriter::Square(2500, kRiverNorth, 2900, 2900));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 8; ++column) {
            const float x = 200.0f + float(column) * 330.0f + float(row % 2) * 90.0f;
            const float y = 300.0f + float(row) * 330.0f;
            options.land.AddPolygon(quadrantwriter::Square(x, y, x + 100.0f + float(column % 4) * 25.0f, y + 120.0f));
        }
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 5; ++column) {
            const float x = 250.0f + float(column) * 400.0f + float(row) * 150.0f;
            const float y = 1850.0f + float(row) * 450.0f;
            options.land.AddPolygon(quadrantwriter::Square(x, y, x + 180.0f, y + 160.0f));
        }
    ASSERT_TRUE(options.land.Compute());
    options.air.AddPolygon(quadrantwriter::Square(10, 10, 3060, 3060));
    ASSERT_TRUE(options.air.Compute());
    gTestGame.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    ASSERT_TRUE(gTestGame.mBattle.mTerrain->Load(WriteTerrain("laid.tgf", options).c_str(), {}, 0, 0));
    const float kBridgeX[] = {250, 650, 1000, 1350, 1750, 2100};
    for (int k = 0; k < 6; ++k)
        PlaceBridge(kBridgeX[k], k % 5);
    Terrain().RebuildBridgeGraph();
    ASSERT_EQ(Terrain().GetBridges().size(), 6u);

    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](uint32_t word) {
        for (int k = 0; k < 4; ++k) {
            hash ^= (word >> (8 * k)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    std::mt19937 rng(5107);
    auto uniform = [&rng](float low, float high) { return std::uniform_real_distribution<float>(low, high)(rng); };
    // A point on the deck of a bridge still in the list.
    auto onDeck = [&]() {
        std::vector<const Bridge*> laid;
        for (const Bridge* bridge : Terrain().GetBridges())
            if (bridge != nullptr)
                laid.push_back(bridge);
        const Bridge* bridge = laid[rng() % laid.size()];
        const float y = uniform(kRiverSouth + 10, kRiverNorth - 10); // y first, as Drawn does
        return Vector2(bridge->mPosition.x + uniform(-4, 4), y);
    };
    int found = 0;
    int across = 0;
    for (int phase = 0; phase < 4; ++phase) {
        switch (phase) {
        case 1: // two lifted: their entries empty
            mBridges[2].reset();
            mBridges[4].reset();
            break;
        case 2: // two laid: they join the graph at once; another force learns of one
            PlaceBridge(850, 0);
            PlaceBridge(1550, 2);
            mBridges[1]->SetKnownTo(3, true);
            break;
        case 3: // built again without the first
            mBridges[0].reset();
            Terrain().RebuildBridgeGraph();
            break;
        default: break;
        }
        const std::string before = Snapshot();
        for (int query = 0; query < 60; ++query) {
            Vector2 start = Drawn(uniform, 150, 2850, 150, kRiverSouth - 20);
            if (query % 7 == 3)
                start = onDeck();
            Vector2 goal;
            switch (query % 6) {
            case 0: goal = Drawn(uniform, 150, 2250, kRiverNorth + 20, 2850); break; // across
            case 1: goal = Drawn(uniform, 150, 2250, kRiverNorth + 20, 2850); break;
            case 2: goal = onDeck(); break;
            case 3: goal = Drawn(uniform, 2550, 2850, kRiverNorth + 20, 2850); break; // no bridge
            case 4: goal = Drawn(uniform, 150, 2850, 150, kRiverSouth - 20); break;   // same island
            default: goal = Drawn(uniform, 0, 3000, 0, 3000); break;                  // anywhere
            }
            const int32_t force = 1 + int32_t(rng() % 4);
            Polygon path;
            const bool result = Terrain().FindPath(start, goal, path, false, force);
            found += result ? 1 : 0;
            across += result && path.GetPoint(path.GetPointCount() - 1).y > kRiverNorth ? 1 : 0;
            mix(result ? 1u : 0u);
            mix(uint32_t(path.GetPointCount()));
            for (int k = 0; k < path.GetPointCount(); ++k) {
                mix(std::bit_cast<uint32_t>(path.GetPoint(k).x));
                mix(std::bit_cast<uint32_t>(path.GetPoint(k).y));
            }
            mix(std::bit_cast<uint32_t>(path.GetLength()));
        }
        EXPECT_EQ(Snapshot(), before) << "phase " << phase;
    }
    EXPECT_GT(found, 120);
    EXPECT_LT(found, 240);
    EXPECT_GT(across, 60);
    EXPECT_EQ(hash, 0xdb49b4627b49fddcull) << std::hex << hash;
}

} // namespace
