// The shell's screen switch: one screen shown at a time, the CD music of each, the bad switches.
#include "core/GameSettings.h"
#include "platform/Mci.h"
#include "sound/CdAudioPlayer.h"
#include "sound/TollamerSoundManager.h"
#include "tests/screens/ScreensWorld.h"

namespace screentest {
namespace {

constexpr int kTrackBase = 3; // T

class ScreenManagerTest : public ScreensWorld {
protected:
    void SetUp() override
    {
        ScreensWorld::SetUp();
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
        if (gGameApp.mSoundManager != nullptr)
            gGameApp.mSoundManager->mCdPlayer.reset();
        platform::RemoveVirtualCd();
        ScreensWorld::TearDown();
    }
    CdAudioPlayer& Cd() const { return *gGameApp.mSoundManager->mCdPlayer; }
    // Something playing, to see whether a switch stops it.
    void PlaySomething() const
    {
        Cd().ClearPlayList();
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
    const Case cases[] = {
        {"report to main menu", 9, 0, true, true, kTrackBase + 2, 3, {2, 5}},
        {"credits to main menu", 1, 0, true, false, 1, 2, {}},
        {"report to main menu, music off", 9, 0, false, true, 0, 0, {}},
        {"to the briefing", 0, 3, true, true, 0, 0, {}},
        {"to the loading screen", 0, 10, true, true, kTrackBase + 6, 2, {}},
        {"to the loading screen, music off", 0, 10, false, true, 0, 0, {}},
        {"to the briefing entry", 0, 15, true, true, kTrackBase + 13, 2, {}},
        {"to the options", 0, 4, true, false, 1, 2, {}},
        {"lost battle's report (faction 1)", 0, 9, true, true, kTrackBase + 18, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGameApp.mSettings->mMusicOn = 1;
        mScreens->SwitchTo(c.from);
        PlaySomething();
        gGameApp.mSettings->mMusicOn = c.musicOn ? 1 : 0;
        mScreens->SwitchTo(c.to);
        EXPECT_EQ(mScreens->GetCurrentScreen(), c.to);
        for (int id = 0; id < ScreenManager::kScreenCount; ++id)
            EXPECT_EQ(mScreens->GetScreen(id)->TestAttributes(VComponent::kVisible), id == c.to) << id;
        EXPECT_EQ(Cd().mPlaying, c.track != 0 ? 1 : 0);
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
    mScreens->SwitchTo(10);
    ASSERT_EQ(Cd().mCurrentTrack, kTrackBase + 6);
    PlaySomething();
    mScreens->SwitchTo(10);
    EXPECT_EQ(Cd().mCurrentTrack, 1);
}

TEST_F(ScreenManagerTest, ABadSwitchKeepsTheScreenAndTheMusic)
{
    gGameApp.mSettings->mMusicOn = 1;
    mScreens->SwitchTo(4);
    PlaySomething();
    // A shell without an after-action report.
    VComponent* report = mScreens->GetScreen(9);
    ASSERT_NE(report, nullptr);
    report->SetName("Gone");
    for (int id : {-1, 21, 9, 1000}) {
        SCOPED_TRACE(id);
        mScreens->SwitchTo(id);
        EXPECT_EQ(mScreens->GetCurrentScreen(), 4);
        EXPECT_TRUE(mScreens->GetCurrent()->TestAttributes(VComponent::kVisible));
        EXPECT_EQ(Cd().mPlaying, 1);
        EXPECT_EQ(Cd().mCurrentTrack, 1);
    }
    EXPECT_TRUE(Logged("ScreenManager::SwitchTo() no screen 21"));
}

TEST_F(ScreenManagerTest, ScreenFlagsAreKeptForTheThreeScreensAndClearedOnTheMainMenu)
{
    for (int id : {3, 13, 14, 5, 0}) {
        mScreens->SetScreenFlag(id, true);
        EXPECT_EQ(mScreens->GetScreenFlag(id), id == 3 || id == 13 || id == 14) << id;
    }
    EXPECT_TRUE(mScreens->WasBriefingHeard(13));
    mScreens->SwitchTo(0);
    for (int id : {3, 13, 14})
        EXPECT_FALSE(mScreens->GetScreenFlag(id)) << id;
}

TEST_F(ScreenManagerTest, WithoutARootTheManagerIsNotInitialised)
{
    Ui().ClearRoot();
    ScreenManager none;
    EXPECT_FALSE(none.IsInitialized());
    none.SwitchTo(0);
    EXPECT_EQ(none.GetCurrent(), nullptr);
}

} // namespace
} // namespace screentest
