// The process-wide renderer: device, buffers, frame drawing and the frame callbacks.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "common/renderer/Camera.h"
#include "common/renderer/Surface.h"
#include "platform/Window.h"

using FrameEndCallback = void (*)();

// Only what the application framework needs so far: a device in memory, its two buffers and the
// per-frame callbacks. Drawing itself comes with the rendering subsystem.
class Renderer {
public:
    static constexpr int kSoftwareFlags = 7;

    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    static Renderer& Get();

    bool Initialize(int flags, HWND window);
    bool Window(int width, int height);
    bool Fullscreen(int width, int height, int bitDepth);
    // Releases every device object and gives the desktop its display mode back.
    bool Release();
    bool RestoreSurfaces();

    // Offered every window message first; false only after a failure it cannot recover from.
    bool HandleWindowMessage(bool& handled, LRESULT& result, HWND window, UINT message, WPARAM wParam,
                             LPARAM lParam);
    // Lets a caller answer or refuse window messages before the renderer does (console, tests).
    std::function<bool(bool& handled, LRESULT& result, UINT message)> mMessageFilter;

    bool RenderFrame();
    bool ClearViewport();
    void SetCameraCallback(CameraCallback callback) { mCameraCallback = callback; }
    CameraCallback GetCameraCallback() const { return mCameraCallback; }
    void SetFrameEndCallback(FrameEndCallback callback) { mFrameEndCallback = callback; }
    FrameEndCallback GetFrameEndCallback() const { return mFrameEndCallback; }
    void SetAspectRatio(float ratio) { mAspectRatio = ratio; }

    // A surface for a named image, or null when it cannot be loaded.
    Surface* GetSurface(const char* imageName, int flag);
    Surface* GetFrontBuffer() { return mFrontBuffer.get(); }
    Surface* GetBackBuffer() { return mBackBuffer.get(); }
    // Held by whoever touches the buffers from another thread, and by every device change.
    std::mutex& GetSurfaceMutex() { return mSurfaceMutex; }

    bool HasCurrentViewport() const { return mViewportWidth > 0 && mViewportHeight > 0; }
    int GetViewportWidth() const { return mViewportWidth; }
    int GetViewportHeight() const { return mViewportHeight; }
    void SetViewportSize(int width, int height);

    bool IsInitialized() const { return mWindow != nullptr; }
    // Set while a full-screen device owns the display.
    bool mIsFullscreenDevice = false;
    bool mDrawingSuspended = false;
    // The current device can draw the nearest model level of detail.
    bool mAllowsNearestDetail = true;
    int mFramesDrawn = 0;
    int mReleaseCount = 0;
    int mRestoreCount = 0;

private:
    bool CreateBuffers(int width, int height);

    HWND mWindow = nullptr;
    bool mSoftware = false;
    float mAspectRatio = 1.0f;
    int mViewportWidth = 0;
    int mViewportHeight = 0;
    CameraCallback mCameraCallback = nullptr;
    FrameEndCallback mFrameEndCallback = nullptr;
    std::unique_ptr<Surface> mFrontBuffer;
    std::unique_ptr<Surface> mBackBuffer;
    std::mutex mSurfaceMutex;
};

inline Renderer& gRenderer = Renderer::Get();
