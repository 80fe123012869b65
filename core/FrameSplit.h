// Where a battle frame's time goes: the simulation step, then the drawing of the terrain, the
// objects, the effects and the interface. Each part adds up the steady clock's nanoseconds
// between its start and stop (or, chosen by a benchmark, the game thread's processor time, which
// holds on a busy machine); the frame-rate display shows the last frame's figures, a benchmark
// reads the sums. Reading the clock is cheap and nothing here allocates.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "platform/Time.h"

class FrameSplit {
public:
    enum Part { kSimulation, kTerrain, kObjects, kEffects, kInterface, kPartCount };

    enum Clock { kWallClock, kThreadCpuClock };

    // Nanoseconds on the chosen clock.
    static int64_t Now()
    {
        if (sClock == kThreadCpuClock)
            return platform::ThreadCpuNanoseconds();
        return SteadyNow();
    }
    // Nanoseconds on the steady clock, whichever is chosen.
    static int64_t SteadyNow()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // The clock every split reads from now on; set before the sums are reset, never mid-frame.
    static void SetClock(Clock clock) { sClock = clock; }
    static Clock GetClock() { return sClock; }
    static const char* GetName(Part part);

    void Add(Part part, int64_t nanoseconds) { mCurrent[size_t(part)] += nanoseconds; }
    // This frame's time on the card goes to the parts that drew it: each part that draws (the 3-D
    // view, the interface over it) waits for the card to finish its draws before its time is taken. Asked each frame by
    // whoever reads the parts (the overlay while it shows them, a benchmark); else the card draws
    // on while the game goes on, and its time goes to whatever waits for it next.
    void WaitForCard() { mWaitForCard = true; }
    // Closes the frame: its figures become the last frame's and join the sums.
    void EndFrame();
    // Forgets the sums and the frame count (the last frame's figures stay).
    void ResetTotals();
    int64_t GetLast(Part part) const { return mLast[size_t(part)]; }
    int64_t GetTotal(Part part) const { return mTotal[size_t(part)]; }
    int64_t GetFrames() const { return mFrames; }

    // Adds the time from its construction to its destruction to one part.
    class Scope {
    public:
        Scope(FrameSplit& split, Part part) : mSplit(split), mPart(part), mStart(Now()) {}
        ~Scope()
        {
            mSplit.SubmitDrawing(mPart);
            mSplit.Add(mPart, Now() - mStart);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        FrameSplit& mSplit;
        Part mPart;
        int64_t mStart;
    };

    // A stretch of the frame whose parts take turns often (the objects' and the effects' drawing):
    // the chosen clock is read at its start and its end only, and each turn reads the steady
    // clock, cheap where the processor clock is a call to the system; the stretch's time on the
    // chosen clock is shared out as the steady clock saw the turns.
    class Turns {
    public:
        Turns(FrameSplit& split, Part first);
        // Adds the stretch to the parts.
        ~Turns();
        Turns(const Turns&) = delete;
        Turns& operator=(const Turns&) = delete;

        void TurnTo(Part part)
        {
            if (part != mRunning)
                Turn(part);
        }

    private:
        void Turn(Part part);

        FrameSplit& mSplit;
        Part mRunning;
        int64_t mStart;
        int64_t mMark;
        std::array<int64_t, kPartCount> mSteady{};
    };

private:
    // A part that draws the 3-D view sends its draws to the card before its time is taken; any part
    // that draws waits for them to be done when asked (WaitForCard).
    void SubmitDrawing(Part part) const;

    static inline Clock sClock = kWallClock;

    std::array<int64_t, kPartCount> mCurrent{};
    std::array<int64_t, kPartCount> mLast{};
    std::array<int64_t, kPartCount> mTotal{};
    int64_t mFrames = 0;
    bool mWaitForCard = false;
};

// The game loop's split.
extern FrameSplit gFrameSplit;
