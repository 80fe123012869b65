// TextureManager: every device texture by name, the device's texture formats and the animated textures.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/renderer/Texture.h"
#include "core/String.h"

struct TextureStepError;

// What the texture manager needs of the display and 3-D devices; the Renderer fills it.
struct TextureDevice {
    IDirectDraw2* mDirectDraw = nullptr;
    IDirect3DDevice2* mDevice = nullptr;
    DDPIXELFORMAT mDisplayFormat;
    bool mSystemMemorySurfaces = false;
    bool mCanTexture = true;
    bool mIsHardware = false;
    // The software rasteriser draws the textures: it copies and shades texels in the display's
    // layout without converting them, so only formats in that layout are listed.
    bool mSoftwareRasteriser = false;
    DWORD mTextureCaps = 0; // D3DPTEXTURECAPS_POW2, D3DPTEXTURECAPS_SQUAREONLY
    int mMinTextureWidth = 0, mMaxTextureWidth = 0, mMinTextureHeight = 0, mMaxTextureHeight = 0;
    std::function<bool(const char* name, String& fullPath)> mFindFile;
    // Decoded images kept in the owner's cache folder; null decodes every image on every load.
    ImageCache* mImageCache = nullptr;
};

// What a material description says about one image.
struct TextureDescription {
    bool mHasColorKey = false;
    int mColorKey[3] = {255, 255, 255};
    bool mTransparent = false;
    int mTextureFormat = -1;
    int mMipMapCount = 0;
    bool mAnimated = false;
    float mFrameTime = 0.5f;
    int mAnimationMode = 0;
    std::vector<String> mFrameNames;
};
// Finds the description of an image base name; false when there is none.
using TextureDescriptionLookup = std::function<bool(const String& baseName, TextureDescription& description)>;

struct TextureFormat {
    DDSURFACEDESC mDescription;
    bool mIsPalettized = false;
    int mRedBits = 0;
    int mBlueBits = 0;
    int mGreenBits = 0;
    int mAlphaBits = 0;
    int mPaletteBits = 0;
};

class TextureManager {
public:
    static constexpr int kMaxTextureFormats = 50;
    // Halving passes stop once the divisor passes this or the largest texture side.
    static constexpr int kMaxDivisor = 256;

    TextureManager();
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    void SetDevice(const TextureDevice& device);
    const TextureDevice& GetDevice() const { return mDevice; }
    void SetDescriptionLookup(TextureDescriptionLookup lookup) { mFindDescription = std::move(lookup); }

    Texture* GetTexture(const char* name, bool forceNew = false);
    // Loads the image (or solid colour) for a name into a system-memory surface.
    bool LoadSurface(const char* name, Surface& surface, int divisor);
    // Makes the device texture from a loaded surface.
    bool CreateTextureFromSurface(Texture* texture, Surface* source);

    bool LoadAllTextures();
    void ReleaseAllTextures();
    bool ReloadTexture(Texture* texture);
    bool ReloadTextureSurface(Texture* texture);

    bool EnumerateTextureFormats();
    // Appends one enumerated format; formats past the table's size, and for the software
    // rasteriser formats not in the display's layout, are left out (false).
    bool AddTextureFormat(const DDSURFACEDESC& description);
    bool SelectTextureFormat(int kind);
    bool ChangeTextureFormats(int index);
    int FindTextureFormat(bool isPalettized, int redBits, int greenBits, int blueBits, int alphaBits) const;
    int GetTextureFormatCount() const { return mFormatCount; }
    const TextureFormat* GetTextureFormat(int index) const;
    int GetSelectedFormat() const { return mSelectedFormat; }
    const DDSURFACEDESC* GetSelectedDescription() const { return mSurfaceDevice.mTextureFormat; }

    void DumpInfo();
    void Report() { DumpInfo(); }

    int GetTextureCount() const { return int(mTextures.size()); }
    // The texture at a list position, or null outside the list.
    Texture* GetTextureAt(int index) const
    {
        return index >= 0 && index < int(mTextures.size()) ? mTextures[size_t(index)].mTexture.get() : nullptr;
    }
    int GetAnimatedCount() const { return int(mAnimated.size()); }
    // Set while the display changes mode: animated textures then count frames without copying.
    bool mChangingMode = false;

private:
    struct Entry {
        String mKey;
        std::unique_ptr<Texture> mTexture;
    };

    void LoadTextureSurface(Texture* texture, bool& inVideoMemory, int divisor);
    bool CreateTextureFromSurface(Texture* texture, Surface* source, bool keepSource);
    bool LoadSurfaceOnce(const String& name, Surface& surface, int divisor, const TextureDescription* description);
    bool LoadAllTexturesPass(int divisor);
    bool Describe(const String& baseName, TextureDescription& description) const;
    void LogFailure(const char* operation, const TextureStepError& error) const;

    TextureDevice mDevice;
    SurfaceDevice mSurfaceDevice;
    TextureDescriptionLookup mFindDescription;
    std::vector<Entry> mTextures;
    int mFormatCount = 0;
    TextureFormat mFormats[kMaxTextureFormats];
    int mSelectedFormat = -1;
    int mSingleLoadDivisor = 1;
    std::vector<AnimatedTexture*> mAnimated; // entries of mTextures
};
