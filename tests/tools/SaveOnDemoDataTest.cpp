// A battle of the demo campaign saved mid-way and loaded again from the campaign screen in a fresh
// session: the same objects with the same ids, places, damage and orders, the same forces,
// objectives and script timers; saved once more, the same bytes. The random state is not part of
// a saved game, so nothing here asks for the same future.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/PathManager.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "screens/EnterBriefing.h"
#include "screens/InGameDialogs.h"
#include "screens/ScreenManager.h"
#include "screens/SinglePlayerSetup.h"
#include "session/Campaign.h"
#include "session/JournalManager.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/BattleSnapshot.h"
#include "tests/tools/DemoDataSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCampaign = "Tester";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SaveOnDemoDataTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    }

    // The game as WinMain starts it, on the main menu, in single-player mode.
    void StartSession()
    {
        StartApp();
        ASSERT_NE(gGameApp.mScreenManager, nullptr);
        gGameApp.mScreenManager->SwitchTo(0);
        gGameApp.mArbiter->SetMode(Arbiter::kModeSingle, false);
    }

    // A new campaign of the US side, its first mission loaded and its battle started, as the
    // campaign screen and the briefing's Enter do.
    void StartFirstMission()
    {
        auto campaign = std::make_unique<Campaign>(kCampaign);
        ASSERT_GT(campaign->GetFolder().Length(), 0);
        campaign->mFaction = 1;
        ASSERT_TRUE(campaign->ReadScenarioList(1));
        campaign->mCurrentScenario = 0;
        ASSERT_TRUE(campaign->SaveCampaignStatus());
        RulesEngine& rules = *gGameApp.mRulesEngine;
        rules.SetCampaign(std::move(campaign));
        rules.mReplay = 0;
        rules.SelectScenario(0);
        ASSERT_TRUE(EnterBriefing::LoadCampaignMission());
        gGameApp.mStartGameRequest = 1;
        gGameApp.TickShell(0.0f);
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    }

    // Game frames of 20 ms on the driven clock.
    static void Run(int milliseconds)
    {
        for (int elapsed = 0; elapsed < milliseconds && gGameApp.GetState() == GameApp::kStateGame; elapsed += 20) {
            platform::AdvanceClock(20);
            gGameApp.Tick();
        }
    }

    // The saved game of the campaign's first mission, where the pause menu writes it.
    fs::path SavedGame() const
    {
        return fs::path(platform::HostPath(gGameApp.mPathManager->GetSaveFolder())) / kCampaign / "ridge.Sav";
    }

    // The campaign chosen again on the campaign screen after a restart, and its mission's saved
    // game taken up.
    void LoadFromCampaignScreen()
    {
        auto campaign = std::make_unique<Campaign>(kCampaign);
        ASSERT_TRUE(campaign->ReadCampaignStatus());
        ASSERT_TRUE(campaign->ReadScenarioList(campaign->mFaction));
        RulesEngine& rules = *gGameApp.mRulesEngine;
        const Campaign* shown = campaign.get();
        rules.SetCampaign(std::move(campaign));
        rules.SelectScenario(shown->GetCurrentScenario());
        const String path = SinglePlayerSetup::SavedGamePath(*shown, rules.mCurrentScenario);
        ASSERT_TRUE(fs::exists(platform::HostPath(path)));
        gGameApp.mJournalFileName = SinglePlayerSetup::SavedGameName(*shown, rules.mCurrentScenario);
        gGameApp.mLoadJournalRequest = 1;
        gGameApp.TickShell(0.0f);
        EXPECT_EQ(gGameApp.mLoadJournalRequest, 0);
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    }
};

TEST_F(SaveOnDemoDataTest, ABattleSavedMidWayLoadsFromTheCampaignScreenAsItWasAndSavesTheSameBytes)
{
    StartSession();
    StartFirstMission();
    Run(3000);
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    ASSERT_TRUE(ActionDialog::SaveGame());
    const battlesnapshot::Snapshot saved = battlesnapshot::Take();
    const std::string bytes = battlesnapshot::Blank(ReadAll(SavedGame()), battlesnapshot::PlatoonBlanks());
    ASSERT_FALSE(bytes.empty());

    ResetWorld();
    mLog.clear();
    StartSession();
    LoadFromCampaignScreen();
    EXPECT_FALSE(Logged("JournalManager")) << "the saved game did not read whole";
    battlesnapshot::ExpectSame(saved, battlesnapshot::Take());

    ASSERT_TRUE(ActionDialog::SaveGame());
    battlesnapshot::ExpectSameBytes(bytes,
                                    battlesnapshot::Blank(ReadAll(SavedGame()), battlesnapshot::PlatoonBlanks()));
}

} // namespace
