#include "screens/PauseHold.h"

#include "screens/GameLinks.h"

void PauseHold::Take()
{
    if (mHeld || screens::IsNetworkGame() || gGameApp.GetState() != GameApp::kStateGame)
        return;
    mHeld = true;
    if (++gGameApp.mPauseCount > 0)
        gGameApp.Pause();
}

void PauseHold::Release()
{
    if (!mHeld)
        return;
    mHeld = false;
    // An explicit resume (the console's toggle, a journal run) clears the count under the holds:
    // the count never goes below 0, or the next dialog would not pause the game.
    if (gGameApp.mPauseCount > 0)
        --gGameApp.mPauseCount;
    if (gGameApp.mPauseCount < 1)
        gGameApp.Resume();
}
