// Sound: the mixer with 32 voices (one second of audio per iteration: its CPU time is the share of
// a core the mixing takes), and the sound manager's update with 600 names and 20 looping 3-D
// sounds under the voice limit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/DirectSound.h"
#include "platform/SoundMixer.h"
#include "platform/Time.h"
#include "sound/TollamerSoundManager.h"
#include "sound/WaveFile.h"

namespace {

// Builds mono 16-bit PCM. The sample count truncates, so 22050 Hz for 0.05 s gives 1102 samples,
// or 2204 bytes. The peak of 9000 stays well inside the int16_t range.
std::vector<uint8_t> Tone16(DWORD rate, double seconds, double hertz)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < size_t(rate * seconds); ++i) {
        const auto sample = int16_t(std::lround(9000.0 * std::sin(6.283185307 * hertz * double(i) / rate)));
        bytes.push_back(uint8_t(sample));
        // The low byte goes first, as PCM wave data expects. Shifting the unsigned value avoids
        // sign extension: -2 becomes 0xFFFE and is stored as FE, then FF.
        bytes.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    return bytes;
}

// Builds 32 looping buffers outside the timed loop, then pulls the audio by calling the mixer
// directly. Each voice varies by its index, so the voices differ in rate, pitch, volume and
// placement.
void MixThirtyTwoVoices(benchmark::State& state)
{
    platform::UseManualClock(true); // no output of its own runs beside the benchmark
    IDirectSound* device = nullptr;
    DirectSoundCreate(nullptr, &device, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    DSBUFFERDESC primaryDescription{kSoundBufferDescSize, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr};
    device->CreateSoundBuffer(&primaryDescription, &primary, nullptr);
    std::vector<IDirectSoundBuffer*> buffers;
    std::vector<IDirectSound3DBuffer*> parts;
    // The rates repeat every four voices while placement alternates, so the 3-D voices run at
    // 11025 or 44100 Hz and the panned ones at 22050 or 16000 Hz.
    const DWORD rates[] = {11025, 22050, 44100, 16000};
    for (int i = 0; i < 32; ++i) {
        const DWORD rate = rates[i % 4];
        const bool placed = i % 2 == 0;
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, rate, rate * 2, 2, 16, 0};
        const std::vector<uint8_t> bytes = Tone16(rate, 0.7, 200.0 + 20.0 * i);
        DSBUFFERDESC description{kSoundBufferDescSize,
                                 DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                                     (placed ? DSBCAPS_CTRL3D : 0u),
                                 DWORD(bytes.size()), 0, &format};
        IDirectSoundBuffer* buffer = nullptr;
        device->CreateSoundBuffer(&description, &buffer, nullptr);
        void* data = nullptr;
        DWORD size = 0;
        // Locking the whole buffer from offset 0 cannot wrap round its end, so no second region is
        // asked for.
        buffer->Lock(0, DWORD(bytes.size()), &data, &size, nullptr, nullptr, 0);
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(data));
        buffer->Unlock(data, size, nullptr, 0);
        // DirectSound counts volume in hundredths of a decibel, so the voices step from 0 down to
        // -12 dB.
        buffer->SetVolume(-300 * (i % 5));
        if (placed) {
            void* part = nullptr;
            // The 3-D interface is a reference of its own, kept in parts so that it can be
            // released apart from its buffer.
            buffer->QueryInterface(IID_IDirectSound3DBuffer, &part);
            auto* source = static_cast<IDirectSound3DBuffer*>(part);
            source->SetMinDistance(50.0f, DS3D_IMMEDIATE);
            source->SetPosition(float(10 * i) - 150.0f, 0.0f, float(5 * i), DS3D_IMMEDIATE);
            parts.push_back(source);
        } else {
            // Pans run from -1800 to 1800 in steps of 600, from left to right through the centre.
            buffer->SetPan(600 * (i % 7) - 1800);
        }
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(buffer);
    }
    // Two interleaved samples per frame, which is why the loop advances the pointer by 2 * frame.
    // The last block is cut short when the rate is not a multiple of 512, so the mixer is not
    // asked to write past the end.
    std::vector<int16_t> second(size_t(platform::kMixRate) * 2);
    for (auto _ : state) {
        // In blocks of 512 frames, as the output asks for them.
        for (int frame = 0; frame < platform::kMixRate; frame += 512)
            platform::MixSound(second.data() + 2 * frame, std::min(512, platform::kMixRate - frame));
        benchmark::DoNotOptimize(second.data());
    }
    state.SetLabel("one second of audio per iteration");
    for (IDirectSound3DBuffer* part : parts)
        part->Release();
    for (IDirectSoundBuffer* buffer : buffers)
        buffer->Release();
    primary->Release();
    device->Release();
    platform::UseManualClock(false);
}
BENCHMARK(MixThirtyTwoVoices)->Unit(benchmark::kMillisecond);

