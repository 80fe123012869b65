// The millisecond clock and periodic timers, each timer on its own thread.
#include "platform/Time.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Keeps a millisecond clock that follows either real time or a value set by tests, and runs timers
// against it. Each timer has a thread in RunTimer that sleeps until its due time, calls back
// without the lock, and works out the next due time. One mutex guards the clock and the timers,
// and one condition variable announces changes to both. Under the manual clock a test moves time
// with AdvanceClock, then calls WaitForTimers to let the due ticks finish.
struct Timer {
    UINT id = 0;
    UINT delay = 0;
    bool periodic = false;
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    uint64_t nextDue = 0; // manual-clock milliseconds
    // The real-clock twin of nextDue. Both are kept up to date because the clock mode can change
    // while the timer sleeps.
    SteadyClock::time_point nextDueReal;
    bool stop = false;
    bool inFlight = false;
    // The thread has left its loop. A one-shot timer stays in the map in this state until it is
    // killed, and WaitForTimers passes over it.
    bool finished = false;
    std::thread thread;
};

struct TimeState {
    std::mutex mutex;
    std::condition_variable changed;
    bool manual = false;
    uint64_t manualNow = 0;
    // A plain count; which periods were raised is not recorded.
    int raisedPeriods = 0;
    bool eventFailureInjected = false;
    UINT nextId = 1;
    std::map<UINT, std::shared_ptr<Timer>> timers;
    std::vector<void (*)(DWORD)> listeners;

    // Timer threads need the mutex to see `stop` and leave, so it is released before they are
    // joined.
    ~TimeState()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& entry : timers)
                entry.second->stop = true;
        }
        changed.notify_all();
        for (auto& entry : timers)
            if (entry.second->thread.joinable())
                entry.second->thread.join();
    }
};

TimeState& State()
{
    static TimeState state;
    return state;
}

const SteadyClock::time_point kStart = SteadyClock::now();

uint64_t RealMilliseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - kStart).count());
}

// The thread's own shared pointer keeps the timer valid after timeKillEvent has taken it out of
// the map.
void RunTimer(std::shared_ptr<Timer> timer)
{
    TimeState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;) {
        if (state.manual) {
            // A change of clock mode also ends this wait, as the thread would otherwise sleep on a
            // clock that no longer counts.
            state.changed.wait(lock, [&] { return timer->stop || !state.manual || state.manualNow >= timer->nextDue; });
        } else {
            state.changed.wait_until(lock, timer->nextDueReal, [&] {
                return timer->stop || state.manual || SteadyClock::now() >= timer->nextDueReal;
            });
        }
        if (timer->stop)
            break;
        if (state.manual ? state.manualNow < timer->nextDue : SteadyClock::now() < timer->nextDueReal)
            continue; // the clock mode changed under us
        // Set before unlocking, so WaitForTimers sees the tick as unfinished for as long as the
        // callback runs.
        timer->inFlight = true;
        // The callback may read the clock or kill its own timer, and both take this mutex, which
        // is not recursive.
        lock.unlock();
        timer->callback(timer->id, 0, timer->user, 0, 0);
        lock.lock();
        timer->inFlight = false;
        // Counted from the old due time, not from now, so missed manual ticks are made up: with a
        // delay of 10, due at 10 and the clock moved to 35, it ticks for 10, 20 and 30, then waits
        // for 40.
        timer->nextDue += timer->delay;
        // Small real delays are made up the same way. With a delay of 10, a thread more than 110
        // ms past the new due time starts afresh, 10 ms from now.
        timer->nextDueReal += std::chrono::milliseconds(timer->delay);
        // A real clock that fell far behind does not replay every missed tick.
        if (!state.manual && SteadyClock::now() > timer->nextDueReal + std::chrono::milliseconds(100 + timer->delay))
            timer->nextDueReal = SteadyClock::now() + std::chrono::milliseconds(timer->delay);
        state.changed.notify_all();
        if (!timer->periodic)
            break;
    }
    timer->finished = true;
    state.changed.notify_all();
}

} // namespace

DWORD timeGetTime()
{
    TimeState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The 64-bit count is cut to 32 bits, so 4294967296 ms reads as 0.
    return DWORD(state.manual ? state.manualNow : RealMilliseconds());
}

