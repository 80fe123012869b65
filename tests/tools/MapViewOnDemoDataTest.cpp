// The battle's map view on every demo map in the three display modes, driven through the window's
// messages: Space (at its release) or the control panel's button toggles the view. The map is
// drawn on the first frame after the toggle, and what the player sees of the view does not depend
// on the 3-D scene drawn before it, on where the pointer went or on a line typed into the console.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/Quat.h"
#include "effects/Observer.h"
#include "platform/DirectDraw.h"
#include "platform/GlContext.h"
#include "screens/ControlPanel.h"
#include "screens/StrategicView.h"
#include "tests/tools/MapViewChecks.h"
#include "tests/tools/ShellDriver.h"
#include "ui/VTextComponent.h"
#include "world/TerrainEngine.h"

namespace {

struct DisplayMode {
    const char* name;
    const char* words;
    platform::HardwareDevice device;
};

const DisplayMode kSoftware{"software", "window software", platform::HardwareDevice::Emulated};
const DisplayMode kEmulated{"device", "window", platform::HardwareDevice::Emulated};
const DisplayMode kOpenGl{"opengl", "window", platform::HardwareDevice::OpenGl};

const char* const kMissions[] = {"ridge", "pass", "valley"};
using mapview::Picture;

class MapViewOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    void TearDown() override
    {
        ShellDriver::TearDown();
        platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
    }

    // The pixels where two pictures of the view differ, and the first of them.
    static int Differences(const Picture& a, const Picture& b, std::string& first)
    {
        if (a.width != b.width || a.height != b.height || a.left != b.left || a.top != b.top) {
            first = "the views differ in size";
            return a.width * a.height;
        }
        int count = 0;
        for (int y = a.top; y < a.top + a.height; ++y)
            for (int x = a.left; x < a.left + a.width; ++x)
                if (a.At(x, y) != b.At(x, y) && count++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        return count;
    }

    // The game's frames with the clock standing: nothing moves but what the test moves.
    static void StillFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame(0);
    }

