#include "app/Display.h"

#include <mutex>

#include "app/Cursor.h"
#include "app/GameApp.h"
#include "app/MessageList.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/MultimediaTimer.h"
#include "screens/UIManager.h"

Display::Display(int requestedWidth, int requestedHeight, int settingsWidth, int settingsHeight, bool software,
                 bool fullScreen)
    : mTextList(std::make_unique<MessageList>()), mSoftware(software ? 1 : 0), mFullScreen(fullScreen ? 1 : 0),
      mRequestedWidth(requestedWidth), mRequestedHeight(requestedHeight), mSettingsWidth(settingsWidth),
      mSettingsHeight(settingsHeight), mCurrentWidth(requestedWidth), mCurrentHeight(requestedHeight)
{
}

Display::~Display()
{
    mUIManager.reset();
    gRenderer.Release();
    if (mWindow != nullptr && IsWindow(mWindow))
        DestroyWindow(mWindow);
}

bool Display::Initialize(HINSTANCE instance, int showCommand)
{
    if (sFailNextInitialize) {
        sFailNextInitialize = false;
        return false;
    }
    if (!InitializeWindow(instance, showCommand)) {
        gDebugLog << "InitializeWindow() failed." << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (!InitializeRenderer(false)) {
        gDebugLog << "InitializeRenderer() failed." << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (!PostInitialize()) {
        gDebugLog << "PostInitialize() failed." << '\n';
        gDebugLog.Flush();
        return false;
    }
    return true;
}

bool Display::InitializeWindow(HINSTANCE instance, int showCommand)
{
    const DWORD style = mFullScreen != 0 ? WS_POPUP : (WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
    const int x = mFullScreen != 0 ? 0 : 100;
    const int y = mFullScreen != 0 ? 0 : 100;
    mWindow = CreateWindowExA(0, "Quendril", "Quendril", style, x, y, mCurrentWidth, mCurrentHeight, nullptr,
                              nullptr, instance, nullptr);
    if (mWindow == nullptr) {
        const DWORD error = GetLastError();
        gDebugLog << "CreateWindow() failed with error = " << error << "(0x" << std::hex << error << std::dec
                  << ")" << '\n';
        gDebugLog.Flush();
        return false;
    }
    ShowWindow(mWindow, showCommand);
    if (mFullScreen != 0)
        ShowCursor(FALSE);
    return true;
}

bool Display::InitializeRenderer(bool useSettingsSize)
{
    if (useSettingsSize) {
        mCurrentWidth = mSettingsWidth;
        mCurrentHeight = mSettingsHeight;
    }
    if (!gRenderer.Initialize(mSoftware != 0 ? Renderer::kSoftwareFlags : 0, mWindow))
        return false;
    bool started = mFullScreen != 0 ? gRenderer.Fullscreen(mCurrentWidth, mCurrentHeight, 16)
                                    : gRenderer.Window(mCurrentWidth, mCurrentHeight);
    if (!started && (mCurrentWidth != 640 || mCurrentHeight != 480)) {
        // The chosen size failed: fall back to the size every device has.
        mCurrentWidth = 640;
        mCurrentHeight = 480;
        started = mFullScreen != 0 ? gRenderer.Fullscreen(640, 480, 16) : gRenderer.Window(640, 480);
    }
    if (!started)
        return false;
    gGameApp.OnDeviceCreated(mCurrentWidth, mCurrentHeight);
    return true;
}

bool Display::PostInitialize()
{
    ResetUI();
    return mUIManager != nullptr;
}

bool Display::Reset(bool)
{
    ++mResets;
    if (MultimediaTimer::GetActive() != nullptr)
        ++mResetsWithTimerRunning;
    const CameraCallback camera = gRenderer.GetCameraCallback();
    const FrameEndCallback frameEnd = gRenderer.GetFrameEndCallback();
    gRenderer.Release();
    if (!InitializeRenderer(false))
        return false;
    gRenderer.SetCameraCallback(camera);
    gRenderer.SetFrameEndCallback(frameEnd);
    ResetUI();
    return true;
}

void Display::ResetUI()
{
    mUIManager = std::make_unique<UIManager>();
    if (!mUIManager->Init()) {
        gDebugLog << "Display::ResetUI() Unable to initialize UIManager" << '\n';
        gDebugLog.Flush();
        mUIManager.reset();
        return;
    }
    mUIManager->mWindow = mWindow;
}

void Display::ResetCursor()
{
    if (mCursor != nullptr && gGameApp.GetState() != GameApp::kStateGame)
        mCursor->SetShape(Cursor::kShapeDefault);
}
