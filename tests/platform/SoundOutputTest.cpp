// The SDL path: the disk driver records what the mixer plays.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/DirectSound.h"
#include "platform/SoundMixer.h"
#include "tests/support/OutsideNames.h"

namespace {

// Checks which output the sound layer picks from SDL's environment variables and which samples
// reach it. Each test sets the variables before DirectSoundCreate and unsets them at its end, so
// that they do not steer a later test in the same process. The first plays a tone through a sound
// buffer into a raw file and measures its pitch there. The other two give SDL a driver or a file
// it cannot open: creation still succeeds, but the output is then named "thread".
TEST(SoundOutput, TheDiskDriverRecordsTheTonePlayed)
{
    // The process id keeps two runs at the same time from writing to one file.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("quendril-disk-audio-" + std::to_string(getpid()) + ".raw"))
            .string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    EXPECT_EQ(platform::SoundOutputName(), "sdl:disk");

    // Half a second of 440 Hz, mono 16-bit at 22050 Hz.
    std::vector<uint8_t> bytes(22050);
    for (size_t i = 0; i < bytes.size() / 2; ++i) {
        const auto sample =
            int16_t(std::lround(12000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / 22050.0)));
        // Low byte first, as 16-bit PCM wants it: a sample of -2 is 0xFFFE and is stored as FE,
        // FF.
        bytes[2 * i] = uint8_t(sample);
        bytes[2 * i + 1] = uint8_t(uint16_t(sample) >> 8);
    }
    // The fields must agree: 2 bytes per frame times 22050 frames per second gives the 44100 bytes
    // per second.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC description{kSoundBufferDescSize, 0, DWORD(bytes.size()), 0, &format};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    void* data = nullptr;
    DWORD size = 0;
    // The lock starts at 0 and spans the whole buffer, so it cannot wrap and the second region can
    // be null.
    ASSERT_EQ(buffer->Lock(0, DWORD(bytes.size()), &data, &size, nullptr, nullptr, 0), DS_OK);
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(data));
    buffer->Unlock(data, size, nullptr, 0);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    // With no delay the driver plays as fast as it can: the tone is through in moments.
    DWORD status = DSBSTATUS_PLAYING;
    // Play was given no looping flag, so the playing bit clears when the tone ends. A failing
    // GetStatus ends the loop too.
    while ((status & DSBSTATUS_PLAYING) != 0 && SUCCEEDED(buffer->GetStatus(&status)))
        std::this_thread::yield();
    buffer->Release();
    device->Release(); // closes the device and its file
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIODELAY");
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(file, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    std::vector<int16_t> left;
    // A recorded frame is 4 bytes, left then right, 16 bits each; only the left is kept. The bound
    // drops an incomplete last frame.
    for (size_t i = 0; i + 3 < raw.size(); i += 4)
        left.push_back(int16_t(uint16_t(uint8_t(raw[i])) | (uint16_t(uint8_t(raw[i + 1])) << 8)));
    size_t start = 0;
    // Skips the silence recorded ahead of the tone.
    while (start < left.size() && left[start] == 0)
        ++start;
    ASSERT_GE(left.size(), start + 10000) << "the tone is not in the file";
    int crossings = 0;
    size_t first = 0;
    size_t last = 0;
    // Counts rising zero crossings. The first only marks the start, so crossings is the number of
    // whole periods between first and last. Since i is at least 1, 0 can mean "none yet".
    for (size_t i = start + 1; i < start + 10000; ++i) {
        if (left[i - 1] < 0 && left[i] >= 0) {
            if (first == 0)
                first = i;
            else
                ++crossings;
            last = i;
        }
    }
    // At least one full period also means last is above first, so the division below is not by
    // zero.
    ASSERT_GT(crossings, 0);
    // A period is about 50.1 samples, so 10000 samples hold some 199 of them; the tolerance is 1
    // percent.
    EXPECT_NEAR(double(crossings) * 22050.0 / double(last - first), 440.0, 4.4);
}

TEST(SoundOutput, WithoutAnSdlDeviceAThreadOfOursTakesTheFrames)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    IDirectSound* device = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    EXPECT_EQ(platform::SoundOutputName(), "thread");
    device->Release();
    // The name is empty again once the device is released.
    EXPECT_EQ(platform::SoundOutputName(), "");
    unsetenv("SDL_AUDIODRIVER");
}

// SDL's reason for a device that cannot be opened may name what the environment asked for (here the
// disk driver's file, in a folder that is not there): standard error names it escaped.
TEST(SoundOutput, ADeviceThatCannotBeOpenedIsSaidWithTheEnvironmentsNamesEscaped)
{
    const std::string folder = "/nonexistent-quendril-folder/" + std::string(testsupport::kHostileName);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (folder + "/out.raw").c_str(), 1);
    testing::internal::CaptureStderr();
    IDirectSound* device = nullptr;
    const HRESULT made = DirectSoundCreate(nullptr, &device, nullptr);
    const std::string name = platform::SoundOutputName();
    // The results are only checked after the capture has ended and the variables are unset, so a
    // failed creation must be tolerated here.
    if (device != nullptr)
        device->Release();
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    EXPECT_EQ(made, DS_OK);
    EXPECT_EQ(name, "thread");
    EXPECT_NE(said.find("No sound device ("), std::string::npos) << said;
    EXPECT_NE(said.find(std::string("/nonexistent-quendril-folder/") + testsupport::kHostileNameEscaped + "/out.raw"),
              std::string::npos)
        << said;
    EXPECT_EQ(testsupport::RawControlIn(said), "") << said;
}

} // namespace
