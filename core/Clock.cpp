/*
 * Each Update turns the timer's advance into deltas and adds whole milliseconds to the game time;
 * the last reading moves on even while paused, so resuming does not add the paused stretch.
 */
#include "core/Clock.h"

#include <cmath>

#include "platform/Time.h"

Clock::Clock() : mLastRealTime(GetSystemMilliseconds()) {}

Clock::~Clock() = default;

void Clock::Update()
{
    const uint32_t now = GetSystemMilliseconds();
    // Unsigned subtraction stays right when the timer wraps between two updates.
    const uint32_t elapsed = now - mLastRealTime;
    mLastRealTime = now;
    mRealDelta = float(elapsed) * 0.001f;
    if (mPaused == 0) {
        mGameTime += elapsed;
        mGameDelta = mRealDelta;
    } else {
        mGameDelta = 0.0f;
    }
}

uint32_t Clock::GetSystemMilliseconds()
{
    return uint32_t(timeGetTime());
}

double Clock::GetSystemSeconds()
{
    return double(GetSystemMilliseconds()) * 0.001;
}

float Clock::GetGameTime() const
{
    return float(double(mGameTime) * 0.001);
}

void Clock::SetGameTime(float seconds)
{
    // Also refuses NaN; 2^52 ms is far beyond any game.
    if (!(seconds > 0.0f)) {
        mGameTime = 0;
        return;
    }
    // Rounding undoes the float's error: 0.7f is slightly below 0.7 and would truncate to 699 ms
    // instead of 700. The cap is tested before the conversion, so infinity gives the cap as well.
    const double milliseconds = std::round(double(seconds) * 1000.0);
    mGameTime = milliseconds < 4503599627370496.0 ? uint64_t(milliseconds) : uint64_t(4503599627370496ull);
}
