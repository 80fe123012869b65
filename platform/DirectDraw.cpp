// The display device in memory; the primary surface is shown in the SDL window when there is one.
#include "platform/DirectDraw.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/CallHook.h"
#include "platform/DisplayObjects.h"
#include "platform/FrameScaler.h"
#include "platform/GdiObjects.h"
#include "platform/GlContext.h"
#include "platform/GlDevice.h"

namespace platform::display {

namespace {

// The state of the one simulated display, shared by every driver object and surface in the
// process. It holds plain pointers to surfaces and owns none of them: a surface enters the list in
// NewSurface and takes itself out in its destructor.
struct Machine {
    DisplaySetup setup;
    // Bytes charged to live textures in video memory. CreateSurface adds to it and the surface
    // destructor subtracts, and the free memory reported to callers is derived from it.
    DWORD textureUsed = 0;
    // The list is also searched by blits from a timer thread (the end picture kept on the screen)
    // while the main thread makes and frees surfaces.
    std::mutex surfacesMutex;
    std::vector<SurfaceObject*> surfaces;
    // Filled by AssignTextureHandle on first request and emptied by the surface destructor, so a
    // handle found here belongs to a surface that still exists.
    std::map<D3DTEXTUREHANDLE, SurfaceObject*> textureHandles;
    // Starts at 1 because 0 means that a surface has no handle yet.
    D3DTEXTUREHANDLE nextHandle = 1;
    // Holds no reference. The destructor of the primary clears it, which is what allows a new
    // primary to be created.
    SurfaceObject* primary = nullptr;
    HWND cooperativeWindow = nullptr;
    DWORD cooperativeFlags = 0;
    int modeWidth = 0; // 0: the desktop mode
    int modeHeight = 0;
    int liveObjects = 0;
    // Atomic because Present can run on a thread other than the one that reads the count.
    std::atomic<int> presented{0};
    int drivers = 0; // live driver objects
    std::vector<DisplayDevice> moreDevices;
    FrameScaler scaler; // the frame shown from memory, scaled into the window
};

// Built on first use, so that other static objects may call in whatever their order of
// initialisation.
Machine& TheMachine()
{
    static Machine machine;
    return machine;
}

struct Mode {
    int width;
    int height;
};
// Larger modes than the game uses are offered too: it must pass over them.
constexpr Mode kModes[] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};

bool Exclusive()
{
    const Machine& m = TheMachine();
    return (m.cooperativeFlags & DDSCL_EXCLUSIVE) != 0;
}

// Each dimension falls back to the desktop's when no mode has been set: with modeWidth 0 and a
// desktop 1920 wide the width is 1920.
void CurrentModeSize(int& width, int& height)
{
    const Machine& m = TheMachine();
    width = m.modeWidth > 0 ? m.modeWidth : m.setup.desktopWidth;
    height = m.modeHeight > 0 ? m.modeHeight : m.setup.desktopHeight;
}

// Two structures are accepted under a second, literal size as well as their sizeof here. Callers
// of this function that fill in a structure save its dwSize first and put it back after the
// assignment, so that the structure keeps the size it came with.
bool ValidSize(DWORD size, DWORD expected)
{
    return size == expected || (expected == sizeof(DDSURFACEDESC) && size == 108) ||
           (expected == sizeof(DDCAPS) && size == 380);
}

// The palette flags win over dwRGBBitCount, which callers may leave unset for indexed formats.
int BitsOf(const DDPIXELFORMAT& format)
{
    if ((format.dwFlags & DDPF_PALETTEINDEXED8) != 0)
        return 8;
    if ((format.dwFlags & DDPF_PALETTEINDEXED4) != 0)
        return 4;
    return int(format.dwRGBBitCount);
}

// The order of the tests matters: a depth format has no DDPF_RGB flag and would be refused if that
// test came first. Depth is limited to 16 or 32 bits, colour to whole bytes up to 32 bits.
bool ValidFormat(const DDPIXELFORMAT& format)
{
    if ((format.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) != 0)
        return true;
    if ((format.dwFlags & DDPF_ZBUFFER) != 0)
        return format.dwRGBBitCount == 16 || format.dwRGBBitCount == 32;
    if ((format.dwFlags & DDPF_RGB) == 0)
        return false;
    const DWORD bits = format.dwRGBBitCount;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A mode change costs the surfaces in video memory their contents, while those in system memory
// stay usable. Back buffers and mip levels stand in the list on their own, so each is marked
// without walking the chains. A marked surface refuses Lock, Blt and the like until Restore.
void LoseVideoMemorySurfaces()
{
    std::lock_guard<std::mutex> lock(TheMachine().surfacesMutex);
    for (SurfaceObject* surface : TheMachine().surfaces)
        if ((surface->mDesc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0)
            surface->mLost = true;
}

// Puts a pixel together from its lowest byte up, whatever the host's byte order or the pointer's
// alignment: bytes 0x34, 0x12 read as 0x1234. WriteRaw is its inverse.
DWORD ReadRaw(const uint8_t* at, int bytes)
{
    switch (bytes) {
    case 1: return at[0];
    case 2: return DWORD(at[0]) | (DWORD(at[1]) << 8);
    case 3: return DWORD(at[0]) | (DWORD(at[1]) << 8) | (DWORD(at[2]) << 16);
    default: return DWORD(at[0]) | (DWORD(at[1]) << 8) | (DWORD(at[2]) << 16) | (DWORD(at[3]) << 24);
    }
}

void WriteRaw(uint8_t* at, int bytes, DWORD value)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// A rectangle inside 0..width x 0..height with left <= right and top <= bottom.
bool Inside(const RECT& r, int width, int height)
{
    return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= width &&
           r.bottom <= height;
}

// One unscaled row of 16-bit pixels through the source key: a pixel whose value lies in the key's
// range leaves the target's. Every target pixel of the row is written, the kept ones with the value
// they had, so that the loop has no branch and runs several pixels at a time.
void CopyKeyedRow16(uint8_t* target, const uint8_t* source, int count, const DDCOLORKEY& key)
{
    // Both ends of the range belong to the key, so a single transparent value has low equal to
    // high.
    const DWORD low = key.dwColorSpaceLowValue, high = key.dwColorSpaceHighValue;
    for (int i = 0; i < count; ++i) {
        uint16_t value, old;
        // The copies through memcpy avoid assuming that the byte pointers are aligned for 16-bit
        // access; compilers turn them into plain loads and stores.
        std::memcpy(&value, source + std::ptrdiff_t(i) * 2, 2);
        std::memcpy(&old, target + std::ptrdiff_t(i) * 2, 2);
        const uint16_t out = DWORD(value) >= low && DWORD(value) <= high ? old : value;
        std::memcpy(target + std::ptrdiff_t(i) * 2, &out, 2);
    }
}

// Copies src rectangle onto dst rectangle (scaled), only the part inside clip; key skips pixels.
void CopyPixels(SurfaceObject& dst, const RECT& to, const RECT& clip, SurfaceObject& src, const RECT& from,
                const DDCOLORKEY* key)
{
    // Whole bytes per pixel, so surfaces below 8 bits must be turned away by the caller, as Blt
    // and BltFast do. Both surfaces must also have the same depth, since raw values are carried
    // over unconverted.
    const int bytes = dst.mBitsPerPixel / 8;
    const int64_t dstW = to.right - to.left, dstH = to.bottom - to.top;
    const int64_t srcW = from.right - from.left, srcH = from.bottom - from.top;
    // Empty rectangles pass the callers' checks; leaving here also keeps the scaling below from
    // dividing by zero.
    if (dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0)
        return;
    // Blits within one surface read from a copy, so that overlapping rectangles come out right.
    std::vector<uint8_t> copy;
    const uint8_t* source = src.mPixels->data();
    // The second test catches two surface objects that share one pixel buffer. The whole buffer is
    // copied, not just the rectangle, so the source pitch and offsets below hold for either case.
    if (&dst == &src || dst.mPixels == src.mPixels) {
        copy = *src.mPixels;
        source = copy.data();
    }
    const int left = std::max(to.left, clip.left), right = std::min(to.right, clip.right);
    const int top = std::max(to.top, clip.top), bottom = std::min(to.bottom, clip.bottom);
    for (int y = top; y < bottom; ++y) {
        // Nearest row, rounded down: 2 source rows onto 4 target rows give 0, 0, 1, 1. The offset
        // counts from to.top rather than from the clipped top, so clipping cuts the picture off
        // without shifting or rescaling it. The product is taken in 64 bits so that large sizes do
        // not overflow.
        const int sy = int(from.top + (int64_t(y - to.top) * srcH) / dstH);
        const uint8_t* srcRow = source + std::ptrdiff_t(sy) * src.mPitch;
        uint8_t* dstRow = dst.Row(y);
        if (srcW == dstW && (key == nullptr || bytes == 2)) {
            const int sx = int(from.left + (left - to.left));
            if (key == nullptr)
                std::memcpy(dstRow + left * bytes, srcRow + sx * bytes, size_t(right - left) * bytes);
            else if (right > left)
                CopyKeyedRow16(dstRow + left * bytes, srcRow + sx * bytes, right - left, *key);
            continue;
        }
        for (int x = left; x < right; ++x) {
            // The same mapping across: with to.left = -10, an unscaled copy and a clip at 0, the
            // first pixel written comes from from.left + 10.
            const int sx = int(from.left + (int64_t(x - to.left) * srcW) / dstW);
            const DWORD value = ReadRaw(srcRow + sx * bytes, bytes);
            if (key != nullptr && value >= key->dwColorSpaceLowValue && value <= key->dwColorSpaceHighValue)
                continue;
            WriteRaw(dstRow + x * bytes, bytes, value);
        }
    }
}

// Makes one surface, zero-filled, and enters it in the machine's list. Links to a chain, the root,
// the memory charge and the count fields are left to CreateSurface, which is also where sizes and
// formats are checked.
SurfaceObject* NewSurface(int width, int height, const DDPIXELFORMAT& format, DWORD caps)
{
    auto* surface = new SurfaceObject;
    surface->mBitsPerPixel = BitsOf(format);
    // Rounded up to whole bytes, for the sake of 4-bit surfaces: 3 pixels are 12 bits and take 2
    // bytes.
    const LONG rowBytes = LONG((int64_t(width) * surface->mBitsPerPixel + 7) / 8);
    // Rounded up to a multiple of 8: a 16-bit row of 101 pixels is 202 bytes and gets a pitch of
    // 208. Code that walks the pixels must therefore step by the pitch and not by the width.
    surface->mPitch = (rowBytes + 7) & ~LONG(7); // rows padded, as display memory often is
    surface->mPixels = std::make_shared<std::vector<uint8_t>>(size_t(surface->mPitch) * size_t(height), uint8_t(0));
    DDSURFACEDESC& d = surface->mDesc;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    d.dwWidth = DWORD(width);
    d.dwHeight = DWORD(height);
    d.lPitch = surface->mPitch;
    d.ddpfPixelFormat = format;
    d.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    d.ddsCaps.dwCaps = caps;
    if ((format.dwFlags & DDPF_ZBUFFER) != 0) {
        d.dwFlags |= DDSD_ZBUFFERBITDEPTH;
        d.dwZBufferBitDepth = format.dwRGBBitCount;
    }
    {
        // The lock is taken only around the insertion; the surface is complete by then, so a
        // search on another thread cannot meet a half-made one.
        std::lock_guard<std::mutex> lock(TheMachine().surfacesMutex);
        TheMachine().surfaces.push_back(surface);
    }
    return surface;
}

} // namespace

// Constructors call this with 1 and destructors with -1, which makes LiveDisplayObjects a leak
// check. A new kind of object has to do both.
void CountObject(int delta)
{
    TheMachine().liveObjects += delta;
}

// Turns an interface pointer from a caller into the object behind it, or null for a pointer that
// is not a listed surface. Only addresses are compared and the argument is not dereferenced. The
// cast to IDirectDrawSurface* is needed because that base's address is what callers hold, and it
// may differ from the object's own.
SurfaceObject* FindSurface(const void* pointer)
{
    if (pointer == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(TheMachine().surfacesMutex);
    for (SurfaceObject* surface : TheMachine().surfaces)
        if (static_cast<const void*>(static_cast<IDirectDrawSurface*>(surface)) == pointer)
            return surface;
    return nullptr;
}

SurfaceObject* FindTextureSurface(D3DTEXTUREHANDLE handle)
{
    const auto& handles = TheMachine().textureHandles;
    auto found = handles.find(handle);
    return found != handles.end() ? found->second : nullptr;
}

// A surface keeps its first handle for life, and later calls return the same number. Numbers count
// upwards and are not handed out again when a surface goes.
D3DTEXTUREHANDLE AssignTextureHandle(SurfaceObject* surface)
{
    if (surface->mTextureHandle == 0) {
        surface->mTextureHandle = TheMachine().nextHandle++;
        TheMachine().textureHandles[surface->mTextureHandle] = surface;
    }
    return surface->mTextureHandle;
}

// 16 bits in one of two layouts. With 555 each channel has 5 bits and full red is 0x7C00; with 565
// green has 6 and full red is 0xF800. Blue is the low 5 bits in both.
DDPIXELFORMAT DisplayFormat()
{
    DDPIXELFORMAT format;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 16;
    if (TheMachine().setup.format555) {
        format.dwRBitMask = 0x7C00;
        format.dwGBitMask = 0x03E0;
    } else {
        format.dwRBitMask = 0xF800;
        format.dwGBitMask = 0x07E0;
    }
    format.dwBBitMask = 0x001F;
    return format;
}

// Shows the primary in the window. It is called after every operation that finishes a change to
// the primary: Unlock, Blt, BltFast, Flip and ReleaseDC. It first offers the frame to the card,
// then tries the scaler, then SDL's own blit, and returns quietly when there is no usable window.
void Present()
{
    Machine& m = TheMachine();
    SurfaceObject* primary = m.primary;
    if (primary == nullptr || primary->mLost)
        return;
    // Counted before the window is looked for, so PresentedFrames also advances in a headless run.
    ++m.presented;
    if (platform::IsHeadless())
        return;
    // The clipper's window comes first because a windowed program names its target that way; the
    // cooperative window serves when there is no clipper or it has no window.
    HWND window = primary->mClipper != nullptr && primary->mClipper->mWindow != nullptr ? primary->mClipper->mWindow
                                                                                        : m.cooperativeWindow;
    auto* native = static_cast<SDL_Window*>(platform::GetNativeWindow(window));
    if (native == nullptr || primary->mBitsPerPixel != 16)
        return;
    SDL_Rect from{0, 0, primary->Width(), primary->Height()};
    if (!Exclusive()) {
        // Windowed, the primary is the desktop: show the window's client part of it.
        POINT origin{0, 0};
        RECT client;
        // If either call fails, the whole primary is shown instead.
        if (ClientToScreen(window, &origin) && GetClientRect(window, &client))
            from = SDL_Rect{origin.x, origin.y, client.right, client.bottom};
    }
    // A frame the card drew is shown from the card, on the window's own surface (and, once the
    // window shows from there, so is everything after).
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(native, &windowWidth, &windowHeight);
    // Starts as the whole window because the result of the next call is not looked at.
    RECT place{0, 0, windowWidth, windowHeight};
    platform::GetShownArea(window, &place, nullptr, nullptr);
    const RECT part{from.x, from.y, from.x + from.w, from.y + from.h};
    // A window pushed partly off the desktop asks for a part outside the primary, for instance one
    // starting at x = -20; such a frame is not offered to the card.
    if (Inside(part, primary->Width(), primary->Height()) &&
        platform::PresentOnCard(*primary, native, part, place, windowWidth, windowHeight))
        return;
    // Else shown from memory.
    primary->Sync();
    SDL_Surface* screen = SDL_GetWindowSurface(native);
    if (screen == nullptr)
        return;
    // Scaled into the window with its aspect kept (the window covers the display in full screen, or
    // is larger than its client area); the rest of the window is black.
    RECT shown;
    SDL_Rect to{0, 0, screen->w, screen->h};
    if (platform::GetShownArea(window, &shown, nullptr, nullptr)) {
        to = SDL_Rect{shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top};
        // Top, bottom, left and right of the picture. For a 1440 x 1080 picture centred on a 1920
        // x 1080 screen, the first two have height 0 and are skipped, and the others are 240 wide,
        // at x = 0 and x = 1680.
        const SDL_Rect bars[] = {{0, 0, screen->w, to.y},
                                 {0, to.y + to.h, screen->w, screen->h - to.y - to.h},
                                 {0, to.y, to.x, to.h},
                                 {to.x + to.w, to.y, screen->w - to.x - to.w, to.h}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0)
                SDL_FillRect(screen, &bar, SDL_MapRGB(screen->format, 0, 0, 0));
    }
    if (!m.scaler.Scale(primary->mPixels->data(), primary->Width(), primary->Height(), primary->mPitch,
                        m.setup.format555, from, screen, to)) {
        // SDL's own copy: unscaled, or into a window of another pixel size.
        const Uint32 format = m.setup.format555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
        SDL_Surface*& source = primary->mShownFrom;
        // The SDL wrapper is kept from frame to frame and thrown away only when the size, pitch or
        // 555/565 layout no longer matches, since those are fixed when it is made.
        if (source != nullptr && (source->w != primary->Width() || source->h != primary->Height() ||
                                  source->pitch != primary->mPitch || source->format->format != format)) {
            SDL_FreeSurface(source);
            source = nullptr;
        }
        if (source == nullptr) {
            source = SDL_CreateRGBSurfaceWithFormatFrom(primary->mPixels->data(), primary->Width(), primary->Height(),
                                                        16, primary->mPitch, format);
            if (source == nullptr)
                return;
        }
        // Set again for every frame: Flip exchanges the pixel buffers, so a wrapper made for the
        // last frame may point at what is now a back buffer.
        source->pixels = primary->mPixels->data();
        SDL_BlitScaled(source, &from, screen, &to);
    }
    SDL_UpdateWindowSurface(native);
}

// ---- palettes and clippers ----

HRESULT PaletteObject::QueryInterface(REFIID, void** object)
{
    if (object != nullptr)
        *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT PaletteObject::GetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* entries)
{
    if (HRESULT r = EnterCall("Palette::GetEntries", {start, count}); FAILED(r))
        return r;
    // The two-step test avoids adding start and count, whose 32-bit sum could wrap to a small
    // number. With 256 entries and start 250, at most 6 may be read; start 256 with count 0 is
    // allowed.
    if (entries == nullptr || start > mEntries.size() || count > mEntries.size() - start)
        return DDERR_INVALIDPARAMS;
    std::copy_n(mEntries.begin() + start, count, entries);
    return DD_OK;
}

HRESULT PaletteObject::SetEntries(DWORD, DWORD start, DWORD count, const PALETTEENTRY* entries)
{
    if (HRESULT r = EnterCall("Palette::SetEntries", {start, count}); FAILED(r))
        return r;
    if (entries == nullptr || start > mEntries.size() || count > mEntries.size() - start)
        return DDERR_INVALIDPARAMS;
    std::copy_n(entries, count, mEntries.begin() + start);
    return DD_OK;
}

HRESULT ClipperObject::QueryInterface(REFIID, void** object)
{
    if (object != nullptr)
        *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT ClipperObject::SetHWnd(DWORD, HWND window)
{
    if (HRESULT r = EnterCall("Clipper::SetHWnd"); FAILED(r))
        return r;
    // A null window is accepted and detaches the clipper from any window, after which Blt stops
    // clipping to a client area.
    if (window != nullptr && !IsWindow(window))
        return DDERR_INVALIDPARAMS;
    mWindow = window;
    return DD_OK;
}

HRESULT ClipperObject::GetHWnd(HWND* window)
{
    if (window == nullptr)
        return DDERR_INVALIDPARAMS;
    *window = mWindow;
    return DD_OK;
}

// ---- surfaces ----

SurfaceObject::SurfaceObject() : mTexture(new TextureInterface(this))
{
    CountObject(1);
    // Gives the new surface a version of its own from the start.
    Changed();
}

// Must follow every change to the pixels, key or palette in this file's surface methods, since the
// version is how a change is told. The counter is shared by all surfaces, so two surfaces do not
// carry the same number, and a new surface at a freed address is not mistaken for the old one.
void SurfaceObject::Changed()
{
    static std::atomic<uint64_t> versions{0};
    mVersion = ++versions;
}

SurfaceObject::~SurfaceObject()
{
    Machine& m = TheMachine();
    // Parts go first, while their root still exists. They are deleted outright rather than
    // released, because they have no reference count of their own in use: AddRef and Release work
    // on the root's.
    for (SurfaceObject* part : mParts)
        delete part;
    if (mAttachedDepth != nullptr)
        mAttachedDepth->Release();
    if (mClipper != nullptr)
        mClipper->Release();
    if (mPalette != nullptr)
        mPalette->Release();
    gdi::DestroySurfaceDC(mDc);
    SDL_FreeSurface(mShownFrom);
    delete mTexture;
    // The minimum keeps the unsigned total from wrapping below zero. Only the root of a mip chain
    // carries a charge, and it covers all levels.
    m.textureUsed -= std::min(m.textureUsed, mCharged);
    if (mTextureHandle != 0)
        m.textureHandles.erase(mTextureHandle);
    if (m.primary == this)
        m.primary = nullptr;
    if (mMirror != nullptr)
        mMirror->Forget(*this);
    {
        // Under the lock because another thread may be walking the list in FindSurface at this
        // moment.
        std::lock_guard<std::mutex> lock(m.surfacesMutex);
        m.surfaces.erase(std::remove(m.surfaces.begin(), m.surfaces.end(), this), m.surfaces.end());
    }
    CountObject(-1);
}

HRESULT SurfaceObject::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return DDERR_INVALIDPARAMS;
    *object = nullptr;
    // One object answers for all these ids, and every pointer given out adds to the same count.
    if (iid == IID_IDirectDrawSurface || iid == IID_IDirectDrawSurface3 || iid == IID_IUnknown) {
        AddRef();
        *object = static_cast<IDirectDrawSurface3*>(this);
        return DD_OK;
    }
    if (iid == IID_IDirect3DTexture2) {
        AddRef();
        *object = static_cast<IDirect3DTexture2*>(mTexture);
        return DD_OK;
    }
    return E_NOINTERFACE;
}

// A chain of buffers or mip levels lives and dies as one: a reference to any part is counted on
// the root. Someone holding only a back buffer therefore keeps the front buffer alive too.
ULONG SurfaceObject::AddRef()
{
    return ++mRoot->mReferences;
}

ULONG SurfaceObject::Release()
{
    // The root is fetched first because deleting it also deletes this object when this is a part;
    // after that, no member may be touched.
    SurfaceObject* root = mRoot;
    const ULONG left = --root->mReferences;
    if (left == 0)
        delete root;
    return left;
}

HRESULT SurfaceObject::GetSurfaceDesc(DDSURFACEDESC* description)
{
    if (HRESULT r = EnterCall("Surface::GetSurfaceDesc"); FAILED(r))
        return r;
    if (description == nullptr || !ValidSize(description->dwSize, sizeof(DDSURFACEDESC)))
        return DDERR_INVALIDPARAMS;
    // The assignment overwrites dwSize, so the caller's value is saved and put back.
    const DWORD size = description->dwSize;
    *description = mDesc;
    description->dwSize = size;
    // The pixel address is given out by Lock alone.
    description->lpSurface = nullptr;
    if (mHasKey) {
        description->dwFlags |= DDSD_CKSRCBLT;
        description->ddckCKSrcBlt = mKey;
    }
    return DD_OK;
}

HRESULT SurfaceObject::GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** surface)
{
    if (HRESULT r = EnterCall("Surface::GetAttachedSurface", {caps != nullptr ? caps->dwCaps : 0}); FAILED(r))
        return r;
    if (caps == nullptr || surface == nullptr)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    // Looks one link away only: deeper buffers or mip levels are reached by asking the surface
    // returned here. All the requested bits must be present, and the first match wins, so a
    // request with no bits set returns whichever link exists first. The caller receives a
    // reference to release.
    for (SurfaceObject* candidate : {mBackBuffer, mNextMip, mAttachedDepth}) {
        if (candidate != nullptr && (candidate->mDesc.ddsCaps.dwCaps & caps->dwCaps) == caps->dwCaps) {
            candidate->AddRef();
            *surface = candidate;
            return DD_OK;
        }
    }
    return DDERR_NOTFOUND;
}

HRESULT SurfaceObject::AddAttachedSurface(IDirectDrawSurface* attach)
{
    if (HRESULT r = EnterCall("Surface::AddAttachedSurface"); FAILED(r))
        return r;
    SurfaceObject* depth = FindSurface(attach);
    if (depth == nullptr)
        return DDERR_INVALIDPARAMS;
    // Only a depth buffer can be attached, and its size must equal this surface's exactly.
    if ((depth->mDesc.ddsCaps.dwCaps & DDSCAPS_ZBUFFER) == 0 || depth->Width() != Width() ||
        depth->Height() != Height())
        return DDERR_CANNOTATTACHSURFACE;
    if (mAttachedDepth != nullptr)
        return DDERR_SURFACEALREADYATTACHED;
    // The reference is held until DeleteAttachedSurface or the destructor lets it go, so the
    // caller may release its own at once.
    depth->AddRef();
    mAttachedDepth = depth;
    return DD_OK;
}

HRESULT SurfaceObject::DeleteAttachedSurface(DWORD, IDirectDrawSurface* attached)
{
    if (HRESULT r = EnterCall("Surface::DeleteAttachedSurface"); FAILED(r))
        return r;
    // A null argument means whichever depth buffer is attached.
    if (mAttachedDepth == nullptr || (attached != nullptr && FindSurface(attached) != mAttachedDepth))
        return DDERR_NOTFOUND;
    SurfaceObject* depth = mAttachedDepth;
    // Cleared before the release, which may destroy the depth buffer.
    mAttachedDepth = nullptr;
    depth->Release();
    return DD_OK;
}

// Hands out the address of the pixels in memory and holds the surface busy until Unlock. Only one
// lock, or one device context, can be out at a time, even for rectangles that do not overlap.
HRESULT SurfaceObject::Lock(RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE)
{
    if (HRESULT r = EnterCall("Surface::Lock", {flags}); FAILED(r))
        return r;
    if (description == nullptr || !ValidSize(description->dwSize, sizeof(DDSURFACEDESC)))
        return DDERR_INVALIDPARAMS;
    if (mLost)
        return DDERR_SURFACELOST;
    if (mLocked || mDcOut)
        return DDERR_SURFACEBUSY;
    // The newest pixels may be held by the mirror; without this the caller would read, and draw
    // over, an old picture.
    Sync();
    RECT area{0, 0, Width(), Height()};
    if (rect != nullptr) {
        // Unlike the blits, a lock refuses an empty rectangle.
        if (!Inside(*rect, Width(), Height()) || rect->left == rect->right || rect->top == rect->bottom)
            return DDERR_INVALIDRECT;
        area = *rect;
    }
    const DWORD size = description->dwSize;
    *description = mDesc;
    description->dwSize = size;
    description->dwFlags |= DDSD_LPSURFACE;
    // Address of the rectangle's first pixel: at 16 bits, left = 10 adds 20 bytes to the row. At 4
    // bits the division gives the byte holding the pixel, so left = 3 adds 1. The pitch in the
    // description stays that of the whole surface.
    description->lpSurface = Row(area.top) + (int64_t(area.left) * mBitsPerPixel) / 8;
    mLocked = true;
    return DD_OK;
}

// The pointer argument is ignored, as there is only one lock to end. The version is raised whether
// or not the caller wrote anything, because that cannot be known here.
HRESULT SurfaceObject::Unlock(void*)
{
    if (HRESULT r = EnterCall("Surface::Unlock"); FAILED(r))
        return r;
    if (!mLocked)
        return DDERR_NOTLOCKED;
    mLocked = false;
    Changed();
    if (TheMachine().primary == this)
        Present();
    return DD_OK;
}

// Fills or copies, with scaling, clipping and a source key. All arguments and states are checked
// before a pixel changes. The work is then offered to the mirror, which may hold the newest pixels
// elsewhere, and is done in memory when the mirror is absent or declines.
HRESULT SurfaceObject::Blt(RECT* destination, IDirectDrawSurface* sourceSurface, RECT* sourceRect, DWORD flags,
                           DDBLTFX* effects)
{
    if (HRESULT r = EnterCall("Surface::Blt", {flags}); FAILED(r))
        return r;
    SurfaceObject* source = nullptr;
    if (sourceSurface != nullptr && (source = FindSurface(sourceSurface)) == nullptr)
        return DDERR_INVALIDPARAMS;
    const bool fill = (flags & DDBLT_COLORFILL) != 0;
    if ((fill || (flags & DDBLT_DDFX) != 0) && (effects == nullptr || effects->dwSize != sizeof(DDBLTFX)))
        return DDERR_INVALIDPARAMS;
    if (!fill && source == nullptr)
        return DDERR_INVALIDPARAMS;
    if (mLost || (source != nullptr && source->mLost))
        return DDERR_SURFACELOST;
    // A fill does not read the source, so a locked source matters only for a copy.
    if (mLocked || mDcOut || (source != nullptr && !fill && (source->mLocked || source->mDcOut)))
        return DDERR_SURFACEBUSY;
    // Depths must match because copies carry raw values. The first half of the test comes before
    // the source is looked at, which for a fill may be null.
    if (mBitsPerPixel < 8 || (!fill && source->mBitsPerPixel != mBitsPerPixel))
        return mBitsPerPixel < 8 ? DDERR_UNSUPPORTED : DDERR_INVALIDPIXELFORMAT;

    RECT to{0, 0, Width(), Height()};
    RECT clip = to;
    if (destination != nullptr)
        to = *destination;
    if (to.left > to.right || to.top > to.bottom)
        return DDERR_INVALIDRECT;
    // With a window clipper the target rectangle may reach outside the surface: it is kept whole
    // for the scaling, and only clip shrinks. Without one, a rectangle that is not fully inside is
    // an error rather than being cut.
    if (mClipper != nullptr && mClipper->mWindow != nullptr) {
        // The clipper keeps the blit inside the window's client area on this surface.
        POINT origin{0, 0};
        RECT client;
        if (ClientToScreen(mClipper->mWindow, &origin) && GetClientRect(mClipper->mWindow, &client)) {
            clip.left = std::max<LONG>(clip.left, origin.x);
            clip.top = std::max<LONG>(clip.top, origin.y);
            clip.right = std::min<LONG>(clip.right, origin.x + client.right);
            clip.bottom = std::min<LONG>(clip.bottom, origin.y + client.bottom);
        }
    } else if (!Inside(to, Width(), Height())) {
        return DDERR_INVALIDRECT;
    }
    // The mirror returns false to decline, and the fill then happens in memory.
    if (fill && mMirror != nullptr && mMirror->Fill(*this, to, clip, effects->dwFillColor)) {
        // Filled where the surface's pixels are: its memory did not change.
    } else if (fill) {
        // The fill may cover only part of the surface, so the pixels around it have to be current
        // first.
        Sync();
        const int bytes = mBitsPerPixel / 8;
        const int left = std::max(to.left, clip.left), right = std::min(to.right, clip.right);
        const int top = std::max(to.top, clip.top), bottom = std::min(to.bottom, clip.bottom);
        if (left < right && top < bottom) {
            // The first row pixel by pixel, the others copies of it.
            uint8_t* first = Row(top) + std::ptrdiff_t(left) * bytes;
            const size_t rowBytes = size_t(right - left) * size_t(bytes);
            if (bytes == 2) {
                // The cast to 16-bit values holds because the pitch is a multiple of 8 and the
                // column offset is left x 2, an even number.
                std::fill_n(reinterpret_cast<uint16_t*>(first), right - left, uint16_t(effects->dwFillColor));
            } else {
                for (int x = left; x < right; ++x)
                    WriteRaw(first + std::ptrdiff_t(x - left) * bytes, bytes, effects->dwFillColor);
            }
            for (int y = top + 1; y < bottom; ++y)
                std::memcpy(Row(y) + std::ptrdiff_t(left) * bytes, first, rowBytes);
        }
        Changed();
    } else {
        RECT from{0, 0, source->Width(), source->Height()};
        if (sourceRect != nullptr)
            from = *sourceRect;
        if (!Inside(from, source->Width(), source->Height()))
            return DDERR_INVALIDRECT;
        const DDCOLORKEY* key = nullptr;
        if ((flags & DDBLT_KEYSRC) != 0) {
            // Asking for a keyed blit from a surface without a key is an error; it does not fall
            // back to a plain copy.
            if (!source->mHasKey)
                return DDERR_NOCOLORKEY;
            key = &source->mKey;
        }
        // A plain copy of a surface drawn elsewhere (the frame onto the display) is done there;
        // the source's memory is brought up to date for any other.
        const bool plain = key == nullptr && to.right - to.left == from.right - from.left &&
                           to.bottom - to.top == from.bottom - from.top;
        if (source != this && source->mMirror != nullptr && plain &&
            source->mMirror->CopyOut(*source, *this, to, clip, from)) {
            // Copied where the source's pixels are: this surface's memory follows when read.
        } else {
            // A surface copied onto itself is not brought to memory here: its own mirror may still
            // do the whole copy where the pixels are.
            if (source != this)
                source->Sync();
            if (mMirror == nullptr || !mMirror->Copy(*this, to, clip, *source, from, key)) {
                // Reached when the mirror declined or there is none, so both sides must now be
                // current in memory: the target too, because a clipped or keyed copy leaves some
                // of its pixels standing.
                Sync();
                source->Sync();
                CopyPixels(*this, to, clip, *source, from, key);
                Changed();
            }
        }
    }
    if (TheMachine().primary == this)
        Present();
    return DD_OK;
}

// The unscaled form: the target takes the size of the source rectangle, and everything must fit. A
// surface with a clipper attached is refused, even if that clipper has no window.
HRESULT SurfaceObject::BltFast(DWORD x, DWORD y, IDirectDrawSurface* sourceSurface, RECT* sourceRect, DWORD flags)
{
    if (HRESULT r = EnterCall("Surface::BltFast", {x, y, flags}); FAILED(r))
        return r;
    SurfaceObject* source = FindSurface(sourceSurface);
    if (source == nullptr)
        return DDERR_INVALIDPARAMS;
    if (mLost || source->mLost)
        return DDERR_SURFACELOST;
    if (mClipper != nullptr)
        return DDERR_BLTFASTCANTCLIP;
    if (mLocked || mDcOut || source->mLocked || source->mDcOut)
        return DDERR_SURFACEBUSY;
    if (mBitsPerPixel < 8 || source->mBitsPerPixel != mBitsPerPixel)
        return mBitsPerPixel < 8 ? DDERR_UNSUPPORTED : DDERR_INVALIDPIXELFORMAT;
    RECT from{0, 0, source->Width(), source->Height()};
    if (sourceRect != nullptr)
        from = *sourceRect;
    // Compared as unsigned numbers before the conversion to LONG: a caller's -1 arrives as
    // 4294967295 and is refused here.
    if (!Inside(from, source->Width(), source->Height()) || x > DWORD(Width()) || y > DWORD(Height()))
        return DDERR_INVALIDRECT;
    const RECT to{LONG(x), LONG(y), LONG(x) + (from.right - from.left), LONG(y) + (from.bottom - from.top)};
    if (!Inside(to, Width(), Height()))
        return DDERR_INVALIDRECT;
    const DDCOLORKEY* key = nullptr;
    if ((flags & DDBLTFAST_SRCCOLORKEY) != 0) {
        if (!source->mHasKey)
            return DDERR_NOCOLORKEY;
        key = &source->mKey;
    }
    if (source != this)
        source->Sync();
    // The target rectangle doubles as the clip, since it has already been found to lie inside the
    // surface.
    if (mMirror == nullptr || !mMirror->Copy(*this, to, to, *source, from, key)) {
        Sync();
        source->Sync();
        CopyPixels(*this, to, to, *source, from, key);
        Changed();
    }
    if (TheMachine().primary == this)
        Present();
    return DD_OK;
}

// Exchanges the pixel buffers along the chain while the surface objects stay where they are, so
// the caller's pointers to front and back remain good. It can be called only on the front, and the
// target may be null or the first back buffer.
HRESULT SurfaceObject::Flip(IDirectDrawSurface* target, DWORD flags)
{
    if (HRESULT r = EnterCall("Surface::Flip", {flags}); FAILED(r))
        return r;
    if (mBackBuffer == nullptr || mRoot != this || (mDesc.ddsCaps.dwCaps & DDSCAPS_FLIP) == 0)
        return DDERR_NOTFLIPPABLE;
    if (target != nullptr && FindSurface(target) != mBackBuffer)
        return DDERR_INVALIDPARAMS;
    // The chain is the front and then its parts, walked in place: a flip a frame allocates nothing.
    auto chainAt = [this](size_t i) { return i == 0 ? this : mParts[i - 1]; };
    const size_t length = mParts.size() + 1;
    // Every member is tested before any buffer moves, so a refusal leaves the chain as it was.
    for (size_t i = 0; i < length; ++i) {
        if (chainAt(i)->mLost)
            return DDERR_SURFACELOST;
        if (chainAt(i)->mLocked || chainAt(i)->mDcOut)
            return DDERR_SURFACEBUSY;
    }
    // Memory must be current in each surface first, as it is the memory buffers that change owners
    // below.
    for (size_t i = 0; i < length; ++i)
        chainAt(i)->Sync();
    // The front shows the first back buffer; each buffer moves one place along the chain.
    auto first = std::move(mPixels);
    // With buffers A, B, C on front, first back and last back, the loop and the line after it
    // leave B, C, A. The old front picture ends up at the far end, so with one back buffer the two
    // simply swap.
    for (size_t i = 0; i + 1 < length; ++i)
        chainAt(i)->mPixels = std::move(chainAt(i + 1)->mPixels);
    chainAt(length - 1)->mPixels = std::move(first);
    // Each surface now shows other pixels, including those whose buffers were not drawn to.
    for (size_t i = 0; i < length; ++i)
        chainAt(i)->Changed();
    Present();
    return DD_OK;
}

HRESULT SurfaceObject::IsLost()
{
    if (HRESULT r = EnterCall("Surface::IsLost"); FAILED(r))
        return r;
    return mLost ? DDERR_SURFACELOST : DD_OK;
}

// Makes the surface usable again without repainting it: the caller has to draw or load the
// contents anew. An attached depth buffer is a surface of its own and needs its own Restore.
HRESULT SurfaceObject::Restore()
{
    if (HRESULT r = EnterCall("Surface::Restore"); FAILED(r))
        return r;
    // A complex surface is restored whole.
    mLost = false;
    Changed();
    for (SurfaceObject* part : mParts) {
        part->mLost = false;
        part->Changed();
    }
    return DD_OK;
}

HRESULT SurfaceObject::SetClipper(IDirectDrawClipper* clipper)
{
    if (HRESULT r = EnterCall("Surface::SetClipper"); FAILED(r))
        return r;
    // Only this library's own clippers are accepted. The cast also yields null for a null
    // argument, which detaches the clipper, so the two cases are told apart by the test below.
    auto* object = dynamic_cast<ClipperObject*>(clipper);
    if (clipper != nullptr && object == nullptr)
        return DDERR_INVALIDPARAMS;
    // The new clipper gains its reference before the old one loses its own: if both are the same
    // object, the other order could destroy it in between.
    if (object != nullptr)
        object->AddRef();
    if (mClipper != nullptr)
        mClipper->Release();
    mClipper = object;
    return DD_OK;
}

HRESULT SurfaceObject::GetClipper(IDirectDrawClipper** clipper)
{
    if (clipper == nullptr)
        return DDERR_INVALIDPARAMS;
    *clipper = mClipper;
    if (mClipper == nullptr)
        return DDERR_NOCLIPPERATTACHED;
    mClipper->AddRef();
    return DD_OK;
}

HRESULT SurfaceObject::SetPalette(IDirectDrawPalette* palette)
{
    if (HRESULT r = EnterCall("Surface::SetPalette"); FAILED(r))
        return r;
    auto* object = dynamic_cast<PaletteObject*>(palette);
    if (palette != nullptr && object == nullptr)
        return DDERR_INVALIDPARAMS;
    // Palettes fit only surfaces of 8 bits or fewer; detaching with null is allowed at any depth.
    if (object != nullptr && mBitsPerPixel > 8)
        return DDERR_INVALIDPIXELFORMAT;
    if (mLost)
        return DDERR_SURFACELOST;
    if (object != nullptr)
        object->AddRef();
    if (mPalette != nullptr)
        mPalette->Release();
    mPalette = object;
    // The same pixel values now mean other colours, so the surface counts as changed though its
    // memory did not.
    Changed();
    return DD_OK;
}

HRESULT SurfaceObject::GetPalette(IDirectDrawPalette** palette)
{
    if (HRESULT r = EnterCall("Surface::GetPalette"); FAILED(r))
        return r;
    if (palette == nullptr)
        return DDERR_INVALIDPARAMS;
    *palette = mPalette;
    if (mPalette == nullptr)
        return DDERR_NOPALETTEATTACHED;
    mPalette->AddRef();
    return DD_OK;
}

HRESULT SurfaceObject::SetColorKey(DWORD flags, DDCOLORKEY* key)
{
    if (HRESULT r = EnterCall("Surface::SetColorKey", {flags}); FAILED(r))
        return r;
    // Only source keys are kept; a request that does not name one is refused.
    if ((flags & DDCKEY_SRCBLT) == 0)
        return DDERR_UNSUPPORTED;
    if (mLost)
        return DDERR_SURFACELOST;
    // A null key removes the key. mKey then keeps its old value, so readers must look at mHasKey
    // first, as the other methods here do.
    mHasKey = key != nullptr;
    if (key != nullptr)
        mKey = *key;
    Changed();
    return DD_OK;
}

HRESULT SurfaceObject::GetColorKey(DWORD flags, DDCOLORKEY* key)
{
    if (HRESULT r = EnterCall("Surface::GetColorKey", {flags}); FAILED(r))
        return r;
    if (key == nullptr || (flags & DDCKEY_SRCBLT) == 0)
        return DDERR_INVALIDPARAMS;
    if (!mHasKey)
        return DDERR_NOCOLORKEY;
    *key = mKey;
    return DD_OK;
}

// Gives out one drawing context at a time and shuts out Lock and the blits until ReleaseDC. Memory
// is brought up to date first because text and shapes are drawn over what is there.
HRESULT SurfaceObject::GetDC(HDC* dc)
{
    if (HRESULT r = EnterCall("Surface::GetDC"); FAILED(r))
        return r;
    if (dc == nullptr)
        return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    if (mLost)
        return DDERR_SURFACELOST;
    if (mDcOut)
        return DDERR_DCALREADYCREATED;
    if (mLocked)
        return DDERR_SURFACEBUSY;
    Sync();
    // Each context starts afresh: the stock font, black text on white, opaque.
    mDc = gdi::CreateSurfaceDC(this);
    mDcOut = true;
    *dc = mDc;
    return DD_OK;
}

HRESULT SurfaceObject::ReleaseDC(HDC dc)
{
    if (HRESULT r = EnterCall("Surface::ReleaseDC"); FAILED(r))
        return r;
    // Only the context that GetDC gave out is taken back; any other handle is refused and the
    // surface stays busy.
    if (!mDcOut || dc != mDc)
        return DDERR_NODC;
    gdi::DestroySurfaceDC(mDc);
    mDc = nullptr;
    mDcOut = false;
    Changed();
    if (TheMachine().primary == this)
        Present();
    return DD_OK;
}

// ---- the driver ----

DirectDrawObject::DirectDrawObject(bool primary, std::string identifier, std::string driverName)
    : mPrimaryDriver(primary), mIdentifier(std::move(identifier)), mDriverName(std::move(driverName))
{
    // Counts the drivers in existence, so that the display mode outlives any one of them while
    // another is still in use.
    ++TheMachine().drivers;
    CountObject(1);
}

DirectDrawObject::~DirectDrawObject()
{
    Machine& m = TheMachine();
    // The display goes back to the desktop when its last user leaves.
    if (--m.drivers == 0) {
        m.cooperativeWindow = nullptr;
        m.cooperativeFlags = 0;
        m.modeWidth = m.modeHeight = 0;
    }
    CountObject(-1);
}

HRESULT DirectDrawObject::QueryInterface(REFIID iid, void** object)
{
    // The two interesting requests get names of their own, so that the call hook can tell them
    // apart from the rest.
    const char* name = iid == IID_IDirect3D2     ? "DirectDraw::QueryInterface(Direct3D2)"
                       : iid == IID_IDirectDraw4 ? "DirectDraw::QueryInterface(DirectDraw4)"
                                                 : "DirectDraw::QueryInterface";
    if (HRESULT r = EnterCall(name); FAILED(r))
        return r;
    if (object == nullptr)
        return DDERR_INVALIDPARAMS;
    *object = nullptr;
    if (iid == IID_IDirectDraw || iid == IID_IDirectDraw2 || iid == IID_IUnknown) {
        AddRef();
        *object = static_cast<IDirectDraw2*>(this);
        return DD_OK;
    }
    if (iid == IID_IDirect3D2) {
        *object = CreateDirect3D(this);
        return DD_OK;
    }
    if (iid == IID_IDirectDraw4) {
        AddRef();
        *object = static_cast<IDirectDraw4*>(&mFace4);
        return DD_OK;
    }
    return E_NOINTERFACE;
}

// This second face of the driver has no count of its own: references and queries go to the owner,
// so holding either face keeps the one object alive.
HRESULT DirectDraw4Interface::QueryInterface(REFIID iid, void** object)
{
    return mOwner->QueryInterface(iid, object);
}

ULONG DirectDraw4Interface::AddRef()
{
    return mOwner->AddRef();
}

ULONG DirectDraw4Interface::Release()
{
    return mOwner->Release();
}

HRESULT DirectDraw4Interface::GetDeviceIdentifier(DDDEVICEIDENTIFIER* identifier, DWORD flags)
{
    if (HRESULT r = EnterCall("DirectDraw::GetDeviceIdentifier"); FAILED(r))
        return r;
    if (identifier == nullptr || flags != 0)
        return DDERR_INVALIDPARAMS;
    *identifier = DDDEVICEIDENTIFIER{};
    // snprintf cuts a name that is too long and still ends it with a zero.
    std::snprintf(identifier->szDriver, sizeof(identifier->szDriver), "%s", mOwner->mDriverName.c_str());
    // The primary's 3-D device is the card's when OpenGL can be had: it is named by its renderer.
    const bool gl = mOwner->mPrimaryDriver && platform::HardwareDeviceIsOpenGl();
    std::snprintf(identifier->szDescription, sizeof(identifier->szDescription), "%s",
                  gl ? platform::gl::RendererName().c_str() : mOwner->mIdentifier.c_str());
    return DD_OK;
}

ULONG DirectDrawObject::AddRef()
{
    return ++mReferences;
}

ULONG DirectDrawObject::Release()
{
    const ULONG left = --mReferences;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DirectDrawObject::GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps)
{
    if (HRESULT r = EnterCall("DirectDraw::GetCaps"); FAILED(r))
        return r;
    if ((driverCaps == nullptr && emulationCaps == nullptr) ||
        (driverCaps != nullptr && !ValidSize(driverCaps->dwSize, sizeof(DDCAPS))) ||
        (emulationCaps != nullptr && !ValidSize(emulationCaps->dwSize, sizeof(DDCAPS))))
        return DDERR_INVALIDPARAMS;
    const Machine& m = TheMachine();
    if (driverCaps != nullptr) {
        const DWORD size = driverCaps->dwSize;
        *driverCaps = DDCAPS{};
        driverCaps->dwSize = size;
        driverCaps->dwCaps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY;
        driverCaps->dwVidMemTotal = m.setup.textureMemory;
        // Textures already charged can exceed the budget after SetDisplaySetup lowers it: with a
        // budget of 4 MB and 6 MB used this reports 0, where a bare subtraction would wrap to a
        // huge number.
        driverCaps->dwVidMemFree = m.setup.textureMemory - std::min(m.setup.textureMemory, m.textureUsed);
        driverCaps->ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER | DDSCAPS_FLIP;
    }
    if (emulationCaps != nullptr) {
        const DWORD size = emulationCaps->dwSize;
        *emulationCaps = DDCAPS{};
        emulationCaps->dwSize = size;
        emulationCaps->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY;
    }
    return DD_OK;
}

// Reports the mode that is set or, failing that, the desktop's size. The format is 16 bits in
// either case, hence the pitch of two bytes a pixel.
HRESULT DirectDrawObject::GetDisplayMode(DDSURFACEDESC* mode)
{
    if (HRESULT r = EnterCall("DirectDraw::GetDisplayMode"); FAILED(r))
        return r;
    if (mode == nullptr || !ValidSize(mode->dwSize, sizeof(DDSURFACEDESC)))
        return DDERR_INVALIDPARAMS;
    int width = 0, height = 0;
    CurrentModeSize(width, height);
    const DWORD size = mode->dwSize;
    *mode = DDSURFACEDESC{};
    mode->dwSize = size;
    mode->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    mode->dwWidth = DWORD(width);
    mode->dwHeight = DWORD(height);
    mode->lPitch = width * 2;
    mode->ddpfPixelFormat = DisplayFormat();
    return DD_OK;
}

HRESULT DirectDrawObject::EnumDisplayModes(DWORD, DDSURFACEDESC* filter, void* context, LPDDENUMMODESCALLBACK callback)
{
    if (HRESULT r = EnterCall("DirectDraw::EnumDisplayModes"); FAILED(r))
        return r;
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    for (const Mode& mode : kModes) {
        // The filter narrows by width and height, and only where its flags say that the field is
        // set; its other fields are not consulted.
        if (filter != nullptr && (((filter->dwFlags & DDSD_WIDTH) != 0 && filter->dwWidth != DWORD(mode.width)) ||
                                  ((filter->dwFlags & DDSD_HEIGHT) != 0 && filter->dwHeight != DWORD(mode.height))))
            continue;
        DDSURFACEDESC description;
        description.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        description.dwWidth = DWORD(mode.width);
        description.dwHeight = DWORD(mode.height);
        description.lPitch = mode.width * 2;
        description.dwRefreshRate = 60;
        description.ddpfPixelFormat = DisplayFormat();
        // Stopping early is the caller's choice and not a failure, so DD_OK is returned all the
        // same.
        if (callback(&description, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT DirectDrawObject::SetCooperativeLevel(HWND window, DWORD flags)
{
    if (HRESULT r = EnterCall("DirectDraw::SetCooperativeLevel", {flags}); FAILED(r))
        return r;
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    const bool fullscreen = (flags & DDSCL_FULLSCREEN) != 0;
    const bool normal = (flags & DDSCL_NORMAL) != 0;
    // Leaves exactly two valid combinations: NORMAL alone, or EXCLUSIVE together with FULLSCREEN.
    // Neither, or both kinds at once, is refused.
    if (exclusive != fullscreen || normal == exclusive)
        return DDERR_INVALIDPARAMS;
    // Exclusive use needs a window, because SetDisplayMode resizes it; normal use may go without,
    // but a window that is given must exist.
    if ((exclusive && window == nullptr) || (window != nullptr && !IsWindow(window)))
        return DDERR_INVALIDPARAMS;
    Machine& m = TheMachine();
    m.cooperativeWindow = window;
    m.cooperativeFlags = flags;
    return DD_OK;
}

HRESULT DirectDrawObject::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel)
{
    return SetDisplayMode(width, height, bitsPerPixel, 0, 0);
}

// Sets one of the listed modes at 16 bits, and only with exclusive use. The refresh rate and flags
// are ignored, which is why the three-argument form can pass zeros.
HRESULT DirectDrawObject::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD, DWORD)
{
    if (HRESULT r = EnterCall("DirectDraw::SetDisplayMode", {width, height, bitsPerPixel}); FAILED(r))
        return r;
    if (!Exclusive())
        return DDERR_NOEXCLUSIVEMODE;
    const bool known = std::any_of(std::begin(kModes), std::end(kModes), [&](const Mode& mode) {
        return DWORD(mode.width) == width && DWORD(mode.height) == height;
    });
    if (!known || bitsPerPixel != 16)
        return DDERR_INVALIDMODE;
    Machine& m = TheMachine();
    // Setting the current mode again keeps the surfaces. The first change away from the desktop
    // counts as a change, since the stored size is then 0.
    if (m.modeWidth != int(width) || m.modeHeight != int(height))
        LoseVideoMemorySurfaces();
    m.modeWidth = int(width);
    m.modeHeight = int(height);
    // The exclusive window covers the screen of the new mode: its client area is the mode's size,
    // so that the pointer's points in it are the frame's at every mode the game switches to.
    platform::SetWindowGeometry(m.cooperativeWindow, 0, 0, int(width), int(height));
    return DD_OK;
}

HRESULT DirectDrawObject::RestoreDisplayMode()
{
    if (HRESULT r = EnterCall("DirectDraw::RestoreDisplayMode"); FAILED(r))
        return r;
    Machine& m = TheMachine();
    if (m.modeWidth != 0)
        LoseVideoMemorySurfaces();
    m.modeWidth = m.modeHeight = 0;
    return DD_OK;
}

// Checks the request, decides the memory it lives in, then builds the root and its back buffers or
// mip levels. All refusals come before the first NewSurface, so a failed call leaves nothing
// behind and charges no memory.
HRESULT DirectDrawObject::CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** result, IUnknown* outer)
{
    const DWORD requestedCaps = description != nullptr ? description->ddsCaps.dwCaps : 0;
    if (HRESULT r = EnterCall("DirectDraw::CreateSurface", {requestedCaps}); FAILED(r))
        return r;
    if (result == nullptr || description == nullptr || outer != nullptr ||
        !ValidSize(description->dwSize, sizeof(DDSURFACEDESC)) || (description->dwFlags & DDSD_CAPS) == 0)
        return DDERR_INVALIDPARAMS;
    *result = nullptr;
    Machine& m = TheMachine();
    DWORD caps = requestedCaps;
    if ((caps & DDSCAPS_VIDEOMEMORY) != 0 && (caps & DDSCAPS_SYSTEMMEMORY) != 0)
        return DDERR_INVALIDCAPS;

    DDPIXELFORMAT format = DisplayFormat();
    int width = int(description->dwWidth);
    int height = int(description->dwHeight);
    if ((caps & DDSCAPS_PRIMARYSURFACE) != 0) {
        if (m.primary != nullptr)
            return DDERR_PRIMARYSURFACEALREADYEXISTS;
        // The primary takes its size from the current mode and its format from the display,
        // whatever the description says.
        CurrentModeSize(width, height);
    } else {
        if ((description->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) ||
            description->dwWidth == 0 || description->dwHeight == 0 || description->dwWidth > 8192 ||
            description->dwHeight > 8192)
            return DDERR_INVALIDPARAMS;
        if ((caps & DDSCAPS_ZBUFFER) != 0) {
            format = DDPIXELFORMAT{};
            format.dwFlags = DDPF_ZBUFFER;
            // The depth comes from its own field when flagged, otherwise from the pixel format;
            // ValidFormat below then settles whether it is usable.
            format.dwRGBBitCount = (description->dwFlags & DDSD_ZBUFFERBITDEPTH) != 0
                                       ? description->dwZBufferBitDepth
                                       : description->ddpfPixelFormat.dwRGBBitCount;
        } else if ((description->dwFlags & DDSD_PIXELFORMAT) != 0) {
            format = description->ddpfPixelFormat;
        }
        if (!ValidFormat(format))
            return DDERR_INVALIDPIXELFORMAT;
    }

    // Flip chains need the display to themselves.
    int backBuffers = 0;
    if ((caps & DDSCAPS_FLIP) != 0) {
        if ((caps & DDSCAPS_COMPLEX) == 0 || (description->dwFlags & DDSD_BACKBUFFERCOUNT) == 0 ||
            description->dwBackBufferCount < 1 || description->dwBackBufferCount > 3)
            return DDERR_INVALIDCAPS;
        if ((caps & DDSCAPS_PRIMARYSURFACE) != 0 && !Exclusive())
            return DDERR_NOEXCLUSIVEMODE;
        backBuffers = int(description->dwBackBufferCount);
    }

    int levels = 1;
    if ((caps & DDSCAPS_MIPMAP) != 0) {
        int most = 1;
        // Counts the levels down to 1 x 1, halving each side and holding it at 1: 64 x 16 gives 7
        // levels, the last ones being 4 x 1, 2 x 1 and 1 x 1. A caller may ask for fewer but not
        // for more.
        for (int w = width, h = height; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2))
            ++most;
        levels = (description->dwFlags & DDSD_MIPMAPCOUNT) != 0 ? int(description->dwMipMapCount) : most;
        if (levels < 1 || levels > most)
            return DDERR_INVALIDPARAMS;
    }

    // Textures take video memory from the budget, or fall back to system memory when not asked for it.
    DWORD charge = 0;
    const bool texture = (caps & DDSCAPS_TEXTURE) != 0;
    if ((caps & DDSCAPS_SYSTEMMEMORY) == 0) {
        if (texture) {
            int64_t bytes = 0;
            // Adds up every level without the row padding: a 256 x 256 texture at 16 bits takes
            // 131072 bytes for the top level and 174762 with all 9.
            for (int level = 0, w = width, h = height; level < levels;
                 ++level, w = std::max(1, w / 2), h = std::max(1, h / 2))
                bytes += ((int64_t(w) * BitsOf(format) + 7) / 8) * h;
            // Signed, so that a budget already overdrawn gives a negative remainder and every
            // texture fails to fit.
            const int64_t left = int64_t(m.setup.textureMemory) - int64_t(m.textureUsed);
            if (bytes <= left) {
                charge = DWORD(bytes);
                caps |= DDSCAPS_VIDEOMEMORY;
            } else if ((caps & DDSCAPS_VIDEOMEMORY) != 0) {
                // A caller that insists on video memory learns that it is full; one that left the
                // choice open gets system memory instead and is not charged.
                return DDERR_OUTOFVIDEOMEMORY;
            } else {
                caps |= DDSCAPS_SYSTEMMEMORY;
            }
        } else {
            // Other surfaces, depth and back buffers included, count as video memory and so are
            // lost on a mode change, but they are not charged to the texture budget.
            caps |= DDSCAPS_VIDEOMEMORY;
        }
    }

    DWORD frontCaps = caps;
    if (backBuffers > 0)
        frontCaps |= DDSCAPS_FRONTBUFFER;
    SurfaceObject* root = NewSurface(width, height, format, frontCaps);
    root->mCharged = charge;
    m.textureUsed += charge;
    SurfaceObject* previous = root;
    for (int i = 0; i < backBuffers; ++i) {
        // The back buffers shed the primary and front marks, and only the first is marked
        // BACKBUFFER. That is the mark by which GetAttachedSurface on the front finds it.
        const DWORD backCaps =
            (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | (i == 0 ? DDSCAPS_BACKBUFFER : 0);
        SurfaceObject* back = NewSurface(width, height, format, backCaps);
        // The root owns each part through mParts and deletes it, while mBackBuffer only links the
        // chain: two back buffers give root to first, first to second.
        back->mRoot = root;
        root->mParts.push_back(back);
        previous->mBackBuffer = back;
        previous = back;
    }
    if (levels > 1) {
        root->mDesc.dwFlags |= DDSD_MIPMAPCOUNT;
        root->mDesc.dwMipMapCount = DWORD(levels);
        for (int level = 1, w = width, h = height; level < levels; ++level) {
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            SurfaceObject* mip = NewSurface(w, h, format, caps);
            mip->mDesc.dwFlags |= DDSD_MIPMAPCOUNT;
            // Each level reports the levels from itself downwards: in a chain of 9 the first mip
            // says 8 and the last says 1.
            mip->mDesc.dwMipMapCount = DWORD(levels - level);
            mip->mRoot = root;
            root->mParts.push_back(mip);
            previous->mNextMip = mip;
            previous = mip;
        }
    }
    if (backBuffers > 0) {
        root->mDesc.dwFlags |= DDSD_BACKBUFFERCOUNT;
        root->mDesc.dwBackBufferCount = DWORD(backBuffers);
    }
    // Recorded last, when the chain is complete, since Present reads it.
    if ((caps & DDSCAPS_PRIMARYSURFACE) != 0)
        m.primary = root;
    *result = root;
    return DD_OK;
}

HRESULT DirectDrawObject::CreateClipper(DWORD, IDirectDrawClipper** clipper, IUnknown* outer)
{
    if (HRESULT r = EnterCall("DirectDraw::CreateClipper"); FAILED(r))
        return r;
    if (clipper == nullptr || outer != nullptr)
        return DDERR_INVALIDPARAMS;
    *clipper = new ClipperObject;
    return DD_OK;
}

// Makes a palette of 256 or 16 entries according to the flags, 8-bit winning if both are set. The
// entries are copied, so the caller's array, which must hold that many, can go afterwards.
HRESULT DirectDrawObject::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette,
                                        IUnknown* outer)
{
    if (HRESULT r = EnterCall("DirectDraw::CreatePalette", {flags}); FAILED(r))
        return r;
    if (palette == nullptr || outer != nullptr || entries == nullptr)
        return DDERR_INVALIDPARAMS;
    *palette = nullptr;
    size_t count = 0;
    if ((flags & DDPCAPS_8BIT) != 0)
        count = 256;
    else if ((flags & DDPCAPS_4BIT) != 0)
        count = 16;
    else
        return DDERR_INVALIDPARAMS;
    auto* object = new PaletteObject;
    object->mEntries.assign(entries, entries + count);
    *palette = object;
    return DD_OK;
}

HRESULT DirectDrawObject::GetAvailableVidMem(DDSCAPS* caps, DWORD* total, DWORD* free)
{
    if (HRESULT r = EnterCall("DirectDraw::GetAvailableVidMem"); FAILED(r))
        return r;
    // The caps are required but not otherwise read: the texture budget is reported for any kind of
    // memory asked about.
    if (caps == nullptr || (total == nullptr && free == nullptr))
        return DDERR_INVALIDPARAMS;
    const Machine& m = TheMachine();
    if (total != nullptr)
        *total = m.setup.textureMemory;
    if (free != nullptr)
        *free = m.setup.textureMemory - std::min(m.setup.textureMemory, m.textureUsed);
    return DD_OK;
}

} // namespace platform::display

using platform::display::DirectDrawObject;
using platform::display::TheMachine;

// Reports the primary first, with a null GUID, then the optional second driver, then the added
// devices. A callback that returns FALSE ends the enumeration, which still counts as success.
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context)
{
    if (HRESULT r = platform::EnterCall("DirectDrawEnumerateA"); FAILED(r))
        return r;
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    char primaryDescription[] = "Primary Display Driver";
    char primaryName[] = "display";
    if (!callback(nullptr, primaryDescription, primaryName, context))
        return DD_OK;
    if (TheMachine().setup.secondaryDriver) {
        GUID guid = platform::kSecondaryDisplayGuid;
        char description[] = "Secondary 3-D Display";
        char name[] = "display2";
        if (!callback(&guid, description, name, context))
            return DD_OK;
    }
    // A copy: a callback may add devices or reset the list.
    const std::vector<platform::DisplayDevice> more = TheMachine().moreDevices;
    for (const platform::DisplayDevice& device : more) {
        // The callback takes pointers it could write through, so it is given copies made for this
        // one call; a caller that wants to keep the GUID or the names must copy them.
        GUID guid = device.guid;
        std::string description = device.description;
        std::string name = device.driverName;
        if (!callback(&guid, description.data(), name.data(), context))
            break;
    }
    return DD_OK;
}

HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** directDraw, IUnknown* outer)
{
    if (HRESULT r = platform::EnterCall("DirectDrawCreate", {driver != nullptr ? 1 : 0}); FAILED(r))
        return r;
    if (directDraw == nullptr || outer != nullptr)
        return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    bool primary = true;
    std::string identifier = "Primary Display Driver";
    std::string driverName = "display";
    if (driver != nullptr) {
        const auto& more = TheMachine().moreDevices;
        // Added devices are searched before the built-in second driver, so an entry with the same
        // GUID takes its place.
        const auto added = std::find_if(more.begin(), more.end(),
                                        [driver](const platform::DisplayDevice& d) { return d.guid == *driver; });
        if (added != more.end()) {
            identifier = added->identifier;
            driverName = added->driverName;
        } else if (TheMachine().setup.secondaryDriver && *driver == platform::kSecondaryDisplayGuid) {
            identifier = "Secondary 3-D Display";
            driverName = "display2";
        } else {
            return DDERR_INVALIDDIRECTDRAWGUID;
        }
        primary = false;
    }
    // With a real screen the desktop size is taken from SDL each time a driver is created,
    // replacing what SetDisplaySetup gave. A headless run, or one without SDL video, keeps the
    // configured size.
    if (!platform::IsHeadless() && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
            TheMachine().setup.desktopWidth = desktop.w;
            TheMachine().setup.desktopHeight = desktop.h;
        }
    }
    *directDraw = new DirectDrawObject(primary, identifier, driverName);
    return DD_OK;
}

