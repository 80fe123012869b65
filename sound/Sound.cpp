// Sound buffers, 3-D sounds and the listener over the sound device.
#include "sound/Sound.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/DebugLog.h"
#include "platform/Mmio.h"
#include "platform/PrivateFolder.h"
#include "sound/WaveFile.h"

namespace {

// Deferred settings wait for the listener's CommitDeferredSettings, so a group of changes can take
// effect together; immediate ones are applied at once.
DWORD ApplyMode(bool immediate)
{
    return immediate ? DS3D_IMMEDIATE : DS3D_DEFERRED;
}

} // namespace

// With the swap on, game (x, y, z) becomes (-y, z, x): (1, 2, 3) gives (-2, 3, 1). Positions,
// velocities and directions all go through here.
Vector3 ToSoundAxes(const Vector3& game, bool swapAxes)
{
    return swapAxes ? Vector3(-game.y, game.z, game.x) : game;
}

// The exact inverse of ToSoundAxes: (-2, 3, 1) with the swap gives (1, 2, 3) again. A change to
// one needs the matching change to the other.
Vector3 FromSoundAxes(const D3DVECTOR& sound, bool swapAxes)
{
    return swapAxes ? Vector3(sound.z, -sound.x, sound.y) : Vector3(sound.x, sound.y, sound.z);
}

// ---- Sound ----

Sound::~Sound()
{
    // The derived destructor has already run here, so only the base part is left to release.
    Sound::Release();
}

// Create asks this before it builds a path, so a refused name never reaches the disk. The refusal
// is logged and flushed at once.
bool Sound::IsSafeName(const char* name)
{
    if (FileName::IsDataTreeName(name))
        return true;
    gDebugLog << "Sound: refusing the name " << (name != nullptr ? LogEscapedPath(name) : LogEscapedPath("(none)"))
              << ": not a relative path inside the sound folder" << '\n';
    gDebugLog.Flush();
    return false;
}

bool Sound::Create(const char* name, const char* folder, IDirectSound* device, bool lazy, uint32_t bufferFlags)
{
    // Names the instance was given beforehand (from another instance of the file) are kept where
    // they match: the copies share the other's text rather than take their own from the heap.
    const FileName givenName = mName;
    // Both copies must be taken before Release, which clears mName and mPath.
    const FileName givenPath = mPath;
    Release();
    if (!IsSafeName(name))
        return false;
    // Kept for Reload, which may have to make the buffer long after this call.
    mDevice = device;
    mBufferFlags = bufferFlags;
    // The folder and the name joined on the stack: an instance made in a battle takes from the
    // heap only the names it keeps.
    char joined[2 * MAX_PATH];
    FileName longPath;
    const char* path = joined;
    // snprintf returns the length the whole path needs, so a result of the buffer's size or more
    // means it was cut off; the path is then joined again in longPath. No separator is added, so
    // the folder must end with its own.
    if (std::snprintf(joined, sizeof(joined), "%s%s", folder != nullptr ? folder : "", name) >= int(sizeof(joined))) {
        longPath = folder != nullptr ? folder : "";
        longPath += name;
        path = longPath.GetText();
    }
    // A lazy instance only checks that the file is there; its buffer is made by Reload at the
    // first Play.
    if (!lazy) {
        WAVEFORMATEX format;
        if (!Load(path, device, format, bufferFlags))
            return false;
    } else {
        // A file whose samples are held, or that was found before, was there: the folder is not
        // searched again.
        if (mWaves != nullptr ? !mWaves->Exists(path) : !FileName(path).Exists())
            return false;
        mLazy = 1;
    }
    if (givenName == name)
        mName = givenName;
    else
        mName = name;
    if (givenPath == path)
        mPath = givenPath;
    else
        mPath = path;
    // Set last: the failures above return with the 0 that Release left.
    mCreated = 1;
    return true;
}

