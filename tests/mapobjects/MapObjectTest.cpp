// Forests, structures, swamps, junctions, roads and the strip builder on the tiny map, headless.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <utility>

#include "core/ContainmentInfo.h"
#include "core/MathConstants.h"
#include "mapobjects/Forest.h"
#include "mapobjects/R_Road.h"
#include "mapobjects/R_RoadGeometry.h"
#include "mapobjects/RoadJunction.h"
#include "mapobjects/Structure.h"
#include "mapobjects/Swamp.h"
#include "tests/mapobjects/MapObjectWorld.h"
#include "tests/world/RoadRecord.h"

namespace {

using Writer = WorldFileWriter;

// Checks how map objects turn a file record into geometry and what they leave in the terrain.
// Records are written with y counted from the map's other edge, read into an object, and then
// given their resource step, which enters obstacles, swamps and roads in the terrain that all
// objects of a test share. Counts are therefore compared with a baseline taken beforehand, and the
// resource step is often run twice to show that it enters things once. Junctions must be placed
// before a road attaches to them. The strip tests go past the objects and call the geometry
// builder directly.
class MapObjectsTest : public MapObjectTest {
protected:
    // A forest whose outline, in map coordinates (y already turned over), is the given ring.
    static WorldRecord ForestRecord(const std::vector<Vector2>& ring)
    {
        // The record's own position is the ring's first corner, so the ring must not be empty.
        // Reading turns y over again, so a corner meant for map y 1000 is written as kExtent -
        // 1000.
        WorldRecord record = Writer::VisibleRecord(ring[0].x, kExtent - ring[0].y);
        std::vector<RecordPoint> points;
        // Starts at 1 because corner 0 is already the record's position; writing it again would
        // repeat that corner in the outline.
        for (size_t i = 1; i < ring.size(); ++i)
            points.push_back({ring[i].x, kExtent - ring[i].y});
        record.mTail = Writer::ForestTail(points);
        return record;
    }
    static std::vector<Vector2> Square(float x0, float y0, float side)
    {
        // The corners run around the square and the first is not repeated at the end; the closing
        // edge is left to the reader of the outline.
        return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    }
    static RoadJunction* PlaceJunction(float x, float y, float headingDegrees, float size = 64.0f)
    {
        WorldRecord record = Writer::VisibleRecord(x, kExtent - y);
        record.mHeadingDegrees = headingDegrees;
        // Junctions and roads draw from one counter, so no two objects placed by these helpers
        // share an id.
        record.mId = sNextId++;
        record.mTail = Writer::JunctionTail(size, {"one", "two", "three", "four"});
        return Place<RoadJunction>(record, "RoadJunction");
    }
    // The line is in map coordinates; its first point becomes the road's start and its last the
    // end, which attach to junctions by different rules.
    static R_Road* PlaceRoad(const std::vector<Vector2>& line, float width = 20.0f)
    {
        WorldRecord record = RoadRecord(line, width);
        record.mId = sNextId++;
        return Place<R_Road>(record, "R_Road");
    }
    // One counter for the whole process: it is not set back between tests, so a test must not rely
    // on a particular id.
    static inline uint32_t sNextId = 100;
};

float Length(const Vector2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// ---- Forest ----

TEST_F(MapObjectsTest, ASquareForestOnCellLinesGetsEightByEightJitteredTrees)
{
    auto forest = Read<Forest>(ForestRecord(Square(1000, 1000, 500)));
    ASSERT_NE(forest, nullptr);
    const auto& trees = forest->GetTrees();
    ASSERT_EQ(trees.size(), 64u);
    std::set<std::pair<int, int>> cells;
    for (const Vector3& tree : trees) {
        const float c = std::round(tree.x / 50.0f), r = std::round(tree.y / 50.0f);
        EXPECT_LT(std::fabs(tree.x - c * 50.0f), 20.0f);
        EXPECT_LT(std::fabs(tree.y - r * 50.0f), 20.0f);
        EXPECT_GE(c, 21.0f);
        EXPECT_LE(c, 28.0f);
        EXPECT_GE(r, 21.0f);
        EXPECT_LE(r, 28.0f);
        cells.emplace(int(c), int(r));
    }
    // 64 different cells for 64 trees in an 8 x 8 range means exactly one tree for each cell.
    EXPECT_EQ(cells.size(), 64u);
    // The same outline, in another forest or another load, gives the same trees.
    auto twin = Read<Forest>(ForestRecord(Square(1000, 1000, 500)));
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->GetTrees(), trees);
    // Narrower than three cells: no tree.
    auto strip = Read<Forest>(ForestRecord({{1000, 1000}, {1120, 1000}, {1120, 1500}, {1000, 1500}}));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->GetTrees().empty());
}

