// The benchmark's battle of the demo set drawn by the OpenGL device and by the emulated one: the
// same frames within a small difference, to the view's lowest row. The card filters the textures the game asks to
// filter, where the emulated device takes the nearest texel: that is the difference the bound allows. Skipped where no
// OpenGL context can be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/FrameSplit.h"
#include "core/GameSettings.h"
#include "effects/Observer.h"
#include "platform/DirectDraw.h"
#include "platform/GlContext.h"
#include "platform/GlDevice.h"
#include "platform/Time.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/DeviceScene.h"
#include "tests/tools/DemoDataSupport.h"

namespace {

class GlFrameOnDemoDataTest : public AppTest {
protected:
    void TearDown() override
    {
        AppTest::TearDown();
        platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
    }

    static std::vector<uint16_t> Screen(int& width, int& height)
    {
        std::vector<uint16_t> pixels;
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        EXPECT_NE(screen, nullptr);
        if (screen == nullptr)
            return pixels;
        DDSURFACEDESC desc;
        EXPECT_EQ(screen->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        width = int(desc.dwWidth);
        height = int(desc.dwHeight);
        pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(width)],
                        static_cast<const uint8_t*>(desc.lpSurface) + std::ptrdiff_t(y) * desc.lPitch,
                        size_t(width) * 2);
        EXPECT_EQ(screen->Unlock(nullptr), DD_OK);
        return pixels;
    }

    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            platform::AdvanceClock(33);
            gGameApp.Tick();
        }
    }

    // The frames read back from the card in the battle's last frame.
    int mReadBacks = 0;

    // Behind a vehicle of the first side, as the device frame test plays it, for a third of a second.
    std::vector<uint16_t> Battle(int& width, int& height)
    {
        demodatatest::StartAlike();
        StartApp("window gogogo kazfile=bench.IDX");
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        // The card minifies from the mip levels where the game asks for them, the emulated device
        // never does: the frames are compared with the option off.
        if (gGameApp.mSettings != nullptr)
            gGameApp.mSettings->mUseMipMapping = 0;
        Observer* camera = gGameApp.mBattle.mObserver;
        if (camera == nullptr)
            return {};
        Frames(2);
        const std::vector<Actor*> vehicles = demodatatest::ForceVehicles(1);
        if (!vehicles.empty())
            camera->Follow(vehicles.front());
        Frames(9);
        platform::GlDevice::ResetCounters();
        Frames(1);
        mReadBacks = platform::GlDevice::ReadBacks();
        return Screen(width, height);
    }
};

TEST_F(GlFrameOnDemoDataTest, TheBattleFrameOnTheCardIsTheEmulatedDevicesFrame)
{
    // The software rasteriser on one thread: the test machine's cores are shared.
    setenv("LP_NUM_THREADS", "1", 0);
    platform::SetHardwareDevice(platform::HardwareDevice::OpenGl);
    if (!platform::HardwareDeviceIsOpenGl())
        GTEST_SKIP() << "no OpenGL context: " << platform::gl::Problem();
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    ASSERT_TRUE(demodatatest::UseBenchMissions(mFolder.string(), error)) << error;
    std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files

    platform::SetHardwareDevice(platform::HardwareDevice::Emulated);
    int width = 0, height = 0;
    const std::vector<uint16_t> emulated = Battle(width, height);
    ResetWorld();
    gRenderer.Release();
    gRenderer.mFrameNumber = 0;
    platform::SetHardwareDevice(platform::HardwareDevice::OpenGl);
    int glWidth = 0, glHeight = 0;
    const std::vector<uint16_t> card = Battle(glWidth, glHeight);
    // The interface's fills and blits, the control panel's map and the frame's copy onto the
    // display are drawn on the card: nothing is read back until the display is read here.
    RecordProperty("read_backs", mReadBacks);
    EXPECT_EQ(mReadBacks, 0) << "frames read back from the card for one frame";
    const std::string named = "3-D device: " + platform::gl::RendererName().substr(0, 20);
    EXPECT_TRUE(std::any_of(mLog.begin(), mLog.end(), [&](const std::string& line) {
        return line.rfind(named, 0) == 0;
    })) << "the log names the renderer";
    ASSERT_EQ(glWidth, width);
    ASSERT_EQ(glHeight, height);
    ASSERT_EQ(card.size(), emulated.size());
    ASSERT_FALSE(card.empty());

    // Per pixel: the largest difference of a channel, in steps of its bits.
    size_t off = 0, far = 0;
    for (size_t i = 0; i < card.size(); ++i) {
        const int a = card[i], b = emulated[i];
        const int step = std::max({std::abs((a >> 11) - (b >> 11)), std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) / 2,
                                   std::abs((a & 31) - (b & 31))});
        off += step > 1 ? 1 : 0;
        far += step > 8 ? 1 : 0;
    }
    const double share = double(off) / double(card.size());
    const double farShare = double(far) / double(card.size());
    RecordProperty("pixels_off", int(off));
    std::printf("pixels off by more than a step: %.2f%%, by more than 8 steps: %.2f%%\n", share * 100.0,
                farShare * 100.0);
    EXPECT_LT(share, 0.01) << "filtered textures differ by a little";
    EXPECT_LT(farShare, 0.002) << "edges and filtered texels, not whole objects";

    // The view's lowest rows, where the nearest ground reaches far beyond the view: no row of them
    // differs in more than a few pixels by more than 8 steps.
    const int viewHeight = gGameApp.GetScreenHeight();
    ASSERT_GT(viewHeight, 8);
    ASSERT_LE(viewHeight, height);
    for (int y = viewHeight - 8; y < viewHeight; ++y) {
        int apart = 0;
        for (int x = 0; x < gGameApp.GetScreenWidth() && x < width; ++x) {
            const int a = card[size_t(y) * size_t(width) + size_t(x)],
                      b = emulated[size_t(y) * size_t(width) + size_t(x)];
            apart += std::abs((a >> 11) - (b >> 11)) > 8 || std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) > 16 ||
                             std::abs((a & 31) - (b & 31)) > 8
                         ? 1
                         : 0;
        }
        EXPECT_LE(apart, 4) << "row " << y << " of the view";
    }
}

