// Base class for work that runs at a fixed period on the system timer thread.
#pragma once

#include <atomic>
#include <cstdint>

// Start raises the timer resolution and creates a periodic timer event; each tick calls Tick
// of the one active timer on the timer thread. Stop (and the destructor) returns only after
// a tick in progress has finished. A subclass whose Tick uses its own members stops the
// timer in its own destructor: by the time this destructor runs, those members are gone.
class MultimediaTimer {
public:
    MultimediaTimer() = default;
    MultimediaTimer(const MultimediaTimer&) = delete;
    MultimediaTimer& operator=(const MultimediaTimer&) = delete;
    virtual ~MultimediaTimer();

    // False when already running or when the system refuses the resolution or the event.
    bool Start(uint32_t periodMs);
    // True when not running; otherwise true only when the event and the resolution were
    // both released.
    bool Stop();

    bool IsRunning() const { return mRunning.load(); }
    uint32_t GetResolution() const { return mResolution; }
    uint32_t GetTimerId() const { return mTimerId; }

    // The timer whose Tick the timer thread calls, or null.
    static MultimediaTimer* GetActive();

protected:
    // Runs on the timer thread: touch only data the main thread leaves alone while the timer
    // runs, and never the debug log.
    virtual void Tick() = 0;

private:
    static void TimerProc(uint32_t timerId, uint32_t message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2);

    uint32_t mResolution = 0;
    uint32_t mTimerId = 0;
    std::atomic<bool> mRunning{false};
};