// Fills a new buffer with the file's samples and puts it in place only when complete, so a failure
// leaves the old buffer as it was. With shared off, the file is read directly even when there is a
// wave cache.
bool Sound::Load(const char* path, IDirectSound* device, WAVEFORMATEX& format, uint32_t bufferFlags, bool shared)
{
    if (device == nullptr)
        return false;
    // Owns the samples when they do not come from the cache; it must outlive wave, which then
    // points to it.
    WaveCache::Wave read;
    const WaveCache::Wave* wave = nullptr;
    if (shared && mWaves != nullptr)
        wave = mWaves->Get(path);
    else if (WaveCache::Read(path, read))
        wave = &read;
    if (wave == nullptr)
        return false;
    format = wave->format;
    const auto size = int32_t(wave->samples.size());
    DSBUFFERDESC description;
    description.dwSize = kSoundBufferDescSize;
    description.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC | bufferFlags;
    // Without DSBCAPS_CTRL3D the buffer has no 3-D interface for Take3DBuffer. The mute flag
    // silences it beyond the maximum distance, where it would otherwise stay audible.
    if (Is3D())
        description.dwFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
    description.dwBufferBytes = DWORD(size);
    description.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device->CreateSoundBuffer(&description, &buffer, nullptr)) || buffer == nullptr)
        return false;
    void* first = nullptr;
    DWORD firstBytes = 0;
    if (FAILED(buffer->Lock(0, DWORD(size), &first, &firstBytes, nullptr, nullptr, 0))) {
        buffer->Release();
        return false;
    }
    // The lock asks for no second part, so the first one must cover the whole buffer. A shorter
    // one is unlocked, and the buffer is dropped without being used.
    const bool whole = firstBytes == DWORD(size);
    if (whole)
        std::memcpy(first, wave->samples.data(), size_t(size));
    buffer->Unlock(first, firstBytes, nullptr, 0);
    if (!whole) {
        buffer->Release();
        return false;
    }
    if (mBuffer != nullptr)
        mBuffer->Release();
    mBuffer = buffer;
    // In seconds: 44100 bytes at 22050 bytes a second last 2.0.
    mDuration = float(size) / float(format.nAvgBytesPerSec);
    mFrequency = format.nSamplesPerSec;
    mByteSize = size;
    return true;
}

// Makes a loaded sound from samples the caller holds; they are copied into the buffer. The
// instance gets no name and no path.
bool Sound::CreateFromMemory(const void* data, int32_t bytes, const WAVEFORMATEX& format, IDirectSound* device)
{
    Release();
    // A rate of zero bytes a second is refused because the duration is divided by it.
    if (device == nullptr || data == nullptr || bytes <= 0 || format.nAvgBytesPerSec == 0)
        return false;
    DSBUFFERDESC description;
    description.dwSize = kSoundBufferDescSize;
    description.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_STATIC;
    if (Is3D())
        description.dwFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
    description.dwBufferBytes = DWORD(bytes);
    // The description takes a pointer to a format that is not const, so it gets a local copy.
    WAVEFORMATEX copy = format;
    description.lpwfxFormat = &copy;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(device->CreateSoundBuffer(&description, &buffer, nullptr)) || buffer == nullptr)
        return false;
    void* first = nullptr;
    DWORD firstBytes = 0;
    if (FAILED(buffer->Lock(0, DWORD(bytes), &first, &firstBytes, nullptr, nullptr, 0))) {
        buffer->Release();
        return false;
    }
    std::memcpy(first, data, firstBytes);
    buffer->Unlock(first, firstBytes, nullptr, 0);
    mBuffer = buffer;
    mDevice = device;
    mByteSize = bytes;
    mDuration = float(bytes) / float(format.nAvgBytesPerSec);
    DWORD frequency = 0;
    // The buffer's own rate is preferred; the format's stands in when the buffer cannot tell.
    mFrequency = SUCCEEDED(buffer->GetFrequency(&frequency)) ? frequency : format.nSamplesPerSec;
    mCreated = 1;
    return true;
}

// Makes a second buffer over the same sample memory, so the two can play independently without
// another load. The source must have its buffer: an unloaded one fails, and so does the instance
// itself, whose buffer Release has just dropped.
bool Sound::Duplicate(const Sound& other)
{
    Release();
    mDevice = other.mDevice;
    IDirectSoundBuffer* buffer = nullptr;
    if (mDevice == nullptr || other.mBuffer == nullptr ||
        FAILED(mDevice->DuplicateSoundBuffer(other.mBuffer, &buffer)) || buffer == nullptr)
        return false;
    mBuffer = buffer;
    mWaves = other.mWaves;
    mBufferFlags = other.mBufferFlags;
    mName = other.mName;
    mPath = other.mPath;
    mFrequency = other.mFrequency;
    mAge = other.mAge;
    mDuration = other.mDuration;
    mByteSize = other.mByteSize;
    mDistanceSquared = other.mDistanceSquared;
    mLazy = 0;
    mCreated = 1;
    return true;
}