TEST_F(MapObjectsTest, AHugeForestOutlineScansOnlyTheMap)
{
    auto forest = Read<Forest>(ForestRecord({{-1e9f, -1e9f}, {1e9f, -1e9f}, {1e9f, 1e9f}, {-1e9f, 1e9f}}));
    ASSERT_NE(forest, nullptr);
    // The most grid lines that fit along one side of the map, so its square bounds the trees. The
    // outline itself spans 2e9 units, or 40 million cells a side, and a scan not limited to the
    // map would take far too long.
    const size_t cells = size_t(kExtent / 50.0f) + 1;
    EXPECT_GT(forest->GetTrees().size(), 0u);
    EXPECT_LE(forest->GetTrees().size(), cells * cells);
}

TEST_F(MapObjectsTest, TreesStandOnTheSurfaceAndOnLakeBedsUnderTheWater)
{
    struct Case {
        const char* name;
        float surface;
        float z;
    };
    // On dry ground a tree stands 1 below the surface, 50 giving 49. Under water its height is
    // taken from the water level, 3.5 below it, and the bed's own -100 does not enter the result.
    const Case cases[] = {{"dry ground", 50.0f, 49.0f}, {"lake bed", -100.0f, kWater - 3.5f}};
    for (const Case& c : cases) {
        UsePlane(c.surface, 0.0f);
        auto forest = Read<Forest>(ForestRecord(Square(1000, 1000, 500)));
        ASSERT_NE(forest, nullptr);
        // The heights are looked at only after the resource step, which is run here without any
        // resource text: a forest with no tree kinds still has its trees placed on the ground.
        forest->ReadResources(nullptr);
        for (const Vector3& tree : forest->GetTrees())
            ASSERT_FLOAT_EQ(tree.z, c.z) << c.name;
    }
}

TEST_F(MapObjectsTest, ForestOutlinesInsideTheLegalAreasBecomeObstaclesOnce)
{
    // Baselines for both planners' areas. A forest is expected to block ground and air alike, so
    // the two counts rise together.
    const int land = LandCount(), air = AirCount();
    struct Case {
        const char* name;
        std::vector<Vector2> ring;
        int added;
    };
    const Case cases[] = {
        {"inside", Square(1000, 1000, 500), 1},
        {"wholly outside", Square(0, 0, 60), 0},
        // Two distinct corners make no area for the planner.
        {"degenerate", {{1000, 1000}, {1500, 1000}, {1000, 1000}}, 0},
    };
    // Adds up over the cases because an obstacle stays in the terrain after its forest is
    // destroyed at the end of each round: the last two cases still expect the one polygon of the
    // first.
    int expected = 0;
    for (const Case& c : cases) {
        auto forest = Read<Forest>(ForestRecord(c.ring));
        ASSERT_NE(forest, nullptr) << c.name;
        forest->ReadResources(nullptr);
        // The second call must add nothing, or the first case would count two polygons.
        forest->ReadResources(nullptr);
        expected += c.added;
        EXPECT_EQ(LandCount(), land + expected) << c.name;
        EXPECT_EQ(AirCount(), air + expected) << c.name;
    }
    // Polygons are numbered from 0, so the count taken before the forests is the index of the
    // first one added.
    const Polygon& added = Terrain().GetLandContainment().GetPolygon(land);
    EXPECT_EQ(added.GetMin(), Vector2(1000, 1000));
    EXPECT_EQ(added.GetMax(), Vector2(1500, 1500));
}

