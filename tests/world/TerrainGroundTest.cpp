/*
 * Checks how the terrain engine merges ground, bridges, swamps and roads into one surface height,
 * normal and ground kind, and how it keeps its lists of those objects. The fixture loads a flat,
 * flooded map into the global test game. Its helpers hand raw pointers to the engine while the
 * fixture's vectors keep ownership, so a test deletes an object by erasing its vector entry and
 * then queries the engine again. The remaining tests cover the road dump file, the bounds of grid
 * vertices and registration through the reload message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include "tests/simsupport/TestGame.h"
#include "mapobjects/R_Road.h"
#include "mapobjects/Swamp.h"
#include "objects/Bridge.h"
#include "objects/MessageSymbols.h"
#include "objects/MessageArg.h"
#include "tests/support/OutsideNames.h"
#include "tests/world/RoadRecord.h"
#include "tests/world/TerrainTestSupport.h"
#include "world/TerrainAtlas.h"
#include "world/TerrainEngine.h"

namespace {

// The tiny map at terrain height 20 with its water at 30, as the game's terrain, so that
// deleted objects leave its lists.
class TerrainGroundTest : public TerrainFolderTest {
protected:
    static constexpr float kTerrain = 20.0f;
    static constexpr float kWater = 30.0f;

    void SetUp() override
    {
        TerrainFolderTest::SetUp();
        quadrantwriter::Options options;
        // A height byte counts for two units, so the byte is 10 for a terrain height of 20. The
        // assertion at the end of this method confirms that scale before a test relies on it.
        options.heights = quadrantwriter::Flat(uint8_t(kTerrain / 2.0f));
        options.waterLevel = kWater;
        const std::string path = WriteTerrain("tiny.tgf", options);
        gTestGame.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        ASSERT_TRUE(gTestGame.mBattle.mTerrain->Load(path.c_str(), {}, 0, 0));
        ASSERT_FLOAT_EQ(Terrain().GetTerrainHeight(100, 100), kTerrain);
    }
    void TearDown() override
    {
        // The objects go first, while the terrain still exists, because their deletion clears
        // their entries in its lists.
        mBridges.clear();
        mSwamps.clear();
        mRoads.clear();
        gTestGame.mBattle.mTerrain.reset();
        TerrainFolderTest::TearDown();
    }
    static TerrainEngine& Terrain() { return *gTestGame.mBattle.mTerrain; }

    // A span along x from x0 to x1 at y, 40 wide, its deck at `deck` tilted by `tilt` about x.
    Bridge* AddBridge(float x0, float x1, float y, float deck, float tilt = 0.0f)
    {
        // The deck plane passes through mPosition at the deck height, and the box is relative to
        // that position. For x0 = 100 and x1 = 200 the half length is 50, giving a box from -50 to
        // 50 along the span and a squared radius of 2500.
        auto bridge = std::make_unique<Bridge>();
        const float half = (x1 - x0) / 2.0f;
        bridge->mPosition = Vector3(x0 + half, y, deck);
        bridge->mOrientation = Quat::FromAxisAngle(Vector3(1, 0, 0), tilt);
        bridge->mEndA = Vector2(x0, y);
        bridge->mEndB = Vector2(x1, y);
        bridge->mCentre = Vector2(x0 + half, y);
        bridge->mRadiusSquared = half * half;
        bridge->mBoxMin = Vector3(-half, -20, 0);
        bridge->mBoxMax = Vector3(half, 20, 5);
        Terrain().AddBridge(bridge.get());
        mBridges.push_back(std::move(bridge));
        // The returned pointer survives later additions, since a growing vector moves the
        // unique_ptr and not the bridge. It dangles once the entry is erased.
        return mBridges.back().get();
    }
    Swamp* AddSwamp(float x0, float y0, float x1, float y1)
    {
        auto swamp = std::make_unique<Swamp>();
        swamp->mOutline = quadrantwriter::Square(x0, y0, x1, y1);
        Terrain().AddSwamp(swamp.get());
        mSwamps.push_back(std::move(swamp));
        return mSwamps.back().get();
    }
    // Read from the record of the line's first six points; the drawn line may hold more.
    R_Road* AddRoad(std::vector<Vector2> line)
    {
        // Only the record is capped at six points. The full line replaces the centre line before
        // the road is registered, so the engine sees every corner when it adds the road.
        const size_t recorded = std::min<size_t>(line.size(), 6);
        std::unique_ptr<R_Road> road = ReadRoad({line.begin(), line.begin() + ptrdiff_t(recorded)});
        EXPECT_NE(road, nullptr);
        road->mCentreLine = std::move(line);
        Terrain().AddRoad(road.get());
        mRoads.push_back(std::move(road));
        return mRoads.back().get();
    }

    std::vector<std::unique_ptr<Bridge>> mBridges;
    std::vector<std::unique_ptr<Swamp>> mSwamps;
    std::vector<std::unique_ptr<R_Road>> mRoads;
};

// The expected kind is 2 on a bridge or in a swamp, 1 on a road and 0 on bare ground.
struct Probe {
    const char* name;
    float x, y;
    float height;
    int32_t kind;
};

TEST_F(TerrainGroundTest, BridgesDecideOverSwampsAndOnlyAboveTheTerrain)
{
    AddSwamp(300, 0, 500, 400);   // water - 2.5 = 27.5
    AddBridge(100, 200, 100, 40); // deck above the terrain
    // A deck at 10 lies under the ground at 20, so the height stays the terrain's, yet the kind is
    // still 2: the kind does not depend on which surface is higher.
    AddBridge(100, 200, 300, 10); // deck below it
    // At 25 the deck is above the terrain but under the swamp's 27.5. The expected height is 25,
    // so a bridge takes precedence over a swamp instead of the higher surface winning.
    AddBridge(350, 450, 100, 25); // over the swamp, below its surface (27.5)
    // The road reaches less than 80 units to the side of its centre line: y = 679 is 79 away and
    // counts, y = 680 is exactly 80 away and does not.
    AddRoad({Vector2(0, 600), Vector2(400, 600)});
    const Probe probes[] = {
        {"deck above", 150, 100, 40, 2},
        {"deck below the terrain", 150, 300, kTerrain, 2},
        {"the bridge over the swamp decides", 400, 100, 25, 2},
        {"swamp", 400, 300, kWater - 2.5f, 2},
        {"road", 200, 679, kTerrain, 1},
        {"just off the road", 200, 680, kTerrain, 0},
        {"bare ground", 700, 700, kTerrain, 0},
    };
    for (const Probe& p : probes) {
        // The z of 0 lies below every surface here, so these queries must work from x and y alone.
        const Vector3 point(p.x, p.y, 0);
        EXPECT_FLOAT_EQ(Terrain().GetSurfaceHeight(point), p.height) << p.name;
        EXPECT_FLOAT_EQ(Terrain().GetSurfaceHeightAt(Vector2(p.x, p.y)), p.height) << p.name;
        EXPECT_EQ(Terrain().GetGroundKind(point), p.kind) << p.name;
    }
    Vector3 normal;
    Terrain().GetSurfaceNormal(Vector3(400, 300, 0), normal); // the swamp's water lies above the ground
    EXPECT_EQ(normal, Vector3(0, 0, 1));
}

TEST_F(TerrainGroundTest, ASteepOrTiltedDeckGivesItsPlaneOrTheTerrain)
{
    const float tilt = 0.2f;
    AddBridge(100, 200, 100, 40, tilt);
    Vector3 normal;
    Terrain().GetSurfaceNormal(Vector3(150, 110, 0), normal);
    // Turning the upright normal (0, 0, 1) about x by the tilt gives (0, -sin, cos), so a deck
    // rising towards +y has a normal leaning towards -y.
    EXPECT_NEAR(normal.y, -std::sin(tilt), 1e-5f);
    EXPECT_NEAR(normal.z, std::cos(tilt), 1e-5f);
    // The plane through the bridge position: 10 units across, the deck rises by tan(tilt) x 10.
    EXPECT_NEAR(Terrain().GetSurfaceHeight(Vector3(150, 110, 0)), 40 + 10 * std::tan(tilt), 1e-3f);
    // A deck on its side has no height over the ground: the terrain's, never a division by zero.
    AddBridge(100, 200, 300, 40, float(M_PI / 2));
    EXPECT_FLOAT_EQ(Terrain().GetSurfaceHeight(Vector3(150, 300, 0)), kTerrain);
    Terrain().GetSurfaceNormal(Vector3(150, 300, 0), normal);
    EXPECT_NEAR(normal.z, 1.0f, 1e-5f);
}

TEST_F(TerrainGroundTest, TheNewestBridgeIsFoundAndDeletedObjectsLeaveEmptyEntries)
{
    Bridge* older = AddBridge(100, 200, 100, 40);
    Bridge* newer = AddBridge(120, 220, 100, 50);
    const Vector3 both(150, 100, 0);
    // The spans overlap from x = 120 to 200, so x = 150 lies on both and the later addition must
    // win.
    EXPECT_EQ(Terrain().FindBridgeAt(both), newer);
    EXPECT_FLOAT_EQ(Terrain().GetSurfaceHeight(both), 50);
    // The newer bridge ends at (220, 100), 70 below this point. The older one's nearest end, (200,
    // 100), is about 72.8 away, so only the newer bridge makes this true, and the same query turns
    // false once it is deleted.
    EXPECT_TRUE(Terrain().IsNearBridgeHead(Vector2(220, 170))); // exactly 70 from an end
    EXPECT_FALSE(Terrain().IsNearBridgeHead(Vector2(220, 171)));
    Swamp* swamp = AddSwamp(300, 0, 500, 400);
    AddRoad({Vector2(0, 600), Vector2(400, 600)});
    EXPECT_EQ(Terrain().GetRoadGraph().GetNodeCount(), 7);
    // A road with more corners than the road graph holds stays out of it but is still road.
    std::vector<Vector2> zigzag;
    // The 700 points alternate between y = 800 and 810, so each is a corner that cannot be merged
    // into a straight stretch.
    for (int i = 0; i < 700; ++i)
        zigzag.push_back(Vector2(float(i), 800.0f + float(i % 2) * 10.0f));
    AddRoad(zigzag);
    EXPECT_EQ(Terrain().GetRoadGraph().GetNodeCount(), 7);
    EXPECT_TRUE(Logged("does not fit in the road graph"));
    EXPECT_EQ(Terrain().GetGroundKind(Vector3(3, 805, 0)), 1); // on its recorded start
    // Deleting this road leaves an empty entry behind, which is why two null roads are expected at
    // the end although one road is still alive here.
    mRoads.pop_back();

    // Only the platoon's own crossings are freed.
    older->SetReservation(7);
    newer->SetReservation(8);
    Terrain().ReleaseBridges(7);
    EXPECT_EQ(older->GetReservation(), kNoObjectId);
    EXPECT_EQ(newer->GetReservation(), 8u);

    // From here on the pointer `newer` dangles and must not be used.
    mBridges.erase(mBridges.begin() + 1); // the newer bridge is deleted by its owner
    Terrain().ReleaseBridges(8);          // and the walk skips its empty entry
    ASSERT_EQ(Terrain().GetBridges().size(), 2u);
    EXPECT_EQ(Terrain().GetBridges()[0], older); // indices do not move
    EXPECT_EQ(Terrain().GetBridges()[1], nullptr);
    EXPECT_EQ(Terrain().FindBridgeAt(both), older);
    EXPECT_FLOAT_EQ(Terrain().GetSurfaceHeight(both), 40);
    EXPECT_FALSE(Terrain().IsNearBridgeHead(Vector2(220, 170)));

    mSwamps.clear();
    mRoads.clear();
    EXPECT_EQ(Terrain().GetSwamps(), std::vector<Swamp*>{nullptr});
    EXPECT_EQ(Terrain().GetRoads(), (std::vector<R_Road*>{nullptr, nullptr}));
    EXPECT_EQ(Terrain().GetGroundKind(Vector3(400, 300, 0)), 0);
    EXPECT_EQ(Terrain().GetGroundKind(Vector3(200, 600, 0)), 0);
    EXPECT_FLOAT_EQ(Terrain().GetSurfaceHeight(Vector3(400, 300, 0)), kTerrain);
    (void)swamp;
}

TEST_F(TerrainGroundTest, RoadsAreDumpedOnlyToABareNameBesideTheLog)
{
    AddRoad({Vector2(0, 600), Vector2(40, 600)});
    // The names cover a parent folder, an absolute path, a backslash, a drive prefix, an empty
    // name and one with characters that the log has to escape.
    const std::string outside = std::string("../") + testsupport::kHostileName;
    for (const char* name : {"../roads.txt", "/tmp/roads.txt", "a\\roads.txt", "c:roads.txt", "", outside.c_str()}) {
        EXPECT_FALSE(Terrain().DumpRoads(name)) << name;
        EXPECT_TRUE(Logged("Refused road dump name")) << name;
    }
    // The name as it came, escaped.
    EXPECT_TRUE(Logged(std::string("Refused road dump name \"../") + testsupport::kHostileNameEscaped + "\""));
    // The name holds one backslash and the log shows two, because the escaping doubles it.
    EXPECT_TRUE(Logged("Refused road dump name \"a\\\\roads.txt\""));
    for (const std::string& line : mLog)
        EXPECT_EQ(testsupport::RawControlIn(line), "") << line;
    ASSERT_TRUE(Terrain().DumpRoads("roads.txt"));
    std::ifstream in(mFolder / "roads.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The straight 40-unit road comes out as three points, with one added at x = 16 between its
    // two ends.
    EXPECT_EQ(text, "1\n3\n0 600\n16 600\n40 600\n");
}

TEST_F(TerrainGroundTest, GridVerticesOutsideTheGridOrTheMapAreNotRead)
{
    const TerrainAtlas& atlas = *Terrain().GetAtlas();
    Vector3 vertex;
    // Quadrant 8 starts at (2048, 2048) and vertices are 16 apart, so column 64 adds 1024 and row
    // 2 adds 32. Column 64 is valid because 64 cells have 65 vertices along a side.
    ASSERT_TRUE(atlas.GetGridVertex(vertex, 64, 2, 8)); // the last quadrant of the 3 x 3 map
    EXPECT_EQ(vertex, Vector3(2048 + 1024, 2048 + 32, kTerrain));
    const Vector3 kept(-7, -7, -7);
    struct Case {
        int column, row, quadrant;
    };
    // Each case breaks one limit by the smallest step, except the last: 1 << 30 times the spacing
    // of 16 overflows a 32-bit int, so the range must be tested before the position is computed.
    for (const Case& c : {Case{-1, 0, 0}, Case{65, 0, 0}, Case{0, -1, 0}, Case{0, 65, 0}, Case{0, 0, -1}, Case{0, 0, 9},
                          Case{1 << 30, 0, 0}}) {
        vertex = kept;
        EXPECT_FALSE(atlas.GetGridVertex(vertex, c.column, c.row, c.quadrant))
            << c.column << ' ' << c.row << ' ' << c.quadrant;
        // A refused call leaves the caller's vertex untouched.
        EXPECT_EQ(vertex, kept);
    }
}

TEST_F(TerrainGroundTest, SwampsAndRoadsJoinTheTerrainWhenTheyReadTheirResources)
{
    Swamp swamp;
    swamp.mOutline = quadrantwriter::Square(300, 300, 500, 500);
    const std::unique_ptr<R_Road> owned = ReadRoad({Vector2(1000, 300), Vector2(1000, 700)});
    ASSERT_NE(owned, nullptr);
    R_Road& road = *owned;
    // Building or reading an object does not register it; the reload message does.
    EXPECT_TRUE(Terrain().GetSwamps().empty());
    EXPECT_TRUE(Terrain().GetRoads().empty());
    for (int round = 0; round < 2; ++round) { // a second message 12 adds nothing
        swamp.SetProperty(ObjectSymbol::kReloadResources, MessageArg(), MessageArg());
        road.SetProperty(ObjectSymbol::kReloadResources, MessageArg(), MessageArg());
    }
    EXPECT_EQ(Terrain().GetSwamps(), (std::vector<Swamp*>{&swamp}));
    EXPECT_EQ(Terrain().GetRoads(), (std::vector<R_Road*>{&road}));
    EXPECT_EQ(Terrain().GetGroundKind(Vector3(400, 400, 0)), 2);
    EXPECT_EQ(Terrain().GetGroundKind(Vector3(1010, 500, 0)), 1);
    // The repeated message must not enter the road into the graph twice either.
    EXPECT_EQ(Terrain().GetRoadGraph().GetRoadCount(), 1);
}

} // namespace
