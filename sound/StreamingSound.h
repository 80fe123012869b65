// A long wave file played from disk through a looping buffer of about three seconds in 16
// segments, each refilled by a thread of the stream's own once the play cursor has passed it.
#pragma once

#include "platform/Threads.h"
#include "sound/Sound.h"
#include "sound/WaveFile.h"

class StreamingSound : public Sound {
public:
    StreamingSound();
    // Stops and joins the refill thread before anything is closed or freed.
    ~StreamingSound() override;

    // Only remembers the device, flags, name and path; the file is opened by the first Play.
    bool Create(const char* name, const char* folder, IDirectSound* device, bool lazy, uint32_t bufferFlags) override;
    void Release() override;
    // A stream that already plays returns true. After the end, the file starts again from its
    // first sample.
    bool Play(float volume, bool loop) override;
    bool Stop() override;

    bool Open();
    bool StartThread();
    bool FillBuffer();
    static DWORD ThreadProc(void* stream);

    IDirectSoundNotify* mNotify = nullptr;
    WaveFile mFile;
    WAVEFORMATEX mFormat;
    HANDLE mSegmentEvent = nullptr;
    HANDLE mStopEvent = nullptr;
    HANDLE mThread = nullptr;
    uint8_t mPlaying = 0;
    uint8_t mFinished = 0;
    uint8_t mOpened = 0;
    uint8_t mEndOfData = 0;
    uint32_t mBufferSize = 0;
    uint32_t mSegmentSize = 0;
    uint32_t mWriteOffset = 0;
    uint32_t mBufferSeconds = 3;
    uint32_t mBytesPlayed = 0;
    uint32_t mLastPlayPosition = 0;
    CRITICAL_SECTION mLock;
    uint8_t mStopped = 0;

private:
    // Reads sample data; a looping stream reads on from the first sample until `count` is met.
    int32_t ReadData(uint8_t* into, int32_t count);
    uint8_t Silence() const { return mFormat.wBitsPerSample == 8 ? 0x80 : 0; }
    // Tells the refill thread to end, waits for it outside the lock and closes its events.
    void EndThread();
    void CloseEvents();
};
