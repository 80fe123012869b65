// Streaming sounds: the game thread and the refill thread share the buffer, the file and the
// counters under the stream's lock.
#include "sound/StreamingSound.h"

#include <algorithm>
#include <cstring>

namespace {

// The buffer is a ring of this many equal segments, and StartThread asks for one notification per
// segment plus one for the stop.
constexpr int kSegments = 16;
constexpr int32_t kSilencedTail = 256;

// Holds the stream's lock for a scope.
class Held {
public:
    explicit Held(CRITICAL_SECTION& lock) : mLock(lock) { EnterCriticalSection(&mLock); }
    ~Held() { LeaveCriticalSection(&mLock); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    CRITICAL_SECTION& mLock;
};

} // namespace

StreamingSound::StreamingSound()
{
    InitializeCriticalSection(&mLock);
}

// The thread must be gone before the lock is deleted, as it takes the lock on each turn of its
// loop.
StreamingSound::~StreamingSound()
{
    StreamingSound::Release();
    EndThread(); // also when it was never created: nothing to do then
    DeleteCriticalSection(&mLock);
}

// The folder and name are joined as they stand, so a folder has to end with its separator. The
// lazy argument is ignored, since opening always waits for the first Play.
bool StreamingSound::Create(const char* name, const char* folder, IDirectSound* device, bool, uint32_t bufferFlags)
{
    Release();
    if (!IsSafeName(name))
        return false;
    Held held(mLock);
    mDevice = device;
    mBufferFlags = bufferFlags;
    FileName path(folder != nullptr ? folder : "");
    path += name;
    mName = name;
    mPath = path;
    mCreated = 1;
    return true;
}

void StreamingSound::Release()
{
    if (mCreated == 0)
        return;
    // The thread is joined before the lock is taken for closing, so no refill can be reading the
    // file or writing to the buffer by then.
    EndThread();
    if (mPlaying != 0)
        Stop();
    Held held(mLock);
    mFile.Close();
    if (mNotify != nullptr) {
        mNotify->Release();
        mNotify = nullptr;
    }
    Sound::Release();
    mFinished = 0;
    mEndOfData = 0;
    mOpened = 0;
}

// Called with the lock held. Clearing the handles makes a second call harmless, and a thread that
// copies them afterwards gets a failing wait, which ends it.
void StreamingSound::CloseEvents()
{
    if (mSegmentEvent != nullptr)
        CloseHandle(mSegmentEvent);
    if (mStopEvent != nullptr)
        CloseHandle(mStopEvent);
    mSegmentEvent = nullptr;
    mStopEvent = nullptr;
}

// Must be called without the lock, or the wait below would never end. Taking the handle out of
// mThread under the lock means it is waited for and closed once.
void StreamingSound::EndThread()
{
    HANDLE thread = nullptr;
    {
        Held held(mLock);
        thread = mThread;
        mThread = nullptr;
        if (thread != nullptr) {
            // Set before the event is signalled, so that the woken thread finds it and leaves
            // instead of refilling. If the thread has already closed its events there is nothing
            // to signal, and it ends by itself.
            mFinished = 1;
            if (mStopEvent != nullptr)
                SetEvent(mStopEvent);
            else if (mSegmentEvent != nullptr)
                SetEvent(mSegmentEvent);
        }
    }
    if (thread != nullptr) {
        // Outside the lock: the thread takes it on its way out.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    Held held(mLock);
    CloseEvents();
    mFinished = 0;
}

// Joins the last thread, fills the whole buffer, starts a new thread and only then starts the
// buffer. The lock is held from the fill on, so the new thread cannot look at the stream before
// the counters are set. A stream already playing keeps its volume and loop setting.
bool StreamingSound::Play(float volume, bool loop)
{
    if (mPlaying != 0)
        return true;
    EndThread(); // the thread of the last play has ended or is ending
    Held held(mLock);
    mStopped = 0;
    mPlaying = 1;
    mLoop = loop ? 1 : 0; // the first fill already reads on when looping
    bool ready = false;
    if (mOpened == 0) {
        ready = Open();
    } else {
        // Played to the end before: from the first sample again.
        mEndOfData = 0;
        ready = mFile.Rewind() && FillBuffer();
    }
    if (!ready || !StartThread()) {
        mPlaying = 0;
        return false;
    }
    mBuffer->SetCurrentPosition(0);
    mLastPlayPosition = 0;
    mFinished = 0;
    mVolume = 100.0f;
    SetVolume(volume);
    // The buffer loops for one-shot streams too, because it is a ring; mLoop alone decides whether
    // the file starts again.
    mBuffer->Play(0, 0, DSBPLAY_LOOPING);
    mAge = 0.0f;
    return true;
}

// Stopping the buffer also sets off the stop notification, which wakes the refill thread so that
// it can end. The thread calls this as well when it finishes, and mStopped makes the later call do
// nothing.
bool StreamingSound::Stop()
{
    Held held(mLock);
    if (mStopped != 0)
        return true;
    mStopped = 1;
    const bool stopped = mBuffer != nullptr && SUCCEEDED(mBuffer->Stop());
    mPlaying = 0;
    return stopped;
}

bool StreamingSound::Open()
{
    // A file that could not be had is not opened again at every play.
    if (mWaves != nullptr && mWaves->IsUnreadable(mPath))
        return false;
    const int32_t size = mFile.OpenRead(mPath, &mFormat);
    if (size < 1) {
        mFile.Close();
        if (mWaves != nullptr)
            mWaves->MarkUnreadable(mPath);
        return false;
    }
    mByteSize = size;
    mFrequency = mFormat.nSamplesPerSec;
    mDuration = float(size) / float(mFormat.nAvgBytesPerSec);
    const uint32_t align = mFormat.nBlockAlign;
    // For 22050 Hz 16-bit stereo, 3 x 22050 x 4 / 16 gives 16537, rounded up to 16540 so that a
    // segment holds whole sample frames. The buffer is then 16 x 16540 = 264640 bytes, an exact
    // multiple, which lets the write offset wrap to 0.
    uint32_t segment = mBufferSeconds * mFormat.nSamplesPerSec * align / kSegments;
    segment = (segment + align - 1) / align * align;
    mSegmentSize = segment;
    mBufferSize = segment * kSegments;

    DSBUFFERDESC description;
    description.dwSize = kSoundBufferDescSize;
    // Without the position notify flag the buffer would not offer the notification interface asked
    // for below.
    description.dwFlags = DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                          DSBCAPS_GETCURRENTPOSITION2;
    description.dwBufferBytes = mBufferSize;
    description.lpwfxFormat = &mFormat;
    IDirectSoundBuffer* buffer = nullptr;
    if (mDevice == nullptr || FAILED(mDevice->CreateSoundBuffer(&description, &buffer, nullptr)) || buffer == nullptr) {
        mFile.Close();
        return false;
    }
    mBuffer = buffer;
    mEndOfData = 0;
    mWriteOffset = 0;
    void* notify = nullptr;
    if (FAILED(mBuffer->QueryInterface(IID_IDirectSoundNotify, &notify)) || notify == nullptr || !FillBuffer()) {
        if (notify != nullptr)
            static_cast<IDirectSoundNotify*>(notify)->Release();
        // Everything taken so far is given back and mOpened stays 0, so the next Play opens the
        // file afresh.
        mBuffer->Release();
        mBuffer = nullptr;
        mFile.Close();
        return false;
    }
    mNotify = static_cast<IDirectSoundNotify*>(notify);
    mFinished = 0;
    mOpened = 1;
    return true;
}

int32_t StreamingSound::ReadData(uint8_t* into, int32_t count)
{
    // A failed read counts as no bytes, so the result is never negative and can be used as an
    // offset.
    int32_t got = std::max(mFile.Read(into, count), 0);
    while (mLoop != 0 && got < count) {
        if (!mFile.Rewind())
            break;
        const int32_t more = mFile.Read(into + got, count - got);
        // Ends the loop when the file yields nothing after a rewind; otherwise it would spin for
        // ever. A short file is simply repeated: 10000 bytes fill 264640 with 26 passes and 4640
        // bytes more.
        if (more <= 0)
            break;
        got += more;
    }
    return got;
}

bool StreamingSound::FillBuffer()
{
    void* first = nullptr;
    DWORD firstBytes = 0;
    if (mBuffer == nullptr ||
        FAILED(mBuffer->Lock(0, mBufferSize, &first, &firstBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER)))
        return false;
    auto* bytes = static_cast<uint8_t*>(first);
    const int32_t read = ReadData(bytes, int32_t(firstBytes));
    if (read < int32_t(firstBytes)) {
        // The end is marked only when not even one segment was read. A longer file that still
        // falls short of the buffer is marked by the thread, whose next read comes up short.
        if (read < int32_t(mSegmentSize))
            mEndOfData = 1;
        std::memset(bytes + read, Silence(), firstBytes - DWORD(read));
    }
    mBuffer->Unlock(first, firstBytes, nullptr, 0);
    // The first refill goes to segment 0, which has been played when the first notification comes.
    mWriteOffset = 0;
    mBytesPlayed = 0;
    mLastPlayPosition = 0;
    return true;
}

bool StreamingSound::StartThread()
{
    // Both events reset themselves, so each signal wakes the thread once.
    mSegmentEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    mStopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (mSegmentEvent == nullptr || mStopEvent == nullptr || mNotify == nullptr) {
        CloseEvents();
        return false;
    }
    DSBPOSITIONNOTIFY positions[kSegments + 1];
    for (int k = 1; k < kSegments; ++k)
        positions[k - 1] = {mSegmentSize * DWORD(k), mSegmentEvent};
    // The last segment's end would be offset mBufferSize, which lies outside the buffer, so its
    // last byte is used. With segments of 16540 the offsets run 16540, 33080 and so on to 248100,
    // then 264639. DirectSound wants them ascending, with the stop entry last.
    positions[kSegments - 1] = {mBufferSize - 1, mSegmentEvent};
    positions[kSegments] = {DSBPN_OFFSETSTOP, mStopEvent};
    mThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    if (mThread == nullptr) {
        CloseEvents();
        return false;
    }
    // DirectSound accepts positions only while the buffer is stopped, which is why Play starts it
    // after this.
    if (FAILED(mNotify->SetNotificationPositions(kSegments + 1, positions))) {
        CloseEvents(); // the thread's wait fails and it ends by itself
        return false;
    }
    return true;
}

// Sleeps until a notification, then refills the one segment at mWriteOffset. A set mFinished,
// whether from EndThread or from the end of the data, is acted on at the next wake-up. The lock is
// held for each step but never during the wait, so the game thread can get in.
DWORD StreamingSound::ThreadProc(void* parameter)
{
    auto* stream = static_cast<StreamingSound*>(parameter);
    if (stream == nullptr)
        return 0;
    IDirectSoundBuffer* buffer = nullptr;
    {
        Held held(stream->mLock);
        if (stream->mCreated == 0 || stream->mBuffer == nullptr)
            return 0;
        buffer = stream->mBuffer;
        buffer->AddRef(); // the buffer outlives the thread
    }
    for (;;) {
        HANDLE events[2];
        {
            Held held(stream->mLock);
            // Copied afresh each turn, so that handles cleared by CloseEvents are seen.
            events[0] = stream->mSegmentEvent;
            events[1] = stream->mStopEvent;
        }
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (woken == WAIT_FAILED) {
            buffer->Release();
            return 1;
        }
        bool finished = false;
        {
            Held held(stream->mLock);
            finished = stream->mFinished != 0;
        }
        if (finished) {
            stream->Stop();
            buffer->Release();
            return 1;
        }
        Held held(stream->mLock);
        if (woken == WAIT_OBJECT_0 + 1) {
            stream->mFinished = 1;
            buffer->Stop();
            stream->CloseEvents(); // the next wait fails and the thread ends
            continue;
        }
        DWORD play = 0;
        buffer->GetCurrentPosition(&play, nullptr);
        const uint32_t last = stream->mLastPlayPosition;
        // Counts the bytes since the last wake-up, also across the buffer's end: from 264639 to
        // 16600 in a buffer of 264640 is 16600 + 264640 - 264639 = 16601. This holds while
        // wake-ups come less than one turn of the buffer apart.
        stream->mBytesPlayed += play >= last ? play - last : play + stream->mBufferSize - last;
        stream->mLastPlayPosition = play;

        const uint32_t segment = stream->mSegmentSize;
        void* first = nullptr;
        DWORD firstBytes = 0;
        // The offset is a multiple of the segment size, so the locked range never wraps and needs
        // no second part.
        const HRESULT locked = buffer->Lock(stream->mWriteOffset, segment, &first, &firstBytes, nullptr, nullptr, 0);
        if (FAILED(locked)) {
            buffer->Release();
            return DWORD(locked);
        }
        auto* bytes = static_cast<uint8_t*>(first);
        if (stream->mEndOfData == 0) {
            const int32_t read = stream->ReadData(bytes, int32_t(firstBytes));
            if (read < int32_t(firstBytes)) {
                // The last up to 256 bytes of the sound go silent as well.
                stream->mEndOfData = 1;
                // With 10000 bytes read, silence starts at 9744; with 256 or fewer it starts at 0.
                const int32_t from = read - std::min(read, kSilencedTail);
                std::memset(bytes + from, stream->Silence(), firstBytes - DWORD(from));
            }
            buffer->Unlock(first, firstBytes, nullptr, 0);
            stream->mWriteOffset = (stream->mWriteOffset + segment) % stream->mBufferSize;
        } else {
            // The ring keeps turning after the last data, so each segment passed is silenced or
            // its old samples would be heard again.
            std::memset(bytes, stream->Silence(), firstBytes);
            buffer->Unlock(first, firstBytes, nullptr, 0);
            // Done once the cursor has gone about as far as the file is long.
            const uint32_t riff = stream->mFile.GetRiffSize();
            const uint32_t played = stream->mBytesPlayed;
            // The first test allows the end one segment early: with a segment of 16540 and a size
            // of 100036, 83496 bytes played are enough. Its size check keeps the unsigned
            // subtraction from wrapping, and the second test covers files no longer than a
            // segment.
            if ((segment < riff && riff - segment <= played) || riff <= played)
                stream->mFinished = 1;
        }
    }
}
