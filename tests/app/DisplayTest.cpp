// The display: falling back to 640x480 when the device refuses the chosen size, and screenshots.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/Display.h"
#include "core/GameSettings.h"
#include "core/MessageList.h"
#include "AppTestSupport.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "platform/DirectDraw.h"
#include "platform/WindowExtras.h"
#include "tests/support/CallRecorder.h"
#include "screens/StrategicView.h"
#include "session/RulesEngine.h"

namespace {

namespace fs = std::filesystem;

// Adds two things to AppTest: clearing of injected platform failures, and helpers that write files
// by relative name, which therefore land in the current folder where the application looks for
// them.
class DisplayTest : public AppTest {
protected:
    // A failed ASSERT leaves a test before its own clean-up lines, but TearDown still runs.
    // Clearing here, ahead of the base class, keeps leftover refusals out of the base clean-up and
    // the next test.
    void TearDown() override
    {
        platform::ClearInjectedFailures();
        AppTest::TearDown();
    }

    // Leaves exactly 3 bytes, which the screenshot test later uses to tell an untouched file from
    // a real picture. The temporary stream closes at the end of the statement, so the file is
    // complete on return.
    static void Touch(const std::string& name) { std::ofstream(name) << "old"; }

    // Replaces the whole settings file, so it has to run before StartApp, which loads the size
    // from it.
    static void WriteScreenSize(int width, int height)
    {
        std::ofstream("Quendril.ini") << "[Quendril]\r\nScreenWidth=" << width << "\r\nScreenHeight=" << height
                                      << "\r\n";
    }
};

TEST_F(DisplayTest, ARefusedSizeFallsBackTo640x480AndIsWrittenBack)
{
    struct Case {
        const char* name;
        const char* commandLine;
        int width, height;
        // With 1 the chosen size fails and 640x480 then succeeds; with 2 both fail and the reset
        // returns false. The full-screen row needs 0 because the mode itself does not exist.
        int refusals; // surface creations the device refuses
        bool resets;
    };
    const Case cases[] = {
        {"full screen, no such mode", "", 1280, 1024, 0, true},
        {"window, no video memory", "window", 1024, 768, 1, true},
        {"window, 640x480 refused too", "window", 1024, 768, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        // Without this, an apology logged by the previous row could satisfy the checks of this
        // one.
        mLog.clear();
        WriteScreenSize(c.width, c.height);
        StartApp(c.commandLine);
        ASSERT_NE(gGameApp.mDisplay, nullptr);
        EXPECT_EQ(gGameApp.mDisplay->GetWidth(), 640); // start-up uses the requested size
        // Injected after start-up, so that start-up creates its own surfaces undisturbed and the
        // count begins with the reset.
        if (c.refusals > 0)
            platform::InjectFailure("DirectDraw::CreateSurface", DDERR_OUTOFVIDEOMEMORY, 0, c.refusals);
        EXPECT_EQ(gGameApp.ResetDisplay(true), c.resets);
        const std::string failed = "We are sorry, but we are unable to initialize the renderer at " +
                                   std::to_string(c.width) + "x" + std::to_string(c.height) + "x16";
        EXPECT_TRUE(Logged(failed));
        // The second apology must appear exactly when the reset fails, so one comparison covers
        // its presence and its absence.
        EXPECT_EQ(Logged("We are sorry, but we are unable to initialize the renderer at 640x480x16 either"), !c.resets);
        // Checked for the failing row too: the settings go to 640x480 even if that size is refused
        // as well.
        EXPECT_EQ(gGameApp.mSettings->mScreenWidth, 640);
        EXPECT_EQ(gGameApp.mSettings->mScreenHeight, 480);
        if (c.resets) {
            EXPECT_EQ(gGameApp.mDisplay->GetWidth(), 640);
            EXPECT_EQ(gGameApp.mDisplay->GetHeight(), 480);
            EXPECT_EQ(gRenderer.mRenderWidth, 640);
            EXPECT_TRUE(gRenderer.IsReady());
        }
        // Any refusals not yet used up must not reach the shutdown or the next row's start-up.
        platform::ClearInjectedFailures();
        gGameApp.Shutdown(); // writes the settings file
        // Built after Shutdown has written the file, so it shows what a later start would read and
        // not the values of the live settings object.
        GameSettings stored(nullptr);
        EXPECT_EQ(stored.mScreenWidth, 640);
        EXPECT_EQ(stored.mScreenHeight, 480);
    }
}

TEST_F(DisplayTest, ASizeTheDeviceTakesIsKept)
{
    WriteScreenSize(800, 600);
    StartApp("");
    ASSERT_TRUE(gGameApp.ResetDisplay(true));
    EXPECT_EQ(gGameApp.mDisplay->GetWidth(), 800);
    EXPECT_EQ(gRenderer.mRenderWidth, 800);
    EXPECT_EQ(gGameApp.mSettings->mScreenWidth, 800);
    // The shared beginning of both apologies, so neither may have been logged.
    EXPECT_FALSE(Logged("We are sorry"));
}

// The window's client area is the frame at every size the display switches to, windowed and full
// screen, by a reset or a change of mode, there and back: the pointer's points in it are the
// frame's.
TEST_F(DisplayTest, TheClientAreaIsTheFrameAfterEverySwitchOfSize)
{
    for (const char* commandLine : {"window", "", "software"}) {
        SCOPED_TRACE(commandLine);
        ResetWorld();
        WriteScreenSize(800, 600);
        StartApp(commandLine);
        // Fetched once and used after all four switches, so the test also requires the window to
        // survive a device reset.
        HWND window = gGameApp.GetMainWindow();
        ASSERT_NE(window, nullptr);
        // An ASSERT inside the lambda leaves the lambda alone; the test goes on with the next
        // switch.
        auto expectClient = [&](int width, int height) {
            EXPECT_EQ(gGameApp.mDisplay->GetWidth(), width);
            RECT client;
            ASSERT_TRUE(GetClientRect(window, &client));
            EXPECT_EQ(client.right - client.left, width);
            EXPECT_EQ(client.bottom - client.top, height);
        };
        expectClient(640, 480);
        // True selects the size from the settings, 800x600, and false the shell's 640x480.
        // ResetDisplay below takes its argument the same way, so both routes are walked up and
        // back down.
        ASSERT_TRUE(gGameApp.mDisplay->ChangeSize(true));
        expectClient(800, 600);
        ASSERT_TRUE(gGameApp.mDisplay->ChangeSize(false));
        expectClient(640, 480);
        ASSERT_TRUE(gGameApp.ResetDisplay(true));
        expectClient(800, 600);
        ASSERT_TRUE(gGameApp.ResetDisplay(false));
        expectClient(640, 480);
        gGameApp.Shutdown();
    }
}

// Windowed the game has a title bar with the system menu and a minimise box, 100 pixels from the
// display's corner, and nothing to size it by; full screen a pop-up at the corner.
TEST_F(DisplayTest, TheWindowHasATitleBarAndNoSizingBorder)
{
    struct Case {
        const char* commandLine;
        DWORD style;
        int x, y;
    };
    for (const Case& c :
         {Case{"window", WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 100, 100}, Case{"", WS_POPUP, 0, 0}}) {
        SCOPED_TRACE(c.commandLine);
        ResetWorld();
        StartApp(c.commandLine);
        HWND window = gGameApp.GetMainWindow();
        ASSERT_NE(window, nullptr);
        // The whole style word is compared, so an extra bit such as WS_THICKFRAME or
        // WS_MAXIMIZEBOX fails the test. The cast is needed because GetWindowLongA returns a
        // signed value and WS_POPUP is the top bit.
        EXPECT_EQ(DWORD(GetWindowLongA(window, GWL_STYLE)), c.style);
        platform::WindowGeometry geometry;
        ASSERT_TRUE(platform::GetWindowGeometry(window, &geometry));
        EXPECT_EQ(geometry.x, c.x);
        EXPECT_EQ(geometry.y, c.y);
        gGameApp.Shutdown();
    }
}

TEST_F(DisplayTest, TheTextListWrapsAtTheWidthOfTheView)
{
    StartApp();
    MessageList* list = gGameApp.mDisplay->GetTextList();
    // The fonts are not there yet: every character is 10 pixels wide.
    list->SetTextWidthFunction([](const char* text) { return int(std::strlen(text)) * 10; });
    struct Case {
        int viewWidth; // 0: the display's mode as started
        size_t firstPart;
    };
    // A part fits while 10 + 10 x its characters stays below the width.
    for (const Case& c : {Case{0, 62}, Case{300, 28}, Case{500, 48}}) {
        SCOPED_TRACE(c.viewWidth);
        if (c.viewWidth > 0)
            gRenderer.SetViewportSize(c.viewWidth, 200);
        list->Clear();
        // The text has no spaces, so there is no word boundary to break at and the width decides.
        list->AddLine(std::string(100, 'x').c_str(), 0, 1);
        EXPECT_EQ(std::strlen(list->GetLine(0).GetText()), c.firstPart);
    }
}

TEST_F(DisplayTest, ScreenshotsTakeTheFirstFreeIndexAndReuseTheLast)
{
    struct Case {
        const char* name;
        std::set<int> existing;
        int expected;
    };
    // Both "0 to 28" and "all 30" expect index 29, for different reasons: in the first it is the
    // free slot, in the second no slot is free and the last is taken again.
    std::set<int> upTo27, upTo28, all;
    for (int i = 0; i < Renderer::kScreenshotSlots; ++i) {
        all.insert(i);
        if (i < 29)
            upTo28.insert(i);
        if (i < 28)
            upTo27.insert(i);
    }
    const Case cases[] = {
        {"none", {}, 0}, {"a gap", {0, 1, 3}, 2}, {"0 to 27", upTo27, 28}, {"0 to 28", upTo28, 29}, {"all 30", all, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the pictures of the previous row; rfind with position 0 tests whether the name
        // starts with the prefix.
        for (const auto& entry : fs::directory_iterator(mFolder))
            if (entry.path().filename().string().rfind("TollamerScreenShot", 0) == 0)
                fs::remove(entry.path());
        for (int index : c.existing)
            Touch("TollamerScreenShot" + std::to_string(index) + ".BMP");
        // Called before StartApp, so choosing the name depends on the files in the current folder
        // and not on a running display.
        EXPECT_EQ(Display::NextScreenShotName(), "TollamerScreenShot" + std::to_string(c.expected) + ".BMP");
    }

    // With all 30 on disk, the last one is overwritten by the new picture.
    StartApp();
    // Relies on the table's last row having left all 30 files behind, so that row must stay last.
    ASSERT_TRUE(gGameApp.mDisplay->SaveScreenShot());
    // A 54-byte header (14 + 40) and 24-bit pixels. A row of 640 x 3 = 1920 bytes is already a
    // multiple of 4 and needs no padding, giving 921654 bytes in total.
    EXPECT_EQ(fs::file_size("TollamerScreenShot29.BMP"), 54u + 640u * 3u * 480u);
    // Still the 3 bytes from Touch, so the neighbouring slot was left alone.
    EXPECT_EQ(fs::file_size("TollamerScreenShot28.BMP"), 3u);
    EXPECT_FALSE(fs::exists("TollamerScreenShot30.BMP"));
}

TEST_F(DisplayTest, APalettisedSurfaceRefusesAScreenshot)
{
    StartApp();
    DDSURFACEDESC description;
    description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    description.dwWidth = 8;
    description.dwHeight = 8;
    description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    description.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    description.ddpfPixelFormat.dwRGBBitCount = 8;
    IDirectDrawSurface* surface = nullptr;
    // Made directly through the renderer's DirectDraw object, so the test owns the reference and
    // gives it back at the end.
    ASSERT_EQ(gRenderer.mDirectDraw2->CreateSurface(&description, &surface, nullptr), DD_OK);
    EXPECT_FALSE(SaveSurfaceToBitmap(surface, "palettised.BMP"));
    EXPECT_TRUE(Logged("renderer: SaveSurfaceToBitmap can only save 16-bit RGB surfaces"));
    // The refusal must also leave no empty or partial file behind.
    EXPECT_FALSE(fs::exists("palettised.BMP"));
    surface->Release();
}

// Its address is what matters: the test below recognises the callback by it.
void DrawNothing(Camera*) {}

TEST_F(DisplayTest, TheMainCameraIsTheRenderersTerrainCameraForEveryDevice)
{
    StartApp();
    Camera* camera = gRenderer.FindCamera("Terrain");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(gRenderer.GetCameraCount(), 1u);
    EXPECT_EQ(gGameApp.mMainCamera.get(), camera);
    // The key given to FindCamera and the camera's own name are different strings, so one cannot
    // be used in place of the other.
    EXPECT_TRUE(camera->GetName() == "Main Camera");
    EXPECT_FLOAT_EQ(camera->mFarPlane, 1000.0f);
    ASSERT_NE(camera->GetViewport(), nullptr);
    EXPECT_EQ(camera->GetViewport()->GetWidth(), 640u);

    // A rebuilt device gets a new camera that draws what the old one drew.
    gRenderer.SetCameraCallback(DrawNothing);
    // Set after start-up, so the rebuilt camera can have this callback only if the reset carried
    // it over.
    camera->mCallback = DrawNothing;
    ASSERT_TRUE(gGameApp.ResetDisplay(false));
    // Looked up again because the old pointer belongs to the device that is gone. The count of 1
    // below shows that the old camera was not left registered beside the new one.
    Camera* rebuilt = gRenderer.FindCamera("Terrain");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(gRenderer.GetCameraCount(), 1u);
    EXPECT_EQ(gGameApp.mMainCamera.get(), rebuilt);
    EXPECT_EQ(rebuilt->mCallback, DrawNothing);
}

TEST_F(DisplayTest, TheMapViewLetsGoOfTheMaterialsOfTheDeviceThatGoes)
{
    StartApp("");
    ASSERT_NE(gGameApp.mStrategicView, nullptr);
    ASSERT_NE(gGameApp.mBattle.mRulesEngine, nullptr);
    // The reference is kept across both resets and the unload: the view object stays, and only
    // what it loaded from the device goes.
    StrategicView& map = *gGameApp.mStrategicView;
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "tiny.kaz";
    for (const bool inGame : {false, true}) {
        SCOPED_TRACE(inGame ? "in game" : "shell");
        map.LoadBackground();
        ASSERT_NE(map.GetBackground(), nullptr);
        map.Render(0); // looks its icons up on this device
        ASSERT_TRUE(gGameApp.ResetDisplay(inGame));
        EXPECT_EQ(map.GetBackground(), nullptr);
        // Drawing again finds the materials of the new device (the address sanitizer sees any
        // use of the old ones).
        map.Render(0);
        // LoadBackground is not called after the reset, so Render itself must have brought the
        // background back. It also leaves something for the next reset, or the unload, to clear.
        EXPECT_NE(map.GetBackground(), nullptr);
    }
    // A mission's end clears the view as well.
    gGameApp.UnloadMission();
    EXPECT_EQ(map.GetBackground(), nullptr);
}

TEST_F(DisplayTest, TheDisplayDeviceGuidSettingChoosesTheDisplayDriver)
{
    platform::DisplaySetup setup;
    setup.secondaryDriver = true;
    platform::SetDisplaySetup(setup);
    StartApp("");
    ASSERT_NE(gGameApp.mSettings, nullptr);
    const GUID& guid = platform::kSecondaryDisplayGuid;
    uint8_t* bytes = gGameApp.mSettings->mDisplayDeviceGuid;
    // The setting stores the GUID as 16 bytes, with its first three fields low byte first: a data1
    // of 0x11223344 becomes 44 33 22 11. Bytes 4-5 hold data2, 6-7 data3, and the last eight are
    // data4 unchanged.
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(guid.data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        bytes[4 + i] = uint8_t(guid.data2 >> (8 * i));
        bytes[6 + i] = uint8_t(guid.data3 >> (8 * i));
    }
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = guid.data4[i];
    gGameApp.mSettings->mUseDisplayDeviceGuid = 1;
    // The settings were changed after start-up, so it takes a reset to build the renderer on the
    // named device.
    EXPECT_TRUE(gGameApp.ResetDisplay(false));
    EXPECT_EQ(gRenderer.mUseDisplayDeviceGuid, 1);
    EXPECT_TRUE(gRenderer.mDisplayDeviceGuid == guid);
    EXPECT_EQ(gRenderer.mIsPrimary, 0) << "the device named by the setting";
    EXPECT_TRUE(gRenderer.IsReady());
    // The setup was changed for the platform as a whole, so the default is put back for the tests
    // that follow.
    platform::SetDisplaySetup(platform::DisplaySetup{});
}

} // namespace
