#include "app/FrameCallbacks.h"

#include <cmath>
#include <cstdio>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/GameSettings.h"
#include "common/renderer/Surface.h"
#include "platform/DirectDraw.h"
#include "screens/ControlPanel.h"
#include "screens/HeadingDial.h"
#include "vehicles/Observer.h"
#include "app/MessageList.h"
#include "app/MoviePlayer.h"
#include "common/renderer/Renderer.h"
#include "objects/ObjectManager.h"
#include "screens/StrategicView.h"
#include "screens/UIManager.h"
#include "world/TerrainEngine.h"

namespace {

constexpr float kPi = 3.1415927f;

MessageList* TextList()
{
    return gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetTextList() : nullptr;
}

// The statistics lines that last one frame: position and texture memory (and the terrain's
// triangles in the 3-D view).
void AddStatistics(MessageList& texts, const int* triangles)
{
    char line[128];
    texts.AddText("", 0xFFFFFF);
    if (triangles != nullptr) {
        std::snprintf(line, sizeof line, "TERRAIN TRIANGLES: %d", *triangles);
        texts.AddText(line, 0xFFFFFF);
    }
    const Vector3 position = gGameApp.mObserver != nullptr ? gGameApp.mObserver->GetPosition() : Vector3();
    std::snprintf(line, sizeof line, "POSITION: %3.1f %3.1f %3.1f", double(position.x), double(position.y),
                  double(position.z));
    texts.AddText(line, 0xFFFFFF);
    uint32_t total = 0;
    uint32_t free = 0;
    if (!gRenderer.GetAvailableVideoMemory(total, free, DDSCAPS_TEXTURE))
        total = free = 0;
    texts.AddText(TextureMemoryLine(total, free).c_str(), 0xFFFFFF);
}

void DrawDial(float heading)
{
    if (HeadingDial* dial = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetHeadingDial() : nullptr)
        dial->Draw(heading);
}

} // namespace

std::string TextureMemoryLine(uint32_t total, uint32_t free)
{
    const uint32_t used = free <= total ? total - free : 0;
    const long percent = total != 0 ? std::lround(double(used) * 100.0 / double(total)) : 0;
    char line[128];
    std::snprintf(line, sizeof line, "TEXTURE MEM: %d total %d used (%d%%) %d free", int(total), int(used),
                  int(percent), int(free));
    return line;
}

void FillViewBorders(Surface* target, int areaWidth, int areaHeight, int viewWidth, int viewHeight)
{
    if (target == nullptr)
        return;
    const int mx = (areaWidth - viewWidth) / 2;
    const int my = (areaHeight - viewHeight) / 2;
    RECT rects[4] = {
        {mx, 0, mx + viewWidth, my},
        {mx, viewHeight + my, mx + viewWidth, areaHeight},
        {0, 0, mx, areaHeight},
        {mx + viewWidth, 0, areaWidth, areaHeight},
    };
    for (RECT& rect : rects)
        if (rect.right > rect.left && rect.bottom > rect.top)
            target->Fill(&rect, 0);
}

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
    const Observer* camera = gGameApp.mObserver;
    DrawDial(camera != nullptr ? std::atan2(camera->mHeadingY, camera->mHeadingX) : 0.0f);
    MessageList* texts = TextList();
    if (texts == nullptr)
        return;
    if (gRenderer.mShowFps != 0) {
        const int triangles = 0; // the terrain's drawing counts them
        AddStatistics(*texts, &triangles);
    }
    texts->Draw();
}

void DrawStrategicView(Camera*)
{
    if (gGameApp.mStrategicView != nullptr) {
        gGameApp.mStrategicView->Render(0);
        float yaw = gGameApp.mStrategicView->mYaw;
        if (yaw > kPi)
            yaw -= 2.0f * kPi;
        else if (yaw < -kPi)
            yaw += 2.0f * kPi;
        DrawDial(2.0f * kPi + yaw - kPi * 0.5f);
    }
    MessageList* texts = TextList();
    if (texts == nullptr)
        return;
    if (gRenderer.mShowFps != 0)
        AddStatistics(*texts, nullptr);
    texts->Draw();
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
    if (gGameApp.mSettings != nullptr && gGameApp.mSettings->GetScreenSize() < GameSettings::kMaxScreenSize &&
        gGameApp.mDisplay != nullptr) {
        const ControlPanel* panel = gGameApp.mControlPanel;
        FillViewBorders(gRenderer.GetBackBuffer(),
                        gGameApp.mDisplay->GetWidth() - (panel != nullptr ? panel->mRightBorderWidth : 0),
                        gGameApp.mDisplay->GetHeight() - (panel != nullptr ? panel->mBottomPanelHeight : 0),
                        gRenderer.GetViewportWidth(), gRenderer.GetViewportHeight());
    }
    if ((gGameApp.mFlags & GameApp::kFlagInterface) != 0 && gGameApp.mDisplay != nullptr &&
        gGameApp.mDisplay->GetUIManager() != nullptr)
        gGameApp.mDisplay->GetUIManager()->Draw(gRenderer.GetBackBuffer());
    const MessageList* texts = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetTextList() : nullptr;
    if (gRenderer.mShowFps != 0 || (texts != nullptr && texts->IsActive()))
        gRenderer.DrawPendingText();
}
