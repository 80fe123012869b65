// The CD player: no drive, and a virtual disc whose track ends come on the driven clock.
#include "core/Random.h"
#include "platform/Mci.h"
#include "tests/sound/SoundWorld.h"

namespace sound_test {
namespace {

// Runs the CD player against a simulated drive: a test inserts a virtual disc, starts a track,
// moves the clock on and hands the end notice to the player, then checks what plays next. The
// fixture takes the window procedure's part, so Disc has to come before EndTrack, which uses
// mPlayer unchecked.
class CdAudioPlayerTest : public SoundWorld {
protected:
    void TearDown() override
    {
        // The player goes first, while its disc and the base fixture still exist.
        mPlayer.reset();
        platform::RemoveVirtualCd();
        SoundWorld::TearDown();
    }
    CdAudioPlayer& Disc(int tracks)
    {
        platform::InsertVirtualCd(tracks, 1000);
        // On a repeated call the new player is built before the old one is destroyed, and
        // references returned earlier then dangle.
        mPlayer = std::make_unique<CdAudioPlayer>();
        mPlayer->SetWindow(mWindow);
        return *mPlayer;
    }
    // Drives the clock past the track's end and forwards what the window procedure forwards.
    bool EndTrack()
    {
        platform::AdvanceClock(1000);
        bool forwarded = false;
        MSG message;
        // The open filters drain the whole queue, so no stale notice is left for a later call.
        // Only a successful end naming the current player's device counts.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            if (message.message == MM_MCINOTIFY && message.wParam == MCI_NOTIFY_SUCCESSFUL &&
                message.lParam == LPARAM(mPlayer->mDeviceId)) {
                mPlayer->OnTrackEnd();
                forwarded = true;
            }
        return forwarded;
    }
    std::unique_ptr<CdAudioPlayer> mPlayer;
};

TEST_F(CdAudioPlayerTest, WithoutADriveEveryRequestFails)
{
    CdAudioPlayer player;
    EXPECT_EQ(player.mDeviceOpen, 0);
    // Setting the window is the exception: it succeeds even without a device.
    EXPECT_TRUE(player.SetWindow(mWindow));
    EXPECT_FALSE(player.PlayTrack(2, CdAudioPlayer::kModeNext));
    EXPECT_FALSE(player.PlayRandom(CdAudioPlayer::kModeRandom));
    EXPECT_FALSE(player.AddToPlayList(1));
    EXPECT_FALSE(player.Stop());
    EXPECT_FALSE(player.OnTrackEnd());
    EXPECT_EQ(player.mPlaying, 0);
}

TEST_F(CdAudioPlayerTest, WhatFollowsATrackDependsOnTheMode)
{
    struct Case {
        const char* what;
        std::vector<int> playList;
        int track;
        int mode;
        int next; // 0: nothing plays
    };
    // On ten tracks, next after 10 wraps to 1, but the play list {2, 5} does not wrap: after 5
    // nothing plays.
    const Case cases[] = {
        {"next after the last", {}, 10, CdAudioPlayer::kModeNext, 1},
        {"next", {}, 9, CdAudioPlayer::kModeNext, 10},
        {"repeat", {}, 4, CdAudioPlayer::kModeRepeat, 4},
        {"play list", {2, 5}, 2, CdAudioPlayer::kModeNext, 5},
        {"end of the play list", {2, 5}, 5, CdAudioPlayer::kModeNext, 0},
        {"once", {}, 3, 1, 0},
    };
    for (const Case& c : cases) {
        // A new player for each row keeps one row's play list out of the next.
        CdAudioPlayer& player = Disc(10);
        for (int track : c.playList)
            ASSERT_TRUE(player.AddToPlayList(track)) << c.what;
        ASSERT_TRUE(player.PlayTrack(c.track, c.mode)) << c.what;
        EXPECT_TRUE(EndTrack()) << c.what;
        // A stopped player counts as 0 whatever mCurrentTrack still holds.
        EXPECT_EQ(player.mPlaying != 0 ? player.mCurrentTrack : 0, c.next) << c.what;
    }
}

TEST_F(CdAudioPlayerTest, TracksOutsideTheDiscOrThePlayListAreRefused)
{
    CdAudioPlayer& player = Disc(10);
    EXPECT_EQ(player.mTrackCount, 10);
    EXPECT_FALSE(player.PlayTrack(0, CdAudioPlayer::kModeRepeat));
    EXPECT_FALSE(player.PlayTrack(11, CdAudioPlayer::kModeRepeat));
    EXPECT_FALSE(player.AddToPlayList(11));
    EXPECT_FALSE(player.AddToPlayList(0));
    ASSERT_TRUE(player.AddToPlayList(3));
    // Track 4 is on the disc but not in the play list {3}; once the list is cleared the same
    // request succeeds.
    EXPECT_FALSE(player.PlayTrack(4, CdAudioPlayer::kModeNext));
    EXPECT_TRUE(player.PlayTrack(3, CdAudioPlayer::kModeNext));
    player.ClearPlayList();
    EXPECT_EQ(player.GetPlayListCount(), 0);
    EXPECT_TRUE(player.PlayTrack(4, CdAudioPlayer::kModeNext));
}

TEST_F(CdAudioPlayerTest, RandomPlayChoosesOnlyTracksThatExist)
{
    CdAudioPlayer& player = Disc(10);
    LocalRandom().Seed(11);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(player.PlayRandom(CdAudioPlayer::kModeRandom));
        EXPECT_GE(player.mCurrentTrack, 1);
        EXPECT_LE(player.mCurrentTrack, 10);
    }
    ASSERT_TRUE(player.AddToPlayList(7));
    // Appending directly bypasses the range check in AddToPlayList, so the choice itself must skip
    // 12 and leave only 7.
    player.mPlayList.Append(12); // not on this disc
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(player.PlayRandom(CdAudioPlayer::kModeRandom));
        EXPECT_EQ(player.mCurrentTrack, 7);
    }
    // A play list of tracks the disc does not have: nothing to choose, and no endless search.
    player.ClearPlayList();
    player.mPlayList.Append(12);
    EXPECT_FALSE(player.PlayRandom(CdAudioPlayer::kModeRandom));
    // Random mode goes on by itself.
    player.ClearPlayList();
    ASSERT_TRUE(player.PlayRandom(CdAudioPlayer::kModeRandom));
    EXPECT_TRUE(EndTrack());
    EXPECT_EQ(player.mPlaying, 1);
}

TEST_F(CdAudioPlayerTest, AStopEndsTheMusicForGood)
{
    CdAudioPlayer& player = Disc(10);
    ASSERT_TRUE(player.PlayTrack(3, CdAudioPlayer::kModeNext));
    EXPECT_TRUE(player.Stop());
    // Play began in kModeNext, so zero shows that Stop drops the mode too.
    EXPECT_EQ(player.mMode, 0);
    EXPECT_FALSE(EndTrack()); // only an "aborted" notice came, which is not forwarded
    // The clock has moved on, yet track 4 has not followed.
    EXPECT_EQ(player.mPlaying, 0);
}

} // namespace
} // namespace sound_test
