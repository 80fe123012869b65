// A battle of the demo campaign, started from the main menu, given orders, two enemy vehicles
// destroyed (one of them taken away), and saved mid-way through the pause menu, then loaded from
// the campaign screen in a fresh session: the same objects with the same ids (none come back),
// places, damage and orders, the same forces, objectives and script timers; saved once more, the
// same bytes. All input is posted as the window would deliver it, on the driven
// clock. The random state is not part of a saved game, so nothing here asks for the same future.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/InputHandler.h"
#include "core/PathManager.h"
#include "objects/MessageSymbols.h"
#include "platform/Files.h"
#include "screens/BriefingScreen.h"
#include "screens/ScreenManager.h"
#include "screens/SinglePlayerSetup.h"
#include "screens/UIManager.h"
#include "objects/PhysicalObject.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/Router.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/BattleSnapshot.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VContainer.h"
#include "ui/VTextBtnBox.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCampaign = "Tester";

class SaveOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    static void Post(UINT message, WPARAM wParam, int x, int y)
    {
        ASSERT_TRUE(PostMessageA(gGameApp.GetMainWindow(), message, wParam, MakeLParam(x, y)));
    }

    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    // The selected platoon sent by a right click to a ground point of the 3-D view.
    static void OrderMove(int x, int y)
    {
        Post(WM_MOUSEMOVE, 0, x, y);
        Post(WM_RBUTTONDOWN, MK_RBUTTON, x, y);
        Post(WM_RBUTTONUP, 0, x, y);
        Frame();
    }

    static Unit* PlayerPlatoon()
    {
        const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        const Force* force = rules.GetForce(rules.mLocalForce);
        return force != nullptr ? force->GetPlayerUnit() : nullptr;
    }

    // The first vehicles of the other forces' platoons, up to count.
    static std::vector<GameObject*> EnemyVehicles(size_t count)
    {
        std::vector<GameObject*> found;
        const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        for (int index = 0; index < RulesEngine::kForceCount; ++index) {
            const Force* force = rules.GetForce(index);
            if (force == nullptr || index == rules.mLocalForce)
                continue;
            for (int slot = 0; slot < force->GetPlatoonCount(); ++slot)
                if (const Unit* platoon = gGameApp.mBattle.mObjectManager->FindUnit(force->GetUnitAt(slot)))
                    for (int member = 0; member < Unit::kMaxVehicles && found.size() < count; ++member)
                        if (GameObject* vehicle = platoon->GetVehicle(member))
                            found.push_back(vehicle);
        }
        return found;
    }

    static std::string SaveThroughThePauseMenu() { return ShellDriver::SaveThroughThePauseMenu(SavedGame()); }

    // The saved game of the campaign's first mission, where the pause menu writes it.
    static fs::path SavedGame() { return CampaignFolder(kCampaign) / "ridge.Sav"; }
};

