// The ridge (the campaign's first mission) and the valley (its third) walked through as a player
// sees them, in each display mode: the force configuration with its vehicle model, the force
// placement with the mission's map, a battle frame a few seconds in with the fight in view, and
// the map view. Every screen is kept as Walk3-<mission>-<screen>-<mode>.bmp and checked on its
// pixels: what a player would call unfinished (one colour, a black model, a map without its
// picture, a view left uncleared) fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/Display.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "effects/Explosion.h"
#include "effects/ImpactEffect.h"
#include "effects/Observer.h"
#include "objects/ObjectManager.h"
#include "platform/DirectDraw.h"
#include "platform/GlContext.h"
#include "screens/ControlPanel.h"
#include "screens/MapPanel.h"
#include "screens/StrategicView.h"
#include "session/Campaign.h"
#include "session/RulesEngine.h"
#include "tests/tools/MapPictureChecks.h"
#include "tests/tools/MapViewChecks.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VStaticText.h"
#include "world/TerrainEngine.h"

namespace {

using screenreading::Rgb;

struct WalkMode {
    const char* name;
    const char* words;
    platform::HardwareDevice device;
};

// A point of a mission's ground and what its map shows there.
struct MapPoint {
    float x = 0.0f, y = 0.0f;
    bool (*kind)(const Rgb&) = nullptr;
    const char* what = "";
};

struct WalkMission {
    const char* name;
    int index;         // in the US campaign
    const char* world; // the battle's world file
    const char* strategic;
    MapPoint points[8];
};

const WalkMission kWalkMissions[] = {
    {"ridge", 0, "ridge.KAZ", "ridge_strat.bmp", {}},
    // The river, the main and side roads and two woods (see data/maps/valley.txt).
    {"valley",
     2,
     "valley.KAZ",
     "valley_strat.bmp",
     {{4096, 3000, mappictures::IsWater, "river"},
      {4096, 5200, mappictures::IsWater, "river"},
      {3000, 4096, mappictures::IsRoad, "main road"},
      {6000, 5000, mappictures::IsRoad, "side road"},
      {2200, 5000, mappictures::IsRoad, "side road"},
      {6000, 2800, mappictures::IsRoad, "side road"},
      {3150, 5150, mappictures::IsWood, "wood"},
      {3150, 3350, mappictures::IsWood, "wood"}}},
};

class WalkPicturesOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    void TearDown() override
    {
        ShellDriver::TearDown();
        platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
    }

    std::string mMode;

    void Keep(const WalkMission& mission, const char* screen)
    {
        KeepPicture(std::string("Walk3-") + mission.name + "-" + screen + "-" + mMode);
    }

    static screenreading::Picture Screen(RECT area) { return screenreading::Take(platform::GetPrimarySurface(), area); }

    static int Distinct(const screenreading::Picture& picture)
    {
        std::set<int> colours;
        for (const Rgb& c : picture.pixels)
            colours.insert((c.red << 16) | (c.green << 8) | c.blue);
        return int(colours.size());
    }

    static Rgb Mean(const screenreading::Picture& picture)
    {
        long red = 0, green = 0, blue = 0;
        for (const Rgb& c : picture.pixels) {
            red += c.red;
            green += c.green;
            blue += c.blue;
        }
        const long n = std::max<long>(1, long(picture.pixels.size()));
        return Rgb{int(red / n), int(green / n), int(blue / n)};
    }

    // A campaign at that mission, as its status file holds it, resumed from the single-player
    // screen at the mission's briefing.
    void OpenBriefing(const WalkMission& mission)
    {
        namespace fs = std::filesystem;
        const std::string campaign = std::string("Walk") + mission.name;
        fs::create_directories(CampaignFolder(campaign));
        std::ofstream status(CampaignFolder(campaign) / "campaign.svc");
        status << "1 " << mission.index << " 1"; // the US side, at that mission
        for (int i = 0; i < Campaign::kCommanderCount; ++i)
            status << ' ' << Campaign::kNotLost;
        status << '\n';
        status.close();
        Click(On(kMainMenu, "SinglePlayer"));
        ASSERT_EQ(Current(), kSinglePlayerSetup);
        Click(On(kSinglePlayerSetup, "Mission Briefing"));
        ASSERT_EQ(Current(), kMissionBrief) << LogTail();
        ASSERT_EQ(std::string(gGameApp.mBattle.mRulesEngine->mWorldFileName.GetText()), mission.world);
    }

