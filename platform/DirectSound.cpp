// Sound devices and buffers over our own mixer. One mixer serves the process: every device
// shares one output, and every secondary buffer is mixed into it whether its device still
// exists or not (a vanished output only means the frames go nowhere).
#include "platform/DirectSound.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/CallHook.h"
#include "platform/SoundMixer.h"
#include "platform/Threads.h"
#include "platform/Time.h"

namespace {

using platform::EnterCall;

constexpr double kPi = 3.14159265358979323846;

// The default front (+z) and top (+y) give Gains a right vector of +x, since it forms top x front.
struct Listener3D {
    D3DVECTOR position;
    D3DVECTOR front{0.0f, 0.0f, 1.0f};
    D3DVECTOR top{0.0f, 1.0f, 0.0f};
    float distanceFactor = 1.0f;
    float dopplerFactor = 1.0f;
    float rolloffFactor = 1.0f;
};

// Sound stays at full level up to minDistance and stops fading beyond maxDistance. The setters
// keep both finite and above zero, which the division in Gains relies on.
struct Source3D {
    D3DVECTOR position;
    D3DVECTOR velocity;
    float minDistance = 1.0f;
    float maxDistance = 1000000000.0f;
};

// What the buffers of one device share: the listener, applied and waiting for a commit.
struct DeviceState {
    // Gains reads this copy. Setters write pendingListener too, and CommitDeferredSettings copies
    // the pending one over it.
    Listener3D listener;
    Listener3D pendingListener;
    DWORD cooperativeLevel = 0;
    // The fields agree with each other: 2 channels of 16 bits make a block of 4 bytes, and 22050 x
    // 4 = 88200 bytes per second.
    WAVEFORMATEX primaryFormat{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
};

// Declared ahead because Mixer keeps pointers to buffers whose class is defined further down.
class SoundBuffer;

// The master stage between the sum of the voices and the output. A sum that fits passes
// untouched, bit for bit; a louder one is scaled under the ceiling by one gain for both sides
// (the pan stays). The stage sees the sum a little ahead of what it writes: the gain follows the
// loudest frame of the next kWindow frames, held for a while and then raised smoothly back to 1,
// and is averaged over kRamp frames, so that it has come down before a peak arrives instead of
// cutting the wave at the ceiling, and a quiet scene after a loud battle is heard at its own level
// again within a fraction of a second.
class Limiter {
public:
    // Just under full scale.
    static constexpr int32_t kCeiling = 32760;
    // The gain moves down over this many frames (1.5 ms)...
    static constexpr int kRamp = 32;
    // ...toward the loudest frame this far ahead, so that every frame of the average already
    // allows for the peak.
    static constexpr int kWindow = 2 * kRamp;
    // Frames of the sum the stage needs past those it writes.
    static constexpr int kLookAhead = kWindow - 1;
    static constexpr int kHoldFrames = platform::kMixRate / 50; // 20 ms: longer than a bass wave
    // Per frame, the envelope's fall toward the peak after the hold: 100 ms to 1/e.
    static constexpr float kRelease = 1.0f / (0.1f * float(platform::kMixRate));

    Limiter() { Reset(); }

    // Puts the stage at unity gain. mGainSum must equal the sum of mGains, so both are set
    // together; the average is then exactly kUnity and samples pass unchanged.
    void Reset()
    {
        mEnvelope = 0.0f;
        mHold = 0;
        mGains.fill(kUnity);
        mGainSum = int64_t(kUnity) * kRamp;
        mOldest = 0;
    }

    // sums holds frames + kLookAhead frames (left, right); the first `frames` are written.
    void Apply(const int32_t* sums, int16_t* out, int frames)
    {
        // For 100 frames written, 163 are examined: the last frame written still needs a full
        // window of 64, itself and the 63 after it.
        const size_t seen = size_t(frames) + kLookAhead;
        mPeaks.resize(seen);
        // Both sides share one peak so that they get one gain. The widening to 64 bits comes
        // before abs because the magnitude of the lowest 32-bit value does not fit in 32 bits.
        for (size_t i = 0; i < seen; ++i)
            mPeaks[i] = std::max(std::abs(int64_t(sums[2 * i])), std::abs(int64_t(sums[2 * i + 1])));
        // Has to run after mPeaks is filled and before the loop below starts to replace gains,
        // because it corrects those left over from the previous block.
        AllowForThisBlock();
        // The loudest frame of the window ahead of each frame, kept in a queue of the frames that
        // may still be it: falling peaks, front to back.
        mQueue.resize(seen);
        // The live part of the queue is mQueue[front, back). Each frame index is pushed once, so
        // `seen` slots are enough and nothing wraps.
        size_t front = 0;
        size_t back = 0;
        for (size_t k = 0; k < seen; ++k) {
            // An earlier frame that is no louder than the new one can never be the maximum again,
            // because the new one stays in the window longer. Dropping equal peaks as well keeps
            // the queue short.
            while (back > front && mPeaks[mQueue[back - 1]] <= mPeaks[k])
                --back;
            mQueue[back++] = k;
            if (k + 1 < size_t(kWindow))
                continue;
            // The first window is complete at k = 63 and belongs to frame 0; the last k, frames +
            // 62, gives frame frames - 1. So exactly `frames` frames are written.
            const size_t i = k + 1 - kWindow; // the frame whose window ends at k
            // Frames that have slid out of the window leave at the front. The queue cannot run
            // empty here, because k itself was just pushed and lies inside the window.
            while (mQueue[front] < i)
                ++front;
            // Called once per frame written, in order, so the hold and the release are counted in
            // output frames.
            const uint32_t gain = Follow(float(mPeaks[mQueue[front]]));
            // The new gain takes the place of the one from kRamp frames ago, and the running sum
            // is corrected by the difference, which saves adding up all 32 gains per frame.
            mGainSum += int64_t(gain) - mGains[size_t(mOldest)];
            mGains[size_t(mOldest)] = gain;
            mOldest = (mOldest + 1) % kRamp;
            // The average covers frames i - 31 to i. Frame i lies in the window of each of them,
            // so each gain already allows for its peak and so does their mean.
            const int64_t average = mGainSum / kRamp;
            out[2 * i] = Scaled(sums[2 * i], average);
            out[2 * i + 1] = Scaled(sums[2 * i + 1], average);
        }
    }

private:
    // Gains are fixed-point with 24 fraction bits. Integer sums let the running total be added to
    // and subtracted from indefinitely without the drift a float total would gather.
    static constexpr int kGainBits = 24;
    static constexpr uint32_t kUnity = uint32_t(1) << kGainBits;

    // The gain for the ceiling under an envelope (floored: never above what the peak allows).
    static uint32_t GainUnder(double envelope)
    {
        // An envelope of 65520 is twice the ceiling and gives 8388608, half of kUnity. At or below
        // the ceiling the gain is exactly kUnity, and an envelope of zero never reaches the
        // division.
        return envelope <= double(kCeiling) ? kUnity : uint32_t(double(kCeiling) * double(kUnity) / envelope);
    }

    static int16_t Scaled(int32_t sum, int64_t gain)
    {
        // Adding half a unit before the shift rounds to nearest. With kUnity the result is the sum
        // itself; a sum of -32768, just past the ceiling, gets the gain 16773120 and comes out as
        // -32760.
        const int64_t scaled = (int64_t(sum) * gain + (int64_t(1) << (kGainBits - 1))) >> kGainBits;
        // The clamp keeps the conversion to 16 bits in range whatever gain was passed in.
        return int16_t(std::clamp<int64_t>(scaled, -kCeiling, kCeiling));
    }

