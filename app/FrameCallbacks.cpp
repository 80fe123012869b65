/*
 * Draws the contents of a frame and what is laid over it: the 3-D battle view, the strategic map
 * in several layouts, and the borders, panels and cursor. The two camera views stop when drawing
 * is suspended or the clear fails; otherwise they draw the scene first, then the dial, and the
 * text list last, so that the texts lie on top. State comes from gGameApp and gRenderer, whose
 * current viewport the map functions move. Parts that may be absent are tested for null and simply
 * left out. The battle view and the game's frame end charge their time to gFrameSplit, which the
 * statistics lines report.
 */
#include "app/FrameCallbacks.h"

#include <cmath>
#include <cstdio>

#include "app/Display.h"
#include "app/GameApp.h"
#include "core/GameSettings.h"
#include "common/renderer/Surface.h"
#include "core/MathConstants.h"
#include "platform/DirectDraw.h"
#include "screens/ControlPanel.h"
#include "screens/HeadingDial.h"
#include "effects/Observer.h"
#include "core/MessageList.h"
#include "app/MoviePlayer.h"
#include "common/renderer/RenderStateCache.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/FrameSplit.h"
#include "core/Matrix.h"
#include "objects/ObjectManager.h"
#include "screens/StrategicView.h"
#include "screens/UIManager.h"
#include "world/TerrainEngine.h"

namespace {

MessageList* TextList()
{
    return gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetTextList() : nullptr;
}

// The statistics lines that last one frame: position and texture memory (and the terrain's
// triangles in the 3-D view).
void AddStatistics(MessageList& texts, const int* triangles)
{
    // snprintf cuts a line that does not fit, so very large coordinates shorten the text instead
    // of overrunning the buffer.
    char line[128];
    texts.AddText("", 0xFFFFFF);
    if (triangles != nullptr) {
        std::snprintf(line, sizeof line, "TERRAIN TRIANGLES: %d", *triangles);
        texts.AddText(line, 0xFFFFFF);
    }
    const Vector3 position =
        gGameApp.mBattle.mObserver != nullptr ? gGameApp.mBattle.mObserver->GetPosition() : Vector3();
    std::snprintf(line, sizeof line, "POSITION: %3.1f %3.1f %3.1f", double(position.x), double(position.y),
                  double(position.z));
    texts.AddText(line, 0xFFFFFF);
    uint32_t total = 0;
    uint32_t free = 0;
    // A failed query may leave either value half set, so both go back to 0, which
    // TextureMemoryLine prints as 0 %.
    if (!gRenderer.GetAvailableVideoMemory(total, free, DDSCAPS_TEXTURE))
        total = free = 0;
    texts.AddText(TextureMemoryLine(total, free).c_str(), 0xFFFFFF);
    texts.AddText(FrameSplitLine(gFrameSplit).c_str(), 0xFFFFFF);
}

void DrawDial(float heading)
{
    if (HeadingDial* dial = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetHeadingDial() : nullptr)
        dial->Draw(heading);
}

} // namespace

std::string TextureMemoryLine(uint32_t total, uint32_t free)
{
    // If the device reports more free than total, nothing counts as used; the unsigned subtraction
    // would wrap to a huge number.
    const uint32_t used = free <= total ? total - free : 0;
    // Worked in double because used * 100 would overflow 32 bits above about 42.9 million bytes.
    // With 3000 total and 1000 free, used is 2000 and 66.67 rounds to 67.
    const long percent = total != 0 ? std::lround(double(used) * 100.0 / double(total)) : 0;
    char line[128];
    std::snprintf(line, sizeof line, "TEXTURE MEM: %d total %d used (%d%%) %d free", int(total), int(used),
                  int(percent), int(free));
    return line;
}

std::string FrameSplitLine(const FrameSplit& split)
{
    // The factor 1e-6 turns the stored nanoseconds into milliseconds: 2,500,000 prints as 2.50.
    auto ms = [&split](FrameSplit::Part part) { return double(split.GetLast(part)) * 1e-6; };
    char line[128];
    std::snprintf(line, sizeof line, "FRAME MS: SIM %.2f TER %.2f OBJ %.2f FX %.2f UI %.2f",
                  ms(FrameSplit::kSimulation), ms(FrameSplit::kTerrain), ms(FrameSplit::kObjects),
                  ms(FrameSplit::kEffects), ms(FrameSplit::kInterface));
    return line;
}

