// The objects behind device contexts, fonts and bitmaps, shared by the text calls and the display surfaces.
#pragma once

#include <memory>
#include <vector>

#include "platform/DirectDraw.h"
#include "platform/GdiText.h"

namespace platform::display {
class SurfaceObject;
}

namespace platform::gdi {

struct GdiObject {
    enum class Kind { kFont, kBitmap };
    explicit GdiObject(Kind kind) : mKind(kind) {}
    virtual ~GdiObject() = default;
    Kind mKind;
    bool mStock = false; // never deleted
    int mSelections = 0; // contexts it is selected into
};

struct FontObject final : GdiObject {
    FontObject() : GdiObject(Kind::kFont) {}
    LOGFONTA mRequest;
    std::unique_ptr<Face> mFace; // null for the stock font until it is first used
};

// Pixels in memory, as a DIB lays them out: 24 or 32 bits, rows padded to 4 bytes.
struct BitmapObject final : GdiObject {
    BitmapObject() : GdiObject(Kind::kBitmap) {}
    int mWidth = 0;
    int mHeight = 0;
    int mBits = 32;
    bool mBottomUp = false;
    size_t mPitch = 0;
    std::vector<uint8_t> mPixels;
    uint8_t* Row(int y) { return mPixels.data() + (mBottomUp ? size_t(mHeight - 1 - y) : size_t(y)) * mPitch; }
};

struct DeviceContext {
    display::SurfaceObject* mSurface = nullptr; // a surface's context draws into its pixels
    BitmapObject* mBitmap = nullptr;            // a memory context draws into its bitmap
    FontObject* mFont = nullptr;
    DDPIXELFORMAT mFormat; // what compatible contexts and bitmaps are made for
    COLORREF mTextColour = 0;
    COLORREF mBackColour = 0xFFFFFF;
    int mBackMode = OPAQUE;
};

// A surface's context, made by its GetDC and ended by its ReleaseDC (or its destruction).
DeviceContext* CreateSurfaceDC(display::SurfaceObject* surface);
void DestroySurfaceDC(DeviceContext* dc);

} // namespace platform::gdi
