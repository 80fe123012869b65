// The shell's screen switch: one screen shown at a time, the CD music of each, the bad switches.
#include "core/GameSettings.h"
#include "platform/Mci.h"
#include "sound/CdAudioPlayer.h"
#include "sound/TollamerSoundManager.h"
#include "tests/screens/ScreensWorld.h"

namespace screentest {
namespace {

// Switches a screen manager of its own between shell screens and reads the outcome in two places:
// the visible attribute of the screens and the state of the CD player. The fixture inserts a
// virtual disc and makes a fresh player before the manager. PlaySomething() then starts track 1,
// so that a switch which leaves the music alone can be told from one that stops or replaces it. A
// track that a switch starts is kTrackBase plus an offset: 3 + 6 = 9 for the loading screen.
constexpr int kTrackBase = 3; // T

class ScreenManagerTest : public ScreensWorld {
protected:
    void SetUp() override
    {
        ScreensWorld::SetUp();
        // The highest track expected below is 3 + 18 = 21, so the disc must hold at least that
        // many.
        platform::InsertVirtualCd(30, 100000);
        ASSERT_NE(gGameApp.mSoundManager, nullptr);
        gGameApp.mSoundManager->mCdPlayer = std::make_unique<CdAudioPlayer>();
        gGameApp.mSoundManager->mCdPlayer->SetWindow(gGameApp.GetMainWindow());
        gGameApp.mSoundManager->mTrackBase = kTrackBase;
        gGameApp.SetState(GameApp::kStateShell);
        mScreens = std::make_unique<ScreenManager>();
        ASSERT_TRUE(mScreens->IsInitialized());
    }
    void TearDown() override
    {
        mScreens.reset();
        // GoogleTest runs TearDown() even after a failed ASSERT in SetUp(), so the sound manager
        // may be null here.
        if (gGameApp.mSoundManager != nullptr)
            gGameApp.mSoundManager->mCdPlayer.reset();
        platform::RemoveVirtualCd();
        ScreensWorld::TearDown();
    }
    CdAudioPlayer& Cd() const { return *gGameApp.mSoundManager->mCdPlayer; }
    // Something playing, to see whether a switch stops it.
    void PlaySomething() const
    {
        // Emptied first, because the table compares the list left after the switch.
        Cd().ClearPlayList();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(Cd().PlayTrack(1, CdAudioPlayer::kModeRepeat));
        ASSERT_EQ(Cd().mPlaying, 1);
    }
    std::vector<int32_t> PlayList() const
    {
        std::vector<int32_t> list;
        for (int i = 0; i < Cd().GetPlayListCount(); ++i)
            list.push_back(Cd().mPlayList.At(i));
        return list;
    }

