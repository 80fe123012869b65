// The third mission of the US campaign (the river valley) on a fresh copy of the demo data set,
// played as a player plays it: a platoon chosen by its selector button, the order by its button on
// the control panel, the point by a click on the strategic map. Every check reads the game's own
// state. The simulation runs in big steps with the window minimised (nothing is drawn) except
// where a picture is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/GameInputHandler.h"
#include "common/renderer/Viewport.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "objects/Collision.h"
#include "objects/MessageSymbols.h"
#include "objects/Minefield.h"
#include "core/Polygon.h"
#include "vehicles/Bomb.h"
#include "vehicles/CAS.h"
#include "vehicles/FixedWing.h"
#include "mapobjects/Forest.h"
#include "effects/Gibs.h"
#include "effects/Observer.h"
#include "vehicles/RotaryWing.h"
#include "objects/ObjectManager.h"
#include "screens/ControlPanel.h"
#include "screens/PlatoonActions.h"
#include "screens/PlatoonSelectors.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/MathConstants.h"
#include "screens/StrategicView.h"
#include "session/Campaign.h"
#include "session/Force.h"
#include "session/Objective.h"
#include "session/RulesEngine.h"
#include "tests/support/BombEnds.h"
#include "tests/tools/BattleSnapshot.h"
#include "tests/tools/ShellDriver.h"
#include "units/ArtilleryOrder.h"
#include "units/EngineeringOrders.h"
#include "units/MoveOrder.h"
#include "units/OrderController.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace {

using demodatatest::ShellDriver;

// Steps of the simulation while nothing is drawn.
constexpr int kStepMs = 250;
// The frames of a player's machine at 20 frames a second.
constexpr int kPlayerStepMs = 50;
constexpr const char* kCampaign = "Valley";
// The main road's gap in the river, and the map's own bridge on the northern road.
const Vector2 kBridgeSite(4096.0f, 4096.0f);
constexpr ObjectId kStandingBridge = 4;
const Vector2 kStandingBridgeAt(4096.0f, 6600.0f);
// Where the land ends on either side of the river, and the village the mission is about.
constexpr float kWestBank = 3992.0f;
constexpr float kEastBank = 4200.0f;
const Vector2 kVillage(5600.0f, 4096.0f);
const Vector2 kEastSwamp(5200.0f, 2600.0f);

class ValleyBattleTest : public ShellDriver {
protected:
    static RulesEngine& Rules() { return *gGameApp.mBattle.mRulesEngine; }
    static ObjectManager& Objects() { return *gGameApp.mBattle.mObjectManager; }
    static Force& Own() { return *Rules().GetForce(Rules().mLocalForce); }
    static ControlPanel& Panel() { return *gGameApp.mControlPanel; }

    // The platoon of the local force whose first member is of that template.
    static Unit* PlatoonOf(const char* vehicleTemplate, int force = 1)
    {
        const Force* side = Rules().GetForce(force);
        for (int slot = 0; side != nullptr && slot < side->GetPlatoonCount(); ++slot) {
            Unit* platoon = Objects().FindUnit(side->GetUnitAt(slot));
            for (int v = 0; platoon != nullptr && v < Unit::kMaxVehicles; ++v)
                if (const GameObject* vehicle = platoon->GetVehicle(v))
                    if (vehicle->mTemplateName == vehicleTemplate)
                        return platoon;
        }
        return nullptr;
    }

    // The platoon chosen by a click on its selector button.
    static void Choose(const Unit& platoon)
    {
        auto* bank =
            dynamic_cast<PlatoonSelectors*>(Panel().FindChild(platoon.mListIndex < 8 ? "AThroughH" : "IThroughP"));
        ASSERT_NE(bank, nullptr);
        Click(reinterpret_cast<const VComponent*>(bank->FindSelector(platoon.mListIndex)));
        ASSERT_EQ(Own().GetPlayerUnit(), &platoon);
    }