    // The envelope takes a louder window at once, holds, then falls toward the window's peak.
    uint32_t Follow(float peak)
    {
        // An equal peak counts as a new one and restarts the hold, so a steady loud passage does
        // not let the gain creep up between its peaks.
        if (peak >= mEnvelope) {
            mEnvelope = peak;
            mHold = kHoldFrames;
        } else if (mHold > 0) {
            --mHold;
        } else {
            // Each frame closes a fixed share of the remaining gap, so the envelope approaches the
            // window's peak from above and does not drop under it.
            mEnvelope -= (mEnvelope - peak) * kRelease;
        }
        return GainUnder(mEnvelope);
    }

    // The gains of the last frames written were chosen on what the previous block foresaw of this
    // one, and a sound started since may be louder. Each is lowered to what its window now holds
    // of this block (the gain of `age` frames ago saw kWindow - age of its frames here), so that
    // every average still allows for the peaks ahead.
    void AllowForThisBlock()
    {
        // Starts with block frames 0 to 31, which lie in the window of each gain that is still
        // going to be averaged. The loop then adds one further frame per step.
        int64_t loudest = 0;
        for (int k = 0; k < kRamp; ++k)
            loudest = std::max(loudest, mPeaks[size_t(k)]);
        // Goes from the oldest gain to the newest, since each later window reaches one frame
        // further: age 31 saw this block up to frame 32, age 1 up to frame 62. Age 32 is left out
        // because its slot is overwritten before the first average is taken.
        for (int age = kRamp - 1; age >= 1; --age) {
            loudest = std::max(loudest, mPeaks[size_t(kWindow - 1 - age)]);
            // mOldest is the slot of 32 frames ago, so the gain of `age` frames ago lies kRamp -
            // age slots after it, modulo the ring.
            uint32_t& gain = mGains[size_t((mOldest + kRamp - age) % kRamp)];
            const uint32_t allowed = GainUnder(double(loudest));
            // Gains are only lowered here. Raising one would undo what it already allowed for, and
            // the sum has to follow each change.
            if (allowed < gain) {
                mGainSum -= gain - allowed;
                gain = allowed;
            }
        }
    }

    float mEnvelope = 0.0f;             // the windows' peak followed: at once upward, slowly down
    int mHold = 0;                      // frames before the envelope may fall
    std::array<uint32_t, kRamp> mGains; // the last kRamp frames' gains, for the average
    // Equals the sum of mGains; whoever changes a slot must change this as well.
    int64_t mGainSum = 0;
    // The slot that the next frame's gain replaces.
    int mOldest = 0;             // in mGains
    std::vector<int64_t> mPeaks; // of the block and the frames ahead
    std::vector<size_t> mQueue;
};

// The state shared by all devices and buffers. Its mutex also guards the buffers' playing state
// and each DeviceState, so a mix sees one consistent set of settings.
struct Mixer {
    std::mutex mutex;
    // Not owned and not add-referenced: a buffer enters when it is created or duplicated, and its
    // destructor takes it out. Primary buffers are not in the list.
    std::vector<SoundBuffer*> buffers; // secondary buffers, in creation order
    bool capture = false;
    std::vector<int16_t> captured;
    // Scratch space for MixLocked, kept between calls so that its storage is reused. The sums are
    // 32 bits wide so that many 16-bit voices can add up before the limiter brings them down.
    std::vector<int32_t> sums;
    Limiter limiter;
    // Totals since the output was opened. AdvanceSoundClock derives its frame count from them, so
    // fractions of a frame are carried on from call to call.
    uint64_t drivenMilliseconds = 0;
    uint64_t drivenFrames = 0;
};

Mixer& TheMixer()
{
    // Never destroyed: an output thread may mix while the process ends.
    static Mixer* mixer = new Mixer;
    return *mixer;
}

// Needed beside the range checks: a comparison with NaN is false, so a test such as "distance <=
// 0" would let it through.
bool Finite(float value)
{
    return std::isfinite(value);
}

bool ValidPcm(const WAVEFORMATEX& format)
{
    // Channel count and sample width are settled first, because the block size is computed from
    // them below.
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels < 1 || format.nChannels > 2)
        return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
        return false;
    if (format.nSamplesPerSec < DSBFREQUENCY_MIN || format.nSamplesPerSec > DSBFREQUENCY_MAX)
        return false;
    // Later code divides by nBlockAlign and steps through the samples with it, so a value that
    // disagrees with the channels and bits must not get in. 16-bit stereo at 22050 needs 4 and
    // 88200.
    return format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 &&
           format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

// 10^(v/2000): v in hundredths of a decibel, -10000 and below silent.
double Attenuation(LONG hundredths)
{
    // The formula would still leave 10^-5 at -10000, so silence is a case of its own. For other
    // values, -2000 gives 0.1 and -600 about 0.5.
    if (hundredths <= DSBVOLUME_MIN)
        return 0.0;
    return std::pow(10.0, double(hundredths) / 2000.0);
}

// Computed in double, where the squares of large float coordinates do not overflow.
double Length(const D3DVECTOR& v)
{
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

// One class serves as primary and secondary buffer. A primary has no samples and is not mixed; its
// format and listener live in the shared DeviceState. The interface methods that touch playing
// state take the mixer's lock themselves. The mutex is not recursive, so they must not be called
// with it held.
class SoundBuffer final : public IDirectSoundBuffer {
public:
    SoundBuffer(std::shared_ptr<DeviceState> device, DWORD flags) : mDevice(std::move(device)), mFlags(flags) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++mReferences; }
    ULONG Release() override;

    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                 DWORD flags) override;
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT Stop() override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;

    // Everything below is used under the mixer's lock.
    bool IsPrimary() const { return (mFlags & DSBCAPS_PRIMARYBUFFER) != 0; }
    bool Is3D() const { return (mFlags & DSBCAPS_CTRL3D) != 0 && !IsPrimary(); }
    DWORD Rate() const { return mFrequency != 0 ? mFrequency : mFormat.nSamplesPerSec; }
    // How many source frames one output frame covers, in 32.32 fixed point. A rate of half
    // kMixRate gives 0x80000000, so each source frame lasts two output frames.
    uint64_t Step() const { return (uint64_t(Rate()) << 32) / uint64_t(platform::kMixRate); }
    // Output frames until the next notification position is passed or the buffer ends.
    uint64_t FramesToNextEvent() const;
    // Adds the next `frames` frames into sums (left, right): the cursor moves, notification events
    // are set, a buffer that reaches its end stops.
    void Mix(int32_t* sums, int frames);
    // Adds the frames that would follow, as far as they can be told now; nothing changes.
    void Preview(int32_t* sums, int frames) const;
    void SignalStop();

