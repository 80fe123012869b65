// The renderer over the in-memory display: set-up order, callbacks, states, messages, loss, drawing, screenshots.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/renderer/DirectXErrors.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "core/DebugLog.h"
#include "tests/renderer/KitTestSupport.h"
#include "tests/support/CallRecorder.h"
#include "platform/Time.h"
#include "platform/WindowExtras.h"

namespace {

// Global because OnCreate and OnDestroy are plain functions without a context argument. SetUp
// empties it, so each test sees its own events.
std::vector<std::string> gEvents;

uint8_t OnCreate(int width, int height)
{
    gEvents.push_back("create " + std::to_string(width) + "x" + std::to_string(height));
    return 1;
}

uint8_t OnDestroy()
{
    gEvents.push_back("destroy");
    return 1;
}

// Every test drives the one global gRenderer against a fresh window and a reset in-memory display.
// Tests call Start first and then Fullscreen or Window. Members of gRenderer that TearDown does
// not reset must be put back by the test that changed them.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        platform::ClearInjectedFailures();
        // With the manual clock, time stands still until a test calls AdvanceClock, which makes
        // the frame-rate test repeatable.
        platform::UseManualClock(true);
        gEvents.clear();
        gDebugLog.SetCallback([this](const char* line) { mLog.emplace_back(line); });
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = kittest::HarnessProc;
        windowClass.lpszClassName = "RendererTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        mWindow = CreateWindowExA(0, "RendererTest", "", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 100, 100, 640, 480,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mWindow, nullptr);
    }

    void TearDown() override
    {
        // Comes before the platform resets so that surfaces and device go while the display still
        // exists. It may still call OnDestroy, which does no harm because gEvents is cleared in
        // the next SetUp.
        gRenderer.Release();
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        gRenderer.mUsePrimaryDisplay = 0;
        platform::SetCallRecording(false);
        platform::ClearRecordedCalls();
        platform::ClearInjectedFailures();
        gDebugLog.SetCallback(nullptr);
        platform::UseManualClock(false);
        platform::ResetDisplayDevice();
        platform::ResetWindowSystem();
    }

    // Initialises without building buffers: the first "create" event comes from the Fullscreen or
    // Window call that follows.
    bool Start(int flags = 0) { return gRenderer.Initialize(flags, mWindow, OnCreate, OnDestroy); }

    // Matches a part of a line, because the logged lines also carry details such as the source
    // file that a test should not depend on.
    bool Logged(const std::string& text) const
    {
        return std::any_of(mLog.begin(), mLog.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    DWORD BackPixel(int x, int y)
    {
        // The preset has bits above the low sixteen, so if a failed read leaves it alone it cannot
        // equal one of the 16-bit colours that tests expect.
        DWORD value = 0xDEADBEEF;
        EXPECT_TRUE(platform::ReadPixel(gRenderer.mBackBuffer.mSurface, x, y, &value));
        return value;
    }

    HWND mWindow = nullptr;
    std::vector<std::string> mLog;
};

// Index of the first recorded call named `name` at or after `from`; -1 when none.
int FindCall(const std::vector<std::string>& calls, const std::string& name, int from = 0)
{
    // The clamp matters for a negative start: converted to size_t, -1 would become a huge index
    // and the loop would find nothing.
    for (size_t i = size_t(std::max(from, 0)); i < calls.size(); ++i)
        if (calls[i] == name)
            return int(i);
    return -1;
}

// Covers full screen, window and full screen again on one renderer, checking the order of the
// device calls on the way up and that each creation is matched by a destruction.
TEST_F(RendererTest, ModeSwitchesRebuildTheDeviceInOrderAndPairTheCallbacks)
{
    platform::SetCallRecording(true);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    std::vector<std::string> calls = platform::RecordedCallNames();
    // Exclusive level, mode, level again, then surfaces, z-buffer, device, viewport.
    int at = FindCall(calls, "DirectDraw::SetCooperativeLevel");
    ASSERT_GE(at, 0);
    for (const char* next : {"DirectDraw::SetDisplayMode", "DirectDraw::SetCooperativeLevel",
                             "DirectDraw::CreateSurface", "Surface::GetAttachedSurface", "DirectDraw::CreateSurface",
                             "Surface::AddAttachedSurface", "Direct3D::CreateDevice", "Direct3D::CreateViewport",
                             "Device::BeginScene", "Device::SetRenderState", "Device::EndScene"}) {
        // Each search starts one past the previous match. A name listed twice, such as
        // CreateSurface, therefore has to occur twice, while unrelated calls in between are
        // allowed.
        const int found = FindCall(calls, next, at + 1);
        ASSERT_GT(found, at) << next;
        at = found;
    }
    EXPECT_EQ(gRenderer.mIsFullscreen, 1);
    EXPECT_EQ(gRenderer.mIsReady, 1);

    ASSERT_TRUE(gRenderer.Window(320, 200));
    EXPECT_EQ(gRenderer.mIsFullscreen, 0);
    EXPECT_EQ(gRenderer.mRenderWidth, 320);
    RECT client;
    ASSERT_TRUE(GetClientRect(mWindow, &client));
    EXPECT_EQ(client.right, 320); // exactly the requested client size
    EXPECT_EQ(client.bottom, 200);
    ASSERT_TRUE(gRenderer.Fullscreen(800, 600, 16));
    EXPECT_EQ(gRenderer.mRenderWidth, 800);
    // Drops the calls of the earlier mode switches, so that RestoreDisplayMode, if found, was made
    // by Release.
    platform::ClearRecordedCalls();
    ASSERT_TRUE(gRenderer.Release());
    calls = platform::RecordedCallNames();
    EXPECT_GE(FindCall(calls, "DirectDraw::RestoreDisplayMode"), 0);
    // The old size is destroyed before the new one is created, and the last "destroy" comes from
    // Release. Code hooked to these callbacks can therefore count on holding one set of resources
    // at a time.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"create 640x480", "destroy", "create 320x200", "destroy",
                                                 "create 800x600", "destroy"}));
    EXPECT_EQ(platform::LiveDisplayObjects(), 0);
}