    // The order's button on the control panel: the game waits for its point.
    static void ChooseOrder(int32_t mode)
    {
        PlatoonActions* actions = Panel().GetPlatoonActions();
        ASSERT_NE(actions, nullptr);
        VComponent* button = actions->GetButton(mode);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->GetState(), PlatoonActions::kStateDisabled) << PlatoonActions::kButtonNames[mode];
        Click(button);
        ASSERT_EQ(gGameApp.mInputHandler->GetCommandMode(), mode);
    }

    // The strategic map in place of the 3-D view, by the panel's toggle.
    static void ShowMap()
    {
        if (gGameApp.mViewMode == 0)
            Click(Panel().GetStratButton());
        ASSERT_EQ(gGameApp.mViewMode, 1);
        Frame();
    }

    static void ShowView()
    {
        if (gGameApp.mViewMode != 0)
            Click(Panel().GetStratButton());
        ASSERT_EQ(gGameApp.mViewMode, 0);
    }

    // A left click on the strategic map where it shows the world point; the point of the map
    // under the click, as the game reads it.
    static Vector3 ClickMap(const Vector3& world)
    {
        StrategicView* map = gGameApp.mStrategicView.get();
        EXPECT_NE(map, nullptr);
        if (map == nullptr)
            return world;
        // The map lies across the display's middle, partly under the panels: it is turned, as a
        // player turns it, until the point shows in the 3-D view.
        Vector3 at = map->ScreenFromWorld(world);
        const Viewport* view = gRenderer.GetCurrentViewport();
        const auto shown = [view](const Vector3& point) {
            return view == nullptr ||
                   (point.x >= float(view->GetX()) + 8.0f && point.x < float(view->GetX() + view->GetWidth()) - 8.0f &&
                    point.y >= float(view->GetY()) + 8.0f && point.y < float(view->GetY() + view->GetHeight()) - 8.0f);
        };
        for (int turn = 0; turn < 16 && !shown(at); ++turn) {
            map->SetView(map->GetTilt(), map->GetYaw() + kPi / 8.0f);
            map->Update(0.0f, 1);
            at = map->ScreenFromWorld(world);
        }
        EXPECT_TRUE(shown(at)) << "the map does not show " << world;
        const int x = int(std::lround(at.x));
        const int y = int(std::lround(at.y));
        Vector3 picked = world;
        EXPECT_TRUE(map->GetWorldPositionFromClick(x, y, picked));
        ClickAt(x, y);
        return picked;
    }

    // The point of the ground, or of the water over it, that a player sees.
    static Vector3 Ground(float x, float y)
    {
        const TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
        return Vector3(x, y, std::max(terrain.GetSurfaceHeightAt(Vector2(x, y)), terrain.GetWaterLevel()));
    }

    // The battle run on for a time with nothing drawn, a look after each step; stops early when
    // the look returns true. Big steps by default; a player's frames where what happens hangs on
    // the step (bombs fall and aircraft fly a frame at a time), with a frame of longMs in every
    // `every` while bombs fall when asked (a machine that stalls).
    static bool Run(float seconds, const std::function<bool()>& look = {}, int stepMs = kStepMs, int longMs = 0,
                    int every = 0)
    {
        gGameApp.mMinimized = 1;
        bool done = false;
        int frame = 0;
        for (float t = 0.0f; t < seconds && !done && gGameApp.GetState() == GameApp::kStateGame; ++frame) {
            const bool stall = longMs > 0 && every > 0 && frame % every == every - 1 && !ObjectsOf<Bomb>().empty();
            const int ms = stall ? longMs : stepMs;
            Frame(ms);
            t += float(ms) * 0.001f;
            done = look && look();
        }
        gGameApp.mMinimized = 0;
        return done;
    }

    // A campaign that has reached its third mission, as its status file holds it, resumed from the
    // single-player screen: the valley's briefing, then the battle. The US side's campaign, or the
    // China side's (faction 2), whose valley is its own copy.
    void EnterValley(int faction = 1)
    {
        namespace fs = std::filesystem;
        fs::create_directories(CampaignFolder(kCampaign));
        std::ofstream status(CampaignFolder(kCampaign) / "campaign.svc");
        status << faction << " 2 1"; // the side, its third mission
        for (int i = 0; i < Campaign::kCommanderCount; ++i)
            status << ' ' << Campaign::kNotLost;
        status << '\n';
        status.close();
        Click(On(kMainMenu, "SinglePlayer"));
        ASSERT_EQ(Current(), kSinglePlayerSetup);
        Click(On(kSinglePlayerSetup, "Mission Briefing"));
        ASSERT_EQ(Current(), kMissionBrief) << LogTail();
        EXPECT_EQ(Rules().mCurrentScenario, 2);
        EXPECT_EQ(std::string(Rules().mWorldFileName.GetText()), faction == 1 ? "valley.KAZ" : "valley_cn.KAZ");
        EnterBattle();
        ASSERT_EQ(Rules().mLocalForce, 1);
    }

    // A bridge laid by a bridge layer and standing; null while there is none.
    static const Bridge* LaidBridge()
    {
        for (const auto* node = Objects().GetObjectRegistry().GetFirstNode(); node != nullptr; node = node->mNext) {
            const auto* bridge = dynamic_cast<const Bridge*>(node->mValue);
            if (bridge != nullptr && bridge->mId != kStandingBridge && bridge->IsDeployed())
                return bridge;
        }
        return nullptr;
    }

    // The outlines of the map's forests, in world units.
    static std::vector<Polygon> Forests()
    {
        std::vector<Polygon> outlines;
        for (const auto* node = Objects().GetObjectRegistry().GetFirstNode(); node != nullptr; node = node->mNext)
            if (const auto* forest = dynamic_cast<const Forest*>(node->mValue))
                outlines.push_back(forest->WorldOutline());
        return outlines;
    }

    // The ground a route runs over, sampled every 16 units: how many samples lie on a road and
    // how many in a forest, and where it is over the river (between the banks).
    struct RouteGround {
        int samples = 0;
        int onRoad = 0;
        int inForest = 0;
        std::vector<Vector2> overRiver;
    };

    static RouteGround GroundOf(const Vector2& from, const Polygon& route)
    {
        RouteGround ground;
        const std::vector<Polygon> forests = Forests();
        Vector2 last = from;
        for (int i = 0; i < route.GetPointCount(); ++i) {
            const Vector2 next = route.GetPoint(i);
            const float length = (next - last).Length();
            const int steps = std::max(1, int(length / 16.0f));
            for (int k = 1; k <= steps; ++k) {
                const Vector2 at = last + (next - last) * (float(k) / float(steps));
                ++ground.samples;
                if (gGameApp.mBattle.mTerrain->GetGroundKind(Vector3(at.x, at.y, 0.0f)) == 1)
                    ++ground.onRoad;
                if (std::any_of(forests.begin(), forests.end(), [&](const Polygon& f) { return f.ContainsPoint(at); }))
                    ++ground.inForest;
                if (at.x > kWestBank && at.x < kEastBank)
                    ground.overRiver.push_back(at);
            }
            last = next;
        }
        return ground;
    }

    // New burst effects (the debris clouds of heavy shells and bombs) by id, where they started.
    static void CollectBursts(std::map<ObjectId, Vector3>& bursts)
    {
        for (const auto* node = Objects().GetObjectRegistry().GetFirstNode(); node != nullptr; node = node->mNext)
            if (dynamic_cast<const Gibs*>(node->mValue) != nullptr)
                bursts.emplace(node->mValue->mId, node->mValue->mPosition);
    }

    template <typename Key>
    static int CountNear(const std::map<Key, Vector3>& bursts, const Vector3& point, float radius)
    {
        int near = 0;
        for (const auto& [id, at] : bursts)
            near += Vector2(at.x - point.x, at.y - point.y).Length() < radius ? 1 : 0;
        return near;
    }

    static CAS* OwnStrikes()
    {
        for (const auto* node = Objects().GetObjectRegistry().GetFirstNode(); node != nullptr; node = node->mNext)
            if (auto* strikes = dynamic_cast<CAS*>(node->mValue); strikes != nullptr && strikes->mOwner == 1)
                return strikes;
        return nullptr;
    }

    // How far a helicopter's underside is above what it flies over (the ground or the water).
    static float HeightAboveSurface(const Actor& helicopter)
    {
        const Vector3 below = Ground(helicopter.mPosition.x, helicopter.mPosition.y);
        return helicopter.mPosition.z + helicopter.mBoxMin.z - below.z;
    }

    // The platoon chosen and sent to a point, on the map.
    static void SendOnTheMap(Unit& platoon, const Vector2& point)
    {
        Choose(platoon);
        ShowMap();
        ChooseOrder(GameInputHandler::kModeMove);
        ClickMap(Ground(point.x, point.y));
    }

    // The engineers sent down the main road to the river on the map; there, in the 3-D view that
    // follows them, the bridge order at the gap it shows. The id of the bridge once it is laid;
    // kNoObjectId when it is not.
    // The enemy's helicopters come straight at the start and its shells and air strike follow
    // them: the helicopters go to meet them and the tanks leave the start while the engineers
    // drive to the river.
    static void CoverTheEngineers()
    {
        Unit* helicopters = PlatoonOf("Hawk");
        Unit* tanks = PlatoonOf("Bison");
        ASSERT_TRUE(helicopters != nullptr && tanks != nullptr);
        SendOnTheMap(*helicopters, Vector2(2600.0f, 4096.0f));
        SendOnTheMap(*tanks, Vector2(2700.0f, 4096.0f));
    }

    static ObjectId LayTheBridge(Unit& engineers)
    {
        SendOnTheMap(engineers, Vector2(kBridgeSite.x - 300.0f, kBridgeSite.y));
        EXPECT_TRUE(Run(900.0f, [&] { return engineers.GetCurrentOrderType() == 0; }));
        ShowView();
        Choose(engineers);
        for (int i = 0; i < 20; ++i)
            Frame();
        ChooseOrder(GameInputHandler::kModeBridge);
        int x = 0, y = 0;
        EXPECT_TRUE(ScreenPoint(Ground(kBridgeSite.x, kBridgeSite.y), x, y));
        ClickAt(x, y);
        EXPECT_EQ(engineers.GetCurrentOrderType(), DeployBridgeOrder::kType);
        const Bridge* laid = nullptr;
        Run(900.0f, [&] { return (laid = LaidBridge()) != nullptr; });
        return laid != nullptr ? laid->mId : kNoObjectId;
    }

    template <typename T>
    static std::vector<const T*> ObjectsOf()
    {
        std::vector<const T*> found;
        for (const auto* node = Objects().GetObjectRegistry().GetFirstNode(); node != nullptr; node = node->mNext)
            if (const auto* object = dynamic_cast<const T*>(node->mValue))
                found.push_back(object);
        return found;
    }

    static const MoveOrder* FrontMove(const Unit& platoon)
    {
        const PlatoonController* controller = platoon.GetController();
        return controller != nullptr ? dynamic_cast<const MoveOrder*>(controller->GetFrontOrder()) : nullptr;
    }
};