TEST_F(MapObjectsTest, ForestResourceLinesAreCheckedBeforeAnyKitIsLookedFor)
{
    Forest forest;
    // None of the four lines may yield a kind. The first must drop out without any log entry
    // naming its kit, while the third is refused by name; the last gives no kit at all.
    std::istringstream text("TREE 3 far.kit\nbush 0 x\ntree 0 ..\\..\\secret\ntree 1");
    forest.ReadTreeKinds(text);
    EXPECT_EQ(forest.GetKindCount(), 0);
    // The logged name has the Models/ folder put in front and its backslashes turned into slashes,
    // so the check is made on the finished path and not on the text as written.
    EXPECT_TRUE(Logged("Forest::ReadResources() -- refused kit name \"Models/../../secret\""));
    EXPECT_FALSE(Logged("far.kit"));
}

// ---- Structure ----

TEST_F(MapObjectsTest, BlockingStructuresCutFootprintsSizedByTheirHeight)
{
    struct Case {
        const char* name;
        uint32_t flags;
        float height;
        int land, air;
    };
    // Obstacles and movers both block. The ground is cut at either height, but the air only above
    // 25: exactly 25 leaves it open and 25.5 closes it. Being merely collidable cuts nothing, even
    // at a height of 30.
    const Case cases[] = {
        {"not blocking", PhysicalObject::kCollidable, 30.0f, 0, 0},
        {"25 tall", PhysicalObject::kObstacle, 25.0f, 1, 0},
        {"25.5 tall", PhysicalObject::kObstacle, 25.5f, 1, 1},
        {"mover", PhysicalObject::kMover, 25.5f, 1, 1},
    };
    for (const Case& c : cases) {
        const int land = LandCount(), air = AirCount();
        Structure structure;
        structure.mPosition = Vector3(1000, 1000, 0);
        // A quarter turn maps the square box onto itself, so the expected footprint keeps its
        // sides along the axes; the rounding of the turn is why the corners are compared with a
        // tolerance.
        structure.mHeading = kPi / 2.0f;
        structure.mScale = Vector3(1, 1, 1);
        structure.mBoxMin = Vector3(-5, -5, 0);
        structure.mBoxMax = Vector3(5, 5, c.height);
        structure.mCollisionFlags = c.flags;
        structure.ReadResources(nullptr);
        structure.ReadResources(nullptr);
        EXPECT_EQ(LandCount() - land, c.land) << c.name;
        EXPECT_EQ(AirCount() - air, c.air) << c.name;
        if (c.air == 1) {
            const Polygon& ground = Terrain().GetLandContainment().GetPolygon(land);
            const Polygon& sky = Terrain().GetAirContainment().GetPolygon(air);
            // The box reaches 5 from its centre. The ground polygon adds a margin of 10, giving
            // 15, and the air polygon a margin of 60, giving 65.
            for (const auto& [polygon, half] : {std::pair{&ground, 15.0f}, std::pair{&sky, 65.0f}}) {
                EXPECT_NEAR(polygon->GetMin().x, 1000 - half, 1e-3f);
                EXPECT_NEAR(polygon->GetMin().y, 1000 - half, 1e-3f);
                EXPECT_NEAR(polygon->GetMax().x, 1000 + half, 1e-3f);
                EXPECT_NEAR(polygon->GetMax().y, 1000 + half, 1e-3f);
            }
        }
    }
    Structure outside;
    outside.mPosition = Vector3(20, 20, 0);
    outside.mBoxMax = Vector3(5, 5, 50);
    const int land = LandCount();
    outside.ReadResources(nullptr);
    EXPECT_EQ(LandCount(), land);
}

// ---- Swamp ----