// Reads the recorded calls in order, tracking whether a scene is open, and gathers the number of
// each render state sent during the mode switch.
TEST_F(RendererTest, DefaultStatesReachTheDeviceOnceEachInOrderInsideAScene)
{
    ASSERT_TRUE(Start());
    platform::SetCallRecording(true);
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    const auto& calls = platform::RecordedCalls();
    std::vector<long> states;
    bool inScene = false, outside = false;
    for (const auto& call : calls) {
        if (call.name == "Device::BeginScene")
            inScene = true;
        else if (call.name == "Device::EndScene")
            inScene = false;
        else if (call.name == "Device::SetRenderState") {
            // The arguments are recorded as text with the state number first, so the part before
            // the first space is converted: "7 1" gives 7. Without a space the whole text is used.
            states.push_back(std::stol(call.args.substr(0, call.args.find(' '))));
            // Once true it stays true, so a single state sent outside a scene is enough to fail
            // the test, wherever it occurs.
            outside = outside || !inScene;
        }
    }
    EXPECT_FALSE(outside);
    // The list has 22 entries for 21 different states. Comparing whole vectors makes a missing,
    // extra or swapped state fail, so a new default state has to be added here at its place.
    const std::vector<long> expected = {
        D3DRENDERSTATE_ZENABLE,         D3DRENDERSTATE_ZWRITEENABLE,     D3DRENDERSTATE_TEXTUREPERSPECTIVE,
        D3DRENDERSTATE_SHADEMODE,       D3DRENDERSTATE_TEXTUREMAG,       D3DRENDERSTATE_TEXTUREMIN,
        D3DRENDERSTATE_TEXTUREMAPBLEND, D3DRENDERSTATE_FILLMODE,         D3DRENDERSTATE_DITHERENABLE,
        D3DRENDERSTATE_SPECULARENABLE,  D3DRENDERSTATE_ANTIALIAS,        D3DRENDERSTATE_FOGENABLE,
        D3DRENDERSTATE_ZFUNC,           D3DRENDERSTATE_CULLMODE,         D3DRENDERSTATE_WRAPU,
        D3DRENDERSTATE_WRAPV,           D3DRENDERSTATE_ALPHABLENDENABLE, D3DRENDERSTATE_COLORKEYENABLE,
        D3DRENDERSTATE_STIPPLEENABLE,   D3DRENDERSTATE_SRCBLEND,         D3DRENDERSTATE_DESTBLEND,
        D3DRENDERSTATE_ZWRITEENABLE}; // z mode sends z write too; the z-write default follows last
    EXPECT_EQ(states, expected);
}

TEST_F(RendererTest, FailuresLogStepAndResultAndKeepTheDisplayObjects)
{
    ASSERT_TRUE(Start());
    // Hits the surface creation inside Fullscreen. The failure is used up by that attempt: the
    // later retry succeeds without clearing it.
    platform::InjectFailure("DirectDraw::CreateSurface", DDERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(gRenderer.Fullscreen(640, 480, 16));
    EXPECT_TRUE(Logged("There was not enough video memory to create the rendering surface."));
    EXPECT_TRUE(Logged("Renderer::CreateBuffers() failed during CreateSurface() in file "));
    EXPECT_TRUE(Logged("  Error = \"DirectDraw does not have enough memory to perform the operation.\""));
    EXPECT_TRUE(Logged("Renderer::Fullscreen() failed during Renderer::CreateBuffers() in file "));
    // A failed mode switch must leave these interfaces alive, because the retry calls Fullscreen
    // directly without another Initialize.
    EXPECT_NE(gRenderer.mDirectDraw2, nullptr);
    EXPECT_NE(gRenderer.mDirect3D, nullptr);
    EXPECT_TRUE(gRenderer.Fullscreen(640, 480, 16)); // the caller can try again
    mLog.clear();
    // No available mode has this size, so the request is turned down by the renderer's own search.
    // No DirectX result is involved, which is why the logged error text reads "No error."
    EXPECT_FALSE(gRenderer.Fullscreen(1280, 1024, 16));
    EXPECT_TRUE(Logged("Renderer::Fullscreen() failed during Unable to find a display mode to match request"));
    EXPECT_TRUE(Logged("  Error = \"No error.\""));
}

// These steps run in every frame, so a lasting failure that logged a line each time would flood
// the log. The caller learns of it from the return value alone.
TEST_F(RendererTest, FrameStepFailuresReturnFalseWithoutALogLine)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    const struct {
        const char* call;
        std::function<bool()> step;
    } cases[] = {
        {"Device::SetRenderState", [] { return gRenderer.SetTexture(D3DTEXTUREHANDLE(0), nullptr); }},
        {"Device::BeginScene", [] { return gRenderer.BeginScene() && gRenderer.EndScene(); }},
        {"Device::EndScene", [] { return gRenderer.BeginScene() && gRenderer.EndScene(); }},
        {"Viewport::Clear", [] { return gRenderer.ClearViewport(); }},
    };
    for (const auto& c : cases) {
        // The step must work once undisturbed, so that the failure below is due to the injected
        // result. Running it twice also means that an unchanged texture has to be sent to the
        // device again, or the injected failure would not be met.
        ASSERT_TRUE(c.step()) << c.call;
        mLog.clear();
        platform::InjectFailure(c.call, DDERR_GENERIC);
        EXPECT_FALSE(c.step()) << c.call;
        // Removes the injected result in case the step did not reach that call, so it cannot spill
        // over into the next case.
        platform::ClearInjectedFailures();
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty log.
        EXPECT_TRUE(mLog.empty()) << c.call << ": " << mLog.front();
    }
}