void FillViewBorders(Surface* target, int areaWidth, int areaHeight, int viewWidth, int viewHeight)
{
    if (target == nullptr)
        return;
    // For an area of 640 x 480 and a view of 512 x 384, mx is 64 and my is 48. An odd difference
    // rounds down here, and the right and bottom strips take the extra pixel because they run to
    // the area's edge.
    const int mx = (areaWidth - viewWidth) / 2;
    const int my = (areaHeight - viewHeight) / 2;
    // The top and bottom strips are only as wide as the view and the side strips take the full
    // height, corners included, so no pixel is filled twice.
    RECT rects[4] = {
        {mx, 0, mx + viewWidth, my},
        {mx, viewHeight + my, mx + viewWidth, areaHeight},
        {0, 0, mx, areaHeight},
        {mx + viewWidth, 0, areaWidth, areaHeight},
    };
    // A view as large as the area makes all four strips empty, and empty ones are skipped.
    for (RECT& rect : rects)
        if (rect.right > rect.left && rect.bottom > rect.top)
            target->Fill(&rect, 0);
}

void ClampViewportRect(Viewport* viewport)
{
    if (viewport == nullptr)
        return;
    // Wide arithmetic: a size of 0 puts the upper bound one below the origin without wrapping.
    auto clamp = [](LONG& value, int64_t origin, int64_t size) {
        int64_t v = value;
        if (v < origin)
            v = origin;
        if (v > origin + size - 1)
            v = origin + size - 1;
        value = LONG(v);
    };
    const D3DVIEWPORT2& data = viewport->mData;
    // Both ends are held to the last pixel inside: with an origin of 100 and a size of 200, left
    // and right each stay within 100 to 299.
    clamp(viewport->mScreen.left, data.dwX, data.dwWidth);
    clamp(viewport->mScreen.right, data.dwX, data.dwWidth);
    clamp(viewport->mScreen.top, data.dwY, data.dwHeight);
    clamp(viewport->mScreen.bottom, data.dwY, data.dwHeight);
}

TerrainView GameTerrainView()
{
    // The camera pointer is borrowed from mMainCamera, so the result must not be kept after that
    // camera is replaced or released.
    const Display* display = gGameApp.mDisplay.get();
    return TerrainView{
        .camera = gGameApp.mMainCamera.get(),
        .width = gGameApp.GetScreenWidth(),
        .height = gGameApp.GetScreenHeight(),
        .shown = display == nullptr || display->mTerrainOn != 0,
    };
}

void ClearViewportCallback(Camera*)
{
    gRenderer.ClearViewport();
}

void DrawGameView(Camera*)
{
    if (gRenderer.mDrawingSuspended || !gRenderer.ClearViewport())
        return;
    // The view matrix has to be set before the terrain and the objects are drawn. Without an
    // observer no new matrix is set.
    const Observer* camera = gGameApp.mBattle.mObserver;
    if (camera != nullptr) {
        Matrix view;
        camera->GetViewMatrix(view);
        gRenderer.SetViewMatrix(view);
    }
    // The split shown, the card's time is the view's.
    if (gRenderer.mShowFps != 0)
        gFrameSplit.WaitForCard();
    RenderStateCache& states = gRenderer.mStateCache;
    states.SetColorKeyEnable(0);
    int triangles = 0;
    if (gGameApp.mBattle.mTerrain != nullptr) {
        // The scope ends with this block, so the objects' drawing is not charged to the terrain.
        FrameSplit::Scope terrain(gFrameSplit, FrameSplit::kTerrain);
        triangles = gGameApp.mBattle.mTerrain->Draw(GameTerrainView());
    }
    const bool mipMapping = gGameApp.mSettings != nullptr && gGameApp.mSettings->mUseMipMapping != 0;
    // Set after the terrain has been drawn, so the choice applies from the objects onward. Missing
    // settings count as mip mapping switched off.
    states.SetTextureFilter(mipMapping ? 3 : 1);
    // The object manager splits its own drawing between the objects and the effects.
    if (gGameApp.mBattle.mObjectManager != nullptr)
        gGameApp.mBattle.mObjectManager->Draw();
    // Lives until the function returns, by either way out, and so covers the dial, the statistics
    // and the texts.
    FrameSplit::Scope overlay(gFrameSplit, FrameSplit::kInterface);
    // atan2 takes Y first: a heading of X 1, Y 0 gives 0, and X 0, Y 1 gives a quarter turn.
    DrawDial(camera != nullptr ? std::atan2(camera->mHeadingY, camera->mHeadingX) : 0.0f);
    MessageList* texts = TextList();
    if (texts == nullptr)
        return;
    if (gRenderer.mShowFps != 0)
        AddStatistics(*texts, &triangles);
    texts->Draw();
}

