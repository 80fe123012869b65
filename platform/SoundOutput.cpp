// Where the mixer's frames go: an SDL2 audio device (S16 stereo 22050, SDL converting for the
// device; headless SDL's "dummy" driver unless SDL_AUDIODRIVER names another, such as "disk"),
// else a thread of ours that pulls the mixer into silence at the pace of the real clock. Under
// the driven clock nothing runs: AdvanceClock mixes.
#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/EscapedText.h"
#include "platform/SoundMixer.h"
#include "platform/Time.h"
#include "platform/Window.h"

namespace {

constexpr const char* kHeadlessDevice = "Headless sound output";

struct Output {
    std::mutex mutex;
    SDL_AudioDeviceID device = 0;
    std::thread thread;
    std::condition_variable wake;
    bool stop = false;
    std::string name;
    bool listSet = false;
    std::vector<std::string> list;
};

Output& TheOutput()
{
    static Output* output = new Output;
    return *output;
}

void SdlCallback(void*, Uint8* stream, int length)
{
    const int frames = length / 4;
    if (platform::IsManualClock())
        std::memset(stream, 0, size_t(length));
    else
        platform::MixSound(reinterpret_cast<int16_t*>(stream), frames);
}

bool StartSdlAudio()
{
    // Headless, the dummy driver; SDL_AUDIODRIVER in the environment wins over this hint.
    if (platform::IsHeadless())
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// Pulls the mixer at the pace of the real clock while no SDL device does: when none opened, or
// when the one opened has gone (a device unplugged), so that sounds still play out and end.
void RunSilentOutput()
{
    Output& output = TheOutput();
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    std::vector<int16_t> frames;
    std::unique_lock<std::mutex> lock(output.mutex);
    while (!output.stop) {
        output.wake.wait_for(lock, std::chrono::milliseconds(20));
        if (output.stop)
            break;
        const Clock::time_point now = Clock::now();
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
        const bool sdlPlays = output.device != 0 && SDL_GetAudioDeviceStatus(output.device) == SDL_AUDIO_PLAYING;
        const uint64_t count = std::min<uint64_t>(uint64_t(elapsed) * platform::kMixRate / 1000000, platform::kMixRate);
        if (count == 0)
            continue;
        last = now;
        if (sdlPlays || platform::IsManualClock())
            continue;
        frames.resize(size_t(count) * 2);
        lock.unlock();
        platform::MixSound(frames.data(), int(count));
        lock.lock();
    }
}

} // namespace

namespace platform {

void OpenSoundOutput(const std::string& deviceName)
{
    Output& output = TheOutput();
    std::unique_lock<std::mutex> lock(output.mutex);
    if (IsManualClock()) {
        output.name = "driven clock";
        return;
    }
    if (StartSdlAudio()) {
        SDL_AudioSpec wanted{};
        wanted.freq = kMixRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = 512;
        wanted.callback = SdlCallback;
        SDL_AudioSpec obtained{};
        const bool named = !deviceName.empty() && deviceName != kHeadlessDevice;
        output.device = SDL_OpenAudioDevice(named ? deviceName.c_str() : nullptr, 0, &wanted, &obtained, 0);
        if (output.device != 0) {
            const char* driver = SDL_GetCurrentAudioDriver();
            output.name = std::string("sdl:") + (driver != nullptr ? driver : "");
            SDL_PauseAudioDevice(output.device, 0);
        } else {
            // SDL's words may name what the environment asked for ($SDL_AUDIODRIVER).
            std::fprintf(stderr, "No sound device (%s): sound is mixed into silence\n",
                         platform::Escaped(SDL_GetError()).c_str());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    if (output.device == 0)
        output.name = "thread";
    // Beside an SDL device it only stands by, in case the device goes.
    output.stop = false;
    output.thread = std::thread(RunSilentOutput);
}

void CloseSoundOutput()
{
    Output& output = TheOutput();
    std::unique_lock<std::mutex> lock(output.mutex);
    if (output.thread.joinable()) {
        output.stop = true;
        output.wake.notify_all();
        std::thread thread = std::move(output.thread);
        lock.unlock();
        thread.join();
        lock.lock();
    }
    if (output.device != 0) {
        const SDL_AudioDeviceID device = output.device;
        output.device = 0;
        lock.unlock();
        SDL_CloseAudioDevice(device); // waits for a callback that is mixing
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        lock.lock();
    }
    output.name.clear();
}

std::string SoundOutputName()
{
    Output& output = TheOutput();
    std::lock_guard<std::mutex> lock(output.mutex);
    return output.name;
}

std::vector<std::string> ListSoundDevices()
{
    Output& output = TheOutput();
    {
        std::lock_guard<std::mutex> lock(output.mutex);
        if (output.listSet)
            return output.list;
    }
    if (IsHeadless())
        return {kHeadlessDevice};
    std::vector<std::string> names;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0))
            names.emplace_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

void SetSoundDeviceList(const std::vector<std::string>& names)
{
    Output& output = TheOutput();
    std::lock_guard<std::mutex> lock(output.mutex);
    output.listSet = true;
    output.list = names;
}

void ClearSoundDeviceList()
{
    Output& output = TheOutput();
    std::lock_guard<std::mutex> lock(output.mutex);
    output.listSet = false;
    output.list.clear();
}

} // namespace platform
