// One dialog's share of the application's pause count: taken once, given back only by its taker.
#pragma once

class PauseHold {
public:
    // In a single-player battle, raises the count (and pauses the game when it is then above 0);
    // a hold already taken, a network game or the shell take nothing.
    void Take();
    // Lowers the count (never below 0) only when this hold took it, and resumes the game when it
    // is then below 1.
    void Release();
    bool IsHeld() const { return mHeld; }

private:
    bool mHeld = false;
};
