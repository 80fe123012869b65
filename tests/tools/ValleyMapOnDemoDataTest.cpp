// The valley of the demo set as the game holds it once its battle is loaded: the river below the
// water level and out of the land regions, its roads, junctions, bridge, forests, village, swamps
// and key region where the map's source puts them (and its maps showing them), and ground platoons
// that keep out of the river and to the roads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ContainmentInfo.h"
#include "core/Polygon.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/Bridge.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "objects/MessageArg.h"
#include "tests/tools/DemoDataSupport.h"
#include "tests/tools/MapPictureChecks.h"
#include "tests/tools/ShellDriver.h"
#include "units/Unit.h"
#include "units/PlatoonController.h"
#include "effects/Observer.h"
#include "mapobjects/Forest.h"
#include "mapobjects/KeyRadius.h"
#include "mapobjects/R_Road.h"
#include "mapobjects/RoadJunction.h"
#include "mapobjects/Structure.h"
#include "world/TerrainEngine.h"

namespace {

// Map coordinates of the valley (see data/maps/valley.txt).
const Vector2 kWestStart(1200.0f, 4096.0f);
const Vector2 kBridgeSite(4096.0f, 4096.0f);
const Vector2 kNorthBridge(4096.0f, 6600.0f);
const Vector2 kVillage(5600.0f, 4096.0f);
constexpr float kRiverX = 4096.0f;
// The land regions end this far from the river's centre line.
constexpr float kBankGap = 104.0f;

class ValleyMapOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    // The valley's battle started straight from the command line.
    void StartValley(const char* mission = "valley.IDX", const char* mode = "window software")
    {
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        mLog.clear();
        platform::ClearOpenFailures();
        StartApp((std::string(mode) + " gogogo kazfile=" + mission).c_str());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
        ASSERT_NE(gGameApp.mBattle.mTerrain, nullptr);
    }

    static TerrainEngine& Terrain() { return *gGameApp.mBattle.mTerrain; }

    template <typename T>
    static std::vector<T*> ObjectsOf()
    {
        std::vector<T*> found;
        gGameApp.mBattle.mObjectManager->GetObjectRegistry().ForEach([&found](GameObject* object) {
            if (auto* typed = dynamic_cast<T*>(object))
                found.push_back(typed);
        });
        return found;
    }

    static bool InForest(const Vector2& point)
    {
        for (const Forest* forest : ObjectsOf<Forest>())
            if (forest->WorldOutline().ContainsPoint(point))
                return true;
        return false;
    }

    static bool OnLand(const Vector2& point)
    {
        int index = -1;
        return Terrain().GetLandContainment().FindPolygon(point, index);
    }

    static bool OnBridge(const Vector2& point)
    {
        return Terrain().FindBridgeAt(Vector3(point.x, point.y, 0.0f)) != nullptr;
    }

    static bool Wet(const Vector2& point)
    {
        return Terrain().GetTerrainHeight(point.x, point.y) < Terrain().GetWaterLevel() && !OnBridge(point);
    }

    static std::string At(const Vector2& point)
    {
        return "(" + std::to_string(int(point.x)) + ", " + std::to_string(int(point.y)) + ")";
    }
};