    // The force configuration: platoon A's first vehicle turns in its paint as the light falls on it.
    void ForceConfiguration(const WalkMission& mission)
    {
        Click(On(kMissionBrief, "ForceConfigBtn"));
        ASSERT_EQ(Current(), kForceConfig);
        Frame();
        Keep(mission, "config");
        const auto* type = dynamic_cast<const VStaticText*>(On(kForceConfig, "VehicleText"));
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->GetText().GetText() != nullptr ? type->GetText().GetText() : "", "Bison");
        EXPECT_GT(PixelsOfPaint(ModelView(), ModelPaint("us_tank")), 1000)
            << "the model is not in the Bison's colours (a black silhouette?)";
    }

    // The force placement: its map shows the mission's picture, on the screen as the player sees
    // it and in the map's own drawing.
    void ForcePlacement(const WalkMission& mission)
    {
        Click(On(kForceConfig, "ForcePlacementBtn"));
        ASSERT_EQ(Current(), kForcePlacement);
        Frame();
        Keep(mission, "placement");
        const screenreading::Picture map = Screen(RECT{StrategicView::kPanelX, StrategicView::kPanelY,
                                                       StrategicView::kPanelX + StrategicView::kPanelWidth,
                                                       StrategicView::kPanelY + StrategicView::kPanelHeight});
        EXPECT_GT(Distinct(map), 30) << "the placement map is flat";
        const StrategicView& view = *gGameApp.mStrategicView;
        ASSERT_NE(view.GetBackground(), nullptr);
        EXPECT_EQ(std::string(view.GetBackground()->mName.GetText()), mission.strategic);
        // Points of the mission's ground where the picture shows water, a road or a wood, within a
        // pixel of where the map puts them (grid lines cross the map).
        for (const MapPoint& point : mission.points) {
            if (point.kind == nullptr)
                continue;
            const Vector3 world(point.x, point.y, gGameApp.mBattle.mTerrain->GetTerrainHeight(point.x, point.y));
            const Vector3 at = view.ScreenFromWorld(world);
            const int x = int(std::lround(at.x)), y = int(std::lround(at.y));
            bool found = false;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    found = found || (map.Holds(x + i, y + j) && point.kind(map.At(x + i, y + j)));
            EXPECT_TRUE(found) << point.what << " at (" << point.x << ", " << point.y << "), pixel (" << x << ", " << y
                               << ")";
        }
        Click(On(kForcePlacement, "MissionBriefBtn"));
        ASSERT_EQ(Current(), kMissionBrief);
    }

    // The newest burst of the fight, if any.
    static const GameObject* NewestBurst()
    {
        const GameObject* newest = nullptr;
        gGameApp.mBattle.mObjectManager->GetObjectRegistry().ForEach([&newest](GameObject* object) {
            if ((dynamic_cast<Explosion*>(object) != nullptr || dynamic_cast<ImpactEffect*>(object) != nullptr) &&
                (newest == nullptr || object->mId > newest->mId))
                newest = object;
        });
        return newest;
    }

    // A few seconds of the battle, nothing drawn, until a burst comes; the camera then looks at
    // it (or, with none, at the enemy nearest the player's force) from behind and a little above.
    static void FightInView()
    {
        gGameApp.mMinimized = 1;
        for (int step = 0; step < 32 && NewestBurst() == nullptr; ++step)
            Frame(250);
        gGameApp.mMinimized = 0;
        Vector3 target;
        Vector3 from;
        if (const GameObject* burst = NewestBurst()) {
            target = burst->GetPosition();
            from = target;
            const std::vector<Actor*> own = demodatatest::ForceVehicles(1);
            if (!own.empty())
                from = own.front()->GetPosition();
        } else {
            const std::vector<Actor*> own = demodatatest::ForceVehicles(1), enemy = demodatatest::ForceVehicles(2);
            ASSERT_FALSE(own.empty());
            ASSERT_FALSE(enemy.empty());
            from = own.front()->GetPosition();
            target = enemy.front()->GetPosition();
            for (const Actor* e : enemy)
                if ((e->GetPosition() - from).LengthSquared() < (target - from).LengthSquared())
                    target = e->GetPosition();
        }
        Vector3 back(target.x - from.x, target.y - from.y, 0.0f);
        back = back.LengthSquared() > 1.0f ? back * (1.0f / back.Length()) : Vector3(1.0f, 0.0f, 0.0f);
        Vector3 eye = target - back * 220.0f;
        eye.z = std::max(target.z, gGameApp.mBattle.mTerrain->GetSurfaceHeight(eye)) + 45.0f;
        Observer& camera = *gGameApp.mBattle.mObserver;
        camera.Follow(nullptr);
        camera.SetPlacement(eye, Observer::OrientationFromForward(target - eye));
        Frame();
        Frame();
    }

    // The battle a few seconds in: the 3-D view holds sky above ground, and the control panel and
    // its map are drawn.
    void Battle(const WalkMission& mission)
    {
        EnterBattle();
        ASSERT_NE(gGameApp.mBattle.mObserver, nullptr);
        ASSERT_NO_FATAL_FAILURE(FightInView());
        Keep(mission, "battle");
        const Viewport* viewport = gRenderer.GetCurrentViewport();
        ASSERT_NE(viewport, nullptr);
        const int left = int(viewport->GetX()), top = int(viewport->GetY());
        const int right = left + int(viewport->GetWidth()), bottom = top + int(viewport->GetHeight());
        const screenreading::Picture view = Screen(RECT{left, top, right, bottom});
        EXPECT_GT(Distinct(view), 40) << "the 3-D view is nearly one colour";
        const Rgb sky = Mean(Screen(RECT{left, top, right, top + 12}));
        const Rgb ground = Mean(Screen(RECT{left, bottom - 12, right, bottom}));
        EXPECT_GT(
            std::abs(sky.red - ground.red) + std::abs(sky.green - ground.green) + std::abs(sky.blue - ground.blue), 40)
            << "the view's top (" << sky.red << "," << sky.green << "," << sky.blue << ") is like its bottom ("
            << ground.red << "," << ground.green << "," << ground.blue << ")";
        // The control panel below the view, and its map: mostly the mission's picture.
        const screenreading::Picture panel = Screen(RECT{0, bottom, right, gGameApp.mDisplay->GetHeight()});
        EXPECT_GT(Distinct(panel), 12) << "the control panel is nearly one colour";
        auto* map = dynamic_cast<MapPanel*>(screens::FindOptionalNamed(gGameApp.mControlPanel, "MapPanel"));
        ASSERT_NE(map, nullptr);
        ASSERT_NE(map->GetMapImage(), nullptr);
        Surface* image = map->GetMapImage();
        const screenreading::Picture own =
            screenreading::Take(*image, RECT{0, 0, image->GetWidth(), image->GetHeight()});
        const screenreading::Picture shown =
            Screen(RECT{map->GetX(), map->GetY(), map->GetX() + image->GetWidth(), map->GetY() + image->GetHeight()});
        ASSERT_EQ(shown.pixels.size(), own.pixels.size());
        size_t same = 0;
        for (size_t i = 0; i < own.pixels.size(); ++i)
            same += std::abs(own.pixels[i].red - shown.pixels[i].red) <= 8 &&
                    std::abs(own.pixels[i].green - shown.pixels[i].green) <= 8 &&
                    std::abs(own.pixels[i].blue - shown.pixels[i].blue) <= 8;
        EXPECT_GT(same, own.pixels.size() * 3 / 4) << "the control panel's map is not the mission's picture";
    }

    // The map view by Space, as the player presses it: the map fills the cleared view.
    void MapView(const WalkMission& mission)
    {
        Key(VK_SPACE);
        ASSERT_EQ(gGameApp.mViewMode, 1);
        for (int i = 0; i < 8; ++i)
            Frame(0);
        Keep(mission, "mapview");
        const mapview::Picture view = mapview::ViewPicture();
        EXPECT_GT(mapview::GridPixels(view), 100) << "no map grid";
        EXPECT_EQ(mapview::ClearPixels(view), 0) << "pixels of the clear colour";
        const mapview::ReliefPlace place = mapview::PlaceOfRelief();
        EXPECT_LT(std::fabs(place.offCentre), 4.0f) << "pixels from the display's middle";
        EXPECT_NEAR(place.share, 1.0f, 0.15f) << "of 0.65 of the display's width";
    }

    void Walk(const WalkMode& mode)
    {
        mMode = mode.name;
        if (!demodatatest::UseDevice(mode.device))
            GTEST_SKIP() << "no OpenGL context: " << platform::gl::Problem();
        for (const WalkMission& mission : kWalkMissions) {
            SCOPED_TRACE(mission.name);
            if (&mission != &kWalkMissions[0]) {
                ResetWorld();
                gRenderer.Release();
            }
            demodatatest::StartAlike();
            ASSERT_NO_FATAL_FAILURE(StartOnSet(mode.words));
            ASSERT_NO_FATAL_FAILURE(OpenBriefing(mission));
            ASSERT_NO_FATAL_FAILURE(ForceConfiguration(mission));
            ASSERT_NO_FATAL_FAILURE(ForcePlacement(mission));
            ASSERT_NO_FATAL_FAILURE(Battle(mission));
            ASSERT_NO_FATAL_FAILURE(MapView(mission));
            ExpectNothingMissing();
        }
    }
};

TEST_F(WalkPicturesOnDemoDataTest, Software)
{
    Walk({"software", "window software", platform::HardwareDevice::Emulated});
}

TEST_F(WalkPicturesOnDemoDataTest, EmulatedDevice)
{
    Walk({"device", "window", platform::HardwareDevice::Emulated});
}

TEST_F(WalkPicturesOnDemoDataTest, OpenGl)
{
    // The card's software rasteriser on one thread: the test machine's cores are shared.
    setenv("LP_NUM_THREADS", "1", 0);
    Walk({"opengl", "window", platform::HardwareDevice::OpenGl});
}

} // namespace