TEST_F(MapObjectsTest, SwampOutlinesGetAPointEveryHundredUnitsAndEnterTheListOnce)
{
    const float e = kExtent;
    // The first corner is the record's position, map (100, 100) once y is turned over. With the
    // two absent pairs left out, the outline is a square of side 250 up to (350, 350).
    WorldRecord record = Writer::PlainRecord(100, e - 100);
    // Absent pairs are skipped; the next pair joins the last used point.
    record.mTail = Writer::SwampTail({{350, e - 100}, {-1, 600}, {400, -1}, {350, e - 350}, {100, e - 350}}, 12.0f);
    auto swamp = Read<Swamp>(record);
    ASSERT_NE(swamp, nullptr);
    std::set<std::pair<float, float>> points;
    for (int i = 0; i < swamp->mOutline.GetPointCount(); ++i)
        points.emplace(swamp->mOutline.GetPoint(i).x, swamp->mOutline.GetPoint(i).y);
    // Each side is stepped in hundreds from its first corner, and the rest falls to the last
    // piece: 100, 200, 300, then 350. A side walked downwards gives 350, 250, 150, then 100.
    const std::set<std::pair<float, float>> expected = {{100, 100}, {200, 100}, {300, 100}, {350, 100},
                                                        {350, 200}, {350, 300}, {350, 350}, {250, 350},
                                                        {150, 350}, {100, 350}, {100, 250}, {100, 150}};
    ASSERT_EQ(points.size(), expected.size());
    for (const auto& [x, y] : expected) {
        bool found = false;
        // Points along a side are computed by stepping and may be slightly off, so they are
        // matched within 0.05 instead of comparing the two sets directly.
        for (const auto& [px, py] : points)
            found = found || (std::fabs(px - x) < 0.05f && std::fabs(py - y) < 0.05f);
        EXPECT_TRUE(found) << x << ", " << y;
    }
    // Four sides of three points make 12, and the thirteenth closes the ring. The set above holds
    // only 12, so one point repeats another exactly.
    EXPECT_EQ(swamp->mOutline.GetPointCount(), 13);
    EXPECT_EQ(swamp->GetLevel(), 12.0f);
    swamp->ReadResources(nullptr);
    swamp->ReadResources(nullptr);
    EXPECT_EQ(Terrain().GetSwamps().size(), 1u);
    // Kind 2 is swamp; the point lies inside the square, away from its outline.
    EXPECT_EQ(Terrain().GetGroundKind(Vector3(200, 200, 0)), 2);
}

// ---- Junction ----

TEST_F(MapObjectsTest, ConnectedSidesPickTheMaterialAndTurnOfAJunction)
{
    // The texture layout before any turn. One turn takes (u, v) to (v, 1 - u), so A goes from (0,
    // 0) to (0, 1) and on to (1, 1) with the second; the cases below follow this rule.
    const Vector2 loaded[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}}; // A, D, B, C
    struct Case {
        const char* name;
        std::vector<int> sides;
        int material;
        int turn;
        std::array<Vector2, 4> uv; // A, D, B, C
    };
    // The material goes by how many sides are connected, two sides sharing material 1 whether
    // straight or corner, and the turn by which ones. In the two cases with three sides the turn
    // equals the number of the free side.
    const Case cases[] = {
        {"none", {}, 0, 0, {loaded[0], loaded[1], loaded[2], loaded[3]}},
        {"straight", {0, 2}, 1, 2, {Vector2(1, 1), Vector2(1, 0), Vector2(0, 1), Vector2(0, 0)}},
        {"corner", {0, 1}, 1, 1, {Vector2(0, 1), Vector2(1, 1), Vector2(0, 0), Vector2(1, 0)}},
        {"three", {0, 1, 3}, 2, 2, {Vector2(1, 1), Vector2(1, 0), Vector2(0, 1), Vector2(0, 0)}},
        // Free side 0 after a turned state: back to the loaded layout, not the last turn.
        {"three, free side 0", {1, 2, 3}, 2, 0, {loaded[0], loaded[1], loaded[2], loaded[3]}},
        {"four", {1, 0, 2, 3}, 3, 0, {loaded[0], loaded[1], loaded[2], loaded[3]}},
    };
    for (const Case& c : cases) {
        RoadJunction* junction = PlaceJunction(1000, 1000, 0);
        ASSERT_NE(junction, nullptr);
        junction->ReadResources(nullptr);
        // Sides are marked one by one, and each case passes through the states of fewer sides. The
        // final turn must follow from the loaded layout, not add to the turn of the state before.
        for (int side : c.sides)
            junction->MarkSideConnected(side);
        EXPECT_EQ(junction->GetTurn(), c.turn) << c.name;
        EXPECT_EQ(junction->GetSideMaterial(), junction->GetMaterial(c.material)) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(junction->GetCorners()[size_t(i)].u, c.uv[size_t(i)].x) << c.name << " corner " << i;
            EXPECT_EQ(junction->GetCorners()[size_t(i)].v, c.uv[size_t(i)].y) << c.name << " corner " << i;
        }
        // The corners are checked for height after the draw, where they must lie 0.75 above the
        // ground, slightly higher than the 0.7 of road strips.
        junction->Draw(2);
        EXPECT_EQ(junction->GetCurrentMaterial(), junction->GetMaterial(c.material)) << c.name;
        for (const Vertex& corner : junction->GetCorners())
            EXPECT_FLOAT_EQ(corner.z, kGround + 0.75f) << c.name;
    }
}

