/*
 * Wraps a DirectDraw surface: creates it, fills it with image pixels in its own format, and copies
 * it to other surfaces. A file goes from Load to FillFromImage, which picks the size, shrinks the
 * image, creates the surface if asked and writes each level through FillLevel; LoadPixels does its
 * own shrinking and palette building from raw bytes. New interfaces are taken over by Adopt, which
 * drops the old ones. The cached description is shared state that both GetSurfaceDesc and Lock
 * overwrite, and pixel loops on the main surface rely on the pitch Lock leaves there.
 */
#include "common/renderer/Surface.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "common/renderer/DirectXErrors.h"
#include "common/renderer/ImageFile.h"
#include "core/DebugLog.h"

namespace {

// Used twice: to create a mip chain and to ask each level for the next one, so both must name the
// same capabilities.
constexpr DWORD kMipCaps = DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
constexpr DWORD kCreateFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;

// Gives how many units of an 8-bit channel make one unit of the masked channel. Mask 0xF800 with
// shift 11 has 31 levels, so the step is 255 / 31 = 8, and 255 / 8 = 31 fits the field again. An
// empty channel or one wider than 8 bits gives 0, which callers must test before dividing.
int Step(DWORD mask, int shift)
{
    const DWORD levels = mask >> shift;
    if (levels == 0 || levels > 255)
        return 0;
    return int(255 / levels);
}

uint32_t Clamp255(int value)
{
    return uint32_t(std::clamp(value, 0, 255));
}

// Compares by the sum of absolute channel differences; on a tie the lower index wins. It reads all
// 256 entries, so the palette must be full length.
int NearestPaletteIndex(const uint32_t* palette, int r, int g, int b)
{
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const int pr = int(palette[i] >> 16) & 255, pg = int(palette[i] >> 8) & 255, pb = int(palette[i]) & 255;
        const int d = std::abs(pr - r) + std::abs(pg - g) + std::abs(pb - b);
        if (d == 0)
            return i;
        if (d < bestDistance)
            best = i, bestDistance = d;
    }
    return best;
}

// Palette and index plane from blue, green, red triples, by a 15-bit colour histogram.
int Quantise(const std::vector<uint8_t>& bgr, uint32_t* palette, std::vector<uint8_t>& indices)
{
    // Maps each 15-bit colour to its slot, with -1 for a colour not seen yet. The indices hold
    // only until the slots are sorted.
    std::vector<int> slotOf(32768, -1);
    struct Slot {
        int key;
        uint32_t color;
        int count;
    };
    std::vector<Slot> slots;
    const size_t pixels = bgr.size() / 3;
    for (size_t i = 0; i < pixels; ++i) {
        const int b = bgr[i * 3], g = bgr[i * 3 + 1], r = bgr[i * 3 + 2];
        // Five bits per channel: red 255, green 128, blue 0 gives 31 << 10 | 16 << 5 | 0 = 32256.
        // The largest key is 32767, which sets the size of both lookup tables.
        const int key = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        if (slotOf[key] < 0) {
            slotOf[key] = int(slots.size());
            slots.push_back({key, uint32_t((r & 0xF8) << 16 | (g & 0xF8) << 8 | (b & 0xF8)), 1});
        } else {
            ++slots[size_t(slotOf[key])].count;
        }
    }
    // The most frequent colours come first and get the palette entries. The stable sort keeps
    // equally frequent colours in the order they first appear, so the same pixels give the same
    // palette.
    std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.count > b.count; });
    const int used = int(std::min<size_t>(slots.size(), 256));
    std::fill(palette, palette + 256, 0u);
    // The sort moved the slots, so a second map from colour to palette index is built. A colour
    // that got no entry stays at -1.
    std::vector<int> indexOf(32768, -1);
    for (int i = 0; i < used; ++i) {
        palette[i] = slots[size_t(i)].color;
        indexOf[size_t(slots[size_t(i)].key)] = i;
    }
    indices.assign(pixels, 0);
    for (size_t i = 0; i < pixels; ++i) {
        const int b = bgr[i * 3], g = bgr[i * 3 + 1], r = bgr[i * 3 + 2];
        const int key = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        // This happens only with more than 256 distinct colours, when the palette is full. The
        // result is stored, so the search runs once per colour and not once per pixel.
        if (indexOf[size_t(key)] < 0)
            indexOf[size_t(key)] = NearestPaletteIndex(palette, r & 0xF8, g & 0xF8, b & 0xF8);
        indices[i] = uint8_t(indexOf[size_t(key)]);
    }
    return used;
}

// Target size of a fill: divisor, power of two, square, then the bounds (0 = none).
void TargetSize(int width, int height, int divisor, bool powerOfTwo, bool square, int minWidth, int maxWidth,
                int minHeight, int maxHeight, int& outWidth, int& outHeight)
{
    // A divisor below 1 counts as 1, and a side never falls below 1. With divisor 2, power of two
    // and square set, 640x480 goes to 320x240, then 256x128, then 128x128.
    divisor = std::max(1, divisor);
    int w = std::max(1, width / divisor), h = std::max(1, height / divisor);
    if (powerOfTwo) {
        auto floorPow2 = [](int v) {
            int p = 1;
            // Comparing with half of v finds the largest power of two not above v without p
            // overflowing: for 300, 128 is still within 150 and doubles to 256, which ends the
            // loop.
            while (p <= v / 2)
                p *= 2;
            return p;
        };
        w = floorPow2(w);
        h = floorPow2(h);
    }
    if (square && w != h)
        w = h = std::min(w, h);
    // The bounds come last, so they can undo the power of two or the square. The maximum is
    // applied after the minimum and wins where they conflict. A minimum can push the size above
    // the image's, which FillFromImage refuses.
    if (minWidth > 0)
        w = std::max(w, minWidth);
    if (maxWidth > 0)
        w = std::min(w, maxWidth);
    if (minHeight > 0)
        h = std::max(h, minHeight);
    if (maxHeight > 0)
        h = std::min(h, maxHeight);
    outWidth = w;
    outHeight = h;
}

} // namespace

