// The renderer's frame: scenes, transforms, software drawing, texts, presentation and screenshots.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "common/renderer/Material.h"
#include "common/renderer/Texture.h"
#include "common/renderer/TextureManager.h"
#include "common/renderer/software/PolygonClipper.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "core/DebugLog.h"
#include "platform/Files.h"
#include "platform/Time.h"

namespace {

// Entry (r, c) of the result is row r of a times column c of b. With the row-vector layout used
// here, a is applied first, so Multiply(mWorld, mViewProjection) takes a point through the world
// and then through view and projection. Swapping the arguments gives a different transform.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r * 4 + k] * b.m[k * 4 + c];
            out.m[r * 4 + c] = sum;
        }
    return out;
}

// A vector of zero length comes back as it is, which avoids a division by zero; callers then get a
// direction that is not of unit length.
Vector3 Normalised(const Vector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vector3(v.x / length, v.y / length, v.z / length) : v;
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The font lookups pass the result to strcmp, which must not be given a null pointer.
const char* NameOf(const String& name)
{
    return name.GetText() != nullptr ? name.GetText() : "";
}

// Writes the low byte first, as the bitmap format needs on any host; bits above the sixteenth are
// dropped.
void PutU16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

} // namespace

// Scales each 8-bit channel down to the width of its mask by integer division and shifts it into
// place. With a red mask of 0xF800 the shift is 11, top is 31 and step is 8, so red 100 becomes 12
// and red 255 becomes 31.
uint16_t PackPixel(const DDPIXELFORMAT& format, uint8_t red, uint8_t green, uint8_t blue)
{
    DWORD masks[3] = {format.dwRBitMask, format.dwGBitMask, format.dwBBitMask};
    // A zero red mask is taken as a format that was not filled in: all three masks are replaced by
    // the 5-6-5 layout, whatever green and blue held.
    if (masks[0] == 0) {
        masks[0] = 0xF800;
        masks[1] = 0x07E0;
        masks[2] = 0x001F;
    }
    const uint8_t channels[3] = {red, green, blue};
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        const int shift = TrailingZeros(masks[i]);
        const uint32_t top = masks[i] >> shift;
        const uint32_t step = top != 0 ? 255u / top : 255u;
        // The cap keeps the value within its mask. A mask with no bits has top 0 and step 255, so
        // channel 255 would give 1 without it.
        value |= std::min<uint32_t>(channels[i] / step, top) << shift;
    }
    return uint16_t(value);
}

bool Renderer::BeginScene()
{
    return mDevice != nullptr && SUCCEEDED(mDevice->BeginScene());
}

bool Renderer::EndScene()
{
    return mDevice != nullptr && SUCCEEDED(mDevice->EndScene());
}

// Runs one frame in a fixed order: restore lost surfaces, draw each active camera or one default
// view, draw the FPS line, call the frame-end callback, then present. False means the frame was
// not started at all, because the renderer is not ready or drawing is suspended.
bool Renderer::RenderFrame()
{
    if (mIsReady == 0 || mDrawingSuspended)
        return false;
    // The counters restart before anything is drawn, so that the FPS line at the end shows the
    // totals of this frame. The frame number advances only when the surfaces could be restored.
    if (RestoreSurfaces()) {
        mTrianglesDrawn = 0;
        mVerticesDrawn = 0;
        mSoftwareTargetsSet = mSoftwareRasteriser != 0;
        if (mSoftwareRasteriser != 0) {
            mTriangleDrawer->SetStateBit16(true);
            mTriangleDrawer->SetStateBit32(true);
        }
        ++mFrameNumber;
    }
    BeginScene();
    // Without cameras the whole scene is drawn once through the main viewport, with the view that
    // DrawScene sets for a null camera.
    if (mCameras.empty()) {
        SetCurrentViewport(mMainViewport.get());
        if (mClearEachFrame != 0)
            ClearViewport();
        DrawScene(nullptr);
    } else {
        for (auto it = mCameras.begin(); it != mCameras.end();) {
            Camera* camera = it->second.get();
            // Deactivating a camera is how it leaves the list: its entry is erased here, at the
            // next frame. erase() returns the following entry, so the loop must not advance again;
            // camera pointers kept elsewhere must allow for this.
            if (camera->mActive == 0) {
                it = mCameras.erase(it);
                continue;
            }
            camera->Prepare();
            camera->Apply(*this);
            ++it;
        }
    }
    // The FPS line comes after the scene is closed and before Flip, so it lies on top of the
    // finished picture in the back buffer.
    EndScene();
    if (mShowFps != 0)
        DrawFpsLine();
    if (mFrameEndCallback != nullptr)
        mFrameEndCallback();
    mSoftwareTargetsSet = false;
    if (mPresentAtFrameEnd != 0)
        Flip();
    return true;
}

// Sets the view first and then calls the scene callback, so the callback can draw with the
// transforms already in place. A null camera means a viewer at the origin with no rotation;
// otherwise mUseOrientation chooses between aiming at a target and using the stored orientation.
void Renderer::DrawScene(Camera* camera)
{
    if (mIsReady == 0)
        return;
    if (camera == nullptr)
        SetCameraTransform(Vector3(0.0f, 0.0f, 0.0f), Quat(0.0f, 0.0f, 0.0f, 1.0f));
    else if (camera->mUseOrientation == 0)
        LookAt(camera->mPosition, camera->mTarget, camera->mUp);
    else
        SetCameraTransform(camera->mPosition, camera->mOrientation);
    if (mSceneDrawCallback != nullptr)
        mSceneDrawCallback(camera);
}

// With clearing switched off this does nothing and still reports success; false means there is no
// viewport to clear or the device refused.
bool Renderer::ClearViewport()
{
    if (mClearEachFrame == 0)
        return true;
    if (mCurrentViewport == nullptr || mCurrentViewport->mViewport == nullptr)
        return false;
    const D3DVIEWPORT2& data = mCurrentViewport->mData;
    // The rectangle holds edges, not sizes: a viewport at x 10 with width 100 gives 10 and 110.
    D3DRECT rect{LONG(data.dwX), LONG(data.dwY), LONG(data.dwX + data.dwWidth), LONG(data.dwY + data.dwHeight)};
    // Depth is cleared along with colour only while z mode is 1 and a depth surface exists,
    // because the device cannot clear a buffer it does not have.
    const DWORD flags =
        D3DCLEAR_TARGET | (mStateCache.GetZMode() == 1 && mZBuffer.mSurface != nullptr ? D3DCLEAR_ZBUFFER : 0);
    return SUCCEEDED(mCurrentViewport->mViewport->Clear(1, &rect, flags));
}

// Clears depth alone and ignores mClearEachFrame, so it can be used in the middle of a frame.
// Unlike ClearViewport it returns false when there is no depth buffer in use.
bool Renderer::ClearZBuffer()
{
    if (mStateCache.GetZMode() != 1 || mCurrentViewport == nullptr || mCurrentViewport->mViewport == nullptr ||
        mZBuffer.mSurface == nullptr)
        return false;
    const D3DVIEWPORT2& data = mCurrentViewport->mData;
    D3DRECT rect{LONG(data.dwX), LONG(data.dwY), LONG(data.dwX + data.dwWidth), LONG(data.dwY + data.dwHeight)};
    return SUCCEEDED(mCurrentViewport->mViewport->Clear(1, &rect, D3DCLEAR_ZBUFFER));
}