// The draws of a part of the frame that draws the 3-D view go to the card when the part ends, so
// that the card's drawing counts to the view and not to the interface that reads the frame next;
// the interface's own part leaves them waiting.
TEST(GlFrameSplitTest, TheViewsDrawsGoToTheCardWhenItsPartOfTheFrameEnds)
{
    platform::ResetDisplayDevice();
    platform::SetHardwareDevice(platform::HardwareDevice::OpenGl);
    if (!platform::HardwareDeviceIsOpenGl())
        GTEST_SKIP() << "no OpenGL context: " << platform::gl::Problem();
    IDirectDraw* directDraw = nullptr;
    IDirectDraw2* draw = nullptr;
    IDirect3D2* direct3D = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&draw)), DD_OK);
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&direct3D)), DD_OK);
    devicescene::Rig rig;
    devicescene::RigShape shape;
    shape.hardware = true;
    shape.memory = DDSCAPS_VIDEOMEMORY;
    devicescene::MakeRig(draw, direct3D, rig, shape);
    ASSERT_NE(rig.device, nullptr);
    D3DRECT rect{0, 0, 64, 64};
    ASSERT_EQ(rig.viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
    D3DTLVERTEX triangle[3];
    const float corners[3][2] = {{0, 0}, {16, 0}, {0, 16}};
    for (int i = 0; i < 3; ++i) {
        triangle[i].sx = corners[i][0], triangle[i].sy = corners[i][1], triangle[i].sz = 0.5f;
        triangle[i].rhw = 1.0f;
        triangle[i].color = 0xFF00FF00;
    }
    FrameSplit split;
    for (const FrameSplit::Part part : {FrameSplit::kInterface, FrameSplit::kTerrain, FrameSplit::kObjects}) {
        platform::GlDevice::ResetCounters();
        {
            FrameSplit::Scope scope(split, part);
            ASSERT_EQ(rig.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, triangle, 3, 0), DD_OK);
            EXPECT_EQ(platform::GlDevice::CardDraws(), 0) << "waiting with the draws after it";
        }
        EXPECT_EQ(platform::GlDevice::CardDraws(), part == FrameSplit::kInterface ? 0 : 1) << FrameSplit::GetName(part);
    }
    platform::GlDevice::ResetCounters();
    {
        FrameSplit::Turns turns(split, FrameSplit::kObjects);
        ASSERT_EQ(rig.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, triangle, 3, 0), DD_OK);
        turns.TurnTo(FrameSplit::kEffects);
    }
    EXPECT_EQ(platform::GlDevice::CardDraws(), 1) << "the objects and effects";
    rig.Release();
    direct3D->Release();
    draw->Release();
    directDraw->Release();
    platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
}

} // namespace
