// A headless sound world for one test: the driven clock with captured frames, a private runtime
// folder, a sound folder of the test's own and a main window; wave files made on the spot or
// copied from the ones sox and espeak-ng made.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/MathConstants.h"
#include "tests/support/CallRecorder.h"
#include "platform/SoundMixer.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "sound/TollamerSoundManager.h"
#include "sound/WaveFile.h"

namespace sound_test {

// Gives sound tests a world of their own: wave data made in memory, a temporary folder tree, a
// window, a clock moved by hand and a capture of what is mixed. SetUp redirects the runtime folder
// and switches the platform to its test modes, and TearDown undoes this after dropping the
// manager. A test usually writes a wave with Pcm, Tone and WriteWave, plays it through the manager
// or its device, and calls Mix to move time on and collect the frames. Frequency and Peak measure
// those frames, while Calls and Logged look at the recorded device calls and the log lines.
inline WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels)
{
    // The size of one frame in bytes, from which the byte rate follows: 16-bit stereo at 22050 Hz
    // gives 4 and 88200.
    const WORD align = WORD(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// A sine of every channel, as the format's bytes.
inline std::vector<uint8_t> Tone(const WAVEFORMATEX& format, double seconds, double hertz, double amplitude = 0.5)
{
    std::vector<uint8_t> bytes;
    // A fraction of a frame is dropped; 0.5 seconds at 22050 Hz gives 11025 frames.
    const size_t frames = size_t(format.nSamplesPerSec * seconds);
    for (size_t i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2.0 * kPiDouble * hertz * double(i) / format.nSamplesPerSec);
        for (int c = 0; c < format.nChannels; ++c) {
            if (format.wBitsPerSample == 8) {
                // 8-bit samples are unsigned around 128, so the default amplitude peaks at 128 +
                // 64 = 192. An amplitude above 1 would no longer fit the byte.
                bytes.push_back(uint8_t(128 + std::lround(127.0 * value)));
            } else {
                const auto sample = int16_t(std::lround(32767.0 * value));
                // Low byte first, as wave files store it. The shift goes through uint16_t so that
                // a negative sample gives its plain upper byte.
                bytes.push_back(uint8_t(sample));
                bytes.push_back(uint8_t(uint16_t(sample) >> 8));
            }
        }
    }
    return bytes;
}

// 16-bit samples of a byte image.
inline std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes)
{
    // An odd last byte is dropped by the division. Each pair is read low byte first, so FF FF
    // becomes -1.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return samples;
}

// Frequency of the left channel of captured frames, from its rising zero crossings.
inline double Frequency(const std::vector<int16_t>& frames)
{
    // Zero stands for no crossing found yet. It cannot be mistaken for a real one, because the
    // loop starts at the second frame and the smallest index stored is 1.
    size_t first = 0;
    size_t last = 0;
    int crossings = 0;
    // Frames hold left and right in turn, so steps of two stay on the left channel and i / 2 is
    // the frame's number.
    for (size_t i = 2; i < frames.size(); i += 2) {
        if (frames[i - 2] < 0 && frames[i] >= 0) {
            if (first == 0)
                first = i / 2;
            else
                ++crossings;
            last = i / 2;
        }
    }
    // The first crossing only marks the start, so the count is of whole periods between first and
    // last. With fewer than two crossings the result is 0, which also avoids dividing by a zero
    // span.
    return crossings > 0 ? double(crossings) * platform::kMixRate / double(last - first) : 0.0;
}

// Looks at both channels. The samples are widened to int before abs, since 32768, the magnitude of
// the lowest sample, does not fit 16 bits.
inline int Peak(const std::vector<int16_t>& frames)
{
    int peak = 0;
    for (int16_t value : frames)
        peak = std::max(peak, std::abs(int(value)));
    return peak;
}

