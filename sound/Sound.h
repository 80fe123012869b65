// One playable instance of a wave file (Sound), its 3-D form (Sound3D) and the 3-D listener.
#pragma once

#include <cstdint>

#include "core/FileName.h"
#include "core/Quat.h"
#include "core/Vector3.h"
#include "platform/DirectSound.h"

class WaveCache;

// A secondary buffer holding a whole wave file, with a linear volume from 0 to 100 over the
// buffer's attenuation, a fade, and the state that lets the manager unload an idle instance and
// load it again when it is next started.
class Sound {
public:
    Sound() = default;
    virtual ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Lazy: the file is only tested for existence now and loaded at the first start. The name is
    // relative to the folder and must stay inside it (no drive, leading separator or ".."). Names
    // set before that match the name and the joined path are kept (shared with where they came
    // from).
    virtual bool Create(const char* name, const char* folder, IDirectSound* device, bool lazy, uint32_t bufferFlags);
    virtual bool CreateFromMemory(const void* data, int32_t bytes, const WAVEFORMATEX& format, IDirectSound* device);
    // A second buffer over the other instance's samples.
    virtual bool Duplicate(const Sound& other);
    virtual void Release();
    // Drops the buffer of an idle instance (after copying the file to a private temporary copy
    // when asked); false while it plays or without a buffer.
    virtual bool Unload(bool copyToTemporary);
    virtual bool Reload();
    virtual bool Is3D() const { return false; }
    virtual bool Play(float volume, bool loop);
    virtual bool Stop();

    // Through mWaves when it is set and shared (not for a private temporary copy).
    bool Load(const char* path, IDirectSound* device, WAVEFORMATEX& format, uint32_t bufferFlags, bool shared = true);
    bool IsPlaying() const;
    // Kept even while lazy (applied at the next load); 0 to 100, below 1 silent.
    bool SetVolume(float volume);
    // One step of the fade toward mFadeTarget (none while it is negative).
    void UpdateFade(float step);
    bool SetPan(int32_t pan);
    bool GetFrequency(uint32_t& frequency) const;

    // Names from world files, scripts and screens: a relative path that stays in the sound folder.
    // Any other name is logged.
    static bool IsSafeName(const char* name);

    IDirectSound* mDevice = nullptr;       // the manager's; not owned
    IDirectSoundBuffer* mBuffer = nullptr; // owned; null while lazy
    WaveCache* mWaves = nullptr;           // the manager's samples by file; not owned; null: read the file
    uint8_t mCreated = 0;
    FileName mName; // the lower-cased key the manager keeps it under
    FileName mPath; // folder + name
    char mTemporaryCopy[MAX_PATH] = {};
    uint32_t mFrequency = 0;
    uint8_t mLoop = 0;
    uint8_t mLazy = 0;
    uint8_t mUnloadable = 1; // game objects clear it for sounds they keep
    float mAge = 0.0f;
    float mDuration = 0.0f; // seconds
    int32_t mByteSize = 0;
    float mDistanceSquared = 0.0f; // to the listener, kept by the manager for ordering
    int32_t mPan = 0;
    float mVolume = 1.0f;
    uint32_t mBufferFlags = 0;
    float mFadeTarget = 100.0f;
    uint8_t mInUse = 0;
};

// Game vectors reach the sound device as (-y, z, x) when the axes are swapped.
Vector3 ToSoundAxes(const Vector3& game, bool swapAxes);
Vector3 FromSoundAxes(const D3DVECTOR& sound, bool swapAxes);

class Sound3D : public Sound {
public:
    explicit Sound3D(bool swapAxes = true) : mSwapAxes(swapAxes ? 1 : 0) {}
    ~Sound3D() override;

    bool Create(const char* name, const char* folder, IDirectSound* device, bool lazy, uint32_t bufferFlags) override;
    bool CreateFromMemory(const void* data, int32_t bytes, const WAVEFORMATEX& format, IDirectSound* device) override;
    bool Duplicate(const Sound& other) override;
    void Release() override;
    bool Unload(bool copyToTemporary) override;
    bool Reload() override;
    bool Is3D() const override { return true; }

    // Stored always, passed on while loaded: at once (immediate) or at the listener's commit.
    bool SetMinDistance(float distance, bool immediate);
    bool SetMaxDistance(float distance, bool immediate);
    bool SetPosition(const Vector3& position, bool immediate);
    bool SetVelocity(const Vector3& velocity, bool immediate);
    // The distances and the position, passed on at the listener's commit.
    void Place(float minDistance, float maxDistance, const Vector3& position);
    bool GetPosition(Vector3& position) const;

    IDirectSound3DBuffer* m3DBuffer = nullptr; // owned; null while lazy
    uint8_t mSwapAxes = 1;
    float mMinDistance = 500.0f;
    float mMaxDistance = 2000.0f;
    Vector3 mPosition; // game coordinates

private:
    bool Take3DBuffer();
    void Drop3DBuffer();
};

// The 3-D listener of the primary buffer, in game coordinates.
class SoundListener {
public:
    SoundListener() = default;
    virtual ~SoundListener();
    SoundListener(const SoundListener&) = delete;
    SoundListener& operator=(const SoundListener&) = delete;

    // Mode 1: deferred (applied at the commit), 0: immediate.
    bool Create(IDirectSoundBuffer* primary, uint32_t applyMode);
    bool SetPosition(const Vector3& position);
    bool GetPosition(Vector3& position) const;
    // Turns the top and front vectors by the rotation.
    bool SetOrientation(const Quat& rotation);
    bool SetDistanceFactor(float factor);
    bool SetDopplerFactor(float factor);
    bool SetRolloffFactor(float factor);
    bool CommitDeferredSettings();

    IDirectSound3DListener* mListener = nullptr;
    uint32_t mApplyMode = 1;
    Vector3 mTop{0.0f, 1.0f, 0.0f};
    Vector3 mFront{0.0f, 0.0f, 1.0f};
    uint8_t mSwapAxes = 0;
};