// Fullscreen swaps the flip chain; in a window the back buffer is copied to the client area on the
// screen. DDFLIP_WAIT and DDBLT_WAIT make the call wait while the hardware is busy instead of
// failing at once.
bool Renderer::Flip()
{
    if (mIsReady == 0 || mFrontBuffer.mSurface == nullptr || mBackBuffer.mSurface == nullptr)
        return false;
    if (mIsFullscreen != 0) {
        mLastResult = mFrontBuffer.mSurface->Flip(nullptr, DDFLIP_WAIT);
    } else {
        // The copy is not scaled: it takes the smaller of client and render size. A client area of
        // 800 by 600 at (100, 50) with a 640 by 480 render size copies (0, 0, 640, 480) to (100,
        // 50, 740, 530).
        RECT source{0, 0, std::min(mClientWidth, mRenderWidth), std::min(mClientHeight, mRenderHeight)};
        RECT target{mClientX, mClientY, mClientX + source.right, mClientY + source.bottom};
        mLastResult = mFrontBuffer.mSurface->Blt(&target, mBackBuffer.mSurface, &source, DDBLT_WAIT, nullptr);
    }
    // Restore brings back a surface's memory but not its pixels, so both buffers are cleared. This
    // frame is not shown, yet the call reports success since the next one can be.
    if (mLastResult == DDERR_SURFACELOST) {
        mFrontBuffer.mSurface->Restore();
        mBackBuffer.mSurface->Restore();
        try {
            ClearBuffers();
        } catch (const RendererError&) {
            return false;
        }
        return true;
    }
    return SUCCEEDED(mLastResult);
}

// Brings back the screen buffers first and the textures after them. True also covers the usual
// case in which nothing was lost; on the first failure it stops with false, and since surfaces
// still lost keep reporting it, a later call picks them up again.
bool Renderer::RestoreSurfaces()
{
    bool restored = false;
    for (RendererSurface* surface : {&mFrontBuffer, &mBackBuffer, &mZBuffer}) {
        if (surface->mSurface == nullptr || surface->mSurface->IsLost() != DDERR_SURFACELOST)
            continue;
        if (FAILED(surface->mSurface->Restore()))
            return false;
        restored = true;
    }
    // The restored buffers hold undefined pixels, so they are cleared once, after the whole loop,
    // when all of them are usable.
    if (restored) {
        try {
            ClearBuffers();
        } catch (const RendererError&) {
            return false;
        }
    }
    if (mTextureManager == nullptr)
        return true;
    for (int i = 0; i < mTextureManager->GetTextureCount(); ++i) {
        Texture* texture = mTextureManager->GetTextureAt(i);
        IDirectDrawSurface* surface = texture != nullptr ? texture->GetSurface() : nullptr;
        if (surface == nullptr || surface->IsLost() != DDERR_SURFACELOST)
            continue;
        // A texture goes through the manager's reload and not a bare Restore, which would return
        // its memory without its image.
        if (!mTextureManager->ReloadTextureSurface(texture)) {
            gDebugLog << "ReloadTextureSurface() failed for texture " << LogEscapedPath(texture->GetFileName()) << '\n';
            gDebugLog.Flush();
            return false;
        }
    }
    return true;
}

// Copies the sixteen values row by row into the device's type and throws on refusal; the callers
// in this file catch the error and turn it into a false result. Without a device it does nothing,
// so the renderer's own matrices can still be kept up to date.
void Renderer::SetMatrix4(D3DTRANSFORMSTATETYPE state, const Matrix4& matrix)
{
    if (mDevice == nullptr)
        return;
    D3DMATRIX device;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            device.m[r][c] = matrix.m[r * 4 + c];
    mLastResult = mDevice->SetTransform(state, &device);
    if (FAILED(mLastResult))
        ThrowRendererError(__LINE__, __FILE__, "Renderer::SetMatrix4", mLastResult);
}

// Keeps mWorldViewProjection equal to world times view times projection, which the software
// transform and ProjectPoint read. In hardware mode the device gets the matrix at once; in
// software mode it waits until a draw is handed to the device, which calls SendWorldToDevice
// first.
bool Renderer::SetWorldMatrix(const Matrix& matrix)
{
    mWorld = Matrix4(matrix);
    mWorldViewProjection = Multiply(mWorld, mViewProjection);
    // Every model part sets its world; the software drawers never read the device's.
    mDeviceWorldStale = true;
    if (mSoftwareRasteriser != 0)
        return true;
    return SendWorldToDevice();
}

bool Renderer::SendWorldToDevice()
{
    // Nothing to do when the device already holds the current world, so draws may call this each
    // time at no cost.
    if (!mDeviceWorldStale || mDevice == nullptr)
        return true;
    // A world the device refused is not offered again: it is logged once, as it was set.
    mDeviceWorldStale = false;
    try {
        SetMatrix4(D3DTRANSFORMSTATE_WORLD, mWorld);
    } catch (const RendererError& error) {
        LogError("Renderer::SetWorldMatrix() failed during ", error);
        return false;
    }
    return true;
}

// The products are updated before the device is told, so software transforms and ProjectPoint
// follow the new view even if the device refuses it. Keeping mViewProjection apart means a change
// of world costs a single multiplication.
bool Renderer::SetViewMatrix(const Matrix& matrix)
{
    try {
        mView = Matrix4(matrix);
        mViewProjection = Multiply(mView, mProjection);
        mWorldViewProjection = Multiply(mWorld, mViewProjection);
        SetMatrix4(D3DTRANSFORMSTATE_VIEW, mView);
    } catch (const RendererError& error) {
        LogError("Renderer::SetViewMatrix() failed during ", error);
        return false;
    }
    return true;
}

// Scales x and y and puts view depth times t into w, where t is the tangent of half the field of
// view. Dividing by w then narrows the view and maps depth to 0 at the near plane and 1 at the far
// plane. With t = 1, near 1 and far 101, m[10] is 1.01 and m[14] is -1.01: depth 1 gives 0, and
// depth 101 gives 101 / 101 = 1.
void Renderer::BuildProjectionMatrix(Matrix4& out) const
{
    const float t = std::tan(mFieldOfView / 2.0f);
    out = Matrix4();
    out.m[0] = mXScale;
    out.m[5] = -(mAspect * mYSign);
    // The offset is multiplied by depth times t, which the division by w cancels, so the picture
    // shifts by the same amount at every depth.
    out.m[8] = mXOffset * t;
    out.m[9] = mYOffset * t;
    out.m[10] = t * mFar / (mFar - mNear);
    out.m[11] = t;
    out.m[14] = -t * mNear * mFar / (mFar - mNear);
    out.m[15] = 0.0f;
}

