// The CD player over MCI.
#include "sound/CdAudioPlayer.h"

#include <vector>

#include "core/Random.h"

// A failed open leaves mDeviceOpen at 0, and PrepareDevice and Stop then refuse each request. If
// only the count cannot be read, it stays 0 until PrepareDevice reads it again.
CdAudioPlayer::CdAudioPlayer()
{
    MCI_OPEN_PARMSA open;
    open.lpstrDeviceType = "cdaudio";
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open)) != 0)
        return;
    mDeviceId = open.wDeviceID;
    mDeviceOpen = 1;
    MCI_STATUS_PARMS status;
    status.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
    if (mciSendCommandA(mDeviceId, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)) == 0)
        mTrackCount = int32_t(status.dwReturn);
}

CdAudioPlayer::~CdAudioPlayer()
{
    Stop();
    if (mDeviceOpen != 0) {
        MCI_GENERIC_PARMS close;
        mciSendCommandA(mDeviceId, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&close));
    }
}

// A play already under way keeps the window it was started with; the new one is used from the next
// StartPlay.
bool CdAudioPlayer::SetWindow(HWND window)
{
    mNotifyWindow = window;
    return true;
}

// Runs before each play, so the range check that follows uses the count of the disc now in the
// drive.
bool CdAudioPlayer::PrepareDevice()
{
    if (mDeviceOpen == 0)
        return false;
    MCI_SET_PARMS set;
    // StartPlay gives its positions as TMSF, so the device must read them in that format.
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    if (mciSendCommandA(mDeviceId, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)) != 0)
        return false;
    MCI_STATUS_PARMS status;
    status.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
    if (mciSendCommandA(mDeviceId, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)) != 0)
        return false;
    mTrackCount = int32_t(status.dwReturn);
    return true;
}

// An empty list holds no track, so callers test for it first and then allow the whole disc.
bool CdAudioPlayer::InPlayList(int32_t track) const
{
    for (int i = 0; i < mPlayList.GetSize(); ++i)
        if (mPlayList.At(i) == track)
            return true;
    return false;
}

bool CdAudioPlayer::StartPlay(int32_t track)
{
    MCI_PLAY_PARMS play;
    play.dwCallback = reinterpret_cast<DWORD_PTR>(mNotifyWindow);
    play.dwFrom = MCI_MAKE_TMSF(DWORD(track), 0, 0, 0);
    DWORD flags = MCI_NOTIFY | MCI_FROM;
    // The end is the start of the next track: track 3 of 8 plays from 3 to 4. The last track has
    // no next one and plays to the end of the disc.
    if (track < mTrackCount) {
        play.dwTo = MCI_MAKE_TMSF(DWORD(track) + 1, 0, 0, 0);
        flags |= MCI_TO;
    }
    if (mciSendCommandA(mDeviceId, MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&play)) != 0) {
        mPlaying = 0;
        return false;
    }
    mCurrentTrack = track;
    mPlaying = 1;
    return true;
}

bool CdAudioPlayer::PlayTrack(int32_t track, int32_t mode)
{
    if (!PrepareDevice() || track < 1 || track > mTrackCount)
        return false;
    if (mPlayList.GetSize() > 0 && !InPlayList(track))
        return false;
    if (!StartPlay(track))
        return false;
    // Stored only after a successful start, so a refused request leaves the earlier mode in force.
    mMode = mode;
    return true;
}

bool CdAudioPlayer::PlayRandom(int32_t mode)
{
    if (!PrepareDevice())
        return false;
    // Only tracks of the disc, and of the play list when there is one; none at all: no music.
    std::vector<int32_t> tracks;
    for (int32_t track = 1; track <= mTrackCount; ++track)
        if (mPlayList.GetSize() == 0 || InPlayList(track))
            tracks.push_back(track);
    if (tracks.empty())
        return false;
    const int32_t track = tracks[size_t(LocalRandom().RangeInt(0, int(tracks.size()) - 1))];
    if (!StartPlay(track))
        return false;
    mMode = mode;
    return true;
}

bool CdAudioPlayer::Stop()
{
    if (mDeviceOpen == 0)
        return false;
    MCI_GENERIC_PARMS stop;
    if (mciSendCommandA(mDeviceId, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&stop)) != 0)
        return false;
    // With mode 0, OnTrackEnd starts nothing more.
    mMode = 0;
    mPlaying = 0;
    return true;
}

// Picks what follows from the mode of the last successful play. Each choice goes back through
// PlayTrack or PlayRandom, so the disc and the play list are checked anew.
bool CdAudioPlayer::OnTrackEnd()
{
    bool next = false;
    switch (mMode) {
    case kModeRepeat: next = PlayTrack(mCurrentTrack, kModeRepeat); break;
    case kModeNext:
        if (mPlayList.GetSize() == 0) {
            // The remainder wraps past the last track. With 5 tracks, 3 gives 4, 4 gives 0 and so
            // track 5, and 5 gives 1.
            const int32_t following = mTrackCount > 0 ? (mCurrentTrack + 1) % mTrackCount : 0;
            next = PlayTrack(following == 0 ? mTrackCount : following, kModeNext);
            break;
        }
        {
            // After the last entry it asks for track 0, which fails: the music stops.
            int32_t following = 0;
            // The first match decides: in the list 4, 7, 9 track 4 leads to 7, and 9 finds no
            // successor.
            for (int i = 0; i + 1 < mPlayList.GetSize(); ++i) {
                if (mPlayList.At(i) == mCurrentTrack) {
                    following = mPlayList.At(i + 1);
                    break;
                }
            }
            next = PlayTrack(following, kModeNext);
        }
        break;
    case kModeRandom: next = PlayRandom(kModeRandom); break;
    default: break;
    }
    // The track has ended: unless another one started, nothing plays now.
    if (!next)
        mPlaying = 0;
    return next;
}

// Checks against the count last read, so with a count of 0 each track is refused. A track may be
// entered more than once.
bool CdAudioPlayer::AddToPlayList(int32_t track)
{
    if (track < 1 || track > mTrackCount)
        return false;
    mPlayList.Append(track);
    return true;
}