TEST_F(ValleyBattleTest, TheBridgeIsLaidAtTheSiteAndTanksCrossItToTheVillage)
{
    demodatatest::StartAlike();
    StartOnSet("window");
    EnterValley();
    Unit* engineers = PlatoonOf("Beaver");
    ASSERT_NE(engineers, nullptr);
    Unit* scouts = PlatoonOf("Lynx");
    ASSERT_NE(scouts, nullptr);
    Unit* tanks = PlatoonOf("Bison");
    ASSERT_NE(tanks, nullptr);

    // With the main road broken at the river, scouts sent to the village on the map take the
    // roads round by the standing bridge, clear of the forests.
    SendOnTheMap(*scouts, kVillage);
    {
        const MoveOrder* move = FrontMove(*scouts);
        ASSERT_NE(move, nullptr);
        Vector3 start;
        scouts->GetPosition(start);
        const RouteGround ground = GroundOf(Vector2(start.x, start.y), move->GetRoute());
        EXPECT_EQ(ground.inForest, 0);
        EXPECT_GT(ground.onRoad, ground.samples * 3 / 4);
        ASSERT_FALSE(ground.overRiver.empty());
        for (const Vector2& at : ground.overRiver)
            EXPECT_LT((at - kStandingBridgeAt).Length(), 150.0f) << at.x << " " << at.y;
    }
    CoverTheEngineers();
    const ObjectId bridgeId = LayTheBridge(*engineers);
    ASSERT_NE(bridgeId, kNoObjectId);
    const auto* laid = dynamic_cast<const Bridge*>(Objects().FindObject(bridgeId));
    ASSERT_NE(laid, nullptr);
    // Laid across the river at the site: one end on each bank.
    EXPECT_LT(std::min(laid->mEndA.x, laid->mEndB.x), kWestBank);
    EXPECT_GT(std::max(laid->mEndA.x, laid->mEndB.x), kEastBank);
    EXPECT_LT((laid->mCentre - kBridgeSite).Length(), 100.0f);

    // The tanks sent to the village now take the main road over the new bridge.
    SendOnTheMap(*tanks, kVillage);
    {
        const MoveOrder* move = FrontMove(*tanks);
        ASSERT_NE(move, nullptr);
        Vector3 start;
        tanks->GetPosition(start);
        const RouteGround ground = GroundOf(Vector2(start.x, start.y), move->GetRoute());
        EXPECT_EQ(ground.inForest, 0);
        ASSERT_FALSE(ground.overRiver.empty());
        for (const Vector2& at : ground.overRiver)
            EXPECT_TRUE(laid->CoversPoint(at.x, at.y)) << at.x << " " << at.y;
    }
    // Every tank's way from the west bank to the east: over the river only on the span.
    std::vector<std::vector<Vector2>> ways;
    const bool crossed = Run(600.0f, [&] {
        const auto* bridge = dynamic_cast<const Bridge*>(Objects().FindObject(bridgeId));
        bool across = false;
        for (const Actor* tank : demodatatest::ForceVehicles(1)) {
            if (tank->mTemplateName != "Bison" || tank->mDamageState == PhysicalObject::kDestroyed)
                continue;
            const Vector2 at(tank->mPosition.x, tank->mPosition.y);
            if (at.x > kWestBank && at.x < kEastBank)
                EXPECT_TRUE(bridge != nullptr && bridge->CoversPoint(at.x, at.y)) << at.x << " " << at.y;
            across = across || at.x > kEastBank + 100.0f;
        }
        return across;
    });
    EXPECT_TRUE(crossed);
}

TEST_F(ValleyBattleTest, ArtilleryAndAnAirStrikeLandOnTheirPointsAndHelicoptersKeepToTheirBand)
{
    demodatatest::StartAlike();
    StartOnSet("window");
    EnterValley();
    Unit* helicopters = PlatoonOf("Hawk");
    ASSERT_NE(helicopters, nullptr);
    Unit* guns = PlatoonOf("Longbow");
    ASSERT_NE(guns, nullptr);
    CAS* strikes = OwnStrikes();
    ASSERT_NE(strikes, nullptr);
    const int32_t sorties = strikes->GetSortiesLeft();
    ASSERT_GT(sorties, 0);
    const ObjectId strikesId = strikes->mId;

    ShowMap();
    // The helicopters over the northern forest to the far bank.
    Choose(*helicopters);
    ChooseOrder(GameInputHandler::kModeMove);
    const Vector3 flight = ClickMap(Ground(4600.0f, 5400.0f));
    // The guns on the road short of the village.
    Choose(*guns);
    ChooseOrder(GameInputHandler::kModeArtillery);
    const Vector3 shelled = ClickMap(Ground(4900.0f, 4096.0f));
    EXPECT_EQ(guns->GetCurrentOrderType(), ArtilleryOrder::kType);
    // The air strike on the swamp south of the main road, on a way in and out clear of the enemy's
    // guns, which shoot down an aircraft that flies over them.
    ChooseOrder(GameInputHandler::kModeAirStrike);
    const Vector3 bombed = ClickMap(Ground(kEastSwamp.x, kEastSwamp.y));

    float closest = 1e9f;
    Vector3 start;
    helicopters->GetPosition(start);
    const float setOut = Vector2(start.x - flight.x, start.y - flight.y).Length();
    std::map<ObjectId, Vector3> bursts;
    std::vector<ObjectId> aircraft;
    int bombs = 0;
    float lowest = 1e9f, highest = -1e9f;
    Run(150.0f, [&] {
        CollectBursts(bursts);
        for (const auto* node = Objects().GetObjectRegistry().GetFirstNode(); node != nullptr; node = node->mNext) {
            const GameObject* object = node->mValue;
            if (object->HasKind(kKindFixedWing) && object->mActive && object->GetOwner() == 1 &&
                std::find(aircraft.begin(), aircraft.end(), object->mId) == aircraft.end())
                aircraft.push_back(object->mId);
            bombs += dynamic_cast<const Bomb*>(object) != nullptr ? 1 : 0;
        }
        // Heights measured against each helicopter's own band.
        for (int v = 0; v < Unit::kMaxVehicles; ++v)
            if (const auto* helicopter = dynamic_cast<const RotaryWing*>(helicopters->GetVehicle(v));
                helicopter != nullptr && helicopter->mDamageState != PhysicalObject::kDestroyed) {
                closest = std::min(
                    closest, Vector2(helicopter->mPosition.x - flight.x, helicopter->mPosition.y - flight.y).Length());
                lowest = std::min(lowest, HeightAboveSurface(*helicopter) - helicopter->mMinAltitude);
                highest = std::max(highest, HeightAboveSurface(*helicopter) - helicopter->mMaxAltitude);
            }
        return false;
    });
    // The shells burst round the clicked point, the guns' spread apart.
    EXPECT_GE(CountNear(bursts, shelled, 350.0f), 3) << "shelled " << shelled.x << " " << shelled.y;
    // One aircraft came, dropped its bombs on the point and left; one sortie is gone.
    EXPECT_GT(bombs, 0);
    EXPECT_GE(CountNear(bursts, bombed, 150.0f), 2) << "bombed " << bombed.x << " " << bombed.y;
    ASSERT_EQ(aircraft.size(), 1u);
    const GameObject* flown = Objects().FindObject(aircraft[0]);
    EXPECT_TRUE(flown == nullptr || !flown->mActive)
        << static_cast<const PhysicalObject*>(flown)->mDamageState << " " << flown->mPosition.x << " "
        << flown->mPosition.y << " " << flown->mPosition.z;
    strikes = dynamic_cast<CAS*>(Objects().FindObject(strikesId));
    ASSERT_NE(strikes, nullptr);
    EXPECT_FALSE(strikes->IsSortieActive());
    EXPECT_EQ(strikes->GetSortiesLeft(), sorties - 1);
    // The helicopters flew there within their band above the ground and the water.
    EXPECT_GE(lowest, -1.0f);
    EXPECT_LE(highest, 1.0f);
    // They flew most of the way there: the enemy's helicopters, coming the other way, draw them
    // into a fight on the way.
    EXPECT_LT(closest, 0.5f * setOut) << closest;
}