// Brings the instance back to empty and deletes its temporary copy. The device, the wave cache,
// the volume and the pan stay, and Create relies on that: it calls this first and then loads
// through mWaves.
void Sound::Release()
{
    if (mBuffer != nullptr) {
        mBuffer->Release();
        mBuffer = nullptr;
    }
    mName = FileName();
    mPath = FileName();
    if (mTemporaryCopy[0] != '\0') {
        platform::RemoveRegularFile(mTemporaryCopy);
        mTemporaryCopy[0] = '\0';
    }
    mLoop = 0;
    mLazy = 0;
    mCreated = 0;
    mUnloadable = 1;
}

// Frees the buffer but keeps what Reload needs to make it again. A playing sound is refused and
// its age starts again from zero.
bool Sound::Unload(bool copyToTemporary)
{
    if (mBuffer == nullptr)
        return false;
    if (IsPlaying()) {
        mAge = 0.0f;
        return false;
    }
    // A copy from an earlier unload is still good, so it is made only once.
    if (copyToTemporary && mTemporaryCopy[0] == '\0') {
        std::strcpy(mTemporaryCopy, "KTB");
        // MMIO_GETTEMP opens no file: it takes the text in the buffer as a prefix and writes a
        // temporary file name over it.
        const bool named = mmioOpenA(mTemporaryCopy, nullptr, MMIO_GETTEMP) != nullptr;
        if (!named || !CopyWaveFile(mTemporaryCopy, mPath)) {
            if (named)
                platform::RemoveRegularFile(mTemporaryCopy); // no stray copy is left behind
            // A name left here would make Reload read from a copy that does not exist.
            mTemporaryCopy[0] = '\0';
            return false;
        }
    }
    mBuffer->Release();
    mBuffer = nullptr;
    // Marks the instance for Play, which calls Reload before it uses the buffer.
    mLazy = 1;
    return true;
}

// Makes the buffer again, from the temporary copy if there is one and otherwise from the original
// path. The copy is read past the shared cache. On failure the instance stays lazy, so a later
// Play tries again.
bool Sound::Reload()
{
    if (mLazy == 0)
        return true;
    WAVEFORMATEX format;
    const bool copy = mTemporaryCopy[0] != '\0';
    const char* source = copy ? mTemporaryCopy : mPath.GetText();
    if (source == nullptr || !Load(source, mDevice, format, mBufferFlags, !copy))
        return false;
    mAge = 0.0f;
    // Must come before SetVolume, which sends nothing to the device while the instance is lazy.
    mLazy = 0;
    mBuffer->SetPan(mPan);
    const float volume = mVolume;
    // A new buffer starts at full volume, so mVolume is set to match. A kept volume of 40 then
    // differs and is sent; 100 is skipped because the buffer already has it.
    mVolume = 100.0f;
    SetVolume(volume);
    return true;
}

// Starts from the beginning each time, so a call during play restarts the sound. The volume is set
// before the start, so that no moment is heard at the old one.
bool Sound::Play(float volume, bool loop)
{
    if (mLazy != 0 && !Reload())
        return false;
    if (mBuffer == nullptr || FAILED(mBuffer->SetCurrentPosition(0)))
        return false;
    mLoop = loop ? 1 : 0;
    SetVolume(volume);
    if (FAILED(mBuffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0)))
        return false;
    mAge = 0.0f;
    return true;
}

bool Sound::Stop()
{
    return mBuffer != nullptr && SUCCEEDED(mBuffer->Stop());
}

