// Wave files: the real ones sox and espeak-ng write, chunk layouts made here, and the copy.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "sound/Sound.h"
#include "tests/sound/SoundWorld.h"
#include "tests/support/OutsideNames.h"

namespace sound_test {
namespace {

// Builds the value low byte first by shifting, so the result doesn't depend on the byte order of
// the machine: 1036 is 0x40C and gives 0C 04 00 00.
std::string Le32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = char(value >> (8 * i));
    return bytes;
}
// Keeps the two low bytes of the 32-bit form, which come first: 16 gives 10 00.
std::string Le16(uint16_t value)
{
    return Le32(value).substr(0, 2);
}

// The id must hold four characters, so "fmt " needs its space. A declared size of 0xFFFFFFFF means
// the body's real size; another value lets a case lie about the length.
std::string Chunk(const char* id, const std::string& body, uint32_t declared = 0xFFFFFFFFu)
{
    std::string chunk = std::string(id, 4) + Le32(declared != 0xFFFFFFFFu ? declared : uint32_t(body.size())) + body;
    // RIFF chunks start at even offsets. The padding byte isn't counted in the size: "INFOabc"
    // declares 7 but takes 8, and a reader that forgets this misses the next chunk by one byte.
    if (body.size() % 2 != 0)
        chunk += '\0';
    return chunk;
}

// The size covers the form name and the chunks but not the eight bytes before them. A 24-byte
// format chunk and a 108-byte data chunk give 4 + 132 = 136 in a file of 144 bytes.
std::string Riff(const char* form, const std::string& chunks, uint32_t declared = 0xFFFFFFFFu)
{
    return "RIFF" + Le32(declared != 0xFFFFFFFFu ? declared : uint32_t(4 + chunks.size())) + std::string(form, 4) +
           chunks;
}

// Without extra the record is 16 bytes. Nothing is derived or checked here: the caller passes
// average and align itself, so a case can make them disagree with the rate.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t average, uint16_t align, uint16_t bits,
                const std::string& extra = "")
{
    return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(average) + Le16(align) + Le16(bits) + extra);
}

class WaveFileTest : public SoundWorld {
protected:
    // The unnamed stream is destroyed at the end of its statement, so the bytes are on disk and
    // the file is closed before the path is returned.
    std::string Put(const std::string& name, const std::string& bytes)
    {
        std::ofstream(SoundPath(name), std::ios::binary) << bytes;
        return SoundPath(name);
    }
};