// Saved in the midst of the fighting (the bridge laid, a minefield down, an aircraft on its way,
// tanks, guns and engineers under orders) through the pause menu, and loaded from the campaign
// screen in a fresh session: the same objects, orders, bridges, minefield and aircraft; saved
// again, the same bytes.
TEST_F(ValleyBattleTest, ASaveInTheMidstOfTheFightingLoadsAsItWasAndSavesTheSameBytes)
{
    demodatatest::StartAlike();
    StartOnSet("window");
    EnterValley();
    Unit* engineers = PlatoonOf("Beaver");
    ASSERT_NE(engineers, nullptr);
    CoverTheEngineers();
    const ObjectId bridgeId = LayTheBridge(*engineers);
    ASSERT_NE(bridgeId, kNoObjectId);

    // Mines across the main road short of the bridge, where the engineers stand.
    Choose(*engineers);
    ShowMap();
    ChooseOrder(GameInputHandler::kModeMinefield);
    ClickMap(Ground(kBridgeSite.x - 500.0f, kBridgeSite.y));
    EXPECT_EQ(engineers->GetCurrentOrderType(), LayMinefieldOrder::kType);
    ASSERT_TRUE(Run(300.0f, [] { return !ObjectsOf<Minefield>().empty(); })) << LogTail();

    // The guns at the road beyond the river, the air strike on the village, and the tanks there
    // last: a battle that starts selects its first platoon, the tanks, loaded or not.
    Unit* guns = PlatoonOf("Longbow");
    ASSERT_NE(guns, nullptr);
    Choose(*guns);
    ChooseOrder(GameInputHandler::kModeArtillery);
    ClickMap(Ground(4900.0f, 4096.0f));
    ChooseOrder(GameInputHandler::kModeAirStrike);
    ClickMap(Ground(kVillage.x, kVillage.y));
    Unit* tanks = PlatoonOf("Bison");
    ASSERT_NE(tanks, nullptr);
    ASSERT_EQ(tanks->mListIndex, 0);
    SendOnTheMap(*tanks, kVillage);
    ASSERT_TRUE(Run(30.0f, [] {
        const std::vector<const FixedWing*> aircraft = ObjectsOf<FixedWing>();
        return std::any_of(aircraft.begin(), aircraft.end(), [](const FixedWing* a) { return a->mActive != 0; });
    }));
    EXPECT_EQ(tanks->GetCurrentOrderType(), MoveOrder::kType);
    EXPECT_EQ(guns->GetCurrentOrderType(), ArtilleryOrder::kType);
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);

    const std::filesystem::path savedGame = CampaignFolder(kCampaign) / "valley.Sav";
    const std::string bytes = SaveThroughThePauseMenu(savedGame);
    ASSERT_GT(bytes.size(), 100u);
    const battlesnapshot::Snapshot saved = battlesnapshot::Take();
    const std::string blanked = battlesnapshot::Blank(bytes, battlesnapshot::PlatoonBlanks());
    Click(InDialog(0, "OkBtn2"));

    ResetWorld();
    StartOnSet("window");
    LoadFromCampaignScreen();
    EXPECT_FALSE(Logged("JournalManager::ReadSavedGame")) << "the saved game did not read whole";
    battlesnapshot::ExpectSame(saved, battlesnapshot::Take());
    // What the fighting had made is there again, at work.
    const auto* bridge = dynamic_cast<const Bridge*>(Objects().FindObject(bridgeId));
    ASSERT_NE(bridge, nullptr);
    EXPECT_TRUE(bridge->IsDeployed());
    EXPECT_EQ(ObjectsOf<Minefield>().size(), 1u);
    const CAS* strikes = OwnStrikes();
    ASSERT_NE(strikes, nullptr);
    EXPECT_TRUE(strikes->IsSortieActive());
    ASSERT_NE(strikes->GetAircraft(), nullptr);
    EXPECT_TRUE(strikes->GetAircraft()->mActive);

    const std::string again = SaveThroughThePauseMenu(savedGame);
    battlesnapshot::ExpectSameBytes(blanked, battlesnapshot::Blank(again, battlesnapshot::PlatoonBlanks()));
    ExpectNothingMissing();
}

// Pictures of the battle in both display modes, once the bridge is laid and the guns' first shell
// has burst beyond it: the river, the main road on both banks and the bridge site, from above the
// west bank.
TEST_F(ValleyBattleTest, PicturesOfTheLaidBridgeAndTheBurstsInBothDisplayModes)
{
    for (const char* mode : {"window software", "window"}) {
        SCOPED_TRACE(mode);
        demodatatest::StartAlike();
        StartOnSet(mode);
        EnterValley();
        Unit* engineers = PlatoonOf("Beaver");
        ASSERT_NE(engineers, nullptr);
        CoverTheEngineers();
        ASSERT_NE(LayTheBridge(*engineers), kNoObjectId);
        Unit* guns = PlatoonOf("Longbow");
        ASSERT_NE(guns, nullptr);
        Choose(*guns);
        ShowMap();
        ChooseOrder(GameInputHandler::kModeArtillery);
        ClickMap(Ground(4800.0f, 4096.0f));
        std::map<ObjectId, Vector3> bursts;
        Run(40.0f, [&] {
            CollectBursts(bursts);
            return !bursts.empty();
        });
        ASSERT_FALSE(bursts.empty());
        // The camera on the west bank above the road, looking over the bridge to the far bank.
        ShowView();
        Observer* camera = gGameApp.mBattle.mObserver;
        ASSERT_NE(camera, nullptr);
        camera->Follow(nullptr);
        const Vector3 eye = Ground(3650.0f, 3900.0f) + Vector3(0.0f, 0.0f, 110.0f);
        Vector3 forward = Ground(4500.0f, 4096.0f) - eye;
        forward.Normalize();
        camera->SetPlacement(eye, Observer::OrientationFromForward(forward));
        for (int i = 0; i < 3; ++i)
            Frame();
        KeepPicture(std::string("valley_battle_") + (std::string(mode) == "window" ? "device" : "software"));
        ResetWorld();
    }
}