    // Shared ownership keeps the listener and the primary format alive for buffers that outlast
    // their device.
    std::shared_ptr<DeviceState> mDevice;
    DWORD mFlags = 0;
    WAVEFORMATEX mFormat;
    // Shared with duplicates, so bytes written through one are heard in all of them. Null in a
    // primary buffer: test IsPrimary before using it.
    std::shared_ptr<std::vector<uint8_t>> mSamples;
    // Whole frames in mSamples. Zero in a primary buffer, which makes the mixing methods return at
    // once.
    uint32_t mFrames = 0;
    uint64_t mPosition = 0; // source frame << 32 | fraction
    bool mPlaying = false;
    bool mLooping = false;
    LONG mVolume = 0;
    LONG mPan = 0;
    DWORD mFrequency = 0; // 0: the format's rate
    // Byte offsets as the caller gave them; they are turned into frames where they are compared
    // with the cursor.
    std::vector<DSBPOSITIONNOTIFY> mNotifications;
    Source3D mSource;
    // Takes each 3-D setting, immediate or deferred, and becomes mSource at the listener's commit.
    Source3D mPendingSource;
    // The memory handed out by Lock. It must not be resized while mLocked, since the caller holds
    // pointers into it.
    std::vector<uint8_t> mStaging;
    bool mLocked = false;
    DWORD mLockOffset = 0;
    // Bytes from mLockOffset to at most the buffer's end; mLockSecond is the part that wrapped
    // round to its beginning.
    DWORD mLockFirst = 0;
    DWORD mLockSecond = 0;

private:
    // Private, so that a buffer ends through Release and is not deleted while others still hold
    // references.
    ~SoundBuffer() override;
    void Gains(double& left, double& right) const;
    int Sample(uint32_t frame, int channel) const;
    // Adds `frames` frames from position on into sums and moves position past them; the source
    // frames passed. ended: a buffer that does not loop reached its end there.
    uint64_t Render(uint64_t& position, int32_t* sums, int frames, bool& ended) const;

    // Starts at 1, the creator's reference. Atomic because references are counted without the
    // mixer's lock.
    std::atomic<ULONG> mReferences{1};
};

// The interfaces a buffer hands out beside itself; each holds a reference on the buffer.
template <typename Interface>
class BufferPart : public Interface {
public:
    // The part counts its own references but holds a single one on the buffer, so mBuffer stays
    // valid for the life of the part even if the caller has released the buffer itself.
    explicit BufferPart(SoundBuffer* buffer) : mBuffer(buffer) { mBuffer->AddRef(); }
    // Forwarded, so that a part and its buffer answer a query for IUnknown with the same pointer,
    // as COM identity requires.
    HRESULT QueryInterface(REFIID iid, void** object) override { return mBuffer->QueryInterface(iid, object); }
    ULONG AddRef() override { return ++mReferences; }
    ULONG Release() override
    {
        // The count is kept in a local because the object no longer exists after the delete.
        const ULONG left = --mReferences;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // May end the buffer, whose destructor takes the mixer's lock; the last release of a part must
    // therefore not happen under that lock.
    ~BufferPart() override { mBuffer->Release(); }
    SoundBuffer* mBuffer;

private:
    std::atomic<ULONG> mReferences{1};
};

// Each setter checks its values and passes a small change function to Apply, which decides whether
// it reaches the live source as well as the pending one.
class Buffer3D final : public BufferPart<IDirectSound3DBuffer> {
public:
    using BufferPart::BufferPart;
    HRESULT SetMinDistance(float distance, DWORD apply) override;
    HRESULT SetMaxDistance(float distance, DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;
    HRESULT GetPosition(D3DVECTOR* position) override;

private:
    template <typename Change>
    HRESULT Apply(const char* name, DWORD apply, Change change);
};

class Notify final : public BufferPart<IDirectSoundNotify> {
public:
    using BufferPart::BufferPart;
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override;
};

// Answers a query for property sets with "none supported", so a caller that looks for extensions
// gets a definite no.
class PropertySet final : public BufferPart<IKsPropertySet> {
public:
    using BufferPart::BufferPart;
    HRESULT QuerySupport(REFIID, ULONG, ULONG* support) override
    {
        if (support != nullptr)
            *support = 0;
        return DSERR_UNSUPPORTED;
    }
};

// Obtained from a primary buffer with 3-D control. It changes the DeviceState, so it acts on all
// 3-D buffers of that device and not just on the one it came from.
class Listener final : public BufferPart<IDirectSound3DListener> {
public:
    using BufferPart::BufferPart;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT GetPosition(D3DVECTOR* position) override;
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                           DWORD apply) override;
    HRESULT SetDistanceFactor(float factor, DWORD apply) override;
    HRESULT SetDopplerFactor(float factor, DWORD apply) override;
    HRESULT SetRolloffFactor(float factor, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;

private:
    template <typename Change>
    HRESULT Apply(const char* name, DWORD apply, Change change);
};

// A thin front: the mixing goes on in the shared Mixer, and what the device's buffers have in
// common is in mState, which they co-own.
class SoundDevice final : public IDirectSound {
public:
    SoundDevice() : mState(std::make_shared<DeviceState>()) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++mReferences; }
    ULONG Release() override;
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer) override;
    HRESULT GetCaps(DSCAPS* caps) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

private:
    ~SoundDevice() override = default;
    std::shared_ptr<DeviceState> mState;
    std::atomic<ULONG> mReferences{1};
};

// ---- buffers ----

SoundBuffer::~SoundBuffer()
{
    // The lock waits for a running mix to finish, and the buffer leaves the list before its
    // members are destroyed, so the mixer never meets a half-destroyed buffer. For a primary the
    // erase finds nothing.
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> lock(mixer.mutex);
    std::erase(mixer.buffers, this);
}

ULONG SoundBuffer::Release()
{
    const ULONG left = --mReferences;
    if (left == 0)
        delete this;
    return left;
}

HRESULT SoundBuffer::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return DSERR_INVALIDPARAM;
    *object = nullptr;
    // Identity queries are answered before EnterCall; the optional interfaces below go through it
    // and can fail with its result.
    if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer) {
        AddRef();
        *object = static_cast<IDirectSoundBuffer*>(this);
        return DS_OK;
    }
    if (HRESULT r = EnterCall("DirectSoundBuffer::QueryInterface"); FAILED(r))
        return r;
    // Each query makes a new part whose count starts at 1, and that reference is the caller's.
    // Which parts exist depends on the flags the buffer was created with.
    IUnknown* part = nullptr;
    if (iid == IID_IDirectSound3DBuffer && Is3D())
        part = new (std::nothrow) Buffer3D(this);
    else if (iid == IID_IDirectSound3DListener && IsPrimary() && (mFlags & DSBCAPS_CTRL3D) != 0)
        part = new (std::nothrow) Listener(this);
    else if (iid == IID_IDirectSoundNotify && !IsPrimary() && (mFlags & DSBCAPS_CTRLPOSITIONNOTIFY) != 0)
        part = new (std::nothrow) Notify(this);
    else if (iid == IID_IKsPropertySet && Is3D())
        part = new (std::nothrow) PropertySet(this);
    else
        return DSERR_NOINTERFACE;
    if (part == nullptr)
        return DSERR_OUTOFMEMORY;
    *object = part;
    return DS_OK;
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor)
{
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    // Only whole frames are reported: frame 100 of a 16-bit stereo buffer is byte 400. Both
    // cursors get the same value, because the mixer reads the samples directly and keeps no region
    // ahead of the play cursor.
    const DWORD play = IsPrimary() ? 0 : DWORD(mPosition >> 32) * mFormat.nBlockAlign;
    if (playCursor != nullptr)
        *playCursor = play;
    if (writeCursor != nullptr)
        *writeCursor = play;
    return DS_OK;
}

HRESULT SoundBuffer::GetFrequency(DWORD* frequency)
{
    if (frequency == nullptr)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    *frequency = IsPrimary() ? mDevice->primaryFormat.nSamplesPerSec : Rate();
    return DS_OK;
}

