// The millisecond clock and the periodic timer of the multimedia library.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

struct TIMECAPS {
    UINT wPeriodMin = 0;
    UINT wPeriodMax = 0;
};

using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;
constexpr UINT TIME_ONESHOT = 0;
constexpr UINT TIME_PERIODIC = 1;

// Milliseconds since the clock's start; wraps at 2^32 like the game expects.
DWORD timeGetTime();
DWORD GetTickCount();

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
// Starts a timer whose callback runs on its own thread; returns its id, or 0 on failure.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Stops a timer. Returns only once a tick that is running has finished (unless called from
// that tick itself).
MMRESULT timeKillEvent(UINT timerId);

namespace platform {

// A driven clock for tests: while manual, the clock moves only through SetClock/AdvanceClock,
// and timers tick when the driven time passes their due times.
void UseManualClock(bool manual);
bool IsManualClock();
void SetClock(DWORD milliseconds);
void AdvanceClock(DWORD milliseconds);
// Under the manual clock: returns once every timer has run each tick that is due.
void WaitForTimers();
// Work that keeps pace with the driven clock (the sound mixer, the CD): AdvanceClock calls each
// listener on the caller's thread once the clock has moved. A listener is added once.
void AddClockListener(void (*listener)(DWORD milliseconds));

// Nanoseconds of processor time the calling thread has used: what a measurement of work on one
// thread reads when other programs share the machine. 0 where the system cannot tell.
int64_t ThreadCpuNanoseconds();

// Periods raised with timeBeginPeriod and not yet ended.
int RaisedTimerPeriods();
// Makes the next timeSetEvent call fail, as a system out of timers would.
void InjectTimerEventFailure();

} // namespace platform