// Gives the shift of a channel mask: 0x07E0 gives 5. A zero mask returns early because the loop
// below would never meet a set bit.
int TrailingZeros(DWORD mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// ---------------------------------------------------------------------------------------------

PixelLayout PixelLayout::Of(const DDPIXELFORMAT& format)
{
    PixelLayout layout;
    // Palette formats return before any shift or step is worked out, so callers look at
    // mPaletteEntries first and use the channel fields only for direct colour.
    if ((format.dwFlags & DDPF_PALETTEINDEXED8) != 0) {
        layout.mBits = 8;
        layout.mPaletteEntries = 256;
        layout.mPaletteFlags = 68;
        return layout;
    }
    if ((format.dwFlags & DDPF_PALETTEINDEXED4) != 0) {
        layout.mBits = 4;
        layout.mPaletteEntries = 16;
        layout.mPaletteFlags = 1;
        return layout;
    }
    layout.mBits = int(format.dwRGBBitCount);
    layout.mRedShift = TrailingZeros(format.dwRBitMask);
    layout.mGreenShift = TrailingZeros(format.dwGBitMask);
    layout.mBlueShift = TrailingZeros(format.dwBBitMask);
    layout.mRedStep = Step(format.dwRBitMask, layout.mRedShift);
    layout.mGreenStep = Step(format.dwGBitMask, layout.mGreenShift);
    layout.mBlueStep = Step(format.dwBBitMask, layout.mBlueShift);
    // FillLevel and ColorToValue take a zero alpha step to mean that there is no usable alpha
    // channel.
    if (format.dwRGBAlphaBitMask != 0) {
        layout.mAlphaShift = TrailingZeros(format.dwRGBAlphaBitMask);
        layout.mAlphaStep = Step(format.dwRGBAlphaBitMask, layout.mAlphaShift);
    }
    return layout;
}

// ---------------------------------------------------------------------------------------------

Surface::Surface(const SurfaceDevice* device) : mDevice(device) {}

// Builds a system-memory surface through a temporary DirectDraw object, without a SurfaceDevice. A
// constructor cannot report failure, so a failed step just skips Adopt.
Surface::Surface(int width, int height)
{
    IDirectDraw* draw = nullptr;
    if (FAILED(DirectDrawCreate(nullptr, &draw, nullptr)) || draw == nullptr)
        return;
    IDirectDraw2* draw2 = nullptr;
    if (SUCCEEDED(draw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&draw2))) && draw2 != nullptr) {
        DDSURFACEDESC desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        // Sizes are forced into 1 to 4096 here, while Create refuses bad ones.
        desc.dwWidth = DWORD(std::clamp(width, 1, 4096));
        desc.dwHeight = DWORD(std::clamp(height, 1, 4096));
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        IDirectDrawSurface* surface = nullptr;
        if (SUCCEEDED(draw2->CreateSurface(&desc, &surface, nullptr)))
            Adopt(surface);
        draw2->Release();
    }
    draw->Release();
}

Surface::~Surface()
{
    ReleaseInterfaces();
    mIsColorKeyed = false;
    mHasAlpha = false;
}

// The two pointers are separate COM references, the second from QueryInterface, so each gets its
// own Release. Clearing them makes a second call harmless. The cached description and size stay as
// they were.
void Surface::ReleaseInterfaces()
{
    if (mSurface3 != nullptr)
        mSurface3->Release();
    if (mSurface != nullptr)
        mSurface->Release();
    mSurface3 = nullptr;
    mSurface = nullptr;
    mLockedPointer = nullptr;
}

// Takes over the caller's reference without an AddRef, so the caller must not release it. A null
// argument leaves the held surface alone. If only the description fails, the result is false but
// the new surface is kept.
bool Surface::Adopt(IDirectDrawSurface* surface)
{
    if (surface == nullptr)
        return false;
    ReleaseInterfaces();
    mSurface = surface;
    IDirectDrawSurface3* three = nullptr;
    // The newer interface is optional: SetTransparentValue falls back to the plain one when it is
    // null.
    if (SUCCEEDED(surface->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void**>(&three))))
        mSurface3 = three;
    return GetSurfaceDesc();
}

// Reads the file again into the existing surface, for instance after Restore. Nothing is created,
// so the image, shrunk to at most 640x480, must come out at exactly the surface's size or
// FillLevel refuses it.
bool Surface::Reload()
{
    if (mDevice == nullptr)
        return false;
    const bool keyed = mIsColorKeyed;
    const uint32_t key = mColorKey;
    DDSURFACEDESC format;
    format.ddpfPixelFormat = mDevice->mDisplayFormat;
    if (!Load(mFileName, DDSCAPS_SYSTEMMEMORY, &format, 0, 1, 0, 640, 0, 480, false, false, 0, false))
        return false;
    // Splits the key as SetColorKey packed it, alpha in the top byte. Setting it again also
    // recounts the transparent share for the new pixels.
    if (keyed)
        SetColorKey(int(key >> 16) & 255, int(key >> 8) & 255, int(key) & 255, int(key >> 24) & 255);
    return true;
}