TEST_F(ValleyMapOnDemoDataTest, TheGroundHoldsTheRiverRoadsBridgesForestsVillageAndSwampsWhereTheSourcePutsThem)
{
    ASSERT_NO_FATAL_FAILURE(StartValley());
    TerrainEngine& terrain = Terrain();
    float width = 0.0f, height = 0.0f;
    ASSERT_TRUE(terrain.GetMapExtent(width, height));
    EXPECT_EQ(width, 8192.0f);
    EXPECT_EQ(terrain.GetWaterLevel(), 24.0f);

    // The river: its middle is under water and out of the land regions from the south edge to the
    // north edge; its banks are dry land, two regions that meet nowhere.
    ContainmentInfo& land = terrain.GetLandContainment();
    for (float y = 128.0f; y < 8192.0f - 128.0f; y += 256.0f) {
        SCOPED_TRACE(y);
        const float centre = y < 3000.0f   ? 4160.0f - 64.0f * y / 3000.0f
                             : y > 7000.0f ? 4096.0f - 64.0f * (y - 7000.0f) / 1192.0f
                                           : kRiverX;
        for (float x = centre - 40.0f; x <= centre + 40.0f; x += 20.0f) {
            EXPECT_LT(terrain.GetTerrainHeight(x, y), 24.0f) << At({x, y});
            EXPECT_FALSE(OnLand({x, y})) << At({x, y});
        }
        if (y < 64.0f + 16.0f || y > 8192.0f - 64.0f - 16.0f)
            continue;
        int west = -1, east = -1;
        EXPECT_TRUE(land.FindPolygon(Vector2(centre - kBankGap - 16.0f, y), west));
        EXPECT_TRUE(land.FindPolygon(Vector2(centre + kBankGap + 16.0f, y), east));
        EXPECT_NE(west, east);
        EXPECT_GT(terrain.GetTerrainHeight(centre - kBankGap - 16.0f, y), 24.0f);
        EXPECT_GT(terrain.GetTerrainHeight(centre + kBankGap + 16.0f, y), 24.0f);
    }

    // Roads: the main road on both banks, the side roads and the northern road; the bridge site
    // is no road, and the forests are none.
    for (const Vector2& road : {Vector2(1000, 4096), Vector2(3000, 4096), Vector2(3900, 4096), Vector2(4300, 4096),
                                Vector2(7000, 4096), Vector2(2200, 5000), Vector2(2200, 2000), Vector2(3000, 6600),
                                Vector2(5000, 6600), Vector2(6000, 5000), Vector2(6000, 2000)})
        EXPECT_EQ(terrain.GetGroundKind(Vector3(road.x, road.y, 0.0f)), 1) << At(road);
    for (const Vector2& off : {kBridgeSite, Vector2(3150, 5150), Vector2(3150, 3350), Vector2(1200, 5500)})
        EXPECT_NE(terrain.GetGroundKind(Vector3(off.x, off.y, 0.0f)), 1) << At(off);
    EXPECT_EQ(terrain.GetRoads().size(), 10u);
    std::vector<Vector2> junctions;
    for (const RoadJunction* junction : ObjectsOf<RoadJunction>())
        junctions.emplace_back(junction->GetPosition().x, junction->GetPosition().y);
    for (const Vector2& expected :
         {Vector2(2200, 4096), Vector2(6000, 4096), Vector2(2200, 6600), Vector2(6000, 6600)}) {
        bool found = false;
        for (const Vector2& junction : junctions)
            found = found || (junction - expected).LengthSquared() < 1.0f;
        EXPECT_TRUE(found) << "a junction at " << At(expected);
    }
    EXPECT_EQ(junctions.size(), 4u);

    // The standing bridge carries the northern road; the main road's bridge site has none.
    EXPECT_NE(terrain.FindBridgeAt(Vector3(kNorthBridge.x, kNorthBridge.y, 0.0f)), nullptr);
    EXPECT_EQ(terrain.FindBridgeAt(Vector3(kBridgeSite.x, kBridgeSite.y, 0.0f)), nullptr);

    // Forests: holes of the land regions, where the source puts them.
    EXPECT_EQ(ObjectsOf<Forest>().size(), 5u);
    for (const Vector2& wood :
         {Vector2(3150, 5150), Vector2(3150, 3350), Vector2(1150, 2300), Vector2(5000, 1300), Vector2(7000, 5900)}) {
        EXPECT_TRUE(InForest(wood)) << At(wood);
        int region = -1, hole = -1;
        EXPECT_TRUE(land.FindPolygon(wood, region) && land.FindNeighbourPolygon(wood, region, hole))
            << "the forest at " << At(wood) << " is open ground to the path planner";
    }

    // The village: structures around the key region "Village", each a hole of the land regions.
    const std::vector<Structure*> houses = ObjectsOf<Structure>();
    EXPECT_EQ(houses.size(), 8u);
    for (const Structure* house : houses) {
        const Vector2 at(house->GetPosition().x, house->GetPosition().y);
        EXPECT_LT((at - kVillage).LengthSquared(), 400.0f * 400.0f) << At(at);
        int region = -1, hole = -1;
        EXPECT_TRUE(land.FindPolygon(at, region) && land.FindNeighbourPolygon(at, region, hole)) << At(at);
    }
    const std::vector<KeyRadius*> keys = ObjectsOf<KeyRadius>();
    const KeyRadius* village = nullptr;
    for (const KeyRadius* key : keys)
        if (!key->HasKind(kKindMultiplayerPlacementRadius) && std::string(key->mGameName.GetText()) == "Village")
            village = key;
    ASSERT_NE(village, nullptr);
    EXPECT_NEAR(village->GetPosition().x, kVillage.x, 0.5f);
    EXPECT_NEAR(village->GetPosition().y, kVillage.y, 0.5f);
    EXPECT_NEAR(village->mRadius, 400.0f, 0.5f);

    // Swamps south of the main road on both banks; the placement circles of two sides and four
    // players.
    EXPECT_EQ(terrain.GetGroundKind(Vector3(2600, 2400, 0)), 2);
    EXPECT_EQ(terrain.GetGroundKind(Vector3(5200, 2600, 0)), 2);
    EXPECT_EQ(terrain.GetSwamps().size(), 2u);
    const DynamicArray<PlacementCircle>& circles = gGameApp.mBattle.mObjectManager->GetPlacementCircles();
    struct Circle {
        int owner;
        float x, y, radius;
    };
    const Circle expected[] = {{1, 1200, 4000, 1300}, {2, 7000, 4096, 600}, {1, 1200, 1200, 500},
                               {2, 7000, 1200, 500},  {3, 1200, 7000, 500}, {4, 7000, 7000, 500}};
    ASSERT_EQ(circles.GetSize(), 6);
    for (const Circle& circle : expected) {
        bool found = false;
        for (int i = 0; i < circles.GetSize(); ++i) {
            const PlacementCircle& held = circles.At(i);
            found = found || (held.mOwner == circle.owner && std::fabs(held.mX - circle.x) < 0.5f &&
                              std::fabs(held.mY - circle.y) < 0.5f &&
                              std::fabs(std::sqrt(held.mRadiusSquared) - circle.radius) < 0.5f);
        }
        EXPECT_TRUE(found) << "force " << circle.owner << "'s circle at " << At({circle.x, circle.y});
    }
    // Each side starts on its own bank, the player's platoons inside his placement circle: in a
    // network game with a set-up of the forces, a platoon outside it keeps him from being ready.
    const Force* player = gGameApp.mBattle.mRulesEngine->GetForce(1);
    ASSERT_NE(player, nullptr);
    for (const Actor* vehicle : demodatatest::ForceVehicles(1)) {
        EXPECT_LT(vehicle->GetPosition().x, kRiverX) << vehicle->mId;
        EXPECT_TRUE(player->IsInPlacementArea(Vector2(vehicle->GetPosition().x, vehicle->GetPosition().y)))
            << vehicle->mId << " at " << At({vehicle->GetPosition().x, vehicle->GetPosition().y});
    }
    for (const Actor* vehicle : demodatatest::ForceVehicles(2))
        EXPECT_GT(vehicle->GetPosition().x, kRiverX) << vehicle->mId;
    // The maps the player plans on show this ground: the control panel's, the placement map and
    // the briefing's, here in the software mode (MissionDataTest draws them on the device).
    mappictures::CheckMaps("valley-software", "valley_map.bmp", "valley_strat.bmp",
                           mappictures::kWater | mappictures::kRoads | mappictures::kWoods);
    for (const std::string& line : mLog)
        EXPECT_FALSE(demodatatest::IsErrorLine(line)) << line;
    ExpectNothingMissing();
}