HRESULT SoundBuffer::GetStatus(DWORD* status)
{
    if (status == nullptr)
        return DSERR_INVALIDPARAM;
    if (HRESULT r = EnterCall("DirectSoundBuffer::GetStatus"); FAILED(r))
        return r;
    // Looping is reported only together with playing, although mLooping keeps its value after a
    // stop.
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    *status = (mPlaying ? DSBSTATUS_PLAYING : 0) | (mPlaying && mLooping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                          DWORD flags)
{
    // The primary is refused here because it has no samples to lock.
    if (first == nullptr || firstBytes == nullptr || IsPrimary())
        return DSERR_INVALIDPARAM;
    if (HRESULT r = EnterCall("DirectSoundBuffer::Lock", {offset, bytes}); FAILED(r))
        return r;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    const DWORD size = DWORD(mSamples->size());
    // Replaces the caller's offset. Together with the entire-buffer flag the lock covers the whole
    // ring, beginning at the cursor.
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0)
        offset = DWORD(mPosition >> 32) * mFormat.nBlockAlign;
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) {
        offset = (flags & DSBLOCK_FROMWRITECURSOR) != 0 ? offset : 0;
        bytes = size;
    }
    // One lock at a time: a second one would reuse mStaging while the caller still holds pointers
    // into it.
    if (mLocked || offset >= size || bytes == 0 || bytes > size)
        return mLocked ? DSERR_INVALIDCALL : DSERR_INVALIDPARAM;
    // The buffer is a ring. With 1000 bytes, an offset of 800 and a length of 500, the head is 200
    // bytes up to the end and the tail 300 bytes from the start.
    const DWORD head = std::min(bytes, size - offset);
    const DWORD tail = bytes - head;
    // A range that wraps is refused when the caller takes no second part, rather than silently cut
    // short.
    if (tail > 0 && (second == nullptr || secondBytes == nullptr))
        return DSERR_INVALIDPARAM;
    // The caller writes a copy; Unlock puts it in, so the mixer never reads half-written bytes.
    try {
        // The copy starts out with the current samples, so bytes the caller leaves alone are
        // written back as they were when it was taken.
        mStaging.assign(mSamples->begin() + offset, mSamples->begin() + offset + head);
        mStaging.insert(mStaging.end(), mSamples->begin(), mSamples->begin() + tail);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    // Set after the copying, so that running out of memory leaves the buffer unlocked.
    mLocked = true;
    mLockOffset = offset;
    mLockFirst = head;
    mLockSecond = tail;
    *first = mStaging.data();
    *firstBytes = head;
    if (second != nullptr)
        *second = tail > 0 ? mStaging.data() + head : nullptr;
    if (secondBytes != nullptr)
        *secondBytes = tail;
    return DS_OK;
}

HRESULT SoundBuffer::Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes)
{
    if (HRESULT r = EnterCall("DirectSoundBuffer::Unlock"); FAILED(r))
        return r;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    // The pointers must be those Lock gave out; the byte counts may be smaller, and then just that
    // many bytes of each part are taken over. A refused call leaves the lock in place, so the
    // caller can try again.
    if (!mLocked || first != mStaging.data() || firstBytes > mLockFirst || secondBytes > mLockSecond ||
        (secondBytes > 0 && second != mStaging.data() + mLockFirst))
        return DSERR_INVALIDPARAM;
    // The head goes back to where the lock began, the tail to the start of the buffer. Both are
    // copied under the mixer's lock, so a mix hears either the old bytes or the new ones.
    std::copy_n(mStaging.begin(), firstBytes, mSamples->begin() + mLockOffset);
    std::copy_n(mStaging.begin() + mLockFirst, secondBytes, mSamples->begin());
    mLocked = false;
    mStaging.clear();
    return DS_OK;
}