inline LRESULT QuietWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Base fixture whose set-up changes process-wide state (environment, clock, window system, log
// callback), so a derived class that overrides SetUp has to call this one.
class SoundWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        // Has to be a writable array: mkdtemp replaces the six X characters in place with the name
        // it made.
        char pattern[] = "/tmp/quendril_sound_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        fs::create_directories(mRoot + "/sounds");
        fs::create_directories(mRoot + "/runtime");
        // A runtime folder is expected to be open to its owner alone, whatever the umask gave it
        // when it was created.
        fs::permissions(mRoot + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // Copied into a string before setenv, which may invalidate the pointer from getenv. An
        // empty optional records that the variable was not set at all.
        mSavedRuntime = runtime != nullptr ? std::optional<std::string>(runtime) : std::nullopt;
        setenv("XDG_RUNTIME_DIR", (mRoot + "/runtime").c_str(), 1);
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::UseManualClock(true);
        platform::SetSoundCapture(true);
        // The callback holds this, so TearDown has to remove it before the fixture goes away.
        gDebugLog.SetCallback([this](const char* line) { mLog.emplace_back(line); });
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = QuietWindowProc;
        windowClass.lpszClassName = "SoundTest";
        RegisterClassExA(&windowClass);
        mWindow = CreateWindowExA(0, "SoundTest", "sound", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mWindow, nullptr);
    }

    void TearDown() override
    {
        // The manager goes first, while the window, the manual clock and the capture it was
        // working with are still in place.
        mManager.reset();
        platform::SetCallRecording(false);
        platform::ClearRecordedCalls();
        platform::ClearInjectedFailures();
        platform::ClearSoundDeviceList();
        platform::SetSoundCapture(false);
        platform::UseManualClock(false);
        platform::ResetWindowSystem();
        gDebugLog.SetCallback(nullptr);
        if (mSavedRuntime)
            setenv("XDG_RUNTIME_DIR", mSavedRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the tear-down.
        std::filesystem::remove_all(mRoot, ignored);
    }

    // The manager, initialised as the game does it, over the test's sound folder.
    TollamerSoundManager& Manager()
    {
        // Built on first use, so a test can still change platform settings after SetUp and before
        // the manager initialises. Later calls return the same object.
        if (mManager == nullptr) {
            mManager = std::make_unique<TollamerSoundManager>();
            mManager->SetSoundFolder((mRoot + "/sounds/").c_str());
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
            // has to return a reference.
            EXPECT_TRUE(mManager->Initialize(mWindow, true, 613, 0));
        }
        return *mManager;
    }

    std::string SoundPath(const std::string& name) const { return mRoot + "/sounds/" + name; }

    void WriteWave(const std::string& name, const WAVEFORMATEX& format, const std::vector<uint8_t>& bytes)
    {
        // Creates the folders on the way, so a name may contain subfolders of the sound folder.
        std::filesystem::create_directories(std::filesystem::path(SoundPath(name)).parent_path());
        WaveFile file;
        ASSERT_EQ(file.OpenWrite(SoundPath(name).c_str(), format), 0) << name;
        // Empty data skips the write and leaves a wave file with a format but no samples.
        if (!bytes.empty()) {
            ASSERT_EQ(file.Write(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size())) << name;
        }
        ASSERT_TRUE(file.Close()) << name;
    }

    // One of the files sox and espeak-ng made, into the sound folder.
    void CopyMade(const std::string& name)
    {
        std::filesystem::copy_file(std::string(QUENDRIL_SOUND_FIXTURES) + "/" + name, SoundPath(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Discards what was captured earlier, then moves the clock, so the result covers just this
    // stretch of time. Frames are interleaved: the left sample of frame n is at index 2 * n.
    static std::vector<int16_t> Mix(DWORD milliseconds)
    {
        platform::TakeCapturedSound();
        platform::AdvanceClock(milliseconds);
        return platform::TakeCapturedSound();
    }

    // Finds the part anywhere within a line, among the lines logged since the start of the test or
    // the last mLog.clear().
    bool Logged(const std::string& part) const
    {
        for (const std::string& line : mLog)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    // The values of the calls recorded under one name, in order.
    static std::vector<std::string> Calls(const std::string& name)
    {
        // Reads the list without emptying it, so a test that wants the calls of a single step
        // clears the recording before that step.
        std::vector<std::string> values;
        for (const platform::RecordedCall& call : platform::RecordedCalls())
            if (call.name == name)
                values.push_back(call.args);
        return values;
    }

    // Has no trailing slash; paths are built by adding "/sounds/" or "/runtime".
    std::string mRoot;
    std::optional<std::string> mSavedRuntime;
    std::vector<std::string> mLog;
    HWND mWindow = nullptr;
    std::unique_ptr<TollamerSoundManager> mManager;
};

} // namespace sound_test