// Makes an empty surface in the display's format. Anything already held survives a failure, since
// Adopt is reached only after CreateSurface succeeds.
bool Surface::Create(int width, int height, DWORD caps)
{
    if (mDevice == nullptr || mDevice->mDirectDraw == nullptr || width <= 0 || height <= 0 || width > kMaxImageSide ||
        height > kMaxImageSide)
        return false;
    DDSURFACEDESC desc;
    desc.dwFlags = kCreateFlags;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    desc.ddpfPixelFormat = mDevice->mDisplayFormat;
    desc.ddsCaps.dwCaps = caps;
    IDirectDrawSurface* surface = nullptr;
    if (HRESULT r = mDevice->mDirectDraw->CreateSurface(&desc, &surface, nullptr); FAILED(r)) {
        TraceFailure("CreateSurface for texture failed (Init).", r);
        return false;
    }
    return Adopt(surface);
}

// Refreshes the cached description and size. On failure the old values remain, so callers must
// check the result before relying on them.
bool Surface::GetSurfaceDesc()
{
    if (mSurface == nullptr)
        return false;
    DDSURFACEDESC desc;
    if (HRESULT r = mSurface->GetSurfaceDesc(&desc); FAILED(r)) {
        TraceFailure("Surface::GetSurfaceDesc", r);
        return false;
    }
    mDescription = desc;
    mWidth = int(desc.dwWidth);
    mHeight = int(desc.dwHeight);
    return true;
}

// Finds the file, reads it through the cache or directly, and hands the image to FillFromImage.
// With createNew false the pixels go into the surface already held, and caps, format and mipLevels
// have no effect on it.
bool Surface::Load(const FileName& fileName, DWORD caps, const DDSURFACEDESC* format, int conversion, int divisor,
                   int minWidth, int maxWidth, int minHeight, int maxHeight, bool powerOfTwo, bool square,
                   int mipLevels, bool createNew)
{
    if (mDevice == nullptr || fileName.GetText() == nullptr)
        return false;
    String extension = fileName.GetExtension();
    // Lower case first, so that "BMP" and "bmp" pass the same test.
    extension.ToLower();
    ImageCache* cache = mDevice->mImageCache;
    // A cache file is never a source image: it is read only through the cache.
    if (extension != "bmp" && extension != "tga" && (extension != "rsb" || cache == nullptr)) {
        gDebugLog << "Surface [" << LogEscapedPath(fileName) << "] refused: not an image this loader reads" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // The caller's format comes first, then the device's texture format; with neither there is
    // nothing to create from.
    if (format == nullptr)
        format = mDevice->mTextureFormat;
    if (format == nullptr)
        return false;
    if (createNew) {
        // The caller released the old interfaces; forget them.
        mSurface = nullptr;
        mSurface3 = nullptr;
    }
    String path;
    if (mDevice->mFindFile) {
        // Without the source the cache may still hold the image.
        if (!mDevice->mFindFile(fileName.GetText(), path)) {
            if (cache == nullptr)
                return false;
            path = fileName;
        }
    } else {
        path = fileName;
    }
    CachedImage image;
    // Only conversion 1 asks for palette data, which FillLevel requires for a palette surface.
    const bool withPalette = conversion == 1;
    if (!(cache != nullptr ? cache->Load(path.GetText(), withPalette, image)
                           : LoadImageFile(path.GetText(), withPalette, image)))
        return false;
    // Stores the resolved path before filling, so the refusal messages name it and Reload starts
    // from it. It stays set even if the fill then fails.
    mFileName = path;
    return FillFromImage(std::move(image), caps, format, divisor, minWidth, maxWidth, minHeight, maxHeight, powerOfTwo,
                         square, mipLevels, createNew);
}

// Only the pixel format is taken from the given description. The old surface is released in Adopt,
// after the new one exists, so a failed creation leaves it in place.
bool Surface::CreateTextureSurface(int width, int height, DWORD caps, const DDSURFACEDESC* format, int mipLevels)
{
    if (mDevice == nullptr || mDevice->mDirectDraw == nullptr || format == nullptr)
        return false;
    DDSURFACEDESC desc;
    desc.dwFlags = kCreateFlags;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    desc.ddpfPixelFormat = format->ddpfPixelFormat;
    desc.ddsCaps.dwCaps = caps | DDSCAPS_TEXTURE;
    // Zero levels means a plain texture. Otherwise the count needs its own flag, or DirectDraw
    // ignores the field.
    if (mipLevels > 0) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.ddsCaps.dwCaps |= kMipCaps;
        desc.dwMipMapCount = DWORD(mipLevels);
    }
    IDirectDrawSurface* surface = nullptr;
    if (HRESULT r = mDevice->mDirectDraw->CreateSurface(&desc, &surface, nullptr); FAILED(r)) {
        TraceFailure("CreateSurface for texture failed (loadtex).", r);
        return false;
    }
    return Adopt(surface);
}

