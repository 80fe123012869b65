// The single-player after-action report: which ways on it offers, the campaign progress it writes,
// the next and replayed missions with their loading frames, the commanders' fates, the time and the
// platoon views.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/Clock.h"
#include "core/ResourceFileList.h"
#include "session/Arbiter.h"
#include "objects/MessageArg.h"
#include "session/Router.h"
#include "session/ForceStructureRecord.h"
#include "tests/screens/CampaignWorld.h"

namespace screentest {
namespace {

namespace fs = std::filesystem;

class AARTest : public CampaignWorld {
protected:
    void SetUp() override
    {
        CampaignWorld::SetUp();
        imagetest::WriteFile(mFolder / "face3.bmp", imagetest::MakeBmp(4, 4, std::vector<imagetest::Rgba>(16)));
        gGameApp.mBattle.mRulesEngine->RecordForceStructure();
    }

    // The US campaign "Camp" on disk and in the rules: its current scenario (counted without the
    // replay) and replay flag.
    Campaign& UseCampaign(int32_t current, bool replay, int lostAt = -1, int commander = -1)
    {
        MakeCampaign("Camp", Status(1, 0));
        auto campaign = std::make_unique<Campaign>("Camp");
        EXPECT_TRUE(campaign->ReadCampaignStatus());
        campaign->mCurrentScenario = current + (replay ? 1 : 0);
        campaign->mReplay = replay ? 1 : 0;
        if (commander >= 0)
            campaign->mCommanderStatus[size_t(commander)] = lostAt;
        EXPECT_TRUE(campaign->SaveCampaignStatus());
        Campaign& kept = *campaign;
        gGameApp.mBattle.mRulesEngine->SetCampaign(std::move(campaign));
        return kept;
    }
    void Finish(bool won) { gGameApp.mBattle.mRulesEngine->GetForce(1)->mOutcome = won ? Force::kWon : Force::kLost; }
    AAR& Report() const { return *ScreenOf<AAR>(ScreenManager::kAAR); }
    bool Enabled(const char* name) const { return Child(Report(), name)->TestAttributes(VComponent::kEnabled); }
    // The second line of the status file: the current scenario.
    std::string SavedCurrent(const char* campaign = "Camp") const
    {
        const std::string text = Read(SaveFolder() / campaign / "campaign.svc");
        const size_t first = text.find('\n');
        return text.substr(first + 1, text.find('\n', first + 1) - first - 1);
    }
};

TEST_F(AARTest, TheWaysOnFollowResultCampaignReplayAndLastScenario)
{
    struct Row {
        bool won;
        bool campaign;
        bool replay;
        bool last;
        bool next;
        bool replayButton;
        int32_t currentAfter; // the campaign's, -1 without one
        const char* saved;
    };
    const Row rows[] = {
        {true, true, false, false, true, true, 1, "1"},    {true, true, true, false, true, true, 0, "1"},
        {true, true, false, true, false, true, 2, "2"},    {true, true, true, true, false, true, 2, "3"},
        {false, true, false, false, false, true, 0, "0"},  {false, true, true, false, true, true, 0, "1"},
        {true, false, false, false, false, false, -1, ""}, {false, false, false, false, false, false, -1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "won " << row.won << " campaign " << row.campaign << " replay "
                                          << row.replay << " last " << row.last);
        gGameApp.mBattle.mRulesEngine->SetCampaign(nullptr);
        fs::remove_all(SaveFolder() / "Camp");
        if (row.campaign)
            UseCampaign(row.last ? 2 : 0, row.replay);
        Finish(row.won);
        Screens().SwitchTo(ScreenManager::kMainMenu);
        Screens().SwitchTo(ScreenManager::kAAR);
        EXPECT_EQ(Enabled("NextBtn"), row.next);
        EXPECT_EQ(Enabled("ReplayBtn"), row.replayButton);
        EXPECT_EQ(Report().IsWon(), row.won);
        EXPECT_EQ(Child(Report(), row.won ? "LostBanner" : "WonBanner")->IsVisible(), false);
        if (!row.campaign)
            continue;
        EXPECT_EQ(Report().IsLastMission(), row.won && row.last);
        EXPECT_EQ(gGameApp.mBattle.mRulesEngine->GetCampaign()->GetCurrentScenario(), row.currentAfter);
        EXPECT_EQ(SavedCurrent(), row.saved);
    }
}

TEST_F(AARTest, AFirstWinAdvancesAndNextLoadsTheNextMissionOnItsBrief)
{
    UseCampaign(0, false);
    Finish(true);
    Screens().SwitchTo(ScreenManager::kAAR);
    EXPECT_EQ(SavedCurrent(), "1");
    EXPECT_EQ(Label(Child(Report(), "MapName")), "US mission 0"); // the mission just played
    DrawnFrames().clear();
    const int reads = KazReads();
    ClickOn(Report(), "NextBtn");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mCurrentScenario, 1);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mWorldFileName, "tiny2.KAZ");
    EXPECT_EQ(KazReads(), reads + 1);
    EXPECT_EQ(DrawnFrames(), (std::vector<DrawnFrame>{{ScreenManager::kEnterBriefing, 1.0f},
                                                      {ScreenManager::kEnterBriefing, 2.0f},
                                                      {ScreenManager::kEnterBriefing, 3.0f}}));
    EXPECT_EQ(gGameApp.mDisplay->mShellRedraw, 1);
    EXPECT_EQ(gGameApp.mDisplay->mMissionReady, 1);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mSaveSuppress, 0);
}

