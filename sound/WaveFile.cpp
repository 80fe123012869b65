// Wave files over mmio. Everything in them is outside input: chunk sizes are cut to what the
// file holds and only plain PCM is taken.
#include "sound/WaveFile.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/DebugLog.h"
#include "core/FileName.h"
#include "platform/Files.h"

namespace {

// Reads and writes PCM wave files through mmio, and caches their samples in memory. An open walks
// the chunks in file order (RIFF, format, data) and leaves the position at the first sample, where
// Read, Write and Rewind work; Close leaves the chunks in reverse order. CopyWaveFile joins a
// reader to a writer. WaveCache reads whole files through WaveFile, evicts by last use to stay
// within its byte limit, and remembers which paths were found and which could not be read.
constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFormat = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr int kFormatBytes = 16;

uint16_t Le16(const unsigned char* b)
{
    return uint16_t(b[0] | (b[1] << 8));
}
uint32_t Le32(const unsigned char* b)
{
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void PutLe16(unsigned char* b, uint16_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
void PutLe32(unsigned char* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * i));
}

bool IsPlainPcm(const WAVEFORMATEX& f)
{
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels < 1 || f.nChannels > 2)
        return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16)
        return false;
    if (f.nSamplesPerSec < 1 || f.nSamplesPerSec > 100000)
        return false;
    // The two derived fields must agree with the others: 16-bit stereo at 22050 samples a second
    // needs a block of 4 bytes and 88200 bytes a second.
    return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

void LogRefused(const char* path, const char* why)
{
    gDebugLog << "WaveFile: " << LogEscapedPath(path) << ": " << why << '\n';
    gDebugLog.Flush();
}

} // namespace

WaveFile::~WaveFile()
{
    // Also reached after an open that failed part-way, which leaves the handle set and both mode
    // flags at 0.
    if (mHandle != nullptr)
        mmioClose(mHandle, 0);
}