// Asks the device, since a sound that reaches its end by itself changes no field here.
bool Sound::IsPlaying() const
{
    DWORD status = 0;
    return mBuffer != nullptr && SUCCEEDED(mBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0;
}

// Takes 0 to 100. The value is remembered even when there is no buffer to take it; the result is
// then false, and Reload applies it later.
bool Sound::SetVolume(float volume)
{
    if (volume == mVolume)
        return true;
    mVolume = volume;
    if (mLazy != 0 || mBuffer == nullptr)
        return false;
    LONG attenuation = DSBVOLUME_MIN;
    // Below 1 the sound is silent. From there the curve is logarithmic, in hundredths of a
    // decibel: 50 gives -1505 and 100 gives 0. Values above 100 count as 100 for the device,
    // though mVolume keeps them.
    if (volume >= 1.0f) {
        const double clamped = volume > 100.0f ? 100.0 : double(volume);
        // In double: 10 must give exactly -5000, as 1 gives -10000.
        attenuation = LONG(5000.0 * std::log10(clamped * 0.01));
    }
    return SUCCEEDED(mBuffer->SetVolume(attenuation));
}

// Moves the volume one step towards the target; a negative target means no fade. From 50 to 80
// with a step of 20 it goes to 70, then 80.
void Sound::UpdateFade(float step)
{
    if (mFadeTarget < 0.0f || mFadeTarget == mVolume)
        return;
    const float distance = mFadeTarget - mVolume;
    // The last step lands exactly on the target, so the volume does not swing around it and the
    // test above ends the fade.
    if (std::fabs(distance) <= step)
        SetVolume(mFadeTarget);
    else
        SetVolume(distance > 0.0f ? mVolume + step : mVolume - step);
}

// The pan is remembered without a buffer too, and Reload hands it to the new one.
bool Sound::SetPan(int32_t pan)
{
    mPan = pan;
    return mBuffer != nullptr && SUCCEEDED(mBuffer->SetPan(pan));
}

// Reads the buffer's present rate, not mFrequency. On failure the caller's variable is left
// untouched.
bool Sound::GetFrequency(uint32_t& frequency) const
{
    DWORD value = 0;
    if (mBuffer == nullptr || FAILED(mBuffer->GetFrequency(&value)))
        return false;
    frequency = value;
    return true;
}

// ---- Sound3D ----

Sound3D::~Sound3D()
{
    // Runs before the base destructor, so the 3-D interface goes before the buffer it came from.
    Drop3DBuffer();
}

// Takes the 3-D interface of the current buffer, and must run again whenever mBuffer is replaced.
// The old interface is dropped first, so its reference is not lost.
bool Sound3D::Take3DBuffer()
{
    Drop3DBuffer();
    void* object = nullptr;
    if (mBuffer == nullptr || FAILED(mBuffer->QueryInterface(IID_IDirectSound3DBuffer, &object)) || object == nullptr)
        return false;
    m3DBuffer = static_cast<IDirectSound3DBuffer*>(object);
    return true;
}

void Sound3D::Drop3DBuffer()
{
    if (m3DBuffer != nullptr) {
        m3DBuffer->Release();
        m3DBuffer = nullptr;
    }
}

bool Sound3D::Create(const char* name, const char* folder, IDirectSound* device, bool lazy, uint32_t bufferFlags)
{
    if (!Sound::Create(name, folder, device, lazy, bufferFlags))
        return false;
    // A lazy instance has no buffer yet; Reload takes the 3-D interface when it makes one.
    return lazy || Take3DBuffer();
}

bool Sound3D::CreateFromMemory(const void* data, int32_t bytes, const WAVEFORMATEX& format, IDirectSound* device)
{
    return Sound::CreateFromMemory(data, bytes, format, device) && Take3DBuffer();
}

bool Sound3D::Duplicate(const Sound& other)
{
    if (!Sound::Duplicate(other) || !Take3DBuffer())
        return false;
    // A source that is not a Sound3D leaves this instance's distances and position as they are.
    // Only the remembered values are copied here; nothing is sent to the device.
    if (const auto* source = dynamic_cast<const Sound3D*>(&other)) {
        mMinDistance = source->mMinDistance;
        mMaxDistance = source->mMaxDistance;
        mPosition = source->mPosition;
    }
    return true;
}

void Sound3D::Release()
{
    Drop3DBuffer();
    Sound::Release();
}

// The 3-D interface goes only after the base has really unloaded: a sound that is still playing
// keeps its buffer and needs the interface.
bool Sound3D::Unload(bool copyToTemporary)
{
    if (!Sound::Unload(copyToTemporary))
        return false;
    Drop3DBuffer();
    return true;
}

bool Sound3D::Reload()
{
    if (mLazy == 0)
        return true;
    if (!Sound::Reload())
        return false;
    if (!Take3DBuffer()) {
        // Without its 3-D part the instance is of no use: back to lazy.
        mBuffer->Release();
        mBuffer = nullptr;
        mLazy = 1;
        return false;
    }
    // The new buffer knows none of the earlier settings, so the remembered ones are sent again.
    // They are immediate because the sound may start right after this, before any commit.
    SetMinDistance(mMinDistance, true);
    SetMaxDistance(mMaxDistance, true);
    SetPosition(mPosition, true);
    return true;
}

// Defers all three settings, so the sound does not pass through a mix of old and new values; they
// wait for the listener's commit.
void Sound3D::Place(float minDistance, float maxDistance, const Vector3& position)
{
    SetMinDistance(minDistance, false);
    SetMaxDistance(maxDistance, false);
    SetPosition(position, false);
}

// As in the other setters that remember their value, false can just mean that there is no 3-D
// buffer yet: the distance is kept and Reload sends it.
bool Sound3D::SetMinDistance(float distance, bool immediate)
{
    mMinDistance = distance;
    return m3DBuffer != nullptr && SUCCEEDED(m3DBuffer->SetMinDistance(distance, ApplyMode(immediate)));
}

bool Sound3D::SetMaxDistance(float distance, bool immediate)
{
    mMaxDistance = distance;
    return m3DBuffer != nullptr && SUCCEEDED(m3DBuffer->SetMaxDistance(distance, ApplyMode(immediate)));
}

// mPosition stays in game axes; only the values sent are converted, so Reload can pass it through
// here again without swapping twice.
bool Sound3D::SetPosition(const Vector3& position, bool immediate)
{
    mPosition = position;
    const Vector3 v = ToSoundAxes(position, mSwapAxes != 0);
    return m3DBuffer != nullptr && SUCCEEDED(m3DBuffer->SetPosition(v.x, v.y, v.z, ApplyMode(immediate)));
}

// Unlike the position, the velocity is not remembered and has to be set again after a reload.
bool Sound3D::SetVelocity(const Vector3& velocity, bool immediate)
{
    const Vector3 v = ToSoundAxes(velocity, mSwapAxes != 0);
    return m3DBuffer != nullptr && SUCCEEDED(m3DBuffer->SetVelocity(v.x, v.y, v.z, ApplyMode(immediate)));
}

// Asks the device, so it fails for an unloaded sound although mPosition is still known.
bool Sound3D::GetPosition(Vector3& position) const
{
    D3DVECTOR v;
    if (m3DBuffer == nullptr || FAILED(m3DBuffer->GetPosition(&v)))
        return false;
    position = FromSoundAxes(v, mSwapAxes != 0);
    return true;
}

// ---- SoundListener ----

SoundListener::~SoundListener()
{
    if (mListener != nullptr)
        mListener->Release();
}

// Takes the listener from the primary buffer, once: a second call is refused, so the held
// interface is not overwritten. The apply mode given here goes with every later setting.
bool SoundListener::Create(IDirectSoundBuffer* primary, uint32_t applyMode)
{
    if (primary == nullptr || mListener != nullptr)
        return false;
    void* object = nullptr;
    if (FAILED(primary->QueryInterface(IID_IDirectSound3DListener, &object)) || object == nullptr)
        return false;
    mListener = static_cast<IDirectSound3DListener*>(object);
    mApplyMode = applyMode;
    return true;
}

bool SoundListener::SetPosition(const Vector3& position)
{
    const Vector3 v = ToSoundAxes(position, mSwapAxes != 0);
    return mListener != nullptr && SUCCEEDED(mListener->SetPosition(v.x, v.y, v.z, mApplyMode));
}

bool SoundListener::GetPosition(Vector3& position) const
{
    D3DVECTOR v;
    if (mListener == nullptr || FAILED(mListener->GetPosition(&v)))
        return false;
    position = FromSoundAxes(v, mSwapAxes != 0);
    return true;
}

// Turns the listener's own front and top by the rotation, which is in game axes, so the swap has
// to come after it. Both directions go in one call and stay consistent.
bool SoundListener::SetOrientation(const Quat& rotation)
{
    if (mListener == nullptr)
        return false;
    const Vector3 front = ToSoundAxes(rotation.Rotate(mFront), mSwapAxes != 0);
    const Vector3 top = ToSoundAxes(rotation.Rotate(mTop), mSwapAxes != 0);
    return SUCCEEDED(mListener->SetOrientation(front.x, front.y, front.z, top.x, top.y, top.z, mApplyMode));
}

bool SoundListener::SetDistanceFactor(float factor)
{
    return mListener != nullptr && SUCCEEDED(mListener->SetDistanceFactor(factor, mApplyMode));
}

bool SoundListener::SetDopplerFactor(float factor)
{
    return mListener != nullptr && SUCCEEDED(mListener->SetDopplerFactor(factor, mApplyMode));
}

bool SoundListener::SetRolloffFactor(float factor)
{
    return mListener != nullptr && SUCCEEDED(mListener->SetRolloffFactor(factor, mApplyMode));
}

// Applies the waiting settings together, those of the listener and those Sound3D::Place left on
// the buffers. A listener created with another mode makes no call and returns false.
bool SoundListener::CommitDeferredSettings()
{
    return mListener != nullptr && mApplyMode == DS3D_DEFERRED && SUCCEEDED(mListener->CommitDeferredSettings());
}
