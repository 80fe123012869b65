// The sound manager: device, listener, loaded sounds and the CD player.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/String.h"
#include "platform/Window.h"
#include "sound/CdAudioPlayer.h"

class SoundManager {
public:
    SoundManager() : mCdPlayer(std::make_unique<CdAudioPlayer>()) {}
    virtual ~SoundManager() = default;

    virtual bool Initialize(HWND window, int, int, int)
    {
        mWindow = window;
        return window != nullptr;
    }
    virtual void Update(float realDt, int) { mUpdatedTime += realDt; }
    void SetSoundFolder(const char* folder) { mSoundFolder = folder; }
    void SetDistanceFactor(float value) { mDistanceFactor = value; }
    void SetRolloffFactor(float value) { mRolloffFactor = value; }
    void SetDopplerFactor(float value) { mDopplerFactor = value; }
    void PurgeSounds() { ++mPurges; }
    // Silent for now: nothing is loaded, so nothing is played.
    void PlayAt(const char*, float, int) {}
    CdAudioPlayer* GetCdPlayer() { return mCdPlayer.get(); }

    bool mUseDefaultDevice = true;
    std::array<uint8_t, 16> mDeviceGuid{};
    int mCopyToTemporary = 0;
    int mPurgeMode = 0;
    int mPurgeBudget = 0;
    int mMaxSounds = 16;
    int mTrackBase = 0;
    String mSoundFolder;
    float mDistanceFactor = 0.0f;
    float mRolloffFactor = 0.0f;
    float mDopplerFactor = 0.0f;
    float mUpdatedTime = 0.0f;
    int mPurges = 0;
    HWND mWindow = nullptr;

private:
    std::unique_ptr<CdAudioPlayer> mCdPlayer;
};