TEST_F(SaveOnDemoDataTest, ADamagedSavedGameOfferedOnTheCampaignScreenLeavesThePlayerThereWithTheMessage)
{
    StartOnSet("window");
    StartCampaign(kCampaign);
    EnterBattle();
    Frames(20);
    const std::string bytes = SaveThroughThePauseMenu();
    ASSERT_GT(bytes.size(), 100u);
    Click(InDialog(0, "OkBtn2"));
    // Cut in half, and cut short inside its last objects, as a save interrupted on the way leaves it.
    for (const size_t kept : {bytes.size() / 2, bytes.size() - 57}) {
        SCOPED_TRACE(kept);
        std::ofstream(SavedGame(), std::ios::binary | std::ios::trunc) << bytes.substr(0, kept);

        ResetWorld();
        StartOnSet("window");
        Click(On(kMainMenu, "SinglePlayer"));
        ASSERT_EQ(Current(), kSinglePlayerSetup);
        Click(On(kSinglePlayerSetup, "Mission Briefing"));
        ASSERT_EQ(gGameApp.mInputHandler->mPendingAction, SinglePlayerSetup::kAskLoadSavedGame);
        mLog.clear();
        Click(InDialog(0, "OkBtn"));
        Frames(20);
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
        ASSERT_NE(gGameApp.mScreenManager, nullptr);
        EXPECT_EQ(Current(), kSinglePlayerSetup) << LogTail();
        const auto* box = dynamic_cast<const VTextBtnBox*>(InDialog(0, "DialogText"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(gGameApp.mDisplay->GetUIManager()->GetDialog(0)->IsVisible());
        std::string shown;
        for (int i = 0; i < box->GetEntryCount(); ++i)
            shown += (i > 0 ? " " : "") + std::string(box->GetEntry(i).GetText());
        EXPECT_EQ(shown, "The saved game could not be read.");
        int stops = 0;
        for (const std::string& line : mLog)
            stops += line.find("JournalManager::ReadSavedGame: reading stopped at") != std::string::npos ? 1 : 0;
        EXPECT_EQ(stops, 1);
        // Its OK closes it and the screen takes clicks again: the mission plays from its start.
        Click(InDialog(0, "OkBtn2"));
        EXPECT_EQ(Current(), kSinglePlayerSetup);
        EXPECT_FALSE(gGameApp.mDisplay->GetUIManager()->GetDialog(0)->IsVisible());
        Click(On(kSinglePlayerSetup, "Mission Briefing"));
        ASSERT_EQ(gGameApp.mInputHandler->mPendingAction, SinglePlayerSetup::kAskLoadSavedGame);
        Click(InDialog(0, "CancelBtn"));
        EXPECT_EQ(Current(), kMissionBrief) << LogTail();
    }
}

TEST_F(SaveOnDemoDataTest, ABattleSavedMidWayLoadsFromTheCampaignScreenAsItWasAndSavesTheSameBytes)
{
    StartOnSet("window");
    StartCampaign(kCampaign);
    EnterBattle();
    Frames(50);
    const Unit* platoon = PlayerPlatoon();
    ASSERT_NE(platoon, nullptr);
    OrderMove(gGameApp.GetScreenWidth() / 3, gGameApp.GetScreenHeight() / 3);
    EXPECT_NE(platoon->GetCurrentOrderType(), 0) << "the right click gave no order";
    Frames(140);
    // Two enemy vehicles destroyed by the game's own damage message; the first is then taken away
    // as the router removes an object, the second stays where it is as a wreck.
    const std::vector<GameObject*> enemies = EnemyVehicles(2);
    ASSERT_EQ(enemies.size(), 2u);
    const ObjectId removed = enemies[0]->mId;
    const ObjectId wreck = enemies[1]->mId;
    for (GameObject* vehicle : enemies)
        gGameApp.mBattle.mArbiter->SendToObject(vehicle, ObjectSymbol::kDamage, MessageArg(uint32_t(100000)),
                                                MessageArg());
    gGameApp.mBattle.mArbiter->GetRouter()->DestroyObject(enemies[0]);
    Frames(10);
    ASSERT_EQ(gGameApp.mBattle.mObjectManager->FindObject(removed), nullptr);
    const auto* wrecked = dynamic_cast<const PhysicalObject*>(gGameApp.mBattle.mObjectManager->FindObject(wreck));
    ASSERT_NE(wrecked, nullptr);
    ASSERT_EQ(wrecked->mDamageState, PhysicalObject::kDestroyed);
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    const std::string bytes = SaveThroughThePauseMenu();
    ASSERT_FALSE(bytes.empty());
    const battlesnapshot::Snapshot saved = battlesnapshot::Take();
    const std::string blanked = battlesnapshot::Blank(bytes, battlesnapshot::PlatoonBlanks());
    Click(InDialog(0, "OkBtn2")); // the notice of the save: the battle runs again
    EXPECT_FALSE(gGameApp.mPaused != 0);
    ExpectNothingMissing();

    // A fresh session on the same folder.
    ResetWorld();
    StartOnSet("window");
    LoadFromCampaignScreen();
    EXPECT_FALSE(Logged("JournalManager")) << "the saved game did not read whole";
    EXPECT_EQ(gGameApp.mBattle.mObjectManager->FindObject(removed), nullptr) << "the removed vehicle came back";
    battlesnapshot::ExpectSame(saved, battlesnapshot::Take());

    const std::string again = SaveThroughThePauseMenu();
    battlesnapshot::ExpectSameBytes(blanked, battlesnapshot::Blank(again, battlesnapshot::PlatoonBlanks()));
    ExpectNothingMissing();
}

// The forces' spotted maps are not saved: right after the load an enemy that the player's platoons
// saw at the save is spotted again, or the map panel would hide it under the fog of war.
TEST_F(SaveOnDemoDataTest, AnEnemyInViewAtTheSaveIsSpottedRightAfterTheLoad)
{
    // The same battle at every run: the enemy comes into view when it always does.
    demodatatest::StartAlike();
    StartOnSet("window");
    StartCampaign(kCampaign);
    EnterBattle();
    // The session's rules engine of the moment: the load makes another.
    const auto localForce = [] {
        return gGameApp.mBattle.mRulesEngine->GetForce(gGameApp.mBattle.mRulesEngine->mLocalForce);
    };
    const auto seen = [&localForce] {
        std::vector<ObjectId> ids;
        const Force* local = localForce();
        for (const GameObject* vehicle : EnemyVehicles(100)) {
            uint32_t mask = 0;
            if (local != nullptr && local->GetSpottedMask(vehicle->mId, mask) && mask != 0)
                ids.push_back(vehicle->mId);
        }
        return ids;
    };
    for (int i = 0; i < 200 && seen().empty(); ++i)
        Frame();
    const std::vector<ObjectId> before = seen();
    ASSERT_FALSE(before.empty()) << "no enemy came into view";
    ASSERT_FALSE(SaveThroughThePauseMenu().empty());
    Click(InDialog(0, "OkBtn2"));

    ResetWorld();
    StartOnSet("window");
    LoadFromCampaignScreen();
    EXPECT_FALSE(Logged("JournalManager")) << "the saved game did not read whole";
    const Force* local = localForce();
    ASSERT_NE(local, nullptr);
    for (ObjectId id : before) {
        uint32_t mask = 0;
        EXPECT_TRUE(local->GetSpottedMask(id, mask)) << id;
        EXPECT_NE(mask, 0u) << id;
    }
    EXPECT_EQ(seen(), before);
}

} // namespace