    std::unique_ptr<ScreenManager> mScreens;
};

TEST_F(ScreenManagerTest, EachSwitchShowsOneScreenAndSetsItsMusic)
{
    struct Case {
        const char* what;
        int from;
        int to;
        bool musicOn;
        bool stopped; // the CD stopped
        int track;    // the track then playing, 0 for none
        int mode;
        std::vector<int32_t> list; // the play list then
    };
    // The screen left behind matters as well as the target: the main menu reached from the report
    // starts 3 + 2 = 5, but reached from the credits it lets track 1 run on. With music off, the
    // switches that stop the CD still stop it and start nothing. Mode 2 in the undisturbed cases
    // is the repeat mode from PlaySomething().
    const Case cases[] = {
        {"report to main menu", ScreenManager::kAAR, ScreenManager::kMainMenu, true, true, kTrackBase + 2, 3, {2, 5}},
        {"credits to main menu", ScreenManager::kCredits, ScreenManager::kMainMenu, true, false, 1, 2, {}},
        {"report to main menu, music off", ScreenManager::kAAR, ScreenManager::kMainMenu, false, true, 0, 0, {}},
        {"to the briefing", ScreenManager::kMainMenu, ScreenManager::kMissionBrief, true, true, 0, 0, {}},
        {"to the loading screen",
         ScreenManager::kMainMenu,
         ScreenManager::kLoadScreen,
         true,
         true,
         kTrackBase + 6,
         2,
         {}},
        {"to the loading screen, music off",
         ScreenManager::kMainMenu,
         ScreenManager::kLoadScreen,
         false,
         true,
         0,
         0,
         {}},
        {"to the briefing entry",
         ScreenManager::kMainMenu,
         ScreenManager::kEnterBriefing,
         true,
         true,
         kTrackBase + 13,
         2,
         {}},
        {"to the options", ScreenManager::kMainMenu, ScreenManager::kGameOptions, true, false, 1, 2, {}},
        {"lost battle's report (faction 1)",
         ScreenManager::kMainMenu,
         ScreenManager::kAAR,
         true,
         true,
         kTrackBase + 18,
         2,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Music is on while the case is prepared; the case's own setting applies only to the
        // switch being tested.
        gGameApp.mSettings->mMusicOn = 1;
        mScreens->SwitchTo(c.from);
        PlaySomething();
        gGameApp.mSettings->mMusicOn = c.musicOn ? 1 : 0;
        mScreens->SwitchTo(c.to);
        EXPECT_EQ(mScreens->GetCurrentScreen(), c.to);
        // Walking all the ids catches a screen left visible by the switch before as well as a
        // target that stayed hidden.
        for (int id = 0; id < ScreenManager::kScreenCount; ++id)
            EXPECT_EQ(mScreens->GetScreen(id)->TestAttributes(VComponent::kVisible), id == c.to) << id;
        EXPECT_EQ(Cd().mPlaying, c.track != 0 ? 1 : 0);
        // After a stop only the silence is checked, not the track or mode the player still holds.
        if (c.track != 0) {
            EXPECT_EQ(Cd().mCurrentTrack, c.track);
            EXPECT_EQ(Cd().mMode, c.mode);
        }
        if (!c.stopped)
            EXPECT_EQ(Cd().mCurrentTrack, 1);
        EXPECT_EQ(PlayList(), c.list);
    }
}

TEST_F(ScreenManagerTest, TheLoadingScreensTrackStartsOnce)
{
    gGameApp.mSettings->mMusicOn = 1;
    mScreens->SwitchTo(ScreenManager::kLoadScreen);
    ASSERT_EQ(Cd().mCurrentTrack, kTrackBase + 6);
    PlaySomething();
    // The loading screen is already current, so its music must not start again: a restart would
    // replace track 1 with 9.
    mScreens->SwitchTo(ScreenManager::kLoadScreen);
    EXPECT_EQ(Cd().mCurrentTrack, 1);
}

TEST_F(ScreenManagerTest, ABadSwitchKeepsTheScreenAndTheMusic)
{
    gGameApp.mSettings->mMusicOn = 1;
    mScreens->SwitchTo(ScreenManager::kGameOptions);
    PlaySomething();
    // A shell without an after-action report.
    VComponent* report = mScreens->GetScreen(ScreenManager::kAAR);
    ASSERT_NE(report, nullptr);
    // Renaming is enough to take the report out of the shell, as the manager looks its screens up
    // by name.
    report->SetName("Gone");
    // Ids outside the list, and a screen the shell lacks.
    for (int id : {-1, 21, int(ScreenManager::kAAR), 1000}) {
        SCOPED_TRACE(id);
        mScreens->SwitchTo(id);
        EXPECT_EQ(mScreens->GetCurrentScreen(), ScreenManager::kGameOptions);
        EXPECT_TRUE(mScreens->GetCurrent()->TestAttributes(VComponent::kVisible));
        EXPECT_EQ(Cd().mPlaying, 1);
        EXPECT_EQ(Cd().mCurrentTrack, 1);
    }
    EXPECT_TRUE(Logged("ScreenManager::SwitchTo() no screen 21"));
}

TEST_F(ScreenManagerTest, ScreenFlagsAreKeptForTheThreeScreensAndClearedOnTheMainMenu)
{
    // The last two ids accept the call but keep nothing, so they read back false.
    for (int id : {ScreenManager::kMissionBrief, ScreenManager::kForceConfig, ScreenManager::kForcePlacement,
                   ScreenManager::kMultiplayerSetup, ScreenManager::kMainMenu}) {
        mScreens->SetScreenFlag(id, true);
        EXPECT_EQ(mScreens->GetScreenFlag(id), id == ScreenManager::kMissionBrief ||
                                                   id == ScreenManager::kForceConfig ||
                                                   id == ScreenManager::kForcePlacement)
            << id;
    }
    EXPECT_TRUE(mScreens->WasBriefingHeard(ScreenManager::kForceConfig));
    // All three flags are set at this point, so finding them false afterwards is the work of this
    // switch.
    mScreens->SwitchTo(ScreenManager::kMainMenu);
    for (int id : {ScreenManager::kMissionBrief, ScreenManager::kForceConfig, ScreenManager::kForcePlacement})
        EXPECT_FALSE(mScreens->GetScreenFlag(id)) << id;
}

TEST_F(ScreenManagerTest, WithoutARootTheManagerIsNotInitialised)
{
    // The fixture's manager was made while the root was there; the one below has to start without
    // it.
    Ui().ClearRoot();
    ScreenManager none;
    EXPECT_FALSE(none.IsInitialized());
    // Must be harmless on a manager that found no screens, and leave no current one.
    none.SwitchTo(ScreenManager::kMainMenu);
    EXPECT_EQ(none.GetCurrent(), nullptr);
}

} // namespace
} // namespace screentest