HRESULT SoundBuffer::Play(DWORD, DWORD, DWORD flags)
{
    if (HRESULT r = EnterCall("DirectSoundBuffer::Play", {flags}); FAILED(r))
        return r;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    if (IsPrimary() && (flags & DSBPLAY_LOOPING) == 0)
        return DSERR_INVALIDPARAM;
    // The cursor is not touched: a stopped buffer goes on where it was, and one that ran out
    // starts over because Mix reset it to 0. On a buffer already playing, just the looping
    // changes.
    mPlaying = true;
    mLooping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT SoundBuffer::Stop()
{
    if (HRESULT r = EnterCall("DirectSoundBuffer::Stop"); FAILED(r))
        return r;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    // The stop event is set only for a buffer that was playing, so a repeated Stop does not signal
    // again. The cursor keeps its place.
    if (mPlaying) {
        mPlaying = false;
        SignalStop();
    }
    return DS_OK;
}

// Shared by Stop and by Mix when a buffer runs out, so a waiting thread is told either way. The
// caller holds the mixer's lock.
void SoundBuffer::SignalStop()
{
    for (const DSBPOSITIONNOTIFY& n : mNotifications)
        if (n.dwOffset == DSBPN_OFFSETSTOP)
            SetEvent(n.hEventNotify);
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD position)
{
    if (HRESULT r = EnterCall("DirectSoundBuffer::SetCurrentPosition", {position}); FAILED(r))
        return r;
    // Has to come before the size check, which would follow the primary's null mSamples.
    if (IsPrimary())
        return DSERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    if (position >= mSamples->size())
        return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame and clears the fraction: with 4-byte frames, position 10
    // becomes frame 2, which is byte 8.
    mPosition = uint64_t(position / mFormat.nBlockAlign) << 32;
    return DS_OK;
}

HRESULT SoundBuffer::SetFormat(const WAVEFORMATEX* format)
{
    if (HRESULT r = EnterCall("DirectSoundBuffer::SetFormat"); FAILED(r))
        return r;
    if (!IsPrimary())
        return DSERR_INVALIDCALL;
    if (format == nullptr || !ValidPcm(*format))
        return DSERR_BADFORMAT;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    // The level belongs to the device, so it is read under the lock that SetCooperativeLevel
    // writes it under.
    if (mDevice->cooperativeLevel < DSSCL_PRIORITY)
        return DSERR_PRIOLEVELNEEDED;
    // The mixer's own rate stays; the output converts for the device.
    mDevice->primaryFormat = *format;
    return DS_OK;
}

HRESULT SoundBuffer::SetVolume(LONG volume)
{
    if (HRESULT r = EnterCall("DirectSoundBuffer::SetVolume", {volume}); FAILED(r))
        return r;
    // Each control has to be asked for when the buffer is created; the flags do not change
    // afterwards.
    if ((mFlags & DSBCAPS_CTRLVOLUME) == 0)
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    mVolume = volume;
    return DS_OK;
}

HRESULT SoundBuffer::SetPan(LONG pan)
{
    if (HRESULT r = EnterCall("DirectSoundBuffer::SetPan", {pan}); FAILED(r))
        return r;
    if ((mFlags & DSBCAPS_CTRLPAN) == 0)
        return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    mPan = pan;
    return DS_OK;
}

HRESULT SoundBuffer::SetFrequency(DWORD frequency)
{
    if (HRESULT r = EnterCall("DirectSoundBuffer::SetFrequency", {frequency}); FAILED(r))
        return r;
    if ((mFlags & DSBCAPS_CTRLFREQUENCY) == 0 || IsPrimary())
        return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    // DSBFREQUENCY_ORIGINAL is 0, which Rate understands as the format's own rate. The new rate
    // takes effect with the next mix, from the current position.
    mFrequency = frequency;
    return DS_OK;
}

// ---- mixing ----

int SoundBuffer::Sample(uint32_t frame, int channel) const
{
    // Brings both sample widths to one signed 16-bit scale. The caller keeps `frame` inside the
    // buffer; for mono the channel is ignored.
    const uint8_t* at = mSamples->data() + size_t(frame) * mFormat.nBlockAlign;
    if (mFormat.nChannels == 2)
        at += channel * (mFormat.wBitsPerSample / 8);
    // The byte 128 becomes 0, byte 0 becomes -32768 and byte 255 becomes 32512.
    if (mFormat.wBitsPerSample == 8)
        return (int(at[0]) - 128) * 256; // 8-bit samples are unsigned
    // Put together from bytes, low one first, so neither the alignment of the data nor the
    // machine's byte order matters.
    return int(int16_t(uint16_t(at[0] | (at[1] << 8))));
}

void SoundBuffer::Gains(double& left, double& right) const
{
    const double volume = Attenuation(mVolume);
    // Panning only weakens the far side. A pan of 600 leaves the right at the volume and
    // multiplies the left by about 0.5.
    if (!Is3D()) {
        left = volume * (mPan > 0 ? Attenuation(-mPan) : 1.0);
        right = volume * (mPan < 0 ? Attenuation(mPan) : 1.0);
        return;
    }
    const Listener3D& listener = mDevice->listener;
    const D3DVECTOR r{mSource.position.x - listener.position.x, mSource.position.y - listener.position.y,
                      mSource.position.z - listener.position.z};
    const double distance = Length(r);
    const double minimum = mSource.minDistance;
    // std::clamp requires its lower bound not to exceed the upper one, and the two distances are
    // set independently, so a smaller maximum is raised to the minimum.
    const double maximum = std::max(double(mSource.maxDistance), minimum);
    if ((mFlags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0 && distance >= maximum) {
        left = right = 0.0;
        return;
    }
    const double clamped = std::clamp(distance, minimum, maximum);
    // With a minimum of 1 and a rolloff of 1, a source at distance 4 gets a quarter of the volume.
    // At the minimum distance the factor is 1, and a rolloff of 0 keeps it at 1 everywhere.
    const double gain = volume * minimum / (minimum + double(listener.rolloffFactor) * (clamped - minimum));
    // Equal-power pan from the azimuth in the listener's frame; right = top x front.
    const D3DVECTOR& f = listener.front;
    const D3DVECTOR& t = listener.top;
    // Front and top may have any length and need not be perpendicular; the divisions by
    // rightLength and frontLength below even out the scale.
    const double rx = double(t.y) * f.z - double(t.z) * f.y;
    const double ry = double(t.z) * f.x - double(t.x) * f.z;
    const double rz = double(t.x) * f.y - double(t.y) * f.x;
    const double rightLength = std::sqrt(rx * rx + ry * ry + rz * rz);
    const double frontLength = Length(f);
    double side = 0.0;
    double ahead = 0.0;
    // Without a usable orientation side and ahead stay 0, and the sound ends up in the centre.
    if (rightLength > 0.0 && frontLength > 0.0) {
        side = (r.x * rx + r.y * ry + r.z * rz) / rightLength;
        ahead = (r.x * double(f.x) + r.y * double(f.y) + r.z * double(f.z)) / frontLength;
    }
    // Height is left out, so a source straight above has no direction and is centred. A source
    // behind pans like its mirror image in front.
    const double across = std::sqrt(side * side + ahead * ahead);
    const double pan = across > 0.0 ? side / across : 0.0;
    // Maps the pan from -1..1 to an angle of 0..90 degrees: -1 is left only, 0 gives both sides
    // about 0.707, and 1 is right only. The squares of the two gains add up to the same power
    // throughout.
    const double angle = (pan + 1.0) * kPi / 4.0;
    left = gain * std::cos(angle);
    right = gain * std::sin(angle);
}

uint64_t SoundBuffer::FramesToNextEvent() const
{
    // UINT64_MAX means that no event is coming, so this buffer does not limit the step
    // AdvanceSoundClock takes.
    if (!mPlaying || mFrames == 0)
        return UINT64_MAX;
    const uint64_t current = mPosition >> 32;
    uint64_t advance = UINT64_MAX; // source frames until one is passed
    for (const DSBPOSITIONNOTIFY& n : mNotifications) {
        if (n.dwOffset == DSBPN_OFFSETSTOP)
            continue;
        const uint64_t frame = n.dwOffset / mFormat.nBlockAlign;
        // An event is due once the cursor has left its frame, hence the + 1. With 100 frames and
        // the cursor at 90, a notification at frame 10 is 21 frames away; one on the current frame
        // is 1 away.
        advance = std::min(advance, (frame + mFrames - current) % mFrames + 1);
    }
    // A buffer that does not loop also has to stop the step at its end, where it may set its stop
    // event.
    if (!mLooping)
        advance = std::min(advance, mFrames - current);
    if (advance == UINT64_MAX)
        return UINT64_MAX;
    const uint64_t step = Step();
    // The part of the current source frame already played is taken off, and the division rounds up
    // so that the event is really reached. At half speed, one frame to go takes 2 output frames
    // from a fraction of 0, and 1 from a fraction of 0.5.
    const uint64_t distance = (advance << 32) - (mPosition & 0xFFFFFFFFu);
    return step == 0 ? UINT64_MAX : (distance + step - 1) / step;
}

// Works on the position it is given and changes nothing in the buffer, so Mix can pass the real
// cursor and Preview a copy.
uint64_t SoundBuffer::Render(uint64_t& position, int32_t* sums, int frames, bool& ended) const
{
    ended = false;
    double left = 0.0;
    double right = 0.0;
    Gains(left, right);
    // Gains in 16.16 fixed point, 65536 being 1.0, worked out once for the block; the settings
    // cannot change meanwhile because the caller holds the lock.
    const int64_t leftGain = std::llround(left * 65536.0);
    const int64_t rightGain = std::llround(right * 65536.0);
    const bool stereo = mFormat.nChannels == 2;
    // A stereo sound with a place in space is first folded to mono, so that the pan from Gains
    // alone decides what each side gets.
    const bool downmix = stereo && Is3D();
    const uint64_t step = Step();
    const uint64_t wrap = uint64_t(mFrames) << 32;
    const uint32_t startFrame = uint32_t(position >> 32);
    uint64_t consumed = 0; // source frames passed
    for (int i = 0; i < frames; ++i) {
        const uint32_t frame = uint32_t(position >> 32);
        // The upper 16 bits of the fraction are enough to interpolate between two 16-bit samples.
        const int64_t fraction = int64_t((position >> 16) & 0xFFFFu);
        uint32_t next = frame + 1;
        // At the last frame a looping buffer blends into frame 0, so the seam does not click. One
        // that does not loop holds its last sample.
        const bool hasNext = next < mFrames || mLooping;
        if (next >= mFrames)
            next = 0;
        int values[2];
        for (int c = 0; c < 2; ++c) {
            int s0 = 0;
            int s1 = 0;
            if (downmix) {
                s0 = (Sample(frame, 0) + Sample(frame, 1)) / 2;
                s1 = hasNext ? (Sample(next, 0) + Sample(next, 1)) / 2 : s0;
            } else {
                const int channel = stereo ? c : 0;
                s0 = Sample(frame, channel);
                s1 = hasNext ? Sample(next, channel) : s0;
            }
            // Linear interpolation: between 100 and 200 at a fraction of 0x8000 the value is 150.
            values[c] = s0 + int((int64_t(s1 - s0) * fraction) >> 16);
        }
        // Added and not assigned, because the other voices are in the same sums. The product is 64
        // bits wide before the shift.
        sums[2 * i] += int32_t((values[0] * leftGain) >> 16);
        sums[2 * i + 1] += int32_t((values[1] * rightGain) >> 16);
        const uint64_t before = position >> 32;
        position += step;
        // Counted before the wrap below, so that passing the end of a loop does not make the
        // difference negative.
        consumed += (position >> 32) - before;
        if (position >= wrap) {
            if (!mLooping) {
                ended = true;
                // A fast step can overshoot the end, and the overshoot must not count. With 10
                // frames, a start at 8 and steps of 3, the cursor reaches 11 but 2 frames are
                // reported; a 3 would set off a notification at frame 0.
                return mFrames - startFrame;
            }
            // A remainder rather than one subtraction, because at a high rate a step may be longer
            // than a very short buffer. The fraction is kept, so the loop stays in time.
            position %= wrap;
        }
    }
    return consumed;
}

void SoundBuffer::Mix(int32_t* sums, int frames)
{
    if (!mPlaying || mFrames == 0)
        return;
    // Taken before Render moves the cursor, since the notifications are measured from where the
    // block began.
    const uint32_t startFrame = uint32_t(mPosition >> 32);
    bool ended = false;
    const uint64_t consumed = Render(mPosition, sums, frames, ended);
    for (const DSBPOSITIONNOTIFY& n : mNotifications) {
        if (n.dwOffset == DSBPN_OFFSETSTOP)
            continue;
        const uint64_t frame = n.dwOffset / mFormat.nBlockAlign;
        // The distance from the start to the notification, going round the ring, must lie within
        // the frames passed. From frame 90 of 100 with 21 consumed, frame 10 is at distance 20 and
        // is signalled; with 20 consumed it is not yet.
        if ((frame + mFrames - startFrame) % mFrames < consumed)
            SetEvent(n.hEventNotify);
    }
    if (ended) {
        // Rewound, so that the next Play starts from the beginning. The stop event comes after the
        // position events of the same block.
        mPlaying = false;
        mPosition = 0;
        SignalStop();
    }
}

void SoundBuffer::Preview(int32_t* sums, int frames) const
{
    if (!mPlaying || mFrames == 0)
        return;
    // A copy of the cursor: the limiter looks ahead, but these frames are mixed for real in the
    // next block, with the settings in force by then.
    uint64_t position = mPosition;
    bool ended = false;
    Render(position, sums, frames, ended);
}

// The one path to the output, for both MixSound and the driven clock. The caller holds
// mixer.mutex, and `out` has room for frames * 2 samples.
void MixLocked(Mixer& mixer, int16_t* out, int frames)
{
    // The limiter looks at the frames that follow these too.
    mixer.sums.assign((size_t(frames) + Limiter::kLookAhead) * 2, 0);
    // The sums hold the block first and the limiter's look-ahead after it, both as left and right
    // pairs.
    int32_t* ahead = mixer.sums.data() + size_t(frames) * 2;
    for (SoundBuffer* buffer : mixer.buffers) {
        // Mix must come before Preview, which continues from where Mix left the cursor. A buffer
        // that has just ended adds nothing to the look-ahead.
        buffer->Mix(mixer.sums.data(), frames);
        buffer->Preview(ahead, Limiter::kLookAhead);
    }
    mixer.limiter.Apply(mixer.sums.data(), out, frames);
    // Recorded after the limiter, so a capture holds exactly the samples written to `out`.
    if (mixer.capture)
        mixer.captured.insert(mixer.captured.end(), out, out + size_t(frames) * 2);
}

// The driven clock: exactly that time's frames, in steps that end where an event is set, and
// after each step the woken threads finish their work before mixing goes on.
void AdvanceSoundClock(DWORD milliseconds)
{
    Mixer& mixer = TheMixer();
    std::vector<int16_t> out;
    // Called without the mixer's lock, as is the wait in the loop: the threads waited for may need
    // that lock to finish their work.
    platform::WaitForIdleThreads();
    uint64_t frames = 0;
    {
        std::lock_guard<std::mutex> lock(mixer.mutex);
        mixer.drivenMilliseconds += milliseconds;
        // Computed from the total so that rounding does not add up. At 22050 frames a second,
        // twenty steps of 1 ms give 441 frames; rounding each step down by itself would give 440.
        const uint64_t target = mixer.drivenMilliseconds * platform::kMixRate / 1000;
        frames = target - mixer.drivenFrames;
        // Charged in full at once, so frames skipped as silence below are not made up for later.
        mixer.drivenFrames = target;
    }
    while (frames > 0) {
        {
            std::lock_guard<std::mutex> lock(mixer.mutex);
            bool playing = false;
            for (const SoundBuffer* buffer : mixer.buffers)
                playing = playing || buffer->mPlaying;
            if (!playing && !mixer.capture)
                break; // silence that nobody hears: a long driven wait costs nothing
            uint64_t step = frames;
            // Worked out afresh for each step, because threads woken by the last one may have
            // started, stopped or refilled buffers. The minimum of 1 guarantees progress.
            for (const SoundBuffer* buffer : mixer.buffers)
                step = std::min(step, std::max<uint64_t>(1, buffer->FramesToNextEvent()));
            // Bounds the size of `out` and of the mixer's sums during a long wait without events.
            step = std::min<uint64_t>(step, 1u << 16);
            out.resize(size_t(step) * 2);
            MixLocked(mixer, out.data(), int(step));
            frames -= step;
        }
        // Outside the block above, so the lock is free. Threads woken by the step's events can
        // refill their buffers before the next step reads them.
        platform::WaitForIdleThreads();
    }
}

// ---- 3-D ----

template <typename Change>
HRESULT Buffer3D::Apply(const char* name, DWORD apply, Change change)
{
    if (HRESULT r = EnterCall(name, {apply}); FAILED(r))
        return r;
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    // The pending copy is changed in both modes. If an immediate change skipped it, the next
    // commit would bring the old value back.
    change(mBuffer->mPendingSource);
    if (apply == DS3D_IMMEDIATE)
        change(mBuffer->mSource);
    return DS_OK;
}

HRESULT Buffer3D::SetMinDistance(float distance, DWORD apply)
{
    // A positive minimum keeps the divisor in Gains above zero. This check comes before EnterCall,
    // so a refused value is not seen there.
    if (!Finite(distance) || distance <= 0.0f)
        return DSERR_INVALIDPARAM;
    return Apply("DirectSound3DBuffer::SetMinDistance", apply, [&](Source3D& s) { s.minDistance = distance; });
}

HRESULT Buffer3D::SetMaxDistance(float distance, DWORD apply)
{
    // A maximum below the minimum is accepted, as the two may be set in either order; Gains raises
    // it when it is used.
    if (!Finite(distance) || distance <= 0.0f)
        return DSERR_INVALIDPARAM;
    return Apply("DirectSound3DBuffer::SetMaxDistance", apply, [&](Source3D& s) { s.maxDistance = distance; });
}

HRESULT Buffer3D::SetPosition(float x, float y, float z, DWORD apply)
{
    if (!Finite(x) || !Finite(y) || !Finite(z))
        return DSERR_INVALIDPARAM;
    return Apply("DirectSound3DBuffer::SetPosition", apply, [&](Source3D& s) { s.position = {x, y, z}; });
}

HRESULT Buffer3D::SetVelocity(float x, float y, float z, DWORD apply)
{
    if (!Finite(x) || !Finite(y) || !Finite(z))
        return DSERR_INVALIDPARAM;
    return Apply("DirectSound3DBuffer::SetVelocity", apply, [&](Source3D& s) { s.velocity = {x, y, z}; });
}

HRESULT Buffer3D::GetPosition(D3DVECTOR* position)
{
    if (position == nullptr)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    *position = mBuffer->mPendingSource.position; // as last set, committed or not
    return DS_OK;
}

HRESULT Notify::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions)
{
    if (HRESULT r = EnterCall("DirectSoundNotify::SetNotificationPositions", {count}); FAILED(r))
        return r;
    // The upper bound limits the memory taken and the work per mix, since Mix goes through the
    // whole list.
    if ((count > 0 && positions == nullptr) || count > 100000)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    // The list can change only while the buffer is stopped.
    if (mBuffer->mPlaying)
        return DSERR_INVALIDCALL;
    // All offsets are checked before the list is replaced, so a refused call leaves the previous
    // notifications in force. A count of 0 clears them.
    for (DWORD i = 0; i < count; ++i)
        if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= mBuffer->mSamples->size())
            return DSERR_INVALIDPARAM;
    mBuffer->mNotifications.assign(positions, positions + count);
    return DS_OK;
}

