// Music from the audio tracks of the game CD through the "cdaudio" device: one track at a time,
// with a completion notice to the main window, and what follows it by the mode of the last play.
#pragma once

#include <cstdint>

#include "core/DynamicArray.h"
#include "platform/Mci.h"
#include "platform/Window.h"

class CdAudioPlayer {
public:
    static constexpr int32_t kModeRepeat = 2;
    static constexpr int32_t kModeNext = 3;
    static constexpr int32_t kModeRandom = 4;

    // Opens the device and reads the track count; without a drive every later request fails.
    CdAudioPlayer();
    virtual ~CdAudioPlayer();
    CdAudioPlayer(const CdAudioPlayer&) = delete;
    CdAudioPlayer& operator=(const CdAudioPlayer&) = delete;

    bool SetWindow(HWND window);
    bool PlayTrack(int32_t track, int32_t mode);
    bool PlayRandom(int32_t mode);
    bool Stop();
    // The window procedure calls it for a successful completion of this player's device.
    bool OnTrackEnd();
    bool AddToPlayList(int32_t track);
    void ClearPlayList() { mPlayList.SetSize(0); }
    int32_t GetPlayListCount() const { return mPlayList.GetSize(); }

    int32_t mCurrentTrack = 0;
    int32_t mMode = 0;
    int32_t mTrackCount = 0;
    HWND mNotifyWindow = nullptr;
    MCIDEVICEID mDeviceId = 0;
    uint8_t mPlaying = 0;
    uint8_t mDeviceOpen = 0;
    DynamicArray<int32_t> mPlayList{1};

private:
    // Time format tracks/minutes/seconds/frames and a fresh track count.
    bool PrepareDevice();
    bool InPlayList(int32_t track) const;
    bool StartPlay(int32_t track);
};
