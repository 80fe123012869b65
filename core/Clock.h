// The game clock: real and game time measured with the system's millisecond timer.
#pragma once

#include <cstdint>

// Real time comes from the integer millisecond timer; only the difference between two
// readings becomes a float, so the deltas keep their precision however long the machine has
// been up, and a difference taken across the 32-bit wrap is still right.
class Clock {
public:
    Clock();
    virtual ~Clock();

    // One step: measures the real time since the last step and, unless paused, adds it to the
    // game time.
    void Update();

    // The system timer: milliseconds, wrapping at 2^32. Take differences of these as
    // uint32_t, never of the seconds below.
    static uint32_t GetSystemMilliseconds();
    // The system timer in seconds, for display and coarse comparisons.
    static double GetSystemSeconds();

    float GetRealDelta() const { return mRealDelta; }
    float GetGameDelta() const { return mGameDelta; }
    // The game's dt: rate x game delta.
    float GetScaledDelta() const { return mRate * mGameDelta; }

    // Seconds of unpaused time since construction or the last SetGameTime.
    float GetGameTime() const;
    uint64_t GetGameTimeMilliseconds() const { return mGameTime; }
    // Negative times become 0.
    void SetGameTime(float seconds);

    bool IsPaused() const { return mPaused != 0; }
    void SetPaused(bool paused) { mPaused = paused ? 1 : 0; }

    float GetRate() const { return mRate; }
    void SetRate(float rate) { mRate = rate; }

private:
    uint32_t mLastRealTime;  // system milliseconds at the last update
    float mRealDelta = 0.0f; // seconds
    uint64_t mGameTime = 0;  // milliseconds: whole steps add up without rounding
    float mGameDelta = 0.0f; // seconds
    uint8_t mPaused = 0;
    float mRate = 1.0f;
};
