/*
 * Loads textures by name, keeps them in a list keyed by base name and moves the whole list between
 * sizes and pixel formats. An image first goes into a system-memory surface, then
 * CreateTextureFromSurface builds a matching device surface and lets Direct3D copy the texels
 * over, after which the handle is fetched. The inner steps report failure by throwing through
 * Fail, and the HRESULT carried along decides whether LoadAllTextures tries again at a smaller
 * size. SetDevice and then EnumerateTextureFormats have to come before loading, because
 * LoadSurfaceOnce gives up while no format is selected. Surfaces are built with the address of
 * mSurfaceDevice, so a change to its format or device fields reaches them all.
 */
#include "common/renderer/TextureManager.h"

#include <algorithm>
#include <cstdio>

#include "common/renderer/DirectXErrors.h"
#include "core/DebugLog.h"
#include "core/FileName.h"

// A failed step inside the manager; its public operations catch it and log it.
struct TextureStepError {
    int line = 0;
    // Both texts are borrowed pointers. The callers of Fail pass string literals or the constants
    // below, which outlive the throw.
    const char* step = "";
    const char* file = "";
    HRESULT result = 0;
};

namespace {

const char* const kManagerFile = "C:\\Develop\\common\\renderer\\TextureManager.cpp";
const char* const kTextureFile = "C:\\Develop\\common\\renderer\\Texture.cpp";
const char* const kRedFallback = "Color_255_0_0";
constexpr DWORD kTextureCreateFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;

[[noreturn]] void Fail(int line, const char* step, HRESULT result, const char* file = kManagerFile)
{
    throw TextureStepError{line, step, file, result};
}

int RunLength(DWORD mask)
{
    // A zero mask has no lowest set bit, and the shift loop below would never end on it. Otherwise
    // the run of ones from the lowest set bit is counted: 0x07E0 shifts down to 0x3F and gives 6.
    // A gap in the mask ends the count.
    if (mask == 0)
        return 0;
    while ((mask & 1u) == 0)
        mask >>= 1;
    int bits = 0;
    while ((mask & 1u) != 0) {
        mask >>= 1;
        ++bits;
    }
    return bits;
}

// Frame names come from data files: only plain names below the texture's own folder.
bool IsSafeFrameName(const String& name)
{
    const char* text = name.GetText();
    if (text == nullptr || text[0] == '\0' || text[0] == '\\' || text[0] == '/')
        return false;
    const String value(text);
    if (value.Find(':') >= 0)
        return false;
    // Walks the parts between slashes of either kind and refuses the name if one of them is
    // exactly two dots. "a\..\b" is refused at its second part, while "a..b" is a single part and
    // passes.
    for (int start = 0; start <= value.Length();) {
        int end = start;
        while (end < value.Length() && value[end] != '\\' && value[end] != '/')
            ++end;
        if (value.Mid(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// An RGB format of the display's depth whose colour fields lie where the display's do.
bool IsDisplayLayout(const DDPIXELFORMAT& format, const DDPIXELFORMAT& display)
{
    constexpr DWORD kPalette = DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4;
    // The bit count alone does not settle it: 5-6-5 and 5-5-5 texels both take 16 bits, and only
    // the masks tell them apart.
    return (format.dwFlags & kPalette) == 0 && (format.dwFlags & DDPF_RGB) != 0 &&
           format.dwRGBBitCount == display.dwRGBBitCount && format.dwRBitMask == display.dwRBitMask &&
           format.dwGBitMask == display.dwGBitMask && format.dwBBitMask == display.dwBBitMask;
}

bool IsOutOfMemory(HRESULT result)
{
    // These two results are the ones that make LoadAllTextures go on to a smaller size; other
    // errors end it at once.
    return result == DDERR_OUTOFVIDEOMEMORY || result == DDERR_OUTOFMEMORY;
}

} // namespace

TextureManager::TextureManager() = default;

TextureManager::~TextureManager()
{
    // mAnimated holds plain pointers to textures owned by mTextures, so it is emptied before its
    // targets are deleted.
    mAnimated.clear();
    mTextures.clear();
}

void TextureManager::SetDevice(const TextureDevice& device)
{
    // Only the settings change here; textures already listed keep their device objects until they
    // are released or reloaded. The format pointer refers into mFormats, so it is null until a
    // format has been selected.
    mDevice = device;
    mSurfaceDevice.mDirectDraw = device.mDirectDraw;
    mSurfaceDevice.mDisplayFormat = device.mDisplayFormat;
    mSurfaceDevice.mSystemMemorySurfaces = device.mSystemMemorySurfaces;
    mSurfaceDevice.mFindFile = device.mFindFile;
    mSurfaceDevice.mImageCache = device.mImageCache;
    mSurfaceDevice.mTextureFormat = mSelectedFormat >= 0 ? &mFormats[mSelectedFormat].mDescription : nullptr;
}

bool TextureManager::Describe(const String& baseName, TextureDescription& description) const
{
    // Starts from the defaults, so nothing from an earlier lookup survives in a reused
    // description. Without a lookup function no texture counts as described.
    description = TextureDescription{};
    return mFindDescription && mFindDescription(baseName, description);
}

void TextureManager::LogFailure(const char* operation, const TextureStepError& error) const
{
    gDebugLog << operation << " failed during " << error.step << " in file " << error.file << " at line " << error.line
              << '\n';
    gDebugLog.Flush();
    gDebugLog << "  Error = \"" << DirectXErrorText(error.result) << "\"" << '\n';
    gDebugLog.Flush();
}

const TextureFormat* TextureManager::GetTextureFormat(int index) const
{
    if (index < 0 || index >= mFormatCount)
        return nullptr;
    return &mFormats[index];
}

Texture* TextureManager::GetTexture(const char* name, bool forceNew)
{
    if (name == nullptr || name[0] == '\0') {
        gDebugLog << "TextureManager::GetTexture() refused a texture without a name" << '\n';
        gDebugLog.Flush();
        return nullptr;
    }
    // Two paths with the same base name share one texture. With forceNew the search is skipped,
    // but the new entry is filed under the same key, so later plain requests still find the older
    // one first.
    const String key = FileName(name).GetBaseName();
    if (!forceNew)
        for (const Entry& entry : mTextures)
            if (entry.mKey == key)
                return entry.mTexture.get();
    TextureDescription description;
    // Without a positive frame time an animation could never step: such a texture stays plain.
    const bool animated = Describe(key, description) && description.mAnimated && description.mFrameTime > 0.0f &&
                          !description.mFrameNames.empty();
    std::unique_ptr<Texture> texture;
    if (animated)
        texture = std::make_unique<AnimatedTexture>(&mSurfaceDevice);
    else
        texture = std::make_unique<Texture>(&mSurfaceDevice);
    // The name has to be set before loading, because LoadTextureSurface reads the path back from
    // the texture.
    texture->SetFileName(name);
    try {
        if (mDevice.mCanTexture) {
            bool inVideoMemory = false;
            LoadTextureSurface(texture.get(), inVideoMemory, mSingleLoadDivisor);
            HRESULT result = DD_OK;
            // On hardware a texture that did not land in video memory gives up its device objects,
            // yet it is still listed and returned, so callers can get a texture without a handle.
            // A refused handle, by contrast, throws, and the texture is dropped unlisted.
            if (!inVideoMemory && mDevice.mIsHardware)
                texture->ReleaseDeviceObjects();
            else if (!texture->GetHandle(mDevice.mDevice, &result))
                Fail(94, "GetHandle()", result, kTextureFile);
        }
    } catch (const TextureStepError& error) {
        LogFailure("TextureManager::GetTexture()", error);
        return nullptr;
    }
    Texture* result = texture.get();
    // Listed only once loaded, so the animated list never holds a texture that was dropped.
    if (animated) {
        auto* animation = static_cast<AnimatedTexture*>(result);
        animation->SetChangingModeFlag(&mChangingMode);
        mAnimated.push_back(animation);
    }
    mTextures.push_back(Entry{key, std::move(texture)});
    return result;
}

void TextureManager::LoadTextureSurface(Texture* texture, bool& inVideoMemory, int divisor)
{
    inVideoMemory = false;
    DWORD total = 0, freeBefore = 0, freeAfter = 0;
    DDSCAPS caps;
    caps.dwCaps = DDSCAPS_TEXTURE;
    if (mDevice.mDirectDraw != nullptr)
        mDevice.mDirectDraw->GetAvailableVidMem(&caps, &total, &freeBefore);
    texture->ReleaseDeviceObjects();
    const FileName name = texture->GetFileName();
    TextureDescription description;
    const bool described = Describe(name.GetBaseName(), description);
    auto* animation = dynamic_cast<AnimatedTexture*>(texture);
    // The class was fixed when the texture was created, so both the object and the current
    // description must agree before frames are loaded. An object of the plain class stays plain
    // even if its description now asks for animation.
    const bool animated = animation != nullptr && described && description.mAnimated && description.mFrameTime > 0.0f &&
                          !description.mFrameNames.empty();
    auto source = std::make_unique<Surface>(&mSurfaceDevice);
    try {
        if (!LoadSurface(name.GetText(), *source, divisor))
            Fail(109, "LoadSurface()", DDERR_GENERIC);
        if (animated) {
            // The base image is kept because it becomes frame 0. Frames can only be added after
            // this call: it runs ReleaseDeviceObjects on the texture, which empties an animation's
            // frame lists.
            if (!CreateTextureFromSurface(texture, source.get(), true))
                Fail(129, "CreateTextureFromSurface()", DDERR_GENERIC);
            animation->AddFrame(std::move(source));
            for (const String& frameName : description.mFrameNames) {
                if (!IsSafeFrameName(frameName)) {
                    gDebugLog << "Texture [" << LogEscapedPath(name) << "] frame [" << LogEscapedPath(frameName)
                              << "] refused: not a plain name" << '\n';
                    gDebugLog.Flush();
                    // A refused name only shortens the animation; the remaining frames are still
                    // loaded.
                    continue;
                }
                // Drive and directory come from the texture's own path, so frames are looked for
                // beside the base image.
                FileName framePath(frameName);
                framePath.SetDrive(name.GetDrive());
                framePath.SetDirectory(name.GetDirectory());
                auto frame = std::make_unique<Surface>(&mSurfaceDevice);
                if (LoadSurface(framePath.GetText(), *frame, divisor))
                    animation->AddFrame(std::move(frame));
            }
            animation->SetFrameTime(description.mFrameTime);
            animation->SetMode(description.mAnimationMode == 1 ? AnimatedTexture::kPingPong : AnimatedTexture::kLoop);
        } else {
            if (!CreateTextureFromSurface(texture, source.get(), false))
                Fail(129, "CreateTextureFromSurface()", DDERR_GENERIC);
            source.reset();
        }
        if (!texture->GetSurfaceDesc())
            Fail(136, "GetSurfaceDesc()", DDERR_GENERIC);
        inVideoMemory = (texture->GetDescription().ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0;
        if (mDevice.mDirectDraw != nullptr)
            mDevice.mDirectDraw->GetAvailableVidMem(&caps, &total, &freeAfter);
        // The values are unsigned, so a drop is recorded only when there was one: 4000 free before
        // and 3000 after gives 1000, while more free memory afterwards gives 0 instead of a huge
        // number.
        texture->SetTextureMemory(freeBefore > freeAfter ? freeBefore - freeAfter : 0);
    } catch (const TextureStepError& error) {
        // Nothing half-loaded is left behind. The error is thrown again under this method's name
        // but with the original result, since LoadAllTextures reads it to recognise a shortage of
        // memory.
        source.reset();
        texture->ReleaseDeviceObjects();
        Fail(155, "TextureManager::LoadTextureSurface()", error.result);
    }
}

bool TextureManager::LoadSurface(const char* name, Surface& surface, int divisor)
{
    if (name == nullptr)
        return false;
    const String text(name);
    TextureDescription description;
    const bool described = Describe(FileName(text).GetBaseName(), description);
    if (LoadSurfaceOnce(text, surface, divisor, described ? &description : nullptr))
        return true;
    // Solid red stands in for a missing image, once: if even that fails the load fails.
    if (text == kRedFallback)
        return false;
    return LoadSurfaceOnce(String(kRedFallback), surface, divisor, nullptr);
}

bool TextureManager::LoadSurfaceOnce(const String& name, Surface& surface, int divisor,
                                     const TextureDescription* description)
{
    surface.SetDevice(&mSurfaceDevice);
    surface.SetFileName(name);
    const DDSURFACEDESC* selected = mSurfaceDevice.mTextureFormat;
    if (selected == nullptr)
        return false;
    // Names that begin with "Color" describe a single pixel and are not looked up as files.
    // "Color_300_0_16" reads 300, 0 and 16, is clamped to 255, 0 and 16, and is stored in the
    // order blue, green, red. Numbers that cannot be read stay 0. The divisor plays no part, as
    // one pixel cannot shrink.
    if (name.Left(5) == "Color") {
        int red = 0, green = 0, blue = 0;
        const char* pattern = name.StartsWith("Color_") ? "Color_%d_%d_%d" : "Color%d_%d_%d";
        std::sscanf(name.GetText(), pattern, &red, &green, &blue);
        const uint8_t pixel[3] = {uint8_t(std::clamp(blue, 0, 255)), uint8_t(std::clamp(green, 0, 255)),
                                  uint8_t(std::clamp(red, 0, 255))};
        surface.ReleaseInterfaces();
        return surface.LoadPixels(pixel, 3, 1, 1, DDSCAPS_SYSTEMMEMORY, selected, 1, 0);
    }
    const DDSURFACEDESC* format = selected;
    int mipLevels = 0;
    if (description != nullptr) {
        // The description names its format by index into mFormats. An index outside the table
        // yields null, and the selected format stays in use.
        if (const TextureFormat* named = GetTextureFormat(description->mTextureFormat))
            format = &named->mDescription;
        mipLevels = std::max(0, description->mMipMapCount);
    }
    surface.ReleaseInterfaces();
    // The image is fitted here to the device's size limits and to its power-of-two and square
    // rules, so the surface that CreateTextureFromSurface later builds can simply take over the
    // resulting size.
    if (!surface.Load(FileName(name), DDSCAPS_SYSTEMMEMORY, format, 1, divisor, mDevice.mMinTextureWidth,
                      mDevice.mMaxTextureWidth, mDevice.mMinTextureHeight, mDevice.mMaxTextureHeight,
                      (mDevice.mTextureCaps & D3DPTEXTURECAPS_POW2) != 0,
                      (mDevice.mTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0, mipLevels, true))
        return false;
    if (description != nullptr) {
        // An explicit key wins over the plain transparent flag, which means black.
        // CreateTextureFromSurface later reads the key back from this surface.
        if (description->mHasColorKey)
            surface.SetColorKey(description->mColorKey[0], description->mColorKey[1], description->mColorKey[2], 255);
        else if (description->mTransparent)
            surface.SetColorKey(0, 0, 0, 255);
        if (description->mMipMapCount > 0)
            surface.SetHasMipMaps(true);
    }
    return true;
}

bool TextureManager::CreateTextureFromSurface(Texture* texture, Surface* source)
{
    try {
        // This overload is the catching front of the one below. It does not keep the source, so on
        // success the source's interfaces are gone.
        return CreateTextureFromSurface(texture, source, false);
    } catch (const TextureStepError& error) {
        LogFailure("TextureManager::CreateTextureFromSurface()", error);
        return false;
    }
}

bool TextureManager::CreateTextureFromSurface(Texture* texture, Surface* source, bool keepSource)
{
    // Returns false only when Load answers DDERR_NOBLTHW; every other failure throws. Callers of
    // this overload therefore need both a check of the result and a handler further up.
    if (texture == nullptr || source == nullptr || source->GetSurface() == nullptr || mDevice.mDirectDraw == nullptr)
        Fail(185, "QueryInterface()", DDERR_INVALIDOBJECT);
    IDirect3DTexture2* sourceTexture = nullptr;
    if (HRESULT r =
            source->GetSurface()->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&sourceTexture));
        FAILED(r) || sourceTexture == nullptr)
        Fail(185, "QueryInterface()", FAILED(r) ? r : DDERR_GENERIC);
    // The source's texture face is given back on every way out.
    struct Holder {
        IDirect3DTexture2* texture;
        ~Holder() { texture->Release(); }
    } holder{sourceTexture};

    if (!source->GetSurfaceDesc())
        Fail(197, "renderer.GetSurfaceDesc()", DDERR_GENERIC);
    const DDSURFACEDESC& from = source->GetDescription();
    DDSURFACEDESC desc;
    desc.dwFlags = kTextureCreateFlags;
    desc.dwWidth = from.dwWidth;
    desc.dwHeight = from.dwHeight;
    desc.ddpfPixelFormat = from.ddpfPixelFormat;
    // With DDSCAPS_ALLOCONLOAD the texture's memory is not set aside until Load fills it. Hardware
    // devices ask for video memory outright, others for system memory.
    desc.ddsCaps.dwCaps =
        DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD | (mDevice.mIsHardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    TextureDescription description;
    if (Describe(texture->GetFileName().GetBaseName(), description) && description.mMipMapCount > 0 &&
        from.dwMipMapCount > 1) {
        // A mipmap chain is built only if the description wants one and the source really has more
        // than one level. Its length is copied from the source, so that the levels on both sides
        // correspond.
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        desc.dwMipMapCount = from.dwMipMapCount;
    }
    IDirectDrawSurface* created = nullptr;
    if (HRESULT r = mDevice.mDirectDraw->CreateSurface(&desc, &created, nullptr); FAILED(r) || created == nullptr)
        Fail(246, "renderer.CreateSurface()", FAILED(r) ? r : DDERR_GENERIC);
    // The old objects go only once the new surface exists, so a failed CreateSurface leaves the
    // texture as it was on entry. Adopt must follow the release, or the new surface would be given
    // up with the old one.
    texture->ReleaseDeviceObjects();
    texture->Adopt(created);

    if (source->IsColorKeyed()) {
        DDCOLORKEY key;
        // The key is copied in the surface's own pixel form. Both surfaces have the same pixel
        // format, so no colour conversion is needed.
        if (HRESULT r = source->GetSurface()->GetColorKey(DDCKEY_SRCBLT, &key); FAILED(r))
            Fail(259, "GetColorKey()", r);
        if (HRESULT r = texture->GetSurface()->SetColorKey(DDCKEY_SRCBLT, &key); FAILED(r))
            Fail(259, "SetColorKey()", r);
    }
    const PixelLayout layout = PixelLayout::Of(from.ddpfPixelFormat);
    if (layout.mPaletteEntries > 0) {
        PALETTEENTRY entries[256] = {};
        // DDPCAPS_ALLOW256 lets all 256 entries of an 8-bit palette be defined.
        const DWORD flags = layout.mBits == 8 ? DDPCAPS_8BIT | DDPCAPS_ALLOW256 : DDPCAPS_4BIT;
        IDirectDrawPalette* palette = nullptr;
        if (HRESULT r = mDevice.mDirectDraw->CreatePalette(flags, entries, &palette, nullptr); FAILED(r))
            Fail(286, "mDirectDraw->CreatePalette()", r);
        const HRESULT r = texture->GetSurface()->SetPalette(palette);
        // The surface holds its own reference after SetPalette, so the local one is given back at
        // once, before the result is checked, and a failure does not leak it.
        palette->Release();
        if (FAILED(r))
            Fail(292, "Surface->SetPalette()", r);
    }
    IDirect3DTexture2* face = nullptr;
    if (HRESULT r = texture->GetSurface()->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&face));
        FAILED(r) || face == nullptr)
        Fail(302, "QueryInterface()", FAILED(r) ? r : DDERR_GENERIC);
    // The reference from QueryInterface passes to the texture here. This has to precede Load,
    // which copies into the texture's interface and fails without one.
    texture->SetTextureInterface(face);

    HRESULT loaded = DD_OK;
    if (!texture->Load(sourceTexture, &loaded)) {
        // This case is not thrown, so the public overload returns false without logging it. The
        // texture already holds its new surface by then.
        if (loaded == DDERR_NOBLTHW)
            return false;
        Fail(149, "Load()", loaded, kTextureFile);
    }
    texture->TakeStateFrom(*source);
    // A source that is not going to be an animation frame has done its work once the texels are
    // copied, so its system memory is freed.
    if (!keepSource)
        source->ReleaseInterfaces();
    // The answer is not checked here; LoadTextureSurface asks again and treats a failure as an
    // error.
    texture->GetSurfaceDesc();
    return true;
}

bool TextureManager::LoadAllTexturesPass(int divisor)
{
    // A device without texturing empties the list for good, so pointers handed out earlier by
    // GetTexture must not be used after this.
    if (!mDevice.mCanTexture) {
        mAnimated.clear();
        mTextures.clear();
        return true;
    }
    for (Entry& entry : mTextures) {
        bool inVideoMemory = false;
        LoadTextureSurface(entry.mTexture.get(), inVideoMemory, divisor);
        // Stricter than GetTexture: one texture outside video memory fails the whole pass, and the
        // result chosen here is what makes LoadAllTextures try the next divisor.
        if (!inVideoMemory && mDevice.mIsHardware)
            Fail(600, "LoadTextureSurface()", DDERR_OUTOFVIDEOMEMORY);
        HRESULT result = DD_OK;
        if (!entry.mTexture->GetHandle(mDevice.mDevice, &result))
            Fail(94, "GetHandle()", result, kTextureFile);
    }
    return true;
}

bool TextureManager::LoadAllTextures()
{
    int largestSide = 1;
    for (const Entry& entry : mTextures)
        largestSide = std::max({largestSide, entry.mTexture->GetImageWidth(), entry.mTexture->GetImageHeight()});
    // Divisors double from 1, so a largest side of 100 gives passes at 1, 2, 4 and so on up to 64,
    // if kMaxDivisor allows that many. All textures share one divisor, so they shrink together.
    const int lastDivisor = std::min(largestSide, kMaxDivisor);
    // Short of texture memory the whole set is tried again at half the size, down to one pixel.
    for (int divisor = 1; divisor <= lastDivisor; divisor *= 2) {
        try {
            if (LoadAllTexturesPass(divisor))
                return true;
        } catch (const TextureStepError& error) {
            // Whatever the failed pass did load is freed first; otherwise it would take up the
            // memory that the smaller set needs. After the last failure every texture is listed
            // but has no device objects.
            ReleaseAllTextures();
            if (!IsOutOfMemory(error.result)) {
                LogFailure("TextureManager::LoadAllTextures()", error);
                return false;
            }
        }
    }
    gDebugLog << "TextureManager::LoadAllTextures() failed: the textures do not fit in texture memory at 1/"
              << lastDivisor << " of their size" << '\n';
    gDebugLog.Flush();
    return false;
}

void TextureManager::ReleaseAllTextures()
{
    // The entries stay, and with them the pointers that callers hold. The call is virtual, so
    // animations drop their frames too.
    for (Entry& entry : mTextures)
        entry.mTexture->ReleaseDeviceObjects();
}

bool TextureManager::ReloadTexture(Texture* texture)
{
    if (texture == nullptr)
        return false;
    texture->ReleaseDeviceObjects();
    // Without texturing there is nothing to load, and a bare texture counts as success.
    if (!mDevice.mCanTexture)
        return true;
    try {
        bool inVideoMemory = false;
        // A single reload starts from full size and does not use mSingleLoadDivisor as GetTexture
        // does. On hardware, missing video memory again leaves the texture bare while the method
        // returns true.
        LoadTextureSurface(texture, inVideoMemory, 1);
        HRESULT result = DD_OK;
        if (!inVideoMemory && mDevice.mIsHardware)
            texture->ReleaseDeviceObjects();
        else if (!texture->GetHandle(mDevice.mDevice, &result))
            Fail(94, "GetHandle()", result, kTextureFile);
    } catch (const TextureStepError& error) {
        // The texture stays listed, without device objects, until the next reload.
        LogFailure("TextureManager::GetTexture()", error);
        texture->ReleaseDeviceObjects();
        return false;
    }
    return true;
}

bool TextureManager::ReloadTextureSurface(Texture* texture)
{
    if (texture == nullptr)
        return false;
    TextureDescription description;
    // Only plain textures in the selected format can have new texels copied over the old ones.
    // Animations and textures with a format of their own take the full route, which rebuilds
    // surface, interface and handle.
    if (Describe(texture->GetFileName().GetBaseName(), description) &&
        (description.mTextureFormat >= 0 || description.mAnimated))
        return ReloadTexture(texture);
    Surface source(&mSurfaceDevice);
    texture->Restore();
    // Calls LoadSurfaceOnce directly, so a missing image is reported as a failure and the texture
    // does not turn red.
    if (!LoadSurfaceOnce(String(texture->GetFileName()), source, 1, &description) ||
        !source.BlitNoScaleNoClip(texture, 0, 0)) {
        TraceFailure("Could not load a source texture into a destination texture.");
        return false;
    }
    return true;
}

bool TextureManager::AddTextureFormat(const DDSURFACEDESC& description)
{
    // A texel in another layout would reach the software drawers' target as garbage: a
    // description that names such a format falls back to the selected one.
    if (mDevice.mSoftwareRasteriser && !IsDisplayLayout(description.ddpfPixelFormat, mDevice.mDisplayFormat))
        return false;
    if (mFormatCount >= kMaxTextureFormats) {
        if (mFormatCount == kMaxTextureFormats) {
            gDebugLog << "TextureManager: more than " << kMaxTextureFormats << " texture formats; the rest are ignored"
                      << '\n';
            gDebugLog.Flush();
        }
        return false;
    }
    TextureFormat& format = mFormats[mFormatCount];
    format = TextureFormat{};
    format.mDescription = description;
    const DDPIXELFORMAT& pf = description.ddpfPixelFormat;
    if ((pf.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) != 0) {
        format.mIsPalettized = true;
        format.mPaletteBits = (pf.dwFlags & DDPF_PALETTEINDEXED8) != 0 ? 8 : 4;
    } else {
        format.mRedBits = RunLength(pf.dwRBitMask);
        format.mGreenBits = RunLength(pf.dwGBitMask);
        format.mBlueBits = RunLength(pf.dwBBitMask);
        // The alpha mask has meaning only when the format's flags announce alpha, so it is not
        // read otherwise.
        format.mAlphaBits = (pf.dwFlags & DDPF_ALPHAPIXELS) != 0 ? RunLength(pf.dwRGBAlphaBitMask) : 0;
    }
    // The first format stands unless a palette format comes; the last palette format wins.
    if (mSelectedFormat < 0 || format.mIsPalettized)
        mSelectedFormat = mFormatCount;
    ++mFormatCount;
    // The selection may just have moved, so the shared pointer is set again each time. Formats
    // arriving as RGB, palette, RGB, palette select the indexes 0, 1, 1 and 3 in turn.
    mSurfaceDevice.mTextureFormat = &mFormats[mSelectedFormat].mDescription;
    return true;
}

bool TextureManager::EnumerateTextureFormats()
{
    mFormatCount = 0;
    mSelectedFormat = -1;
    // The old pointer refers to a table entry that is about to be overwritten. If enumeration
    // stops early with no format added, it stays null and later loads fail in LoadSurfaceOnce.
    mSurfaceDevice.mTextureFormat = nullptr;
    if (mDevice.mDevice == nullptr)
        return false;
    // The lambda captures nothing, so it converts to the plain callback pointer Direct3D expects,
    // and the manager travels in the context argument. It answers OK even when AddTextureFormat
    // refuses a format, so the remaining ones are still offered.
    auto collect = [](DDSURFACEDESC* format, void* context) -> HRESULT {
        if (format != nullptr)
            static_cast<TextureManager*>(context)->AddTextureFormat(*format);
        return D3DENUMRET_OK;
    };
    if (HRESULT r = mDevice.mDevice->EnumTextureFormats(collect, this); FAILED(r)) {
        TraceFailure("Enumeration of texture formats failed.", r);
        return false;
    }
    return true;
}

int TextureManager::FindTextureFormat(bool isPalettized, int redBits, int greenBits, int blueBits, int alphaBits) const
{
    // Every field must match exactly, and the lowest matching index wins. Palette depth is not
    // compared; SelectTextureFormat is the one that tells 4 and 8 bits apart.
    for (int i = 0; i < mFormatCount; ++i) {
        const TextureFormat& f = mFormats[i];
        if (f.mIsPalettized == isPalettized && f.mRedBits == redBits && f.mGreenBits == greenBits &&
            f.mBlueBits == blueBits && f.mAlphaBits == alphaBits)
            return i;
    }
    return -1;
}

bool TextureManager::SelectTextureFormat(int kind)
{
    for (int i = 0; i < mFormatCount; ++i) {
        const TextureFormat& f = mFormats[i];
        bool match = false;
        // Kinds 2 and 3 do not look at alpha, so kind 3 may settle on a 5-5-5 format with an alpha
        // bit if that comes first in the table. An unknown kind matches nothing and leaves the
        // textures untouched.
        switch (kind) {
        case 0: match = f.mIsPalettized && f.mPaletteBits == 4; break;
        case 1: match = f.mIsPalettized && f.mPaletteBits == 8; break;
        case 2: match = !f.mIsPalettized && f.mRedBits == 5 && f.mGreenBits == 6 && f.mBlueBits == 5; break;
        case 3: match = !f.mIsPalettized && f.mRedBits == 5 && f.mGreenBits == 5 && f.mBlueBits == 5; break;
        case 4:
            match = !f.mIsPalettized && f.mRedBits == 4 && f.mGreenBits == 4 && f.mBlueBits == 4 && f.mAlphaBits == 4;
            break;
        case 5:
            match = !f.mIsPalettized && f.mRedBits == 5 && f.mGreenBits == 5 && f.mBlueBits == 5 && f.mAlphaBits == 1;
            break;
        default: break;
        }
        if (match)
            return ChangeTextureFormats(i);
    }
    return false;
}

bool TextureManager::ChangeTextureFormats(int index)
{
    if (index < 0 || index >= mFormatCount) {
        gDebugLog << "TextureManager::ChangeTextureFormats() refused format " << index << '\n';
        gDebugLog.Flush();
        return false;
    }
    // The existing surfaces are in the old format, so all are released and loaded again. The new
    // selection stays in force even if that reload fails, whereas a refused index above changes
    // nothing.
    ReleaseAllTextures();
    mSelectedFormat = index;
    mSurfaceDevice.mTextureFormat = &mFormats[index].mDescription;
    return LoadAllTextures();
}

void TextureManager::DumpInfo()
{
    // Without DirectDraw both values stay 0 and the report still prints.
    DWORD total = 0, free = 0;
    DDSCAPS caps;
    caps.dwCaps = DDSCAPS_TEXTURE;
    if (mDevice.mDirectDraw != nullptr)
        mDevice.mDirectDraw->GetAvailableVidMem(&caps, &total, &free);
    gDebugLog << '\n' << "DumpInfo() report: " << '\n';
    gDebugLog.Flush();
    // The sum is 64 bits wide so that adding many texture sizes does not wrap.
    uint64_t sum = 0;
    for (const Entry& entry : mTextures) {
        gDebugLog << "     " << entry.mKey << " : " << entry.mTexture->GetTextureMemory() << '\n';
        gDebugLog.Flush();
        sum += entry.mTexture->GetTextureMemory();
    }
    // Free memory is capped at the total before subtracting, because the unsigned difference would
    // otherwise wrap round when free exceeds total.
    gDebugLog << "     Total texture memory     : " << total << '\n'
              << "     Free texture memory      : " << free << '\n'
              << "     Used texture memory      : " << (total - std::min(total, free)) << '\n'
              << "     Sum of texture sizes     : " << sum << '\n'
              << "     Total number of textures : " << mTextures.size() << '\n'
              << '\n';
    gDebugLog.Flush();
}