// Next onto a mission that does not load (the third one's world file is not there): back on the
// campaign screen, which says so in its pop-up.
TEST_F(AARTest, NextOntoAMissionThatDoesNotLoadIsSaidOverTheCampaign)
{
    LoadShellWithPopupFont();
    WriteDialogTexts();
    UseCampaign(1, false);
    Finish(true);
    Screens().SwitchTo(ScreenManager::kAAR);
    ClickOn(Report(), "NextBtn");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kSinglePlayerSetup);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mCurrentScenario, 2);
    ASSERT_TRUE(Popup()->IsVisible());
    EXPECT_EQ(Question(), 0);
    EXPECT_EQ(PopupText(), "The mission could not be started.");
}

// A write of the campaign's progress that fails is said in the pop-up, naming the file and why, once:
// a first win's on the report's first tick in the shell (the report comes up while the battle is
// still being left), a replay's after a win over the replayed mission's brief. The file on disk
// keeps the progress it had; the win holds in the running campaign.
TEST_F(AARTest, ProgressThatCannotBeSavedIsSaidInThePopupOnce)
{
    LoadShellWithPopupFont();
    Campaign& campaign = UseCampaign(0, false);
    Finish(true);
    const fs::path fresh = SaveFolder() / "Camp" / "campaign.svc.new";
    fs::create_directories(fresh);
    const std::string said = AAR::NotSavedText(fresh.c_str(), "Is a directory");
    const auto unbroken = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    };
    testing::internal::CaptureStderr();
    Screens().SwitchTo(ScreenManager::kAAR);
    EXPECT_FALSE(Popup()->IsVisible());
    EXPECT_EQ(campaign.GetCurrentScenario(), 1);
    EXPECT_EQ(SavedCurrent(), "0");
    EXPECT_TRUE(Enabled("NextBtn"));
    platform::AdvanceClock(20);
    gGameApp.Tick();
    ASSERT_TRUE(Popup()->IsVisible());
    EXPECT_EQ(Question(), 0);
    EXPECT_EQ(unbroken(PopupText()), unbroken(said));
    ClickOn(*Popup(), "OkBtn2");
    EXPECT_FALSE(Popup()->IsVisible());
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kAAR);
    platform::AdvanceClock(20);
    gGameApp.Tick();
    EXPECT_FALSE(Popup()->IsVisible());

    // The replay saves once a Next of this run has let it.
    gGameApp.mBattle.mRulesEngine->mSaveSuppress = 0;
    ClickOn(Report(), "ReplayBtn");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
    EXPECT_EQ(campaign.mReplay, 1);
    ASSERT_TRUE(Popup()->IsVisible());
    EXPECT_EQ(unbroken(PopupText()), unbroken(said));
    EXPECT_EQ(SavedCurrent(), "0");
    EXPECT_TRUE(fs::is_directory(fresh));
}