DWORD GetTickCount()
{
    return timeGetTime();
}

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size)
{
    if (caps == nullptr || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period)
{
    if (period == 0)
        return TIMERR_NOCANDO;
    TimeState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ++state.raisedPeriods;
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period)
{
    TimeState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The period is not matched against the one begun, but an end without a begin is refused, so
    // the count never drops below zero.
    if (period == 0 || state.raisedPeriods == 0)
        return TIMERR_NOCANDO;
    --state.raisedPeriods;
    return TIMERR_NOERROR;
}

MMRESULT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    TimeState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Checked before the arguments, so even a call that would fail anyway uses up the injected
    // failure.
    if (state.eventFailureInjected) {
        state.eventFailureInjected = false;
        return 0;
    }
    // A periodic timer with no delay would stay due for ever and never let its thread sleep.
    if (callback == nullptr || delay == 0)
        return 0;
    auto timer = std::make_shared<Timer>();
    timer->id = state.nextId++;
    // Id 0 means failure to callers, so it is skipped when the counter wraps.
    if (state.nextId == 0)
        state.nextId = 1;
    timer->delay = delay;
    timer->periodic = (flags & TIME_PERIODIC) != 0;
    timer->callback = callback;
    timer->user = user;
    timer->nextDue = state.manualNow + delay;
    timer->nextDueReal = SteadyClock::now() + std::chrono::milliseconds(delay);
    // Started under the lock: RunTimer blocks on the mutex until the timer is in the map and its
    // `thread` member is set.
    timer->thread = std::thread(RunTimer, timer);
    state.timers[timer->id] = timer;
    return timer->id;
}

MMRESULT timeKillEvent(UINT timerId)
{
    TimeState& state = State();
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        auto found = state.timers.find(timerId);
        if (found == state.timers.end())
            return TIMERR_NOCANDO;
        timer = found->second;
        // Taking the timer out under the lock means a second kill of the same id gets
        // TIMERR_NOCANDO and cannot join the thread again.
        state.timers.erase(found);
        timer->stop = true;
    }
    state.changed.notify_all();
    if (timer->thread.get_id() == std::this_thread::get_id())
        timer->thread.detach(); // killed from its own tick: the thread ends after it returns
    else if (timer->thread.joinable())
        timer->thread.join();
    return TIMERR_NOERROR;
}

namespace platform {

void UseManualClock(bool manual)
{
    TimeState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // The manual clock takes over from the real reading, so time does not jump on the switch;
        // asking for manual mode again leaves it where it is.
        if (manual && !state.manual)
            state.manualNow = RealMilliseconds();
        state.manual = manual;
        // Each timer starts a full delay again in both modes, so no tick is owed from the clock
        // just left.
        for (auto& [id, timer] : state.timers) {
            timer->nextDue = state.manualNow + timer->delay;
            timer->nextDueReal = SteadyClock::now() + std::chrono::milliseconds(timer->delay);
        }
    }
    state.changed.notify_all();
}

bool IsManualClock()
{
    TimeState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.manual;
}

void SetClock(DWORD milliseconds)
{
    TimeState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // A jump, forward or back, that owes no ticks: going from 1000 to 5000 with a delay of 20
        // makes the next tick due at 5020.
        state.manualNow = milliseconds;
        for (auto& [id, timer] : state.timers)
            timer->nextDue = state.manualNow + timer->delay;
    }
    state.changed.notify_all();
}

// Due times stay put here, unlike in SetClock, so the ticks passed over become due. It does not
// wait for them; timers run on their own threads meanwhile.
void AdvanceClock(DWORD milliseconds)
{
    TimeState& state = State();
    std::vector<void (*)(DWORD)> listeners;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.manualNow += milliseconds;
        // Copied so that listeners run without the lock and can read the clock themselves.
        listeners = state.listeners;
    }
    state.changed.notify_all();
    for (auto listener : listeners)
        listener(milliseconds);
}

void AddClockListener(void (*listener)(DWORD milliseconds))
{
    TimeState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (listener != nullptr &&
        std::find(state.listeners.begin(), state.listeners.end(), listener) == state.listeners.end())
        state.listeners.push_back(listener);
}

// Must not be called from a timer's own tick under the manual clock: that tick is in flight and
// would wait for itself.
void WaitForTimers()
{
    TimeState& state = State();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.changed.wait(lock, [&] {
        if (!state.manual)
            return true;
        for (auto& [id, timer] : state.timers) {
            if (timer->finished || timer->stop)
                continue;
            // A due time already reached counts even if the thread has not woken yet: due at 40,
            // the timer is idle at 35 and pending at 40.
            if (timer->inFlight || timer->nextDue <= state.manualNow)
                return false;
        }
        return true;
    });
}

int RaisedTimerPeriods()
{
    TimeState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.raisedPeriods;
}

int64_t ThreadCpuNanoseconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0;
    return int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_nsec);
}

void InjectTimerEventFailure()
{
    TimeState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A flag, not a count: setting it twice before timeSetEvent still fails one call.
    state.eventFailureInjected = true;
}

} // namespace platform
