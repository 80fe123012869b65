#include "common/renderer/Renderer.h"

#include <algorithm>

Renderer& Renderer::Get()
{
    static Renderer renderer;
    return renderer;
}

bool Renderer::Initialize(int flags, HWND window)
{
    if (window == nullptr)
        return false;
    mWindow = window;
    mSoftware = flags == kSoftwareFlags;
    return true;
}

bool Renderer::CreateBuffers(int width, int height)
{
    if (mWindow == nullptr || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return false;
    std::lock_guard<std::mutex> lock(mSurfaceMutex);
    mFrontBuffer = std::make_unique<Surface>(width, height);
    mBackBuffer = std::make_unique<Surface>(width, height);
    mViewportWidth = width;
    mViewportHeight = height;
    return true;
}

bool Renderer::Window(int width, int height)
{
    mIsFullscreenDevice = false;
    return CreateBuffers(width, height);
}

bool Renderer::Fullscreen(int width, int height, int)
{
    if (!CreateBuffers(width, height))
        return false;
    mIsFullscreenDevice = true;
    return true;
}

bool Renderer::Release()
{
    std::lock_guard<std::mutex> lock(mSurfaceMutex);
    ++mReleaseCount;
    mFrontBuffer.reset();
    mBackBuffer.reset();
    mIsFullscreenDevice = false;
    mViewportWidth = 0;
    mViewportHeight = 0;
    mWindow = nullptr;
    mCameraCallback = nullptr;
    mFrameEndCallback = nullptr;
    return true;
}

bool Renderer::RestoreSurfaces()
{
    ++mRestoreCount;
    return true;
}

bool Renderer::HandleWindowMessage(bool& handled, LRESULT& result, HWND, UINT message, WPARAM, LPARAM)
{
    handled = false;
    result = 0;
    if (mMessageFilter)
        return mMessageFilter(handled, result, message);
    return true;
}

bool Renderer::RenderFrame()
{
    if (mWindow == nullptr || mDrawingSuspended)
        return false;
    Camera camera;
    if (mCameraCallback != nullptr)
        mCameraCallback(&camera);
    if (mFrameEndCallback != nullptr)
        mFrameEndCallback();
    ++mFramesDrawn;
    return true;
}

bool Renderer::ClearViewport()
{
    return HasCurrentViewport();
}

Surface* Renderer::GetSurface(const char*, int)
{
    // No image readers yet: every image is missing.
    return nullptr;
}

void Renderer::SetViewportSize(int width, int height)
{
    mViewportWidth = std::max(0, width);
    mViewportHeight = std::max(0, height);
}