TEST_F(MapObjectsTest, ATurnedJunctionPlacesItsCornersByItsHeading)
{
    // Half of the size 64 puts each corner 32 from the centre on both axes. Roads attach at 0.49
    // of the size, 31.36, so their ends lie just inside the junction's edge.
    RoadJunction* junction = PlaceJunction(1000, 1000, 90.0f);
    ASSERT_NE(junction, nullptr);
    // Loaded before the loader turns the position over: corners are already on the map's y.
    const Vector2 expected[4] = {{1032, 968}, {968, 968}, {1032, 1032}, {968, 1032}}; // A, D, B, C
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(junction->GetCorners()[size_t(i)].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(junction->GetCorners()[size_t(i)].y, expected[i].y, 1e-3f) << i;
    }
}

// ---- Road ----

TEST_F(MapObjectsTest, RoadStartsAttachToTurnedSidesWithinAHundredUnits)
{
    const Vector2 centre(1000, 1000);
    const float h = 30.0f * kPi / 180.0f, half = 64.0f * 0.49f;
    const Vector2 along(std::cos(h), std::sin(h));
    // The distance is measured from the junction's centre to the road's start, and the limit
    // itself is excluded: 99 attaches and 100 does not.
    for (const auto& [distance, attached] : {std::pair{99.0f, true}, std::pair{100.0f, false}}) {
        RoadJunction* junction = PlaceJunction(centre.x, centre.y, 30.0f);
        const Vector2 start = centre + along * distance;
        R_Road* road = PlaceRoad({start, start + Vector2(0, 600)});
        ASSERT_NE(road, nullptr);
        road->AttachToJunctions();
        if (attached) {
            // Two points become three: the line now begins on the side, 31.36 from the centre, and
            // its next point is at 62.72 in the same direction, so the road leaves the junction
            // squarely before heading for its far end.
            ASSERT_EQ(road->mCentreLine.size(), 3u);
            EXPECT_LT(Length(road->mCentreLine[0] - (centre + along * half)), 1e-3f);
            EXPECT_LT(Length(road->mCentreLine[1] - (centre + along * (2 * half))), 1e-3f);
            EXPECT_TRUE(junction->IsSideConnected(2));
        } else {
            EXPECT_EQ(road->mCentreLine.size(), 2u);
            EXPECT_EQ(road->mCentreLine[0], start);
            EXPECT_EQ(junction->CountConnectedSides(), 0);
        }
        // Both objects go before the next distance is tried, so that only one junction stands at
        // the centre.
        delete junction;
        delete road;
    }
}