TEST_F(WaveFileTest, RealFilesOpenWithTheirFormatOrAreRefused)
{
    struct Case {
        const char* name;
        int32_t size; // -1: refused
        WORD channels;
        DWORD rate;
        WORD bits;
    };
    const std::string made = QUENDRIL_SOUND_FIXTURES;
    // Sizes are bytes of samples: 441000 at 44100 bytes a second is ten seconds. The 44 subtracted
    // below is 12 bytes of RIFF header, 24 of format chunk and 8 of data header.
    const Case cases[] = {
        {"tone.wav", 22050, 1, 22050, 16},
        {"tone8.wav", 11024, 2, 11025, 8},
        {"long.wav", 441000, 1, 22050, 16},
        {"speech.wav", int32_t(std::filesystem::file_size(made + "/speech.wav") - 44), 1, 22050, 16},
        // Declares 0x7FFFF000 bytes: cut to what the file holds.
        {"piped.wav", int32_t(std::filesystem::file_size(made + "/piped.wav") - 44), 1, 22050, 16},
        {"deep.wav", -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string path = made + "/" + c.name;
        WaveFile file;
        WAVEFORMATEX format;
        EXPECT_EQ(file.OpenRead(path.c_str(), &format), c.size) << c.name;
        if (c.size < 0) {
            EXPECT_TRUE(Logged(path)) << c.name;
            continue;
        }
        EXPECT_EQ(format.nChannels, c.channels) << c.name;
        EXPECT_EQ(format.nSamplesPerSec, c.rate) << c.name;
        EXPECT_EQ(format.wBitsPerSample, c.bits) << c.name;
        EXPECT_EQ(format.cbSize, 0) << c.name;
        // The expected size comes from the file on disk, for piped.wav too, although that one
        // declares far more.
        EXPECT_EQ(file.GetRiffSize(), uint32_t(std::filesystem::file_size(path) - 8)) << c.name;
        // The 100 spare bytes would let a read that runs past the samples show up as too large a
        // count.
        std::vector<uint8_t> all(size_t(c.size) + 100);
        EXPECT_EQ(file.Read(all.data(), int32_t(all.size())), c.size) << c.name;
        EXPECT_TRUE(file.Close()) << c.name;
    }
}

// A sound in a folder from outside: the lines that name it name it escaped, as the system names it.
TEST_F(WaveFileTest, SoundsFromOutsideAreNamedEscaped)
{
    // The folder has to exist first, because opening an output stream creates no folders.
    std::filesystem::create_directories(SoundPath(testsupport::kHostileName));
    // The path goes in with backslashes, while the expected lines have forward slashes.
    const std::string outside = mRoot + "/sounds\\" + testsupport::kHostileName;
    const std::string shown = mRoot + "/sounds/" + testsupport::kHostileNameEscaped;
    Put(std::string(testsupport::kHostileName) + "/junk.wav", "not a wave");
    WaveCache cache;
    WaveFile file;
    WAVEFORMATEX format;
    // The steps hold references to the locals above and run only inside the call at the end, while
    // those locals still live.
    const struct {
        const char* what;
        std::function<void()> step;
        std::string line;
    } cases[] = {
        {"a file that is no wave", [&] { file.OpenRead((outside + "\\junk.wav").c_str(), &format); },
         "WaveFile: " + shown + "/junk.wav: no RIFF WAVE header\n"},
        {"a file that cannot be read", [&] { cache.Get((outside + "\\absent.wav").c_str()); },
         "Sound: cannot read " + shown + "/absent.wav\n"},
        {"a name that climbs out",
         [&] { Sound::IsSafeName((std::string("..\\") + testsupport::kHostileName).c_str()); },
         std::string("Sound: refusing the name ../") + testsupport::kHostileNameEscaped +
             ": not a relative path inside the sound folder\n"},
    };
    testsupport::ExpectEachNamedEscaped(cases, mLog);
}

TEST_F(WaveFileTest, ChunkLayoutsAndFormatsAreCheckedOnOpening)
{
    // A consistent format: one 16-bit channel makes 2 bytes a frame, and 22050 * 2 = 44100 bytes a
    // second.
    const std::string pcm = Fmt(1, 1, 22050, 44100, 2, 16);
    const std::string data = Chunk("data", std::string(100, 'x'));
    struct Case {
        const char* what;
        std::string bytes;
        int32_t size;
        const char* logged; // what a refusal says, or null
    };
    // The format cases mostly break one rule and keep the sums right: rate 100001 comes with
    // 200002 bytes a second, so only the rate can be at fault. The cuts are counted from the
    // start: 30 bytes leave 10 of the 16 format bytes, and 40 leave the data chunk's id without
    // its size.
    const Case cases[] = {
        {"plain", Riff("WAVE", pcm + data), 100, nullptr},
        {"LIST between", Riff("WAVE", pcm + Chunk("LIST", "INFOabcd") + data), 100, nullptr},
        {"odd LIST between", Riff("WAVE", pcm + Chunk("LIST", "INFOabc") + data), 100, nullptr},
        {"18-byte format", Riff("WAVE", Fmt(1, 1, 22050, 44100, 2, 16, Le16(0)) + data), 100, nullptr},
        {"data longer than the file", Riff("WAVE", pcm + Chunk("data", std::string(100, 'x'), 5000)), 100, nullptr},
        {"not WAVE", Riff("AVI ", pcm + data), -1, "no RIFF WAVE header"},
        {"no format", Riff("WAVE", data), -1, "no format record"},
        {"no data", Riff("WAVE", pcm), -1, "no sample data"},
        {"cut short", "RIFF", -1, "no RIFF WAVE header"},
        {"cut in the format", Riff("WAVE", pcm).substr(0, 30), -1, "inside its format record"},
        {"cut in the data header", Riff("WAVE", pcm + data).substr(0, 40), -1, "no sample data"},
        {"short format", Riff("WAVE", Chunk("fmt ", std::string(14, '\x01')) + data), -1, "shorter than 16"},
        {"align 0", Riff("WAVE", Fmt(1, 1, 22050, 0, 0, 16) + data), -1, "PCM"},
        {"rate 0", Riff("WAVE", Fmt(1, 1, 0, 0, 2, 16) + data), -1, "PCM"},
        {"rate 100001", Riff("WAVE", Fmt(1, 1, 100001, 200002, 2, 16) + data), -1, "PCM"},
        {"bytes a second wrong", Riff("WAVE", Fmt(1, 1, 22050, 22050, 2, 16) + data), -1, "PCM"},
        {"extensible", Riff("WAVE", Fmt(0xFFFE, 1, 22050, 44100, 2, 16) + data), -1, "PCM"},
        {"3 channels", Riff("WAVE", Fmt(1, 3, 22050, 132300, 6, 16) + data), -1, "PCM"},
        {"24 bits", Riff("WAVE", Fmt(1, 1, 22050, 66150, 3, 24) + data), -1, "PCM"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = Put("case" + std::to_string(index++) + ".wav", c.bytes);
        // An earlier refusal's line would otherwise make an accepted case look as if it had logged
        // something.
        mLog.clear();
        WaveFile file;
        WAVEFORMATEX format;
        EXPECT_EQ(file.OpenRead(path.c_str(), &format), c.size) << c.what;
        // Every refusal says why.
        EXPECT_EQ(mLog.empty(), c.size >= 0) << c.what;
        if (c.logged != nullptr) {
            EXPECT_TRUE(Logged(c.logged)) << c.what;
            EXPECT_TRUE(Logged(path)) << c.what;
        }
    }
}

TEST_F(WaveFileTest, ReadingStopsAtTheEndOfTheSamples)
{
    // The LIST chunk lies right behind the ten samples, so a read bounded only by the file's end
    // would return its bytes too.
    const std::string path =
        Put("tagged.wav", Riff("WAVE", Fmt(1, 1, 22050, 44100, 2, 16) + Chunk("data", std::string(10, 's')) +
                                           Chunk("LIST", "INFOtags")));
    WaveFile file;
    WAVEFORMATEX format;
    char bytes[64];
    EXPECT_EQ(file.Read(bytes, 4), -1); // not open
    EXPECT_EQ(file.Write(bytes, 4), -1);
    ASSERT_EQ(file.OpenRead(path.c_str(), &format), 10);
    // The refused second opening must leave the first one usable: the next read still gets all ten
    // bytes.
    EXPECT_EQ(file.OpenRead(path.c_str(), &format), -1); // open already
    EXPECT_EQ(file.Read(bytes, 64), 10);
    // The end of the samples is 0, distinct from the -1 of a file that isn't open.
    EXPECT_EQ(file.Read(bytes, 64), 0);
    // Rewinding leads to the first sample, not the start of the file, or the next three bytes
    // would be "RIF".
    EXPECT_TRUE(file.Rewind());
    EXPECT_EQ(file.Read(bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), "sss");
    EXPECT_EQ(file.Write(bytes, 4), -1);
}

TEST_F(WaveFileTest, ACopyGoesIn256BytePiecesWithItsSizesRight)
{
    std::vector<uint8_t> samples(1000);
    // The values wrap at 256: sample 37 is 259 and is stored as 3. A varying pattern shows bytes
    // that were shifted or lost.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7);
    WriteWave("source.wav", Pcm(11025, 8, 1), samples);
    // Recording starts after the source is written, so that only the copy's own writes are
    // counted.
    platform::SetCallRecording(true);
    platform::ClearRecordedCalls();
    ASSERT_TRUE(CopyWaveFile(SoundPath("copy.wav").c_str(), SoundPath("source.wav").c_str()));
    platform::SetCallRecording(false);
    // First the 16-byte format record, then the samples: 1000 = 3 * 256 + 232.
    EXPECT_EQ(Calls("mmioWrite"), (std::vector<std::string>{"16", "256", "256", "256", "232"}));
    std::ifstream in(SoundPath("copy.wav"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 44 bytes of headers and 1000 samples; the RIFF size below is 8 less.
    ASSERT_EQ(bytes.size(), 1044u);
    EXPECT_EQ(bytes.substr(4, 4), Le32(1036)); // RIFF size
    EXPECT_EQ(bytes.substr(36, 8), "data" + Le32(1000));
    EXPECT_EQ(bytes.substr(44), std::string(samples.begin(), samples.end()));
    // No source, or no samples: nothing is copied.
    EXPECT_FALSE(CopyWaveFile(SoundPath("none.wav").c_str(), SoundPath("missing.wav").c_str()));
    WriteWave("empty.wav", Pcm(11025, 8, 1), {});
    EXPECT_FALSE(CopyWaveFile(SoundPath("none.wav").c_str(), SoundPath("empty.wav").c_str()));
}

} // namespace
} // namespace sound_test