TEST_F(RendererTest, ResultTextsAndCutDriverNames)
{
    // A raw number here, while the other known results use their symbols; the lookup works on the
    // value alone. A code without a description gives its symbol as text, and an unknown one gives
    // a fixed sentence and not null.
    EXPECT_STREQ(DirectXErrorText(0x8876023F), "No blitter hardware present.");
    EXPECT_STREQ(DirectXErrorText(DDERR_NOTLOCKED),
                 "Surface was not locked.  An attempt to unlock a surface that was not locked at all, or by this "
                 "process, has been attempted.");
    EXPECT_STREQ(DirectXErrorText(E_INVALIDARG), "One or more of the parameters passed to the function are incorrect.");
    EXPECT_STREQ(DirectXErrorText(D3DERR_TEXTURE_CREATE_FAILED), "D3DERR_TEXTURE_CREATE_FAILED");
    EXPECT_STREQ(DirectXErrorText(0x12345678), "Unrecognized error value.");
    ASSERT_TRUE(Start());
    // The device's own names are longer than the records hold: each record keeps their start.
    std::vector<std::pair<std::string, std::string>> enumerated;
    // Has no captures, so it converts to the plain function pointer that EnumDevices takes; the
    // vector travels through context. The name and description are copied into strings, stored
    // with the name first although the description arrives first.
    auto collect = [](GUID*, char* description, char* name, D3DDEVICEDESC*, D3DDEVICEDESC*, void* context) -> HRESULT {
        static_cast<std::vector<std::pair<std::string, std::string>>*>(context)->emplace_back(name, description);
        return D3DENUMRET_OK;
    };
    ASSERT_EQ(gRenderer.mDirect3D->EnumDevices(collect, &enumerated), D3D_OK);
    // Equal counts are needed before the loop, which pairs record i with enumerated device i and
    // so also relies on both being in the same order.
    ASSERT_EQ(gRenderer.mDriverCount, uint32_t(enumerated.size()));
    for (uint32_t i = 0; i < gRenderer.mDriverCount; ++i) {
        const auto& [name, description] = enumerated[i];
        // Without this length the cut would go untested: a shorter name would equal its own first
        // 29 characters. The next line does the same for the 49 characters of the description.
        ASSERT_GT(name.size(), 29u);
        ASSERT_GT(description.size(), 49u);
        EXPECT_EQ(gRenderer.mDrivers[i].mName, name.substr(0, 29));
        EXPECT_EQ(gRenderer.mDrivers[i].mDescription, description.substr(0, 49));
    }
    // Only the three game modes at 16 bits, and 640x480 is the default.
    EXPECT_EQ(gRenderer.mCurrentMode->mWidth, 640u);
    for (uint32_t i = 0; i < gRenderer.mModeCount; ++i)
        EXPECT_LE(gRenderer.mModes[i].mWidth, 800u);
}

TEST_F(RendererTest, ThePrimaryDisplaySettingAllowsAWindow)
{
    gRenderer.mUsePrimaryDisplay = 1;
    // Cleared first, so that the 1 seen below must have been set by Start.
    gRenderer.mIsPrimary = 0;
    ASSERT_TRUE(Start());
    EXPECT_EQ(gRenderer.mIsPrimary, 1);
    EXPECT_TRUE(gRenderer.Window(320, 240));
}

TEST_F(RendererTest, WindowMessages)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(gRenderer.Window(640, 480));
    // Separate from the return value: a message can return true, meaning that nothing failed, and
    // still leave handled false for the caller to process further. Both variables are reused for
    // each message below.
    bool handled = false;
    LRESULT result = 0;
    MINMAXINFO info{};
    ASSERT_TRUE(gRenderer.HandleWindowMessage(handled, result, mWindow, WM_GETMINMAXINFO, 0, LPARAM(&info)));
    EXPECT_TRUE(handled);
    EXPECT_EQ(info.ptMaxTrackSize.x, LONG(gRenderer.mDesktopWidth));
    // Growing past the buffers rebuilds them; shrinking within half keeps them; below half rebuilds.
    gEvents.clear();
    // Starting from 640x480, 700x500 is larger and rebuilds. 400x300 is at least half of that,
    // 350x250, so the width stays 700. 300x200 falls below half and rebuilds at 300.
    for (auto [w, h, render] :
         std::vector<std::tuple<int, int, int>>{{700, 500, 700}, {400, 300, 700}, {300, 200, 300}}) {
        ASSERT_TRUE(gRenderer.HandleWindowMessage(handled, result, mWindow, WM_SIZE, SIZE_RESTORED, MakeLParam(w, h)));
        EXPECT_TRUE(handled);
        EXPECT_EQ(gRenderer.mRenderWidth, render) << w;
    }
    // Six and not four, although just two of the three sizes change the buffer width, so the count
    // must not be read as the number of rebuilds.
    EXPECT_EQ(gEvents.size(), 6u);
    // A size during a mode change is ignored.
    gRenderer.mChangingMode = 1;
    // 900x700 is larger than the present buffers and would rebuild them if the flag were not set,
    // so handled being false shows that the flag made the difference.
    ASSERT_TRUE(gRenderer.HandleWindowMessage(handled, result, mWindow, WM_SIZE, SIZE_RESTORED, MakeLParam(900, 700)));
    EXPECT_FALSE(handled);
    // Reset by hand: TearDown does not do it, and a flag left on would make the renderer ignore
    // later resizes.
    gRenderer.mChangingMode = 0;
    ASSERT_TRUE(gRenderer.HandleWindowMessage(handled, result, mWindow, WM_MOVE, 0, 0));
    EXPECT_FALSE(handled);
    // Frames were presented before this point, so the paint is judged by the increase and not by
    // the total.
    const int presented = platform::PresentedFrames();
    ASSERT_TRUE(gRenderer.HandleWindowMessage(handled, result, mWindow, WM_PAINT, 0, 0));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(platform::PresentedFrames(), presented + 1);
    ASSERT_TRUE(gRenderer.HandleWindowMessage(handled, result, mWindow, WM_ACTIVATE, 1, 0));
    EXPECT_FALSE(handled);
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    RECT moving{5, 5, 50, 50};
    ASSERT_TRUE(gRenderer.HandleWindowMessage(handled, result, mWindow, WM_MOVING, 0, LPARAM(&moving)));
    EXPECT_TRUE(handled);
    EXPECT_EQ(result, TRUE);
    // In full screen the limits are the mode's own size, 640 by 480, at the minimum as well as the
    // maximum, so the window cannot be dragged to another size.
    ASSERT_TRUE(gRenderer.HandleWindowMessage(handled, result, mWindow, WM_GETMINMAXINFO, 0, LPARAM(&info)));
    EXPECT_EQ(info.ptMinTrackSize.x, 640);
    EXPECT_EQ(info.ptMaxTrackSize.y, 480);
}

