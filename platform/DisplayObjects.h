// The objects behind the display interfaces, shared by the display and the 3-D device code of platform/.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Direct3D.h"

struct SDL_Surface;

namespace platform::gdi {
struct DeviceContext;
} // namespace platform::gdi

namespace platform::display {

class SurfaceObject;

// A device that draws a surface's pixels elsewhere (the OpenGL device): asked for them before
// anything else uses the surface's memory.
class PixelMirror {
public:
    virtual void Fetch(SurfaceObject& surface) = 0;
    // A fill of the part of rect inside clip, or a copy of source's from onto to (scaled, through
    // the source's key when key is set) within clip, done where the surface's newest pixels are.
    // False when the surface's memory holds them: the caller does it there.
    virtual bool Fill(SurfaceObject& surface, const RECT& rect, const RECT& clip, DWORD pixel) = 0;
    virtual bool Copy(SurfaceObject& surface, const RECT& to, const RECT& clip, SurfaceObject& source, const RECT& from,
                      const DDCOLORKEY* key) = 0;
    // A plain copy (not scaled, no key) of the surface's from onto another surface's to within clip,
    // done where the surface's newest pixels are: the other surface's memory is brought up to date
    // only when something reads it. False when the surface's memory holds them or the copy cannot
    // be done there: the caller copies in memory.
    virtual bool CopyOut(SurfaceObject& /*surface*/, SurfaceObject& /*destination*/, const RECT& /*to*/,
                         const RECT& /*clip*/, const RECT& /*from*/)
    {
        return false;
    }
    // The surface is going: the mirror lets go of it.
    virtual void Forget(SurfaceObject& /*surface*/) {}

protected:
    ~PixelMirror() = default;
};

// Reference counting shared by the simple objects.
template <typename Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++mReferences; }
    ULONG Release() override
    {
        const ULONG left = --mReferences;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    Counted();
    ~Counted() override;
    ULONG mReferences = 1;
};

class PaletteObject final : public Counted<IDirectDrawPalette> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* entries) override;
    HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, const PALETTEENTRY* entries) override;

    std::vector<PALETTEENTRY> mEntries;
};

class ClipperObject final : public Counted<IDirectDrawClipper> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT SetHWnd(DWORD flags, HWND window) override;
    HRESULT GetHWnd(HWND* window) override;

    HWND mWindow = nullptr;
};

// The texture face of a surface: shares the surface's reference count.
class TextureInterface final : public IDirect3DTexture2 {
public:
    explicit TextureInterface(SurfaceObject* owner) : mOwner(owner) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetHandle(IDirect3DDevice2* device, D3DTEXTUREHANDLE* handle) override;
    HRESULT Load(IDirect3DTexture2* source) override;

    SurfaceObject* mOwner;

protected:
    ~TextureInterface() override = default;
    friend class SurfaceObject;
};

