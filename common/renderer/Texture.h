// Texture: a Surface with its device texture interface and handle; AnimatedTexture cycles frames by time.
#pragma once

#include <memory>
#include <vector>

#include "common/renderer/Surface.h"
#include "platform/Direct3D.h"

class Material;

class Texture : public Surface {
public:
    explicit Texture(const SurfaceDevice* device = nullptr) : Surface(device) {}
    ~Texture() override;

    // Gives up the texture interface, its handle and the surface interfaces.
    virtual void ReleaseDeviceObjects();

    // Asks the device for the texture handle; false (handle 0, logged) when it refuses.
    bool GetHandle(IDirect3DDevice2* device, HRESULT* result = nullptr);
    // Copies the source texture into this one; *result gets the device's answer.
    bool Load(IDirect3DTexture2* source, HRESULT* result = nullptr);

    // Takes the texture interface queried from this texture's surface (one reference).
    void SetTextureInterface(IDirect3DTexture2* texture);
    IDirect3DTexture2* GetTextureInterface() const { return mTexture; }
    D3DTEXTUREHANDLE GetTextureHandle() const { return mHandle; }
    // Set by whoever made a material for this texture; not owned.
    Material* mMaterial = nullptr;
    // Copies what drawing needs to know of a loaded source surface.
    void TakeStateFrom(const Surface& source);
    // Whether a texel of the 16-bit surface has the value (the software drawer's colour key): one
    // look over the texels, kept until the value asked or the texels change. True when it cannot
    // be told.
    bool HasTexelOfValue(uint16_t value);

protected:
    IDirect3DTexture2* mTexture = nullptr;
    D3DTEXTUREHANDLE mHandle = 0;
    // The last value HasTexelOfValue looked for (above 0xFFFF: none since the texels changed).
    uint32_t mLookedForValue = 0x10000u;
    bool mHasLookedForValue = true;
};

class AnimatedTexture : public Texture {
public:
    enum Mode { kLoop = 0, kPingPong = 1 };

    explicit AnimatedTexture(const SurfaceDevice* device = nullptr) : Texture(device) {}
    ~AnimatedTexture() override;

    void ReleaseDeviceObjects() override;
    // Adds the surface as the next frame; the texture keeps it.
    bool AddFrame(std::unique_ptr<Surface> surface);
    // Moves to the frame for t seconds since the current frame began.
    void Advance(float seconds);
    virtual void Update(float dt) { Advance(mElapsed + dt); }

    void SetFrameTime(float seconds) { mFrameTime = seconds; }
    float GetFrameTime() const { return mFrameTime; }
    void SetMode(int mode) { mMode = mode; }
    int GetMode() const { return mMode; }
    int GetCurrentFrame() const { return mCurrentFrame; }
    int GetFrameCount() const { return int(mFrameTextures.size()); }
    // While set (the display is changing mode) frames are counted but not copied.
    void SetChangingModeFlag(const bool* changingMode) { mChangingMode = changingMode; }

private:
    std::vector<IDirect3DTexture2*> mFrameTextures;
    std::vector<std::unique_ptr<Surface>> mFrameSurfaces;
    int mMode = kLoop;
    int mCurrentFrame = 0;
    float mElapsed = 0.0f;
    float mFrameTime = 0.5f;
    bool mForward = true;
    const bool* mChangingMode = nullptr;
};
