// The ground of the demo set's battles as the player sees it: below the horizon the 3-D view shows
// ground, never the sky's clear colour, at the start of Ridge Crossing (the US campaign's first
// mission) and from the camera poses a player reaches at once, in both display modes and sizes.
// At the start the heading dial shows the followed platoon's arrow on its face in both modes, and
// the ground near the far plane has faded into the fog's colour (the sky's) on the 3-D device only:
// the software drawers have no fog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "app/Display.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "common/renderer/Viewport.h"
#include "core/Matrix.h"
#include "core/Quat.h"
#include "core/Vector3.h"
#include "effects/Observer.h"
#include "platform/DirectDraw.h"
#include "screens/HeadingDial.h"
#include "session/RulesEngine.h"
#include "tests/tools/DemoDataSupport.h"
#include "tests/tools/ShellDriver.h"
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
    // picture that has some is kept in the artefacts folder. With overMapOnly, a pixel whose ray
    // leaves the map before it meets the ground (past the edge of the world) may show the sky.
    static void ExpectGroundBelowTheHorizon(const std::string& name, bool overMapOnly = false)
    {
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        const Viewport* view = gRenderer.GetCurrentViewport();
        const TerrainEngine* terrain = gGameApp.mBattle.mTerrain.get();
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
            if (!platform::ReadPixel(screen, x0 + x, y0 + y, &value) || value != sky)
                return;
            if (overMapOnly) {
                const float at[2] = {float(x0 + x), float(y0 + y)};
                Vector3 direction;
                gRenderer.GetPickRay(direction, view, at);
                const Vector3& eye = terrain->GetCameraPosition();
                Vector3 ground;
                if (!terrain->IntersectRay(eye, eye + direction * terrain->GetFarDistance(), ground))
                    return;
            }
            if (found++ == 0)
                where = std::to_string(x) + ", " + std::to_string(y);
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
                          << " (camera at " << terrain->GetCameraPosition().x << ", " << terrain->GetCameraPosition().y
                          << ", " << terrain->GetCameraPosition().z << ")";
        }
    }

    struct Rgb {
        int red = 0, green = 0, blue = 0;
    };
    // A 5/6/5 pixel in 8-bit channels.
    static Rgb ColourOf(DWORD value)
    {
        return {int((value >> 11) & 31) * 255 / 31, int((value >> 5) & 63) * 255 / 63, int(value & 31) * 255 / 31};
    }
    static int Apart(const Rgb& a, const Rgb& b)
    {
        return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
    }
    static Rgb PixelOf(IDirectDrawSurface* surface, int x, int y)
    {
        DWORD value = 0;
        EXPECT_TRUE(platform::ReadPixel(surface, x, y, &value)) << x << ", " << y;
        return ColourOf(value);
    }
    static void KeepScreen(const std::string& name)
    {
        fs::create_directories(QUENDRIL_ARTEFACTS);
        SaveSurfaceToBitmap(platform::GetPrimarySurface(),
                            (std::string(QUENDRIL_ARTEFACTS) + "/" + name + ".bmp").c_str());
    }

    // The heading dial over the view shows, on its face, the arrow of the platoon the camera
    // follows: the middle of the dial shows the arrow's paint (the commonest texel of the arrow
    // image that is neither its key nor its dark edge), dimmed as the dial's half-opaque quad lays
    // it over the face, whatever way the arrow points; its dark edge may cross the patch.
    static void ExpectTheDialsArrow(const std::string& name)
    {
        // Failures here are not fatal: the next mode's campaign starts only after none.
        const HeadingDial* dial = gGameApp.mDisplay->GetHeadingDial();
        Surface* arrow = gRenderer.GetSurface(HeadingDial::kArrowImage, 0);
        Surface* face = gRenderer.GetSurface(HeadingDial::kFaceImage, 0);
        if (dial == nullptr || arrow == nullptr || face == nullptr || gGameApp.mBattle.mObserver == nullptr ||
            gGameApp.mBattle.mObserver->mFollowing == 0) {
            ADD_FAILURE() << name << ": no dial, no dial images or no platoon followed";
            return;
        }
        std::map<std::tuple<int, int, int>, int> texels;
        for (int y = 0; y < int(arrow->GetHeight()); ++y)
            for (int x = 0; x < int(arrow->GetWidth()); ++x) {
                const Rgb texel = PixelOf(arrow->GetSurface(), x, y);
                const bool key = texel.red >= 248 && texel.green <= 8 && texel.blue >= 248;
                if (!key && std::max({texel.red, texel.green, texel.blue}) >= 64)
                    ++texels[{texel.red, texel.green, texel.blue}];
            }
        if (texels.empty()) {
            ADD_FAILURE() << name << ": the arrow image has no paint";
            return;
        }
        const auto commonest = std::max_element(texels.begin(), texels.end(),
                                                [](const auto& a, const auto& b) { return a.second < b.second; });
        const Rgb arrowColour{std::get<0>(commonest->first), std::get<1>(commonest->first),
                              std::get<2>(commonest->first)};
        const Rgb faceColour = PixelOf(face->GetSurface(), face->GetWidth() / 2, face->GetHeight() / 2);
        EXPECT_GT(Apart(arrowColour, faceColour), 48) << name << ": the arrow cannot be told from the face";
        const auto showsArrow = [&arrowColour](const Rgb& pixel) {
            for (int percent = 45; percent <= 100; percent += 5) {
                const Rgb dimmed{arrowColour.red * percent / 100, arrowColour.green * percent / 100,
                                 arrowColour.blue * percent / 100};
                if (Apart(pixel, dimmed) <= 32)
                    return true;
            }
            return false;
        };
        const int cx = int(dial->mCentreX), cy = int(dial->mCentreY);
        int missing = 0;
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 2; ++x)
                missing += showsArrow(PixelOf(platform::GetPrimarySurface(), x, y)) ? 0 : 1;
        if (missing > 5) {
            KeepScreen("Dial-" + name);
            ADD_FAILURE() << name << ": " << missing << " of the 25 pixels at the dial's centre (" << cx << ", " << cy
                          << ") do not show the arrow";
        }
    }

    // The far ground, between four fifths of the way from the fog's start to its end and the far
    // plane, sampled on every eighth column of the view: on the 3-D device it has faded (at least
    // four fifths) into the fog's colour, which is the sky's; in software, where nothing fogs, it
    // keeps the ground's own colours.
    static void ExpectFarGroundFadedIntoTheSky(const std::string& name, bool faded)
    {
        IDirectDrawSurface* screen = platform::GetPrimarySurface();
        const Viewport* view = gRenderer.GetCurrentViewport();
        const TerrainEngine* terrain = gGameApp.mBattle.mTerrain.get();
        if (screen == nullptr || view == nullptr || terrain == nullptr || gGameApp.mBattle.mObserver == nullptr) {
            ADD_FAILURE() << name << ": no screen, view, terrain or camera";
            return;
        }
        uint8_t red = 0, green = 0, blue = 0;
        terrain->GetBackgroundColor(red, green, blue);
        const Rgb sky{red, green, blue};
        Matrix toView;
        gGameApp.mBattle.mObserver->GetViewMatrix(toView);
        const Vector3& eye = terrain->GetCameraPosition();
        const float nearest = terrain->GetFogStart() + 0.8f * (terrain->GetFogEnd() - terrain->GetFogStart());
        const float farthest = 0.98f * gRenderer.mFar;
        EXPECT_LT(nearest, farthest) << name;
        const int x0 = int(view->GetX()), y0 = int(view->GetY());
        const int width = int(view->GetWidth()), height = int(view->GetHeight());
        int far = 0, skyColoured = 0;
        for (int x = x0 + 4; x < x0 + width; x += 8)
            for (int y = y0; y < y0 + height; ++y) {
                const float at[2] = {float(x), float(y)};
                Vector3 direction;
                gRenderer.GetPickRay(direction, view, at);
                Vector3 ground;
                if (!terrain->IntersectRay(eye, eye + direction * gRenderer.mFar, ground))
                    continue;
                const float depth = toView.TransformPoint(ground).z;
                if (!(depth >= nearest && depth <= farthest))
                    continue;
                ++far;
                // A fifth of the way from the sky's colour to the ground's at most.
                skyColoured += Apart(PixelOf(screen, x, y), sky) <= 64 ? 1 : 0;
            }
        if (far <= 40) {
            ADD_FAILURE() << name << ": " << far << " pixels of far ground in view, too few to tell";
            return;
        }
        // A few pixels at the horizon may show the sky behind the ground the ray met.
        if (faded ? skyColoured < far * 9 / 10 : skyColoured > far / 10) {
            KeepScreen("Haze-" + name);
            ADD_FAILURE() << name << ": " << skyColoured << " of " << far << " pixels of ground " << nearest << " to "
                          << farthest << " away show the sky's colour";
        }
    }
};