TEST_F(RendererTest, ALostSurfaceAtFlipRecoversAndFpsSkipsAFrozenClock)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    platform::LoseAllSurfaces();
    // The first flip meets the lost surfaces and must still report success; the second shows that
    // the restored chain goes on working.
    EXPECT_TRUE(gRenderer.Flip());
    EXPECT_TRUE(gRenderer.Flip());
    gRenderer.mShowFps = 1;
    gRenderer.mFpsFrames = 2;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(gRenderer.RenderFrame()); // no time passes: no division by zero
    // The four frames before this all ran at a single instant. Moving the clock gives the
    // following frames a time span from which a rate above zero can be computed.
    platform::AdvanceClock(100);
    EXPECT_TRUE(gRenderer.RenderFrame());
    EXPECT_TRUE(gRenderer.RenderFrame());
    EXPECT_GT(gRenderer.GetLastFps(), 0u);
    // Belongs to the global renderer and is not reset by TearDown, so later tests would otherwise
    // keep counting frames.
    gRenderer.mShowFps = 0;
}

// Draws a red screen quad as a transformed strip and a green lit triangle in front of the camera.
void DrawScene(Camera*)
{
    // Makes a vertex that is already in screen pixels. With rhw at 1 no perspective applies, so
    // the corners land where they are given, whatever the camera is.
    auto tl = [](float x, float y, uint32_t colour) {
        Vertex v;
        v.x = x, v.y = y, v.z = 0.5f, v.rhw = 1.0f, v.diffuse = colour;
        return v;
    };
    // Strip order, left to right and then down: vertices 0, 1, 2 and 1, 2, 3 form the two
    // triangles that fill the square from (10, 10) to (30, 30).
    std::vector<Vertex> strip = {tl(10, 10, 0xFFFF0000), tl(30, 10, 0xFFFF0000), tl(10, 30, 0xFFFF0000),
                                 tl(30, 30, 0xFFFF0000)};
    gRenderer.DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, strip.data(), DWORD(strip.size()), 0);
    // Given in world space and projected by the renderer. At height 0 the triangle spans x from
    // -0.5 to 0.5, so the point straight ahead of the default camera lies well inside it.
    Vertex lit[3];
    lit[0].SetPosition(-1.0f, -1.0f, 5.0f);
    lit[1].SetPosition(0.0f, 1.0f, 5.0f);
    lit[2].SetPosition(1.0f, -1.0f, 5.0f);
    for (Vertex& v : lit)
        v.diffuse = 0xFF00FF00;
    gRenderer.DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, lit, 3, 0);
}

// Takes the Initialize flags as its parameter, so that one test body checks the device path and
// the software path against the same expected pixels.
class RendererDrawTest : public RendererTest, public ::testing::WithParamInterface<int> {};

TEST_P(RendererDrawTest, StripAndLitTriangleLandWhereTheProjectionSays)
{
    ASSERT_TRUE(Start(GetParam()));
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    gRenderer.SetCameraCallback(DrawScene);
    // Keeps the finished frame in the back buffer for BackPixel. Presenting in full screen would
    // flip the chain and leave another surface there.
    gRenderer.mPresentAtFrameEnd = 0;
    ASSERT_TRUE(gRenderer.RenderFrame());
    // (20, 20) lies inside the red square, and full red in 5-6-5 is 0xF800. (40, 40) lies outside
    // both shapes and must stay black.
    EXPECT_EQ(BackPixel(20, 20), 0xF800u);
    EXPECT_EQ(BackPixel(40, 40), 0u);
    float centre[2];
    gRenderer.ProjectPoint(centre, gRenderer.GetCurrentViewport(), Vector3(0.0f, 0.0f, 5.0f));
    EXPECT_NEAR(centre[0], 320.0f, 0.01f);
    EXPECT_NEAR(centre[1], 240.0f, 0.01f);
    EXPECT_EQ(BackPixel(int(centre[0]), int(centre[1])), 0x07E0u);
    Vector3 ray;
    // The pick position counts pixels from 0, so the middle of 0 to 639 is 319.5 and that of 0 to
    // 479 is 239.5. Through that point the ray has to run straight along z.
    const float screen[2] = {centre[0] - 0.5f, centre[1] - 0.5f};
    gRenderer.GetPickRay(ray, gRenderer.GetCurrentViewport(), screen);
    EXPECT_NEAR(ray.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ray.y, 0.0f, 1e-4f);
    EXPECT_NEAR(ray.z, 1.0f, 1e-4f);
    float corner[2];
    gRenderer.ProjectPoint(corner, gRenderer.GetCurrentViewport(), Vector3(1.0f, -1.0f, 5.0f));
    EXPECT_GT(corner[0], 320.0f); // x right, y up on screen
    EXPECT_GT(corner[1], 240.0f);
    // The callback stays in the global renderer, and TearDown does not remove it.
    gRenderer.SetCameraCallback(nullptr);
}

