// The sound manager.
#include "sound/SoundManager.h"

#include <cstdio>
#include <cstring>

#include "core/DebugLog.h"
#include "platform/DebugOutput.h"
#include "platform/EscapedText.h"
#include "platform/Files.h"
#include "platform/GuidBytes.h"
#include "platform/PrivateFolder.h"

namespace {

// EAX 1.0 reverb property set.
constexpr GUID kEaxReverbProperties = {0x4A4E6FC1, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// The view borrows the String's own text, so the String must outlive it. A String with null text
// gives an empty view, since a string_view must not be built from a null pointer with strlen.
std::string_view View(const String& text)
{
    return text.GetText() != nullptr ? std::string_view(text.GetText(), size_t(text.Length())) : std::string_view();
}

// Table keys and missing names are kept in lower case, so the const lookups fold the caller's name
// through this before they compare. Play folds into mKey instead.
String LowerCase(const char* name)
{
    String key(name);
    key.ToLower();
    return key;
}

} // namespace

SoundManager::~SoundManager()
{
    Shutdown();
}

// The nothrow new turns a failed allocation into null, which Initialize reports through its return
// value while the sound side stays usable.
std::unique_ptr<CdAudioPlayer> SoundManager::CreateCdPlayer()
{
    return std::unique_ptr<CdAudioPlayer>(new (std::nothrow) CdAudioPlayer);
}

void SoundManager::SetDeviceGuid(const uint8_t bytes[16])
{
    mDeviceGuid = GuidFromBytes(bytes);
}

// DirectSoundEnumerateA calls this once per driver: TRUE asks for the next one, FALSE ends the
// search. The first device that opens and can play secondary buffers at 8000 Hz or more wins, and
// its reference passes to the manager; a rejected device is released here.
BOOL SoundManager::EnumerateDevice(GUID* guid, const char* description, const char* module, void* context)
{
    auto* manager = static_cast<SoundManager*>(context);
    if (guid == nullptr)
        return TRUE; // the primary driver entry
    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(guid, &device, nullptr)) || device == nullptr)
        return TRUE;
    DSCAPS caps;
    caps.dwSize = sizeof(DSCAPS);
    if (SUCCEEDED(device->GetCaps(&caps)) && caps.dwMaxSecondarySampleRate >= 8000) {
        gDebugLog << "Selecting sound device " << LogEscaped(description) << '\n';
        gDebugLog.Flush();
        gDebugLog << "   driver is " << LogEscaped(module) << '\n';
        gDebugLog.Flush();
        manager->mDevice = device;
        manager->mDeviceGuid = *guid;
        manager->mDeviceFound = 1;
        return FALSE;
    }
    device->Release();
    return TRUE;
}