TEST_F(ValleyMapOnDemoDataTest, ARouteFromTheWestStartToTheVillageKeepsToTheRoadsAndCrossesByTheNorthernBridge)
{
    ASSERT_NO_FATAL_FAILURE(StartValley());
    Polygon route;
    ASSERT_TRUE(Terrain().FindPath(kWestStart, kVillage, route, false, 1));
    ASSERT_GE(route.GetPointCount(), 3);
    std::string points;
    for (int i = 0; i < route.GetPointCount(); ++i)
        points += At(route.GetPoint(i)) + " ";
    // Along the route every 16 units: never in the water, never in a forest; mostly on roads.
    int onRoad = 0, inForest = 0, wet = 0, samples = 0;
    bool crossedNorth = false;
    for (int i = 1; i < route.GetPointCount(); ++i) {
        const Vector2 a = route.GetPoint(i - 1), b = route.GetPoint(i);
        const float length = std::sqrt((b - a).LengthSquared());
        for (float t = 0.0f; t < length; t += 16.0f) {
            const Vector2 p = a + (b - a) * (t / std::max(length, 1.0f));
            ++samples;
            onRoad += Terrain().GetGroundKind(Vector3(p.x, p.y, 0.0f)) == 1 ? 1 : 0;
            inForest += InForest(p) ? 1 : 0;
            wet += Wet(p) ? 1 : 0;
            if (std::fabs(p.x - kRiverX) < 20.0f)
                crossedNorth = crossedNorth || (p - kNorthBridge).LengthSquared() < 100.0f * 100.0f;
        }
    }
    EXPECT_TRUE(crossedNorth) << points;
    EXPECT_EQ(wet, 0) << points;
    EXPECT_EQ(inForest, 0) << points;
    EXPECT_GT(onRoad * 10, samples * 7) << onRoad << " of " << samples << " on roads: " << points;
}

