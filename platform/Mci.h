// The media control interface as the game's CD player calls it. This machine has no CD drive:
// opening "cdaudio" fails, so every later request fails too. Tests insert a virtual disc.
#pragma once

#include "platform/WinTypes.h"

using MCIERROR = DWORD;
using MCIDEVICEID = UINT;

constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STATUS = 0x0814;

constexpr DWORD MCI_NOTIFY = 0x1;
constexpr DWORD MCI_WAIT = 0x2;
constexpr DWORD MCI_FROM = 0x4;
constexpr DWORD MCI_TO = 0x8;
constexpr DWORD MCI_STATUS_ITEM = 0x100;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x400;
constexpr DWORD MCI_OPEN_TYPE = 0x2000;

constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_TMSF = 10;
constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 3;

// wParam of MM_MCINOTIFY; lParam is the device identifier.
constexpr UINT MCI_NOTIFY_SUCCESSFUL = 1;
constexpr UINT MCI_NOTIFY_SUPERSEDED = 2;
constexpr UINT MCI_NOTIFY_ABORTED = 4;
constexpr UINT MCI_NOTIFY_FAILURE = 8;

constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263; // no such device here: no CD drive
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = 293;

// Tracks/minutes/seconds/frames packed into one value; the game sets only the track.
constexpr DWORD MCI_MAKE_TMSF(DWORD track, DWORD minutes, DWORD seconds, DWORD frames)
{
    return (track & 0xFF) | ((minutes & 0xFF) << 8) | ((seconds & 0xFF) << 16) | ((frames & 0xFF) << 24);
}
constexpr DWORD MCI_TMSF_TRACK(DWORD tmsf)
{
    return tmsf & 0xFF;
}

// dwCallback is the window that receives MM_MCINOTIFY.
struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback = 0;
};
struct MCI_OPEN_PARMSA {
    DWORD_PTR dwCallback = 0;
    MCIDEVICEID wDeviceID = 0;
    const char* lpstrDeviceType = nullptr;
    const char* lpstrElementName = nullptr;
    const char* lpstrAlias = nullptr;
};
struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback = 0;
    DWORD dwFrom = 0;
    DWORD dwTo = 0;
};
struct MCI_SET_PARMS {
    DWORD_PTR dwCallback = 0;
    DWORD dwTimeFormat = 0;
    DWORD dwAudio = 0;
};
struct MCI_STATUS_PARMS {
    DWORD_PTR dwCallback = 0;
    DWORD_PTR dwReturn = 0;
    DWORD dwItem = 0;
    DWORD dwTrack = 0;
};

// `param` points at the record the message takes (the generic one for close and stop).
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param);

namespace platform {

// A disc of `tracks` silent tracks of `trackMilliseconds` each, played on the driven clock: when
// a played range ends, MM_MCINOTIFY (MCI_NOTIFY_SUCCESSFUL, device) is posted to the window that
// asked for it; a stop, a close or a play that replaces it posts MCI_NOTIFY_ABORTED instead.
void InsertVirtualCd(int tracks, DWORD trackMilliseconds);
// Back to no drive; open devices become invalid.
void RemoveVirtualCd();

} // namespace platform