// Brings up device, cooperative level, primary buffer, listener and CD player in that order, since
// each step uses the one before. A false return has two meanings: with mInitialized still 0 the
// sound device could not be set up, but with mInitialized at 1 just the CD player is lacking and
// sounds can be played.
bool SoundManager::Initialize(HWND window, bool want3D, int32_t tableSlots, uint32_t primaryFlags)
{
    // CreateInstance may have made the table already; it is then kept and tableSlots has no
    // effect.
    if (mTable == nullptr)
        mTable = std::make_unique<SoundTable>(tableSlots > 0 ? tableSlots : kDefaultTableSlots);

    bool haveDevice = false;
    if (mEnumerateDevices == 0) {
        const HRESULT result = DirectSoundCreate(&mDeviceGuid, &mDevice, nullptr);
        if (FAILED(result)) {
            gDebugLog << "   error code is " << result << '\n';
            gDebugLog.Flush();
        } else {
            haveDevice = true;
        }
    } else {
        DirectSoundEnumerateA(EnumerateDevice, this);
        // Shutdown clears mDevice but leaves mDeviceFound set, so after an earlier run the flag
        // alone would not prove that this enumeration opened a device.
        haveDevice = mDeviceFound != 0 && mDevice != nullptr;
    }
    // Whichever way was tried first, a failure falls back to the default device, which a null GUID
    // selects.
    if (!haveDevice) {
        const HRESULT result = DirectSoundCreate(nullptr, &mDevice, nullptr);
        if (FAILED(result)) {
            gDebugLog << "ERROR creating primary DirectSound device: error code is " << result << '\n';
            gDebugLog.Flush();
            mDevice = nullptr;
            return false;
        }
    }
    // Shared by the failure exits below. The primary buffer goes before the device that made it,
    // and both pointers end null so that a later Shutdown does not release them twice.
    const auto dropDevice = [this] {
        if (mPrimaryBuffer != nullptr)
            mPrimaryBuffer->Release();
        mPrimaryBuffer = nullptr;
        if (mDevice != nullptr)
            mDevice->Release();
        mDevice = nullptr;
    };
    // The priority level has to be set before SetFormat below, because DirectSound refuses to
    // change the primary buffer's format at the normal level.
    if (FAILED(mDevice->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
        dropDevice();
        return false;
    }
    DSBUFFERDESC description;
    description.dwSize = kSoundBufferDescSize;
    description.dwFlags = primaryFlags | DSBCAPS_PRIMARYBUFFER | (want3D ? DSBCAPS_CTRL3D : 0);
    if (FAILED(mDevice->CreateSoundBuffer(&description, &mPrimaryBuffer, nullptr)) || mPrimaryBuffer == nullptr) {
        mPrimaryBuffer = nullptr;
        dropDevice();
        return false;
    }
    // DS3D_DEFERRED makes the listener hold its changes until CommitDeferredSettings, which Update
    // calls as its last step.
    if (want3D) {
        auto listener = std::make_unique<SoundListener>();
        if (!listener->Create(mPrimaryBuffer, DS3D_DEFERRED)) {
            Shutdown();
            return false;
        }
        listener->mSwapAxes = mSwapAxes;
        // Both pairs name the device's own front and top in game axes. With swapped axes a game
        // vector (x, y, z) is sent as (-y, z, x), so front (1, 0, 0) arrives as (0, 0, 1) and top
        // (0, 0, 1) as (0, 1, 0).
        if (mSwapAxes != 0) {
            listener->mFront = Vector3(1.0f, 0.0f, 0.0f);
            listener->mTop = Vector3(0.0f, 0.0f, 1.0f);
        } else {
            listener->mFront = Vector3(0.0f, 0.0f, 1.0f);
            listener->mTop = Vector3(0.0f, 1.0f, 0.0f);
        }
        // A factor of 0 means no Doppler shift until SetDopplerFactor asks for some.
        listener->SetDopplerFactor(0.0f);
        mListener = std::move(listener);
        mListenerAvailable = 1;
    }
    // The derived fields must agree with the others: 2 channels of 16 bits make 4 bytes per frame,
    // and 22050 frames of 4 bytes make 88200 bytes per second.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    if (FAILED(mPrimaryBuffer->SetFormat(&format))) {
        // The listener is an interface of the primary buffer, so it is let go before dropDevice
        // releases the buffer.
        mListener.reset();
        mListenerAvailable = 0;
        dropDevice();
        return false;
    }
    // The primary buffer loops with nothing written to it, which keeps the mixer running between
    // sounds instead of stopping and restarting it around each one.
    mPrimaryBuffer->Play(0, 0, DSBPLAY_LOOPING);
    mInstanceCount = 0;

    bool cdPlayer = true;
    if (mCdPlayer == nullptr) {
        mCdPlayer = CreateCdPlayer();
        if (mCdPlayer != nullptr)
            mCdPlayer->SetWindow(window);
        cdPlayer = mCdPlayer != nullptr;
    }
    DeleteTemporaryCopies();
    if (want3D)
        ProbeEax();
    mInitialized = 1;
    return cdPlayer;
}

