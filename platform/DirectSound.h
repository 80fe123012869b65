// The sound device as the game calls it: devices, primary and secondary buffers, 3-D buffers and
// the listener, position notifications; played by our mixer (platform/SoundMixer.h).
#pragma once

#include "platform/DirectXTypes.h"
#include "platform/Window.h"

// Sound results share one facility: 0x88780000 + code.
constexpr HRESULT MakeSoundResult(uint32_t code)
{
    return HRESULT(0x88780000u + code);
}

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_ALLOCATED = MakeSoundResult(10);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeSoundResult(30);
constexpr HRESULT DSERR_INVALIDCALL = MakeSoundResult(50);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeSoundResult(70);
constexpr HRESULT DSERR_BADFORMAT = MakeSoundResult(100);
constexpr HRESULT DSERR_NODRIVER = MakeSoundResult(120);

// PCM sample format; cbSize counts extra bytes after the record (0 for PCM).
constexpr WORD WAVE_FORMAT_PCM = 1;
struct WAVEFORMATEX {
    WORD wFormatTag = 0;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;
};

// Buffer capability flags.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_CTRL3D = 0x10;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;

// The buffer description; the game passes 20 as its size (the record as it was first defined).
constexpr DWORD kSoundBufferDescSize = 20;
struct DSBUFFERDESC {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dwBufferBytes = 0;
    DWORD dwReserved = 0;
    WAVEFORMATEX* lpwfxFormat = nullptr;
};
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

// Device capabilities: a 96-byte record; only the sample-rate range is filled in.
struct DSCAPS {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dwMinSecondarySampleRate = 0;
    DWORD dwMaxSecondarySampleRate = 0;
    DWORD dwOther[20] = {};
};
static_assert(sizeof(DSCAPS) == 96);

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

constexpr DWORD DSBPLAY_LOOPING = 1;
constexpr DWORD DSBSTATUS_PLAYING = 1;
constexpr DWORD DSBSTATUS_LOOPING = 4;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 1;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 2;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 100000;

// 3-D settings apply at once, or wait for the listener's CommitDeferredSettings.
constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
constexpr float DS3D_MINROLLOFFFACTOR = 0.0f;
constexpr float DS3D_MAXROLLOFFFACTOR = 10.0f;
constexpr float DS3D_MINDOPPLERFACTOR = 0.0f;
constexpr float DS3D_MAXDOPPLERFACTOR = 10.0f;

struct D3DVECTOR {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// An event set when the play cursor passes dwOffset, or when the buffer stops (DSBPN_OFFSETSTOP).
constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFFu;
struct DSBPOSITIONNOTIFY {
    DWORD dwOffset = 0;
    HANDLE hEventNotify = nullptr;
};

// Property-set support bits.
constexpr ULONG KSPROPERTY_SUPPORT_GET = 1;
constexpr ULONG KSPROPERTY_SUPPORT_SET = 2;

inline constexpr IID IID_IDirectSound = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 0, 1}};
inline constexpr IID IID_IDirectSoundBuffer = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 0, 2}};
inline constexpr IID IID_IDirectSound3DBuffer = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 0, 3}};
inline constexpr IID IID_IDirectSound3DListener = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 0, 4}};
inline constexpr IID IID_IDirectSoundNotify = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 0, 5}};
inline constexpr IID IID_IKsPropertySet = {0x51C0A004, 0x0004, 0x4D51, {0x9A, 0x40, 0, 0, 0, 0, 0, 6}};

class IDirectSoundBuffer : public IUnknown {
public:
    virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // Two regions: from the offset to the end of the buffer, and the rest from its start.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                         DWORD flags) = 0;
    virtual HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
};

class IDirectSound3DBuffer : public IUnknown {
public:
    virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
};

class IDirectSound3DListener : public IUnknown {
public:
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                   DWORD apply) = 0;
    virtual HRESULT SetDistanceFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetDopplerFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetRolloffFactor(float factor, DWORD apply) = 0;
    virtual HRESULT CommitDeferredSettings() = 0;
};

class IDirectSoundNotify : public IUnknown {
public:
    // Only while the buffer is stopped; offsets below the buffer size or DSBPN_OFFSETSTOP.
    virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;
};

// Vendor property sets: none is supported here.
class IKsPropertySet : public IUnknown {
public:
    virtual HRESULT QuerySupport(REFIID propertySet, ULONG id, ULONG* support) = 0;
};

class IDirectSound : public IUnknown {
public:
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                      IUnknown* outer) = 0;
    virtual HRESULT GetCaps(DSCAPS* caps) = 0;
    // A buffer sharing the original's samples, with its own cursor and settings.
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};

// Called for the primary driver entry (no GUID, description "Primary Sound Driver") and then
// for each output device; returning FALSE ends the enumeration.
using LPDSENUMCALLBACKA = BOOL (*)(GUID* guid, const char* description, const char* module, void* context);
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context);
// Null GUID: the default output device. Any other GUID must be one the enumeration gave.
HRESULT DirectSoundCreate(const GUID* guid, IDirectSound** device, IUnknown* outer);