template <typename Change>
HRESULT Listener::Apply(const char* name, DWORD apply, Change change)
{
    if (HRESULT r = EnterCall(name, {apply}); FAILED(r))
        return r;
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    // Reached through the buffer's shared state, so this works even after the SoundDevice object
    // is gone.
    DeviceState& device = *mBuffer->mDevice;
    change(device.pendingListener);
    if (apply == DS3D_IMMEDIATE)
        change(device.listener);
    return DS_OK;
}

HRESULT Listener::SetPosition(float x, float y, float z, DWORD apply)
{
    if (!Finite(x) || !Finite(y) || !Finite(z))
        return DSERR_INVALIDPARAM;
    return Apply("DirectSound3DListener::SetPosition", apply, [&](Listener3D& l) { l.position = {x, y, z}; });
}

HRESULT Listener::GetPosition(D3DVECTOR* position)
{
    if (position == nullptr)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    *position = mBuffer->mDevice->pendingListener.position; // as last set, committed or not
    return DS_OK;
}

HRESULT Listener::SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply)
{
    for (float v : {fx, fy, fz, tx, ty, tz})
        if (!Finite(v))
            return DSERR_INVALIDPARAM;
    // Front and top must span a plane.
    const double cx = double(ty) * fz - double(tz) * fy;
    const double cy = double(tz) * fx - double(tx) * fz;
    const double cz = double(tx) * fy - double(ty) * fx;
    // The cross product is zero when one vector is zero or the two are parallel, such as (0,0,1)
    // and (0,0,2), and Gains could not tell right from left. Right angles and unit length are not
    // required.
    if (cx * cx + cy * cy + cz * cz <= 0.0)
        return DSERR_INVALIDPARAM;
    // Both vectors change within one lock, so no mix combines the new front with the old top.
    return Apply("DirectSound3DListener::SetOrientation", apply, [&](Listener3D& l) {
        l.front = {fx, fy, fz};
        l.top = {tx, ty, tz};
    });
}