// Copies left behind by a run that crashed. Only regular files, and no link is followed.
void SoundManager::DeleteTemporaryCopies()
{
    char windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(windows, sizeof(windows));
    // On a buffer that is too small the call returns the size it needs and leaves no usable path,
    // so a length at or above the buffer size is refused like a failure.
    if (length == 0 || length >= sizeof(windows))
        return;
    const String folder = String(windows) + "\\TEMP\\";
    const String pattern = folder + "KTB*.TMP";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            platform::RemoveRegularFile(folder + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// A property set is reached through a secondary buffer, so a tiny 3-D one of 8 bytes is made just
// to ask and is then released. Any step that fails leaves support at 0, which reads as no EAX.
void SoundManager::ProbeEax()
{
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    DSBUFFERDESC description;
    description.dwSize = kSoundBufferDescSize;
    description.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_STATIC;
    description.dwBufferBytes = 8;
    description.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    void* properties = nullptr;
    ULONG support = 0;
    if (SUCCEEDED(mDevice->CreateSoundBuffer(&description, &buffer, nullptr)) && buffer != nullptr &&
        SUCCEEDED(buffer->QueryInterface(IID_IKsPropertySet, &properties)) && properties != nullptr) {
        auto* set = static_cast<IKsPropertySet*>(properties);
        if (FAILED(set->QuerySupport(kEaxReverbProperties, 0, &support)))
            support = 0;
        set->Release();
    }
    if (buffer != nullptr)
        buffer->Release();
    // Both bits are needed: a driver that reports get without set, or set without get, counts as
    // having no EAX.
    const ULONG both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    mEaxAvailable = (support & both) == both ? 1 : 0;
    DebugLogLine(mEaxAvailable != 0 ? "EAX Support detected" : "EAX Support not available");
}

// Names are recorded as missing without their folder, so those records say nothing about the new
// folder and are dropped, as is what the wave cache noted about found files. A null folder becomes
// an empty one, and a path too long for the array is cut.
void SoundManager::SetSoundFolder(const char* folder)
{
    std::snprintf(mSoundFolder, sizeof(mSoundFolder), "%s", folder != nullptr ? folder : "");
    mMissing.clear();
    mWaves.ForgetFound();
}

bool SoundManager::IsKnownMissing(const char* name) const
{
    if (name == nullptr)
        return false;
    // The temporary key lives until the end of the whole expression, so the view into it is still
    // valid during the search.
    return mMissing.find(View(LowerCase(name))) != mMissing.end();
}

// Makes an instance without recording it anywhere: the caller owns the result and must put it in
// the table or a streaming slot. When both are asked for, want3D wins over streaming. Null means
// the name is already known to be missing or Create failed.
Sound* SoundManager::CreateInstance(const String& key, uint32_t bufferFlags, bool want3D, bool streaming, bool lazy,
                                    const Sound* sameFile)
{
    if (mTable == nullptr)
        mTable = std::make_unique<SoundTable>(kDefaultTableSlots);
    // A file found missing once is not searched for at every play.
    const std::string_view name = View(key);
    if (mMissing.find(name) != mMissing.end())
        return nullptr;
    std::unique_ptr<Sound> sound;
    if (want3D)
        sound = std::make_unique<Sound3D>(mSwapAxes != 0);
    else if (streaming)
        sound = std::make_unique<StreamingSound>();
    else
        sound = std::make_unique<Sound>();
    const char* folder = mPassFolder != 0 ? mSoundFolder : nullptr;
    // Set before Create, because a sound that is not lazy loads its file there and takes the
    // samples through this cache.
    sound->mWaves = &mWaves;
    // Taking the names from an instance of the same file before Create lets the new one share
    // their text rather than hold another copy.
    if (sameFile != nullptr) {
        sound->mName = sameFile->mName;
        sound->mPath = sameFile->mPath;
    }
    if (!sound->Create(key, folder, mDevice, lazy, bufferFlags)) {
        // The file was looked for, or read, and could not be had (the cache has said so): no
        // instance of it is made again. A refused name or a device that failed is not a file.
        std::string path(folder != nullptr ? folder : "");
        path.append(name);
        if (mWaves.IsUnreadable(path.c_str()))
            mMissing.emplace(name);
        return nullptr;
    }
    return sound.release();
}

// Hands out an instance reserved by mInUse but does not start it: the caller goes on to
// StartSound, or gives it back through ReleaseSound. A plain or 3-D sound comes from the table,
// reusing an idle instance when one fits, while a streaming sound takes one of a fixed set of
// slots. Null means an empty name, no initialization, no free slot, a full table or a file that
// could not be had.
Sound* SoundManager::Play(const char* name, uint32_t bufferFlags, bool want3D, bool streaming, bool lazy)
{
    if (name == nullptr || *name == '\0' || mInitialized == 0)
        return nullptr;
    // Into the kept key: a play reuses its text instead of taking a new one from the heap.
    mKey = name;
    mKey.ToLower();
    const String& key = mKey;
    if (streaming) {
        // A streaming sound is never reused: one of the same name goes first.
        for (StreamingSound*& slot : mStreamingSlots) {
            if (slot == nullptr)
                continue;
            String slotName(slot->mName);
            slotName.ToLower();
            if (slotName == key) {
                // The old instance leaves the active list before it is deleted, or the next
                // UpdateVoices would read a dead pointer. It goes even if it is playing, so a
                // pointer kept from an earlier streaming Play of this name is invalid from here
                // on.
                mActive2D.Remove(slot);
                delete slot;
                slot = nullptr;
            }
        }
        StreamingSound** free = nullptr;
        for (StreamingSound*& slot : mStreamingSlots)
            if (slot == nullptr && free == nullptr)
                free = &slot;
        if (free == nullptr) {
            gDebugLog << "SoundManager: no streaming slot free for " << LogEscapedPath(name) << '\n';
            gDebugLog.Flush();
            return nullptr;
        }
        // Streaming instances live in their slot alone: they are not entered in the table and do
        // not count in mInstanceCount or mLoadedBytes.
        Sound* sound = CreateInstance(key, bufferFlags, false, true, lazy);
        if (sound == nullptr)
            return nullptr;
        *free = static_cast<StreamingSound*>(sound);
        sound->mInUse = 1;
        return sound;
    }
    SoundList* list = mTable != nullptr ? mTable->Lookup(key) : nullptr;
    if (list != nullptr) {
        for (SoundList::Node* node = list->mHead; node != nullptr; node = node->next) {
            Sound* sound = node->sound;
            // The instance must have at least the wanted flags: wanted 0x3 fits an instance with
            // 0x7 but not one with 0x1, and wanted 0 fits any. IsPlaying alone is not enough,
            // because a sound waiting in mPending3D is silent yet taken; mInUse keeps it from
            // being handed out twice.
            if (sound->Is3D() == want3D && (sound->mBufferFlags & bufferFlags) == bufferFlags && !sound->IsPlaying() &&
                sound->mInUse == 0) {
                sound->mInUse = 1;
                return sound;
            }
        }
    }
    Sound* sound = CreateInstance(key, bufferFlags, want3D, false, lazy,
                                  list != nullptr && list->mHead != nullptr ? list->mHead->sound : nullptr);
    if (sound == nullptr)
        return nullptr;
    if (list == nullptr) {
        list = new SoundList;
        // The new list belongs to the table only once Insert succeeds, so on a full table both it
        // and the instance are deleted here.
        if (!mTable->Insert(key, list)) {
            gDebugLog << "SoundManager: the sound table is full; cannot add " << LogEscapedPath(name) << '\n';
            gDebugLog.Flush();
            delete list;
            delete sound;
            return nullptr;
        }
    }
    ++mInstanceCount;
    // Bytes are added here for a new instance, in ReloadCounted and StartVoice when a lazy one
    // loads, and taken off in PurgeMemory when one is unloaded. A load or unload that bypasses
    // these would leave the budget test working on a wrong total.
    mLoadedBytes += sound->mByteSize;
    sound->mInUse = 1;
    list->AddHead(sound);
    return sound;
}

// Loads the files that match and leaves an idle instance of each in the table for later plays to
// pick up. The folder, subfolder and pattern are joined as they stand, so the subfolder must bring
// its own trailing separator. Returns how many files ended up loaded.
int SoundManager::LoadAhead(const char* subfolder, const char* pattern, bool want3D)
{
    if (mInitialized == 0 || subfolder == nullptr || pattern == nullptr)
        return 0;
    const String search = String(mPassFolder != 0 ? mSoundFolder : "") + subfolder + pattern;
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA(search, &found);
    if (listing == INVALID_HANDLE_VALUE)
        return 0;
    int loaded = 0;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        // The manager's own reuse rule, as the plays take it.
        Sound* sound = SoundManager::Play(String(subfolder) + found.cFileName, 0, want3D, false, !want3D);
        if (sound == nullptr)
            continue;
        if (ReloadCounted(sound))
            ++loaded;
        // Without this the instance would stay reserved, and the plays it was loaded for would
        // pass it over and make another.
        ReleaseSound(sound);
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
    return loaded;
}

// Decides whether a one-shot can wait in the queue as a mere note instead of a real instance. That
// takes a voice limit, a known 3-D name with no idle instance, and samples already held; otherwise
// null sends PlayOneShot3D the ordinary way. The wave returned still belongs to the cache.
const WaveCache::Wave* SoundManager::QueueableWave(const String& key) const
{
    // Without a voice limit StartSound plays at once, so there is no queue to wait in. The length
    // test keeps the later copy of the key, terminator included, within MAX_PATH bytes.
    if (mMaxSounds == -1 || mTable == nullptr || key.Length() >= MAX_PATH)
        return nullptr;
    const SoundList* list = mTable->Lookup(key);
    if (list == nullptr || list->mHead == nullptr)
        return nullptr;
    // An instance that Play would hand out is taken as before.
    for (SoundList::Node* node = list->mHead; node != nullptr; node = node->next)
        if (node->sound->Is3D() && !node->sound->IsPlaying() && node->sound->mInUse == 0)
            return nullptr;
    // The path Sound::Create loads from: with its samples held, the instance made later cannot
    // fail for want of the file.
    char path[2 * MAX_PATH];
    const char* folder = mPassFolder != 0 ? mSoundFolder : "";
    // snprintf returns the length it wanted to write, so a result at or above the array size means
    // the path was cut and would look up the wrong file.
    if (std::snprintf(path, sizeof(path), "%s%s", folder, key.GetText()) >= int(sizeof(path)))
        return nullptr;
    return mWaves.Find(path);
}

// Shots come from blocks that stay put, so a pointer held by the queue remains valid when more
// blocks are added. The free list reserves room for the shots of all blocks as each one is made,
// which lets FreeQueuedShot push without allocating.
SoundManager::QueuedShot* SoundManager::TakeQueuedShot()
{
    if (mFreeQueuedShots.empty()) {
        mQueuedShotBlocks.push_back(std::make_unique<QueuedShot[]>(kQueuedShotsPerBlock));
        mFreeQueuedShots.reserve(mQueuedShotBlocks.size() * kQueuedShotsPerBlock);
        for (int i = 0; i < kQueuedShotsPerBlock; ++i)
            mFreeQueuedShots.push_back(&mQueuedShotBlocks.back()[size_t(i)]);
    }
    QueuedShot* shot = mFreeQueuedShots.back();
    mFreeQueuedShots.pop_back();
    return shot;
}

void SoundManager::FreeQueuedShot(QueuedShot* shot)
{
    // Within the capacity reserved for every shot made.
    mFreeQueuedShots.push_back(shot);
}

// True means the shot was accepted, not that it will be heard: under a voice limit UpdateVoices
// may still drop it for range or for want of a voice. The duration is 0 whenever false is
// returned.
bool SoundManager::PlayOneShot3D(const char* name, const Vector3& position, float minDistance, float maxDistance,
                                 float volume, float* duration)
{
    if (duration != nullptr)
        *duration = 0.0f;
    if (name == nullptr || *name == '\0' || mInitialized == 0)
        return false;
    mKey = name;
    mKey.ToLower();
    if (const WaveCache::Wave* wave = QueueableWave(mKey)) {
        // As Sound::Load gives an instance made from these samples.
        if (duration != nullptr)
            *duration = float(int32_t(wave->samples.size())) / float(wave->format.nAvgBytesPerSec);
        QueuedShot* shot = TakeQueuedShot();
        std::memcpy(shot->mKey, mKey.GetText(), size_t(mKey.Length()) + 1);
        shot->mMinDistance = minDistance;
        shot->mMaxDistance = maxDistance;
        shot->mPosition = position;
        shot->mVolume = volume;
        shot->mLoop = 0;
        // Queued last, because the distance that orders the queue is computed from mPosition.
        QueueByDistance(shot);
        return true;
    }
    Sound* sound = Play(name, 0, true, false, false);
    if (sound == nullptr || sound->IsPlaying())
        return false;
    if (duration != nullptr)
        *duration = sound->mDuration;
    // The position must be in place before StartSound, which under a voice limit measures the
    // distance from it to choose the place in the queue.
    if (auto* placed = dynamic_cast<Sound3D*>(sound))
        placed->Place(minDistance, maxDistance, position);
    StartSound(sound, volume, false);
    return true;
}

// Turns a queued shot into a real instance by asking Play for its key, so an instance that has
// become idle since is reused. The stored distance is copied too, as the instance takes over the
// shot's node and must sort the same way.
Sound* SoundManager::TakeInstance(const QueuedShot& shot)
{
    auto* placed = dynamic_cast<Sound3D*>(Play(shot.mKey, 0, true, false, false));
    if (placed == nullptr)
        return nullptr;
    placed->Place(shot.mMinDistance, shot.mMaxDistance, shot.mPosition);
    placed->SetVolume(shot.mVolume);
    placed->mLoop = 0;
    placed->mDistanceSquared = shot.mDistanceSquared;
    return placed;
}

// Starts a 2-D sound at once and gives the caller no handle; UpdateVoices returns the instance for
// reuse when it ends. Loading comes first as its own step, so a file that cannot be loaded gives
// the reservation back before a start is tried.
bool SoundManager::PlayAt(const char* name, float volume, bool loop)
{
    Sound* sound = Play(name, 0, false, false, true);
    if (sound == nullptr)
        return false;
    if (!ReloadCounted(sound)) {
        ReleaseSound(sound);
        return false;
    }
    sound->SetVolume(volume);
    sound->mLoop = loop ? 1 : 0;
    if (!StartVoice(sound, volume, loop)) {
        ReleaseSound(sound);
        return false;
    }
    mActive2D.AddHead(sound);
    return true;
}

// The flag is read before Reload because a successful load ends the lazy state. An instance that
// was loaded already adds nothing, so its bytes are not counted twice.
bool SoundManager::ReloadCounted(Sound* sound)
{
    const bool wasLazy = sound->mLazy != 0;
    if (!sound->Reload())
        return false;
    if (wasLazy)
        mLoadedBytes += sound->mByteSize;
    return true;
}

// Makes no sound itself: the entry waits in mPending3D until UpdateVoices, called from Update,
// gives it a voice or drops it.
void SoundManager::QueueByDistance(Sound* sound)
{
    Vector3 listener;
    if (mListener != nullptr)
        mListener->GetPosition(listener);
    sound->mDistanceSquared = DistanceSquared(sound, listener);
    InsertOrdered(mPending3D, sound);
}

bool SoundManager::StartVoice(Sound* sound, float volume, bool loop)
{
    // The scale changes the local volume for this start: 80 with a scale of 0.5 is started at 40.
    if (mApplyVolumeScale != 0)
        volume *= mVolumeScale;
    if (sound->IsPlaying())
        return false;
    // Play loads a lazy sound on the way, so the flag has to be read first to know whether its
    // bytes are new.
    const bool wasLazy = sound->mLazy != 0;
    if (!sound->Play(volume, loop))
        return false;
    if (wasLazy)
        mLoadedBytes += sound->mByteSize;
    return true;
}

// A 3-D sound under a voice limit is queued, and true then means just that. Other sounds start now
// and enter an active list if that works; 2-D sounds do not count against the limit.
bool SoundManager::StartSound(Sound* sound, float volume, bool loop)
{
    if (sound == nullptr)
        return false;
    // Volume and loop are stored on the sound first, because a queued one is started later by
    // UpdateVoices from these fields.
    sound->SetVolume(volume);
    sound->mLoop = loop ? 1 : 0;
    if (sound->Is3D() && mMaxSounds != -1) {
        QueueByDistance(sound);
        return true;
    }
    if (!StartVoice(sound, volume, loop))
        return false;
    (sound->Is3D() ? mActive3D : mActive2D).AddHead(sound);
    return true;
}

// A sound that is still playing keeps its reservation, so callers have to stop it before releasing
// it.
void SoundManager::ReleaseSound(Sound* sound)
{
    if (sound != nullptr && !sound->IsPlaying())
        sound->mInUse = 0;
}

// Looks for the sound in the list that fits its kind, and treats a 3-D sound that is not active as
// one still waiting in the queue. Returns true for any non-null sound, even if nothing was
// playing.
bool SoundManager::StopSound(Sound* sound)
{
    if (sound == nullptr)
        return false;
    if (!sound->Is3D()) {
        if (SoundList::Node* node = mActive2D.Find(sound)) {
            sound->Stop();
            mActive2D.Remove(node);
        }
    } else if (SoundList::Node* node = mActive3D.Find(sound)) {
        sound->Stop();
        mActive3D.Remove(node);
    } else {
        mPending3D.Remove(sound);
    }
    ReleaseSound(sound);
    return true;
}

// Squares are compared throughout to save the root: a sound at offset (3, 4, 0) gives 25, set
// against the square of the range. Anything that is not 3-D gives 0.
float SoundManager::DistanceSquared(const Sound* sound, const Vector3& listener) const
{
    const auto* placed = dynamic_cast<const Sound3D*>(sound);
    if (placed == nullptr)
        return 0.0f;
    return (placed->mPosition - listener).LengthSquared();
}

// Keeps a list in the order ComesBefore sets, using the stored mDistanceSquared, so callers must
// have that value up to date. Without a voice limit order does not matter and the sound just goes
// to the head. In an ordered list a sound already present is left where it is.
void SoundManager::InsertOrdered(SoundList& list, Sound* sound)
{
    if (mMaxSounds == -1 || list.mHead == nullptr) {
        list.AddHead(sound);
        return;
    }
    for (SoundList::Node* node = list.mHead; node != nullptr; node = node->next)
        if (node->sound == sound)
            return;
    for (SoundList::Node* node = list.mHead; node != nullptr; node = node->next) {
        if (ComesBefore(sound, node->sound)) {
            list.InsertBefore(node, sound);
            return;
        }
    }
    // Reached when the sound comes before none of the entries. If the tail does not come before it
    // either, the two rank equal and the new one goes just ahead of the tail.
    SoundList::Node* tail = list.mTail;
    if (ComesBefore(tail->sound, sound))
        list.InsertAfter(tail, sound);
    else
        list.InsertBefore(tail, sound);
}

// Refreshes the distances and makes one pass of neighbour swaps, so the order is mended over
// several updates rather than sorted in one. Ranks 3, 1, 2 become 1, 2, 3 at once, but 2, 3, 1
// becomes 2, 1, 3 and needs another pass. Sounds are exchanged between nodes, so the links and the
// tail stay as they are.
void SoundManager::BubblePass(SoundList& list, const Vector3& listener)
{
    for (SoundList::Node* node = list.mHead; node != nullptr; node = node->next)
        node->sound->mDistanceSquared = DistanceSquared(node->sound, listener);
    for (SoundList::Node* node = list.mHead; node != nullptr && node->next != nullptr; node = node->next) {
        if (ComesBefore(node->next->sound, node->sound)) {
            Sound* earlier = node->sound;
            node->sound = node->next->sound;
            node->next->sound = earlier;
        }
    }
}

// Shares out the voices in four steps: free the finished 2-D sounds, free the 3-D ones that ended
// or left the range, fill voices from the queue, then drop the one-shots left waiting. Voices are
// freed first so that the count tested while filling is current.
void SoundManager::UpdateVoices(const Vector3& listener)
{
    const float range = mAudibleRange * mAudibleRange;
    for (SoundList::Node* node = mActive2D.mHead; node != nullptr;) {
        if (!node->sound->IsPlaying()) {
            ReleaseSound(node->sound);
            node = mActive2D.Remove(node);
        } else {
            node = node->next;
        }
    }
    for (SoundList::Node* node = mActive3D.mHead; node != nullptr;) {
        Sound* sound = node->sound;
        if (sound->IsPlaying() && DistanceSquared(sound, listener) <= range) {
            node = node->next;
            continue;
        }
        sound->Stop();
        node = mActive3D.Remove(node);
        // A loop goes back to the queue with mInUse still set, so it stays reserved and can start
        // again when the listener returns. One that stopped while in range can be taken up again
        // by the walk below in this same update.
        if (sound->mLoop != 0) {
            sound->mDistanceSquared = DistanceSquared(sound, listener);
            InsertOrdered(mPending3D, sound);
        } else {
            ReleaseSound(sound);
        }
    }
    // Without a voice limit only looping sounds that left the range wait here, in no order.
    const bool limited = mMaxSounds != -1;
    for (SoundList::Node* node = mPending3D.mHead; node != nullptr;) {
        Sound* sound = node->sound;
        if (DistanceSquared(sound, listener) > range) {
            // This relies on the queue's order: once one entry is out of range, those behind it
            // are taken to be so too. An unordered queue has to be walked to its end.
            if (limited)
                break;
            node = node->next;
            continue;
        }
        // At the limit a candidate must rank before the last active sound to take its voice. With
        // a limit of 0 the active list is full at a count of 0 and has no tail, so the walk ends
        // and no queued sound starts.
        const bool full = limited && mActive3D.mCount >= mMaxSounds;
        if (full && (mActive3D.mTail == nullptr || !ComesBefore(sound, mActive3D.mTail->sound)))
            break;
        // A shot queued without an instance takes one now, in its place in the queue.
        if (auto* shot = dynamic_cast<QueuedShot*>(sound)) {
            // Done after the range and voice tests, so a shot that loses out costs no buffer, and
            // before a voice is taken away, so a failure here does not silence an active sound for
            // nothing.
            sound = TakeInstance(*shot);
            FreeQueuedShot(shot);
            if (sound == nullptr) {
                node = mPending3D.Remove(node);
                continue;
            }
            node->sound = sound;
        }
        if (full) {
            // The pointer is saved because removing the node loses the way to the sound. A
            // displaced loop returns to the queue for another chance, while a displaced one-shot
            // is over.
            Sound* farthest = mActive3D.mTail->sound;
            mActive3D.Remove(mActive3D.mTail);
            farthest->Stop();
            if (farthest->mLoop != 0)
                InsertOrdered(mPending3D, farthest);
            else
                ReleaseSound(farthest);
        }
        // Read this late because the displaced loop may just have been inserted right behind this
        // node; an earlier copy would skip it.
        SoundList::Node* next = node->next;
        mPending3D.Remove(node);
        InsertOrdered(mActive3D, sound);
        // If the start fails, the sound sits in the active list until the next update finds it not
        // playing and releases it, or queues it again if it loops.
        StartVoice(sound, sound->mVolume, sound->mLoop != 0);
        node = next;
    }
    // A one-shot that got no voice now never plays.
    for (SoundList::Node* node = mPending3D.mHead; node != nullptr;) {
        if (node->sound->mLoop == 0) {
            // Shots go back to their pool, while real instances stay in the table and are merely
            // marked free.
            if (auto* shot = dynamic_cast<QueuedShot*>(node->sound))
                FreeQueuedShot(shot);
            else
                node->sound->mInUse = 0;
            node = mPending3D.Remove(node);
        } else {
            node = node->next;
        }
    }
}

// The order matters: distances and ranking are refreshed before UpdateVoices relies on them,
// purging follows so that sounds just started count as playing, and the commit comes last so that
// the frame's deferred 3-D settings take effect together.
void SoundManager::Update(float dt, bool purge)
{
    if (mInitialized == 0)
        return;
    Vector3 listener;
    if (mListener != nullptr)
        mListener->GetPosition(listener);
    if (mMaxSounds != -1) {
        BubblePass(mPending3D, listener);
        BubblePass(mActive3D, listener);
    }
    UpdateVoices(listener);
    mClock += dt;
    if (purge)
        PurgeMemory(dt);
    if (mListenerAvailable != 0 && mListener != nullptr)
        mListener->CommitDeferredSettings();
}

// Runs at most once per half second of accumulated dt. Either mode unloads buffers but keeps the
// instances in the table, ready to load again at their next start.
void SoundManager::PurgeMemory(float dt)
{
    mPurgeTimer -= dt;
    if (mPurgeTimer > 0.0f || mTable == nullptr)
        return;
    mPurgeTimer = 0.5f;
    const int32_t slots = mTable->GetSlotCount();
    if (mPurgeMode == kPurgeByBudget) {
        // The budget is tested once per pass, not after each unload, so a pass may end somewhat
        // below it.
        if (mLoadedBytes <= mByteBudget)
            return;
        int unloads = 0;
        for (int32_t slot = 0; slot < slots; ++slot) {
            const SoundList* list = mTable->GetList(slot);
            for (SoundList::Node* node = list != nullptr ? list->mHead : nullptr; node != nullptr; node = node->next) {
                Sound* sound = node->sound;
                // In this mode mAge is read as a point on mClock: at clock 100 with an age of 70,
                // 30 seconds have gone by, which allows unloading under a limit of 20.
                if (sound->mBuffer == nullptr || sound->mUnloadable == 0 || sound->IsPlaying() ||
                    mClock - sound->mAge < mAgeLimit)
                    continue;
                if (sound->Unload(mCopyToTemporary != 0)) {
                    // Relies on mByteSize surviving the unload, since it is read afterwards.
                    mLoadedBytes -= sound->mByteSize;
                    // The third unload ends the pass and leaves the timer at 0.5, so the next one
                    // follows soon. Finding fewer than three falls through to the longer wait of 2
                    // seconds.
                    if (++unloads == 3)
                        return;
                }
            }
        }
        mPurgeTimer = 2.0f;
        return;
    }
    // Outside budget mode the loaded total plays no part. There is no test for playing sounds here
    // because Unload itself refuses them.
    for (int32_t slot = 0; slot < slots; ++slot) {
        const SoundList* list = mTable->GetList(slot);
        for (SoundList::Node* node = list != nullptr ? list->mHead : nullptr; node != nullptr; node = node->next) {
            Sound* sound = node->sound;
            if (sound->mLazy != 0 || sound->mBuffer == nullptr || sound->mUnloadable == 0)
                continue;
            sound->mAge += dt;
            if (sound->mAge >= mAgeLimit && sound->Unload(mCopyToTemporary != 0))
                mLoadedBytes -= sound->mByteSize;
        }
    }
}

bool SoundManager::SetDistanceFactor(float factor)
{
    return mListenerAvailable != 0 && mListener != nullptr && mListener->SetDistanceFactor(factor);
}

bool SoundManager::SetDopplerFactor(float factor)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(factor >= 0.0f && factor <= 10.0f))
        return false;
    return mListenerAvailable != 0 && mListener != nullptr && mListener->SetDopplerFactor(factor);
}

