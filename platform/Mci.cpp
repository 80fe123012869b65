// No CD drive; for tests, a virtual disc that plays silence on the driven clock.
#include "platform/Mci.h"

#include <strings.h>

#include <mutex>
#include <vector>

#include "platform/Files.h"
#include "platform/Time.h"
#include "platform/Window.h"

namespace {

// A notification waiting to be posted: these are gathered while the disc's mutex is held and
// handed to PostMessageA after it is released, so posting never happens under the lock.
struct Notification {
    HWND window = nullptr;
    UINT code = 0;
    MCIDEVICEID device = 0;
};

struct Disc {
    std::mutex mutex;
    bool inserted = false;
    int tracks = 0;
    DWORD trackMilliseconds = 0;
    // Ids given out by MCI_OPEN and not yet closed. They all share the one play and time format
    // below.
    std::vector<MCIDEVICEID> open;
    // Neither inserting nor removing a disc resets this, so ids from an earlier disc are not
    // handed out again straight away.
    MCIDEVICEID nextId = 1;
    DWORD timeFormat = MCI_FORMAT_MILLISECONDS;
    bool playing = false;
    DWORD playEnd = 0; // driven-clock time
    bool notify = false;
    HWND notifyWindow = nullptr;
    MCIDEVICEID notifyDevice = 0;
};

Disc& TheDisc()
{
    static Disc disc;
    return disc;
}

bool IsOpen(const Disc& disc, MCIDEVICEID id)
{
    for (MCIDEVICEID open : disc.open)
        if (open == id)
            return true;
    return false;
}

// Ends the running play; a caller that asked for notification hears that it was cut short.
void Abort(Disc& disc, std::vector<Notification>& posts)
{
    if (disc.playing && disc.notify)
        posts.push_back({disc.notifyWindow, MCI_NOTIFY_ABORTED, disc.notifyDevice});
    disc.playing = false;
    disc.notify = false;
}

void Post(const std::vector<Notification>& posts)
{
    for (const Notification& n : posts)
        PostMessageA(n.window, MM_MCINOTIFY, n.code, LPARAM(n.device));
}

// Runs as a clock listener and ends a play whose time is up. The time comes from timeGetTime, not
// from the argument.
void AdvanceDisc(DWORD)
{
    Disc& disc = TheDisc();
    std::vector<Notification> posts;
    {
        std::lock_guard<std::mutex> lock(disc.mutex);
        // The signed difference keeps working when the 32-bit clock wraps: with playEnd at
        // 0xFFFFFFFB and the time at 5 it is 10, so the play is over.
        if (disc.playing && int32_t(timeGetTime() - disc.playEnd) >= 0) {
            disc.playing = false;
            if (disc.notify)
                posts.push_back({disc.notifyWindow, MCI_NOTIFY_SUCCESSFUL, disc.notifyDevice});
            disc.notify = false;
        }
    }
    Post(posts);
}

// Starts a play of whole tracks; the caller holds the disc's mutex and posts what is added to
// posts. The parameters may be null when no flag needs them, and then the whole disc plays.
MCIERROR Play(Disc& disc, MCIDEVICEID device, DWORD_PTR flags, const MCI_PLAY_PARMS* play,
              std::vector<Notification>& posts)
{
    if ((flags & (MCI_FROM | MCI_TO | MCI_NOTIFY)) != 0 && play == nullptr)
        return MCIERR_MISSING_PARAMETER;
    // Positions are tracks in TMSF, else milliseconds from the start of the disc.
    const auto track = [&](DWORD value) {
        // With tracks of 60000 ms, position 125000 gives 125000 / 60000 + 1 = track 3. The
        // division relies on an inserted disc having a track length above zero.
        return disc.timeFormat == MCI_FORMAT_TMSF ? int64_t(MCI_TMSF_TRACK(value))
                                                  : int64_t(value / disc.trackMilliseconds) + 1;
    };
    const int64_t from = (flags & MCI_FROM) != 0 ? track(play->dwFrom) : 1;
    // The end track is exclusive, so the default is one past the last.
    const int64_t to = (flags & MCI_TO) != 0 ? track(play->dwTo) : disc.tracks + 1;
    if (from < 1 || from > disc.tracks || to <= from || to > disc.tracks + 1)
        return MCIERR_OUTOFRANGE;
    // Comes after the range check, so a refused play leaves the running one alone, and before the
    // fields are overwritten, since the abort notice goes to the old play's window and device.
    Abort(disc, posts);
    disc.playing = true;
    // On a disc of 3 tracks of 60000 ms, playing from track 2 with no end gives (4 - 2) * 60000 =
    // 120000 ms.
    disc.playEnd = timeGetTime() + DWORD(to - from) * disc.trackMilliseconds;
    disc.notify = (flags & MCI_NOTIFY) != 0;
    disc.notifyWindow = disc.notify ? reinterpret_cast<HWND>(play->dwCallback) : nullptr;
    disc.notifyDevice = device;
    return 0;
}

} // namespace

