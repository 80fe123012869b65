#include "core/MultimediaTimer.h"

#include <mutex>

#include "platform/Time.h"

namespace {

std::atomic<MultimediaTimer*> gActive{nullptr};
// Held for the whole of a tick, so that clearing the active timer waits for a tick that has
// already picked it up. Recursive so that a tick may stop its own timer.
std::recursive_mutex gTickMutex;

} // namespace

MultimediaTimer::~MultimediaTimer()
{
    if (mRunning.load())
        Stop();
}

bool MultimediaTimer::Start(uint32_t periodMs)
{
    if (mRunning.load())
        return false;
    const uint32_t resolution = periodMs - uint32_t(double(periodMs) * 0.1);
    if (timeBeginPeriod(resolution) != TIMERR_NOERROR)
        return false;
    const MMRESULT id = timeSetEvent(periodMs, 0, TimerProc, 0, TIME_PERIODIC);
    if (id == 0) {
        // Give the raised resolution back: nothing else would end it.
        timeEndPeriod(resolution);
        return false;
    }
    mResolution = resolution;
    mTimerId = id;
    {
        std::lock_guard<std::recursive_mutex> lock(gTickMutex);
        gActive.store(this);
    }
    mRunning.store(true);
    return true;
}

bool MultimediaTimer::Stop()
{
    if (!mRunning.load())
        return true;
    {
        // Another timer that started later is the active one and keeps ticking.
        std::lock_guard<std::recursive_mutex> lock(gTickMutex);
        MultimediaTimer* self = this;
        gActive.compare_exchange_strong(self, nullptr);
    }
    const bool killed = timeKillEvent(mTimerId) == TIMERR_NOERROR;
    const bool ended = timeEndPeriod(mResolution) == TIMERR_NOERROR;
    mResolution = 0;
    mTimerId = 0;
    mRunning.store(false);
    return killed && ended;
}

MultimediaTimer* MultimediaTimer::GetActive()
{
    return gActive.load();
}

void MultimediaTimer::TimerProc(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    std::lock_guard<std::recursive_mutex> lock(gTickMutex);
    if (MultimediaTimer* active = gActive.load())
        active->Tick();
}
