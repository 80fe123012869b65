// The mouse pointer the game draws itself: shapes, edge-scroll images, animation and save-under.
#pragma once

#include <cstdint>

#include "platform/Window.h"

// A surface of the drawing side, opaque to the cursor.
using CursorSurface = void*;

struct CursorRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// What the cursor needs of the renderer, the interface and the game. The display gives the
// cursor one; it must outlive the cursor.
class CursorHost {
public:
    virtual ~CursorHost() = default;

    // A named image with the colour key magenta set, owned by the drawing side; null when it
    // cannot be loaded.
    virtual CursorSurface LoadImage(const char* fileName) = 0;
    // An off-screen surface in system memory that the cursor owns; null on failure.
    virtual CursorSurface CreateSurface(int width, int height) = 0;
    virtual void ReleaseSurface(CursorSurface surface) = 0;
    // False when the size cannot be read.
    virtual bool GetSize(CursorSurface surface, int* width, int* height) = 0;
    // Copies the rectangle `from` of source to (x, y) of target; keyed leaves the colour-key
    // pixels out. The rectangle always lies inside both surfaces.
    virtual void Blit(CursorSurface target, int x, int y, CursorSurface source, const CursorRect& from, bool keyed) = 0;

    virtual bool IsPointerOverInterface() = 0;
    // A modal dialog holds the input.
    virtual bool IsModal() = 0;
    virtual int GetApplicationState() = 0;
    virtual bool IsFullScreen() = 0;
    // Full screen with hardware rendering: the back buffer alternates between two surfaces.
    virtual bool IsPageFlipping() = 0;
    // The game input handler's command mode; 0 when there is none.
    virtual int GetCommandMode() = 0;
};

class Cursor {
public:
    static constexpr int kShapeCount = 21;
    static constexpr int kSaveWidth = 68;
    static constexpr int kSaveHeight = 64;
    static constexpr int kFrameCount = 8;
    static constexpr uint32_t kFramePeriod = 100; // milliseconds

    static constexpr int kShapeDefault = 0;
    static constexpr int kShapeArtillery = 12;
    static constexpr int kShapeBridge = 13;
    static constexpr int kShapeMine = 14;
    static constexpr int kShapeAirStrike = 15;
    static constexpr int kShapeTransfer = 16;
    static constexpr int kShapeTransferAllowed = 17;
    static constexpr int kShapeTactical = 18;
    static constexpr int kShapeTacticalFriendly = 19;
    static constexpr int kShapeIllegal = 20;

    struct ShapeInfo {
        const char* mFileName;
        int mHotSpotX;
        int mHotSpotY;
    };
    // Null for a shape outside 0..20.
    static const ShapeInfo* GetShapeInfo(int shape);
    // The edge-scroll shape for a column and row (0 low edge, 1 inside, 2 high edge); 0 inside.
    static int GetEdgeShape(int column, int row);

    // Loads the images through the host and creates the save-under surfaces.
    explicit Cursor(CursorHost* host);
    virtual ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Draws the pointer into target at the pointer's place in the window.
    void Draw(HWND window, CursorSurface target);
    // Puts back what the last shell-state draw covered.
    void RestoreBackground(CursorSurface target);

    // Takes a shape and its image; a shape outside 0..20 is ignored.
    void SetShape(int shape);
    int GetShape() const { return mShape; }
    CursorSurface GetImage() const { return mImage; }
    CursorSurface GetShapeImage(int shape) const;
    bool IsLoaded() const { return mLoaded != 0; }

    // Set in the game state: the pointer shows edge-scroll images at the screen borders.
    void SetEdgeMode(bool on) { mEdgeMode = on ? 1 : 0; }
    bool GetEdgeMode() const { return mEdgeMode != 0; }

    bool IsAnimated() const { return IsAnimatedShape(mShape); }
    static bool IsAnimatedShape(int shape);
    bool IsDefaultOrTactical() const;
    bool IsCommandShape() const;
    // Drops a command pointer that no longer matches the game input handler's command mode.
    void CheckCommandShape();
    void CheckCommandShape(int commandMode);

    int GetFrame() const { return mFrame; }
    int GetSaveIndex() const { return mSaveIndex; }
    bool IsSaveValid(int index) const { return index >= 0 && index < 2 && mSaveValid[index] != 0; }
    // Left, top, width and height of the area saved in surface index (zeros outside 0..1).
    CursorRect GetSaveRect(int index) const;

    // Set by the debug console; the animated shapes' frame step reads it.
    int32_t mAnimationSpeed = 1;

private:
    void SaveBackground(CursorSurface target, int x, int y, int targetWidth, int targetHeight);

    CursorHost* mHost;
    CursorSurface mImage = nullptr;
    CursorSurface mSaveSurfaces[2] = {nullptr, nullptr};
    uint8_t mSaveValid[2] = {0, 0};
    CursorRect mSaveRects[2];
    int mSaveIndex = 0;
    CursorSurface mImages[kShapeCount] = {};
    uint8_t mLoaded = 0;
    uint8_t mEdgeMode = 0;
    int32_t mShape = 0;
    uint32_t mNextFrameTime = 0; // system milliseconds
    int mFrame = 0;
    uint32_t mFramePeriod = kFramePeriod;
};