INSTANTIATE_TEST_SUITE_P(HardwareAndSoftware, RendererDrawTest, ::testing::Values(0, Renderer::kSoftwareFlags));

// Software mode: the drawers all sample a texture, so an untextured draw must still show its
// vertex colours, whatever the shading and colour-key bits, and leave a caller's texture alone.
TEST_F(RendererTest, SoftwareUntexturedDrawsShowTheVertexColour)
{
    ASSERT_TRUE(Start(Renderer::kSoftwareFlags));
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    gRenderer.SetCameraCallback(DrawScene);
    gRenderer.mPresentAtFrameEnd = 0;
    TriangleDrawer& drawer = *gRenderer.GetTriangleDrawer();
    // One row of two texels, hence a pitch of 4 bytes. The drawer keeps this pointer, as the
    // GetTexels check shows, so the array has to live until the texture is cleared.
    uint16_t blue[2] = {0x001F, 0x001F};
    struct Case {
        const char* name;
        bool gouraud;
        bool keyed;
        bool textured;
        DWORD strip;
        DWORD lit;
    };
    const Case cases[] = {
        {"flat", false, false, false, 0xF800, 0x07E0},
        // A key equal to the strip's colour must not hide an untextured pixel.
        {"flat keyed", false, true, false, 0xF800, 0x07E0},
        // Gouraud scales the texel by 31/32 of each channel at full colour.
        {"gouraud", true, false, false, 30u << 11, 62u << 5},
        {"textured", false, false, true, 0x001F, 0x001F},
    };
    // Shading, key and texture are all set again in each round, so no case depends on what the one
    // before it left.
    for (const Case& c : cases) {
        drawer.SetStateBit8(c.gouraud);
        drawer.SetColorKeyEnable(c.keyed);
        // Static, so shared by all drawers. It is set to the strip's red even in the cases without
        // keying, where it must have no effect.
        TriangleDrawer::SetKeyValue(0xF800);
        if (c.textured)
            ASSERT_TRUE(drawer.SetTexture(LockedSurface{blue, 4, 2, 1}));
        else
            drawer.ClearTexture();
        ASSERT_TRUE(gRenderer.RenderFrame()) << c.name;
        EXPECT_EQ(BackPixel(20, 20), c.strip) << c.name;
        EXPECT_EQ(BackPixel(320, 240), c.lit) << c.name;
        EXPECT_EQ(BackPixel(40, 40), 0u) << c.name;
        // The renderer has to draw untextured triangles without leaving traces. The key is still
        // the caller's, and the texel pointer is null again, or still the caller's own array when
        // one was set.
        EXPECT_EQ(TriangleDrawer::GetKeyValue(), 0xF800) << c.name;
        EXPECT_EQ(drawer.GetTexels(), c.textured ? blue : nullptr) << c.name;
    }
    drawer.SetStateBit8(false);
    drawer.SetColorKeyEnable(false);
    drawer.ClearTexture();
    gRenderer.SetCameraCallback(nullptr);
}

// Checks the limits of a software draw: the input array is read but not changed, impossible vertex
// counts are refused, and large batches are accepted.
TEST_F(RendererTest, SoftwareDrawsKeepTheCallersVerticesAndTakeLongBatches)
{
    ASSERT_TRUE(Start(Renderer::kSoftwareFlags));
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    Vertex quad[4];
    const float xy[4][2] = {{10, 10}, {30, 10}, {10, 30}, {30, 30}};
    for (int i = 0; i < 4; ++i) {
        // The rhw of 2 differs from the usual 1, so a draw that rescaled the vertices in place
        // would show up in the checks below.
        quad[i].x = xy[i][0], quad[i].y = xy[i][1], quad[i].z = 0.5f, quad[i].rhw = 2.0f;
    }
    EXPECT_EQ(gRenderer.DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, quad, 4, 0), D3D_OK);
    EXPECT_EQ(quad[3].x, 30.0f);
    EXPECT_EQ(quad[3].rhw, 2.0f);
    // Four vertices do not divide into triangles of three, and the next call offers a fan two
    // vertices where its first triangle needs three. Both return an error code.
    EXPECT_EQ(gRenderer.DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, quad, 4, 0), E_INVALIDARG);
    EXPECT_EQ(gRenderer.DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, quad, 2, 0), E_INVALIDARG);
    // 2100 vertices make 700 triangles in one call. The modulo pattern gives (0,0), (1,1), (2,0)
    // and then (0,1), (1,0), (2,1), so none of them collapses to a line.
    std::vector<Vertex> many(3 * 700);
    for (size_t i = 0; i < many.size(); ++i)
        many[i].SetPosition(float(i % 3), float(i % 2), 5.0f);
    EXPECT_EQ(gRenderer.DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, many.data(), DWORD(many.size()), 0), D3D_OK);
}

