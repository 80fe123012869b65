// COM start-up and the multimedia streaming objects the movie player drives: a stream over an
// MPEG-1 file, its video stream for the display device, a frame sample in a surface, and its
// MPEG audio played through the sound device.
#pragma once

#include <cstdint>

#include "platform/DirectDraw.h"
#include "platform/DirectXTypes.h"

using WCHAR = wchar_t;
using CLSID = GUID;
using MSPID = GUID;
using REFCLSID = const GUID&;
using REFMSPID = const GUID&;
// Stream time in units of 100 ns.
using STREAM_TIME = int64_t;

enum STREAM_TYPE : int32_t { STREAMTYPE_READ = 0 };
enum STREAM_STATE : int32_t { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };

constexpr UINT CP_ACP = 0;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
// AddMediaStream: plays the stream through the default renderer of its kind.
constexpr DWORD AMMSF_ADDDEFAULTRENDERER = 0x1;

constexpr HRESULT S_FALSE = 1;
// The sample holds no new frame: the stream has ended. A success code.
constexpr HRESULT MS_S_ENDOFSTREAM = MakeResult(0x00040003u);
// The file has no stream of the asked kind, or none that can be played.
constexpr HRESULT MS_E_NOSTREAM = MakeResult(0x80040402u);
constexpr HRESULT MS_E_NOTINIT = MakeResult(0x80040403u);
constexpr HRESULT MS_E_INVALIDSTREAMTYPE = MakeResult(0x80040404u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeResult(0x800401F0u);

inline constexpr CLSID CLSID_AMMultiMediaStream = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 0, 1}};
inline constexpr IID IID_IAMMultiMediaStream = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 0, 2}};
inline constexpr IID IID_IMediaStream = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 0, 3}};
inline constexpr IID IID_IDirectDrawMediaStream = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 0, 4}};
inline constexpr IID IID_IDirectDrawStreamSample = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 0, 5}};
inline constexpr MSPID MSPID_PrimaryVideo = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 1, 1}};
inline constexpr MSPID MSPID_PrimaryAudio = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 1, 2}};

// COM for the calling thread: S_OK the first time, S_FALSE when it was already started; each
// success is matched by one CoUninitialize.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Only the multimedia stream class is known; the thread must have started COM.
HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID iid, void** object);
// Text to wide characters (ASCII and Latin-1 byte for byte). With outLength 0 the length needed,
// its terminator included when length is -1; otherwise the characters written, 0 when they do not fit.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, WCHAR* out, int outLength);

class IMediaStream : public IUnknown {};

class IMultiMediaStream : public IUnknown {
public:
    virtual HRESULT GetMediaStream(REFMSPID purpose, IMediaStream** stream) = 0;
    virtual HRESULT SetState(STREAM_STATE state) = 0;
    virtual HRESULT Seek(STREAM_TIME time) = 0;
};

class IAMMultiMediaStream : public IMultiMediaStream {
public:
    virtual HRESULT Initialize(STREAM_TYPE type, DWORD flags, void* graph) = 0;
    // For video, the display device the frames are made for; for audio none.
    virtual HRESULT AddMediaStream(IUnknown* object, const MSPID* purpose, DWORD flags, IMediaStream** stream) = 0;
    virtual HRESULT OpenFile(const WCHAR* fileName, DWORD flags) = 0;
};

class IDirectDrawStreamSample;

class IDirectDrawMediaStream : public IMediaStream {
public:
    // The frame size in the display's pixel format.
    virtual HRESULT GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette, DDSURFACEDESC* desired,
                              DWORD* flags) = 0;
    // Without a surface the sample makes one in system memory, frame-sized.
    virtual HRESULT CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD flags,
                                 IDirectDrawStreamSample** sample) = 0;
};

class IDirectDrawStreamSample : public IUnknown {
public:
    // Synchronous: S_OK with the frame due at the stream time in the surface, or MS_S_ENDOFSTREAM.
    // On the real clock it waits at most until the next frame is due; on the driven clock never.
    virtual HRESULT Update(DWORD flags, HANDLE event, void* apc, uintptr_t apcData) = 0;
    // The surface (add-referenced) and the frame's rectangle in it.
    virtual HRESULT GetSurface(IDirectDrawSurface** surface, RECT* clipped) = 0;
};

namespace platform {
// Largest frame side a movie may have.
constexpr int kMaxMovieSide = 2048;
// Packets one Update may read before it answers end of stream.
constexpr int kMoviePacketBudget = 256;
// Media objects alive (leak checks in tests).
int LiveMediaObjects();
// Frames an Update has put into a sample so far (tests count the frames shown).
int MovieFramesConverted();
// One frame of planar 8-bit YUV to 16-bit pixels; our own integer conversion (BT.601, video
// range), the same on every machine. Chroma planes are subsampled by the shifts.
void ConvertYuvTo16(const uint8_t* y, int yPitch, const uint8_t* u, int uPitch, const uint8_t* v, int vPitch,
                    int chromaShiftX, int chromaShiftY, int width, int height, bool format555, uint8_t* out,
                    int outPitch);
} // namespace platform