class SurfaceObject final : public IDirectDrawSurface3 {
public:
    SurfaceObject();
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC* description) override;
    HRESULT GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** surface) override;
    HRESULT AddAttachedSurface(IDirectDrawSurface* surface) override;
    HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface* surface) override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE event) override;
    HRESULT Unlock(void* memory) override;
    HRESULT Blt(RECT* destination, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                DDBLTFX* effects) override;
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags) override;
    HRESULT Flip(IDirectDrawSurface* target, DWORD flags) override;
    HRESULT IsLost() override;
    HRESULT Restore() override;
    HRESULT SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT GetClipper(IDirectDrawClipper** clipper) override;
    HRESULT SetPalette(IDirectDrawPalette* palette) override;
    HRESULT GetPalette(IDirectDrawPalette** palette) override;
    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;

    int Width() const { return int(mDesc.dwWidth); }
    int Height() const { return int(mDesc.dwHeight); }
    uint8_t* Row(int y) { return mPixels->data() + std::ptrdiff_t(y) * mPitch; }
    bool IsPrimary() const { return (mDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0; }
    // The depth buffer attached to this surface, when there is one.
    SurfaceObject* DepthBuffer() const { return mAttachedDepth; }
    // Brings the pixels in memory up to date before they are read or written.
    void Sync()
    {
        if (mMirror != nullptr)
            mMirror->Fetch(*this);
    }
    // The pixels, key or palette changed: a version no surface had before.
    void Changed();

    DDSURFACEDESC mDesc; // size, caps, format and pitch as created
    int mBitsPerPixel = 16;
    LONG mPitch = 0;
    // Shared storage so that a flip swaps pixels without moving the interfaces.
    std::shared_ptr<std::vector<uint8_t>> mPixels;
    // The primary's frame as SDL's copy reads it where the frame is shown from memory at its own
    // size or into a window of another pixel size (else FrameScaler scales it): made once for the
    // frame's size, pitch and format, and pointed at whichever buffer is in front (a flip swaps them).
    SDL_Surface* mShownFrom = nullptr;
    bool mLost = false;
    bool mLocked = false;
    bool mDcOut = false;
    bool mHasKey = false;
    DDCOLORKEY mKey;
    DWORD mCharged = 0;                 // texture memory taken
    SurfaceObject* mRoot = this;        // a complex surface's parts share the root's references
    std::vector<SurfaceObject*> mParts; // root only: the back buffers or mip levels it owns
    SurfaceObject* mNextMip = nullptr;
    SurfaceObject* mBackBuffer = nullptr; // front buffer of a flip chain: the next in the chain
    SurfaceObject* mAttachedDepth = nullptr;
    ClipperObject* mClipper = nullptr;
    PaletteObject* mPalette = nullptr;
    TextureInterface* mTexture;
    D3DTEXTUREHANDLE mTextureHandle = 0;
    gdi::DeviceContext* mDc = nullptr; // while GetDC has it out
    uint64_t mVersion = 0;
    PixelMirror* mMirror = nullptr; // set while a device draws the surface elsewhere

private:
    ~SurfaceObject() override;
    ULONG mReferences = 1;
};

class DirectDrawObject;

// The IDirectDraw4 face of a driver: shares the driver's reference count.
class DirectDraw4Interface final : public IDirectDraw4 {
public:
    explicit DirectDraw4Interface(DirectDrawObject* owner) : mOwner(owner) {}
    ~DirectDraw4Interface() override = default;
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER* identifier, DWORD flags) override;

    DirectDrawObject* mOwner;
};

class DirectDrawObject final : public IDirectDraw2 {
public:
    // identifier and driverName: what GetDeviceIdentifier reports.
    DirectDrawObject(bool primary, std::string identifier = "Primary Display Driver",
                     std::string driverName = "display");
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) override;
    HRESULT GetDisplayMode(DDSURFACEDESC* mode) override;
    HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC* filter, void* context,
                             LPDDENUMMODESCALLBACK callback) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer) override;
    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
    HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette, IUnknown* outer) override;
    HRESULT GetAvailableVidMem(DDSCAPS* caps, DWORD* total, DWORD* free) override;

    bool mPrimaryDriver;
    std::string mIdentifier;
    std::string mDriverName;
    DirectDraw4Interface mFace4{this};

private:
    ~DirectDrawObject();
    ULONG mReferences = 1;
};

// Registry of live objects, so that a pointer handed back to us can be checked before use.
SurfaceObject* FindSurface(const void* surface);
// The surface of a texture handle, or null.
SurfaceObject* FindTextureSurface(D3DTEXTUREHANDLE handle);
D3DTEXTUREHANDLE AssignTextureHandle(SurfaceObject* surface);
// The display format (16-bit 5-6-5, or 5-5-5 when set up so).
DDPIXELFORMAT DisplayFormat();
// Pushes the primary surface to the window when there is one.
void Present();
void CountObject(int delta);

// The 3-D side, made in Direct3D.cpp.
IDirect3D2* CreateDirect3D(DirectDrawObject* owner);

template <typename Interface>
Counted<Interface>::Counted()
{
    CountObject(1);
}

template <typename Interface>
Counted<Interface>::~Counted()
{
    CountObject(-1);
}

} // namespace platform::display