// A tank platoon ordered straight across the river at the bridge site, where no bridge stands:
// its vehicles never drive into the water, and they reach the far bank the long way round.
TEST_F(ValleyMapOnDemoDataTest, ATankPlatoonOrderedAcrossTheRiverWithoutABridgeNeverEntersTheWater)
{
    ASSERT_NO_FATAL_FAILURE(StartValley());
    Unit* tanks = gGameApp.mBattle.mObjectManager->FindUnit(11);
    ASSERT_NE(tanks, nullptr);
    const Vector3 goal(kBridgeSite.x + 300.0f, kBridgeSite.y, 0.0f);
    MessageArg where;
    where.SetVector3(goal);
    gGameApp.mBattle.mArbiter->SendToObject(tanks, PlatoonSymbol::kMove, where, MessageArg());
    float nearest = 1e9f;
    bool viaNorth = false;
    int step = 0;
    for (; step < 2000; ++step) {
        gGameApp.mBattle.mObjectManager->Update(0.5f);
        for (const Actor* vehicle : demodatatest::ForceVehicles(1)) {
            if (vehicle->HasKind(kKindRotaryWing))
                continue;
            const Vector2 at(vehicle->GetPosition().x, vehicle->GetPosition().y);
            ASSERT_FALSE(Wet(at)) << "vehicle " << vehicle->mId << " in the river at " << At(at) << " after "
                                  << step * 0.5f << " s";
            viaNorth = viaNorth || (at - kNorthBridge).LengthSquared() < 200.0f * 200.0f;
        }
        const Vector2 platoon(tanks->GetPosition().x, tanks->GetPosition().y);
        nearest = std::min(nearest, (platoon - Vector2(goal.x, goal.y)).LengthSquared());
        if (nearest < 150.0f * 150.0f)
            break;
    }
    EXPECT_LT(nearest, 150.0f * 150.0f) << "the platoon came no nearer than " << std::sqrt(nearest);
    EXPECT_TRUE(viaNorth) << "the platoon reached the far bank after " << step * 0.5f
                          << " s, not by the northern bridge";
}

