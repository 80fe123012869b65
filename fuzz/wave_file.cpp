// Wave files over any bytes: opening, reading to the end and copying must stay inside the file,
// and a copy read back must give the same format and samples.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/WaveFile.h"

namespace {

// The process id keeps fuzzing processes that run side by side from writing over each other's
// files.
std::string TemporaryPath(const char* what)
{
    return "/tmp/quendril-fuzz-wave-" + std::to_string(getpid()) + "-" + what + ".wav";
}

// Reads until Read gives 0. The total must equal the size that OpenRead announced, so a short read
// and an overlong one both abort.
std::vector<uint8_t> ReadWave(WaveFile& file, int32_t size)
{
    std::vector<uint8_t> samples;
    // An odd size, so a full read of 16-bit samples ends in the middle of a sample.
    uint8_t piece[333];
    for (;;) {
        const int32_t got = file.Read(piece, int32_t(sizeof(piece)));
        if (got < 0)
            std::abort();
        if (got == 0)
            break;
        samples.insert(samples.end(), piece, piece + got);
    }
    if (samples.size() != size_t(size))
        std::abort();
    return samples;
}

// Compared field by field; a difference in cbSize alone still counts as the same format.
bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b)
{
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string source = TemporaryPath("in");
    static const std::string copy = TemporaryPath("copy");
    // The static's initialiser runs once, so one handler is registered per process and not one per
    // input. It is registered after both strings are built and so runs before they are destroyed.
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::remove(source.c_str());
            std::remove(copy.c_str());
        });
        return true;
    }();
    (void)removedAtExit;
    std::FILE* out = std::fopen(source.c_str(), "wb");
    if (out == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    WaveFile file;
    WAVEFORMATEX format;
    const int32_t bytes = file.OpenRead(source.c_str(), &format);
    if (bytes < 0)
        return 0;
    if (size_t(bytes) > size)
        std::abort();
    const std::vector<uint8_t> samples = ReadWave(file, bytes);
    file.Close();
    if (!CopyWaveFile(copy.c_str(), source.c_str())) {
        // A failed copy is accepted for a wave without samples.
        if (bytes > 0)
            std::abort();
        return 0;
    }
    WaveFile again;
    WAVEFORMATEX copied;
    // ReadWave is reached only when size and format agree, and it makes its own check of the
    // total.
    if (again.OpenRead(copy.c_str(), &copied) != bytes || !SameFormat(format, copied) ||
        ReadWave(again, bytes) != samples)
        std::abort();
    return 0;
}