// Handles each command under the disc's mutex and posts the notifications it caused once the lock
// is gone. The early returns skip the posting, but nothing has been gathered by then.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param)
{
    Disc& disc = TheDisc();
    std::vector<Notification> posts;
    MCIERROR result = 0;
    {
        std::lock_guard<std::mutex> lock(disc.mutex);
        if (message == MCI_OPEN) {
            auto* open = reinterpret_cast<MCI_OPEN_PARMSA*>(param);
            if (open == nullptr || (flags & MCI_OPEN_TYPE) == 0 || open->lpstrDeviceType == nullptr)
                return MCIERR_MISSING_PARAMETER;
            if (!disc.inserted || strcasecmp(open->lpstrDeviceType, "cdaudio") != 0) {
                platform::NoteOpenFailure(open->lpstrDeviceType);
                return MCIERR_INVALID_DEVICE_NAME;
            }
            open->wDeviceID = disc.nextId++;
            disc.open.push_back(open->wDeviceID);
            return 0;
        }
        // Every command except open needs a disc and an id still in the list; changing the disc
        // empties that list, so older ids fail here.
        if (!disc.inserted || !IsOpen(disc, device))
            return MCIERR_INVALID_DEVICE_ID;
        switch (message) {
        case MCI_CLOSE:
            // Stops the play even if another open id started it, as the disc has only one.
            Abort(disc, posts);
            std::erase(disc.open, device);
            break;
        case MCI_STOP: Abort(disc, posts); break;
        case MCI_SET: {
            const auto* set = reinterpret_cast<const MCI_SET_PARMS*>(param);
            if ((flags & MCI_SET_TIME_FORMAT) == 0 || set == nullptr)
                result = MCIERR_MISSING_PARAMETER;
            else if (set->dwTimeFormat != MCI_FORMAT_TMSF && set->dwTimeFormat != MCI_FORMAT_MILLISECONDS)
                result = MCIERR_BAD_TIME_FORMAT;
            else
                disc.timeFormat = set->dwTimeFormat;
            break;
        }
        case MCI_STATUS: {
            auto* status = reinterpret_cast<MCI_STATUS_PARMS*>(param);
            if ((flags & MCI_STATUS_ITEM) == 0 || status == nullptr)
                result = MCIERR_MISSING_PARAMETER;
            else if (status->dwItem != MCI_STATUS_NUMBER_OF_TRACKS)
                result = MCIERR_UNSUPPORTED_FUNCTION;
            else
                status->dwReturn = DWORD_PTR(disc.tracks);
            break;
        }
        case MCI_PLAY: result = Play(disc, device, flags, reinterpret_cast<const MCI_PLAY_PARMS*>(param), posts); break;
        default: result = MCIERR_UNSUPPORTED_FUNCTION; break;
        }
    }
    Post(posts);
    return result;
}

namespace platform {

// A track count or length that is not above zero leaves the drive empty. Ids are dropped and a
// running play ends without the notification that Abort would give.
void InsertVirtualCd(int tracks, DWORD trackMilliseconds)
{
    Disc& disc = TheDisc();
    std::lock_guard<std::mutex> lock(disc.mutex);
    disc.inserted = tracks > 0 && trackMilliseconds > 0;
    disc.tracks = disc.inserted ? tracks : 0;
    disc.trackMilliseconds = trackMilliseconds;
    disc.open.clear();
    disc.playing = false;
    disc.notify = false;
    disc.timeFormat = MCI_FORMAT_MILLISECONDS;
    // Removing the disc does not unregister the listener; with nothing playing, its call does
    // nothing.
    AddClockListener(AdvanceDisc);
}

void RemoveVirtualCd()
{
    Disc& disc = TheDisc();
    std::lock_guard<std::mutex> lock(disc.mutex);
    disc.inserted = false;
    disc.tracks = 0;
    disc.open.clear();
    disc.playing = false;
    disc.notify = false;
}

} // namespace platform