TEST_F(RendererTest, TwoDimensionalDrawingAtFrameEndIsWhatThePlayerSees)
{
    ASSERT_TRUE(Start());
    // Both modes run on one renderer because they present differently, and the second round also
    // shows that the back buffer image follows the surfaces rebuilt by the mode switch.
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window ? "window" : "full screen");
        ASSERT_TRUE(window ? gRenderer.Window(640, 480) : gRenderer.Fullscreen(640, 480, 16));
        ASSERT_NE(gRenderer.GetBackBuffer(), nullptr);
        EXPECT_EQ(gRenderer.GetBackBuffer()->GetSurface(), gRenderer.mBackBuffer.mSurface);
        // The interface draws into the renderer's back buffer image after the scene.
        gRenderer.SetFrameEndCallback([] {
            RECT rect{0, 0, 8, 8};
            EXPECT_TRUE(gRenderer.GetBackBuffer()->Fill(&rect, 0xF800));
        });
        // The frame is presented at its end: a flip swaps the chain, a window copies.
        gRenderer.mPresentAtFrameEnd = 1;
        ASSERT_TRUE(gRenderer.RenderFrame());
        // Removed before the checks, so that the fill does not run in the next mode switch or in a
        // later test.
        gRenderer.SetFrameEndCallback(nullptr);
        DWORD value = 0;
        // Reads the front buffer, since the point is what has been presented; the back buffer
        // would hold the fill even if nothing reached the screen. (4, 4) lies inside the 8 by 8
        // square.
        ASSERT_TRUE(platform::ReadPixel(gRenderer.mFrontBuffer.mSurface, 4, 4, &value));
        EXPECT_EQ(value, 0xF800u);
    }
}