// Takes the image by value because resampling changes it in place, once for the top level and
// again for each smaller one.
bool Surface::FillFromImage(CachedImage image, DWORD caps, const DDSURFACEDESC* format, int divisor, int minWidth,
                            int maxWidth, int minHeight, int maxHeight, bool powerOfTwo, bool square, int mipLevels,
                            bool createNew)
{
    // The 16-bit plane must match the size exactly, as FillLevel reads whole rows from it without
    // further checks.
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0 ||
        image.GetPixels16().size() != size_t(image.GetWidth()) * size_t(image.GetHeight()))
        return false;
    // Keeps the size before shrinking; mWidth and mHeight hold the surface's own size.
    mImageWidth = image.GetWidth();
    mImageHeight = image.GetHeight();
    int width = 0, height = 0;
    TargetSize(image.GetWidth(), image.GetHeight(), divisor, powerOfTwo, square, minWidth, maxWidth, minHeight,
               maxHeight, width, height);
    if (width > image.GetWidth() || height > image.GetHeight()) {
        // Images are only ever shrunk; growing one would read past its rows.
        gDebugLog << "Surface [" << LogEscapedPath(mFileName) << "] refused: " << width << "x" << height
                  << " is larger than the image " << image.GetWidth() << "x" << image.GetHeight() << '\n';
        gDebugLog.Flush();
        return false;
    }
    if ((width != image.GetWidth() || height != image.GetHeight()) &&
        !image.Resample(width, height, mIsColorKeyed, mColorKey))
        return false;
    // The image is already at its final size here, so a failed resample leaves no new surface
    // behind.
    if (createNew && !CreateTextureSurface(width, height, caps, format, mipLevels))
        return false;
    // Reads back what DirectDraw really created, or what was already held, as the pixel layout and
    // mip count below come from it.
    if (mSurface == nullptr || !GetSurfaceDesc())
        return false;
    const PixelLayout layout = PixelLayout::Of(mDescription.ddpfPixelFormat);
    if (!FillLevel(mSurface, image, layout))
        return false;
    if (layout.mPaletteEntries > 0 && !AttachPalette(image.GetPalette(), 256, layout.mPaletteFlags))
        return false;
    if (mDescription.dwMipMapCount > 1) {
        IDirectDrawSurface* level = mSurface;
        // The loop releases each level once it has the next. This extra reference lets it treat
        // the top level like the others without giving up the one the object owns.
        level->AddRef();
        for (DWORD i = 1; i < mDescription.dwMipMapCount; ++i) {
            DDSCAPS mipCaps;
            mipCaps.dwCaps = kMipCaps;
            IDirectDrawSurface* next = nullptr;
            // The attached surface comes back with a reference of its own, so the previous level
            // can be released at once.
            const HRESULT r = level->GetAttachedSurface(&mipCaps, &next);
            level->Release();
            level = nullptr;
            if (FAILED(r) || next == nullptr)
                break;
            level = next;
            DDSURFACEDESC levelDesc;
            // Each level is shrunk from the one before, not from the full image: 256, then 128,
            // then 64. A failure here ends the walk with the level still referenced, and the check
            // after the loop releases it. The result stays true because the top level is filled.
            if (FAILED(level->GetSurfaceDesc(&levelDesc)) ||
                !image.Resample(int(levelDesc.dwWidth), int(levelDesc.dwHeight), mIsColorKeyed, mColorKey) ||
                !FillLevel(level, image, layout))
                break;
        }
        if (level != nullptr)
            level->Release();
    }
    return true;
}

// Locks the level it is given directly, since Lock works only on the main surface. Once locked,
// every way out must call unlock.
bool Surface::FillLevel(IDirectDrawSurface* level, const CachedImage& image, const PixelLayout& layout)
{
    DDSURFACEDESC locked;
    if (HRESULT r = level->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr); FAILED(r)) {
        TraceFailure("Lock failed while loading surface (loadtex).", r);
        return false;
    }
    auto unlock = [&] { level->Unlock(locked.lpSurface); };
    // Pixels are copied one to one, so a different size would run past the rows of one side or the
    // other.
    if (int(locked.dwWidth) != image.GetWidth() || int(locked.dwHeight) != image.GetHeight()) {
        unlock();
        return false;
    }
    auto* base = static_cast<uint8_t*>(locked.lpSurface);
    const size_t w = size_t(image.GetWidth());
    if (layout.mPaletteEntries > 0) {
        // Indices are copied as whole bytes, so only an 8-bit palette surface is accepted.
        if (!image.HasPalette() || image.GetPixels8().size() != w * size_t(image.GetHeight()) || layout.mBits != 8) {
            gDebugLog << "Surface [" << LogEscapedPath(mFileName)
                      << "] refused: a palette surface needs an image with a palette" << '\n';
            gDebugLog.Flush();
            unlock();
            return false;
        }
        // Rows advance by the surface's pitch, which may be larger than the width in bytes, while
        // the image rows are packed tightly.
        for (int y = 0; y < image.GetHeight(); ++y)
            std::memcpy(base + std::ptrdiff_t(y) * locked.lPitch, image.GetPixels8().data() + size_t(y) * w, w);
        unlock();
        return true;
    }
    if (layout.mBits != 16) {
        unlock();
        return false;
    }
    // Recognises four bits per channel with alpha on top by the shifts alone. Pixels that are not
    // 5-6-5 already have this layout and can be copied unchanged.
    const bool alphaSurface =
        layout.mAlphaStep != 0 && layout.mAlphaShift == 12 && layout.mRedShift == 8 && layout.mGreenShift == 4;
    // Cleared for each fill, so a 5-6-5 image replacing one with alpha does not leave the old flag
    // set.
    mHasAlpha = false;
    for (int y = 0; y < image.GetHeight(); ++y) {
        auto* row = reinterpret_cast<uint16_t*>(base + std::ptrdiff_t(y) * locked.lPitch);
        const uint16_t* from = image.GetPixels16().data() + size_t(y) * w;
        for (size_t x = 0; x < w; ++x) {
            const uint16_t p = from[x];
            if (!image.Is565()) {
                if (alphaSurface) {
                    row[x] = p;
                    continue;
                }
                // Widens four-bit channels by shifting and drops alpha. Pixel 0xFA53 on a 5-6-5
                // surface gives red 20, green 20 and blue 6, which pack to 0xA286. Green needs one
                // bit less on a 5-5-5 surface, hence the test on the red shift.
                const int red = (p >> 7) & 0x1E;
                const int green = layout.mRedShift == 11 ? (p & 0xF0) >> 2 : (p & 0xF0) >> 3;
                const int blue = (p & 0xF) << 1;
                row[x] = uint16_t(red << layout.mRedShift | green << layout.mGreenShift | blue << layout.mBlueShift);
            } else if (layout.mRedShift == 10) {
                // From 5-6-5 to 5-5-5: red and green move down one bit, green loses its lowest bit
                // and blue stays put, so 0xFFFF becomes 0x7FFF.
                row[x] = uint16_t(((p >> 1) & 0x7FE0) | (p & 0x1F));
            } else {
                row[x] = p;
            }
        }
    }
    if (!image.Is565() && alphaSurface)
        mHasAlpha = true;
    unlock();
    return true;
}

