#include "app/Display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "app/Cursor.h"
#include "app/GameApp.h"
#include "app/GameCursorHost.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/MessageList.h"
#include "core/PathManager.h"
#include "core/MathConstants.h"
#include "platform/Files.h"
#include "platform/GdiText.h"
#include "platform/GuidBytes.h"
#include "screens/HeadingDial.h"
#include "screens/StrategicView.h"
#include "common/renderer/Camera.h"
#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Font.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "core/FileName.h"
#include "core/DebugLog.h"
#include "screens/UIManager.h"

namespace {

const char* const kSearchFolders[] = {
    ".\\Bitmaps\\Shell",
    ".\\Models\\Vehicle Textures",
    ".\\Models\\Structures",
    ".\\Bitmaps\\Interface",
    ".\\Bitmaps\\Interface\\ForceStructure",
    ".\\Bitmaps",
    ".\\Bitmaps\\SpecialFX",
    ".\\Bitmaps\\StratView",
    ".\\Scenarios",
    ".\\Bitmaps\\Portraits",
    ".\\Bitmaps\\VehicleIcons",
};

} // namespace

Display::Display(int requestedWidth, int requestedHeight, int settingsWidth, int settingsHeight, bool software,
                 bool fullScreen)
    : mTextList(std::make_unique<MessageList>()), mHeadingDial(std::make_unique<HeadingDial>()),
      mSoftware(software ? 1 : 0), mFullScreen(fullScreen ? 1 : 0), mRequestedWidth(requestedWidth),
      mRequestedHeight(requestedHeight), mSettingsWidth(settingsWidth), mSettingsHeight(settingsHeight),
      mCurrentWidth(requestedWidth), mCurrentHeight(requestedHeight)
{
    // The list wraps at the width of the view it is drawn over, measuring in the font its lines
    // are drawn in; the renderer draws each line where the list places it.
    mTextList->SetScreenWidthFunction([] { return gGameApp.GetScreenWidth(); });
    mTextList->SetTextWidthFunction([](const char* text) {
        const Font* font = gRenderer.FindFont(kTextFontName);
        return font != nullptr ? font->GetStringWidth(text) : 0;
    });
    mTextList->SetTextSink([](const String& text, int line, uint32_t colour, int x, int y) {
        gRenderer.SetText(text.GetText(), line, colour);
        gRenderer.SetTextPosition(line, x, y);
    });
}

Display::~Display()
{
    mCursor.reset();
    mUIManager.reset();
    gRenderer.Release();
    // The folders were named from this run's working folder: a later display names its own.
    if (FileSearchPath* searchPath = gRenderer.GetSearchPath(); searchPath != nullptr)
        searchPath->Clear();
    if (mWindow != nullptr && IsWindow(mWindow))
        DestroyWindow(mWindow);
}

