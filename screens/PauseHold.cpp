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
    if (--gGameApp.mPauseCount < 1)
        gGameApp.Resume();
}