// Rebuilds everything that depends on the lens: the matrix, the near-plane corners, the side
// planes and both cached products. It has to run after any change to near, far, field of view,
// aspect, offsets or scales.
bool Renderer::SetProjectionMatrix()
{
    // The depth terms divide by far minus near, so the pair is put in order and the corrected
    // values are stored. Near -5 and far 0.5 become near 1 and far 2.
    if (mNear <= 0.0f)
        mNear = 1.0f;
    if (mFar <= mNear)
        mFar = mNear + 1.0f;
    BuildProjectionMatrix(mProjection);
    const float t = std::tan(mFieldOfView / 2.0f);
    // h is the half-size of the view at the near plane before scaling; the corners are found by
    // solving the projection backwards. With t, near and the scales at 1 and no offsets, x runs
    // from -1 to 1.
    const float h = t * mNear;
    const float x0 = (-1.0f - mXOffset) * h / mXScale, x1 = (1.0f - mXOffset) * h / mXScale;
    const float y0 = (1.0f - mYOffset) * h / (mAspect * mYSign), y1 = (-1.0f - mYOffset) * h / (mAspect * mYSign);
    mFrustumCorners[0] = Vector3(x0, y0, mNear);
    mFrustumCorners[1] = Vector3(x1, y0, mNear);
    mFrustumCorners[2] = Vector3(x1, y1, mNear);
    mFrustumCorners[3] = Vector3(x0, y1, mNear);
    // Each side plane passes through the eye and two neighbouring corners, which is why its
    // distance term is 0; the modulo joins the last corner to the first. For corners (-1, 1, 1)
    // and (1, 1, 1) the normal is (0, -0.707, 0.707), so a point straight ahead has a positive
    // distance.
    for (int i = 0; i < 4; ++i) {
        const Vector3& a = mFrustumCorners[i];
        const Vector3& b = mFrustumCorners[(i + 1) % 4];
        const Vector3 normal = Normalised(Cross(Vector3(b.x - a.x, b.y - a.y, b.z - a.z), a));
        mFrustumPlanes[i][0] = normal.x;
        mFrustumPlanes[i][1] = normal.y;
        mFrustumPlanes[i][2] = normal.z;
        mFrustumPlanes[i][3] = 0.0f;
    }
    mViewProjection = Multiply(mView, mProjection);
    mWorldViewProjection = Multiply(mWorld, mViewProjection);
    try {
        SetMatrix4(D3DTRANSFORMSTATE_PROJECTION, mProjection);
    } catch (const RendererError& error) {
        LogError("Renderer::SetProjectionMatrix() failed during ", error);
        return false;
    }
    return true;
}

// Replaces the view matrix only; mCameraToWorld keeps what SetCameraTransform last put there.
bool Renderer::LookAt(const Vector3& position, const Vector3& target, const Vector3& up)
{
    return SetViewMatrix(Matrix::LookAt(position, target, up));
}

// Builds the camera's placement in the world and inverts it, because the view must move the world
// the opposite way. An unrotated camera at (0, 0, -10) thus sees the world's origin at depth 10.
// Elements 9 to 11 hold the translation.
bool Renderer::SetCameraTransform(const Vector3& position, const Quat& orientation)
{
    mCameraToWorld = Matrix(orientation);
    mCameraToWorld.m[9] = position.x;
    mCameraToWorld.m[10] = position.y;
    mCameraToWorld.m[11] = position.z;
    Matrix inverse;
    // A placement that cannot be inverted gives a view of zeros, so the contents of inverse are
    // not relied on after a failed Invert.
    if (!mCameraToWorld.Invert(inverse))
        inverse = Matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return SetViewMatrix(inverse);
}

// Can move the far plane as well: near 50 with far 10 makes far 51, and it stays there when near
// is lowered again.
void Renderer::SetNearPlane(float value)
{
    mNear = value;
    SetProjectionMatrix();
}

// A value at or below the near plane is not kept: far 5 with near 10 becomes 11.
void Renderer::SetFarPlane(float value)
{
    mFar = value;
    SetProjectionMatrix();
}

// The aspect multiplies the vertical scale alone, so a larger value shows less height and leaves
// the width as it was.
void Renderer::SetAspectRatio(float value)
{
    mAspect = value;
    SetProjectionMatrix();
}

void Renderer::SetFieldOfView(float value)
{
    mFieldOfView = value;
    SetProjectionMatrix();
}

// Turns a point into pixels with the cached product, so the point is taken in the space of the
// current world matrix; for world coordinates that matrix must be the identity. The centre of a
// 640 by 480 target with no viewport comes out as (320, 240).
void Renderer::ProjectPoint(float screen[2], const Viewport* viewport, const Vector3& point) const
{
    const Vector4 p = mWorldViewProjection.TransformVector4(Vector4(point.x, point.y, point.z, 1.0f));
    const float width = viewport != nullptr ? float(viewport->GetWidth()) : float(mRenderWidth);
    const float height = viewport != nullptr ? float(viewport->GetHeight()) : float(mRenderHeight);
    const float x = viewport != nullptr ? float(viewport->GetX()) : 0.0f;
    const float y = viewport != nullptr ? float(viewport->GetY()) : 0.0f;
    // A w of 0 is replaced by 1 to avoid the division. A negative w is divided as usual, so a
    // point behind the viewer still gets coordinates, and callers that care must test for it.
    const float w = p.w != 0.0f ? p.w : 1.0f;
    screen[0] = (p.x / w + 1.0f) * 0.5f * width + x;
    // Clip space has y upwards and the screen downwards, hence the subtraction from 1.
    screen[1] = (1.0f - (p.y / w + 1.0f) * 0.5f) * height + y;
}

// Runs from a pixel back to a view direction at depth 1, then rotates it into the world. The
// result has unit length and no origin: the ray starts at the camera's position, which the caller
// supplies.
void Renderer::GetPickRay(Vector3& direction, const Viewport* viewport, const float screen[2]) const
{
    const float width = viewport != nullptr ? float(viewport->GetWidth()) : float(mRenderWidth);
    const float height = viewport != nullptr ? float(viewport->GetHeight()) : float(mRenderHeight);
    const float x = viewport != nullptr ? float(viewport->GetX()) : 0.0f;
    const float y = viewport != nullptr ? float(viewport->GetY()) : 0.0f;
    const float t = std::tan(mFieldOfView / 2.0f);
    // Adding 0.5 aims at the middle of the pixel. In a 640 wide view the pixel position 319.5
    // gives exactly 0 before the offset is taken away.
    const float dx = ((2.0f * (screen[0] - x + 0.5f) / width - 1.0f) - mXOffset) * t / mXScale;
    const float dy = ((2.0f * (screen[1] - y + 0.5f) / height - 1.0f) - mYOffset) * t / (mAspect * mYSign);
    // The transpose of the view rotation takes a view direction back to the world.
    const float* v = mView.m;
    const Vector3 world(dx * v[0] + dy * v[1] + v[2], dx * v[4] + dy * v[5] + v[6], dx * v[8] + dy * v[9] + v[10]);
    direction = Normalised(world);
}

void Renderer::SetGamma(float gamma)
{
    // Written as a negated test so that NaN is refused along with zero and negative values. A
    // refused gamma leaves both mGamma and the ramp as they were.
    if (!(gamma > 0.0f)) {
        gDebugLog << "Renderer::SetGamma() refused gamma " << gamma << '\n';
        gDebugLog.Flush();
        return;
    }
    mGamma = gamma;
    const float step = 1.0f / 255.0f;
    for (int i = 0; i < 256; ++i) {
        // Raises the level, as a fraction of 255, to 1 / gamma, so a gamma above 1 brightens the
        // middle tones. At gamma 2, level 64 becomes 127.75 and is cut to 127.
        const float value = std::pow(float(i) * step, 1.0f / gamma) * 255.0f;
        mGammaRamp[i] = uint8_t(std::clamp(int(value), 0, 255));
    }
}

