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

#include "core/GameSettings.h"
#include "effects/Observer.h"
#include "platform/DirectDraw.h"
#include "platform/GlContext.h"
#include "platform/GlDevice.h"
#include "platform/Time.h"
#include "tests/app/AppTestSupport.h"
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
        Observer* camera = gGameApp.mObserver;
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
    // The interface is drawn into the target after the view: one read-back a frame, no more.
    RecordProperty("read_backs", mReadBacks);
    EXPECT_LE(mReadBacks, 1) << "frames read back from the card for one frame";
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

} // namespace