// Needs a surface to be held already. The colours are packed with red in bits 16 to 23, and the
// array must hold at least count of them; entries beyond count stay black and carry a flag.
bool Surface::AttachPalette(const uint32_t* colors, int count, DWORD flags)
{
    if (mDevice == nullptr || mDevice->mDirectDraw == nullptr || mSurface == nullptr)
        return false;
    count = std::clamp(count, 0, 256);
    PALETTEENTRY entries[256] = {};
    for (int i = 0; i < 256; ++i) {
        if (i < count) {
            entries[i].peRed = BYTE(colors[i] >> 16);
            entries[i].peGreen = BYTE(colors[i] >> 8);
            entries[i].peBlue = BYTE(colors[i]);
        } else {
            entries[i].peFlags = 0x80;
        }
    }
    IDirectDrawPalette* palette = nullptr;
    if (HRESULT r = mDevice->mDirectDraw->CreatePalette(flags | DDPCAPS_INITIALIZE, entries, &palette, nullptr);
        FAILED(r)) {
        TraceFailure("Create palette failed while loading surface (loadtex).", r);
        return false;
    }
    const HRESULT r = mSurface->SetPalette(palette);
    // The surface keeps its own reference once SetPalette succeeds, so this one is released on
    // success and failure alike.
    palette->Release();
    if (FAILED(r)) {
        TraceFailure("SetPalette failed while loading surface (loadtex).", r);
        return false;
    }
    return true;
}

// Makes a new texture from raw pixels, either packed to 16 bits or reduced to a palette. Rows must
// be tightly packed, as no source pitch is taken.
bool Surface::LoadPixels(const uint8_t* pixels, int bytesPerPixel, int width, int height, DWORD caps,
                         const DDSURFACEDESC* format, int divisor, int mipLevels)
{
    if (pixels == nullptr || (bytesPerPixel != 3 && bytesPerPixel != 4) || width <= 0 || height <= 0 ||
        width > kMaxImageSide || height > kMaxImageSide || format == nullptr)
        return false;
    int tw = 0, th = 0;
    TargetSize(width, height, divisor, false, false, 0, 0, 0, 0, tw, th);
    // Box average down to the target; the source is never enlarged.
    const size_t count = size_t(tw) * size_t(th);
    std::vector<uint8_t> bgr(count * 3);
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) {
            // Each target pixel covers a box of the source. Height 7 shrunk to 3 gives rows 0-1,
            // 2-3 and 4-6, so no source row is skipped or used twice. The products are 64-bit so
            // that large sides cannot overflow.
            const int y0 = int(int64_t(ty) * height / th), y1 = std::max(y0 + 1, int(int64_t(ty + 1) * height / th));
            const int x0 = int(int64_t(tx) * width / tw), x1 = std::max(x0 + 1, int(int64_t(tx + 1) * width / tw));
            const int n = (y1 - y0) * (x1 - x0);
            // The colour bytes are the last three of a pixel, in the order blue, green, red. With
            // four bytes per pixel the offset starts at 1 and skips the first byte.
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        sum += pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(bytesPerPixel) +
                                      size_t(bytesPerPixel - 3 + c)] /
                               n;
                bgr[(size_t(ty) * size_t(tw) + size_t(tx)) * 3 + size_t(c)] = uint8_t(sum);
            }
        }
    if (!CreateTextureSurface(tw, th, caps, format, mipLevels))
        return false;
    mImageWidth = width;
    mImageHeight = height;
    const PixelLayout layout = PixelLayout::Of(mDescription.ddpfPixelFormat);
    if (layout.mPaletteEntries == 0) {
        if (layout.mBits != 16) {
            gDebugLog << "Unknown pixel format (loadtex)." << '\n';
            gDebugLog.Flush();
            ReleaseInterfaces();
            return false;
        }
        // A 16-bit surface takes the colours packed to its own channels.
        std::vector<DWORD> values(count);
        // Converted before locking because ColorToValue refreshes the cached description, and the
        // rows below need the pitch that Lock stores there.
        for (size_t i = 0; i < count; ++i)
            values[i] = ColorToValue(bgr[i * 3 + 2], bgr[i * 3 + 1], bgr[i * 3], 255);
        if (Lock() == nullptr)
            return false;
        auto* base = static_cast<uint8_t*>(mLockedPointer);
        for (int y = 0; y < th; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(base + std::ptrdiff_t(y) * mDescription.lPitch);
            for (int x = 0; x < tw; ++x)
                row[x] = uint16_t(values[size_t(y) * size_t(tw) + size_t(x)]);
        }
        return Unlock();
    }
    uint32_t palette[256];
    std::vector<uint8_t> indices;
    const int used = Quantise(bgr, palette, indices);
    if (Lock() == nullptr)
        return false;
    auto* base = static_cast<uint8_t*>(mLockedPointer);
    for (int y = 0; y < th; ++y) {
        uint8_t* row = base + std::ptrdiff_t(y) * mDescription.lPitch;
        for (int x = 0; x < tw; ++x) {
            const uint8_t index = indices[size_t(y) * size_t(tw) + size_t(x)];
            // Two pixels share a byte, the even one in the low half: x = 5 goes into the high half
            // of byte 2. The masks keep the neighbour's half, and SetTransparentValue reads the
            // same order.
            if (layout.mBits == 4) {
                uint8_t& byte = row[x / 2];
                byte =
                    (x & 1) == 0 ? uint8_t((byte & 0xF0) | (index & 15)) : uint8_t((byte & 0x0F) | (index & 15) << 4);
            } else {
                row[x] = index;
            }
        }
    }
    Unlock();
    return AttachPalette(palette, used, layout.mPaletteFlags);
}

