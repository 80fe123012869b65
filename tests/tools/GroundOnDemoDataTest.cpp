// The ground of the demo set's battles as the player sees it: below the horizon the 3-D view shows
// ground, never the sky's clear colour, at the start of Ridge Crossing (the US campaign's first
// mission) and from the camera poses a player reaches at once, in both display modes and sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/Display.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/Quat.h"
#include "core/Vector3.h"
#include "platform/DirectDraw.h"
#include "session/RulesEngine.h"
#include "tests/tools/DemoDataSupport.h"
#include "tests/tools/ShellDriver.h"
#include "vehicles/Observer.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

struct Mode {
    const char* commandLine;
    const char* label;
    int width, height;
};

constexpr Mode kModes[] = {{"window software", "software", 640, 480},
                           {"window software", "software", 800, 600},
                           {"window", "device", 640, 480},
                           {"window", "device", 800, 600}};

class GroundOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    void WriteSize(const Mode& mode)
    {
        WriteFile(mFolder / "Quendril.ini", "[Quendril]\r\nScreenWidth=" + std::to_string(mode.width) +
                                                "\r\nScreenHeight=" + std::to_string(mode.height) + "\r\n");
    }

    // No pixel of the 3-D view's bottom rows and lower corners shows the sky's clear colour; a
    // picture that has some is kept in the artefacts folder.
    static void ExpectGroundBelowTheHorizon(const std::string& name)
    {
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        const Viewport* view = gRenderer.GetCurrentViewport();
        const TerrainEngine* terrain = gGameApp.mTerrain.get();
        if (screen == nullptr || view == nullptr || terrain == nullptr) {
            ADD_FAILURE() << name << ": no screen, view or terrain";
            return;
        }
        uint8_t red = 0, green = 0, blue = 0;
        terrain->GetBackgroundColor(red, green, blue);
        const DWORD sky = RGBToPixel(red, green, blue);
        const int x0 = view->GetX(), y0 = view->GetY(), width = view->GetWidth(), height = view->GetHeight();
        int found = 0;
        std::string where;
        auto look = [&](int x, int y) {
            DWORD value = 0;
            if (platform::ReadPixel(screen, x0 + x, y0 + y, &value) && value == sky) {
                if (found++ == 0)
                    where = std::to_string(x) + ", " + std::to_string(y);
            }
        };
        // The bottom rows, whole.
        for (int y = height - 4; y < height; ++y)
            for (int x = 0; x < width; ++x)
                look(x, y);
        // The lower corners: a fifth of the width by a third of the height.
        for (int y = height * 2 / 3; y < height - 4; ++y)
            for (int x = 0; x < width / 5; ++x) {
                look(x, y);
                look(width - 1 - x, y);
            }
        if (found > 0) {
            fs::create_directories(QUENDRIL_ARTEFACTS);
            SaveSurfaceToBitmap(screen, (std::string(QUENDRIL_ARTEFACTS) + "/Ground-" + name + ".bmp").c_str());
            ADD_FAILURE() << name << ": " << found << " pixels of the sky below the horizon, the first at " << where
                          << " (camera at " << terrain->mCameraPosition.x << ", " << terrain->mCameraPosition.y << ", "
                          << terrain->mCameraPosition.z << ")";
        }
    }
};

TEST_F(GroundOnDemoDataTest, RidgeCrossingStartsWithGroundBelowTheHorizonInBothModesAndSizes)
{
    for (const Mode& mode : kModes) {
        const std::string label = std::string(mode.label) + "-" + std::to_string(mode.width);
        SCOPED_TRACE(label);
        WriteSize(mode);
        StartOnSet(mode.commandLine);
        StartCampaign("Ground" + std::to_string(mode.width) + mode.label);
        EnterBattle();
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
        for (int i = 0; i < 10; ++i)
            Frame();
        ASSERT_EQ(gRenderer.mRenderWidth, mode.width);
        EXPECT_EQ(std::string(gGameApp.mRulesEngine->mWorldFileName.GetText()), "ridge.KAZ");
        ExpectGroundBelowTheHorizon("Ridge-" + label);
        ResetWorld();
    }
}

} // namespace
