// Surface: one display surface with image loading, colour key, pixel conversion, locks, fills and blits.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/renderer/ImageCache.h"
#include "core/FileName.h"
#include "platform/DirectDraw.h"

// What surfaces need of the display device. The owner (the Renderer) keeps it alive while
// any Surface made with it exists.
// The shift of a colour mask's lowest set bit; 0 for an empty mask.
int TrailingZeros(DWORD mask);

struct SurfaceDevice {
    IDirectDraw2* mDirectDraw = nullptr;
    DDPIXELFORMAT mDisplayFormat;                  // the back buffer's format
    bool mSystemMemorySurfaces = false;            // software rendering keeps everything in memory
    const DDSURFACEDESC* mTextureFormat = nullptr; // the texture manager's selected format
    // Finds an image by bare name; without one the name is used as it is.
    std::function<bool(const char* name, String& fullPath)> mFindFile;
    // Decoded images kept in the owner's cache folder; null decodes every image on every load.
    ImageCache* mImageCache = nullptr;
};

// Channel layout of a pixel format, as the fills and conversions need it.
struct PixelLayout {
    int mBits = 0;
    int mPaletteEntries = 0; // 256 or 16 for palette formats, else 0
    DWORD mPaletteFlags = 0;
    int mRedShift = 0, mGreenShift = 0, mBlueShift = 0, mAlphaShift = 0;
    int mRedStep = 0, mGreenStep = 0, mBlueStep = 0, mAlphaStep = 0; // 0: channel absent
    static PixelLayout Of(const DDPIXELFORMAT& format);
};

class Surface {
public:
    explicit Surface(const SurfaceDevice* device = nullptr);
    // A stand-alone system-memory surface in the display format, for callers without a device.
    Surface(int width, int height);
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    virtual ~Surface();

    // Refills the existing surface from its file in the display format.
    virtual bool Reload();

    void SetDevice(const SurfaceDevice* device) { mDevice = device; }
    const SurfaceDevice* GetDevice() const { return mDevice; }

    // A surface in the display format; a texture in system memory unless other caps are given.
    bool Create(int width, int height, DWORD caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    bool Load(const FileName& fileName, DWORD caps, const DDSURFACEDESC* format, int conversion, int divisor,
              int minWidth, int maxWidth, int minHeight, int maxHeight, bool powerOfTwo, bool square, int mipLevels,
              bool createNew);
    // Fills (and with createNew creates) the surface from a decoded image.
    bool FillFromImage(CachedImage image, DWORD caps, const DDSURFACEDESC* format, int divisor, int minWidth,
                       int maxWidth, int minHeight, int maxHeight, bool powerOfTwo, bool square, int mipLevels,
                       bool createNew);
    // Loads true-colour pixels (3 bytes blue, green, red, or 4 with one leading byte) into a new
    // palette surface, or a 16-bit one.
    bool LoadPixels(const uint8_t* pixels, int bytesPerPixel, int width, int height, DWORD caps,
                    const DDSURFACEDESC* format, int divisor, int mipLevels);

    bool SetTransparentValue(DWORD pixelValue);
    bool SetColorKey(int red, int green, int blue, int alpha);
    DWORD ColorToValue(int red, int green, int blue, int alpha);
    DWORD RGBToPixel(int red, int green, int blue) { return ColorToValue(red, green, blue, 255); }
    bool IsRGB();

    // The memory of the rectangle (whole surface for null), or null; the pitch is GetPitch().
    void* Lock(RECT* rect = nullptr, bool wait = true);
    bool Unlock();
    bool GetSurfaceDesc();
    bool Restore();
    bool Fill(RECT* rect, DWORD pixelValue);
    // A memory context compatible with this surface's own (given back at once); null when the
    // surface cannot give one. The caller deletes it with DeleteDC.
    HDC CreateCompatibleDC();
    // Gives up the display interfaces; the file name and colour key stay for a later reload.
    void ReleaseInterfaces();

    bool BlitNoScaleNoClip(Surface* target, int x, int y);
    bool BlitNoScale(Surface* target, int x, int y, bool noTearing);
    // Copies the source (or its rectangle) to (x, y) plus the target's origin, cut at the target's
    // left and top edges and shortened at its right and bottom ones; a source that lies wholly
    // before the left or top edge draws nothing.
    bool BlitFastClip(Surface* target, int x, int y, RECT* sourceRect = nullptr);
    bool BlitToRect(Surface* target, RECT* targetRect, bool noTearing);
    bool BlitFromRectToRect(Surface* target, RECT* targetRect, RECT* sourceRect, bool noTearing);

    IDirectDrawSurface* GetSurface() const { return mSurface; }
    IDirectDrawSurface3* GetSurface3() const { return mSurface3; }
    bool IsLoaded() const { return mSurface != nullptr; }
    const DDSURFACEDESC& GetDescription() const { return mDescription; }
    LONG GetPitch() const { return mDescription.lPitch; }
    int GetBytesPerPixel() const { return int(mDescription.ddpfPixelFormat.dwRGBBitCount + 7) / 8; }
    // One pixel of locked memory, little-endian, 1 to 4 bytes wide.
    static DWORD ReadPixelValue(const uint8_t* at, int bytes)
    {
        DWORD value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= DWORD(at[i]) << (8 * i);
        return value;
    }
    static void WritePixelValue(uint8_t* at, int bytes, DWORD value)
    {
        for (int i = 0; i < bytes; ++i)
            at[i] = uint8_t(value >> (8 * i));
    }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    const FileName& GetFileName() const { return mFileName; }
    void SetFileName(const FileName& name) { mFileName = name; }
    void* GetLockedPointer() const { return mLockedPointer; }
    void SetOrigin(int x, int y) { mOriginX = x, mOriginY = y; }
    bool IsColorKeyed() const { return mIsColorKeyed; }
    bool HasAlpha() const { return mHasAlpha; }
    float GetTransparentPercent() const { return mTransparentPercent; }
    uint32_t GetColorKey() const { return mColorKey; } // 0xAARRGGBB
    bool HasMipMaps() const { return mHasMipMaps; }
    void SetHasMipMaps(bool on) { mHasMipMaps = on; }
    DWORD GetTextureMemory() const { return mTextureMemory; }
    void SetTextureMemory(DWORD bytes) { mTextureMemory = bytes; }
    // Size of the image last loaded, before any divisor (bounds the texture halving passes).
    int GetImageWidth() const { return mImageWidth; }
    int GetImageHeight() const { return mImageHeight; }

    // Takes a new surface (its reference): queries the version-3 interface and reads the description.
    bool Adopt(IDirectDrawSurface* surface);

protected:
    bool CreateTextureSurface(int width, int height, DWORD caps, const DDSURFACEDESC* format, int mipLevels);
    bool FillLevel(IDirectDrawSurface* level, const CachedImage& image, const PixelLayout& layout);
    bool AttachPalette(const uint32_t* colors, int count, DWORD flags);

    const SurfaceDevice* mDevice = nullptr;
    IDirectDrawSurface* mSurface = nullptr;
    IDirectDrawSurface3* mSurface3 = nullptr;
    DDSURFACEDESC mDescription;
    void* mLockedPointer = nullptr;
    FileName mFileName;
    bool mHasMipMaps = false;
    int mOriginX = 0;
    int mOriginY = 0;
    int mWidth = 0;
    int mHeight = 0;
    int mImageWidth = 0;
    int mImageHeight = 0;
    DWORD mTextureMemory = 0;
    float mTransparentPercent = 0.0f;
    bool mIsColorKeyed = false;
    bool mHasAlpha = false;
    uint32_t mColorKey = 0;
};