TEST_F(RendererTest, ScreenshotPixelsMatchTheBackBuffer)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    // Two pixels at the left of the top row; all the rest stays black, which later reveals whether
    // the rows were stored the right way up.
    RECT rect{0, 0, 2, 1};
    DDBLTFX fx;
    fx.dwFillColor = 0xF800;
    ASSERT_EQ(gRenderer.mBackBuffer.mSurface->Blt(&rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    const std::string name = (std::filesystem::temp_directory_path() / "renderer-shot.bmp").string();
    ASSERT_TRUE(gRenderer.SaveScreenshot(name.c_str()));
    std::ifstream file(name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // 54 bytes of headers and 640 * 480 * 3 = 921600 bytes of pixels. A row has 1920 bytes,
    // already a multiple of four, so the format needs no padding.
    ASSERT_EQ(bytes.size(), 921654u);
    EXPECT_EQ(bytes[0], 'B');
    // The top row is stored last: its first pixel is red (blue, green, red order).
    const size_t top = 54 + size_t(479) * 640 * 3;
    EXPECT_EQ(bytes[top + 0], 0);
    // The red channel has five bits, and its full value 31 shifted up by three gives 248, not 255.
    EXPECT_EQ(bytes[top + 2], 248);
    // The red byte of the first stored pixel, which is the bottom left one. It would be 248 if the
    // picture had been written from the top down.
    EXPECT_EQ(bytes[54 + 2], 0);
    std::filesystem::remove(name);
    // A null surface returns false with a log line and does not crash.
    EXPECT_FALSE(SaveSurfaceToBitmap(nullptr, name.c_str()));
    EXPECT_TRUE(Logged("renderer: SaveSurfaceToBitmap passed a null surface"));
}

TEST_F(RendererTest, ScreenshotsOfPalettisedOrOtherDepthSurfacesAreRefusedAndWriteNothing)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    const std::string name = (std::filesystem::temp_directory_path() / "renderer-refused-shot.bmp").string();
    const struct {
        DWORD flags;
        DWORD bits;
    } cases[] = {{DDPF_PALETTEINDEXED8, 8}, {DDPF_PALETTEINDEXED4, 4}, {DDPF_RGB, 24}};
    for (const auto& c : cases) {
        DDSURFACEDESC desc;
        // Lists the fields that are filled in. In DirectDraw a field without its flag is ignored,
        // so the pixel format below would have no effect without DDSD_PIXELFORMAT.
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = desc.dwHeight = 4;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        DDPIXELFORMAT& format = desc.ddpfPixelFormat;
        format.dwFlags = c.flags;
        format.dwRGBBitCount = c.bits;
        if (c.flags == DDPF_RGB) {
            format.dwRBitMask = 0xFF0000;
            format.dwGBitMask = 0xFF00;
            format.dwBBitMask = 0xFF;
        }
        IDirectDrawSurface* surface = nullptr;
        ASSERT_EQ(gRenderer.mDirectDraw2->CreateSurface(&desc, &surface, nullptr), DD_OK) << c.bits;
        {
            // The temporary stream is flushed and closed at the end of the statement, so the text
            // is on disk before the save is tried.
            std::ofstream(name) << "earlier";
        }
        mLog.clear();
        EXPECT_FALSE(SaveSurfaceToBitmap(surface, name.c_str())) << c.bits;
        surface->Release();
        const std::vector<std::string> refusal{"renderer: SaveSurfaceToBitmap can only save 16-bit RGB surfaces\n"};
        // Compares the entire log, so the refusal must be the single line written.
        EXPECT_EQ(mLog, refusal) << c.bits;
        std::ifstream file(name);
        // The old content survives, which means that the surface is checked before the file is
        // opened for writing; opening first would already have emptied it.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), "earlier");
    }
    std::filesystem::remove(name);
}

// A name taken by a link, a named pipe or a folder is refused at once: nothing behind the link is
// cut, and no reader is waited for.
TEST_F(RendererTest, AScreenshotNameTakenByALinkPipeOrFolderIsRefusedAtOnce)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "renderer-taken-shots";
    // An earlier run that was cut short may have left the folder, and creating the link and the
    // pipe fails when their names exist.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path kept = folder / "kept.txt";
    std::ofstream(kept) << "kept";
    std::filesystem::create_symlink(kept, folder / "link.bmp");
    // Opening a pipe for writing normally blocks until somebody reads from it. Nobody does here,
    // so a plain open would hang the test and not merely fail it.
    ASSERT_EQ(mkfifo((folder / "pipe.bmp").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.bmp");
    for (const char* name : {"link.bmp", "pipe.bmp", "folder.bmp"}) {
        SCOPED_TRACE(name);
        mLog.clear();
        EXPECT_FALSE(gRenderer.SaveScreenshot((folder / name).c_str()));
        ASSERT_EQ(mLog.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test; the path
        // and the rest of the line are left open.
        EXPECT_EQ(mLog[0].rfind("Unable to open file [", 0), 0u) << mLog[0];
    }
    std::ifstream file(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), "kept");
    std::filesystem::remove_all(folder);
}

// Runs without Start, so SetGamma has to fill the ramp even before the renderer has a display.
TEST_F(RendererTest, GammaOneIsTheIdentityRamp)
{
    gRenderer.SetGamma(1.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(gRenderer.mGammaRamp[i], i);
}

} // namespace

namespace {

// Every byte of the back buffer and the depth buffer, in one sum.
uint64_t BuffersChecksum()
{
    // Each byte is mixed in by xor and then a multiplication, so the result depends on the order
    // of the bytes: the same pixels at other places give another sum. Overflow simply wraps, as
    // unsigned arithmetic does.
    uint64_t hash = 1469598103934665603ull;
    for (IDirectDrawSurface* surface : {gRenderer.mBackBuffer.mSurface, gRenderer.mZBuffer.mSurface}) {
        DDSURFACEDESC desc;
        // A surface that is absent or cannot be locked adds nothing to the sum. Callers therefore
        // also compare with the cleared state to see that something was drawn.
        if (surface == nullptr || FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
            continue;
        const auto* bytes = static_cast<const uint8_t*>(desc.lpSurface);
        // Takes two bytes per pixel and steps by the pitch, which may be larger than the row, so
        // padding bytes do not affect the sum.
        for (DWORD y = 0; y < desc.dwHeight; ++y)
            for (DWORD i = 0; i < desc.dwWidth * 2; ++i) {
                hash ^= bytes[size_t(y) * size_t(desc.lPitch) + i];
                hash *= 1099511628211ull;
            }
        surface->Unlock(desc.lpSurface);
    }
    return hash;
}

void ClearBuffers()
{
    for (IDirectDrawSurface* surface : {gRenderer.mBackBuffer.mSurface, gRenderer.mZBuffer.mSurface}) {
        DDSURFACEDESC desc;
        if (surface == nullptr || FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
            continue;
        // Colour becomes black, and each 16-bit depth becomes 0xFFFF, the largest value. Both
        // passes of the comparison need the same start, or depths of the first would hide pixels
        // of the second.
        std::memset(desc.lpSurface, surface == gRenderer.mZBuffer.mSurface ? 0xFF : 0,
                    size_t(desc.lPitch) * desc.dwHeight);
        surface->Unlock(desc.lpSurface);
    }
}

} // namespace

// A grid drawn as shared vertices, each listed once per texture corner, draws the pixels and depths
// of the same cells drawn one fan each; random grids reach past every side of the view.
TEST_F(RendererTest, ListedQuadsDrawWhatTheirFansDraw)
{
    ASSERT_TRUE(Start(Renderer::kSoftwareFlags));
    ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
    TriangleDrawer& drawer = *gRenderer.GetTriangleDrawer();
    // Four rows of four texels, with a pitch of 8 bytes. The products are cut to 16 bits, so the
    // fifteenth, 69900, is stored as 4364; what matters is that the texels differ, so a wrong
    // texture corner shows.
    uint16_t texels[16];
    for (int i = 0; i < 16; ++i)
        texels[i] = uint16_t(0x1234 * (i + 1));
    ASSERT_TRUE(drawer.SetTexture(LockedSurface{texels, 8, 4, 4}));
    drawer.SetStateBit8(true);
    gRenderer.LookAt(Vector3(0.0f, -60.0f, 25.0f), Vector3(0.0f, 40.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
    static constexpr float kUV[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    // A fixed seed repeats the same grids in each run, so a failing round can be reproduced.
    std::mt19937 random(51);
    std::uniform_real_distribution<float> height(-8.0f, 8.0f);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    constexpr int kSide = 24;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<Vertex> grid(kSide * kSide);
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                Vertex& v = grid[size_t(j * kSide + i)];
                v.SetPosition(float(i - kSide / 2) * 6.0f, float(j) * 6.0f - 20.0f, height(random));
                v.diffuse = 0xFF000000u | colour(random);
            }
        // Cells in a shuffled order, each once.
        std::vector<int> cells;
        // Cells are named by their first vertex and need the next column and row, so the last of
        // each is left out: 24 by 24 vertices give 23 * 23 = 529 cells.
        for (int j = 0; j + 1 < kSide; ++j)
            for (int i = 0; i + 1 < kSide; ++i)
                cells.push_back(j * kSide + i);
        // Both passes use this same shuffled order, so overlapping cells meet the depth test in
        // the same sequence.
        std::shuffle(cells.begin(), cells.end(), random);

        ClearBuffers();
        const uint64_t cleared = BuffersChecksum();
        gRenderer.mTrianglesDrawn = 0;
        for (const int cell : cells) {
            // Corner k takes texture corner kUV[k]; for cell 0 the vertices are 24, 25, 1 and 0.
            // The listed pass below must use the same order to match.
            const int corners[4] = {cell + kSide, cell + kSide + 1, cell + 1, cell};
            Vertex quad[4];
            for (int k = 0; k < 4; ++k) {
                quad[k] = grid[size_t(corners[k])];
                quad[k].SetUV(kUV[k][0], kUV[k][1]);
            }
            ASSERT_EQ(gRenderer.DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, quad, 4, 0), D3D_OK);
        }
        const uint64_t fans = BuffersChecksum();
        const uint32_t fanTriangles = gRenderer.mTrianglesDrawn;

        ClearBuffers();
        gRenderer.mTrianglesDrawn = 0;
        // Gives the renderer each vertex once and the four texture corners once. A drawable corner
        // is then addressed as vertex * 4 + k: cell 0 becomes 96, 101, 6 and 3.
        ASSERT_TRUE(gRenderer.ListVertices(grid.data(), DWORD(grid.size()), kUV, 4));
        std::vector<uint32_t> corners;
        for (const int cell : cells) {
            const int quad[4] = {cell + kSide, cell + kSide + 1, cell + 1, cell};
            for (int k = 0; k < 4; ++k)
                corners.push_back(uint32_t(quad[k]) * 4u + uint32_t(k));
        }
        // In runs, as material changes cut them.
        for (size_t first = 0; first < cells.size(); first += 37) {
            // 529 cells make fourteen runs of 37 and a last one of 11, so the list has to stay
            // valid over many calls and for an uneven remainder.
            const size_t count = std::min<size_t>(37, cells.size() - first);
            // The count is in quads while the pointer moves in corners, hence the factor of four.
            ASSERT_EQ(gRenderer.DrawListedQuads(corners.data() + first * 4, DWORD(count)), D3D_OK);
        }
        // Guards the comparison that follows: two passes that both drew nothing would have equal
        // sums too.
        EXPECT_NE(fans, cleared);
        EXPECT_EQ(BuffersChecksum(), fans);
        EXPECT_EQ(gRenderer.mTrianglesDrawn, fanTriangles);
    }
    // Another draw ends the list; corners past it draw nothing.
    Vertex quad[4];
    EXPECT_EQ(gRenderer.DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, quad, 4, 0), D3D_OK);
    const uint32_t corners[4] = {0, 1, 2, 3};
    EXPECT_EQ(gRenderer.DrawListedQuads(corners, 1), E_INVALIDARG);
    Vertex one[1];
    // One vertex with one texture corner leaves index 0 as the sole valid corner. A quad that also
    // names corners beyond it returns D3D_OK but must not touch a pixel.
    ASSERT_TRUE(gRenderer.ListVertices(one, 1, kUV, 1));
    const uint64_t before = BuffersChecksum();
    const uint32_t past[4] = {0, 7, 9, 1000000};
    EXPECT_EQ(gRenderer.DrawListedQuads(past, 1), D3D_OK);
    EXPECT_EQ(BuffersChecksum(), before);
    // A null vertex pointer is refused although the count is not zero.
    EXPECT_FALSE(gRenderer.ListVertices(nullptr, 4, kUV, 4));
    drawer.SetStateBit8(false);
    drawer.ClearTexture();
}

// The software drawers transform with the renderer's own world, so model parts send the device
// no world; the device still gets the latest one before it draws lines or points itself.
TEST_F(RendererTest, TheWorldReachesTheDeviceWhenTheDeviceDraws)
{
    // The two counts are separate because the paths send the matrix at different times: the device
    // path at each setting, the software path not before a draw that the device does itself.
    struct Case {
        const char* name;
        int flags;
        size_t sentBySetting; // world transforms the device took from three SetWorldMatrix calls
        size_t sentByDrawing; // and from two line draws after them
    };
    const Case cases[] = {{"device", 0, 3, 0}, {"software", Renderer::kSoftwareFlags, 0, 1}};
    const Matrix worlds[3] = {Matrix(1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6), Matrix(0, 1, 0, -1, 0, 0, 0, 0, 1, 7, 8, 9),
                              Matrix(2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 2, 3)};
    // Counts the recorded SetTransform calls whose argument text is exactly the world state's
    // number, so view and projection transforms are left out.
    const auto worldsSent = [] {
        const auto& calls = platform::RecordedCalls();
        return size_t(std::count_if(calls.begin(), calls.end(), [](const platform::RecordedCall& call) {
            return call.name == "Device::SetTransform" && call.args == std::to_string(D3DTRANSFORMSTATE_WORLD);
        }));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start(c.flags));
        ASSERT_TRUE(gRenderer.Fullscreen(640, 480, 16));
        // Starts after the mode switch, so transforms sent during set-up are not counted.
        platform::SetCallRecording(true);
        platform::ClearRecordedCalls();
        ASSERT_TRUE(gRenderer.BeginScene());
        for (const Matrix& world : worlds)
            EXPECT_TRUE(gRenderer.SetWorldMatrix(world));
        EXPECT_EQ(worldsSent(), c.sentBySetting);

        Vertex line[2];
        line[0].SetPosition(0.0f, 0.0f, 5.0f);
        line[1].SetPosition(1.0f, 1.0f, 5.0f);
        // Two draws without a new world in between. In software mode the first one sends the
        // pending matrix and the second finds nothing to send, which gives one and not two.
        for (int draw = 0; draw < 2; ++draw)
            EXPECT_EQ(gRenderer.DrawPrimitive(D3DPT_LINELIST, D3DVT_LVERTEX, line, 2, 0), D3D_OK);
        gRenderer.EndScene();
        EXPECT_EQ(worldsSent(), c.sentBySetting + c.sentByDrawing);
        const std::vector<std::string> calls = platform::RecordedCallNames("Device::");
        EXPECT_LT(FindCall(calls, "Device::SetTransform"), FindCall(calls, "Device::DrawPrimitive"));
        // Asks the device for the matrix it now holds. It must be the last of the three, since in
        // software mode the first two were replaced before anything was sent. Element i is at row
        // i / 4 and column i % 4, so 13 is m[3][1].
        D3DMATRIX held;
        ASSERT_EQ(gRenderer.mDevice->GetTransform(D3DTRANSFORMSTATE_WORLD, &held), D3D_OK);
        const Matrix4 expected(worlds[2]);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(held.m[i / 4][i % 4], expected.m[i]) << i;
        // Run by hand to give the second case a fresh window, device and recording. The
        // framework's own TearDown then undoes the last SetUp.
        TearDown();
        SetUp();
    }
}
