#include "app/FrameCallbacks.h"

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/MessageList.h"
#include "app/MoviePlayer.h"
#include "common/renderer/Renderer.h"
#include "objects/ObjectManager.h"
#include "screens/StrategicView.h"
#include "screens/UIManager.h"
#include "world/TerrainEngine.h"

void ClearViewportCallback(Camera*)
{
    gRenderer.ClearViewport();
}

void DrawGameView(Camera*)
{
    if (gRenderer.mDrawingSuspended || !gRenderer.ClearViewport())
        return;
    if (gGameApp.mTerrain != nullptr)
        gGameApp.mTerrain->Draw();
    if (gGameApp.mObjectManager != nullptr)
        gGameApp.mObjectManager->Draw();
    if (gGameApp.mDisplay != nullptr && gGameApp.mDisplay->GetTextList() != nullptr)
        gGameApp.mDisplay->GetTextList()->Draw();
}

void DrawStrategicView(Camera*)
{
    if (gGameApp.mStrategicView != nullptr)
        gGameApp.mStrategicView->Render(0);
}

void MovieFrameEnd()
{
    if (gGameApp.mMoviePlayer != nullptr)
        gGameApp.mMoviePlayer->DrawFrame();
}

void ShellFrameEnd()
{
    if (gGameApp.mDisplay != nullptr && gGameApp.mDisplay->GetUIManager() != nullptr)
        gGameApp.mDisplay->GetUIManager()->Draw(gRenderer.GetBackBuffer());
}

void GameFrameEnd()
{
    if ((gGameApp.mFlags & GameApp::kFlagInterface) != 0 && gGameApp.mDisplay != nullptr &&
        gGameApp.mDisplay->GetUIManager() != nullptr)
        gGameApp.mDisplay->GetUIManager()->Draw(gRenderer.GetBackBuffer());
    const MessageList* texts = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetTextList() : nullptr;
    if (gRenderer.mShowFps != 0 || (texts != nullptr && texts->IsActive()))
        gRenderer.DrawPendingText();
}