namespace platform {

void SetDisplaySetup(const DisplaySetup& setup)
{
    TheMachine().setup = setup;
}

const DisplaySetup& GetDisplaySetup()
{
    return TheMachine().setup;
}

// Restores the setup, the device list and the frame count, and resets the call hook if one is
// installed. Live surfaces, the display mode and the texture memory in use are left alone.
void ResetDisplayDevice()
{
    auto& m = TheMachine();
    m.setup = DisplaySetup{};
    m.moreDevices.clear();
    m.presented = 0;
    if (CallHook* hook = gCallHook.load(std::memory_order_acquire))
        hook->Reset();
}

void AddDisplayDevice(const DisplayDevice& device)
{
    TheMachine().moreDevices.push_back(device);
}

DWORD TextureMemoryUsed()
{
    return TheMachine().textureUsed;
}

// Marks system memory surfaces too, unlike a mode change, which takes only those in video memory.
void LoseAllSurfaces()
{
    std::lock_guard<std::mutex> lock(TheMachine().surfacesMutex);
    for (display::SurfaceObject* surface : TheMachine().surfaces)
        surface->mLost = true;
}

// Marks this one surface and not the rest of its chain. That is enough to make Flip fail, since it
// tests every member; a pointer that is not a listed surface is ignored.
void LoseSurface(IDirectDrawSurface* surface)
{
    if (display::SurfaceObject* object = display::FindSurface(surface))
        object->mLost = true;
}

// Adds no reference, so the caller must not release the result; it is null while no primary
// exists.
IDirectDrawSurface* GetPrimarySurface()
{
    return TheMachine().primary;
}

// Returns the raw value in the surface's own format, without converting it to a colour. Surfaces
// below 8 bits are refused because their pixels have no byte address. Pixels held by the mirror
// are fetched first, and a lost or locked surface can still be read.
bool ReadPixel(IDirectDrawSurface* surface, int x, int y, DWORD* value)
{
    display::SurfaceObject* object = display::FindSurface(surface);
    if (object == nullptr || value == nullptr || x < 0 || y < 0 || x >= object->Width() || y >= object->Height() ||
        object->mBitsPerPixel < 8)
        return false;
    object->Sync();
    const int bytes = object->mBitsPerPixel / 8;
    *value = display::ReadRaw(object->Row(y) + x * bytes, bytes);
    return true;
}

int LiveDisplayObjects()
{
    return TheMachine().liveObjects;
}

int PresentedFrames()
{
    return TheMachine().presented;
}

} // namespace platform
