// The third mission of the US campaign (the river valley) on a fresh copy of the demo data set,
// played as a player plays it: a platoon chosen by its selector button, the order by its button on
// the control panel, the point by a click on the strategic map. Every check reads the game's own
// state. The simulation runs in big steps with the window minimised (nothing is drawn) except
// where a picture is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/GameInputHandler.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "core/Polygon.h"
#include "vehicles/Forest.h"
#include "objects/ObjectManager.h"
#include "screens/ControlPanel.h"
#include "screens/PlatoonActions.h"
#include "screens/PlatoonSelectors.h"
#include "screens/StrategicView.h"
#include "session/Campaign.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/tools/ShellDriver.h"
#include "units/MoveOrder.h"
#include "units/OrderController.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace {

using demodatatest::ShellDriver;

// Steps of the simulation while nothing is drawn.
constexpr int kStepMs = 250;
constexpr const char* kCampaign = "Valley";
// The main road's gap in the river, and the map's own bridge on the northern road.
const Vector2 kBridgeSite(4096.0f, 4096.0f);
constexpr ObjectId kStandingBridge = 4;
const Vector2 kStandingBridgeAt(4096.0f, 6600.0f);
// Where the land ends on either side of the river, and the village the mission is about.
constexpr float kWestBank = 3992.0f;
constexpr float kEastBank = 4200.0f;
const Vector2 kVillage(5600.0f, 4096.0f);

class ValleyBattleTest : public ShellDriver {
protected:
    static RulesEngine& Rules() { return *gGameApp.mRulesEngine; }
    static ObjectManager& Objects() { return *gGameApp.mObjectManager; }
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
        auto* bank = dynamic_cast<PlatoonSelectors*>(
            Panel().FindChild(platoon.mListIndex < 8 ? "AThroughH" : "IThroughP"));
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

    // A left click on the strategic map where it shows the world point.
    static void ClickMap(const Vector3& world)
    {
        StrategicView* map = gGameApp.mStrategicView.get();
        ASSERT_NE(map, nullptr);
        const Vector3 at = map->ScreenFromWorld(world);
        ClickAt(int(std::lround(at.x)), int(std::lround(at.y)));
    }

    // The point of the ground, or of the water over it, that a player sees.
    static Vector3 Ground(float x, float y)
    {
        const TerrainEngine& terrain = *gGameApp.mTerrain;
        return Vector3(x, y, std::max(terrain.GetSurfaceHeightAt(Vector2(x, y)), terrain.GetWaterLevel()));
    }

    // The battle run on for a time with nothing drawn, a look after each step; stops early when
    // the look returns true.
    static bool Run(float seconds, const std::function<bool()>& look = {})
    {
        gGameApp.mMinimized = 1;
        bool done = false;
        for (float t = 0.0f; t < seconds && !done && gGameApp.GetState() == GameApp::kStateGame;
             t += kStepMs * 0.001f) {
            Frame(kStepMs);
            if (gGameApp.mRulesEngine) fprintf(stderr, "t %f decided %d out1 %d out2 %d\n", t, int(gGameApp.mRulesEngine->IsAllDecided()), gGameApp.mRulesEngine->GetForceOutcome(1), gGameApp.mRulesEngine->GetForceOutcome(2));
            done = look && look();
        }
        gGameApp.mMinimized = 0;
        return done;
    }