bool Display::Initialize(HINSTANCE instance, int showCommand)
{
    if (!InitializeWindow(instance, showCommand)) {
        gDebugLog << "InitializeWindow() failed." << '\n';
        gDebugLog.Flush();
        return false;
    }
    for (const char* folder : kSearchFolders)
        AddSearchPath(folder);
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

void Display::AddSearchPath(const char* folder)
{
    if (FileSearchPath* searchPath = gRenderer.GetSearchPath(); searchPath != nullptr)
        searchPath->AddDirectory(folder);
}

bool Display::InitializeWindow(HINSTANCE instance, int showCommand)
{
    // Windowed: a title bar with the system menu and a minimise box, no sizing border.
    const DWORD style = mFullScreen != 0 ? WS_POPUP : (WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    const int x = mFullScreen != 0 ? 0 : 100;
    const int y = mFullScreen != 0 ? 0 : 100;
    mWindow = CreateWindowExA(0, "Quendril", "Quendril", style, x, y, mCurrentWidth, mCurrentHeight, nullptr, nullptr,
                              instance, nullptr);
    if (mWindow == nullptr) {
        const DWORD error = GetLastError();
        gDebugLog << "CreateWindow() failed with error = " << error << "(0x" << std::hex << error << std::dec << ")"
                  << '\n';
        gDebugLog.Flush();
        return false;
    }
    ShowWindow(mWindow, showCommand);
    if (mFullScreen != 0)
        ShowCursor(FALSE);
    return true;
}

namespace {

// The main camera is made anew with every device: its viewport belongs to the device.
uint8_t DeviceCreated(int width, int height)
{
    Viewport* viewport = gRenderer.CreateViewport(0, 0, width, height);
    if (viewport == nullptr)
        return 0;
    auto camera = std::make_unique<Camera>();
    camera->Init(viewport, "Main Camera");
    camera->mFieldOfView = 60.0f * kRadiansPerDegree;
    camera->mAspectRatio = 4.0f / 3.0f;
    camera->mFarPlane = 1000.0f;
    // A rebuilt device keeps drawing what the last camera drew.
    camera->mCallback = gRenderer.GetCameraCallback();
    Camera* terrain = camera.get();
    gRenderer.AddCamera(Display::kMainCameraKey, camera.release());
    gRenderer.SetCurrentViewport(viewport);
    if (Material* background = gRenderer.GetColorMaterial(Color(0, 0, 0, 255)))
        viewport->SetBackgroundMaterial(background->GetHandle());
    gGameApp.OnDeviceCreated(terrain, width, height);
    return 1;
}

// The renderer deletes its cameras with the device: the application must let go of its link first.
uint8_t DeviceDestroyed()
{
    gGameApp.OnDeviceDestroyed();
    return 1;
}

// What the player is told when the interface's text face cannot be made: the file, and what mends it
// (no device chosen in the chooser would). Empty when the face opens: the fault lies elsewhere.
std::string TextFaceFailure(const char* faceName, int weight)
{
    LOGFONTA request{};
    std::strncpy(request.lfFaceName, faceName, LF_FACESIZE - 1);
    request.lfHeight = -11;
    request.lfWeight = weight;
    if (HFONT font = CreateFontIndirectA(&request)) {
        DeleteObject(font);
        return std::string();
    }
    const std::string file = platform::gdi::Face::FileFor(request);
    const std::string path = platform::gdi::Face::PathFor(request);
    if (path.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return "Quendril could not find its text face " + (path.empty() ? file : path) +
               ". Install the Debian package fonts-liberation, or name a folder that holds " + file +
               " in QUENDRIL_FONT_DIR.";
    return "Quendril could not read its text face " + path +
           ": the file is damaged or cannot be read. Replace it with a good copy (Debian package fonts-liberation).";
}

// One line naming the renderer and display device of this run, so that the choice written into
// the settings (by the device chooser or by hand) is seen to take effect.
void LogRendererMode(bool software, bool fullScreen, int width, int height)
{
    gDebugLog << "Display: ";
    if (software) {
        gDebugLog << "software renderer";
    } else if (gRenderer.mUsePrimaryDisplay != 0) {
        gDebugLog << "hardware renderer on the primary display";
    } else if (gRenderer.mUseDisplayDeviceGuid != 0) {
        const GUID& guid = gRenderer.mDisplayDeviceGuid;
        char text[48];
        std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(guid.data1),
                      unsigned(guid.data2), unsigned(guid.data3), guid.data4[0], guid.data4[1], guid.data4[2],
                      guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
        gDebugLog << "hardware renderer on display device " << text;
    } else {
        gDebugLog << "hardware renderer on the first suitable display device";
    }
    gDebugLog << " at " << width << "x" << height << (fullScreen ? ", full screen" : ", in a window") << '\n';
    gDebugLog.Flush();
}

} // namespace

bool Display::InitializeRenderer(bool useSettingsSize)
{
    const GameSettings* settings = gGameApp.mSettings.get();
    gRenderer.mSystemMemorySurfaces = mSoftware;
    gRenderer.mSoftwareRasteriser = mSoftware;
    if (settings != nullptr) {
        gRenderer.mUsePrimaryDisplay = settings->mUsePrimaryDisplay != 0 ? 1 : 0;
        gRenderer.mUseDisplayDeviceGuid = settings->mUseDisplayDeviceGuid != 0 ? 1 : 0;
        static_assert(GameSettings::kGuidSize == 16);
        gRenderer.mDisplayDeviceGuid = GuidFromBytes(settings->mDisplayDeviceGuid);
    }
    if (!gRenderer.Initialize(mSoftware != 0 ? Renderer::kSoftwareFlags : 0, mWindow, DeviceCreated, DeviceDestroyed))
        return false;
    const int width = useSettingsSize ? mSettingsWidth : mRequestedWidth;
    const int height = useSettingsSize ? mSettingsHeight : mRequestedHeight;
    if (!StartMode(width, height) || !SetUpDevice())
        return false;
    // Yellow on a magenta key; texts choose their own colours when drawn.
    auto font = std::make_unique<Font>(kTextFace);
    if (!font->Create(8, 65535, 16711935, true, kTextWeight, false, false)) {
        if (const std::string face = TextFaceFailure(kTextFace, kTextWeight); !face.empty()) {
            // The same words as the box, the face's file as standard error names it.
            gDebugLog << LogEscaped(face) << '\n';
            gDebugLog.Flush();
            gGameApp.SetStartFailure(String(face.c_str()));
        }
        return false;
    }
    gRenderer.AddFont(kTextFontName, font.release());
    // The description file is optional: without it every image takes the defaults.
    gRenderer.LoadMaterialFile("Quendril.CXP");
    return true;
}

bool Display::StartMode(int width, int height)
{
    const bool started = mFullScreen != 0 ? gRenderer.Fullscreen(width, height, 16) : gRenderer.Window(width, height);
    if (!started)
        return false;
    mCurrentWidth = width;
    mCurrentHeight = height;
    LogRendererMode(mSoftware != 0, mFullScreen != 0, width, height);
    return true;
}

bool Display::SetUpDevice()
{
    const GameSettings* settings = gGameApp.mSettings.get();
    gRenderer.mUseImageCache = 1;
    gRenderer.mCacheBesideSource = 1;
    const DDPIXELFORMAT& format = gRenderer.mBackBuffer.mDescription.ddpfPixelFormat;
    const bool fiveFiveFive = TriangleDrawer::IsRgb555Format(format.dwRBitMask, format.dwGBitMask);
    gRenderer.GetTriangleDrawer()->SetStateBit128(fiveFiveFive);
    gRenderer.mFiveFiveFive = fiveFiveFive ? 1 : 0;
    bool formatSet = false;
    if (mSoftware == 0) {
        for (int formatClass = 1; formatClass <= 3 && !formatSet; ++formatClass)
            formatSet = gRenderer.SetTextureFormat(formatClass);
    } else {
        formatSet = gRenderer.SetTextureFormat(gRenderer.mFiveFiveFive != 0 ? 3 : 2);
    }
    if (!formatSet)
        return false;
    uint32_t total = 0, free = 0;
    if (gRenderer.GetAvailableVideoMemory(total, free, 0) && gRenderer.mCurrentDriver != nullptr &&
        gRenderer.mCurrentDriver->mIsHardware != 0) {
        if (free < 524288)
            gRenderer.mTextureSizeDivisor = 16;
        else if (free < 1048576)
            gRenderer.mTextureSizeDivisor = 8;
        else if (free < 2097152)
            gRenderer.mTextureSizeDivisor = 4;
        else if (free < 4194304)
            gRenderer.mTextureSizeDivisor = 2;
    }
    const bool hardware = mSoftware == 0;
    RenderStateCache& states = gRenderer.mStateCache;
    gRenderer.BeginScene();
    states.SetCullMode(1);
    states.SetShadeMode(0);
    states.SetSpecularEnable(1);
    if (hardware) {
        states.SetTextureFilter(1);
        states.SetDitherEnable(0);
    }
    states.SetTexturePerspective(hardware ? 1 : 0);
    if (hardware || gRenderer.mSoftwareGouraud != 0)
        states.SetShadeMode(1);
    states.SetZMode(1);
    states.SetZFunc(3);
    gRenderer.EndScene();
    gRenderer.mShowFps = 0;
    gRenderer.SetFarPlane(1000.0f);
    gRenderer.SetNearPlane(1.0f);
    gRenderer.SetFieldOfView(60.0f * kPi / 180.0f);
    gRenderer.SetAspectRatio(4.0f / 3.0f);
    if (settings != nullptr)
        gRenderer.SetGamma(settings->mGamma);
    gRenderer.mFpsX = 4;
    gRenderer.mFpsY = 4;
    // The forces' colours in this device's pixel format.
    gRenderer.mSideColors.Build(format);
    return true;
}

bool Display::PostInitialize()
{
    // The pointer's images belong to this device: a reset made a new one.
    if (mCursorHost == nullptr)
        mCursorHost = std::make_unique<GameCursorHost>(this);
    mCursor = std::make_unique<Cursor>(mCursorHost.get());
    ResetCursor();
    // The dial's sprites are made anew from this device's images.
    if (mHeadingDial != nullptr)
        mHeadingDial->ReloadImages();
    ResetUI();
    return mUIManager != nullptr;
}

bool Display::Reset(bool inGame)
{
    const CameraCallback camera = gRenderer.GetCameraCallback();
    const FrameEndCallback frameEnd = gRenderer.GetFrameEndCallback();
    // The map view's materials and the font bitmaps belong to the device that goes now: the view
    // would otherwise draw with freed materials, or release a new one made at the same address.
    if (gGameApp.mStrategicView != nullptr)
        gGameApp.mStrategicView->Reset();
    if (gGameApp.mFontManager != nullptr)
        gGameApp.mFontManager->ReleaseAll();
    mCursor.reset();
    mUIManager.reset();
    if (!gRenderer.Release()) {
        gDebugLog << "DISPLAY: Could not reset the renderer" << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (!InitializeRenderer(inGame)) {
        FallBackTo640x480();
        if (!gRenderer.Release()) {
            gDebugLog << "DISPLAY: Could not reset the renderer" << '\n';
            gDebugLog.Flush();
            return false;
        }
        if (!InitializeRenderer(false)) {
            gDebugLog << "We are sorry, but we are unable to initialize the renderer at 640x480x16 either\n";
            gDebugLog.Flush();
            return false;
        }
    }
    gRenderer.SetCameraCallback(camera);
    if (Camera* terrain = gRenderer.FindCamera(kMainCameraKey); terrain != nullptr)
        terrain->mCallback = camera;
    gRenderer.SetFrameEndCallback(frameEnd);
    return PostInitialize();
}

bool Display::ChangeSize(bool inGame)
{
    const int width = inGame ? mSettingsWidth : mRequestedWidth;
    const int height = inGame ? mSettingsHeight : mRequestedHeight;
    if (!gRenderer.IsReady())
        return false;
    if (width != mCurrentWidth || height != mCurrentHeight) {
        // The mode change keeps the renderer's resource managers and reloads their textures and
        // surfaces on the new device; the cameras and viewports are made anew by the callbacks.
        if (!StartMode(width, height) || !SetUpDevice()) {
            FallBackTo640x480();
            if (!StartMode(640, 480) || !SetUpDevice()) {
                gDebugLog << "We are sorry, but we are unable to initialize the renderer at 640x480x16 either\n";
                gDebugLog.Flush();
                return false;
            }
        }
    }
    // The pointer's save-under holds pixels of the old buffers, and the interface was laid out for
    // the old size.
    return PostInitialize();
}

void Display::FallBackTo640x480()
{
    gDebugLog << "We are sorry, but we are unable to initialize the renderer at " << mSettingsWidth << "x"
              << mSettingsHeight << "x16" << '\n';
    gDebugLog.Flush();
    mSettingsWidth = 640;
    mSettingsHeight = 480;
    if (GameSettings* settings = gGameApp.mSettings.get(); settings != nullptr) {
        settings->mScreenWidth = 640;
        settings->mScreenHeight = 480;
    }
    mRequestedWidth = 640;
    mRequestedHeight = 480;
}

std::string Display::NextScreenShotName()
{
    char name[64];
    for (int index = 0; index < Renderer::kScreenshotSlots - 1; ++index) {
        std::snprintf(name, sizeof(name), "TollamerScreenShot%d.BMP", index);
        if (!FileName(name).Exists())
            return name;
    }
    std::snprintf(name, sizeof(name), "TollamerScreenShot%d.BMP", Renderer::kScreenshotSlots - 1);
    return name;
}

bool Display::SaveScreenShot()
{
    return gRenderer.SaveScreenshot(NextScreenShotName().c_str());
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
    mUIManager->SetWindow(mWindow);
    // "Stringtable" lines name files in the language's text folder.
    const GameApp& app = gGameApp;
    if (app.mPathManager != nullptr && app.mLanguageManager != nullptr && app.mSettings != nullptr)
        mUIManager->SetFolder(
            (app.mPathManager->GetLanguageFolder(*app.mLanguageManager, app.mSettings->mLanguage) + "\\").GetText());
}

void Display::SetCursor(std::unique_ptr<Cursor> cursor)
{
    mCursor = std::move(cursor);
}

void Display::ResetCursor()
{
    if (mCursor == nullptr)
        return;
    // Edge scrolling belongs to the battle, and follows the player's choice there.
    const bool battle = gGameApp.GetState() == GameApp::kStateGame;
    // Full screen, the pointer stays on the game's display while a battle runs, where edge scrolling
    // follows it; in the menus it may leave for another display.
    if (mFullScreen != 0 && mWindow != nullptr) {
        RECT client;
        GetClientRect(mWindow, &client);
        ClipCursor(battle ? &client : nullptr);
    }
    if (battle) {
        mCursor->SetEdgeMode(gGameApp.mSettings == nullptr || gGameApp.mSettings->mUseEdgeBumping != 0);
        return;
    }
    mCursor->SetEdgeMode(false);
    mCursor->SetShape(Cursor::kShapeDefault);
}

void Display::DrawCursor(Surface* target)
{
    if (mCursor != nullptr && mCursorShown != 0)
        mCursor->Draw(mWindow, target);
}

void Display::DrawCursorBackground(Surface* target)
{
    if (mCursor != nullptr)
        mCursor->RestoreBackground(target);
}