TEST_F(GroundOnDemoDataTest, RidgeCrossingStartsWithGroundTheDialsArrowAndEachModesHazeInBothModesAndSizes)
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
        EXPECT_EQ(std::string(gGameApp.mBattle.mRulesEngine->mWorldFileName.GetText()), "ridge.KAZ");
        ExpectGroundBelowTheHorizon("Ridge-" + label);
        ExpectTheDialsArrow("Ridge-" + label);
        ExpectFarGroundFadedIntoTheSky("Ridge-" + label, std::string(mode.label) == "device");
        ResetWorld();
    }
}

// The demo set's battles started straight from the command line, each from its start view and then
// from the poses a player reaches with a few keys: low over the map's steepest slope looking up,
// down and across it (at the lowest height and the steepest pitch the camera allows), at the middle
// of each edge looking along it, and in each corner looking into the map.
TEST_F(GroundOnDemoDataTest, EveryDemoBattleShowsGroundBelowTheHorizonFromTheCameraPosesAPlayerReaches)
{
    // The China side's missions share these maps and start views.
    const char* const missions[] = {"ridge", "pass", "skirmish", "bench", "valley"};
    for (const Mode& mode : {kModes[0], kModes[3]}) {
        const std::string label = std::string(mode.label) + "-" + std::to_string(mode.width);
        SCOPED_TRACE(label);
        WriteSize(mode);
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        ASSERT_TRUE(demodatatest::UseBenchMissions(mFolder.string(), error)) << error;
        fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        for (const char* mission : missions) {
            SCOPED_TRACE(mission);
            ResetWorld();
            StartApp((std::string(mode.commandLine) + " gogogo kazfile=" + mission + ".IDX").c_str());
            ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
            for (int i = 0; i < 10; ++i)
                Frame();
            ASSERT_EQ(gRenderer.mRenderWidth, mode.width);
            const std::string name = std::string(mission) + "-" + label;
            ExpectGroundBelowTheHorizon(name + "-start");

            Observer* camera = gGameApp.mBattle.mObserver;
            ASSERT_NE(camera, nullptr);
            camera->Follow(nullptr);
            const TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
            float side = 0.0f;
            ASSERT_TRUE(terrain.GetMapExtent(side, side));
            // The steepest slope of the map's middle, on a 64-unit grid.
            Vector3 slope(side * 0.5f, side * 0.5f, 0.0f);
            Vector2 uphill(1.0f, 0.0f);
            float steepest = -1.0f;
            for (float y = 1024.0f; y <= side - 1024.0f; y += 64.0f)
                for (float x = 1024.0f; x <= side - 1024.0f; x += 64.0f) {
                    const Vector2 rise(terrain.GetTerrainHeight(x + 32.0f, y) - terrain.GetTerrainHeight(x - 32.0f, y),
                                       terrain.GetTerrainHeight(x, y + 32.0f) - terrain.GetTerrainHeight(x, y - 32.0f));
                    if (rise.LengthSquared() > steepest) {
                        steepest = rise.LengthSquared();
                        slope = Vector3(x, y, 0.0f);
                        uphill = rise * (1.0f / std::sqrt(std::max(rise.LengthSquared(), 1e-6f)));
                    }
                }
            const float down = -std::tan(20.0f * 3.14159265f / 180.0f); // the camera's steepest pitch
            const float low = 5.0f;                                     // its lowest height over the ground
            struct Pose {
                const char* name;
                Vector3 at;      // z: height over the ground
                Vector3 forward; // z: pitch's tangent
            };
            const float edge = 1.0f;
            const float far = side - 1.0f;
            const float middle = side * 0.5f;
            const Pose poses[] = {
                {"up the slope",
                 {slope.x - uphill.x * 64.0f, slope.y - uphill.y * 64.0f, low},
                 {uphill.x, uphill.y, down}},
                {"down the slope",
                 {slope.x + uphill.x * 64.0f, slope.y + uphill.y * 64.0f, low},
                 {-uphill.x, -uphill.y, down}},
                {"across the slope", {slope.x, slope.y, low}, {-uphill.y, uphill.x, down}},
                {"along the west edge", {edge, middle, 30.0f}, {0.0f, 1.0f, down}},
                {"along the east edge", {far, middle, 30.0f}, {0.0f, -1.0f, down}},
                {"along the south edge", {middle, edge, 30.0f}, {-1.0f, 0.0f, down}},
                {"along the north edge", {middle, far, 30.0f}, {1.0f, 0.0f, down}},
                {"into the map from the south-west corner", {edge, edge, low}, {1.0f, 1.0f, down}},
                {"into the map from the south-east corner", {far, edge, low}, {-1.0f, 1.0f, down}},
                {"into the map from the north-east corner", {far, far, low}, {-1.0f, -1.0f, down}},
                {"into the map from the north-west corner", {edge, far, low}, {1.0f, -1.0f, down}},
            };
            for (const Pose& pose : poses) {
                SCOPED_TRACE(pose.name);
                Vector3 forward(pose.forward.x, pose.forward.y, 0.0f);
                forward.Normalize();
                forward.z = pose.forward.z;
                forward.Normalize();
                const Vector3 at(pose.at.x, pose.at.y, terrain.GetTerrainHeight(pose.at.x, pose.at.y) + pose.at.z);
                camera->SetPlacement(at, Observer::OrientationFromForward(forward));
                for (int i = 0; i < 2; ++i)
                    Frame();
                ExpectGroundBelowTheHorizon(name + "-" + pose.name, true);
            }
        }
        ResetWorld();
    }
}

} // namespace