bool SoundManager::SetRolloffFactor(float factor)
{
    if (!(factor >= 0.0f && factor <= 10.0f))
        return false;
    return mListenerAvailable != 0 && mListener != nullptr && mListener->SetRolloffFactor(factor);
}

bool SoundManager::SetListenerPosition(const Vector3& position)
{
    return mListener != nullptr && mListener->SetPosition(position);
}

bool SoundManager::SetListenerOrientation(const Quat& orientation)
{
    return mListener != nullptr && mListener->SetOrientation(orientation);
}

// Adds up the table's instances one by one, so two instances of 100000 bytes count as 200000 even
// if they share samples; streaming sounds are not in the table and are left out. The sum is kept
// in 64 bits and capped at INT32_MAX so that it cannot wrap to a negative size.
int32_t SoundManager::GetSoundBytes(bool includeLazy) const
{
    if (mTable == nullptr)
        return 0;
    int64_t total = 0;
    for (int32_t slot = 0; slot < mTable->GetSlotCount(); ++slot) {
        const SoundList* list = mTable->GetList(slot);
        for (SoundList::Node* node = list != nullptr ? list->mHead : nullptr; node != nullptr; node = node->next)
            if (includeLazy || node->sound->mLazy == 0)
                total += node->sound->mByteSize;
    }
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

// The list still belongs to the table and is gone after PurgeSounds. Null means no instance was
// made under this name; streaming sounds are not found here.
const SoundList* SoundManager::FindSounds(const char* name) const
{
    if (mTable == nullptr || name == nullptr)
        return nullptr;
    return mTable->Lookup(LowerCase(name));
}

// Streaming sounds are owned by their slots, so this is where they are deleted. Each leaves the
// active list first and its slot ends null, free for the next Play.
void SoundManager::StopEnvironmentSounds()
{
    for (StreamingSound*& slot : mStreamingSlots) {
        if (slot == nullptr)
            continue;
        slot->Stop();
        mActive2D.Remove(slot);
        delete slot;
        slot = nullptr;
    }
}

// Deletes every instance, so pointers obtained from Play are invalid afterwards. The table's
// sounds go first, and the pending and active lists are then cleared without looking at the sounds
// they point to.
void SoundManager::PurgeSounds()
{
    if (mTable != nullptr) {
        for (int32_t slot = 0; slot < mTable->GetSlotCount(); ++slot) {
            const SoundList* list = mTable->GetList(slot);
            for (SoundList::Node* node = list != nullptr ? list->mHead : nullptr; node != nullptr; node = node->next) {
                const char* name = node->sound->mName.GetText();
                const std::string line = "Deleting sound " + std::to_string(slot) + " -- name " +
                                         platform::EscapedPath(name != nullptr ? name : "") + "\n";
                OutputDebugStringA(line.c_str());
                if (node->sound->IsPlaying())
                    node->sound->Stop();
                delete node->sound;
                node->sound = nullptr;
            }
        }
        mTable->Clear();
    }
    mLoadedBytes = 0;
    mInstanceCount = 0;
    // Another mission may bring the files that were missing.
    mMissing.clear();
    // Cleared after the table's sounds are deleted, since they hold a pointer to this cache.
    mWaves.Clear();
    mPending3D.Clear();
    // Queued shots belong to the pool and not to the table, so they are not deleted. With the
    // queue emptied just above, the free list is rebuilt from all blocks, and no shot can be both
    // queued and free.
    mFreeQueuedShots.clear();
    for (const std::unique_ptr<QueuedShot[]>& block : mQueuedShotBlocks)
        for (int i = 0; i < kQueuedShotsPerBlock; ++i)
            mFreeQueuedShots.push_back(&block[size_t(i)]);
    mActive3D.Clear();
    mActive2D.Clear();
    StopEnvironmentSounds();
}

// Takes things down in reverse order of making: sounds, listener, primary buffer, then the device
// they came from. The pointers end null, so a second call, such as the destructor's, finds nothing
// left to release, and Initialize can be called again.
void SoundManager::Shutdown()
{
    PurgeSounds();
    mTable.reset();
    mListener.reset();
    mListenerAvailable = 0;
    if (mPrimaryBuffer != nullptr)
        mPrimaryBuffer->Release();
    mPrimaryBuffer = nullptr;
    if (mDevice != nullptr)
        mDevice->Release();
    mDevice = nullptr;
    mCdPlayer.reset();
    mInitialized = 0;
}