int32_t WaveFile::OpenRead(const char* path, WAVEFORMATEX* format)
{
    if (mReading != 0 || mWriting != 0 || path == nullptr || format == nullptr || mHandle != nullptr)
        return -1;
    char name[MAX_PATH];
    // A path of exactly MAX_PATH characters is refused too, since the terminating zero needs the
    // last place.
    if (std::strlen(path) >= sizeof(name))
        return -1;
    std::strcpy(name, path);
    mHandle = mmioOpenA(name, nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (mHandle == nullptr)
        return -1;
    mRiff = MMCKINFO{};
    mRiff.fccType = kWave;
    if (mmioDescend(mHandle, &mRiff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
        LogRefused(path, "no RIFF WAVE header");
        return -1;
    }
    const LONG fileSize = mmioSeek(mHandle, 0, SEEK_END);
    // Measuring the size moved the position to the end. The RIFF data begins with the 4-byte WAVE
    // type, so the first inner chunk is 4 bytes further on: at 12 when the RIFF header starts the
    // file.
    if (fileSize < 0 || mmioSeek(mHandle, LONG(mRiff.dwDataOffset + 4), SEEK_SET) < 0) {
        LogRefused(path, "cannot seek in the file");
        return -1;
    }
    // A writer that streams (a pipe) cannot know its sizes and declares huge ones.
    if (mRiff.cksize > DWORD(fileSize) - mRiff.dwDataOffset)
        mRiff.cksize = DWORD(fileSize) - mRiff.dwDataOffset;

    MMCKINFO chunk;
    chunk.ckid = kFormat;
    if (mmioDescend(mHandle, &chunk, &mRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        LogRefused(path, "no format record (the file is cut short?)");
        return -1;
    }
    unsigned char bytes[kFormatBytes];
    // A longer record is accepted: of 18 bytes the first 16 are read, and the ascend below skips
    // the rest.
    if (chunk.cksize < DWORD(kFormatBytes)) {
        LogRefused(path, "the format record is shorter than 16 bytes");
        return -1;
    }
    if (mmioRead(mHandle, reinterpret_cast<char*>(bytes), kFormatBytes) != kFormatBytes) {
        LogRefused(path, "the file ends inside its format record");
        return -1;
    }
    // The fields are put together from little-endian bytes at fixed offsets, so the layout of
    // WAVEFORMATEX in memory does not matter.
    WAVEFORMATEX read;
    read.wFormatTag = Le16(bytes);
    read.nChannels = Le16(bytes + 2);
    read.nSamplesPerSec = Le32(bytes + 4);
    read.nAvgBytesPerSec = Le32(bytes + 8);
    read.nBlockAlign = Le16(bytes + 12);
    read.wBitsPerSample = Le16(bytes + 14);
    read.cbSize = 0;
    if (!IsPlainPcm(read)) {
        LogRefused(path, "not 8- or 16-bit PCM of 1 or 2 channels with consistent sizes");
        return -1;
    }
    mData = MMCKINFO{};
    mData.ckid = kData;
    // Ascending goes to the end of the format chunk, whatever its length; the search for the data
    // chunk then passes over other chunks in between, but stays inside the RIFF chunk.
    if (mmioAscend(mHandle, &chunk, 0) != MMSYSERR_NOERROR ||
        mmioDescend(mHandle, &mData, &mRiff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        LogRefused(path, "no sample data (the file is cut short?)");
        return -1;
    }
    if (mData.cksize > DWORD(fileSize) - mData.dwDataOffset)
        mData.cksize = DWORD(fileSize) - mData.dwDataOffset;
    *format = read;
    mReading = 1;
    // This is the size after the cut to the file's end. It can be 0, which still counts as open;
    // CopyWaveFile and WaveCache::Read refuse that case themselves.
    return int32_t(mData.cksize);
}

int32_t WaveFile::OpenWrite(const char* path, const WAVEFORMATEX& format)
{
    if (mReading != 0 || mWriting != 0 || path == nullptr || mHandle != nullptr)
        return -1;
    char name[MAX_PATH];
    if (std::strlen(path) >= sizeof(name))
        return -1;
    std::strcpy(name, path);
    mHandle = mmioOpenA(name, nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
    if (mHandle == nullptr)
        return -1;
    mRiff = MMCKINFO{};
    mRiff.fccType = kWave;
    // The RIFF and data chunks are created with size 0, as their lengths are not known yet; the
    // ascends in Close fill them in.
    if (mmioCreateChunk(mHandle, &mRiff, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
        return -1;
    MMCKINFO chunk;
    chunk.ckid = kFormat;
    chunk.cksize = kFormatBytes;
    if (mmioCreateChunk(mHandle, &chunk, 0) != MMSYSERR_NOERROR)
        return -1;
    unsigned char bytes[kFormatBytes];
    PutLe16(bytes, format.wFormatTag);
    PutLe16(bytes + 2, format.nChannels);
    PutLe32(bytes + 4, format.nSamplesPerSec);
    PutLe32(bytes + 8, format.nAvgBytesPerSec);
    PutLe16(bytes + 12, format.nBlockAlign);
    PutLe16(bytes + 14, format.wBitsPerSample);
    if (mmioWrite(mHandle, reinterpret_cast<const char*>(bytes), kFormatBytes) != kFormatBytes ||
        mmioAscend(mHandle, &chunk, 0) != MMSYSERR_NOERROR)
        return -1;
    mData = MMCKINFO{};
    mData.ckid = kData;
    if (mmioCreateChunk(mHandle, &mData, 0) != MMSYSERR_NOERROR)
        return -1;
    // Set only once the data chunk is open, so Write cannot put samples in front of the headers.
    mWriting = 1;
    return 0;
}

int32_t WaveFile::Read(void* buffer, int32_t count)
{
    if (mReading == 0 || buffer == nullptr || count < 0)
        return -1;
    // Chunks after the samples (a LIST of tags) are not sound.
    const LONG at = mmioSeek(mHandle, 0, SEEK_CUR);
    if (at < 0)
        return -1;
    // Summed in 64 bits, so that offset plus size cannot wrap. With data at 44 and a size of 1000
    // the end is 1044; at position 1000 a request for 256 bytes gets 44, and from the end on it
    // gets 0.
    const int64_t end = int64_t(mData.dwDataOffset) + mData.cksize;
    const int64_t left = end > at ? end - at : 0;
    return mmioRead(mHandle, static_cast<char*>(buffer), LONG(count < left ? count : left));
}

int32_t WaveFile::Write(const void* buffer, int32_t count)
{
    if (mWriting == 0 || buffer == nullptr || count < 0)
        return -1;
    return mmioWrite(mHandle, static_cast<const char*>(buffer), count);
}

bool WaveFile::Rewind()
{
    return mReading != 0 && mmioSeek(mHandle, LONG(mData.dwDataOffset), SEEK_SET) >= 0;
}

bool WaveFile::Close()
{
    if (mHandle == nullptr)
        return false;
    mReading = 0;
    mWriting = 0;
    // The inner chunk is left before the outer one, so that the RIFF size covers the finished data
    // chunk. Each call stands left of the &&, so an earlier failure does not stop the later steps
    // and the handle is closed in any case.
    bool ok = mmioAscend(mHandle, &mData, 0) == MMSYSERR_NOERROR;
    ok = mmioAscend(mHandle, &mRiff, 0) == MMSYSERR_NOERROR && ok;
    ok = mmioClose(mHandle, 0) == MMSYSERR_NOERROR && ok;
    mHandle = nullptr;
    return ok;
}

bool CopyWaveFile(const char* destination, const char* source)
{
    WaveFile in;
    WAVEFORMATEX format;
    // The source is opened first: when it is unusable or has no samples, the destination is never
    // created.
    const int32_t size = in.OpenRead(source, &format);
    if (size < 1)
        return false;
    WaveFile out;
    if (out.OpenWrite(destination, format) != 0)
        return false;
    char piece[256];
    int32_t copied = 0;
    bool ok = true;
    while (copied < size) {
        // 600 bytes go over in pieces of 256, 256 and 88.
        const int32_t want = size - copied < int32_t(sizeof(piece)) ? size - copied : int32_t(sizeof(piece));
        const int32_t got = in.Read(piece, want);
        // An early end leaves ok true, but the copy still fails, because copied stays below size.
        if (got < 1)
            break;
        if (out.Write(piece, got) < got) {
            ok = false;
            break;
        }
        copied += got;
    }
    ok = in.Close() && ok;
    ok = out.Close() && ok;
    return ok && copied == size;
}

// ---- WaveCache ----

bool WaveCache::Read(const char* path, Wave& wave)
{
    WaveFile file;
    const int32_t size = file.OpenRead(path, &wave.format);
    if (size < 1)
        return false;
    wave.samples.resize(size_t(size));
    // A short read fails the whole file, so the cache does not keep partly filled samples.
    if (file.Read(wave.samples.data(), size) != size)
        return false;
    file.Close();
    return true;
}

const WaveCache::Wave* WaveCache::Get(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const auto found = mWaves.find(path); found != mWaves.end()) {
        // Uses are numbered by a counter, not by time; the lowest number marks the entry that
        // MakeRoom drops first.
        found->second.lastUse = ++mUses;
        return &found->second;
    }
    if (IsUnreadable(path))
        return nullptr;
    Wave wave;
    if (!Read(path, wave)) {
        MarkUnreadable(path);
        return nullptr;
    }
    wave.lastUse = ++mUses;
    // Tested before MakeRoom, which would otherwise empty the cache for a file that cannot fit.
    // The wave in mUnkept is not counted in mBytes, and the next oversized file replaces it.
    if (wave.samples.size() > mByteLimit) {
        mUnkept = std::move(wave);
        return &mUnkept;
    }
    MakeRoom(wave.samples.size());
    // Counted before the move below, which takes the samples out of the local wave.
    mBytes += wave.samples.size();
    // The path was not found above, so this inserts. Map entries stay in place when others come
    // and go, so the pointer holds until this entry is evicted or the cache is cleared.
    return &mWaves.emplace(path, std::move(wave)).first->second;
}

void WaveCache::MakeRoom(size_t bytes)
{
    // With a limit of 8 MB, 6 MB held and 3 MB to come, entries go until at most 5 MB are left. An
    // empty map ends the loop as well.
    while (!mWaves.empty() && mBytes + bytes > mByteLimit) {
        auto oldest = mWaves.begin();
        for (auto it = mWaves.begin(); it != mWaves.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        // The size is taken off while the entry still exists; after the erase it could not be
        // read.
        mBytes -= oldest->second.samples.size();
        mWaves.erase(oldest);
    }
}

bool WaveCache::Exists(const char* path)
{
    if (path == nullptr || IsUnreadable(path))
        return false;
    // Held samples answer without touching the disk, even after ForgetFound has emptied mFound.
    if (Holds(path) || mFound.find(std::string_view(path)) != mFound.end())
        return true;
    if (!FileName(path).Exists()) {
        MarkUnreadable(path);
        return false;
    }
    mFound.emplace(path);
    return true;
}

bool WaveCache::IsUnreadable(const char* path) const
{
    return path != nullptr && mUnreadable.find(std::string_view(path)) != mUnreadable.end();
}

void WaveCache::MarkUnreadable(const char* path)
{
    // A sound is played again and again: what cannot be had is said once, not at every play.
    if (path == nullptr || !mUnreadable.emplace(path).second)
        return;
    gDebugLog << "Sound: cannot read " << LogEscapedPath(path) << '\n';
    gDebugLog.Flush();
    // A file looked for and not there was never opened: listed here as one that could not be.
    platform::NoteOpenFailure(path);
}

void WaveCache::ForgetFound()
{
    mFound.clear();
    // Without this, Get and Exists would go on refusing a file that has appeared since.
    mUnreadable.clear();
}

void WaveCache::Clear()
{
    // Pointers handed out by Get end here, including one to mUnkept.
    mWaves.clear();
    ForgetFound();
    mUnkept = Wave();
    mBytes = 0;
}
