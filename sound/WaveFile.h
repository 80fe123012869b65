// RIFF WAVE files read and written through the multimedia file calls, and the file copy that
// unloaded sounds are reloaded from.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// The sample data and format of wave files by path, read once: a battle plays the same few files
// over and over, and an instance that is made or reloaded takes its samples from here instead of
// the disk. Bounded in bytes; the least recently used files go first. A file is taken to stay as it
// was read while the cache holds it.
class WaveCache {
public:
    static constexpr size_t kDefaultByteLimit = size_t(8) << 20;

    struct Wave {
        WAVEFORMATEX format;
        std::vector<uint8_t> samples;
        uint64_t lastUse = 0;
    };

    explicit WaveCache(size_t byteLimit = kDefaultByteLimit) : mByteLimit(byteLimit) {}

    // The whole of a file's sample data as WaveFile reads it; false when it cannot be had.
    static bool Read(const char* path, Wave& wave);

    // The file's samples, read on the first call: null when the file cannot be read as WaveFile
    // reads it (it is then marked unreadable and not opened again). A file larger than the limit is
    // read but not kept: the pointer holds until the next call.
    const Wave* Get(const char* path);
    // Whether the file's samples are held (a file read is taken to be there still).
    bool Holds(const char* path) const { return Find(path) != nullptr; }
    // The file's samples when they are held, else null; not a use of them.
    const Wave* Find(const char* path) const
    {
        if (path == nullptr)
            return nullptr;
        const auto found = mWaves.find(path);
        return found != mWaves.end() ? &found->second : nullptr;
    }
    // Whether the file is there: held, or found here before (a file found is taken to be there
    // still, as a file read is), else looked for on disk and remembered either way: a file not
    // found is marked unreadable.
    bool Exists(const char* path);
    // Whether the file was not found, or was found but could not be read as a wave file (a named
    // pipe, a folder, a file cut short): it is not looked for again until the files found are
    // forgotten.
    bool IsUnreadable(const char* path) const;
    // Notes a file that cannot be had, the first time only: a line in the log, and the name in
    // the list of files that could not be opened.
    void MarkUnreadable(const char* path);
    // Forgets the files found and those that could not be had, not the samples held: they are
    // looked for on disk again.
    void ForgetFound();
    // Drops the samples and forgets the files found and those that could not be had.
    void Clear();
    size_t GetBytes() const { return mBytes; }
    int GetCount() const { return int(mWaves.size()); }

private:
    void MakeRoom(size_t bytes);

    std::map<std::string, Wave, std::less<>> mWaves;
    std::set<std::string, std::less<>> mFound;
    std::set<std::string, std::less<>> mUnreadable;
    Wave mUnkept;
    size_t mBytes = 0;
    size_t mByteLimit = kDefaultByteLimit;
    uint64_t mUses = 0;
};
