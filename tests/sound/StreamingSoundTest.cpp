// Streaming sounds: segments, the refill thread across the buffer's wrap, the end of the file.
#include "platform/SoundMixer.h"
#include "tests/sound/SoundWorld.h"

namespace sound_test {
namespace {

// Follows streamed files from disk through a buffer of about three seconds to the captured output.
// Stream creates a stream directly on the manager's device, while other tests go through the
// manager's Play and StartSound. Time passes only in Mix, so each test starts a sound, mixes past
// the point of interest and then compares frames. FileSamples supplies what should be heard,
// Matching finds where the output departs from it, and SilentFrom checks the rest. Buffer counts
// show whether a stopped or deleted stream has let go of its buffer.
class StreamingSoundTest : public SoundWorld {
protected:
    // The caller owns the stream and must let it go before the test ends, because TearDown drops
    // the manager whose device it uses. A failed Create is reported, but the object is still
    // returned.
    std::unique_ptr<StreamingSound> Stream(const char* name)
    {
        auto stream = std::make_unique<StreamingSound>();
        EXPECT_TRUE(stream->Create(name, (mRoot + "/sounds/").c_str(), Manager().mDevice, false, 0));
        return stream;
    }
    // The 16-bit samples of a wave file.
    std::vector<int16_t> FileSamples(const std::string& path)
    {
        WaveFile file;
        WAVEFORMATEX format;
        const int32_t size = file.OpenRead(path.c_str(), &format);
        // A negative size would become an enormous one as size_t, so it is raised to zero before
        // the allocation.
        std::vector<uint8_t> bytes(size_t(std::max(size, 0)));
        EXPECT_EQ(file.Read(bytes.data(), size), size);
        return Samples16(bytes);
    }
    // How far the captured left channel equals the samples, and whether only silence follows.
    static size_t Matching(const std::vector<int16_t>& frames, const std::vector<int16_t>& samples)
    {
        // Counts from the first frame to the first difference or to the end of the shorter input,
        // so the result is also the frame number where the output departs.
        size_t i = 0;
        while (i < samples.size() && 2 * i < frames.size() && frames[2 * i] == samples[i])
            ++i;
        return i;
    }
    // Checks both channels. It is also true when no frames are left at that point, so the caller
    // has to mix well beyond it for the answer to mean anything.
    static bool SilentFrom(const std::vector<int16_t>& frames, size_t frame)
    {
        for (size_t i = 2 * frame; i < frames.size(); ++i)
            if (frames[i] != 0)
                return false;
        return true;
    }
};

TEST_F(StreamingSoundTest, SegmentsAreASixteenthOfThreeSecondsInWholeFrames)
{
    struct Case {
        WAVEFORMATEX format;
        uint32_t segment;
        uint32_t buffer;
    };
    // Three seconds of 16-bit stereo are 264600 bytes; a sixteenth is 16537, raised to 16540 to
    // hold whole 4-byte frames. Mono gives 8268, already a multiple of 2, and 8-bit mono gives
    // 2067. The buffer is sixteen of these segments, not exactly three seconds: 16 * 16540 =
    // 264640.
    for (const Case& c : {Case{Pcm(22050, 16, 2), 16540, 264640}, Case{Pcm(22050, 16, 1), 8268, 132288},
                          Case{Pcm(11025, 8, 1), 2067, 33072}}) {
        WriteWave("segments.wav", c.format, Tone(c.format, 0.2, 300.0));
        auto stream = Stream("segments.wav");
        ASSERT_TRUE(stream->Play(100.0f, false));
        EXPECT_EQ(stream->mSegmentSize, c.segment);
        EXPECT_EQ(stream->mBufferSize, c.buffer);
    }
}

TEST_F(StreamingSoundTest, AShortFileEndsInSilenceAndStopsItself)
{
    struct Case {
        WAVEFORMATEX format;
        uint8_t sample; // each byte of the file (16-bit: both bytes)
        int heard;
        uint8_t silence;
    };
    // A constant byte makes the output predictable: 04 04 is the 16-bit sample 0x0404, and 8-bit
    // A0 lies 32 above the centre of 0x80, which becomes 32 * 256 = 0x2000. Silence differs as
    // well: zero bytes for 16-bit, but 0x80 for 8-bit.
    for (const Case& c : {Case{Pcm(22050, 16, 1), 0x04, 0x0404, 0x00}, Case{Pcm(11025, 8, 1), 0xA0, 0x2000, 0x80}}) {
        // Half a second of data, far less than the buffer holds, so the rest of the buffer must be
        // filled with silence.
        const size_t bytes = c.format.nAvgBytesPerSec / 2;
        WriteWave("short.wav", c.format, std::vector<uint8_t>(bytes, c.sample));
        auto stream = Stream("short.wav");
        ASSERT_TRUE(stream->Play(100.0f, false));
        const std::vector<int16_t> frames = Mix(3000);
        EXPECT_FALSE(stream->IsPlaying());
        // Frame 10000 lies shortly before the end of the sound at about frame 11025, and the
        // silence check starts at 11100, shortly after it.
        EXPECT_EQ(frames[2 * 10000], c.heard);
        EXPECT_TRUE(SilentFrom(frames, 11100));
        void* data = nullptr;
        DWORD size = 0;
        // Looks at the buffer itself, as the output alone would not show stale data behind the
        // stopping point. Every byte after the file's data has to be silence.
        ASSERT_EQ(stream->mBuffer->Lock(0, 0, &data, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        const auto* filled = static_cast<const uint8_t*>(data);
        size_t wrong = 0;
        for (size_t i = bytes; i < size; ++i)
            wrong += filled[i] != c.silence ? 1 : 0;
        EXPECT_EQ(wrong, 0u);
        stream->mBuffer->Unlock(data, size, nullptr, 0);
        EXPECT_EQ(platform::CountSoundBuffers(true), 0);
    }
}

TEST_F(StreamingSoundTest, ALongFileStreamsAcrossTheWrapStopsItselfAndPlaysAgainFromItsStart)
{
    CopyMade("long.wav");
    const std::vector<int16_t> samples = FileSamples(SoundPath("long.wav"));
    // 220500 samples at 22050 Hz are ten seconds, more than three times the buffer, so the play
    // position passes the wrap several times.
    ASSERT_EQ(samples.size(), 220500u);
    Sound* sound = Manager().Play("long.wav", 0, false, true, false);
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(Manager().StartSound(sound, 100.0f, false));
    // Ten seconds through a three-second buffer: the file's samples, but the last 256 bytes.
    const size_t kept = samples.size() - 128;
    // Two seconds more than the file lasts, which leaves room to see both the silence and the
    // stop.
    std::vector<int16_t> frames = Mix(12000);
    // Equality checks both sides: a bad refill would end the match earlier, and a later stop would
    // make it longer than 220372 samples.
    EXPECT_EQ(Matching(frames, samples), kept);
    EXPECT_TRUE(SilentFrom(frames, kept));
    EXPECT_FALSE(sound->IsPlaying());
    // Played again, the stream starts from the file's first sample.
    ASSERT_TRUE(sound->Play(100.0f, false));
    frames = Mix(12000);
    EXPECT_EQ(Matching(frames, samples), kept);
    EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(StreamingSoundTest, AFileWrittenToAPipeStopsAtItsRealEnd)
{
    // Its RIFF size says 2 GB; cut to the file, the end of the stream comes with the sound's.
    CopyMade("piped.wav");
    Sound* sound = Manager().Play("piped.wav", 0, false, true, false);
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(Manager().StartSound(sound, 100.0f, false));
    EXPECT_GT(Peak(Mix(1000)), 1000);
    // Five seconds have now been mixed in all, by which time the sound must have stopped by
    // itself.
    Mix(4000);
    EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(StreamingSoundTest, ALoopingStreamReadsOnFromTheStart)
{
    std::vector<uint8_t> ramp;
    // Each sample holds its own index, from 0 to 2204, so a lost, repeated or stale frame shows up
    // as a wrong number. The file lasts a tenth of a second, and one segment of 8268 bytes (4134
    // frames) reaches past its end.
    for (int i = 0; i < 2205; ++i) {
        ramp.push_back(uint8_t(i));
        ramp.push_back(uint8_t(i >> 8));
    }
    WriteWave("ramp.wav", Pcm(22050, 16, 1), ramp);
    auto stream = Stream("ramp.wav");
    ASSERT_TRUE(stream->Play(100.0f, true));
    // Longer than the buffer, so refilled data is heard too. The buffer's 66144 frames are no
    // multiple of 2205: after the first wrap the ramp must go on at 2199, whereas a buffer that
    // was not refilled would start again at 0.
    const std::vector<int16_t> frames = Mix(5000);
    size_t breaks = 0;
    for (size_t i = 0; i < frames.size() / 2; ++i)
        breaks += frames[2 * i] != int16_t(i % 2205) ? 1 : 0;
    EXPECT_EQ(breaks, 0u);
    EXPECT_TRUE(stream->IsPlaying());
}

TEST_F(StreamingSoundTest, DeletingAPlayingStreamEndsItsThreadFirst)
{
    CopyMade("long.wav");
    for (int round = 0; round < 5; ++round) {
        auto stream = Stream("long.wav");
        ASSERT_TRUE(stream->Play(100.0f, false));
        // The times from 1000 to 2200 ms delete the stream at different points within a segment,
        // which lasts about 187 ms.
        Mix(1000 + 300 * round);
        stream.reset();
        // The refill thread has let go of the buffer: nothing of the stream is left.
        EXPECT_EQ(platform::CountSoundBuffers(false), 0) << round;
    }
    // Stopped first, then released.
    auto stream = Stream("long.wav");
    ASSERT_TRUE(stream->Play(100.0f, false));
    Mix(500);
    EXPECT_TRUE(stream->Stop());
    // Stopping a stream that has already stopped counts as success, and Release must still work
    // afterwards.
    EXPECT_TRUE(stream->Stop());
    stream->Release();
    // The stream object still exists here, so it is Release, not the destructor, that has to give
    // up the buffer.
    EXPECT_EQ(platform::CountSoundBuffers(false), 0);
}

} // namespace
} // namespace sound_test