HRESULT Listener::SetDistanceFactor(float factor, DWORD apply)
{
    if (!Finite(factor) || factor <= 0.0f)
        return DSERR_INVALIDPARAM;
    return Apply("DirectSound3DListener::SetDistanceFactor", apply, [&](Listener3D& l) { l.distanceFactor = factor; });
}

HRESULT Listener::SetDopplerFactor(float factor, DWORD apply)
{
    if (!Finite(factor) || factor < DS3D_MINDOPPLERFACTOR || factor > DS3D_MAXDOPPLERFACTOR)
        return DSERR_INVALIDPARAM;
    return Apply("DirectSound3DListener::SetDopplerFactor", apply, [&](Listener3D& l) { l.dopplerFactor = factor; });
}

HRESULT Listener::SetRolloffFactor(float factor, DWORD apply)
{
    if (!Finite(factor) || factor < DS3D_MINROLLOFFFACTOR || factor > DS3D_MAXROLLOFFFACTOR)
        return DSERR_INVALIDPARAM;
    return Apply("DirectSound3DListener::SetRolloffFactor", apply, [&](Listener3D& l) { l.rolloffFactor = factor; });
}

HRESULT Listener::CommitDeferredSettings()
{
    if (HRESULT r = EnterCall("DirectSound3DListener::CommitDeferredSettings"); FAILED(r))
        return r;
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> lock(mixer.mutex);
    DeviceState& device = *mBuffer->mDevice;
    // Listener and sources switch under one lock, so a whole scene moves between two mixes.
    // Settings made with DS3D_IMMEDIATE are in the pending copies too and survive this.
    device.listener = device.pendingListener;
    // The list holds buffers of all devices; comparing the DeviceState pointer picks those of this
    // one, including duplicates it made.
    for (SoundBuffer* buffer : mixer.buffers)
        if (buffer->mDevice.get() == &device)
            buffer->mSource = buffer->mPendingSource;
    return DS_OK;
}

// ---- devices ----

std::mutex gDeviceMutex;
// Live devices, guarded by gDeviceMutex. The first one opens the output and the last one closes
// it.
int gOpenDevices = 0;

HRESULT SoundDevice::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDirectSound)
        return DSERR_NOINTERFACE;
    AddRef();
    *object = static_cast<IDirectSound*>(this);
    return DS_OK;
}

ULONG SoundDevice::Release()
{
    const ULONG left = --mReferences;
    if (left == 0) {
        // From here on only the local `left` and globals may be used. Buffers that still exist
        // keep the DeviceState through their own shared pointer.
        delete this;
        std::lock_guard<std::mutex> lock(gDeviceMutex);
        // Closing happens under gDeviceMutex so that it cannot overlap an opening in
        // DirectSoundCreate. The mixer's lock is not held, so a mix in progress can finish.
        if (--gOpenDevices == 0)
            platform::CloseSoundOutput();
    }
    return left;
}