// The camera flown low over the river stays above its water, as it stays above the ground: under
// the surface the riverbed's cells are not drawn and the view showed the sky below the horizon.
TEST_F(ValleyMapOnDemoDataTest, TheCameraLowOverTheRiverStaysOverTheWater)
{
    ASSERT_NO_FATAL_FAILURE(StartValley());
    Observer* camera = gGameApp.mBattle.mObserver;
    ASSERT_NE(camera, nullptr);
    camera->Follow(nullptr);
    const float water = Terrain().GetWaterLevel();
    const float bed = Terrain().GetTerrainHeight(kBridgeSite.x, kBridgeSite.y);
    ASSERT_LT(bed + 5.0f, water);
    camera->SetPlacement(Vector3(kBridgeSite.x, kBridgeSite.y, bed + 5.0f),
                         Observer::OrientationFromForward(Vector3(0.0f, 1.0f, -0.3f)));
    EXPECT_GE(camera->GetPosition().z, water + 5.0f);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_GE(camera->GetPosition().z, water + 5.0f);
}

// The skirmish map of the network game: its river splits the west forces from the east ones, its
// road crosses on the standing bridge, and a platoon sent from one side's corner to the other's
// crosses there without entering the water.
using SkirmishMapOnDemoDataTest = ValleyMapOnDemoDataTest;

TEST_F(SkirmishMapOnDemoDataTest, ItsRiverSplitsTheBanksAndAPlatoonCrossesOnlyByTheBridgeOfItsRoad)
{
    ASSERT_NO_FATAL_FAILURE(StartValley("skirmish.IDX"));
    TerrainEngine& terrain = Terrain();
    const Vector2 bridge(1536.0f, 1536.0f);
    for (float y = 128.0f; y < 3072.0f - 128.0f; y += 128.0f) {
        EXPECT_LT(terrain.GetTerrainHeight(1536.0f, y), terrain.GetWaterLevel()) << y;
        EXPECT_FALSE(OnLand({1536.0f, y})) << y;
    }
    EXPECT_NE(terrain.FindBridgeAt(Vector3(bridge.x, bridge.y, 0.0f)), nullptr);
    EXPECT_EQ(terrain.GetRoads().size(), 8u);
    for (const Vector2& road :
         {Vector2(500, 1536), Vector2(1300, 1536), Vector2(1800, 1536), Vector2(800, 2400), Vector2(2272, 600)})
        EXPECT_EQ(terrain.GetGroundKind(Vector3(road.x, road.y, 0.0f)), 1) << At(road);
    EXPECT_TRUE(InForest({1150, 1670}));
    EXPECT_TRUE(InForest({1950, 1400}));
    // Each force on its own bank: 1 and 3 west, 2 and 4 east.
    for (int force = 1; force <= 4; ++force)
        for (const Actor* vehicle : demodatatest::ForceVehicles(force))
            EXPECT_EQ(vehicle->GetPosition().x < 1536.0f, force % 2 == 1) << force;

    Unit* tanks = gGameApp.mBattle.mObjectManager->FindUnit(11);
    ASSERT_NE(tanks, nullptr);
    const Vector3 goal(2070.0f, 1000.0f, 0.0f);
    MessageArg where;
    where.SetVector3(goal);
    gGameApp.mBattle.mArbiter->SendToObject(tanks, PlatoonSymbol::kMove, where, MessageArg());
    bool overBridge = false;
    float nearest = 1e9f;
    for (int step = 0; step < 1200 && nearest > 150.0f * 150.0f; ++step) {
        gGameApp.mBattle.mObjectManager->Update(0.5f);
        for (int member = 0; member < Unit::kMaxVehicles; ++member)
            if (const GameObject* vehicle = tanks->GetVehicle(member)) {
                const Vector2 at(vehicle->GetPosition().x, vehicle->GetPosition().y);
                ASSERT_FALSE(Wet(at)) << "in the river at " << At(at);
                overBridge = overBridge || OnBridge(at);
            }
        const Vector2 platoon(tanks->GetPosition().x, tanks->GetPosition().y);
        nearest = std::min(nearest, (platoon - Vector2(goal.x, goal.y)).LengthSquared());
    }
    EXPECT_LT(nearest, 150.0f * 150.0f) << "the platoon came no nearer than " << std::sqrt(nearest);
    EXPECT_TRUE(overBridge);
}