// Also false when there is no surface or its description cannot be read, so false alone does not
// prove a palette.
bool Surface::IsRGB()
{
    if (!GetSurfaceDesc())
        return false;
    return (mDescription.ddpfPixelFormat.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) == 0;
}

// Turns a colour into the surface's own pixel value, or into the nearest palette index. Channels
// are clamped to 0-255. Failure gives 0, which is also a valid value, so callers cannot tell the
// two apart.
DWORD Surface::ColorToValue(int red, int green, int blue, int alpha)
{
    if (!GetSurfaceDesc())
        return 0;
    const uint32_t r = Clamp255(red), g = Clamp255(green), b = Clamp255(blue), a = Clamp255(alpha);
    const DDPIXELFORMAT& pf = mDescription.ddpfPixelFormat;
    const PixelLayout layout = PixelLayout::Of(pf);
    if (layout.mPaletteEntries == 0) {
        switch (layout.mBits) {
        // Three bits of red, three of green, two of blue: white gives 224 + 28 + 3 = 255.
        case 8: return (r & 0xE0) + ((g >> 3) & ~3u) + (b >> 6);
        case 16: {
            DWORD value = 0;
            // A zero step would divide by zero, so that channel is left out. On 5-6-5, (200, 100,
            // 50) becomes 25, 25 and 6, which pack to 0xCB26.
            if (layout.mRedStep != 0)
                value |= (r / DWORD(layout.mRedStep)) << layout.mRedShift;
            if (layout.mGreenStep != 0)
                value |= (g / DWORD(layout.mGreenStep)) << layout.mGreenShift;
            if (layout.mBlueStep != 0)
                value |= (b / DWORD(layout.mBlueStep)) << layout.mBlueShift;
            if (pf.dwRGBAlphaBitMask != 0 && layout.mAlphaStep != 0)
                value |= (a / DWORD(layout.mAlphaStep)) << layout.mAlphaShift;
            return value;
        }
        case 24: return (r << 16) | (g << 8) | b;
        default:
            gDebugLog << "ColorToValue() : Unknown bit depth (" << layout.mBits << ")" << '\n';
            gDebugLog.Flush();
            return 0;
        }
    }
    IDirectDrawPalette* palette = nullptr;
    if (FAILED(mSurface->GetPalette(&palette)) || palette == nullptr)
        return 0;
    // Only the entries the palette really has: 16 for a 4-bit surface.
    PALETTEENTRY entries[256] = {};
    const DWORD count = DWORD(layout.mPaletteEntries);
    const HRESULT got = palette->GetEntries(0, 0, count, entries);
    palette->Release();
    if (FAILED(got))
        return 0;
    DWORD best = 0;
    // One more than the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is
    // always accepted. On a tie the lower index stays.
    int bestDistance = 195076;
    for (DWORD i = 0; i < count; ++i) {
        const int dr = int(entries[i].peRed) - int(r), dg = int(entries[i].peGreen) - int(g),
                  db = int(entries[i].peBlue) - int(b);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance)
            best = i, bestDistance = d;
    }
    return best;
}