// Binds a texture for the device and, in software mode, for the triangle drawer too. A zero handle
// or disabled textures switch texturing off, which counts as success; mCurrentTexture changes only
// after the device has accepted the new state.
bool Renderer::SetTexture(D3DTEXTUREHANDLE handle, IDirectDrawSurface* surface)
{
    // Cleared before anything can fail, so that the drawer does not keep the former texture.
    // BeginSoftwareDraw treats a drawer without texels as an untextured draw.
    if (mSoftwareRasteriser != 0)
        mTriangleDrawer->ClearTexture();
    if (mDevice == nullptr)
        return false;
    if (mTexturesEnabled != 0 && handle != 0) {
        // A refused texture is the caller's to notice: the device failure is not logged.
        if (FAILED(mDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle)))
            return false;
        mCurrentTexture = handle;
        if (mSoftwareRasteriser != 0 && surface != nullptr) {
            DDSURFACEDESC description;
            if (SUCCEEDED(surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr))) {
                LockedSurface texels{description.lpSurface, description.lPitch, description.dwWidth,
                                     description.dwHeight};
                mTriangleDrawer->SetTexture(texels);
                surface->Unlock(description.lpSurface);
            }
            // The key value is static, hence common to all triangle drawers; this is why
            // untextured draws save it and put it back.
            DDCOLORKEY key;
            if (SUCCEEDED(surface->GetColorKey(DDCKEY_SRCBLT, &key)))
                TriangleDrawer::SetKeyValue(uint16_t(key.dwColorSpaceLowValue & 0xFFFF));
        }
        return true;
    }
    if (FAILED(mDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0)))
        return false;
    mCurrentTexture = 0;
    return true;
}

bool Renderer::SetTexture(Texture* texture)
{
    if (texture == nullptr)
        return SetTexture(D3DTEXTUREHANDLE(0), nullptr);
    return SetTexture(texture->GetTextureHandle(), texture->GetSurface());
}

// Sets the material's light state, then its texture if materials are allowed to choose it.
// mCurrentMaterial is updated last, so after a false result it still names the earlier material.
bool Renderer::SetMaterial(Material* material)
{
    if (mDevice == nullptr || material == nullptr)
        return false;
    if (FAILED(mDevice->SetLightState(D3DLIGHTSTATE_MATERIAL, material->GetHandle())))
        return false;
    // The device draws a solid-colour material untextured, in its vertices' colours; the software
    // path does the same rather than copy the texel of the material's own colour.
    Texture* texture = material->mSolidColor && mSoftwareRasteriser != 0 ? nullptr : material->mTexture;
    if (mMaterialSetsTexture != 0 && !SetTexture(texture))
        return false;
    mCurrentMaterial = material;
    return true;
}

// Locks the buffers and prepares drawer and clipper for a run of software triangles. After true
// the caller must call EndSoftwareDraw once; after false nothing is left locked and
// EndSoftwareDraw must not be called.
bool Renderer::BeginSoftwareDraw()
{
    if (mBackBuffer.mSurface == nullptr || mCurrentViewport == nullptr)
        return false;
    // The device clears and blits the buffers between draws, so they are locked only while drawing.
    DDSURFACEDESC colour;
    if (FAILED(mBackBuffer.mSurface->Lock(nullptr, &colour, DDLOCK_WAIT, nullptr)))
        return false;
    LockedSurface colourTarget{colour.lpSurface, colour.lPitch, colour.dwWidth, colour.dwHeight};
    LockedSurface depthTarget;
    DDSURFACEDESC depth;
    // Depth is optional: without a depth surface, or if its lock fails, the drawer gets an empty
    // depth target.
    const bool hasDepth =
        mZBuffer.mSurface != nullptr && SUCCEEDED(mZBuffer.mSurface->Lock(nullptr, &depth, DDLOCK_WAIT, nullptr));
    if (hasDepth)
        depthTarget = LockedSurface{depth.lpSurface, depth.lPitch, depth.dwWidth, depth.dwHeight};
    if (!mTriangleDrawer->SetTargets(colourTarget, depthTarget)) {
        if (hasDepth)
            mZBuffer.mSurface->Unlock(depth.lpSurface);
        mBackBuffer.mSurface->Unlock(colour.lpSurface);
        return false;
    }
    const D3DVIEWPORT2& data = mCurrentViewport->mData;
    mPolygonClipper->SetViewport(data.dwX, data.dwY, data.dwWidth, data.dwHeight);
    // Every drawer samples a texture: an untextured draw samples one texel that ClipTriangle colours.
    mPlainTexture = mTriangleDrawer->GetTexels() == nullptr;
    if (mPlainTexture) {
        // The plain texel has to be packed in the format of the surface just locked, so the flag
        // is reset to make the first triangle compute it afresh. The key is saved because
        // ColourPlainTexel overwrites it.
        mTargetFormat = colour.ddpfPixelFormat;
        mPlainTexelSet = false;
        mSavedKeyValue = TriangleDrawer::GetKeyValue();
        mTriangleDrawer->SetTexture(LockedSurface{&mPlainTexel, sizeof(mPlainTexel), 1, 1});
    }
    return true;
}

// Undoes BeginSoftwareDraw, with the drawer letting go of the targets before their memory is
// unlocked. Removing the plain texel from the drawer matters as well: left in place, the next
// untextured draw would take it for a real texture.
void Renderer::EndSoftwareDraw()
{
    if (mPlainTexture) {
        mTriangleDrawer->ClearTexture();
        TriangleDrawer::SetKeyValue(mSavedKeyValue);
        mPlainTexture = false;
    }
    mTriangleDrawer->ReleaseTargets();
    if (mZBuffer.mSurface != nullptr)
        mZBuffer.mSurface->Unlock(nullptr);
    mBackBuffer.mSurface->Unlock(nullptr);
}