// The air strikes ordered as a player orders them, from each of the player's platoons in turn, in
// both campaigns' valleys: the platoon chosen by its selector (the camera follows it), X as the
// keyboard sends it, and a click on the ground ahead of the platoon in its start view. Up the view's
// column through its leading vehicle: 75, 100, 125, 150 and 250 units beyond it, then farther up
// the slope, 450 units beyond it or at the crest where the view shows the sky; where the vehicle's
// picture covers the column (a hovering helicopter's covers it from some 40 to 200 units ahead of
// it) the first ground shown beyond the picture. Beside the column 100 units beyond the vehicle:
// 25 units to either side (a click is seldom right on the column), or, where the picture covers that
// point, the ground just beside the picture on its row. The ground just below the picture. Then the
// strategic map in place of the view, the order by its button and a click 75, 100 and 150 units
// straight ahead, which the map shows whatever covers them in the view. The battle runs at a
// player's frames from the click until the aircraft has left the map: at 10, 20 or 60 frames a
// second by turns, and one strike of each platoon at 300 (a different one from platoon to platoon):
// where the bombs fall, how often the aircraft passes and that it leaves must not hang on the frame
// rate; one strike of each platoon takes a frame of a second and a half in every ten while its bombs
// fall. Every bomb the strike lets go bursts with its blast (none is shot down by another of the
// strike's bombs), but those that meet the platoon's own vehicles when the point is near them. The bombs fall along the
// aircraft's course from some 400 units before the point to as much as 550 past it (down the slope south of the main
// road): they land round the point, the aircraft turns for home once, and no vehicle of another platoon is hurt,
// whichever platoon's view or map point it was. Every vehicle of the other platoons is measured where it stands or
// hovers, at its height: no burst within the blast's reach of it, neither at its height nor across the ground (a blast
// gathers what it reaches across the ground: a helicopter hovering 400 units north of the guns was hurt by the first
// bursts of a strike just ahead of them), and no falling bomb and not the aircraft touching it. Nor do they hurt the
// platoon's own vehicles from 125 units ahead on: a bomb blasts everything within 100 units, and a course to a nearer
// point may pass as close to it. The enemy's helicopters and guns are shot and its air strikes spent first, so that
// whatever hurts a vehicle here is the strike.
struct StrikeCampaign {
    const char* name;
    int faction;
};

struct StrikePlatoon {
    const char* name;
    ObjectId id; // the same in both campaigns' copies
};

using StrikeFrom = std::tuple<StrikeCampaign, StrikePlatoon>;

void PrintTo(const StrikeCampaign& campaign, std::ostream* out)
{
    *out << campaign.name;
}

void PrintTo(const StrikePlatoon& platoon, std::ostream* out)
{
    *out << platoon.name;
}

class ValleyStrikeTest : public ValleyBattleTest, public ::testing::WithParamInterface<StrikeFrom> {
protected:
    // The ground under a point of the view, and whether a vehicle's picture covers it there (a
    // click there picks the vehicle). False where the view shows the sky.
    static bool GroundAt(int x, int y, Vector3& ground, bool& covered)
    {
        const Viewport& view = *gRenderer.GetCurrentViewport();
        Vector3 direction;
        const float screen[2] = {float(x), float(y)};
        gRenderer.GetPickRay(direction, &view, screen);
        if (!gGameApp.mBattle.mTerrain->PickGround(direction, ground))
            return false;
        const Vector3 eye = gGameApp.mBattle.mObserver->GetPosition();
        float along = 0.0f;
        covered = Objects().PickObject(eye, direction, &along, 1, nullptr, false) != nullptr &&
                  !((ground - eye).LengthSquared() < along * along);
        return true;
    }

    // The ground straight ahead of the vehicle, up the view's column from the ground under it: the
    // first row whose ground lies at least that far beyond it, or the last that shows ground below
    // the sky when none does. Rows the vehicle's picture covers are passed by: hidden tells whether
    // it covered the ground that far ahead, and the point is then the first ground shown beyond the
    // picture; covered, when given, is the ground that far ahead and its row, covered or not. False
    // when the view shows no ground there.
    static bool GroundAhead(const Actor& vehicle, float atLeast, Vector3& point, int& x, int& y, bool& hidden,
                            std::pair<Vector3, int>* covered = nullptr)
    {
        hidden = false;
        const Vector3 from = vehicle.mPosition;
        int row = 0;
        if (!ScreenPoint(Ground(from.x, from.y), x, row))
            return false;
        const Viewport& view = *gRenderer.GetCurrentViewport();
        bool found = false;
        bool reached = false;
        for (; row > int(view.GetY()) + 4; --row) {
            Vector3 ground;
            bool cover = false;
            if (!GroundAt(x, row, ground, cover))
                break;
            const bool far = Vector2(ground.x - from.x, ground.y - from.y).Length() >= atLeast;
            if (far && !reached && covered != nullptr)
                *covered = {ground, row};
            reached = reached || far;
            if (cover) {
                hidden = hidden || found;
                continue;
            }
            point = ground;
            y = row;
            found = true;
            if (far)
                break;
        }
        return found;
    }

    // The ground beside a point of the view, along its row to the left (step -1) or the right
    // (+1): the first column whose ground lies at least that far from the point and shows no
    // vehicle over it. False when the row leaves the view or the ground first.
    static bool GroundAside(const Vector3& from, int step, float atLeast, Vector3& point, int& x, int y)
    {
        const Viewport& view = *gRenderer.GetCurrentViewport();
        for (int column = x + step; column > int(view.GetX()) + 4 && column < int(view.GetX() + view.GetWidth()) - 4;
             column += step) {
            Vector3 ground;
            bool covered = false;
            if (!GroundAt(column, y, ground, covered))
                return false;
            if (!covered && Vector2(ground.x - from.x, ground.y - from.y).Length() >= atLeast) {
                point = ground;
                x = column;
                return true;
            }
        }
        return false;
    }

    // The ground just below the vehicle's picture in a column of the view: going up from the
    // view's bottom, the last row that shows ground before the first the picture covers. False
    // when the picture covers none of the column.
    static bool GroundBelowPicture(int x, Vector3& point, int& y)
    {
        const Viewport& view = *gRenderer.GetCurrentViewport();
        bool found = false;
        for (int row = int(view.GetY() + view.GetHeight()) - 5; row > int(view.GetY()) + 4; --row) {
            Vector3 ground;
            bool covered = false;
            if (!GroundAt(x, row, ground, covered))
                return false;
            if (covered)
                return found;
            point = ground;
            y = row;
            found = true;
        }
        return false;
    }

    // Every vehicle of the enemy's helicopters and guns shot, and its air strikes spent.
    static void QuietTheEnemy()
    {
        for (const ObjectId id : {ObjectId(23), ObjectId(25)}) {
            Unit* platoon = Objects().FindUnit(id);
            ASSERT_NE(platoon, nullptr) << id;
            for (int v = 0; v < Unit::kMaxVehicles; ++v)
                if (GameObject* vehicle = platoon->GetVehicle(v))
                    vehicle->SetProperty(ObjectSymbol::kDamage, MessageArg(uint32_t(1) << 30), MessageArg());
        }
        for (const auto* node = Objects().GetObjectRegistry().GetFirstNode(); node != nullptr; node = node->mNext)
            if (auto* strikes = dynamic_cast<CAS*>(node->mValue); strikes != nullptr && strikes->mOwner == 2)
                strikes->SetSortiesLeft(0);
        Run(5.0f);
        for (const ObjectId id : {ObjectId(23), ObjectId(25)})
            ASSERT_EQ(Objects().FindUnit(id)->CountLiveVehicles(), 0) << id;
    }

    // How near a strike came to a vehicle, from its centre where it stood or hovered at the time,
    // at its height: the nearest burst (and across the ground, as a blast gathers what it reaches),
    // the nearest falling bomb and the aircraft; and whether a bomb or the aircraft touched it.
    struct Nearest {
        float burst = 1e9f;
        float burstAcross = 1e9f;
        float bomb = 1e9f;
        float aircraft = 1e9f;
        bool bombTouched = false;
        bool aircraftTouched = false;
    };

    // The boxes of the two bodies meet where they are, as the game's collision test finds it.
    static bool Touch(const PhysicalObject& a, const PhysicalObject& b)
    {
        float depth = 0.0f;
        return ObjectsIntersect(&a, &b, depth);
    }
};

