// The sound manager: device, listener, loaded sounds and the CD player.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "core/String.h"
#include "platform/Window.h"
#include "sound/CdAudioPlayer.h"

// One loaded sound. No device plays it yet: once started it counts as playing until stopped.
class Sound {
public:
    virtual ~Sound() = default;
    bool IsPlaying() const { return mPlaying; }
    void SetVolume(float volume) { mVolume = volume; }

    String mName;
    float mVolume = 0.0f;
    bool mPlaying = false;
    bool mLooping = false;
};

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
    // Loads the sound of that file (relative to the sound folder) or reuses the one loaded;
    // null for an empty name. The flags choose 3-D and new instances, which come with the device.
    Sound* Play(const char* name, int, int, int, int)
    {
        if (name == nullptr || *name == '\0')
            return nullptr;
        std::unique_ptr<Sound>& sound = mSounds[String(name)];
        if (sound == nullptr) {
            sound = std::make_unique<Sound>();
            sound->mName = name;
        }
        return sound.get();
    }
    void StartSound(Sound* sound, float volume, bool loop)
    {
        if (sound == nullptr)
            return;
        sound->mVolume = volume;
        sound->mLooping = loop;
        sound->mPlaying = true;
    }
    void StopSound(Sound* sound)
    {
        if (sound != nullptr)
            sound->mPlaying = false;
    }
    // The loaded sound of that name, or null.
    Sound* FindSound(const char* name) const
    {
        const auto found = mSounds.find(String(name != nullptr ? name : ""));
        return found != mSounds.end() ? found->second.get() : nullptr;
    }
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
    std::map<String, std::unique_ptr<Sound>> mSounds;
};
