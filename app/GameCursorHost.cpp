#include "app/GameCursorHost.h"

#include <algorithm>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/InputHandler.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/DebugLog.h"
#include "platform/DirectDraw.h"
#include "screens/UIManager.h"
#include "ui/VContainer.h"

namespace {

Surface* AsSurface(CursorSurface surface)
{
    return static_cast<Surface*>(surface);
}

UIManager* TheUI(Display* display)
{
    return display != nullptr ? display->GetUIManager() : nullptr;
}

} // namespace

GameCursorHost::~GameCursorHost() = default;

CursorSurface GameCursorHost::LoadImage(const char* fileName)
{
    // The renderer keeps the image with the widgets' ones and drops it with the device.
    Surface* image = gRenderer.GetSurface(fileName, 0);
    if (image == nullptr)
        return nullptr;
    // Without its key the pointer would show as a magenta box.
    if (!image->SetColorKey(255, 0, 255, 255)) {
        gDebugLog << "Cursor: could not set the colour key of " << fileName << '\n';
        gDebugLog.Flush();
        return nullptr;
    }
    return image;
}

CursorSurface GameCursorHost::CreateSurface(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // A memory surface made like the renderer's 2-D back buffer, so the two share a format.
    auto surface = std::make_unique<Surface>(width, height);
    if (!surface->IsLoaded()) {
        gDebugLog << "Cursor: could not create a " << width << "x" << height << " save-under surface" << '\n';
        gDebugLog.Flush();
        return nullptr;
    }
    mSurfaces.push_back(std::move(surface));
    return mSurfaces.back().get();
}

void GameCursorHost::ReleaseSurface(CursorSurface surface)
{
    std::erase_if(mSurfaces, [surface](const std::unique_ptr<Surface>& held) { return held.get() == surface; });
}

bool GameCursorHost::GetSize(CursorSurface surface, int* width, int* height)
{
    const Surface* held = AsSurface(surface);
    if (held == nullptr || !held->IsLoaded() || width == nullptr || height == nullptr)
        return false;
    *width = held->GetWidth();
    *height = held->GetHeight();
    return true;
}

void GameCursorHost::Blit(CursorSurface target, int x, int y, CursorSurface source, const CursorRect& from, bool keyed)
{
    Surface* to = AsSurface(target);
    Surface* image = AsSurface(source);
    if (to == nullptr || image == nullptr || to->GetSurface() == nullptr || image->GetSurface() == nullptr || x < 0 ||
        y < 0)
        return;
    RECT rect{from.left, from.top, from.left + from.width, from.top + from.height};
    const DWORD flags = DDBLTFAST_WAIT | (keyed ? DDBLTFAST_SRCCOLORKEY : DDBLTFAST_NOCOLORKEY);
    to->GetSurface()->BltFast(DWORD(x), DWORD(y), image->GetSurface(), &rect, flags);
}

bool GameCursorHost::IsPointerOverInterface()
{
    UIManager* ui = TheUI(mDisplay);
    VContainer* root = ui != nullptr ? ui->GetRoot() : nullptr;
    if (root == nullptr)
        return false;
    POINT point;
    if (!GetCursorPos(&point) || !ScreenToClient(mDisplay->GetWindow(), &point))
        return false;
    // The root is the screen itself; only the panels and dialogs on it count.
    const VComponent* hit = root->HitTest(point.x, point.y);
    return hit != nullptr && hit != root;
}

bool GameCursorHost::IsModal()
{
    const UIManager* ui = TheUI(mDisplay);
    return ui != nullptr && ui->IsDialogOpen();
}

int GameCursorHost::GetApplicationState()
{
    return gGameApp.GetState();
}

bool GameCursorHost::IsFullScreen()
{
    return mDisplay != nullptr && mDisplay->IsFullScreen();
}

bool GameCursorHost::IsPageFlipping()
{
    // The pointer is drawn into the renderer's 2-D back buffer, one surface that is never flipped:
    // a single save-under always holds what the last frame covered.
    return false;
}

int GameCursorHost::GetCommandMode()
{
    return gGameApp.mInputHandler != nullptr ? int(gGameApp.mInputHandler->GetCommandMode()) : 0;
}
