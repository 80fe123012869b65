// The benchmark's battle of the demo set on the emulated 3-D device: the frames shown are pinned by
// checksums of the whole screen, taken before the device's pixel pipeline was specialised per
// state set (the frame behind a vehicle taken anew when the effects began to blend: two distant
// muzzle flashes lost their black pixels; both taken anew, looked at, when the effect pictures were
// keyed on black, when the vehicles' lower levels of detail came in, when the follow view's pitch
// became its own, 20 degrees down at the start, and when the control panel came to name the
// platoon's formation "Column"; the one behind a vehicle when the vehicles came to turn away small
// heading errors, 6 pixels), so that any change to what the device draws shows here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Vector3.h"
#include "effects/Observer.h"
#include "common/renderer/Renderer.h"
#include "platform/DirectDraw.h"
#include "platform/Time.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"

namespace {

class DeviceFrameOnDemoDataTest : public AppTest {
protected:
    // FNV-1a over the shown screen's rows, as hex.
    static std::string ScreenChecksum()
    {
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        EXPECT_NE(screen, nullptr);
        if (screen == nullptr)
            return "";
        DDSURFACEDESC desc;
        EXPECT_EQ(screen->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        uint64_t hash = 0xCBF29CE484222325ull;
        const DWORD rowBytes = desc.dwWidth * desc.ddpfPixelFormat.dwRGBBitCount / 8;
        for (DWORD y = 0; y < desc.dwHeight; ++y) {
            const auto* row = static_cast<const uint8_t*>(desc.lpSurface) + std::ptrdiff_t(y) * desc.lPitch;
            for (DWORD i = 0; i < rowBytes; ++i) {
                hash ^= row[i];
                hash *= 0x100000001B3ull;
            }
        }
        EXPECT_EQ(screen->Unlock(nullptr), DD_OK);
        char text[24];
        std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(hash));
        return text;
    }

    // The shown screen kept in the artefacts folder as <name>.bmp, to be looked at.
    static void Keep(const char* name)
    {
        std::filesystem::create_directories(QUENDRIL_ARTEFACTS);
        const std::string path = std::string(QUENDRIL_ARTEFACTS) + "/" + name + ".bmp";
        EXPECT_TRUE(SaveSurfaceToBitmap(platform::GetPrimarySurface(), path.c_str())) << path;
    }

    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            platform::AdvanceClock(33);
            gGameApp.Tick();
        }
    }
};

TEST_F(DeviceFrameOnDemoDataTest, TheBattleFramesOnTheDeviceAreThePixelsTheyWereBefore)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    ASSERT_TRUE(demodatatest::UseBenchMissions(mFolder.string(), error)) << error;
    std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    demodatatest::StartAlike();
    StartApp("window gogogo kazfile=bench.IDX");
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    Observer* camera = gGameApp.mBattle.mObserver;
    ASSERT_NE(camera, nullptr);
    // The camera where the game puts it, then behind a vehicle of the first side.
    Frames(2);
    const std::string atStart = ScreenChecksum();
    Keep("DeviceFrame-start");
    const std::vector<Actor*> vehicles = demodatatest::ForceVehicles(1);
    ASSERT_FALSE(vehicles.empty());
    camera->Follow(vehicles.front());
    Frames(30);
    const std::string inBattle = ScreenChecksum();
    Keep("DeviceFrame-behind");
    EXPECT_EQ(atStart, "0x0822E032905CE246") << "the first frames";
    EXPECT_EQ(inBattle, "0x3BE4DF2012C203E5") << "a second later, behind a vehicle";
}

} // namespace