TEST_F(AARTest, ALossOutsideReplayKeepsReplayWhichLoadsTheSameMission)
{
    UseCampaign(1, false);
    Finish(false);
    Screens().SwitchTo(ScreenManager::kAAR);
    EXPECT_FALSE(Enabled("NextBtn"));
    ASSERT_TRUE(Enabled("ReplayBtn"));
    DrawnFrames().clear();
    ClickOn(Report(), "ReplayBtn");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mCurrentScenario, 1);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->GetCampaign()->mReplay, 0); // a loss sets no replay
    EXPECT_EQ(SavedCurrent(), "1");
    EXPECT_EQ(DrawnFrames(),
              (std::vector<DrawnFrame>{{ScreenManager::kEnterBriefing, 2.0f}, {ScreenManager::kEnterBriefing, 3.0f}}));
}

TEST_F(AARTest, CommandersLostBeforeStayLostAndThoseOfTheReplayedMissionLiveAgain)
{
    SideRecord& side = *gGameApp.mBattle.mRulesEngine->GetSideRecord(1);
    {
        // Won mission 0, where commander 4 was lost: Next marks him.
        Campaign& campaign = UseCampaign(0, false, 0, 4);
        Finish(true);
        Screens().SwitchTo(ScreenManager::kAAR);
        ClickOn(Report(), "NextBtn");
        EXPECT_TRUE(side.mProfiles[4].mLost);
        EXPECT_FALSE(side.mProfiles[5].mLost);
        EXPECT_EQ(campaign.mCommanderStatus[4], 0);
    }
    {
        // Lost mission 1, where commander 5 fell; commander 4 fell in mission 0. Replay revives 5 only.
        Campaign& campaign = UseCampaign(1, false, 0, 4);
        campaign.mCommanderStatus[5] = 1;
        side.mProfiles[5].mLost = true;
        Finish(false);
        Screens().SwitchTo(ScreenManager::kMainMenu);
        Screens().SwitchTo(ScreenManager::kAAR);
        ClickOn(Report(), "ReplayBtn");
        EXPECT_TRUE(side.mProfiles[4].mLost);
        EXPECT_FALSE(side.mProfiles[5].mLost);
        EXPECT_EQ(campaign.mCommanderStatus[5], Campaign::kNotLost);
        EXPECT_EQ(campaign.mCommanderStatus[4], 0);
    }
}

