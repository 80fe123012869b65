// The sound device over our mixer: gains, pan, rate, 3-D distance and direction, loops,
// notifications, locks and the device list, on frames captured under the driven clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/MathConstants.h"
#include "platform/DirectSound.h"
#include "platform/SoundMixer.h"
#include "platform/Threads.h"
#include "platform/Time.h"

namespace {

// Builds a format whose block align and byte rate follow from the other three values, so a case
// can break just one thing at a time. 16-bit stereo at 22050 gives an align of 4 and 88200 bytes a
// second.
WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels)
{
    const WORD align = WORD(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// 16-bit samples as bytes.
std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = uint8_t(samples[i]);
        // The low byte goes first. The sample is made unsigned before the shift so that a negative
        // one yields its plain high byte: -2000 is 0xF830 and is stored as 0x30, 0xF8.
        bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    return bytes;
}

// The length is cut down to whole samples. A tone loops without a jump only when hertz times
// seconds is a whole number, as with 440 Hz over 1 s.
std::vector<int16_t> Sine(DWORD rate, double hertz, double seconds, double amplitude = 16000.0)
{
    std::vector<int16_t> samples(size_t(rate * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::lround(amplitude * std::sin(2.0 * kPiDouble * hertz * double(i) / rate)));
    return samples;
}

// Frequency of one channel of captured frames, from its rising zero crossings.
double Frequency(const std::vector<int16_t>& frames, int channel)
{
    // The first crossing only opens the measured span and is not counted, so crossings is the
    // number of whole periods between first and last. Crossings at frames 50, 100 and 150 give 2
    // periods in 100 frames, which is 441 Hz at a mix rate of 22050. Fewer than two crossings give
    // 0.
    int first = -1;
    int last = -1;
    int crossings = 0;
    // Frames are interleaved left and right, so a step of 2 stays on one channel; starting at the
    // second frame keeps i - 2 inside the vector.
    for (size_t i = 2 + size_t(channel); i < frames.size(); i += 2) {
        // Zero counts as the upper side, so a wave that lands exactly on zero is still counted
        // once.
        if (frames[i - 2] < 0 && frames[i] >= 0) {
            const int frame = int(i / 2);
            if (first < 0)
                first = frame;
            else
                ++crossings;
            last = frame;
        }
    }
    return crossings > 0 ? double(crossings) * platform::kMixRate / double(last - first) : 0.0;
}

int Peak(const std::vector<int16_t>& frames, int channel)
{
    int peak = 0;
    for (size_t i = size_t(channel); i < frames.size(); i += 2)
        peak = std::max(peak, std::abs(int(frames[i])));
    // The sample is widened to int before abs, so -32768 gives 32768 and does not overflow.
    return peak;
}

// Runs each test on a device whose time moves only when the test advances the clock. The fixture
// owns the device, every buffer in mBuffers and every interface in mParts, and releases them in
// TearDown even when an ASSERT ends a test early.
class SoundMixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driven clock and the capture are switched on before the device is created, so the
        // device has them from its start.
        platform::UseManualClock(true);
        platform::SetSoundCapture(true);
        ASSERT_EQ(DirectSoundCreate(nullptr, &mDevice, nullptr), DS_OK);
        // The window handle is only a non-null value; no window is made for it.
        ASSERT_EQ(mDevice->SetCooperativeLevel(reinterpret_cast<HWND>(1), DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override
    {
        // Interfaces go first, then the buffers they came from, then the device. The global
        // switches are put back last, once nothing made by the test is left, so that the next test
        // starts from the defaults.
        ReleaseParts();
        for (IDirectSoundBuffer* buffer : mBuffers)
            buffer->Release();
        mBuffers.clear();
        if (mDevice != nullptr)
            mDevice->Release();
        platform::SetSoundCapture(false);
        platform::UseManualClock(false);
        platform::ClearSoundDeviceList();
    }

    // Creates a buffer exactly as long as the bytes, fills it and keeps it for TearDown, so
    // callers must not release it. A failed creation is reported and returns null.
    IDirectSoundBuffer* Make(DWORD flags, const WAVEFORMATEX& format, const std::vector<uint8_t>& bytes)
    {
        // The description takes a pointer to a format that is not const, hence the local copy.
        WAVEFORMATEX copy = format;
        DSBUFFERDESC description{kSoundBufferDescSize, flags, DWORD(bytes.size()), 0, &copy};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(mDevice->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
        if (buffer == nullptr)
            return nullptr;
        Write(buffer, 0, bytes);
        mBuffers.push_back(buffer);
        return buffer;
    }
    // Copies the bytes in through a lock. A range that runs past the end comes back as two pieces,
    // the second at the start of the buffer, so the source is split at firstBytes. The range must
    // not be longer than the buffer.
    static void Write(IDirectSoundBuffer* buffer, DWORD offset, const std::vector<uint8_t>& bytes)
    {
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0;
        DWORD secondBytes = 0;
        ASSERT_EQ(buffer->Lock(offset, DWORD(bytes.size()), &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
        std::memcpy(first, bytes.data(), firstBytes);
        if (secondBytes > 0)
            std::memcpy(second, bytes.data() + firstBytes, secondBytes);
        ASSERT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);
    }
    // Moves the clock on and returns just the stereo frames mixed in that time; the first take
    // throws away what was captured before. 10 ms at 22050 is 220 frames, or 440 samples.
    static std::vector<int16_t> Mix(DWORD milliseconds)
    {
        platform::TakeCapturedSound();
        platform::AdvanceClock(milliseconds);
        return platform::TakeCapturedSound();
    }
    // Keeps the reference that QueryInterface hands out in mParts, so the caller uses the result
    // without releasing it.
    IDirectSound3DBuffer* Part3D(IDirectSoundBuffer* buffer)
    {
        void* part = nullptr;
        EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &part), DS_OK);
        mParts.push_back(static_cast<IUnknown*>(part));
        return static_cast<IDirectSound3DBuffer*>(part);
    }
    // The list is emptied as well, so a test may call this itself and TearDown then finds nothing
    // to release twice.
    void ReleaseParts()
    {
        for (IUnknown* part : mParts)
            part->Release();
        mParts.clear();
    }

    IDirectSound* mDevice = nullptr;
    std::vector<IDirectSoundBuffer*> mBuffers;
    std::vector<IUnknown*> mParts;
};

TEST_F(SoundMixerTest, VolumePanAndSampleFormatsSetTheSides)
{
    // Volume and pan are in hundredths of a decibel, so the gain is 10^(value / 2000): -600 gives
    // 0.501 and turns 16000 into 8019, -2000 gives 0.1 and 1600. Pan lowers only the side it moves
    // away from. An 8-bit sample is centred on 0x80 and widened by 256: (0xC0 - 0x80) * 256 is
    // 16384.
    struct Case {
        const char* what;
        WORD bits;
        WORD channels;
        std::vector<uint8_t> frame; // one frame, repeated
        LONG volume;
        LONG pan;
        int left;
        int right;
    };
    const std::vector<uint8_t> mono16 = Bytes16({16000});
    const Case cases[] = {
        {"full volume, centre", 16, 1, mono16, 0, 0, 16000, 16000},
        {"-6 dB", 16, 1, mono16, -600, 0, 8019, 8019},
        {"-20 dB", 16, 1, mono16, -2000, 0, 1600, 1600},
        {"silent", 16, 1, mono16, -10000, 0, 0, 0},
        {"pan left", 16, 1, mono16, 0, -10000, 16000, 0},
        {"pan right", 16, 1, mono16, 0, 10000, 0, 16000},
        {"pan -2000", 16, 1, mono16, 0, -2000, 16000, 1600},
        {"8-bit is unsigned", 8, 1, {0xC0}, 0, 0, 16384, 16384},
        {"8-bit centre is silence", 8, 1, {0x80}, 0, 0, 0, 0},
        {"stereo keeps its sides", 16, 2, Bytes16({1000, -2000}), 0, 0, 1000, -2000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 1000; ++i)
            bytes.insert(bytes.end(), c.frame.begin(), c.frame.end());
        IDirectSoundBuffer* buffer = Make(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, Pcm(22050, c.bits, c.channels), bytes);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        const std::vector<int16_t> frames = Mix(10);
        // Samples 100 and 101 are the left and right of frame 50. The tolerance of 1 takes up the
        // rounding of the gain.
        EXPECT_NEAR(frames[100], c.left, 1) << c.what;
        EXPECT_NEAR(frames[101], c.right, 1) << c.what;
        // The buffer lives until TearDown, so it has to be stopped here or the next case would
        // hear it as well.
        buffer->Stop();
    }
}

TEST_F(SoundMixerTest, LoudSumsStayJustBelowFullScaleAndStoppedBuffersAreSilent)
{
    // Two of these add up to 60000, far over the 16-bit range, so the mix has to be turned down to
    // fit.
    const std::vector<uint8_t> loud = Bytes16(std::vector<int16_t>(500, 30000));
    IDirectSoundBuffer* a = Make(0, Pcm(22050, 16, 1), loud);
    IDirectSoundBuffer* b = Make(0, Pcm(22050, 16, 1), loud);
    a->Play(0, 0, DSBPLAY_LOOPING);
    b->Play(0, 0, DSBPLAY_LOOPING);
    const std::vector<int16_t> sum = Mix(10);
    EXPECT_GT(sum[40], 32000);
    EXPECT_LT(sum[40], 32767);
    a->Stop();
    b->Stop();
    // Mix drops what was captured before the stops, so a single sample from either buffer would
    // show here.
    EXPECT_EQ(Peak(Mix(10), 0), 0);
    // Controls the buffer was not made with are refused.
    EXPECT_EQ(a->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(a->SetPan(100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(a->SetFrequency(11025), DSERR_CONTROLUNAVAIL);
}

// Many loud sounds at once, as in a battle: the sum is turned down as a whole, never cut off at
// full scale, and stays loud; steady, it keeps its shape; a sum that fits passes bit for bit.
TEST_F(SoundMixerTest, ManyLoudSoundsAtOnceStayBelowFullScaleAndKeepTheirShape)
{
    // How strictly a case is compared: AsSummed wants each sample equal to the plain sum, Scaled
    // wants the sum times one steady gain, and Limited is held only to the checks on level, full
    // scale and equal sides.
    enum class Heard { AsSummed, Scaled, Limited };
    struct Case {
        const char* what;
        int count;
        double amplitude; // of each
        double spread;    // Hz between their frequencies; 0: all alike, in phase
        Heard heard;
    };
    const Case cases[] = {
        {"one sound at normal volume", 1, 16000.0, 0.0, Heard::AsSummed},
        {"one sound near full scale", 1, 32700.0, 0.0, Heard::AsSummed},
        {"two quiet ones", 2, 12000.0, 0.0, Heard::AsSummed},
        {"four in phase", 4, 30000.0, 0.0, Heard::Scaled},
        {"sixteen at once", 16, 28000.0, 37.0, Heard::Limited},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected mix before any gain, kept in double so that it can go far past 16 bits:
        // four tones of 30000 reach about 120000.
        std::vector<double> sum(size_t(platform::kMixRate), 0.0); // one second
        std::vector<IDirectSoundBuffer*> playing;
        for (int i = 0; i < c.count; ++i) {
            const std::vector<int16_t> tone = Sine(22050, 220.0 + c.spread * i, 1.0, c.amplitude);
            for (size_t f = 0; f < sum.size(); ++f)
                sum[f] += tone[f];
            playing.push_back(Make(0, Pcm(22050, 16, 1), Bytes16(tone)));
        }
        // All buffers are made first and started together, with no clock step between, so each
        // begins at frame 0 and lines up with the sum.
        for (IDirectSoundBuffer* buffer : playing)
            buffer->Play(0, 0, DSBPLAY_LOOPING);
        const std::vector<int16_t> frames = Mix(1000);
        ASSERT_EQ(frames.size(), 2 * sum.size());
        // The one gain that would explain the loudest sample: a heard peak of 30000 over a sum of
        // 120000 would be 0.25. The Scaled case then checks every later frame against this gain.
        const double level = Peak(frames, 0) / *std::max_element(sum.begin(), sum.end());
        int fullScale = 0;
        int sidesDiffer = 0;
        double departure = 0.0; // from the sum at the mix's level, past the first 50 ms
        for (size_t f = 0; f < sum.size(); ++f) {
            const int16_t left = frames[2 * f];
            fullScale += (left >= 32767 || left <= -32768 ? 1 : 0);
            sidesDiffer += left != frames[2 * f + 1] ? 1 : 0;
            if (c.heard == Heard::AsSummed)
                ASSERT_EQ(left, sum[f]) << f;
            else if (f >= sum.size() / 20)
                departure = std::max(departure, std::abs(left - level * sum[f]));
        }
        EXPECT_EQ(fullScale, 0);
        EXPECT_EQ(sidesDiffer, 0);
        // A sum that fits must keep its own peak, and a larger one must still reach about 30000.
        // The 1 allows for a sampled sine that just misses its crest.
        EXPECT_GE(Peak(frames, 0), std::min(c.amplitude * c.count, 30000.0) - 1.0) << "turned down too far";
        if (c.heard == Heard::Scaled)
            EXPECT_LT(departure, 330.0); // within 1 % of full scale: one steady gain, no flat tops
        for (IDirectSoundBuffer* buffer : playing)
            buffer->Stop();
        Mix(1000); // the gain comes back before the next case
    }
}

// A quiet sound right after a loud burst: within half a second it is heard at its own level.
TEST_F(SoundMixerTest, AQuietSoundAfterALoudBurstIsSoonAtItsOwnLevel)
{
    // The two bursts are alike and in phase, so together they reach about 60000 and force the gain
    // down. Each lasts 0.2 s, 4410 frames, and is not looped, after which only the quiet tone is
    // left.
    IDirectSoundBuffer* burst = Make(0, Pcm(22050, 16, 1), Bytes16(Sine(22050, 300.0, 0.2, 30000.0)));
    IDirectSoundBuffer* again = Make(0, Pcm(22050, 16, 1), Bytes16(Sine(22050, 300.0, 0.2, 30000.0)));
    const std::vector<int16_t> quiet = Sine(22050, 500.0, 1.0, 4000.0);
    IDirectSoundBuffer* after = Make(0, Pcm(22050, 16, 1), Bytes16(quiet));
    burst->Play(0, 0, 0);
    again->Play(0, 0, 0);
    after->Play(0, 0, DSBPLAY_LOOPING);
    const std::vector<int16_t> frames = Mix(1000);
    int turnedDown = 0;
    for (size_t f = 0; f < quiet.size(); ++f) {
        if (f < size_t(platform::kMixRate) / 5)
            continue; // the burst
        // Counts changed samples from 0.2 s on. From 0.5 s, frame 11025, the assertion below
        // allows none, so those counted lie between the two: the gain is still on its way back
        // there.
        turnedDown += frames[2 * f] != quiet[f] ? 1 : 0;
        if (f >= size_t(platform::kMixRate) / 2)
            ASSERT_EQ(frames[2 * f], quiet[f]) << f;
    }
    EXPECT_GT(turnedDown, 0) << "the burst did not turn the mix down";
}

// A battle's worth of loud sounds mixed in blocks as an output asks for them, some started between
// blocks: the gain comes down ahead of each peak, so the mix never reaches full scale and never
// flattens at its ceiling (equal samples in a row up there are a cut-off wave); a quiet mix passes
// bit for bit whatever the blocks.
TEST_F(SoundMixerTest, ALoudMixIsTurnedDownAheadOfItsPeaksInBlocksOfAnySize)
{
    // One sound of a scene. The start is a frame in the whole run; playback can begin only where a
    // block begins, so the real start depends on the block size.
    struct Sound {
        std::vector<int16_t> samples;
        int start; // frame
        bool loops;
    };
    // A fixed seed makes the noise the same on each run. The lambdas share it by reference, so
    // each burst goes on from where the last one ended and no two are alike.
    uint32_t seed = 99;
    const auto burst = [&seed](double seconds, double amplitude) {
        std::vector<int16_t> samples(size_t(22050 * seconds));
        for (size_t i = 0; i < samples.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits, 0 to 2^24 - 1, divided by 2^23 and less 1, give noise from -1 up to
            // just under 1.
            const double noise = double(seed >> 8) / double(1u << 23) - 1.0;
            // The noise fades by a factor of e every 0.15 s, about 3300 frames, so a burst is
            // loudest at its start: a sudden peak that the gain has to meet in time.
            samples[i] = int16_t(std::lround(amplitude * noise * std::exp(-double(i) / (0.15 * 22050))));
        }
        return samples;
    };
    const std::vector<Sound> loud = {
        {Sine(22050, 90.0, 1.0, 20000.0), 0, true},
        {Sine(22050, 130.0, 1.0, 20000.0), 3000, true},
        {Sine(22050, 170.0, 1.0, 20000.0), 7000, true},
        {burst(0.5, 30000.0), 5000, false},
        {burst(0.5, 30000.0), 5300, false},
        {burst(0.4, 32000.0), 11000, false},
        {Sine(22050, 61.0, 0.6, 32000.0), 15000, false},
    };
    // The three amplitudes add up to 27000 at most, so this scene never needs turning down and
    // must come through unchanged.
    const std::vector<Sound> quiet = {
        {Sine(22050, 90.0, 1.0, 9000.0), 0, true},
        {burst(0.5, 9000.0), 2000, false},
        {Sine(22050, 170.0, 1.0, 9000.0), 4100, true},
    };
    struct Case {
        const char* what;
        const std::vector<Sound>* sounds;
        int block; // frames
    };
    const Case cases[] = {
        {"loud, 512 frames", &loud, 512},   {"loud, 37 frames", &loud, 37},     {"loud, 1 frame", &loud, 1},
        {"loud, 4096 frames", &loud, 4096}, {"quiet, 512 frames", &quiet, 512}, {"quiet, 1 frame", &quiet, 1},
    };
    // 1.5 s, or 33075 frames, which is long enough for the looping one-second tones to wrap.
    constexpr int kFrames = 22050 * 3 / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<IDirectSoundBuffer*> buffers;
        std::vector<int64_t> sum(kFrames, 0);
        for (const Sound& sound : *c.sounds) {
            buffers.push_back(Make(0, Pcm(22050, 16, 1), Bytes16(sound.samples)));
            // Started at the first block that begins at or after its start frame.
            const int start = (sound.start + c.block - 1) / c.block * c.block;
            // Adds the sound to the expected sum from its real start. Start 3000 in blocks of 512
            // becomes (3000 + 511) / 512 * 512 = 3072; in blocks of 1 it stays 3000. A loop wraps
            // through the modulo, while a single burst ends with its samples.
            for (int f = start; f < kFrames && (sound.loops || size_t(f - start) < sound.samples.size()); ++f)
                sum[size_t(f)] += sound.samples[size_t(f - start) % sound.samples.size()];
        }
        std::vector<int16_t> frames(size_t(kFrames) * 2);
        for (int at = 0; at < kFrames; at += c.block) {
            // Starts each sound once, in the same block as the rounding above: for start 3000 and
            // blocks of 512, only at = 3072 satisfies 2560 < 3000 <= 3072. If the two rules
            // differed, the sum would be shifted against the mix.
            for (size_t i = 0; i < c.sounds->size(); ++i)
                if ((*c.sounds)[i].start > at - c.block && (*c.sounds)[i].start <= at)
                    buffers[i]->Play(0, 0, (*c.sounds)[i].loops ? DSBPLAY_LOOPING : 0);
            // The mixer is asked for frames directly and the clock stands still, so the test alone
            // sets the block size. The last block is cut to what is left: 307 frames after 64
            // blocks of 512.
            platform::MixSound(frames.data() + size_t(at) * 2, std::min(c.block, kFrames - at));
        }
        // Decides from the plain sum which rule applies: above the ceiling of 32760 the mix must
        // stay loud, otherwise it must match the sum exactly.
        const bool limited = *std::max_element(sum.begin(), sum.end()) > 32760;
        int longestRun = 0;
        int run = 0;
        int differing = 0;
        for (int f = 0; f < kFrames; ++f) {
            const int16_t left = frames[2 * size_t(f)];
            ASSERT_EQ(left, frames[2 * size_t(f) + 1]) << f;
            ASSERT_LE(std::abs(int(left)), 32760) << f;
            // Counts equal neighbours near the ceiling; any other sample starts again at 1. The
            // samples 32750, 32751, 32751, 32740 give runs of 1, 1, 2, 1.
            run = std::abs(int(left)) >= 32700 && f > 0 && left == frames[2 * size_t(f) - 2] ? run + 1 : 1;
            longestRun = std::abs(int(left)) >= 32700 ? std::max(longestRun, run) : longestRun;
            differing += left != sum[size_t(f)] ? 1 : 0;
        }
        // Two equal samples can be the natural crest of a wave, so only three or more in a row
        // count as flattened.
        EXPECT_LT(longestRun, 3);
        if (limited) {
            EXPECT_GE(Peak(frames, 0), 32000) << "turned down too far";
        } else {
            EXPECT_EQ(differing, 0);
        }
        for (IDirectSoundBuffer* buffer : buffers)
            buffer->Stop();
        Mix(1000); // the gain comes back before the next case
    }
}

TEST_F(SoundMixerTest, RatesAreConvertedToTheMixRate)
{
    // Samples of 440 Hz played at another rate change pitch by the ratio of the rates: 22050
    // played at 44100 is heard as 880 Hz, at 11025 as 220 Hz. Buffers recorded at 44100 or 11025
    // and played at their own rate must stay at 440.
    struct Case {
        DWORD bufferRate;
        DWORD frequency; // 0: the buffer's own
        double hertz;    // heard
    };
    for (const Case& c : {Case{22050, 0, 440.0}, Case{44100, 0, 440.0}, Case{11025, 0, 440.0},
                          Case{22050, 44100, 880.0}, Case{22050, 11025, 220.0}}) {
        IDirectSoundBuffer* buffer =
            Make(DSBCAPS_CTRLFREQUENCY, Pcm(c.bufferRate, 16, 1), Bytes16(Sine(c.bufferRate, 440.0, 1.0)));
        ASSERT_EQ(buffer->SetFrequency(c.frequency), DS_OK);
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        // 400 ms holds at least 88 periods of the lowest tone, enough for the 1 % tolerance.
        EXPECT_NEAR(Frequency(Mix(400), 0), c.hertz, c.hertz * 0.01) << c.bufferRate << " " << c.frequency;
        buffer->Stop();
    }
}

TEST_F(SoundMixerTest, ALoopPlaysOnWithoutABreakAtTheWrap)
{
    // 0.1 s whose samples count up: the output counts on and starts again at every wrap.
    std::vector<int16_t> ramp(2205);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(i);
    IDirectSoundBuffer* buffer = Make(0, Pcm(22050, 16, 1), Bytes16(ramp));
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    const std::vector<int16_t> frames = Mix(1000);
    ASSERT_EQ(frames.size(), 2u * 22050u);
    int breaks = 0;
    // One second is ten passes of 2205 frames: frame 2204 must be 2204 and frame 2205 must be 0.
    // As neighbouring samples differ, a frame lost, repeated or blended at a wrap would be
    // counted.
    for (size_t i = 0; i < frames.size() / 2; ++i)
        breaks += frames[2 * i] != int16_t(i % ramp.size()) ? 1 : 0;
    EXPECT_EQ(breaks, 0);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
}

TEST_F(SoundMixerTest, NotificationsAreSetAsTheCursorPassesAndAtTheStop)
{
    // 2000 mono 16-bit frames; a notice at byte 1000 (frame 500) and one at the stop.
    IDirectSoundBuffer* buffer =
        Make(DSBCAPS_CTRLPOSITIONNOTIFY, Pcm(22050, 16, 1), Bytes16(std::vector<int16_t>(2000, 100)));
    void* part = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, &part), DS_OK);
    auto* notify = static_cast<IDirectSoundNotify*>(part);
    // Both events reset themselves and start unset, so a wait that succeeds uses up the signal and
    // the next wait shows whether it was set again.
    HANDLE passed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE stopped = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const DSBPOSITIONNOTIFY positions[] = {{1000, passed}, {DSBPN_OFFSETSTOP, stopped}};
    ASSERT_EQ(notify->SetNotificationPositions(2, positions), DS_OK);
    // Offset 4000 is the length of the buffer, one past its last byte, and so the smallest one
    // refused. The refused call must leave the earlier positions in force, since the waits below
    // rely on them.
    const DSBPOSITIONNOTIFY outside[] = {{4000, passed}};
    EXPECT_EQ(notify->SetNotificationPositions(1, outside), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(notify->SetNotificationPositions(2, positions), DSERR_INVALIDCALL); // not while playing

    // 22 ms is 485.1 frames. The fraction is carried on: after 23 ms the total is 507.15, so 507
    // frames have played.
    Mix(22); // 485 frames: not yet
    EXPECT_EQ(WaitForSingleObject(passed, 0), WAIT_TIMEOUT);
    Mix(1); // 507 frames: frame 500 has played
    EXPECT_EQ(WaitForSingleObject(passed, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(passed, 0), WAIT_TIMEOUT); // auto-reset
    DWORD play = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    // The position is in bytes, so 507 frames of 2 bytes make 1014.
    EXPECT_EQ(play, 507u * 2u);
    EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_TIMEOUT);
    // The end of a buffer that does not loop stops it: silence follows and the stop is told.
    const std::vector<int16_t> frames = Mix(100);
    // 2000 - 507 leaves 1493 frames: index 1492 is the last one with sound and 1493 the first
    // silent one.
    EXPECT_EQ(frames[2 * (1493 - 1)], 100);
    EXPECT_EQ(frames[2 * 1493], 0);
    EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
    // Starts at 1 so that the 0 below must have been written by the call.
    DWORD status = 1;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // Stop tells it too, but only when the buffer played.
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    buffer->Stop();
    EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_OBJECT_0);
    buffer->Stop();
    EXPECT_EQ(WaitForSingleObject(stopped, 0), WAIT_TIMEOUT);
    notify->Release();
    CloseHandle(passed);
    CloseHandle(stopped);
}

TEST_F(SoundMixerTest, LocksSplitAtTheWrapAndDuplicatesShareSamples)
{
    IDirectSoundBuffer* buffer = Make(0, Pcm(22050, 16, 1), std::vector<uint8_t>(16, 0));
    // Bytes 12 to 15 take 1 to 4, and the rest goes on at byte 0, so the whole buffer then reads 5
    // to 8 first and 1 to 4 last.
    Write(buffer, 12, {1, 2, 3, 4, 5, 6, 7, 8}); // 4 at the end, 4 at the start
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    // With the entire-buffer flag the byte count of 0 is not used: all 16 bytes come back as one
    // piece and the second is empty.
    ASSERT_EQ(buffer->Lock(0, 0, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(firstBytes, 16u);
    EXPECT_EQ(secondBytes, 0u);
    const std::vector<uint8_t> all(static_cast<uint8_t*>(first), static_cast<uint8_t*>(first) + 16);
    EXPECT_EQ(all, (std::vector<uint8_t>{5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(buffer->Lock(0, 4, &first, &firstBytes, nullptr, nullptr, 0), DSERR_INVALIDCALL); // locked already
    ASSERT_EQ(buffer->Unlock(first, firstBytes, nullptr, 0), DS_OK);
    // Both limits for a buffer of 16 bytes: a length of 17 is one too many, and offset 16 is one
    // past the last byte.
    EXPECT_EQ(buffer->Lock(0, 17, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(16, 1, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);

    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(mDevice->DuplicateSoundBuffer(buffer, &copy), DS_OK);
    mBuffers.push_back(copy);
    // The original is written after the copy was made, so the copy can play 1234 only if both use
    // the same sample memory.
    Write(buffer, 0, Bytes16(std::vector<int16_t>(8, 1234)));
    copy->Play(0, 0, DSBPLAY_LOOPING);
    EXPECT_EQ(Mix(5)[20], 1234);
}

TEST_F(SoundMixerTest, BuffersAreCheckedAsTheyAreMade)
{
    // One description and the result it must give. With withFormat false the format pointer is
    // null, which a primary buffer needs and a secondary one may not have. The faulty formats are
    // otherwise consistent; "bad align", for one, has 4 where 16-bit mono needs 2.
    struct Case {
        const char* what;
        DWORD flags;
        DWORD bytes;
        WAVEFORMATEX format;
        bool withFormat;
        HRESULT result;
    };
    const Case cases[] = {
        {"smallest", 0, 4, Pcm(22050, 16, 2), true, DS_OK},
        {"too small", 0, 3, Pcm(22050, 8, 1), true, DSERR_INVALIDPARAM},
        {"too large", 0, 0x10000000, Pcm(22050, 8, 1), true, DSERR_INVALIDPARAM},
        {"no format", 0, 100, Pcm(22050, 8, 1), false, DSERR_INVALIDPARAM},
        {"24-bit", 0, 100, Pcm(22050, 24, 1), true, DSERR_BADFORMAT},
        {"3 channels", 0, 100, Pcm(22050, 16, 3), true, DSERR_BADFORMAT},
        {"rate 99", 0, 100, Pcm(99, 16, 1), true, DSERR_BADFORMAT},
        {"bad align", 0, 100, WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 22050, 44100, 4, 16, 0}, true, DSERR_BADFORMAT},
        {"not PCM", 0, 100, WAVEFORMATEX{0xFFFE, 1, 22050, 44100, 2, 16, 0}, true, DSERR_BADFORMAT},
        {"primary with bytes", DSBCAPS_PRIMARYBUFFER, 100, Pcm(22050, 16, 2), false, DSERR_INVALIDPARAM},
        {"primary", DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, Pcm(22050, 16, 2), false, DS_OK},
    };
    for (const Case& c : cases) {
        WAVEFORMATEX format = c.format;
        DSBUFFERDESC description{kSoundBufferDescSize, c.flags, c.bytes, 0, c.withFormat ? &format : nullptr};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(mDevice->CreateSoundBuffer(&description, &buffer, nullptr), c.result) << c.what;
        // A refused creation must also leave the pointer null.
        EXPECT_EQ(buffer != nullptr, c.result == DS_OK) << c.what;
        if (buffer != nullptr)
            buffer->Release();
    }
    DSCAPS caps;
    EXPECT_EQ(mDevice->GetCaps(&caps), DSERR_INVALIDPARAM); // no size
    // The caller has to fill in the structure's size before the call; without it the request is
    // refused.
    caps.dwSize = sizeof(DSCAPS);
    ASSERT_EQ(mDevice->GetCaps(&caps), DS_OK);
    EXPECT_GE(caps.dwMaxSecondarySampleRate, 8000u);
}

TEST_F(SoundMixerTest, ThreeDGainFollowsDistanceAndDirection)
{
    // A constant source in front of the listener (+z), minimum 100, rolloff 1.
    IDirectSoundBuffer* primary = nullptr;
    // The listener is reached through the primary buffer, which is made without bytes or format
    // but with 3-D control.
    DSBUFFERDESC description{kSoundBufferDescSize, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr};
    ASSERT_EQ(mDevice->CreateSoundBuffer(&description, &primary, nullptr), DS_OK);
    mBuffers.push_back(primary);
    void* part = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &part), DS_OK);
    auto* listener = static_cast<IDirectSound3DListener*>(part);
    mParts.push_back(listener);

    const DWORD flags = DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
    IDirectSoundBuffer* buffer = Make(flags, Pcm(22050, 16, 1), Bytes16(std::vector<int16_t>(500, 20000)));
    IDirectSound3DBuffer* source = Part3D(buffer);
    ASSERT_EQ(source->SetMinDistance(100.0f, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(source->SetMaxDistance(1000.0f, DS3D_IMMEDIATE), DS_OK);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    // At the centre each side gets cos(45 degrees) of the signal, about 14142 of 20000, so that
    // the power of both sides together stays the same.
    const double centre = 20000.0 * std::cos(kPiDouble / 4.0); // equal power: each side at -3 dB
    struct Case {
        float x, z;
        double gain; // of the distance
    };
    // Within the minimum distance the gain is 1, beyond it 100 / distance: 200 gives 0.5 and 400
    // gives 0.25. With the mute flag, the sound drops from about 0.1 at 999 to nothing at exactly
    // 1000.
    for (const Case& c : {Case{0, 50, 1.0}, Case{0, 100, 1.0}, Case{0, 200, 0.5}, Case{0, 400, 0.25},
                          Case{0, 999, 100.0 / 999.0}, Case{0, 1000, 0.0}, Case{0, 5000, 0.0}}) {
        ASSERT_EQ(source->SetPosition(c.x, 0.0f, c.z, DS3D_IMMEDIATE), DS_OK);
        const std::vector<int16_t> frames = Mix(5);
        EXPECT_NEAR(frames[20], centre * c.gain, 2.0) << c.z;
        EXPECT_NEAR(frames[21], centre * c.gain, 2.0) << c.z;
    }
    // To the left (-x): the left side is louder, the right one silent.
    source->SetPosition(-150.0f, 0.0f, 0.0f, DS3D_IMMEDIATE);
    std::vector<int16_t> frames = Mix(5);
    // At 150 the distance gain is 100 / 150, and the whole signal goes to the left side: about
    // 13333.
    EXPECT_NEAR(frames[20], 20000.0 * 100.0 / 150.0, 2.0);
    EXPECT_EQ(frames[21], 0);
    // Deferred changes wait for the commit; the listener turned round hears it on the right.
    ASSERT_EQ(listener->SetOrientation(0, 0, -1, 0, 1, 0, DS3D_DEFERRED), DS_OK);
    ASSERT_EQ(source->SetPosition(-300.0f, 0.0f, 0.0f, DS3D_DEFERRED), DS_OK);
    frames = Mix(5);
    // Still the level for 150 and still on the left, so neither the turn nor the move has taken
    // effect.
    EXPECT_NEAR(frames[20], 20000.0 * 100.0 / 150.0, 2.0);
    // A single commit on the listener applies its own deferred turn and the deferred position of
    // the source together: 100 / 300 of 20000 is 6667, now on the right.
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    frames = Mix(5);
    EXPECT_EQ(frames[20], 0);
    EXPECT_NEAR(frames[21], 20000.0 / 3.0, 2.0);
    // Without muting at the maximum distance, the sound stays at the maximum's gain.
    IDirectSoundBuffer* open = Make(DSBCAPS_CTRL3D, Pcm(22050, 16, 1), Bytes16(std::vector<int16_t>(500, 20000)));
    IDirectSound3DBuffer* far = Part3D(open);
    far->SetMaxDistance(1000.0f, DS3D_IMMEDIATE);
    far->SetMinDistance(100.0f, DS3D_IMMEDIATE);
    // The listener still faces -z, so this source is straight behind it. It is heard equally on
    // both sides, and the distance of 5000 is held at 1000, which gives 100 / 1000 = 0.1.
    far->SetPosition(0.0f, 0.0f, 5000.0f, DS3D_IMMEDIATE);
    // Stopped so that the first buffer does not add to the level measured next.
    buffer->Stop();
    open->Play(0, 0, DSBPLAY_LOOPING);
    EXPECT_NEAR(Mix(5)[20], centre * 0.1, 2.0);
    // Bad values are refused and change nothing.
    EXPECT_EQ(far->SetMinDistance(0.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(far->SetPosition(NAN, 0.0f, 0.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetRolloffFactor(10.5f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener->SetOrientation(0, 0, 1, 0, 0, 2, DS3D_IMMEDIATE), DSERR_INVALIDPARAM); // parallel
    ReleaseParts();
}

TEST_F(SoundMixerTest, NoVendorPropertySetIsSupported)
{
    IDirectSoundBuffer* buffer = Make(DSBCAPS_CTRL3D, Pcm(8000, 8, 1), std::vector<uint8_t>(8, 0x80));
    void* part = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IKsPropertySet, &part), DS_OK);
    auto* set = static_cast<IKsPropertySet*>(part);
    // Starts non-zero so that the 0 expected below proves the refused query cleared it.
    ULONG support = 3;
    EXPECT_TRUE(FAILED(set->QuerySupport(IID_IUnknown, 0, &support)));
    EXPECT_EQ(support, 0u);
    set->Release();
    // Made without the 3-D and notification flags, so the buffer must refuse both interfaces.
    IDirectSoundBuffer* flat = Make(0, Pcm(8000, 8, 1), std::vector<uint8_t>(8, 0x80));
    EXPECT_EQ(flat->QueryInterface(IID_IDirectSound3DBuffer, &part), DSERR_NOINTERFACE);
    EXPECT_EQ(flat->QueryInterface(IID_IDirectSoundNotify, &part), DSERR_NOINTERFACE);
}

// What an enumeration reported, in call order. Collect adds one entry to each vector per device,
// so the same index in all three means the same device.
struct Listed {
    std::vector<std::string> names;
    std::vector<GUID> guids;
    std::vector<bool> withGuid;
};

BOOL Collect(GUID* guid, const char* description, const char*, void* context)
{
    auto* listed = static_cast<Listed*>(context);
    listed->names.emplace_back(description);
    listed->withGuid.push_back(guid != nullptr);
    // A device reported without a GUID gets an empty one here, which keeps the vectors in step;
    // withGuid tells the two cases apart.
    listed->guids.push_back(guid != nullptr ? *guid : GUID{});
    // TRUE asks for the next device; FALSE would end the enumeration early.
    return TRUE;
}

TEST(SoundDevices, ThePrimaryDriverComesFirstAndDevicesHaveStableGuids)
{
    // This test does not use the fixture, so it switches the clock and the device list itself and
    // puts both back by the end.
    platform::UseManualClock(true);
    platform::SetSoundDeviceList({"Speakers", "Headphones"});
    Listed first;
    Listed second;
    ASSERT_EQ(DirectSoundEnumerateA(Collect, &first), DS_OK);
    ASSERT_EQ(DirectSoundEnumerateA(Collect, &second), DS_OK);
    EXPECT_EQ(first.names, (std::vector<std::string>{"Primary Sound Driver", "Speakers", "Headphones"}));
    EXPECT_EQ(first.withGuid, (std::vector<bool>{false, true, true}));
    // Two enumerations must give a device the same GUID, and two devices must not share one, or a
    // stored choice could open the wrong device.
    EXPECT_EQ(first.guids[1], second.guids[1]);
    EXPECT_NE(first.guids[1], first.guids[2]);
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(&first.guids[2], &device, nullptr), DS_OK);
    // The output is open only while a device exists: creating it gives the output a name, and the
    // last release empties the name again.
    EXPECT_EQ(platform::SoundOutputName(), "driven clock");
    device->Release();
    EXPECT_EQ(platform::SoundOutputName(), "");
    const GUID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(DirectSoundCreate(&unknown, &device, nullptr), DSERR_NODRIVER);

    // An empty list means no devices, so only the primary entry is left. That is different from
    // clearing the list below, which goes back to the default of the primary entry and one device.
    platform::SetSoundDeviceList({});
    Listed none;
    DirectSoundEnumerateA(Collect, &none);
    EXPECT_EQ(none.names, (std::vector<std::string>{"Primary Sound Driver"}));
    // Headless, one device.
    platform::ClearSoundDeviceList();
    Listed headless;
    DirectSoundEnumerateA(Collect, &headless);
    EXPECT_EQ(headless.names.size(), 2u);
    platform::UseManualClock(false);
}

} // namespace