    // Space pressed and let go over the battle, then a frame.
    static void SpaceKey()
    {
        HWND window = gGameApp.GetMainWindow();
        ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, VK_SPACE, 1));
        ASSERT_TRUE(PostMessageA(window, WM_KEYUP, VK_SPACE, LPARAM(0xC0000001u)));
        Dispatch();
        Frame(0);
    }

    // The control panel's view toggle clicked, the pointer brought back to (x, y), then a frame.
    static void ToggleButton(int x, int y)
    {
        const VComponent* button = gGameApp.mControlPanel->GetStratButton();
        ASSERT_NE(button, nullptr);
        const LPARAM at = MakeLParam(button->GetX() + button->GetWidth() / 2, button->GetY() + button->GetHeight() / 2);
        HWND window = gGameApp.GetMainWindow();
        ASSERT_TRUE(PostMessageA(window, WM_MOUSEMOVE, 0, at));
        ASSERT_TRUE(PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at));
        ASSERT_TRUE(PostMessageA(window, WM_LBUTTONUP, 0, at));
        Dispatch();
        POINT back{x, y};
        ClientToScreen(window, &back);
        SetCursorPos(back.x, back.y);
        ASSERT_TRUE(PostMessageA(window, WM_MOUSEMOVE, 0, MakeLParam(x, y)));
        Dispatch();
        Frame(0);
    }

    // The camera put somewhere else over the map, looking the other way.
    static void MoveCamera(float x, float y, float heading)
    {
        Observer* camera = gGameApp.mBattle.mObserver;
        ASSERT_NE(camera, nullptr);
        camera->Follow(nullptr);
        const float ground = gGameApp.mBattle.mTerrain->GetSurfaceHeight(Vector3(x, y, 0.0f));
        camera->SetPlacement(Vector3(x, y, ground + 12.0f), Quat::FromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), heading));
    }

    // On each demo map: the map on the first frame after either toggle, the same view whatever
    // the 3-D scene before it, wherever the pointer went meanwhile, and after a console line.
    void ShowMapOnEveryMap(const DisplayMode& mode)
    {
        if (!demodatatest::UseDevice(mode.device))
            GTEST_SKIP() << "no OpenGL context: " << platform::gl::Problem();
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        for (const char* mission : kMissions) {
            SCOPED_TRACE(mission);
            if (mission != kMissions[0]) {
                ResetWorld();
                gRenderer.Release();
            }
            demodatatest::StartAlike();
            mLog.clear();
            StartApp((std::string(mode.words) + " gogogo kazfile=" + mission + ".IDX").c_str());
            ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
            ASSERT_NE(gGameApp.mBattle.mTerrain, nullptr);
            float width = 0.0f, depth = 0.0f;
            ASSERT_TRUE(gGameApp.mBattle.mTerrain->GetMapExtent(width, depth));
            const std::string name = std::string("MapView-") + mission + "-" + mode.name;

            // The pointer rests over the view, clear of the edges that turn the map.
            const int restX = 40, restY = 60;
            PointAt(restX, restY);
            MoveCamera(width * 0.3f, depth * 0.3f, 0.7f);
            StillFrames(2);
            const Picture first3d = mapview::ViewPicture();

            SpaceKey();
            ASSERT_EQ(gGameApp.mViewMode, 1);
            const Picture firstMap = mapview::ViewPicture();
            EXPECT_GT(mapview::GridPixels(firstMap), 100) << "the map's grid on the first frame";
            std::string where;
            EXPECT_GT(Differences(first3d, firstMap, where), firstMap.width * firstMap.height / 4)
                << "the map replaces the 3-D view";
            // The relief 0.65 of the display across, in the display's middle.
            const StrategicView& view = *gGameApp.mStrategicView;
            ASSERT_GT(view.GetVertexCount(), 0u);
            const mapview::ReliefPlace place = mapview::PlaceOfRelief();
            EXPECT_LT(std::fabs(place.offCentre), 4.0f) << "pixels from the display's middle";
            EXPECT_NEAR(place.share, 1.0f, 0.15f) << "of 0.65 of the display's width";
            // The unit marks fade in over a few updates: the view as it stays.
            StillFrames(8);
            const Picture settled = mapview::ViewPicture();
            KeepPicture(name);
            // The marks are keyed: near a corner of each, what lies beneath, not the key's black.
            int marks = 0, keyed = 0;
            for (const StrategicMark& mark : view.mUnitMarks) {
                const int x = int(std::lround(mark.mScreenX)) - 7, y = int(std::lround(mark.mScreenY)) - 7;
                if (mark.mAlpha < 1.0f || x < settled.left || y < settled.top || x >= settled.left + settled.width ||
                    y >= settled.top + settled.height)
                    continue;
                ++marks;
                keyed += settled.At(x, y) != 0 ? 1 : 0;
            }
            EXPECT_GT(marks, 0);
            EXPECT_EQ(keyed, marks) << "marks drawn on black squares";
            // The side's tiles cover what the map leaves: nothing of the view's clear colour shows.
            EXPECT_EQ(mapview::ClearPixels(settled), 0) << "pixels of the clear colour";
            StillFrames(1);
            EXPECT_EQ(Differences(settled, mapview::ViewPicture(), where), 0)
                << "one still frame to the next, first at " << where;

            // Another 3-D scene (the camera elsewhere and turned), the pointer across the map, and
            // the map again through the control panel's button.
            SpaceKey();
            ASSERT_EQ(gGameApp.mViewMode, 0);
            MoveCamera(width * 0.7f, depth * 0.6f, 3.8f);
            StillFrames(2);
            EXPECT_GT(Differences(first3d, mapview::ViewPicture(), where), 0) << "the camera moved";
            ToggleButton(restX, restY);
            ASSERT_EQ(gGameApp.mViewMode, 1);
            EXPECT_EQ(Differences(settled, mapview::ViewPicture(), where), 0)
                << "the first frame after the button over another 3-D scene, first at " << where;
            for (const POINT& at : {POINT{200, 150}, POINT{300, 250}, POINT{120, 300}})
                PointAt(int(at.x), int(at.y));
            PointAt(restX, restY);
            StillFrames(1);
            EXPECT_EQ(Differences(settled, mapview::ViewPicture(), where), 0)
                << "the pointer moved over the map and back, first at " << where;

            // A line typed into the console and entered: gone from the view at once.
            KeyWithCharacter(VK_OEM_3, '`');
            ASSERT_TRUE(gGameApp.mControlPanel->GetTextLine()->IsVisible());
            TypeKeys("zq");
            Key(VK_RETURN);
            ASSERT_FALSE(gGameApp.mControlPanel->GetTextLine()->IsVisible());
            StillFrames(1);
            EXPECT_EQ(Differences(settled, mapview::ViewPicture(), where), 0)
                << "the console's line after Return, first at " << where;
        }
    }
};

TEST_F(MapViewOnDemoDataTest, Software)
{
    ShowMapOnEveryMap(kSoftware);
}

TEST_F(MapViewOnDemoDataTest, EmulatedDevice)
{
    ShowMapOnEveryMap(kEmulated);
}

TEST_F(MapViewOnDemoDataTest, OpenGl)
{
    // The card's software rasteriser on one thread: the test machine's cores are shared.
    setenv("LP_NUM_THREADS", "1", 0);
    ShowMapOnEveryMap(kOpenGl);
}

} // namespace
