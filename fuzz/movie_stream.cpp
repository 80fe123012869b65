// A movie file: any bytes opened as a stream, its format read, every frame decoded and read back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/DirectDraw.h"
#include "platform/MediaStream.h"
#include "platform/Time.h"

namespace {

// Each input is written to a file of its own process and played through the multimedia stream
// interfaces on a hand-driven clock. In Play a single result carries through the setup, so the
// first failing call skips the rest and control still reaches the common stop and release at the
// end. The display and the COM start are made once and shared by all inputs.
template <typename T>
void Release(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

IDirectDraw* MovieDisplay()
{
    static IDirectDraw* display = [] {
        IDirectDraw* made = nullptr;
        if (FAILED(DirectDrawCreate(nullptr, &made, nullptr)) || made == nullptr)
            __builtin_trap();
        // The 16-bit mode goes with the two bytes per pixel that the read loop in Play counts on.
        made->SetDisplayMode(640, 480, 16);
        return made;
    }();
    return display;
}

void Play(const WCHAR* path)
{
    IAMMultiMediaStream* stream = nullptr;
    IMediaStream* video = nullptr;
    IDirectDrawMediaStream* frames = nullptr;
    IDirectDrawStreamSample* sample = nullptr;
    HRESULT result = CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                      reinterpret_cast<void**>(&stream));
    if (SUCCEEDED(result))
        result = stream->Initialize(STREAMTYPE_READ, 0, nullptr);
    // The video stream is added before the file is opened, and GetMediaStream later fetches it by
    // the same id.
    if (SUCCEEDED(result))
        result = stream->AddMediaStream(MovieDisplay(), &MSPID_PrimaryVideo, 0, nullptr);
    if (SUCCEEDED(result))
        result = stream->OpenFile(path, 0);
    if (SUCCEEDED(result))
        result = stream->GetMediaStream(MSPID_PrimaryVideo, &video);
    if (SUCCEEDED(result))
        result = video->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&frames));
    DDSURFACEDESC format{};
    if (SUCCEEDED(result))
        result = frames->GetFormat(&format, nullptr, nullptr, nullptr);
    // A format that was reported successfully must have both sides between 1 and kMaxMovieSide.
    if (SUCCEEDED(result) &&
        (format.dwWidth == 0 || format.dwHeight == 0 || format.dwWidth > DWORD(platform::kMaxMovieSide) ||
         format.dwHeight > DWORD(platform::kMaxMovieSide)))
        __builtin_trap();
    if (SUCCEEDED(result))
        result = frames->CreateSample(nullptr, nullptr, 0, &sample);
    if (SUCCEEDED(result))
        result = stream->SetState(STREAMSTATE_RUN);
    // To the end of the stream, reading every pixel of each frame as the blit would.
    for (int frame = 0; SUCCEEDED(result) && frame < 10000; ++frame) {
        // Each pass moves the clock 40 ms without waiting, so the limit of 10000 frames covers 400
        // seconds of movie.
        platform::AdvanceClock(40);
        result = sample->Update(0, nullptr, nullptr, 0);
        // The end of the stream is a success code other than S_OK, so a test with FAILED would not
        // stop here.
        if (result != S_OK)
            break;
        IDirectDrawSurface* surface = nullptr;
        RECT rect{};
        if (FAILED(sample->GetSurface(&surface, &rect)) || surface == nullptr)
            __builtin_trap();
        DDSURFACEDESC locked{};
        // Lock requires the structure's size to be filled in beforehand.
        locked.dwSize = sizeof locked;
        if (SUCCEEDED(surface->Lock(nullptr, &locked, 0, nullptr))) {
            uint32_t sum = 0;
            const auto* bytes = static_cast<const uint8_t*>(locked.lpSurface);
            for (LONG y = rect.top; y < rect.bottom; ++y)
                for (LONG x = rect.left * 2; x < rect.right * 2; ++x)
                    sum += bytes[y * locked.lPitch + x];
            surface->Unlock(locked.lpSurface);
            // Using the sum gives the pixel reads an effect, so the optimizer cannot drop them.
            if (sum == 0xFFFFFFFFu)
                std::puts("");
        }
        // GetSurface handed out a reference, which is given back for every frame, whether or not
        // the lock succeeded.
        surface->Release();
    }
    if (stream != nullptr)
        stream->SetState(STREAMSTATE_STOP);
    // Released in the reverse order of their creation; pointers that an early failure left null
    // are skipped.
    Release(sample);
    Release(frames);
    Release(video);
    Release(stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        // Set before the first movie plays, so that time moves only through AdvanceClock.
        platform::UseManualClock(true);
        return SUCCEEDED(CoInitialize(nullptr));
    }();
    if (!started)
        __builtin_trap();
    static const std::string path = "/tmp/quendril-movie-fuzz-" + std::to_string(getpid()) + ".mpg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    // Widening character by character is enough because the path is plain ASCII.
    std::wstring wide(path.begin(), path.end());
    Play(wide.c_str());
    std::remove(path.c_str());
    return 0;
}
