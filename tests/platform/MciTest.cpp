// The CD device: no drive here; a virtual disc for the player's tests.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Mci.h"
#include "platform/Time.h"
#include "platform/Window.h"

namespace {

// Drives the CD audio device with mciSendCommandA, first with no drive and then with a virtual
// disc that has to be inserted before the device opens. A play started with a notify request
// reports its end through the window system's message queue, which the tests drain and compare as
// a list of codes. The manual clock stands still between steps, so a test decides to the tick when
// a range ends. The disc, the clock and the queue are shared platform state, so the disc test
// resets the queue first and puts the clock back last.
MCIERROR Open(MCIDEVICEID& device)
{
    MCI_OPEN_PARMSA open;
    open.lpstrDeviceType = "cdaudio";
    const MCIERROR result = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open));
    device = open.wDeviceID;
    return result;
}

// Both ends are packed as track numbers with zero minutes, seconds and frames, so the device must
// already be set to MCI_FORMAT_TMSF. The range stops at the start of track `to`: 2 to 3 plays
// track 2 alone.
MCIERROR PlayTracks(MCIDEVICEID device, DWORD from, DWORD to)
{
    MCI_PLAY_PARMS play;
    play.dwFrom = MCI_MAKE_TMSF(from, 0, 0, 0);
    play.dwTo = MCI_MAKE_TMSF(to, 0, 0, 0);
    return mciSendCommandA(device, MCI_PLAY, MCI_NOTIFY | MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play));
}

// The MM_MCINOTIFY codes waiting in the queue, oldest first.
std::vector<WPARAM> Notices(MCIDEVICEID device)
{
    // Draining removes every message, even those that are not counted, so a second call sees only
    // what arrived since the first.
    std::vector<WPARAM> codes;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message == MM_MCINOTIFY && message.lParam == LPARAM(device))
            codes.push_back(message.wParam);
    return codes;
}

TEST(CdAudio, WithoutADriveNothingOpens)
{
    MCIDEVICEID device = 0;
    EXPECT_EQ(Open(device), MCIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(device, 0u);
    MCI_GENERIC_PARMS stop;
    EXPECT_EQ(mciSendCommandA(1, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&stop)), MCIERR_INVALID_DEVICE_ID);
}

TEST(CdAudio, AVirtualDiscTellsTheEndOfARangeOnTheDrivenClock)
{
    platform::ResetWindowSystem();
    platform::UseManualClock(true);
    platform::InsertVirtualCd(3, 1000);
    MCIDEVICEID device = 0;
    ASSERT_EQ(Open(device), 0u);
    MCI_SET_PARMS set;
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    ASSERT_EQ(mciSendCommandA(device, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)), 0u);
    MCI_STATUS_PARMS status;
    status.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
    ASSERT_EQ(mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)), 0u);
    EXPECT_EQ(status.dwReturn, 3u);
    // Tracks count from 1, so 0 lies before the disc and 5 lies past its three tracks.
    EXPECT_EQ(PlayTracks(device, 0, 1), MCIERR_OUTOFRANGE);
    EXPECT_EQ(PlayTracks(device, 3, 5), MCIERR_OUTOFRANGE);

    ASSERT_EQ(PlayTracks(device, 2, 3), 0u);
    // One track lasts 1000 ticks: at 999 the range is still playing, and one more tick ends it.
    platform::AdvanceClock(999);
    EXPECT_TRUE(Notices(device).empty());
    platform::AdvanceClock(1);
    EXPECT_EQ(Notices(device), (std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL}));
    // A play cut short by another, or by a stop, says so and never ends successfully.
    ASSERT_EQ(PlayTracks(device, 1, 2), 0u);
    ASSERT_EQ(PlayTracks(device, 1, 3), 0u);
    MCI_GENERIC_PARMS stop;
    ASSERT_EQ(mciSendCommandA(device, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&stop)), 0u);
    // 5000 ticks would outlast the whole disc, so a play still running would have added a
    // successful notice to the two aborted ones.
    platform::AdvanceClock(5000);
    EXPECT_EQ(Notices(device), (std::vector<WPARAM>{MCI_NOTIFY_ABORTED, MCI_NOTIFY_ABORTED}));
    platform::RemoveVirtualCd();
    // The ID was valid for the same command a moment ago; taking the disc out is what ends it.
    EXPECT_EQ(mciSendCommandA(device, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&stop)), MCIERR_INVALID_DEVICE_ID);
    platform::UseManualClock(false);
}

} // namespace