// A pixel of the visible surface (5/6/5) as red, green and blue.
struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb PixelAt(int x, int y)
{
    DWORD value = 0;
    EXPECT_TRUE(platform::ReadPixel(platform::GetPrimarySurface(), x, y, &value));
    return {int((value >> 11) & 31) * 8, int((value >> 5) & 63) * 4, int(value & 31) * 8};
}

// What a player sees of the valley in both display modes, kept as pictures: the river at the bridge
// site with the main road running up to it, the standing bridge, the village and a forest. Where
// the camera sees them, the river shows its water, the bridge its grey deck over it and the houses
// their walls and roofs, never the grass.
TEST_F(ValleyMapOnDemoDataTest, PicturesOfTheRiverRoadBridgeVillageAndForestInBothDisplayModes)
{
    struct Mode {
        const char* commandLine;
        const char* label;
    };
    enum Kind { kWater, kDeck, kHouse };
    struct Seen {
        Kind kind;
        Vector3 at; // z: height over the ground, or over the water for water
    };
    struct View {
        const char* name;
        Vector3 eye;  // z: height over the ground
        Vector2 look; // the ground point looked at
        std::vector<Seen> seen;
    };
    const View views[] = {
        {"river", {3450, 3750, 250}, {4096, 4096}, {{kWater, {4096, 4000, 0}}, {kWater, {4096, 4200, 0}}}},
        {"bridge", {3820, 6380, 70}, {4096, 6600}, {{kWater, {4096, 6480, 0}}, {kDeck, {4096, 6600, 1}}}},
        {"village", {5200, 3820, 90}, {5600, 4096}, {{kHouse, {5400, 3950, 3}}, {kHouse, {5560, 3930, 3}}}},
        {"forest", {2300, 4700, 70}, {2900, 5200}, {}},
    };
    for (const Mode& mode : {Mode{"window software", "software"}, Mode{"window", "device"}}) {
        SCOPED_TRACE(mode.label);
        ResetWorld();
        ASSERT_NO_FATAL_FAILURE(StartValley("valley.IDX", mode.commandLine));
        Observer* camera = gGameApp.mBattle.mObserver;
        ASSERT_NE(camera, nullptr);
        camera->Follow(nullptr);
        for (const View& view : views) {
            SCOPED_TRACE(view.name);
            const Vector3 eye(view.eye.x, view.eye.y, Terrain().GetTerrainHeight(view.eye.x, view.eye.y) + view.eye.z);
            const Vector3 target(view.look.x, view.look.y, Terrain().GetTerrainHeight(view.look.x, view.look.y));
            Vector3 forward = target - eye;
            forward.Normalize();
            camera->SetPlacement(eye, Observer::OrientationFromForward(forward));
            for (int i = 0; i < 3; ++i)
                Frame();
            const std::string name = std::string("Valley-") + view.name + "-" + mode.label;
            KeepPicture(name);
            for (const Seen& seen : view.seen) {
                const float base = seen.kind == kWater  ? Terrain().GetWaterLevel()
                                   : seen.kind == kDeck ? 40.0f
                                                        : Terrain().GetTerrainHeight(seen.at.x, seen.at.y);
                int x = 0, y = 0;
                ASSERT_TRUE(ScreenPoint(Vector3(seen.at.x, seen.at.y, base + seen.at.z), x, y))
                    << At({seen.at.x, seen.at.y}) << " is out of " << name;
                const Rgb pixel = PixelAt(x, y);
                const std::string what = name + " at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                                         std::to_string(pixel.r) + " " + std::to_string(pixel.g) + " " +
                                         std::to_string(pixel.b);
                if (seen.kind == kWater)
                    EXPECT_TRUE(pixel.b > pixel.r + 16 && pixel.b > pixel.g) << "no water in " << what;
                else if (seen.kind == kDeck)
                    EXPECT_TRUE(std::abs(pixel.r - pixel.g) < 24 && std::abs(pixel.g - pixel.b) < 24 && pixel.g > 40)
                        << "no grey deck in " << what;
                else
                    EXPECT_GT(pixel.r, pixel.g) << "no house in " << what;
            }
        }
        ExpectNothingMissing();
    }
}

} // namespace
