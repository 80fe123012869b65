/*
 * Plays a movie file through a multimedia stream and stretches its frames onto the renderer's back
 * buffer. Open builds a chain of COM interfaces, from the stream down to the sample that receives
 * the frames, and needs the renderer's DirectDraw object. Play and Stop switch the stream's state,
 * and DrawFrame fetches the current frame and blits it. Without an open movie, Play, Stop, Close
 * and DrawFrame do nothing and report success.
 */
#include "app/MoviePlayer.h"

#include <algorithm>
#include <cstdint>

#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"

namespace {

// The longest movie path, its terminator included.
constexpr int kMaxPath = 260;

template <typename T>
void ReleaseInterface(T*& object)
{
    if (object != nullptr)
        object->Release();
    // Nulling the caller's pointer makes a second release harmless, also after a chain that was
    // only partly built.
    object = nullptr;
}

void LogFailure(const char* step, HRESULT result)
{
    gDebugLog << "MoviePlayer: " << step << " failed (" << int32_t(result) << ")" << '\n';
    gDebugLog.Flush();
}

} // namespace

MoviePlayer::MoviePlayer()
{
    // S_FALSE (COM already started on this thread) counts as success and also needs its
    // CoUninitialize; a failed call must not be paired with one.
    mComReady = SUCCEEDED(CoInitialize(nullptr)) ? 1 : 0;
}

MoviePlayer::~MoviePlayer()
{
    // The interfaces have to be released while COM is still running.
    Close();
    if (mComReady != 0)
        CoUninitialize();
}

void MoviePlayer::ReleaseStreams()
{
    ReleaseInterface(mSample);
    ReleaseInterface(mDirectDrawStream);
    ReleaseInterface(mVideoStream);
    ReleaseInterface(mMultiMediaStream);
}

bool MoviePlayer::Open(const char* fileName)
{
    Close();
    if (fileName == nullptr || gRenderer.mDirectDraw == nullptr)
        return false;
    String path = mMovieFolder;
    path += fileName;
    WCHAR widePath[kMaxPath];
    // A length of 259 is the longest accepted, since -1 makes the conversion include the
    // terminator, the 260th character.
    if (path.Length() >= kMaxPath || MultiByteToWideChar(CP_ACP, 0, path.GetText(), -1, widePath, kMaxPath) == 0) {
        LogFailure("the movie path", E_INVALIDARG);
        return false;
    }

    HRESULT result = CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                      reinterpret_cast<void**>(&mMultiMediaStream));
    // Each step runs only if the ones before succeeded, so result keeps the first failure.
    if (SUCCEEDED(result))
        result = mMultiMediaStream->Initialize(STREAMTYPE_READ, 0, nullptr);
    if (SUCCEEDED(result))
        result = mMultiMediaStream->AddMediaStream(gRenderer.mDirectDraw, &MSPID_PrimaryVideo, 0, nullptr);
    if (SUCCEEDED(result))
        result = mMultiMediaStream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr);
    if (SUCCEEDED(result))
        result = mMultiMediaStream->OpenFile(widePath, 0);
    if (FAILED(result)) {
        LogFailure("opening the movie stream", result);
        // mOpen is still 0, so Close would skip the release; it is done directly.
        ReleaseStreams();
        return false;
    }

    DDSURFACEDESC format;
    result = mMultiMediaStream->GetMediaStream(MSPID_PrimaryVideo, &mVideoStream);
    if (SUCCEEDED(result))
        result = mVideoStream->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&mDirectDrawStream));
    if (SUCCEEDED(result))
        result = mDirectDrawStream->GetFormat(&format, nullptr, nullptr, nullptr);
    // The letterbox divides by the width.
    if (SUCCEEDED(result) && (format.dwWidth == 0 || format.dwHeight == 0))
        result = E_FAIL;
    if (SUCCEEDED(result))
        result = mDirectDrawStream->CreateSample(nullptr, nullptr, 0, &mSample);
    if (FAILED(result)) {
        LogFailure("preparing the movie's video", result);
        ReleaseStreams();
        return false;
    }
    mOpen = 1;
    mPlaying = 0;
    return true;
}

bool MoviePlayer::Play()
{
    if (mOpen == 0)
        return true;
    if (mPlaying != 0) {
        // Stop clears mPlaying first, so a failed seek leaves the movie open but stopped.
        Stop();
        if (FAILED(mMultiMediaStream->Seek(0)))
            return false;
    }
    if (FAILED(mMultiMediaStream->SetState(STREAMSTATE_RUN)))
        return false;
    mPlaying = 1;
    return true;
}

bool MoviePlayer::Stop()
{
    if (mOpen != 0) {
        mPlaying = 0;
        mMultiMediaStream->SetState(STREAMSTATE_STOP);
    }
    return true;
}

bool MoviePlayer::Close()
{
    if (mOpen != 0) {
        Stop();
        ReleaseStreams();
        mOpen = 0;
    }
    return true;
}

bool MoviePlayer::DrawFrame()
{
    if (mOpen == 0 || mPlaying == 0)
        return true;
    const HRESULT update = mSample->Update(0, nullptr, nullptr, 0);
    // Compared with S_OK because the end of the stream is reported by a success code, which FAILED
    // would let through.
    if (update != S_OK) {
        // The end of the stream, or a stream that cannot go on: the movie state moves on.
        Stop();
        return true;
    }
    IDirectDrawSurface* target = gRenderer.mBackBuffer.mSurface;
    DDSURFACEDESC screen;
    if (target == nullptr || FAILED(target->GetSurfaceDesc(&screen)))
        return false;
    IDirectDrawSurface* frame = nullptr;
    RECT source;
    if (FAILED(mSample->GetSurface(&frame, &source)) || frame == nullptr)
        return false;
    // 64 bits keep the products below from overflowing.
    const int64_t sourceWidth = source.right - source.left;
    const int64_t sourceHeight = source.bottom - source.top;
    const int64_t screenWidth = screen.dwWidth;
    const int64_t screenHeight = screen.dwHeight;
    bool drawn = true;
    if (sourceWidth > 0 && sourceHeight > 0 && screenWidth > 0 && screenHeight > 0) {
        // Full width and centred down the screen; a movie of a taller shape than the screen's is
        // fitted to the height and centred across instead.
        RECT to;
        // A 640x360 movie on a 1024x768 screen becomes 360 x 1024 / 640 = 576 high, with top at
        // (768 - 576) / 2 = 96.
        const int64_t height = sourceHeight * screenWidth / sourceWidth;
        if (height <= screenHeight) {
            const int64_t top = (screenHeight - height) / 2;
            to = RECT{0, LONG(top), LONG(screenWidth), LONG(top + height)};
        } else {
            // A 480x640 movie on the same screen would be 1365 high, so it becomes 480 x 768 / 640
            // = 576 wide, with left at 224.
            const int64_t width = sourceWidth * screenHeight / sourceHeight;
            const int64_t left = (screenWidth - width) / 2;
            to = RECT{LONG(left), 0, LONG(left + width), LONG(screenHeight)};
        }
        const HRESULT blit = target->Blt(&to, frame, &source, DDBLT_WAIT, nullptr);
        if (FAILED(blit)) {
            LogFailure("the frame blit", blit);
            drawn = false;
        }
    }
    // GetSurface added a reference, which is given back even after a failed blit.
    frame->Release();
    return drawn;
}