// Fills mScratch with clip-space copies, leaving the caller's vertices untouched, and returns its
// start. In the copies rhw holds w itself, not its reciprocal. The pointer is good until the next
// call, which overwrites or moves the buffer. It reads mCurrentViewport, so BeginSoftwareDraw must
// have succeeded first.
const Vertex* Renderer::PrepareVertices(D3DVERTEXTYPE vertexType, const void* vertices, DWORD count)
{
    if (vertices == nullptr || count == 0)
        return nullptr;
    // Never more than the caller gave; the buffer grows when a call brings more than it holds.
    if (mScratch.size() < std::max<size_t>(count, kTransformBufferSize))
        mScratch.resize(std::max<size_t>(count, kTransformBufferSize));
    const auto* in = static_cast<const Vertex*>(vertices);
    // These vertices are already in pixels, so the projection is undone for the clipper to do
    // again. In a 640 wide viewport at 0, x 480 with rhw 0.5 gives w 2 and (480 / 320 - 1) * 2 =
    // 1; dividing by w and scaling returns 480.
    if (vertexType == D3DVT_TLVERTEX) {
        const D3DVIEWPORT2& data = mCurrentViewport->mData;
        const float s = 2.0f / float(data.dwWidth);
        for (DWORD i = 0; i < count; ++i) {
            Vertex v = in[i];
            const float w = v.rhw != 0.0f ? 1.0f / v.rhw : 1.0f;
            v.x = ((in[i].x - float(data.dwX)) * s - 1.0f) * w;
            // The y step uses the width's scale times mAspect, so it returns to the same row when
            // mAspect is the viewport's width over its height.
            v.y = -((mAspect * (in[i].y - float(data.dwY)) * s - 1.0f) * w);
            v.z = in[i].z * w;
            v.rhw = w;
            mScratch[i] = v;
        }
    } else {
        const Matrix4& m = mWorldViewProjection;
        for (DWORD i = 0; i < count; ++i) {
            Vertex v = in[i];
            const Vector4 p = m.TransformVector4(Vector4(in[i].x, in[i].y, in[i].z, 1.0f));
            v.x = p.x;
            v.y = p.y;
            v.z = p.z;
            v.rhw = p.w;
            mScratch[i] = v;
        }
    }
    return mScratch.data();
}

// Gives the single texel of an untextured draw its colour, and must run before the triangle is
// drawn.
void Renderer::ColourPlainTexel(const Vertex& first)
{
    // Copy drawers write the texel as it is: the first vertex's colour, as flat shading takes it.
    // Gouraud drawers scale it by the vertex colours: white.
    const uint32_t colour = (mTriangleDrawer->GetStateMask() & kDrawGouraud) != 0 ? 0xFFFFFFFFu : first.diffuse;
    // Neighbouring triangles often share a colour, so packing is skipped when it has not changed.
    // Alpha is left out of the comparison because the packed pixel has none.
    if (mPlainTexelSet && (colour & 0x00FFFFFFu) == mPlainColour)
        return;
    mPlainColour = colour & 0x00FFFFFFu;
    mPlainTexelSet = true;
    mPlainTexel = PackPixel(mTargetFormat, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
    // The colour key is a texture's: it must never hide an untextured pixel.
    TriangleDrawer::SetKeyValue(uint16_t(mPlainTexel ^ 1u));
}

// The numbers are positions in the list last given to SetClipperVertices. The first corner settles
// the flat colour, so reordering corners can change the colour as well as the facing.
void Renderer::ClipListed(DWORD a, DWORD b, DWORD c)
{
    if (mPlainTexture)
        ColourPlainTexel(mClipperList[a]);
    mPolygonClipper->ClipListed(a, b, c);
}

// Keeps the pointer and makes no copy in mClipperList, so the array must stay in place until the
// draws from it are done. Listing anything new ends the life of a shared list, which
// DrawListedQuads checks.
void Renderer::SetClipperVertices(const Vertex* prepared, DWORD count)
{
    mListedShared = false;
    mClipperList = prepared;
    mPolygonClipper->SetVertices(prepared, count);
}

// Transforms each vertex once and stores it several times with different texture coordinates, for
// meshes whose corners share positions but not coordinates. Copy k of vertex i is entry i * copies
// + k: with 4 copies, vertex 3 with coordinates 2 is entry 14. World, view and viewport must be
// set before this call, since later changes do not reach the stored positions.
bool Renderer::ListVertices(const Vertex* vertices, DWORD count, const float (*uv)[2], DWORD copies)
{
    mListedShared = false;
    // The division tests that count times copies fits in 32 bits before it is multiplied, because
    // the clipper takes a 32-bit count.
    if (mDevice == nullptr || mSoftwareRasteriser == 0 || mCurrentViewport == nullptr || vertices == nullptr ||
        count == 0 || uv == nullptr || copies == 0 || count > 0xFFFFFFFFu / copies)
        return false;
    // The buffer keeps its size between frames: no allocation once the largest list was seen.
    const size_t entries = size_t(count) * copies;
    if (mShared.size() < entries)
        mShared.resize(entries);
    const Matrix4& m = mWorldViewProjection;
    for (DWORD i = 0; i < count; ++i) {
        // As PrepareVertices turns an untransformed vertex into clip space.
        Vertex v = vertices[i];
        const Vector4 p = m.TransformVector4(Vector4(vertices[i].x, vertices[i].y, vertices[i].z, 1.0f));
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        v.rhw = p.w;
        Vertex* out = &mShared[size_t(i) * copies];
        for (DWORD k = 0; k < copies; ++k) {
            out[k] = v;
            out[k].SetUV(uv[k][0], uv[k][1]);
        }
    }
    // Projected into the viewport the draws will have, as BeginSoftwareDraw sets it.
    const D3DVIEWPORT2& data = mCurrentViewport->mData;
    mPolygonClipper->SetViewport(data.dwX, data.dwY, data.dwWidth, data.dwHeight);
    SetClipperVertices(mShared.data(), DWORD(entries));
    // Has to follow SetClipperVertices, which clears the flag.
    mListedShared = true;
    return true;
}

// Draws quads from the list that ListVertices built. The four corners go round the quad and are
// split along the line from first to third: 0, 1, 2 and 0, 2, 3.
HRESULT Renderer::DrawListedQuads(const uint32_t* corners, DWORD quadCount)
{
    if (mDevice == nullptr)
        return D3DERR_INVALID_DEVICE;
    // Another software draw in between takes over the clipper and clears the flag, so the list
    // must then be built again with ListVertices.
    if (!mListedShared || mClipperList != mShared.data() || corners == nullptr)
        return E_INVALIDARG;
    if (quadCount == 0)
        return D3D_OK;
    if (mPreDrawHook != nullptr)
        mPreDrawHook(mShared.data(), quadCount * 4);
    if (BeginSoftwareDraw()) {
        // The clipper refuses corners past the list.
        for (DWORD q = 0; q < quadCount; ++q) {
            const uint32_t* c = corners + size_t(q) * 4;
            ClipListed(c[0], c[1], c[2]);
            ClipListed(c[0], c[2], c[3]);
        }
        EndSoftwareDraw();
    }
    mVerticesDrawn += quadCount * 4;
    mTrianglesDrawn += quadCount * 2;
    if (mPostDrawHook != nullptr)
        mPostDrawHook(mShared.data(), quadCount * 4);
    return D3D_OK;
}

// The quick path for a mesh that needs no clipping. All vertices are tested before the first
// triangle is drawn, so false means nothing was drawn and the caller can clip the whole mesh
// without drawing parts twice.
bool Renderer::DrawInsideView(DWORD count, const WORD* indices, DWORD indexCount)
{
    // The clipper's own tests and projection, in the same float steps: a vertex inside every
    // plane passes its stages unchanged, and a corner inside the target is not clamped.
    const float targetWidth = float(mTriangleDrawer->GetWidth());
    const float targetHeight = float(mTriangleDrawer->GetHeight());
    if (targetWidth == 0.0f)
        return false;
    const D3DVIEWPORT2& data = mCurrentViewport->mData;
    const float width = float(data.dwWidth);
    const float height = float(data.dwHeight);
    const float left = float(data.dwX);
    const float top = float(data.dwY);
    if (mScreen.size() < mScratch.size())
        mScreen.resize(mScratch.size());
    for (DWORD i = 0; i < count; ++i) {
        const Vertex& in = mScratch[i];
        const float w = in.rhw;
        // Inside means x and y between -w and w and z between 0 and w. A negative w cannot satisfy
        // this, so anything behind the viewer is sent to the clipper.
        if (w == 0.0f || in.x < -w || in.x > w || in.y < -w || in.y > w || in.z < 0.0f || in.z > w)
            return false;
        Vertex& out = mScreen[i];
        out = in;
        // From here on rhw is the true reciprocal again. With w 2, x 1 and a 640 wide viewport at
        // 0, sx is (0.5 + 1) * 0.5 = 0.75 and the pixel is 480.
        const float q = 1.0f / w;
        float sx = (q * in.x + 1.0f) * 0.5f;
        // Rounding in the reciprocal can push a vertex on the right edge slightly past 1.
        if (sx > 1.0f)
            sx = 1.0f;
        out.x = sx * width + left;
        const float sy = 1.0f - (q * in.y + 1.0f) * 0.5f;
        out.y = sy * height + top;
        out.z = q * in.z;
        out.rhw = q;
        if (out.x > targetWidth || out.x < 0.0f || out.y > targetHeight || out.y < 0.0f)
            return false;
    }
    for (DWORD i = 0; i + 2 < indexCount; i += 3) {
        const Vertex& p = mScreen[indices[i]];
        const Vertex& q = mScreen[indices[i + 1]];
        const Vertex& r = mScreen[indices[i + 2]];
        // Twice the signed area on the screen, where y grows downwards. Corners (0, 0), (10, 0),
        // (0, 10) give -100 and are drawn; the reverse order gives 100 and is skipped.
        const float s = (q.x - p.x) * (q.y + p.y) + (r.x - q.x) * (r.y + q.y) + (p.x - r.x) * (r.y + p.y);
        if (!(s < 0.0f))
            continue; // facing away, or no area
        // Only a drawn triangle needs its texel: every one sets it before it draws.
        if (mPlainTexture)
            ColourPlainTexel(p);
        mTriangleDrawer->DrawTriangle(&p, &q, &r);
    }
    return true;
}

// Works on what PrepareVertices last put in mScratch, between BeginSoftwareDraw and
// EndSoftwareDraw. The shared list is dropped here as well because the quick path returns without
// reaching SetClipperVertices. The indices must already be known to lie below count.
void Renderer::DrawPrepared(DWORD count, const WORD* indices, DWORD indexCount)
{
    // Small meshes and sprites mostly lie wholly in view: no plane stage, no copies, no clamps.
    mListedShared = false;
    if (DrawInsideView(count, indices, indexCount))
        return;
    SetClipperVertices(mScratch.data(), count);
    for (DWORD i = 0; i + 2 < indexCount; i += 3)
        ClipListed(indices[i], indices[i + 1], indices[i + 2]);
}

// Triangles go to the software drawer in software mode; points, lines and everything in hardware
// mode go to the device. Both hooks run even when the arguments are refused, so they stay paired.
HRESULT Renderer::DrawPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices, DWORD count,
                                DWORD flags)
{
    if (mDevice == nullptr)
        return D3DERR_INVALID_DEVICE;
    if (mPreDrawHook != nullptr)
        mPreDrawHook(vertices, count);
    HRESULT result = D3D_OK;
    const bool triangles = type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN;
    if (mSoftwareRasteriser == 0 || !triangles) {
        // In software mode SetWorldMatrix did not tell the device, so the pending world must be
        // sent before the device draws.
        SendWorldToDevice();
        result = mDevice->DrawPrimitive(type, vertexType, vertices, count, flags);
    } else if (count < 3 || (type == D3DPT_TRIANGLELIST && count % 3 != 0) || vertices == nullptr) {
        result = E_INVALIDARG;
    } else if (BeginSoftwareDraw()) {
        // Strips and fans share vertices between triangles: each is projected once.
        SetClipperVertices(PrepareVertices(vertexType, vertices, count), count);
        if (type == D3DPT_TRIANGLELIST) {
            for (DWORD i = 0; i + 2 < count; i += 3)
                ClipListed(i, i + 1, i + 2);
        } else if (type == D3DPT_TRIANGLESTRIP) {
            for (DWORD i = 0; i + 2 < count; ++i) {
                // Each odd triangle of a strip has its last two corners swapped, otherwise it
                // would face away and be skipped. Five vertices give (0, 1, 2), (1, 3, 2), (2, 3,
                // 4); the first corner stays first and so keeps the flat colour.
                if (i % 2 == 0)
                    ClipListed(i, i + 1, i + 2);
                else
                    ClipListed(i, i + 2, i + 1);
            }
        } else {
            // All triangles of a fan share vertex 0: four vertices give (0, 1, 2) and (0, 2, 3).
            for (DWORD i = 1; i + 1 < count; ++i)
                ClipListed(0, i, i + 1);
        }
        EndSoftwareDraw();
    }
    if (SUCCEEDED(result)) {
        mVerticesDrawn += count;
        // Nine vertices count as 3 triangles in a list but as 7 in a strip or fan.
        if (triangles)
            mTrianglesDrawn += type == D3DPT_TRIANGLELIST ? count / 3 : (count >= 2 ? count - 2 : 0);
    }
    if (mPostDrawHook != nullptr)
        mPostDrawHook(vertices, count);
    return result;
}