TEST_P(ValleyStrikeTest, AirStrikesAheadOfThePlatoonInItsStartViewOrOnTheMapLandThereAndHurtNoOtherPlatoon)
{
    const auto& [campaign, from] = GetParam();
    // Where the click falls: up the view's column, beside it (to the side given), just below the
    // vehicle's picture, or on the map straight ahead; how far ahead.
    enum class Where { kColumn, kBeside, kBelowPicture, kMap };
    struct Aim {
        Where where;
        float ahead;
        int side; // -1 left, +1 right
    };
    constexpr Aim kAims[] = {
        {Where::kColumn, 450.0f, 0},  {Where::kColumn, 250.0f, 0}, {Where::kColumn, 150.0f, 0},
        {Where::kColumn, 125.0f, 0},  {Where::kColumn, 100.0f, 0}, {Where::kColumn, 75.0f, 0},
        {Where::kBeside, 100.0f, -1}, {Where::kBeside, 100.0f, 1}, {Where::kBelowPicture, 0.0f, 0},
        {Where::kMap, 150.0f, 0},     {Where::kMap, 100.0f, 0},    {Where::kMap, 75.0f, 0},
    };
    constexpr float kAside = 25.0f;
    constexpr float kFarthest = 450.0f;
    // Nearer than this a strike may hurt the platoon's own vehicles.
    constexpr float kOwnSpared = 125.0f;
    // The frame steps by turns (10, 20 and 60 frames a second), one strike at 300, and one at 60
    // with a frame of a second and a half in every ten while the bombs fall.
    constexpr int kSteps[] = {100, 50, 17};
    constexpr int kFastestStep = 3;
    constexpr int kLongFrame = 1500;
    constexpr int kLongEvery = 10;
    const int platoonIndex = int(from.id) - 11;
    const int campaignIndex = campaign.faction - 1;
    const size_t fastest = size_t(platoonIndex + 5 * campaignIndex) % std::size(kAims);
    const size_t longest = (fastest + 5) % std::size(kAims);

    // The battle entered, the platoon chosen and its view settled; entered afresh after a strike
    // destroyed one of the platoon's own vehicles (the view that follows them moves, a helicopter
    // falls out of its picture).
    Unit* platoon = nullptr;
    CAS* strikes = nullptr;
    const Actor* leader = nullptr;
    const auto enter = [&](bool again) {
        if (again)
            ResetWorld();
        demodatatest::StartAlike();
        StartOnSet("window");
        EnterValley(campaign.faction);
        ASSERT_EQ(Own().mFaction, campaign.faction);
        platoon = Objects().FindUnit(from.id);
        ASSERT_NE(platoon, nullptr);
        ASSERT_EQ(platoon->mOwner, 1);
        strikes = OwnStrikes();
        ASSERT_NE(strikes, nullptr);
        ASSERT_EQ(strikes->GetSortiesLeft(), 2);
        ASSERT_NO_FATAL_FAILURE(QuietTheEnemy());
        ASSERT_TRUE(bombends::OwnBombEnds(Objects()));
        // A sortie for each point.
        strikes->SetSortiesLeft(int32_t(std::size(kAims)));
        leader = dynamic_cast<const Actor*>(platoon->GetVehicle(0));
        ASSERT_NE(leader, nullptr);
        Choose(*platoon);
        ASSERT_EQ(gGameApp.mBattle.mObserver->GetFollowedId(), platoon->mId);
        for (int i = 0; i < 20; ++i)
            Frame();
    };
    ASSERT_NO_FATAL_FAILURE(enter(false));
    // Where the leading vehicle stands on the ground.
    const Vector3 start = leader->mPosition;
    Vector3 struck;
    for (size_t a = 0; a < std::size(kAims); ++a) {
        const Aim& aim = kAims[a];
        // The map shows its points whatever became of the platoon.
        bool lost = false;
        for (int v = 0; v < Unit::kMaxVehicles && aim.where != Where::kMap; ++v)
            if (const auto* vehicle = dynamic_cast<const Actor*>(platoon->GetVehicle(v)))
                lost = lost || vehicle->mDamageState == PhysicalObject::kDestroyed;
        if (lost)
            ASSERT_NO_FATAL_FAILURE(enter(true));
        auto& handler = dynamic_cast<GameInputHandler&>(*gGameApp.mInputHandler);
        const int step = a == fastest   ? kFastestStep
                         : a == longest ? kSteps[2]
                                        : kSteps[(a + size_t(platoonIndex + campaignIndex)) % 3];
        const char* where = aim.where == Where::kMap            ? "on the map"
                            : aim.where == Where::kBelowPicture ? "below the picture"
                            : aim.side < 0                      ? "left of the column"
                            : aim.side > 0                      ? "right of the column"
                                                                : "up the column";
        SCOPED_TRACE(testing::Message() << aim.ahead << " units ahead, " << where << ", frames of " << step << " ms"
                                        << (a == longest ? " and a long one in every ten" : ""));
        Vector3 point;
        int x = 0, y = 0;
        if (aim.where == Where::kColumn) {
            bool hidden = false;
            ASSERT_TRUE(GroundAhead(*leader, aim.ahead, point, x, y, hidden));
            const float beyond = Vector2(point.x - start.x, point.y - start.y).Length();
            if (aim.ahead == kFarthest) {
                ASSERT_GE(beyond, 350.0f);
            } else {
                ASSERT_GE(beyond, aim.ahead);
                if (!hidden)
                    ASSERT_LE(beyond, 1.4f * aim.ahead);
            }
            // The view shows no nearer ground than the point struck already.
            if (hidden && Vector2(point.x - struck.x, point.y - struck.y).Length() < 5.0f)
                continue;
            if (aim.ahead >= 250.0f) {
                const Viewport& view = *gRenderer.GetCurrentViewport();
                ASSERT_LT(y, int(view.GetY() + view.GetHeight() / 2)) << "the point shows in the view's upper half";
            }
        } else if (aim.where == Where::kBeside) {
            bool hidden = false;
            Vector3 nearest;
            std::pair<Vector3, int> there;
            ASSERT_TRUE(GroundAhead(*leader, aim.ahead, nearest, x, y, hidden, &there));
            Vector3 middle;
            bool covered = false;
            ASSERT_TRUE(GroundAt(x, there.second, middle, covered));
            y = there.second;
            // Beside the point, or where the picture covers it, just beside the picture.
            ASSERT_TRUE(GroundAside(middle, aim.side, covered ? 1.0f : kAside, point, x, y));
            if (!covered)
                ASSERT_LT(Vector2(point.x - middle.x, point.y - middle.y).Length(), 1.5f * kAside);
        } else if (aim.where == Where::kBelowPicture) {
            int row = 0;
            ASSERT_TRUE(ScreenPoint(Ground(start.x, start.y), x, row));
            if (!GroundBelowPicture(x, point, y))
                continue;
        } else {
            point = Ground(start.x + aim.ahead, start.y);
        }
        struck = point;
        const int32_t sorties = strikes->GetSortiesLeft();

        // The player's vehicles as the strike is called, and the bombs' ends so far passed by: the
        // strike's bursts are its bombs' ends (a burst's picture may be over before a long frame
        // ends).
        std::map<const Actor*, uint32_t> before;
        for (const Actor* vehicle : demodatatest::ForceVehicles(1))
            before.emplace(vehicle, vehicle->mHitPoints);
        const size_t endedBefore = bombends::Ends().size();
        if (aim.where == Where::kMap) {
            ShowMap();
            ChooseOrder(GameInputHandler::kModeAirStrike);
            point = ClickMap(point);
        } else {
            KeyWithCharacter('X', 'x');
            ASSERT_EQ(handler.GetCommandMode(), GameInputHandler::kModeAirStrike);
            PointAt(x, y);
            ASSERT_EQ(handler.mGroundValid, 1);
            ASSERT_LT(Vector2(handler.mGroundPoint.x - point.x, handler.mGroundPoint.y - point.y).Length(), 2.0f);
            ClickAt(x, y);
        }
        EXPECT_EQ(handler.GetCommandMode(), GameInputHandler::kModeNone);
        ASSERT_TRUE(strikes->IsSortieActive());
        EXPECT_LT(Vector2(strikes->GetTargetPoint().x - point.x, strikes->GetTargetPoint().y - point.y).Length(), 2.0f);
        const float beyond = Vector2(point.x - start.x, point.y - start.y).Length();

        // The other platoons' vehicles measured at every frame until the aircraft is gone.
        std::map<const Actor*, Nearest> near;
        int bombs = 0;
        int turns = 0;
        bool leaving = false;
        size_t measured = endedBefore;
        const auto measure = [&] {
            const std::vector<const Bomb*> falling = ObjectsOf<Bomb>();
            const Actor* aircraft = strikes->GetAircraft();
            const size_t ended = bombends::Ends().size();
            for (const auto& [vehicle, hitPoints] : before) {
                if (vehicle->mUnitId == platoon->mId)
                    continue;
                Nearest& n = near[vehicle];
                for (size_t e = measured; e < ended; ++e) {
                    const Vector3 at = bombends::Ends()[e].mAt;
                    n.burst = std::min(n.burst, (at - vehicle->mPosition).Length());
                    n.burstAcross = std::min(
                        n.burstAcross, Vector2(at.x - vehicle->mPosition.x, at.y - vehicle->mPosition.y).Length());
                }
                for (const Bomb* bomb : falling) {
                    n.bomb = std::min(n.bomb, (bomb->mPosition - vehicle->mPosition).Length());
                    n.bombTouched = n.bombTouched || Touch(*bomb, *vehicle);
                }
                if (aircraft != nullptr) {
                    n.aircraft = std::min(n.aircraft, (aircraft->mPosition - vehicle->mPosition).Length());
                    n.aircraftTouched = n.aircraftTouched || Touch(*aircraft, *vehicle);
                }
            }
            measured = ended;
            bombs = std::max(bombs, int(falling.size()));
        };
        const bool over = Run(
            240.0f,
            [&] {
                measure();
                turns += strikes->IsLeaving() && !leaving ? 1 : 0;
                leaving = strikes->IsLeaving();
                return !strikes->IsSortieActive();
            },
            step, a == longest ? kLongFrame : 0, kLongEvery);
        ASSERT_TRUE(over) << "the aircraft has not left";
        // Every bomb of the strike has burst, each with its blast but for those that met the
        // platoon's own vehicles when the point lies near them.
        Run(
            10.0f,
            [&] {
                measure();
                return ObjectsOf<Bomb>().empty();
            },
            step);
        std::map<size_t, Vector3> bursts;
        for (size_t e = endedBefore; e < bombends::Ends().size(); ++e)
            bursts.emplace(e, bombends::Ends()[e].mAt);
        size_t blasts = 0;
        for (size_t e = endedBefore; e < bombends::Ends().size(); ++e) {
            const bombends::End& end = bombends::Ends()[e];
            if (end.mBlast) {
                ++blasts;
                continue;
            }
            const auto* hitter = dynamic_cast<const Actor*>(Objects().FindObject(end.mHitter));
            EXPECT_TRUE(hitter != nullptr && hitter->mUnitId == platoon->mId && beyond < kOwnSpared)
                << "a bomb shot down by " << end.mHitter << " at " << end.mAt.x << " " << end.mAt.y << " " << end.mAt.z;
        }
        EXPECT_GT(blasts, 0u);
        // The strike spent its sortie.
        EXPECT_EQ(strikes->GetSortiesLeft(), sorties - 1);
        EXPECT_EQ(turns, 1) << "the aircraft turned for home more or less than once";
        if (aim.where == Where::kMap)
            ShowView();
        EXPECT_GT(bombs, 0);
        EXPECT_GE(CountNear(bursts, point, 150.0f), 2) << "bombed " << point.x << " " << point.y;
        Nearest nearest;
        for (const auto& [vehicle, hitPoints] : before) {
            const bool ownPlatoon = vehicle->mUnitId == platoon->mId;
            const std::string who = (ownPlatoon ? "own " : "platoon " + std::to_string(vehicle->mUnitId) + "'s ") +
                                    vehicle->mTemplateName.GetText() + " " + std::to_string(vehicle->mId) + " at " +
                                    std::to_string(int(vehicle->mPosition.x)) + " " +
                                    std::to_string(int(vehicle->mPosition.y)) + " " +
                                    std::to_string(int(vehicle->mPosition.z));
            if (!ownPlatoon) {
                const Nearest& n = near[vehicle];
                // Across the ground, as the blast reaches; at the vehicle's height it is farther.
                EXPECT_GT(n.burstAcross, Bomb::kBlastRadius) << who;
                EXPECT_FALSE(n.bombTouched) << who;
                EXPECT_FALSE(n.aircraftTouched) << who;
                nearest.burst = std::min(nearest.burst, n.burst);
                nearest.burstAcross = std::min(nearest.burstAcross, n.burstAcross);
                nearest.bomb = std::min(nearest.bomb, n.bomb);
                nearest.aircraft = std::min(nearest.aircraft, n.aircraft);
            }
            if (ownPlatoon && beyond < kOwnSpared)
                continue;
            EXPECT_EQ(vehicle->mHitPoints, hitPoints) << who << ", bombed " << point.x << " " << point.y;
        }
        std::printf("%s %s, %.0f ahead %s, frames of %d ms%s: %zu bombs, %zu blasts; the other platoons' nearest "
                    "vehicle %.0f units from a burst (%.0f across the ground), %.0f from a falling bomb, %.0f from "
                    "the aircraft\n",
                    campaign.name, from.name, beyond, where, step, a == longest ? " and long ones" : "",
                    bombends::Ends().size() - endedBefore, blasts, nearest.burst, nearest.burstAcross, nearest.bomb,
                    nearest.aircraft);
    }
}