// Makes one pixel value transparent for copies from this surface, then counts how much of the
// surface has it. The value must already be in the surface's format.
bool Surface::SetTransparentValue(DWORD pixelValue)
{
    if (mSurface == nullptr)
        return false;
    DDCOLORKEY key;
    key.dwColorSpaceLowValue = key.dwColorSpaceHighValue = pixelValue;
    IDirectDrawSurface* keyed = mSurface3 != nullptr ? mSurface3 : mSurface;
    if (HRESULT r = keyed->SetColorKey(DDCKEY_SRCBLT, &key); FAILED(r)) {
        TraceFailure("Surface::SetTransparentValue", r);
        return false;
    }
    // Set as soon as the key is in place, so a failed lock below returns false although the blits
    // will use the key.
    mIsColorKeyed = true;
    if (Lock() == nullptr)
        return false;
    const PixelLayout layout = PixelLayout::Of(mDescription.ddpfPixelFormat);
    int64_t matches = 0;
    auto* base = static_cast<const uint8_t*>(mLockedPointer);
    for (int y = 0; y < mHeight; ++y) {
        const uint8_t* row = base + std::ptrdiff_t(y) * mDescription.lPitch;
        for (int x = 0; x < mWidth; ++x) {
            DWORD p = 0;
            switch (layout.mBits) {
            case 4: p = (row[x / 2] >> ((x & 1) * 4)) & 15; break;
            case 8: p = row[x]; break;
            case 16: p = reinterpret_cast<const uint16_t*>(row)[x]; break;
            case 32: p = reinterpret_cast<const uint32_t*>(row)[x]; break;
            default: continue; // 24-bit pixels are not counted
            }
            if (p == pixelValue)
                ++matches;
        }
    }
    const int64_t area = int64_t(mWidth) * mHeight;
    // The share in percent: 1024 matches on a 64x64 surface give 25. An empty area gives 0 and
    // avoids the division.
    mTransparentPercent = area > 0 ? float(double(matches) * 100.0 / double(area)) : 0.0f;
    return Unlock();
}

bool Surface::SetColorKey(int red, int green, int blue, int alpha)
{
    const DWORD value = ColorToValue(red, green, blue, alpha);
    if (!SetTransparentValue(value))
        return false;
    // Stored only on success, as the clamped colour asked for and not the rounded pixel value.
    // Resampling and Reload use this form.
    mColorKey = Clamp255(alpha) << 24 | Clamp255(red) << 16 | Clamp255(green) << 8 | Clamp255(blue);
    return true;
}

// Every successful lock replaces the cached description and size, and the pitch callers need comes
// from here. Only one pointer is remembered, so each lock must be paired with Unlock before the
// next. Without wait, a busy surface fails at once.
void* Surface::Lock(RECT* rect, bool wait)
{
    if (mSurface == nullptr)
        return nullptr;
    DDSURFACEDESC desc;
    if (HRESULT r = mSurface->Lock(rect, &desc, wait ? DDLOCK_WAIT : 0, nullptr); FAILED(r)) {
        TraceFailure("Surface::Lock", r);
        return nullptr;
    }
    mDescription = desc;
    mWidth = int(desc.dwWidth);
    mHeight = int(desc.dwHeight);
    mLockedPointer = desc.lpSurface;
    return mLockedPointer;
}

bool Surface::Unlock()
{
    if (mSurface == nullptr)
        return false;
    const HRESULT r = mSurface->Unlock(mLockedPointer);
    // Forgotten even when the unlock fails, so the old address cannot be used again.
    mLockedPointer = nullptr;
    if (FAILED(r)) {
        TraceFailure("Surface::Unlock", r);
        return false;
    }
    return true;
}

// Gives a lost surface its memory back but not its pixels; the caller has to fill it again.
bool Surface::Restore()
{
    if (mSurface == nullptr)
        return false;
    if (HRESULT r = mSurface->Restore(); FAILED(r)) {
        TraceFailure("Surface::Restore", r);
        return false;
    }
    return true;
}

// Takes a value in the surface's own format, such as ColorToValue returns. A null rect fills
// everything. The origin is not added here, unlike in the blits.
bool Surface::Fill(RECT* rect, DWORD pixelValue)
{
    if (mSurface == nullptr)
        return false;
    DDBLTFX fx;
    fx.dwFillColor = pixelValue;
    return SUCCEEDED(mSurface->Blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_DDFX | DDBLT_WAIT, &fx));
}

HDC Surface::CreateCompatibleDC()
{
    if (mSurface == nullptr)
        return nullptr;
    HDC own = nullptr;
    if (HRESULT r = mSurface->GetDC(&own); FAILED(r)) {
        TraceFailure("Surface::GetDC", r);
        return nullptr;
    }
    // The leading :: selects the Windows function and not this method. The surface's own DC is
    // given back straight away because the surface stays locked while it is out; the memory DC
    // belongs to the caller, who must delete it.
    HDC memory = ::CreateCompatibleDC(own);
    mSurface->ReleaseDC(own);
    return memory;
}

// Copies the whole surface to a position counted from the target's origin. BltFast does not clip,
// so the caller must make sure that all of it fits.
bool Surface::BlitNoScaleNoClip(Surface* target, int x, int y)
{
    if (mSurface == nullptr || target == nullptr || target->mSurface == nullptr)
        return false;
    const DWORD flags = DDBLTFAST_WAIT | (mIsColorKeyed ? DDBLTFAST_SRCCOLORKEY : 0);
    if (HRESULT r = target->mSurface->BltFast(DWORD(x + target->mOriginX), DWORD(y + target->mOriginY), mSurface,
                                              nullptr, flags);
        FAILED(r)) {
        TraceFailure("Surface::BlitNoScaleNoClip", r);
        return false;
    }
    return true;
}

