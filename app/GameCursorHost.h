// The drawn pointer's link to the running game: images from the renderer, the interface's state.
#pragma once

#include <memory>
#include <vector>

#include "app/Cursor.h"

class Display;
class Surface;

class GameCursorHost : public CursorHost {
public:
    // The display gives the window and the full-screen flag; it outlives the host.
    explicit GameCursorHost(Display* display) : mDisplay(display) {}
    ~GameCursorHost() override;
    GameCursorHost(const GameCursorHost&) = delete;
    GameCursorHost& operator=(const GameCursorHost&) = delete;

    CursorSurface LoadImage(const char* fileName) override;
    CursorSurface CreateSurface(int width, int height) override;
    void ReleaseSurface(CursorSurface surface) override;
    bool GetSize(CursorSurface surface, int* width, int* height) override;
    void Blit(CursorSurface target, int x, int y, CursorSurface source, const CursorRect& from, bool keyed) override;

    bool IsPointerOverInterface() override;
    bool IsModal() override;
    int GetApplicationState() override;
    bool IsFullScreen() override;
    bool IsPageFlipping() override;
    int GetCommandMode() override;

private:
    Display* mDisplay;
    // The save-under surfaces; the images stay the renderer's.
    std::vector<std::unique_ptr<Surface>> mSurfaces;
};