// The indexed form of DrawPrimitive, with the same pairing of hooks. The software path takes
// triangle lists only; other types, strips and fans included, are left to the device.
HRESULT Renderer::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, D3DVERTEXTYPE vertexType, void* vertices,
                                       DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags)
{
    if (mDevice == nullptr)
        return D3DERR_INVALID_DEVICE;
    if (mPreDrawHook != nullptr)
        mPreDrawHook(vertices, vertexCount);
    HRESULT result = D3D_OK;
    if (mSoftwareRasteriser == 0 || type != D3DPT_TRIANGLELIST) {
        SendWorldToDevice();
        result = mDevice->DrawIndexedPrimitive(type, vertexType, vertices, vertexCount, indices, indexCount, flags);
    } else if (vertices == nullptr || indices == nullptr || indexCount < 3 || indexCount % 3 != 0 || vertexCount == 0) {
        result = E_INVALIDARG;
    } else {
        // All indices are checked before anything is locked, because DrawInsideView uses them to
        // address the vertex buffer directly. One bad index refuses the whole draw.
        for (DWORD i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount)
                result = E_INVALIDARG;
        if (SUCCEEDED(result) && BeginSoftwareDraw()) {
            // A mesh's vertices serve several triangles each: each is projected once.
            PrepareVertices(vertexType, vertices, vertexCount);
            DrawPrepared(vertexCount, indices, indexCount);
            EndSoftwareDraw();
        }
    }
    if (SUCCEEDED(result)) {
        mVerticesDrawn += vertexCount;
        if (type == D3DPT_TRIANGLELIST)
            mTrianglesDrawn += indexCount / 3;
    }
    if (mPostDrawHook != nullptr)
        mPostDrawHook(vertices, vertexCount);
    return result;
}

