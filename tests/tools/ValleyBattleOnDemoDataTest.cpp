// The third mission of the US campaign (the river valley) on a fresh copy of the demo data set,
// played as a player plays it: a platoon chosen by its selector button, the order by its button on
// the control panel, the point by a click on the strategic map. Every check reads the game's own
// state. The simulation runs in big steps with the window minimised (nothing is drawn) except
// where a picture is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/GameInputHandler.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "screens/ControlPanel.h"
#include "screens/PlatoonActions.h"
#include "screens/PlatoonSelectors.h"
#include "screens/StrategicView.h"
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

    static Vector3 Ground(float x, float y)
    {
        return Vector3(x, y, gGameApp.mTerrain->GetSurfaceHeightAt(Vector2(x, y)));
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

    static const MoveOrder* FrontMove(const Unit& platoon)
    {
        const PlatoonController* controller = platoon.GetController();
        return controller != nullptr ? dynamic_cast<const MoveOrder*>(controller->GetFrontOrder()) : nullptr;
    }
};

TEST_F(ValleyBattleTest, Trial)
{
    demodatatest::StartAlike();
    StartOnSet("window");
    StartCampaign("Valley");
    EnterBattle();
    Unit* helicopters = PlatoonOf("Hawk");
    ASSERT_NE(helicopters, nullptr);
    Choose(*helicopters);
    ShowMap();
    ChooseOrder(GameInputHandler::kModeMove);
    ClickMap(Ground(1500, 2500));
    const MoveOrder* move = FrontMove(*helicopters);
    ASSERT_NE(move, nullptr);
    ASSERT_GT(move->GetDestinationCount(), 0);
    const Vector3 goal = move->GetDestination(move->GetDestinationCount() - 1);
    fprintf(stderr, "goal %f %f\n", goal.x, goal.y);
    const ObjectId id = helicopters->mId;
    Run(60.0f);
    for (auto& l : mLog) if (l.find("JournalManager elapsed") == std::string::npos) fprintf(stderr, "%s", l.c_str());
    helicopters = Objects().FindUnit(id);
    ASSERT_NE(helicopters, nullptr);
    Vector3 p;
    helicopters->GetPosition(p);
    printf("at %f %f %f\n", p.x, p.y, p.z);
}

} // namespace