HRESULT SoundDevice::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer)
{
    if (description == nullptr || buffer == nullptr || outer != nullptr)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (HRESULT r = EnterCall("DirectSound::CreateSoundBuffer", {description->dwFlags, description->dwBufferBytes});
        FAILED(r))
        return r;
    if (description->dwSize != kSoundBufferDescSize && description->dwSize != sizeof(DSBUFFERDESC))
        return DSERR_INVALIDPARAM;
    const DWORD flags = description->dwFlags;
    if ((flags & DSBCAPS_PRIMARYBUFFER) != 0) {
        // A primary takes neither size nor format from the caller; its format is the device's and
        // is changed with SetFormat.
        if (description->dwBufferBytes != 0 || description->lpwfxFormat != nullptr ||
            (flags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY)) != 0)
            return DSERR_INVALIDPARAM;
        auto* primary = new (std::nothrow) SoundBuffer(mState, flags);
        if (primary == nullptr)
            return DSERR_OUTOFMEMORY;
        *buffer = primary;
        return DS_OK;
    }
    if (description->lpwfxFormat == nullptr || description->dwBufferBytes < DSBSIZE_MIN ||
        description->dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    // Copied first, so that the format checked is the one the buffer keeps.
    const WAVEFORMATEX format = *description->lpwfxFormat;
    if (!ValidPcm(format))
        return DSERR_BADFORMAT;
    auto samples = std::shared_ptr<std::vector<uint8_t>>(new (std::nothrow) std::vector<uint8_t>);
    if (samples == nullptr)
        return DSERR_OUTOFMEMORY;
    try {
        // A new buffer is silent until it is written: Sample turns the unsigned 8-bit value 0x80
        // into 0.
        samples->assign(description->dwBufferBytes, format.wBitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    auto* secondary = new (std::nothrow) SoundBuffer(mState, flags);
    if (secondary == nullptr)
        return DSERR_OUTOFMEMORY;
    // No lock is needed yet, because no other thread can know the buffer before it enters the
    // list. It must be complete by then, as a mix may read it right away.
    secondary->mFormat = format;
    secondary->mSamples = std::move(samples);
    // An incomplete frame at the end is not counted: 1002 bytes of 4-byte frames make 250.
    secondary->mFrames = description->dwBufferBytes / format.nBlockAlign;
    {
        Mixer& mixer = TheMixer();
        std::lock_guard<std::mutex> lock(mixer.mutex);
        mixer.buffers.push_back(secondary);
    }
    *buffer = secondary;
    return DS_OK;
}

HRESULT SoundDevice::GetCaps(DSCAPS* caps)
{
    if (HRESULT r = EnterCall("DirectSound::GetCaps"); FAILED(r))
        return r;
    // The caller fills in dwSize beforehand. The structure is then reset as a whole, which is why
    // the size is written again.
    if (caps == nullptr || caps->dwSize != sizeof(DSCAPS))
        return DSERR_INVALIDPARAM;
    *caps = DSCAPS{};
    caps->dwSize = sizeof(DSCAPS);
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    return DS_OK;
}

HRESULT SoundDevice::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate)
{
    if (original == nullptr || duplicate == nullptr)
        return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    if (HRESULT r = EnterCall("DirectSound::DuplicateSoundBuffer"); FAILED(r))
        return r;
    // The cast gives null for an implementation of the interface other than this one, whose fields
    // could not be copied.
    auto* source = dynamic_cast<SoundBuffer*>(original);
    if (source == nullptr || source->IsPrimary())
        return DSERR_INVALIDCALL;
    auto* copy = new (std::nothrow) SoundBuffer(mState, source->mFlags);
    if (copy == nullptr)
        return DSERR_OUTOFMEMORY;
    Mixer& mixer = TheMixer();
    // Held during the copying, so the settings taken over belong together.
    std::lock_guard<std::mutex> lock(mixer.mutex);
    copy->mFormat = source->mFormat;
    // The samples are shared and not copied. Cursor, playing state, notifications and 3-D
    // placement are not taken over: the duplicate starts stopped, at frame 0.
    copy->mSamples = source->mSamples;
    copy->mFrames = source->mFrames;
    copy->mVolume = source->mVolume;
    copy->mPan = source->mPan;
    copy->mFrequency = source->mFrequency;
    mixer.buffers.push_back(copy);
    *duplicate = copy;
    return DS_OK;
}

HRESULT SoundDevice::SetCooperativeLevel(HWND window, DWORD level)
{
    if (HRESULT r = EnterCall("DirectSound::SetCooperativeLevel", {level}); FAILED(r))
        return r;
    if (window == nullptr || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(TheMixer().mutex);
    // SetFormat on a primary buffer checks this level before it accepts a format.
    mState->cooperativeLevel = level;
    return DS_OK;
}

// A stable identifier from a device's name: two 64-bit FNV-1a hashes.
GUID GuidFromName(const std::string& name)
{
    uint64_t a = 0xCBF29CE484222325ull;
    // The same constant with its halves swapped, so the two hashes of one name differ.
    uint64_t b = 0x84222325CBF29CE4ull;
    // Bytes above 127 have to stay positive: a signed char would set the upper bits in the XOR.
    for (unsigned char c : name) {
        a = (a ^ c) * 0x100000001B3ull;
        b = (b ^ c) * 0x100000001B3ull;
    }
    GUID guid;
    // The first hash fills data1 to data3 from its top bits down, the second fills data4 with its
    // lowest byte first. Changing this order changes the GUID of every device, including any a
    // caller has stored.
    guid.data1 = uint32_t(a >> 32);
    guid.data2 = uint16_t(a >> 16);
    guid.data3 = uint16_t(a);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = uint8_t(b >> (8 * i));
    return guid;
}

} // namespace

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context)
{
    if (callback == nullptr)
        return DSERR_INVALIDPARAM;
    if (HRESULT r = EnterCall("DirectSoundEnumerateA"); FAILED(r))
        return r;
    // The default device comes first and has no GUID. A callback that returns FALSE ends the
    // enumeration, which still counts as success.
    if (callback(nullptr, "Primary Sound Driver", "", context) == FALSE)
        return DS_OK;
    for (const std::string& name : platform::ListSoundDevices()) {
        // A local, so the pointer is good only during the callback; a caller that wants the GUID
        // later has to copy it.
        GUID guid = GuidFromName(name);
        if (callback(&guid, name.c_str(), "quendril-mixer", context) == FALSE)
            break;
    }
    return DS_OK;
}

HRESULT DirectSoundCreate(const GUID* guid, IDirectSound** device, IUnknown* outer)
{
    if (device == nullptr || outer != nullptr)
        return DSERR_INVALIDPARAM;
    *device = nullptr;
    if (HRESULT r = EnterCall("DirectSoundCreate"); FAILED(r))
        return r;
    std::string name;
    if (guid != nullptr) {
        bool found = false;
        // A GUID cannot be turned back into a name, so the current devices are hashed again until
        // one matches. A device that has gone since the enumeration is not found.
        for (const std::string& candidate : platform::ListSoundDevices()) {
            if (GuidFromName(candidate) == *guid) {
                name = candidate;
                found = true;
                break;
            }
        }
        if (!found)
            return DSERR_NODRIVER;
    }
    auto* created = new (std::nothrow) SoundDevice;
    if (created == nullptr)
        return DSERR_OUTOFMEMORY;
    platform::AddClockListener(AdvanceSoundClock);
    {
        std::lock_guard<std::mutex> lock(gDeviceMutex);
        // Further devices share the output that is already open, so the name chosen here counts
        // only for the first.
        if (gOpenDevices++ == 0) {
            {
                // The driven clock counts its frames from the opening of the output.
                Mixer& mixer = TheMixer();
                // The device lock is taken before the mixer's, and code needing both must keep
                // that order. The inner lock ends before the output is opened, so an output that
                // starts mixing at once is not blocked.
                std::lock_guard<std::mutex> mixing(mixer.mutex);
                mixer.drivenMilliseconds = 0;
                mixer.drivenFrames = 0;
                // The next sound should not start under a gain left over from before the output
                // was closed.
                mixer.limiter.Reset();
            }
            platform::OpenSoundOutput(name);
        }
    }
    *device = created;
    return DS_OK;
}

namespace platform {

// Fills `out` with `frames` pairs of left and right samples and moves the buffers on by that much;
// silence is written when nothing plays.
void MixSound(int16_t* out, int frames)
{
    if (out == nullptr || frames <= 0)
        return;
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> lock(mixer.mutex);
    MixLocked(mixer, out, frames);
}

void SetSoundCapture(bool on)
{
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> lock(mixer.mutex);
    // While this is on, the driven clock mixes silence too, so a capture keeps its true length.
    // Switching it off discards whatever has not been taken.
    mixer.capture = on;
    if (!on)
        mixer.captured.clear();
}

std::vector<int16_t> TakeCapturedSound()
{
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> lock(mixer.mutex);
    std::vector<int16_t> frames;
    // The swap empties the mixer's list without copying under the lock, so each frame is handed
    // out once.
    frames.swap(mixer.captured);
    return frames;
}

int CountSoundBuffers(bool playingOnly)
{
    Mixer& mixer = TheMixer();
    std::lock_guard<std::mutex> lock(mixer.mutex);
    int count = 0;
    // Duplicates count one by one, although they share samples; primary buffers are not in this
    // list.
    for (const SoundBuffer* buffer : mixer.buffers)
        count += !playingOnly || buffer->mPlaying ? 1 : 0;
    return count;
}

} // namespace platform
