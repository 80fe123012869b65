// The sound manager: device, primary buffer and listener, the table of loaded sounds with its
// reuse rule, the limit on 3-D voices with its queue by distance, the memory purge, the streaming
// slots and the CD player.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Quat.h"
#include "core/Vector3.h"
#include "platform/DirectSound.h"
#include "platform/Window.h"
#include "sound/CdAudioPlayer.h"
#include "sound/Sound.h"
#include "sound/SoundTable.h"
#include "sound/StreamingSound.h"
#include "sound/WaveFile.h"

class SoundManager {
public:
    static constexpr int kStreamingSlots = 5;
    static constexpr int32_t kDefaultTableSlots = 257;
    static constexpr int32_t kPurgeByAge = 0;
    static constexpr int32_t kPurgeByBudget = 1;

    SoundManager() = default;
    // Runs Shutdown.
    virtual ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // False when the device cannot be set up (no sound at all then), and also when only the CD
    // player could not be made (the manager still works).
    virtual bool Initialize(HWND window, bool want3D, int32_t tableSlots, uint32_t primaryFlags);
    virtual void Update(float dt, bool purge);
    // Reserves an instance of the named file (relative to the sound folder): reused when one of
    // the same kind and flags is idle, else loaded. Not started. Null when it cannot be had.
    virtual Sound* Play(const char* name, uint32_t bufferFlags, bool want3D, bool streaming, bool lazy);
    // A plain sound played at once.
    virtual bool PlayAt(const char* name, float volume, bool loop);
    // Makes an idle, loaded instance of every file in the subfolder of the sound folder ("" or
    // ended by its separator, as "english\\") whose name matches the pattern ("va_*.wav"), as the
    // first play of the name would make it without playing it: a 3-D one as PlayOneShot3D makes
    // it, a 2-D one as a lazy Play that is started. A later play of the name takes that instance
    // and reads no file and makes no buffer. The instances count in the loaded bytes as any loaded
    // one does. The number of files loaded.
    int LoadAhead(const char* subfolder, const char* pattern, bool want3D);
    // A 3-D one-shot of the named file at a place, started as Play, Sound3D's distances and
    // position (deferred) and StartSound would start it. Under a voice limit, while every instance
    // of the file is taken and its samples are held, the shot waits in the queue without one and
    // takes (or makes) an instance only when it is given a voice: a shot that never gets one makes
    // none. False when no instance could be had. The seconds the shot lasts go to duration when it
    // is given: the instance's, or those of the samples held (0 when none could be had).
    bool PlayOneShot3D(const char* name, const Vector3& position, float minDistance, float maxDistance, float volume,
                       float* duration = nullptr);
    virtual bool StartSound(Sound* sound, float volume, bool loop);
    virtual void Shutdown();
    // Deletes every sound; the application calls it when a mission or a demo ends.
    virtual void PurgeSounds();

    bool StopSound(Sound* sound);
    void SetSoundFolder(const char* folder);
    // The 16 bytes of a settings GUID, little-endian fields.
    void SetDeviceGuid(const uint8_t bytes[16]);
    bool SetDistanceFactor(float factor);
    bool SetDopplerFactor(float factor);
    bool SetRolloffFactor(float factor);
    bool SetListenerPosition(const Vector3& position);
    bool SetListenerOrientation(const Quat& orientation);
    int32_t GetSoundBytes(bool includeLazy) const;
    void StopEnvironmentSounds();
    // The instances made from a file so far (any case), or null.
    const SoundList* FindSounds(const char* name) const;
    // Whether a sound of that name (any case) was looked for and its file is not there, or could
    // not be read (a named pipe or a folder in its place, not a wave file): it is said once and not
    // looked for again until the sounds are purged or the sound folder changes.
    bool IsKnownMissing(const char* name) const;
    // Null when it could not be made; every caller tests it.
    CdAudioPlayer* GetCdPlayer() const { return mCdPlayer.get(); }