// Draws a run of quads that share one material but each have their own world. Corners are in strip
// order, so the triangles are 0, 1, 2 and 1, 3, 2, unlike the round order of DrawListedQuads. An
// empty run succeeds without touching any state; otherwise the world is the identity afterwards,
// also when the material fails.
bool Renderer::DrawQuads(Material* material, const Quad* quads, size_t count, bool dither)
{
    static WORD kQuadIndices[6] = {0, 1, 2, 1, 3, 2};
    if (quads == nullptr || count == 0)
        return true;
    // A world the device refuses is logged by SetWorldMatrix; the quad is drawn all the same.
    SetWorldMatrix(quads[0].world);
    if (!SetMaterial(material)) {
        SetWorldMatrix(Matrix());
        return false;
    }
    // Switched off again after the run and not put back to an earlier value, so callers must not
    // count on dithering staying on.
    if (dither)
        mStateCache.SetDitherEnable(1);
    bool ok = true;
    if (mSoftwareRasteriser == 0) {
        // The device takes each quad as a draw of its own.
        for (size_t i = 0; i < count; ++i) {
            if (i > 0)
                SetWorldMatrix(quads[i].world);
            Vertex* corners = const_cast<Vertex*>(quads[i].corners);
            if (FAILED(DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, corners, 4, kQuadIndices, 6, 0)))
                ok = false;
        }
    } else {
        // One lock for the run; each quad's world goes to the software transform alone (the device
        // draws none of them).
        const bool locked = BeginSoftwareDraw();
        for (size_t i = 0; i < count; ++i) {
            Vertex* corners = const_cast<Vertex*>(quads[i].corners);
            if (mPreDrawHook != nullptr)
                mPreDrawHook(corners, 4);
            if (i > 0) {
                // Sets the world without SetWorldMatrix and leaves the device out. The reset at
                // the end goes through SetWorldMatrix, which marks the device's copy stale, so a
                // later device draw receives the right matrix.
                mWorld = Matrix4(quads[i].world);
                mWorldViewProjection = Multiply(mWorld, mViewProjection);
            }
            if (locked) {
                PrepareVertices(D3DVT_LVERTEX, corners, 4);
                DrawPrepared(4, kQuadIndices, 6);
            }
            mVerticesDrawn += 4;
            mTrianglesDrawn += 2;
            if (mPostDrawHook != nullptr)
                mPostDrawHook(corners, 4);
        }
        if (locked)
            EndSoftwareDraw();
    }
    if (dither)
        mStateCache.SetDitherEnable(0);
    SetWorldMatrix(Matrix());
    return ok;
}

// Stores a line of text for the next DrawPendingText, which shows it once; text that should stay
// must be set again for each drawing. A null text is stored as an empty one.
void Renderer::SetText(const char* text, int line, uint32_t colour)
{
    // The limit also bounds the table, which grows to the highest line used: at most 1001 entries.
    if (line < 0 || line > 1000) {
        gDebugLog << "Renderer::SetText() refused line " << line << '\n';
        gDebugLog.Flush();
        return;
    }
    if (mTextLines.size() <= size_t(line))
        mTextLines.resize(size_t(line) + 1);
    TextLine& entry = mTextLines[size_t(line)];
    if (entry.x < 0) {
        entry.x = 4;
        entry.y = line * 12 + 16;
    }
    entry.text = text != nullptr ? text : "";
    entry.colour = colour;
    entry.pending = 1;
}

// Moves a line without marking it for drawing; it may be called before the line has any text.
void Renderer::SetTextPosition(int line, int x, int y)
{
    if (line < 0 || line > 1000) {
        gDebugLog << "Renderer::SetTextPosition() refused line " << line << '\n';
        gDebugLog.Flush();
        return;
    }
    if (mTextLines.size() <= size_t(line))
        mTextLines.resize(size_t(line) + 1);
    mTextLines[size_t(line)].x = x;
    mTextLines[size_t(line)].y = y;
}

// Gives an empty string, not null, for a line that does not exist. The pointer belongs to the
// stored line, so it should not be kept across a later SetText.
const char* Renderer::GetText(int line) const
{
    if (line < 0 || size_t(line) >= mTextLines.size() || mTextLines[size_t(line)].text.GetText() == nullptr)
        return "";
    return mTextLines[size_t(line)].text.GetText();
}

// Clears the mark even if DrawText found no font named Default, so the text does not pile up for
// later frames.
void Renderer::DrawPendingText()
{
    for (TextLine& entry : mTextLines) {
        if (entry.pending == 0)
            continue;
        DrawText(entry.text.GetText(), entry.x, entry.y, "Default", nullptr, entry.colour);
        entry.pending = 0;
    }
}

// Draws at once, on the given surface or, for null, on the back buffer through a temporary
// Surface. An unknown font, or a null or empty text, is passed over silently.
void Renderer::DrawText(const char* text, int x, int y, const char* fontName, Surface* surface, uint32_t colour)
{
    Font* font = FindFont(fontName);
    if (font == nullptr || text == nullptr || text[0] == '\0')
        return;
    if (surface != nullptr) {
        font->DrawString(text, x, y, surface, colour);
        return;
    }
    Surface back;
    if (GetBackBufferSurface(back))
        font->DrawString(text, x, y, &back, colour);
}

// Takes ownership of the font straight away, so it is deleted even when the name is null. A font
// of the same name is replaced and destroyed, which invalidates pointers FindFont gave out for it;
// a null font just removes the name.
void Renderer::AddFont(const char* name, Font* font)
{
    std::unique_ptr<Font> owned(font);
    if (name == nullptr)
        return;
    mFonts.remove_if([name](const auto& entry) { return std::strcmp(NameOf(entry.first), name) == 0; });
    if (owned != nullptr)
        mFonts.emplace_back(String(name), std::move(owned));
}

// Names are compared with case. The list keeps ownership, so the caller must not delete the
// result.
Font* Renderer::FindFont(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (auto& [key, font] : mFonts)
        if (std::strcmp(NameOf(key), name) == 0)
            return font.get();
    return nullptr;
}

bool Renderer::GetBackBufferSurface(Surface& surface)
{
    if (mBackBuffer.mSurface == nullptr)
        return false;
    // The reference is added before the pointer is handed over, so the one the renderer holds for
    // itself stays its own.
    mBackBuffer.mSurface->AddRef();
    surface.SetDevice(&mSurfaceDevice);
    return surface.Adopt(mBackBuffer.mSurface);
}

void Renderer::UpdateFps()
{
    // The rate is an average over mFpsFrames calls, so the shown value changes once per group of
    // frames.
    if (++mFpsCounter < mFpsFrames)
        return;
    const uint32_t now = GetTickCount();
    // Unsigned subtraction stays correct when the tick counter wraps round to 0.
    const uint32_t elapsed = now - mLastFpsTick;
    // No time passed (a driven clock, or a very fast burst): keep the last value.
    if (elapsed != 0) {
        // With 30 frames in 500 milliseconds this gives 60. The product is formed in 64 bits so
        // that a large frame count cannot overflow it.
        mLastFps = uint32_t(uint64_t(mFpsFrames) * 1000u / elapsed);
        mLastFpsTick = now;
        mFpsCounter = 0;
    }
}