TEST_F(MapObjectsTest, RoadEndsAttachToUnturnedSidesWithinTwoHundredUnits)
{
    RoadJunction* junction = PlaceJunction(1000, 1000, 30.0f);
    // The end lies about 150.3 from the centre, too far for a start but within an end's reach of
    // 200. The start, 600 away, stays free.
    R_Road* road = PlaceRoad({{400, 1000}, {850, 1010}});
    ASSERT_NE(road, nullptr);
    road->AttachToJunctions();
    const float half = 64.0f * 0.49f;
    ASSERT_EQ(road->mCentreLine.size(), 3u);
    // The junction is turned by 30 degrees, yet the end joins straight along x as if it were not.
    // The order mirrors that of a start: the outer point at 937.28 first, then the side at 968.64,
    // which is last in the line.
    EXPECT_LT(Length(road->mCentreLine[1] - Vector2(1000 - 2 * half, 1000)), 1e-3f);
    EXPECT_LT(Length(road->mCentreLine[2] - Vector2(1000 - half, 1000)), 1e-3f);
    EXPECT_TRUE(junction->IsSideConnected(0));
}

TEST_F(MapObjectsTest, ARoadIsNearTheLineItsRecordGaveNotTheLineItDraws)
{
    // Along y = 1000 from x 1000 to 1400: closer than 80 is road, 80 is not.
    R_Road* road = PlaceRoad({{1000, 1000}, {1400, 1000}});
    ASSERT_NE(road, nullptr);
    // The last two cases lie beyond the ends, 79.9 before the start and 80 after the end, so the
    // distance is taken to the segment and not to an endless line.
    const struct {
        Vector2 point;
        bool near;
    } cases[] = {
        {{1200, 1079.9f}, true}, {{1200, 1080}, false},  {{1200, 920.1f}, true},
        {{1200, 920}, false},    {{920.1f, 1000}, true}, {{1480, 1000}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(road->IsPointNear(c.point), c.near) << c.point.x << ' ' << c.point.y;

    // No stored points: no segment, not even at the road's own position.
    R_Road* dot = PlaceRoad({{2000, 2000}});
    ASSERT_NE(dot, nullptr);
    EXPECT_FALSE(dot->IsPointNear(Vector2(2000, 2000)));

    // A start attached to a junction: the drawn line now begins at the junction's side, 31.36
    // from its centre, but the road is still where its record put it.
    PlaceJunction(1000, 2500, 0.0f);
    R_Road* joined = PlaceRoad({{1060, 2500}, {1060, 2900}});
    ASSERT_NE(joined, nullptr);
    ReadAllResources();
    ASSERT_FALSE(joined->mCentreLine.empty());
    EXPECT_LT(Length(joined->mCentreLine.front() - Vector2(1000 + 64 * 0.49f, 2500)), 1e-3f);
    // The first point tells the two lines apart: it is 85 from the recorded start at x 1060, but
    // only 56.36 from the drawn one at 1031.36, so it would count as near if the drawn line were
    // used.
    const struct {
        Vector2 point;
        bool near;
    } joints[] = {{{975, 2500}, false}, {{1060 - 79.9f, 2600}, true}, {{1060, 2420.1f}, true}, {{1060, 2420}, false}};
    for (const auto& c : joints) {
        EXPECT_EQ(joined->IsPointNear(c.point), c.near) << c.point.x << ' ' << c.point.y;
        // The terrain's ground query must agree with the road's own test: kind 1 where the road is
        // near, and 0 elsewhere.
        EXPECT_EQ(Terrain().GetGroundKind(Vector3(c.point.x, c.point.y, 0)), c.near ? 1 : 0)
            << c.point.x << ' ' << c.point.y;
    }
}

TEST_F(MapObjectsTest, TheResourceStepAttachesRegistersAndBuildsOnce)
{
    RoadJunction* junction = PlaceJunction(1000, 1000, 0.0f);
    R_Road* road = PlaceRoad({{1050, 1000}, {1600, 1000}});
    R_Road* flat = PlaceRoad({{1050, 2000}, {1600, 2000}}, 0.0f);
    ASSERT_NE(road, nullptr);
    ASSERT_NE(flat, nullptr);
    ReadAllResources();
    // Copied between the two passes. Attaching a second time would put further points into the
    // line, so equality shows that the step remembers it has run.
    const std::vector<Vector2> line = road->mCentreLine;
    const size_t chunks = road->GetChunks().GetCount();
    EXPECT_GT(chunks, 0u);
    ReadAllResources();
    EXPECT_EQ(road->mCentreLine, line);
    EXPECT_EQ(road->GetChunks().GetCount(), chunks);
    EXPECT_EQ(junction->CountConnectedSides(), 1);
    EXPECT_EQ(Terrain().GetRoads().size(), 2u);
    // No width: no strip, still a road for the ground queries.
    EXPECT_EQ(flat->GetChunks().GetCount(), 0u);
    EXPECT_TRUE(Logged("R_Road::ReadResources() -- width 0 builds no strip"));
    EXPECT_EQ(Terrain().GetGroundKind(Vector3(1300, 2000, 0)), 1);
    // A deleted road must leave the terrain's list, otherwise the next ground query would still
    // look at it.
    delete road;
    EXPECT_EQ(Terrain().GetGroundKind(Vector3(1300, 1000, 0)), 0);
}

// ---- Strip geometry ----

class RoadStripTest : public MapObjectsTest {
protected:
    // Builds on the current ground and checks what holds for any strip: whole triangles, indices
    // within their own chunk's vertices, and finite numbers. Each chunk is indexed from 0, as it
    // has its own vertex list.
    RoadChunks Build(const std::vector<Vector2>& line, float width = 20.0f)
    {
        RoadChunks chunks;
        RoadGeometry::Build(line, width, Terrain(), chunks);
        for (size_t k = 0; k < chunks.GetCount(); ++k) {
            EXPECT_EQ(chunks.mIndices[k].size() % 3, 0u);
            for (uint16_t index : chunks.mIndices[k])
                EXPECT_LT(index, chunks.mVertices[k].size());
            for (const Vertex& v : chunks.mVertices[k])
                EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.u));
        }
        return chunks;
    }
};

