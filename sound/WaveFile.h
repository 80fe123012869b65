// RIFF WAVE files read and written through the multimedia file calls, and the file copy that
// unloaded sounds are reloaded from.
#pragma once

#include <cstdint>

#include "platform/DirectSound.h"
#include "platform/Mmio.h"

class WaveFile {
public:
    WaveFile() = default;
    // Closes a file that is still open, without writing chunk sizes.
    virtual ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    // Opens a PCM file (1-2 channels, 8 or 16 bits, 1 to 100,000 samples a second, consistent
    // sizes) at its first sample: the size of the sample data present, or -1. A format refused
    // is logged with the file's name.
    int32_t OpenRead(const char* path, WAVEFORMATEX* format);
    // 0, or -1.
    int32_t OpenWrite(const char* path, const WAVEFORMATEX& format);
    // Bytes read (never past the sample data), or -1 when not open for reading.
    int32_t Read(void* buffer, int32_t count);
    // Bytes written, or -1 when not open for writing.
    int32_t Write(const void* buffer, int32_t count);
    // Back to the first sample; false when not open for reading.
    bool Rewind();
    // Leaves the chunks (writing their sizes) and closes; false when a step failed.
    bool Close();

    bool IsReading() const { return mReading != 0; }
    // The RIFF chunk's size field (the file size less 8), cut to the bytes the file has.
    uint32_t GetRiffSize() const { return mRiff.cksize; }

private:
    HMMIO mHandle = nullptr;
    MMCKINFO mData;
    MMCKINFO mRiff;
    uint8_t mReading = 0;
    uint8_t mWriting = 0;
};

// Copies the sample data of a wave file into a new one of the same format, in pieces of at most
// 256 bytes; true only when every byte was copied and both files closed cleanly.
bool CopyWaveFile(const char* destination, const char* source);