// The same strike at 10, 20, 60 and 300 frames a second, and at 60 with a frame of a second and a
// half in every ten while its bombs fall, over the rising ground ahead of the US tanks (A): onto
// the crest their start view looks up to, and onto the hill east of it. The window in which the
// pairs fall hangs on the height the aircraft holds over the ground, which it holds along its whole
// path: the same pairs fall at every rate, every bomb bursts with its blast, and the last burst
// lies at the same place within a pair's spacing. (The window's edges moved with the frames' times,
// a long frame carried a bomb over the crest, and the bombs let go in one frame shot each other
// down.)
class ValleyStrikeRatesTest : public ValleyStrikeTest {};

TEST_F(ValleyStrikeRatesTest, TheSameStrikeOverRisingGroundLetsGoTheSamePairsAtAnyFrameRate)
{
    demodatatest::StartAlike();
    StartOnSet("window");
    EnterValley();
    ASSERT_NO_FATAL_FAILURE(QuietTheEnemy());
    ASSERT_TRUE(bombends::OwnBombEnds(Objects()));
    CAS* strikes = OwnStrikes();
    ASSERT_NE(strikes, nullptr);
    const struct {
        const char* name;
        int stepMs;
        int longMs;
    } rates[] = {{"300 frames a second", 3, 0},
                 {"10 frames a second", 100, 0},
                 {"20 frames a second", 50, 0},
                 {"60 frames a second", 17, 0},
                 {"60 frames a second and a frame of 1.5 s in every ten", 17, 1500}};
    constexpr float kPairSpacing = 40.0f;
    for (const Vector2 at : {Vector2(1820.0f, 4000.0f), Vector2(2100.0f, 4000.0f)}) {
        const Vector3 point = Ground(at.x, at.y);
        SCOPED_TRACE(testing::Message() << "the strike on " << point);
        size_t pairs = 0;
        Vector3 last;
        for (const auto& rate : rates) {
            SCOPED_TRACE(rate.name);
            const size_t endedBefore = bombends::Ends().size();
            strikes->SetSortiesLeft(1);
            MessageArg where;
            where.SetVector3(point);
            Own().HandleMessage(ForceSymbol::kRequestStrike, where, MessageArg());
            ASSERT_TRUE(strikes->IsSortieActive());
            const Actor* aircraft = strikes->GetAircraft();
            ASSERT_NE(aircraft, nullptr);
            // Along the course from where it entered.
            Vector3 course = point - aircraft->mPosition;
            course.z = 0.0f;
            course.Normalize();
            ASSERT_TRUE(Run(
                240.0f, [&] { return !strikes->IsSortieActive(); }, rate.stepMs, rate.longMs, 10));
            Run(
                10.0f, [] { return ObjectsOf<Bomb>().empty(); }, rate.stepMs);
            std::vector<bombends::End> ends(bombends::Ends().begin() + std::ptrdiff_t(endedBefore),
                                            bombends::Ends().end());
            ASSERT_FALSE(ends.empty());
            size_t blasts = 0;
            Vector3 farthest = ends.front().mAt;
            for (const bombends::End& end : ends) {
                blasts += end.mBlast ? 1 : 0;
                if (end.mAt.Dot(course) > farthest.Dot(course))
                    farthest = end.mAt;
            }
            EXPECT_EQ(blasts, ends.size()) << "bombs shot down";
            EXPECT_EQ(ends.size() % 2, 0u);
            if (pairs == 0) {
                pairs = ends.size() / 2;
                last = farthest;
            }
            EXPECT_EQ(ends.size() / 2, pairs);
            const float apart = std::sqrt((farthest - last).LengthSquared());
            EXPECT_LT(apart, kPairSpacing);
            std::printf("The strike on %.0f %.0f at %s: %zu pairs, %zu blasts; the last burst %.1f units from the "
                        "one at 300 frames a second\n",
                        point.x, point.y, rate.name, ends.size() / 2, blasts, apart);
        }
    }
}