// Also does the counting through UpdateFps, so frames drawn while the line is hidden do not count
// towards the rate.
void Renderer::DrawFpsLine()
{
    UpdateFps();
    char line[64];
    std::snprintf(line, sizeof(line), "FPS: %02d (%d,%d)", int(mLastFps), int(mTrianglesDrawn), int(mVerticesDrawn));
    DrawText(line, mFpsX, mFpsY, "Default", nullptr, 0xFFFFFF);
}

// Saves the back buffer, which must not be locked at that moment, so not between BeginSoftwareDraw
// and EndSoftwareDraw.
bool Renderer::SaveScreenshot(const char* fileName)
{
    return SaveSurfaceToBitmap(mBackBuffer.mSurface, fileName);
}

// Builds a complete 24-bit bitmap in memory, releases the surface and only then opens the file, so
// the lock is not held while the disk is busy. Each way out after the lock unlocks the surface
// once.
bool SaveSurfaceToBitmap(IDirectDrawSurface* surface, const char* fileName)
{
    if (surface == nullptr) {
        DebugLogLine("renderer: SaveSurfaceToBitmap passed a null surface");
        return false;
    }
    if (fileName == nullptr)
        return false;
    DDSURFACEDESC description;
    if (FAILED(surface->Lock(nullptr, &description, DDLOCK_WAIT, nullptr))) {
        DebugLogLine("renderer: SaveSurfaceToBitmap could not lock the surface");
        return false;
    }
    const DDPIXELFORMAT& format = description.ddpfPixelFormat;
    if ((format.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) != 0 || format.dwRGBBitCount != 16) {
        surface->Unlock(description.lpSurface);
        DebugLogLine("renderer: SaveSurfaceToBitmap can only save 16-bit RGB surfaces");
        return false;
    }
    const uint32_t width = description.dwWidth, height = description.dwHeight;
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    const uint32_t rowSize = ((width * 24 + 31) / 32) * 4;
    const uint32_t imageSize = rowSize * height;
    std::vector<uint8_t> out;
    // The pixels begin after 54 bytes of headers, 14 for the file and 40 for the image. The order
    // and width of the writes that follow are the layout itself, so none may be moved.
    out.reserve(54 + imageSize);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, 54 + imageSize);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, width);
    PutU32(out, height);
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0);
    PutU32(out, imageSize);
    PutU32(out, 4740);
    PutU32(out, 4740);
    PutU32(out, 0);
    PutU32(out, 0);
    // Blue comes first because a 24-bit bitmap stores each pixel as blue, green, red.
    const DWORD masks[3] = {format.dwBBitMask, format.dwGBitMask, format.dwRBitMask};
    int shifts[3];
    uint32_t scales[3];
    for (int i = 0; i < 3; ++i) {
        shifts[i] = TrailingZeros(masks[i]);
        const uint32_t top = masks[i] >> shifts[i];
        // Whole-number scaling keeps the steps even but does not quite reach 255: a full 5-bit
        // channel becomes 31 * 8 = 248 and a full 6-bit one 63 * 4 = 252.
        scales[i] = top != 0 ? 255u / top : 0u;
    }
    const auto* base = static_cast<const uint8_t*>(description.lpSurface);
    for (uint32_t row = 0; row < height; ++row) {
        // A positive height in the header means the bottom row is stored first, so rows are read
        // from last to first. They are found by pitch, since a surface row can be longer than its
        // pixels.
        const auto* pixels =
            reinterpret_cast<const uint16_t*>(base + size_t(height - 1 - row) * size_t(description.lPitch));
        for (uint32_t x = 0; x < width; ++x)
            for (int i = 0; i < 3; ++i)
                out.push_back(uint8_t(((pixels[x] & masks[i]) >> shifts[i]) * scales[i]));
        for (uint32_t pad = width * 3; pad < rowSize; ++pad)
            out.push_back(0);
    }
    surface->Unlock(description.lpSurface);
    // As every file the game writes: a link, pipe or device at the name is refused, never followed
    // or waited on.
    std::FILE* file = platform::OpenForWriteNoFollow(fileName);
    if (file == nullptr) {
        gDebugLog << "Unable to open file [" << LogEscapedPath(fileName) << "]" << '\n';
        gDebugLog.Flush();
        return false;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose comes first in the test so that the file is closed after a failed write too. Its own
    // result counts, as buffered data may fail to reach the disk only then.
    if (std::fclose(file) != 0 || !written) {
        gDebugLog << "An error occurred writing file " << LogEscapedPath(fileName) << '\n';
        gDebugLog.Flush();
        return false;
    }
    return true;
}

// Packs for the global renderer's back buffer, so a pixel value must be computed again if that
// format changes.
uint16_t RGBToPixel(uint8_t red, uint8_t green, uint8_t blue)
{
    return PackPixel(gRenderer.mBackBuffer.mDescription.ddpfPixelFormat, red, green, blue);
}

// Steps along the longer axis, both ends included, and joins neighbouring pixels of a row into one
// fill. From (0, 0) to (5, 2) there are 5 steps with y at 0, 0, 1, 1, 2, 2, hence three fills of
// two pixels.
bool DrawLine16(const POINT& from, const POINT& to, uint16_t colour, IDirectDrawSurface* surface)
{
    if (surface == nullptr)
        return false;
    DDSURFACEDESC description;
    if (FAILED(surface->GetSurfaceDesc(&description)))
        return false;
    // Written, never read: each run of the line's pixels along a row is a fill, which a device that
    // draws the surface elsewhere does there.
    DDBLTFX fx;
    fx.dwSize = sizeof fx;
    fx.dwFillColor = colour;
    bool drawn = true;
    RECT run{};
    const auto fill = [&] {
        // The blit stands before drawn in the expression so that later runs are still filled after
        // one has failed, while the result stays false.
        if (run.right > run.left)
            drawn = SUCCEEDED(surface->Blt(&run, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx)) && drawn;
        run = RECT{};
    };
    const long dx = long(to.x) - long(from.x), dy = long(to.y) - long(from.y);
    const long steps = std::max(std::labs(dx), std::labs(dy));
    for (long i = 0; i <= steps; ++i) {
        // When both ends are the same there are no steps; t is then 0 and one pixel is drawn.
        const float t = steps != 0 ? float(i) / float(steps) : 0.0f;
        const long x = std::lround(float(from.x) + float(dx) * t);
        const long y = std::lround(float(from.y) + float(dy) * t);
        // Pixels off the surface are skipped one by one, so the rest of the line keeps exactly the
        // shape it would have unclipped. A line wholly outside draws nothing and returns true.
        if (x < 0 || y < 0 || x >= long(description.dwWidth) || y >= long(description.dwHeight))
            continue;
        const bool onRow = run.right > run.left && y == run.top;
        if (onRow && x >= run.left && x < run.right)
            continue;
        // A run grows to the right or to the left, because the line may go in either direction.
        // Any other pixel, such as one on a new row, ends the run and starts another.
        if (onRow && x == run.right)
            run.right = LONG(x + 1);
        else if (onRow && x == run.left - 1)
            run.left = LONG(x);
        else {
            fill();
            run = RECT{LONG(x), LONG(y), LONG(x + 1), LONG(y + 1)};
        }
    }
    // The last run is still waiting when the loop ends; without this call the end of the line
    // would be missing.
    fill();
    return drawn;
}