bool Surface::BlitFastClip(Surface* target, int x, int y, RECT* sourceRect)
{
    if (mSurface == nullptr || target == nullptr || target->mSurface == nullptr || target->mWidth <= 0 ||
        target->mHeight <= 0)
        return false;
    RECT from{0, 0, mWidth, mHeight};
    if (sourceRect != nullptr)
        from = *sourceRect;
    // The source rectangle must be non-empty and inside this surface; right and bottom are
    // exclusive, so they may equal the width and height.
    if (from.left < 0 || from.top < 0 || from.right > mWidth || from.bottom > mHeight || from.left >= from.right ||
        from.top >= from.bottom)
        return false;
    // The origin of a window partly off the display is negative: what lies before the target's
    // left or top edge is cut from the source, so that the part on the target shows its own part.
    int64_t left = int64_t(x) + target->mOriginX, top = int64_t(y) + target->mOriginY;
    // With x = 10 and an origin of -30, left is -20: the first 20 source columns are cut and the
    // copy starts at column 0.
    if (left < 0) {
        if (-left >= from.right - from.left)
            return true; // nothing of it reaches the target
        from.left += LONG(-left);
        left = 0;
    }
    if (top < 0) {
        if (-top >= from.bottom - from.top)
            return true;
        from.top += LONG(-top);
        top = 0;
    }
    // Limited before narrowing, so a sum beyond 32 bits stays a large position and does not wrap
    // to a small one.
    DWORD dx = DWORD(std::min<int64_t>(left, INT32_MAX)), dy = DWORD(std::min<int64_t>(top, INT32_MAX));
    const DWORD tw = DWORD(target->mWidth), th = DWORD(target->mHeight);
    // Positions at or past the right or bottom edge move onto the last column or row.
    if (dx >= tw)
        dx = tw - 1;
    if (dy >= th)
        dy = th - 1;
    // Shortens the source to what fits: 100 columns at 600 on a target 640 wide become 40. At
    // least one column is left, so a copy entirely past the edge still draws a strip one pixel
    // wide.
    if (dx + DWORD(from.right - from.left) > tw)
        from.right = from.left + LONG(std::max<DWORD>(1, tw - dx));
    if (dy + DWORD(from.bottom - from.top) > th)
        from.bottom = from.top + LONG(std::max<DWORD>(1, th - dy));
    const DWORD flags = DDBLTFAST_WAIT | (mIsColorKeyed ? DDBLTFAST_SRCCOLORKEY : 0);
    HRESULT r = target->mSurface->BltFast(dx, dy, mSurface, &from, flags);
    if (r == DDERR_BLTFASTCANTCLIP) {
        // A window's front buffer has a clipper, which only the full copy passes.
        RECT to{LONG(dx), LONG(dy), LONG(dx) + (from.right - from.left), LONG(dy) + (from.bottom - from.top)};
        r = target->mSurface->Blt(&to, mSurface, &from, DDBLT_WAIT | (mIsColorKeyed ? DDBLT_KEYSRC : 0), nullptr);
    }
    if (FAILED(r)) {
        TraceFailure("Surface::BlitFastClip", r);
        return false;
    }
    return true;
}

// Copies between rectangles of any two sizes, scaling where they differ; a null source rectangle
// means the whole surface. The origin is added to a copy, so the caller's rectangle stays
// unchanged.
bool Surface::BlitFromRectToRect(Surface* target, RECT* targetRect, RECT* sourceRect, bool noTearing)
{
    if (mSurface == nullptr || target == nullptr || target->mSurface == nullptr || targetRect == nullptr)
        return false;
    RECT to = *targetRect;
    to.left += target->mOriginX, to.right += target->mOriginX;
    to.top += target->mOriginY, to.bottom += target->mOriginY;
    DDBLTFX fx;
    DWORD flags = DDBLT_WAIT | (mIsColorKeyed ? DDBLT_KEYSRC : 0);
    if (noTearing) {
        flags |= DDBLT_DDFX;
        fx.dwDDFX = DDBLTFX_NOTEARING;
    }
    const HRESULT r = target->mSurface->Blt(&to, mSurface, sourceRect, flags, noTearing ? &fx : nullptr);
    if (FAILED(r)) {
        TraceFailure("Surface::BlitFromRectToRect", r);
        // Both surfaces are restored because either may be the lost one. The call still reports
        // failure, as nothing was copied and restored memory has no valid pixels.
        if (r == DDERR_SURFACELOST) {
            target->Restore();
            Restore();
        }
        return false;
    }
    return true;
}

bool Surface::BlitToRect(Surface* target, RECT* targetRect, bool noTearing)
{
    return BlitFromRectToRect(target, targetRect, nullptr, noTearing);
}

// The destination takes this surface's cached width and height, which keeps the copy at one to
// one. It goes through Blt, which, unlike BltFast, respects a clipper on the target.
bool Surface::BlitNoScale(Surface* target, int x, int y, bool noTearing)
{
    if (mSurface == nullptr || target == nullptr)
        return false;
    RECT to{x, y, x + mWidth, y + mHeight};
    // Only the scaling blits restore lost surfaces; this one just reports.
    if (target->mSurface == nullptr)
        return false;
    to.left += target->mOriginX, to.right += target->mOriginX;
    to.top += target->mOriginY, to.bottom += target->mOriginY;
    DDBLTFX fx;
    DWORD flags = DDBLT_WAIT | (mIsColorKeyed ? DDBLT_KEYSRC : 0);
    if (noTearing) {
        flags |= DDBLT_DDFX;
        fx.dwDDFX = DDBLTFX_NOTEARING;
    }
    if (HRESULT r = target->mSurface->Blt(&to, mSurface, nullptr, flags, noTearing ? &fx : nullptr); FAILED(r)) {
        TraceFailure("Surface::BlitNoScale", r);
        return false;
    }
    return true;
}
