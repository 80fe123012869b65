// The first mission of the US campaign on a fresh copy of the demo data set, won as a player wins
// it: platoons chosen with the keyboard and the mouse, each sent at an enemy vehicle by a click on
// the point where the camera shows it, all on the driven clock within a bounded game time. The
// report then shows the win, Next leads to the second mission's briefing and the campaign's status
// file holds the advance. Nothing the game asks for may be missing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "session/Force.h"
#include "session/Objective.h"
#include "session/RulesEngine.h"
#include "tests/tools/ShellDriver.h"
#include "units/Unit.h"

namespace {

using demodatatest::ShellDriver;

// Frames of 50 ms: at most ten minutes of battle.
constexpr int kFrameMs = 50;
constexpr int kMostFrames = 12000;
// A new order every two seconds of battle.
constexpr int kOrderEvery = 40;
// Frames the camera takes to reach a platoon chosen by the keyboard.
constexpr int kCameraFrames = 10;
// The after-action report among the shell's screens.
constexpr int kAAR = ScreenManager::kAAR;

class CampaignWinTest : public ShellDriver {
protected:
    static RulesEngine& Rules() { return *gGameApp.mBattle.mRulesEngine; }
    static ObjectManager& Objects() { return *gGameApp.mBattle.mObjectManager; }

    // The live vehicles of a force's platoons.
    static std::vector<Actor*> LiveVehicles(int force)
    {
        std::vector<Actor*> vehicles;
        const Force* owner = Rules().GetForce(force);
        if (owner == nullptr)
            return vehicles;
        for (int slot = 0; slot < owner->GetPlatoonCount(); ++slot) {
            const Unit* platoon = Objects().FindUnit(owner->GetUnitAt(slot));
            for (int v = 0; platoon != nullptr && v < int(platoon->GetVehicleCount()); ++v) {
                GameObject* vehicle = platoon->GetVehicle(v);
                if (vehicle != nullptr && vehicle->HasKind(kKindActor) &&
                    static_cast<Actor*>(vehicle)->mDamageState != PhysicalObject::kDestroyed)
                    vehicles.push_back(static_cast<Actor*>(vehicle));
            }
        }
        return vehicles;
    }

    // Whether the next frames are drawn; the game leaves out drawing while its window is minimized.
    static void Drawn(bool drawn) { gGameApp.mMinimized = drawn ? 0 : 1; }

    // Clicks the first enemy vehicle the camera shows; false when it shows none.
    bool ClickAnEnemy()
    {
        for (Actor* enemy : LiveVehicles(2)) {
            int x = 0, y = 0;
            if (!ScreenPoint(Middle(*enemy), x, y))
                continue;
            ClickAt(x, y);
            return true;
        }
        return false;
    }

    // Clicks one of the platoon's own vehicles where the camera shows it: the platoon is chosen.
    bool ClickOwn(const Unit& platoon)
    {
        for (int v = 0; v < int(platoon.GetVehicleCount()); ++v) {
            const auto* vehicle = dynamic_cast<const Actor*>(platoon.GetVehicle(v));
            int x = 0, y = 0;
            if (vehicle == nullptr || vehicle->mDamageState == PhysicalObject::kDestroyed ||
                !ScreenPoint(Middle(*vehicle), x, y))
                continue;
            ClickAt(x, y);
            return true;
        }
        return false;
    }
};

TEST_F(CampaignWinTest, MissionOneIsWonByClickedOrdersAndTheCampaignMovesOn)
{
    // The same battle at every run: the clock and the generators start alike.
    demodatatest::StartAlike();
    StartOnSet("window");
    StartCampaign("Victory");
    EnterBattle();
    ASSERT_EQ(Rules().GetLocalFaction(), 1);
    ASSERT_EQ(Rules().mLocalForce, 1);
    ASSERT_FALSE(LiveVehicles(1).empty());
    ASSERT_FALSE(LiveVehicles(2).empty());
    Force& own = *Rules().GetForce(1);

    int frames = 0;
    int orders = 0;
    int mouseChoices = 0;
    // Only the frames a click is aimed by are drawn: the clicks find the vehicles where the last
    // drawn frame's camera shows them, and the battle runs the same however many frames are drawn.
    while (frames < kMostFrames && own.mOutcome == Force::kUndecided) {
        if (frames % kOrderEvery == 0) {
            // The next platoon by the keyboard; every other time by a click on its vehicle.
            Drawn(true);
            Key(VK_TAB);
            Unit* chosen = own.GetPlayerUnit();
            if (chosen != nullptr && orders % 2 == 1) {
                // The camera goes over to the chosen platoon in a few frames.
                for (int i = 0; i < kCameraFrames && own.mOutcome == Force::kUndecided; ++i, ++frames) {
                    Drawn(i == kCameraFrames - 1);
                    Frame(kFrameMs);
                }
                Drawn(true);
                if (ClickOwn(*chosen))
                    ++mouseChoices;
            }
            if (ClickAnEnemy())
                ++orders;
        }
        Drawn(false);
        Frame(kFrameMs);
        ++frames;
    }
    Drawn(true);
    EXPECT_EQ(own.mOutcome, Force::kWon) << frames << " frames, " << orders << " orders\n" << LogTail();
    EXPECT_GT(orders, 0);
    EXPECT_GT(mouseChoices, 0) << frames << " frames, " << orders << " orders";
    EXPECT_TRUE(LiveVehicles(2).empty());

    // The battle ends by itself into the report, which shows the win and the objective done.
    for (int i = 0; i < 400 && !(gGameApp.GetState() == GameApp::kStateShell && Current() == kAAR); ++i) {
        Drawn(gGameApp.GetState() != GameApp::kStateGame);
        Frame(kFrameMs);
    }
    Drawn(true);
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateShell) << LogTail();
    ASSERT_EQ(Current(), kAAR) << LogTail();
    const VComponent* won = On(kAAR, "WonBanner");
    ASSERT_NE(won, nullptr);
    EXPECT_TRUE(won->IsVisible());
    const VComponent* lost = On(kAAR, "LostBanner");
    ASSERT_NE(lost, nullptr);
    EXPECT_FALSE(lost->IsVisible());
    const std::vector<Objective*>& objectives = Rules().GetObjectiveList(1);
    ASSERT_EQ(objectives.size(), 1u);
    EXPECT_TRUE(objectives[0]->IsComplete());

    // Next: the second mission's briefing, and the campaign's status holds the advance.
    Click(On(kAAR, "NextBtn"));
    for (int i = 0; i < 200 && Current() != kMissionBrief; ++i)
        Frame();
    ASSERT_EQ(Current(), kMissionBrief) << LogTail();
    EXPECT_EQ(Rules().mCurrentScenario, 1);
    EXPECT_EQ(std::string(Rules().mWorldFileName.GetText()), "pass.KAZ");
    std::ifstream status(CampaignFolder("Victory") / "campaign.svc");
    int faction = 0, current = -1;
    ASSERT_TRUE(status >> faction >> current);
    EXPECT_EQ(faction, 1);
    EXPECT_EQ(current, 1);
    ExpectNothingMissing();
}

} // namespace