    // A campaign that has reached its third mission, as its status file holds it, resumed from the
    // single-player screen: the valley's briefing, then the battle.
    void EnterValley()
    {
        namespace fs = std::filesystem;
        fs::create_directories(CampaignFolder(kCampaign));
        std::ofstream status(CampaignFolder(kCampaign) / "campaign.svc");
        status << "1 2 1"; // the US side, its third mission
        for (int i = 0; i < Campaign::kCommanderCount; ++i)
            status << ' ' << Campaign::kNotLost;
        status << '\n';
        status.close();
        Click(On(kMainMenu, "SinglePlayer"));
        ASSERT_EQ(Current(), kSinglePlayerSetup);
        Click(On(kSinglePlayerSetup, "Mission Briefing"));
        ASSERT_EQ(Current(), kMissionBrief) << LogTail();
        EXPECT_EQ(Rules().mCurrentScenario, 2);
        EXPECT_EQ(std::string(Rules().mWorldFileName.GetText()), "valley.KAZ");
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
                if (gGameApp.mTerrain->GetGroundKind(Vector3(at.x, at.y, 0.0f)) == 1)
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
    Choose(*scouts);
    ShowMap();
    ChooseOrder(GameInputHandler::kModeMove);
    ClickMap(Ground(kVillage.x, kVillage.y));
    {
        const MoveOrder* move = FrontMove(*scouts);
        ASSERT_NE(move, nullptr);
        Vector3 start;
        scouts->GetPosition(start);
        const RouteGround ground = GroundOf(Vector2(start.x, start.y), move->GetRoute());
        fprintf(stderr, "route %d samples %d road %d forest %d river\n", ground.samples, ground.onRoad, ground.inForest, int(ground.overRiver.size()));
        for (int i = 0; i < move->GetRoute().GetPointCount(); ++i) fprintf(stderr, "  %f %f\n", move->GetRoute().GetPoint(i).x, move->GetRoute().GetPoint(i).y);
        EXPECT_EQ(ground.inForest, 0);
        EXPECT_GT(ground.onRoad, ground.samples * 3 / 4);
        ASSERT_FALSE(ground.overRiver.empty());
        for (const Vector2& at : ground.overRiver)
            EXPECT_LT((at - kStandingBridgeAt).Length(), 150.0f) << at.x << " " << at.y;
    }
    // The engineers down the main road to the river, on the map.
    Choose(*engineers);
    ShowMap();
    ChooseOrder(GameInputHandler::kModeMove);
    ClickMap(Ground(kBridgeSite.x - 300.0f, kBridgeSite.y));
    float seconds = 0.0f;
    ASSERT_TRUE(Run(900.0f, [&] {
        seconds += kStepMs * 0.001f;
        return engineers->GetCurrentOrderType() == 0;
    }));
    Vector3 at;
    engineers->GetPosition(at);
    fprintf(stderr, "arrived after %f at %f %f\n", seconds, at.x, at.y);
    // There the bridge order, in the 3-D view that follows them, at the gap it shows.
    ShowView();
    Choose(*engineers);
    for (int i = 0; i < 20; ++i)
        Frame();
    ChooseOrder(GameInputHandler::kModeBridge);
    int x = 0, y = 0;
    ASSERT_TRUE(ScreenPoint(Ground(kBridgeSite.x, kBridgeSite.y), x, y));
    auto* h = dynamic_cast<GameInputHandler*>(gGameApp.mInputHandler.get());
    fprintf(stderr, "click %d %d can %d\n", x, y, int(engineers->CanIssueOrder(53, true, Ground(kBridgeSite.x, kBridgeSite.y), false, nullptr)));
    ClickAt(x, y);
    fprintf(stderr, "ground %d %f %f over %d mode %d\n", h->mGroundValid, h->mGroundPoint.x, h->mGroundPoint.y, h->mOverObject, h->GetCommandMode());
    ASSERT_NE(engineers->GetController()->GetFrontOrder(), nullptr);
    EXPECT_EQ(engineers->GetController()->GetFrontOrder()->GetTypeCode(), 9u);
    const Bridge* laid = nullptr;
    seconds = 0.0f;
    Run(900.0f, [&] {
        seconds += kStepMs * 0.001f;
        laid = LaidBridge();
        return laid != nullptr;
    });
    ASSERT_NE(laid, nullptr) << LogTail();
    fprintf(stderr, "laid after %f: %f %f - %f %f\n", seconds, laid->mEndA.x, laid->mEndA.y, laid->mEndB.x, laid->mEndB.y);
    // Laid across the river at the site: one end on each bank.
    EXPECT_LT(std::min(laid->mEndA.x, laid->mEndB.x), kWestBank);
    EXPECT_GT(std::max(laid->mEndA.x, laid->mEndB.x), kEastBank);
    EXPECT_LT((laid->mCentre - kBridgeSite).Length(), 100.0f);
    const ObjectId bridgeId = laid->mId;

    // The tanks sent to the village now take the main road over the new bridge.
    Choose(*tanks);
    ShowMap();
    ChooseOrder(GameInputHandler::kModeMove);
    ClickMap(Ground(kVillage.x, kVillage.y));
    {
        const MoveOrder* move = FrontMove(*tanks);
        ASSERT_NE(move, nullptr);
        Vector3 start;
        tanks->GetPosition(start);
        const RouteGround ground = GroundOf(Vector2(start.x, start.y), move->GetRoute());
        fprintf(stderr, "route %d samples %d road %d forest %d river\n", ground.samples, ground.onRoad, ground.inForest, int(ground.overRiver.size()));
        EXPECT_EQ(ground.inForest, 0);
        ASSERT_FALSE(ground.overRiver.empty());
        for (const Vector2& at : ground.overRiver)
            EXPECT_TRUE(laid->CoversPoint(at.x, at.y)) << at.x << " " << at.y;
    }
    // Every tank's way from the west bank to the east: over the river only on the span.
    std::vector<std::vector<Vector2>> ways;
    seconds = 0.0f;
    const bool crossed = Run(600.0f, [&] {
        seconds += kStepMs * 0.001f;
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
    fprintf(stderr, "crossed after %f\n", seconds);
}

} // namespace