const StrikeCampaign kStrikeCampaigns[] = {{"US", 1}, {"China", 2}};
const StrikePlatoon kStrikePlatoons[] = {
    {"Tanks", 11}, {"Scouts", 12}, {"Helicopters", 13}, {"Engineers", 14}, {"Guns", 15},
};

INSTANTIATE_TEST_SUITE_P(EachPlatoon, ValleyStrikeTest,
                         ::testing::Combine(::testing::ValuesIn(kStrikeCampaigns),
                                            ::testing::ValuesIn(kStrikePlatoons)),
                         [](const ::testing::TestParamInfo<StrikeFrom>& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// The mission won as a player wins it: the helicopters sent to meet the enemy's, the engineers'
// bridge laid at the main road's gap, the guns on the village's patrol and the air strike on the
// enemy's guns beside it, then the tanks and scouts over the bridge into the village, held there
// until the script gives the win while the enemy still has vehicles. The report shows the
// victory; this being the campaign's last mission, the campaign is complete: no next mission.
// The fight for the village is played at 20 frames a second, as a player's machine draws it: it is
// close, and its outcome still hangs on the length of the frames (with frames of 95, 100 or 250 ms
// the village is lost, with frames of 20 to 90, 99 and 101 to 150 ms won).
TEST_F(ValleyBattleTest, TheMissionIsWonByTakingAndHoldingTheVillageWithClickedOrders)
{
    demodatatest::StartAlike();
    StartOnSet("window");
    EnterValley();
    Unit* tanks = PlatoonOf("Bison");
    Unit* scouts = PlatoonOf("Lynx");
    Unit* helicopters = PlatoonOf("Hawk");
    Unit* engineers = PlatoonOf("Beaver");
    Unit* guns = PlatoonOf("Longbow");
    ASSERT_TRUE(tanks != nullptr && scouts != nullptr && helicopters != nullptr && engineers != nullptr &&
                guns != nullptr);
    const Force& own = Own();

    CoverTheEngineers();
    ASSERT_NE(LayTheBridge(*engineers), kNoObjectId);

    Choose(*guns);
    ShowMap();
    ChooseOrder(GameInputHandler::kModeArtillery);
    ClickMap(Ground(kVillage.x, kVillage.y + 300.0f));
    ChooseOrder(GameInputHandler::kModeAirStrike);
    ClickMap(Ground(6480.0f, 4416.0f));
    SendOnTheMap(*tanks, kVillage);
    SendOnTheMap(*scouts, kVillage);
    const auto decided = [&] { return own.mOutcome != Force::kUndecided; };
    ASSERT_TRUE(Run(600.0f, decided, kPlayerStepMs)) << LogTail();
    ASSERT_EQ(own.mOutcome, Force::kWon) << LogTail();
    // Won by holding the village: the enemy is not all gone, and the player stands there.
    const auto live = [](int force) {
        std::vector<const Actor*> vehicles;
        for (const Actor* vehicle : demodatatest::ForceVehicles(force))
            if (vehicle->mDamageState != PhysicalObject::kDestroyed)
                vehicles.push_back(vehicle);
        return vehicles;
    };
    EXPECT_FALSE(live(2).empty());
    const std::vector<const Actor*> ours = live(1);
    EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [](const Actor* vehicle) {
        return (Vector2(vehicle->mPosition.x, vehicle->mPosition.y) - kVillage).Length() < 400.0f;
    }));
    const std::vector<Objective*>& objectives = Rules().GetObjectiveList(1);
    ASSERT_EQ(objectives.size(), 1u);
    EXPECT_TRUE(objectives[0]->IsComplete());
    // The script gave the other side its defeat too, as a network battle needs to end.
    EXPECT_EQ(Rules().GetForceOutcome(2), Force::kLost);

    // The battle ends by itself into the report, which shows the win.
    for (int i = 0; i < 400 && !(gGameApp.GetState() == GameApp::kStateShell && Current() == kAfterActionReport); ++i)
        Frame(50);
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateShell) << LogTail();
    ASSERT_EQ(Current(), kAfterActionReport) << LogTail();
    const VComponent* won = On(kAfterActionReport, "WonBanner");
    ASSERT_NE(won, nullptr);
    EXPECT_TRUE(won->IsVisible());
    const VComponent* lost = On(kAfterActionReport, "LostBanner");
    ASSERT_NE(lost, nullptr);
    EXPECT_FALSE(lost->IsVisible());
    // The last mission: no next one to go on to, and the campaign's status stays at its end.
    const VComponent* next = On(kAfterActionReport, "NextBtn");
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->TestAttributes(VComponent::kEnabled));
    std::ifstream status(CampaignFolder(kCampaign) / "campaign.svc");
    int faction = 0, current = -1;
    ASSERT_TRUE(status >> faction >> current);
    EXPECT_EQ(faction, 1);
    EXPECT_EQ(current, 2);
    ExpectNothingMissing();
}

} // namespace