void DrawStrategicView(Camera*)
{
    if (gRenderer.mDrawingSuspended)
        return;
    RenderStateCache& states = gRenderer.mStateCache;
    states.SetFogEnable(1);
    states.SetZWriteEnable(1);
    states.SetZMode(1);
    states.SetZFunc(3);
    states.SetCullMode(0);
    // The whole view, not only its depth: whatever the map and its tiles leave uncovered would
    // keep the last 3-D frame, the dial, the pointer and the texts of the frames before.
    if (!gRenderer.ClearViewport())
        return;
    if (gGameApp.mStrategicView != nullptr) {
        gGameApp.mStrategicView->Render(0);
        // One turn added or removed brings the yaw into -pi to pi, as long as it was within three
        // pi. The dial then gets a positive angle between pi/2 and 5 pi/2; a yaw of 0 gives 3
        // pi/2.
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
    // The null pointer leaves out the triangle line, since no terrain is drawn here.
    if (gRenderer.mShowFps != 0)
        AddStatistics(*texts, nullptr);
    texts->Draw();
}

namespace {

// The map's viewport: the renderer's current one moved and sized, clamped and applied, with the
// projection's aspect to match. False without a viewport.
bool PlaceMapViewport(int x, int y, int width, int height)
{
    Viewport* viewport = gRenderer.GetCurrentViewport();
    // The tests run from left to right, so SetRect never sees an empty size and the division below
    // never has a height of 0. The former rectangle is not put back afterwards.
    if (viewport == nullptr || width <= 0 || height <= 0 || !viewport->SetRect(x, y, width, height))
        return false;
    ClampViewportRect(viewport);
    viewport->Update();
    gRenderer.SetAspectRatio(float(width) / float(height));
    return true;
}

void SetMapStates()
{
    RenderStateCache& states = gRenderer.mStateCache;
    states.SetFogEnable(1);
    states.SetCullMode(0);
    states.SetColorKeyEnable(0);
}

} // namespace

void StrategicPanelFrameCallback(int highlight)
{
    StrategicView* map = gGameApp.mStrategicView.get();
    if (map == nullptr || !PlaceMapViewport(20, 19, 411, 316))
        return;
    SetMapStates();
    if (!gRenderer.ClearViewport())
        return;
    // The clear covered 316 rows, 19 to 334; the map is drawn in 315, so row 334 keeps the cleared
    // background.
    PlaceMapViewport(20, 19, 411, 315);
    map->Update(0.06f, 0);
    gRenderer.BeginScene();
    map->Render(highlight > 0 ? 3 : 1);
    gRenderer.EndScene();
}

void StrategicFullScreenFrameCallback()
{
    StrategicView* map = gGameApp.mStrategicView.get();
    if (map == nullptr || gGameApp.mDisplay == nullptr ||
        !PlaceMapViewport(0, 0, gGameApp.mDisplay->GetWidth(), gGameApp.mDisplay->GetHeight()))
        return;
    SetMapStates();
    // Only the depth is cleared, so colours already in the buffer remain wherever the map does not
    // cover them.
    if (!gRenderer.ClearZBuffer())
        return;
    gRenderer.BeginScene();
    map->Render(2);
    gRenderer.EndScene();
    // Updated after rendering, unlike in the panel, so a change made here shows at the next call.
    map->Update(0.06f, 0);
}

void MovieFrameEnd()
{
    if (gGameApp.mMoviePlayer != nullptr)
        gGameApp.mMoviePlayer->DrawFrame();
}

void ShellFrameEnd()
{
    Display* display = gGameApp.mDisplay.get();
    if (display == nullptr)
        return;
    display->DrawCursorBackground(gRenderer.GetBackBuffer());
    if (display->GetUIManager() != nullptr)
        display->GetUIManager()->Draw(gRenderer.GetBackBuffer());
    // Drawn last so that the cursor lies over the screens.
    display->DrawCursor(gRenderer.GetBackBuffer());
}

void GameFrameEnd()
{
    FrameSplit::Scope overlay(gFrameSplit, FrameSplit::kInterface);
    if (gGameApp.mSettings != nullptr && gGameApp.mSettings->GetScreenSize() < GameSettings::kMaxScreenSize &&
        gGameApp.mDisplay != nullptr) {
        const ControlPanel* panel = gGameApp.mControlPanel;
        // The view is centred in what the control panel leaves free: a display 800 wide with a
        // right border of 120 gives an area of 680.
        FillViewBorders(gRenderer.GetBackBuffer(),
                        gGameApp.mDisplay->GetWidth() - (panel != nullptr ? panel->GetRightBorderWidth() : 0),
                        gGameApp.mDisplay->GetHeight() - (panel != nullptr ? panel->GetBottomPanelHeight() : 0),
                        gRenderer.GetViewportWidth(), gRenderer.GetViewportHeight());
    }
    // The text list first: the panels and dialogs lie over it.
    const MessageList* texts = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetTextList() : nullptr;
    if (gRenderer.mShowFps != 0 || (texts != nullptr && texts->IsActive()))
        gRenderer.DrawPendingText();
    // The interface flag hides only the panels and dialogs; the cursor below is drawn regardless.
    if ((gGameApp.mFlags & GameApp::kFlagInterface) != 0 && gGameApp.mDisplay != nullptr &&
        gGameApp.mDisplay->GetUIManager() != nullptr)
        gGameApp.mDisplay->GetUIManager()->Draw(gRenderer.GetBackBuffer());
    if (gGameApp.mDisplay != nullptr)
        gGameApp.mDisplay->DrawCursor(gRenderer.GetBackBuffer());
}
