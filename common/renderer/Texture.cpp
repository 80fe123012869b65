/*
 * Keeps a Direct3D texture interface in step with the DirectDraw surface it was queried from, and
 * animates by copying frames into that one texture. AddFrame stores each frame's surface and
 * interface under the same index, Advance turns elapsed time into an index, and Load copies that
 * frame's texels in, so the handle stays the same while the picture changes. Load, TakeStateFrom
 * and ReleaseDeviceObjects reset the remembered answer of HasTexelOfValue.
 */
#include "common/renderer/Texture.h"

#include <cmath>

#include "core/DebugLog.h"

Texture::~Texture()
{
    if (mTexture != nullptr)
        mTexture->Release();
    mTexture = nullptr;
}

void Texture::ReleaseDeviceObjects()
{
    mLookedForValue = 0x10000u;
    if (mTexture != nullptr)
        mTexture->Release();
    mTexture = nullptr;
    mHandle = 0;
    ReleaseInterfaces();
}

void Texture::SetTextureInterface(IDirect3DTexture2* texture)
{
    if (mTexture != nullptr)
        mTexture->Release();
    // The caller's reference passes to this object without an AddRef. The old handle belonged to
    // the old interface, so GetHandle has to be called again.
    mTexture = texture;
    mHandle = 0;
}

bool Texture::HasTexelOfValue(uint16_t value)
{
    if (mLookedForValue == value)
        return mHasLookedForValue;
    IDirectDrawSurface* surface = GetSurface();
    DDSURFACEDESC desc;
    if (surface == nullptr || FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
        return true;
    // A surface that cannot be scanned as 16-bit texels starts out as found, and that answer is
    // remembered; a failed Lock also gives true but is tried again next time. A width of 64 needs
    // a pitch of at least 128 bytes.
    bool found =
        desc.ddpfPixelFormat.dwRGBBitCount != 16 || desc.lpSurface == nullptr || desc.lPitch < LONG(desc.dwWidth * 2);
    for (DWORD y = 0; y < desc.dwHeight && !found; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(desc.lpSurface) +
                                                            size_t(y) * size_t(desc.lPitch));
        for (DWORD x = 0; x < desc.dwWidth; ++x)
            found = found || row[x] == value;
    }
    surface->Unlock(desc.lpSurface);
    mLookedForValue = value;
    mHasLookedForValue = found;
    return found;
}

void Texture::TakeStateFrom(const Surface& source)
{
    mLookedForValue = 0x10000u;
    mTransparentPercent = source.GetTransparentPercent();
    mIsColorKeyed = source.IsColorKeyed();
    mHasAlpha = source.HasAlpha();
    mColorKey = source.GetColorKey();
    mImageWidth = source.GetImageWidth();
    mImageHeight = source.GetImageHeight();
}

bool Texture::GetHandle(IDirect3DDevice2* device, HRESULT* result)
{
    HRESULT r = DDERR_INVALIDOBJECT;
    if (mTexture != nullptr && device != nullptr)
        r = mTexture->GetHandle(device, &mHandle);
    if (result != nullptr)
        *result = r;
    if (FAILED(r)) {
        mHandle = 0;
        gDebugLog << "Texture [" << LogEscapedPath(mFileName) << "] failed in DetermineHandle" << '\n';
        gDebugLog.Flush();
        return false;
    }
    return true;
}

bool Texture::Load(IDirect3DTexture2* source, HRESULT* result)
{
    mLookedForValue = 0x10000u;
    HRESULT r = DDERR_INVALIDOBJECT;
    if (mTexture != nullptr && source != nullptr)
        r = mTexture->Load(source);
    if (result != nullptr)
        *result = r;
    return SUCCEEDED(r);
}

AnimatedTexture::~AnimatedTexture()
{
    // Gives back the one reference per frame that AddFrame got from QueryInterface.
    for (IDirect3DTexture2* frame : mFrameTextures)
        frame->Release();
}

void AnimatedTexture::ReleaseDeviceObjects()
{
    for (IDirect3DTexture2* frame : mFrameTextures)
        frame->Release();
    mFrameTextures.clear();
    mFrameSurfaces.clear();
    mCurrentFrame = 0;
    mElapsed = 0.0f;
    mForward = true;
    Texture::ReleaseDeviceObjects();
}

bool AnimatedTexture::AddFrame(std::unique_ptr<Surface> surface)
{
    if (surface == nullptr || surface->GetSurface() == nullptr)
        return false;
    IDirect3DTexture2* frame = nullptr;
    if (FAILED(surface->GetSurface()->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&frame))) ||
        frame == nullptr)
        return false;
    mFrameTextures.push_back(frame);
    mFrameSurfaces.push_back(std::move(surface));
    return true;
}

void AnimatedTexture::Advance(float t)
{
    const int count = int(mFrameTextures.size());
    // No frame time means no animation: nothing to divide by, nothing to step.
    if (count < 2 || !(mFrameTime > 0.0f) || !std::isfinite(t))
        return;
    mElapsed = t;
    const int before = mCurrentFrame;
    if (mMode == kLoop) {
        // Rounds to the nearest step and keeps the time since the cycle began: with 4 frames of
        // 0.5 s, t = 2.6 gives 5 steps, 1 cycle, frame 1 and 0.6 s left over.
        const double steps = std::nearbyint(double(t) / double(mFrameTime));
        const double cycles = std::floor(steps / count);
        int frame = int(steps - cycles * count);
        if (frame < 0 || frame >= count)
            frame = 0;
        mCurrentFrame = frame;
        mElapsed = float(double(mElapsed) - cycles * count * double(mFrameTime));
    } else if (mMode == kPingPong) {
        // Sums of frame steps carry rounding; a hair over the frame time is not a new frame.
        const float slack = mFrameTime * 1e-4f;
        if (t <= mFrameTime + slack)
            return;
        // Far behind (a long pause) only the phase matters: skip whole back-and-forth cycles.
        const double period = 2.0 * (count - 1) * double(mFrameTime);
        if (double(mElapsed) > 2.0 * period)
            mElapsed = float(std::fmod(double(mElapsed), period) + period);
        do {
            if (mForward) {
                // End frames are not shown twice: three frames run 0, 1, 2, 1, 0, 1.
                if (++mCurrentFrame >= count) {
                    mCurrentFrame = std::max(0, count - 2);
                    mForward = false;
                }
            } else if (--mCurrentFrame < 0) {
                mCurrentFrame = count < 2 ? 0 : 1;
                mForward = true;
            }
            mElapsed -= mFrameTime;
        } while (mElapsed > mFrameTime + slack);
    } else {
        return;
    }
    if (mCurrentFrame != before && (mChangingMode == nullptr || !*mChangingMode))
        Load(mFrameTextures[size_t(mCurrentFrame)]);
}