TEST_F(RoadStripTest, ATwoPointLineIsOneChunkWhoseTextureRunsBySlopeLength)
{
    UsePlane(kGround, 0.1f);
    const RoadChunks chunks = Build({{100, 100}, {400, 100}});
    ASSERT_EQ(chunks.GetCount(), 1u);
    // Two cross sections of three vertices, edge, middle and edge. The two quads between them make
    // four triangles, hence 12 indices.
    ASSERT_EQ(chunks.mVertices[0].size(), 6u);
    EXPECT_EQ(chunks.mIndices[0].size(), 12u);
    // The ground rises 30 over the 300 units, so the road is 301.5 long and the texture repeats
    // 15.07 times at one repeat per width of 20. The tolerance of 0.01 tells this from the 15 of
    // the flat length.
    const float slope = std::sqrt(300.0f * 300.0f + 30.0f * 30.0f);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_NEAR(chunks.mVertices[0][i].u, slope / 20.0f, 0.01f);
    EXPECT_EQ(chunks.mVertices[0][3].v, 1.0f);
    EXPECT_EQ(chunks.mVertices[0][4].v, 0.5f);
    EXPECT_EQ(chunks.mVertices[0][5].v, 0.0f);
    // Every vertex 0.7 over the surface under it.
    for (const Vertex& v : chunks.mVertices[0])
        EXPECT_NEAR(v.z, 20.0f + 0.1f * v.x + 0.7f, 1e-3f);
    // A newly built chunk has not had its heights refreshed; that waits until it is first drawn in
    // view.
    EXPECT_EQ(chunks.mHeightsRefreshed[0], 0);
}