    GUID mDeviceGuid;
    uint8_t mEnumerateDevices = 1; // 0: open mDeviceGuid
    uint8_t mDeviceFound = 0;
    uint8_t mInitialized = 0;
    IDirectSound* mDevice = nullptr;
    IDirectSoundBuffer* mPrimaryBuffer = nullptr;
    std::unique_ptr<SoundListener> mListener;
    char mSoundFolder[MAX_PATH] = {};
    uint8_t mCopyToTemporary = 1;
    uint8_t mListenerAvailable = 0;
    std::unique_ptr<SoundTable> mTable;
    int32_t mInstanceCount = 0;
    float mAgeLimit = 15.0f;
    float mPurgeTimer = 0.5f;
    int32_t mPurgeMode = kPurgeByAge;
    uint8_t mSwapAxes = 1;
    std::unique_ptr<CdAudioPlayer> mCdPlayer;
    int32_t mLoadedBytes = 0;
    int32_t mByteBudget = 0;
    float mVolumeScale = 1.0f;
    uint8_t mApplyVolumeScale = 1;
    StreamingSound* mStreamingSlots[kStreamingSlots] = {}; // owned
    uint8_t mPassFolder = 1;
    SoundList mPending3D;
    int32_t mMaxSounds = -1;
    SoundList mActive3D;
    SoundList mActive2D;
    float mClock = 0.0f;
    uint8_t mEaxAvailable = 0;
    float mAudibleRange = 1000.0f;

protected:
    // The CD player to own; null when none can be made.
    virtual std::unique_ptr<CdAudioPlayer> CreateCdPlayer();

private:
    // A one-shot waiting for a voice before it has an instance: the file's key and what the
    // instance is given when it is taken.
    class QueuedShot final : public Sound3D {
    public:
        char mKey[MAX_PATH] = {};
    };
    static constexpr int kQueuedShotsPerBlock = 16;

    static BOOL EnumerateDevice(GUID* guid, const char* description, const char* module, void* context);
    void ProbeEax();
    void DeleteTemporaryCopies();
    // Another instance of the file, when there is one, lends the new one its names.
    Sound* CreateInstance(const String& key, uint32_t bufferFlags, bool want3D, bool streaming, bool lazy,
                          const Sound* sameFile = nullptr);
    bool StartVoice(Sound* sound, float volume, bool loop);
    // Loads the sound's samples again; a lazy one's bytes now count in the loaded bytes.
    bool ReloadCounted(Sound* sound);
    // Into the waiting 3-D sounds, nearest the listener first.
    void QueueByDistance(Sound* sound);
    // Clears the in-use mark of a sound that no longer plays.
    static void ReleaseSound(Sound* sound);
    // Squared distance to the listener's position (3-D sounds; 0 for the others).
    float DistanceSquared(const Sound* sound, const Vector3& listener) const;
    // Whether a comes before b in the nearest-first order.
    static bool ComesBefore(const Sound* a, const Sound* b) { return a->mDistanceSquared < b->mDistanceSquared; }
    void InsertOrdered(SoundList& list, Sound* sound);
    void BubblePass(SoundList& list, const Vector3& listener);
    void UpdateVoices(const Vector3& listener);
    // A free queued shot; the spare ones are made in blocks.
    QueuedShot* TakeQueuedShot();
    void FreeQueuedShot(QueuedShot* shot);
    // The instance of a queued shot given a voice, placed and set as the shot; null when none can
    // be had.
    Sound* TakeInstance(const QueuedShot& shot);
    // The samples of the file when a 3-D one-shot of the key can wait without an instance: every
    // instance is taken, and one can be made later from the samples held. Else null.
    const WaveCache::Wave* QueueableWave(const String& key) const;
    void PurgeMemory(float dt);

    // Lower-case names whose files were not found or could not be read.
    std::set<std::string, std::less<>> mMissing;
    // The samples of the files played, shared by their instances.
    WaveCache mWaves;
    // The lower-cased name of the current Play.
    String mKey;
    // The queued shots, made in blocks, and the free ones.
    std::vector<std::unique_ptr<QueuedShot[]>> mQueuedShotBlocks;
    std::vector<QueuedShot*> mFreeQueuedShots;
};