TEST_F(AARTest, TheMissionTimeReadsInHoursMinutesAndSeconds)
{
    struct Case {
        float seconds;
        const char* text;
    };
    const Case cases[] = {{3725.0f, "01:02:05"},  {59.9f, "00:00:59"},     {0.0f, "00:00:00"},
                          {36000.0f, "10:00:00"}, {-5.0f, "00:00:00"},     {std::nanf(""), "00:00:00"},
                          {INFINITY, "00:00:00"}, {360000.0f, "100:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(std::string(AAR::MissionTimeText(c.seconds).GetText()), c.text) << c.seconds;
    gGameApp.mMissionStartTime = 0.0f;
    gGameApp.mBattle.mClock->SetGameTime(3725.0f);
    Finish(true);
    Screens().SwitchTo(ScreenManager::kAAR);
    EXPECT_EQ(Label(Child(Report(), "TimeText")), "01:02:05");
}

TEST_F(AARTest, PlatoonViewsShowTheRecordAndClearForAMissingForceOrAToggleOutOfRange)
{
    Surface* face = gRenderer.GetSurface("face3.bmp", 0);
    ASSERT_NE(face, nullptr);
    Finish(true);
    Screens().SwitchTo(ScreenManager::kAAR);
    EXPECT_EQ(Report().GetLocalSlot(), 1);
    EXPECT_EQ(Report().GetEnemySlot(), 2);
    // The first row with a vehicle of a known category: the helicopters, led by commander 3.
    EXPECT_EQ(Child(Report(), "CommanderLost")->GetSurface(), face);
    EXPECT_EQ(Label(Child(Report(), "LostTotalText")), "8");
    EXPECT_EQ(Label(Child(Report(), "NumberLostText")), "8"); // nothing recorded alive at the end

    // The first platoon (commander 0, no face on disk), the second again, then a toggle whose value
    // is no platoon.
    ClickOn(Report(), "PlatoonToggleLostB");
    ClickOn(Report(), "PlatoonToggleLostA");
    EXPECT_EQ(Child(Report(), "CommanderLost")->GetSurface(), nullptr);
    ClickOn(Report(), "PlatoonToggleLostB");
    EXPECT_EQ(Child(Report(), "CommanderLost")->GetSurface(), face);
    Child(Report(), "PlatoonToggleLostC")->SetValue(99);
    ClickOn(Report(), "PlatoonToggleLostC");
    EXPECT_EQ(Child(Report(), "CommanderLost")->GetSurface(), nullptr);

    // Without an enemy force its view is cleared and its numbers read 0.
    gGameApp.mBattle.mRulesEngine->mForces[2].reset();
    gGameApp.mBattle.mRulesEngine->RecordForceStructure();
    Screens().SwitchTo(ScreenManager::kMainMenu);
    Screens().SwitchTo(ScreenManager::kAAR);
    EXPECT_EQ(Report().GetEnemySlot(), -1);
    EXPECT_EQ(Child(Report(), "CommanderKilled")->GetSurface(), nullptr);
    for (const char* tank : {"TankKilled1", "TankKilled2", "TankKilled3", "TankKilled4", "TankKilled5"})
        EXPECT_EQ(Child(Report(), tank)->GetSurface(), nullptr) << tank;
    EXPECT_EQ(Label(Child(Report(), "NumberKilledText")), "0");
    EXPECT_EQ(Label(Child(Report(), "KilledTotalText")), "0");
    EXPECT_EQ(Child(Report(), "CommanderLost")->GetSurface(), face);
}

TEST_F(AARTest, ObjectivesShowTheirStateAndEscReturnsToTheMenuLeavingTheReplay)
{
    Campaign& campaign = UseCampaign(0, true);
    gGameApp.mBattle.mRulesEngine->SetObjectiveStatus(1, true);
    Finish(true);
    Screens().SwitchTo(ScreenManager::kAAR);
    const auto* first = Child<VButton>(Report(), "ObjBtn1");
    EXPECT_EQ(std::string(first->GetText().GetText()), "1. Done");
    EXPECT_TRUE(first->IsOn());
    EXPECT_FALSE(Child(Report(), "ObjBtn2")->TestAttributes(VComponent::kEnabled));
    Key(VK_ESCAPE);
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMainMenu);
    EXPECT_EQ(campaign.mReplay, 0);
}

TEST_F(AARTest, ACampaignRunsFromItsCreationThroughTheBattleToTheNextMission)
{
    // The shell the application loads again after the battle is the campaign shell.
    WriteFile(platform::HostPath(gGameApp.mResourceList->GetPath(0)), CampaignShellText());
    gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
    CreateCampaign("Alpha");
    ASSERT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
    gGameApp.mStartGameRequest = 1;
    gGameApp.TickShell(0.0f);
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    ASSERT_NE(rules.GetForce(rules.mLocalForce), nullptr);
    rules.GetForce(rules.mLocalForce)->mOutcome = Force::kWon;
    gGameApp.mBattle.mArbiter->GetRouter()->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kEndBattle,
                                                        MessageArg(), MessageArg());
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateShell);
    ASSERT_NE(gGameApp.mScreenManager, nullptr);
    ASSERT_EQ(Screens().GetCurrentScreen(), ScreenManager::kAAR);
    EXPECT_EQ(SavedCurrent("Alpha"), "1");
    ClickOn(Report(), "NextBtn");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMissionBrief);
    EXPECT_EQ(rules.mCurrentScenario, 1);
    EXPECT_EQ(rules.mWorldFileName, "tiny2.KAZ");
    EXPECT_EQ(gGameApp.mDisplay->mMissionReady, 1);
}

} // namespace
} // namespace screentest