// Writes 600 short wave files, passes every name through the manager once, starts 20 looping
// sounds and then times the update alone while the listener moves.
void ManagerUpdate(benchmark::State& state)
{
    platform::UseManualClock(true);
    namespace fs = std::filesystem;
    // The process id keeps two runs at the same time from writing to, or deleting, each other's
    // files.
    const fs::path folder = fs::temp_directory_path() / ("quendril-sound-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    const std::vector<uint8_t> tone = Tone16(22050, 0.05, 300.0);
    for (int i = 0; i < 600; ++i) {
        WaveFile file;
        file.OpenWrite((folder / ("sound" + std::to_string(i) + ".wav")).c_str(), format);
        file.Write(tone.data(), int32_t(tone.size()));
        file.Close();
    }
    {
        // The inner scope destroys the manager before its sound folder is removed and the manual
        // clock is switched off.
        TollamerSoundManager manager;
        manager.SetSoundFolder((folder.string() + "/").c_str());
        manager.Initialize(reinterpret_cast<HWND>(1), true, 613, 0);
        manager.mPurgeMode = SoundManager::kPurgeByBudget;
        // The 600 tones hold about 1.3 million bytes of samples together, which is below this
        // budget.
        manager.mByteBudget = 3000000;
        // Fewer than the 20 sounds started below, so the limit matters during the timed updates.
        manager.mMaxSounds = 16;
        for (int i = 0; i < 600; ++i)
            manager.StopSound(manager.Play(("sound" + std::to_string(i) + ".wav").c_str(), 0, false, false, true));
        // The step of 29 picks 20 different names spread over the set, the last being sound551.
        for (int i = 0; i < 20; ++i) {
            auto* sound = static_cast<Sound3D*>(
                manager.Play(("sound" + std::to_string(i * 29) + ".wav").c_str(), 0, true, false, false));
            // The sounds stand 40 units apart along x, from 0 to 760, with y cycling through 0,
            // 15, 30 and 45.
            sound->SetPosition(Vector3(float(40 * i), float(15 * (i % 4)), 0.0f), false);
            manager.StartSound(sound, 80.0f, true);
        }
        float x = 0.0f;
        for (auto _ : state) {
            // x climbs to 801 and then returns to 0, so one pass takes 268 updates and goes beyond
            // the last sound at 760.
            x = x > 800.0f ? 0.0f : x + 3.0f; // the listener drives along the row of sounds
            manager.SetListenerPosition(Vector3(x, 0.0f, 0.0f));
            manager.Update(0.016f, true);
        }
        // These counters are read once after the loop, so they show the state after the last
        // update, not an average.
        state.counters["playing"] = double(manager.mActive3D.mCount);
        state.counters["waiting"] = double(manager.mPending3D.mCount);
        state.counters["names"] = double(manager.mInstanceCount);
    }
    fs::remove_all(folder);
    platform::UseManualClock(false);
}
BENCHMARK(ManagerUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