TEST_F(RoadStripTest, OnlyTurnsBetweenAboutSixtySevenAndAHundredTwentyDegreesAreMitred)
{
    struct Case {
        float degrees;
        bool mitred;
    };
    // Only the square turn is mitred: gentler ones need no mitre, and on a sharper one such as 150
    // degrees the edge points would move far out along the bisector.
    const Case cases[] = {{0, false}, {30, false}, {60, false}, {90, true}, {150, false}};
    for (const Case& c : cases) {
        const float turn = c.degrees * kPi / 180.0f;
        const Vector2 corner(400, 400);
        const RoadChunks chunks =
            Build({{100, 400}, corner, corner + Vector2(std::cos(turn), std::sin(turn)) * 300.0f});
        ASSERT_EQ(chunks.GetCount(), 1u);
        const auto& v = chunks.mVertices[0];
        // Three points give 9 vertices. A mitred corner is stored twice, making four sections and
        // 12 vertices, so that the texture can start again at the copy.
        ASSERT_EQ(v.size(), c.mitred ? 12u : 9u) << c.degrees;
        if (!c.mitred) {
            // The texture runs on through the joint.
            EXPECT_NEAR(v[3].u, 15.0f, 0.01f) << c.degrees;
            continue;
        }
        // Edge points on the bisector at 1.414 w from the corner; the copy starts the texture again.
        const Vector2 bisector = Vector2(1, -1) * (1.0f / std::sqrt(2.0f));
        for (int i : {3, 5}) {
            const Vector2 offset = Vector2(v[size_t(i)].x, v[size_t(i)].y) - corner;
            EXPECT_NEAR(Length(offset), 14.14f, 0.02f);
            // The projection on the bisector being as long as the offset itself means the point
            // lies on it. The absolute value is needed because the two edges are on opposite sides
            // of the corner.
            EXPECT_NEAR(std::fabs(offset.x * bisector.x + offset.y * bisector.y), 14.14f, 0.02f);
        }
        for (int i = 6; i < 9; ++i) {
            EXPECT_EQ(v[size_t(i)].x, v[size_t(i - 3)].x);
            EXPECT_EQ(v[size_t(i)].v, v[size_t(i - 3)].v);
            EXPECT_EQ(v[size_t(i)].u, 0.0f);
        }
        // Twelve indices for each of the three gaps between the four sections, counting the one
        // between the corner and its copy.
        EXPECT_EQ(chunks.mIndices[0].size(), 36u);
    }
}

TEST_F(RoadStripTest, LongLinesSplitAtAHundredTwentyVerticesSharingASection)
{
    std::vector<Vector2> line;
    // The turns are under 3 degrees, far from a mitre, so each of the 60 points gives exactly
    // three vertices.
    for (int i = 0; i < 60; ++i)
        line.emplace_back(100.0f + 40.0f * float(i), 500.0f + float(i % 2)); // a gentle zig-zag
    const RoadChunks chunks = Build(line);
    ASSERT_EQ(chunks.GetCount(), 2u);
    const auto& first = chunks.mVertices[0];
    const auto& second = chunks.mVertices[1];
    ASSERT_EQ(first.size(), 120u);
    // The first chunk holds 40 sections. The second repeats the last of them and adds the other
    // 20, giving 63 vertices; without the repeat the strip would have a gap between the chunks.
    ASSERT_EQ(second.size(), 3u + 3u * 20u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(second[i].x, first[117 + i].x);
        // The texture position is carried over too, so no seam shows where the chunks meet.
        EXPECT_EQ(second[i].u, first[117 + i].u);
    }
    // The shared section is not part of the second chunk's box.
    EXPECT_GT(chunks.mBounds[1].mMin.x, first[117].x - 1.0f);
}

TEST_F(RoadStripTest, RepeatedPointsAreDroppedBeforeBuilding)
{
    const RoadChunks chunks = Build({{100, 100}, {100, 100}, {300, 100}, {300, 100}});
    ASSERT_EQ(chunks.GetCount(), 1u);
    EXPECT_EQ(chunks.mVertices[0].size(), 6u);
    // With the repeat dropped only one point is left, which has no direction to build a section
    // from; a negative width likewise gives no chunk.
    EXPECT_EQ(Build({{100, 100}, {100, 100}}).GetCount(), 0u);
    EXPECT_EQ(Build({{100, 100}, {300, 100}}, -5.0f).GetCount(), 0u);
    // Finite points whose differences overflow: no strip rather than infinite vertices.
    RoadChunks chunks2;
    // The difference of 6e38 is beyond the largest float, about 3.4e38, and becomes infinite. The
    // builder is called directly here because the helper drops its result.
    EXPECT_FALSE(RoadGeometry::Build({{-3e38f, 100}, {3e38f, 100}}, 20.0f, Terrain(), chunks2));
    EXPECT_EQ(chunks2.GetCount(), 0u);
}

} // namespace
