// The battle's camera and orders driven through the window as a player drives them, on the demo
// set: each camera key and each edge zone moves, turns or tilts the camera as it asks over driven
// seconds, in free flight and following a platoon; the console's camera words change where the
// following camera stands; and Move with a left click on far ground in the 3-D view sends the
// platoon to the ground under the pointer, on the ridge and on the valley.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "app/GameInputHandler.h"
#include "common/renderer/Viewport.h"
#include "core/MathConstants.h"
#include "effects/Observer.h"
#include "platform/Window.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/tools/ShellDriver.h"
#include "units/MoveOrder.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace cameraorders {

constexpr float kDegree = kPi / 180.0f;
// One tick of the driven clock, in milliseconds: 50 make a second.
constexpr int kTickMs = 20;

float Heading(const Vector3& v)
{
    return std::atan2(v.y, v.x);
}

float Pitch(const Vector3& v)
{
    return std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y));
}

// The turn from one heading to another, brought into -pi .. pi.
float Turn(float from, float to)
{
    return std::remainder(to - from, 2.0f * kPi);
}

float Flat(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

class CameraAndOrdersOnDemoDataTest : public demodatatest::ShellDriver {
protected:
    static Observer& Camera() { return *gGameApp.mBattle.mObserver; }
    static Unit* Player()
    {
        const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        return rules.GetForce(rules.mLocalForce)->GetPlayerUnit();
    }
    static GameInputHandler& Handler() { return *dynamic_cast<GameInputHandler*>(gGameApp.mInputHandler.get()); }

    // The battle on the map ("ridge", "valley") started from the command line, the camera
    // following platoon A, the pointer in the middle of the 3-D view.
    void EnterMission(const std::string& map)
    {
        ResetWorld();
        demodata::Report report;
        std::string error;
        ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
        std::filesystem::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
        mLog.clear();
        StartApp(("window gogogo kazfile=" + map + ".IDX").c_str());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame) << LogTail();
        Frame();
        const Viewport* view = gRenderer.GetCurrentViewport();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(int(view->GetX() + view->GetWidth() / 2), kMiddleX);
        ASSERT_EQ(int(view->GetY() + view->GetHeight() / 2), kMiddleY);
        PointAt(kMiddleX, kMiddleY);
        ASSERT_NE(gGameApp.mBattle.mObserver, nullptr);
        ASSERT_NE(Player(), nullptr);
        ASSERT_EQ(Camera().GetFollowedId(), Player()->mId);
    }

    // A key held down for that many ticks, then let go; nothing is drawn meanwhile.
    static void Hold(UINT code, int ticks, bool control = false)
    {
        HWND window = gGameApp.GetMainWindow();
        if (control)
            platform::SetKeyDown(VK_CONTROL, true);
        ASSERT_TRUE(PostMessageA(window, WM_KEYDOWN, code, 1));
        Dispatch();
        Run(ticks);
        ASSERT_TRUE(PostMessageA(window, WM_KEYUP, code, LPARAM(0xC0000001u)));
        Dispatch();
        if (control)
            platform::SetKeyDown(VK_CONTROL, false);
    }

    // The pointer held at a point for that many ticks (counting the one its move is seen in), then
    // brought back to the middle of the view.
    static void HoldPointer(int x, int y, int ticks)
    {
        gGameApp.mMinimized = 1;
        PointAt(x, y);
        Run(ticks - 1);
        PointAt(kMiddleX, kMiddleY);
        gGameApp.mMinimized = 0;
    }

    // Ticks of the driven clock with nothing drawn.
    static void Run(int ticks)
    {
        gGameApp.mMinimized = 1;
        for (int i = 0; i < ticks; ++i)
            Frame(kTickMs);
        gGameApp.mMinimized = 0;
    }

    // A line typed into the command line (grave, the keys, Return).
    static void Console(const std::string& line)
    {
        gGameApp.mMinimized = 1;
        Key(VK_OEM_3);
        for (const char c : line) {
            if (c == '-')
                KeyWithCharacter(VK_OEM_MINUS, '-');
            else
                TypeKeys(std::string(1, c));
        }
        Key(VK_RETURN);
        gGameApp.mMinimized = 0;
    }

    static constexpr int kMiddleX = 240;
    static constexpr int kMiddleY = 180;
};

} // namespace cameraorders

namespace cameraorders {

TEST_F(CameraAndOrdersOnDemoDataTest, EachCameraKeyEdgeZoneAndConsoleWordMovesTheCameraAsItAsks)
{
    EnterMission("ridge");
    if (HasFatalFailure())
        return;
    Unit& platoon = *Player();
    const int width = gGameApp.mDisplay->GetWidth(), height = gGameApp.mDisplay->GetHeight();
    auto around = [&] { return Heading(Camera().mPosition - platoon.GetPosition()); };

    // Following: the turn keys and the side zones circle the platoon, the pitch keys and the top
    // and bottom zones tilt the view from its start, 20 degrees down; the flying keys do nothing.
    EXPECT_NEAR(Pitch(Camera().mForward) / kDegree, -20.0f, 0.5f);
    struct Following {
        const char* name;
        UINT key; // 0: the pointer held at (x, y)
        int x, y;
        int ticks;
        float circled; // degrees round the platoon
        float tilted;  // degrees of the view's pitch
    };
    const Following following[] = {
        {"keypad 4", VK_NUMPAD4, 0, 0, 50, 120.0f, 0.0f},  {"keypad 6", VK_NUMPAD6, 0, 0, 50, -120.0f, 0.0f},
        {"left arrow", VK_LEFT, 0, 0, 25, 60.0f, 0.0f},    {"right arrow", VK_RIGHT, 0, 0, 25, -60.0f, 0.0f},
        {"keypad 7", VK_NUMPAD7, 0, 0, 15, 0.0f, 9.0f},    {"keypad 1", VK_NUMPAD1, 0, 0, 15, 0.0f, -9.0f},
        {"up arrow", VK_UP, 0, 0, 10, 0.0f, 6.0f},         {"down arrow", VK_DOWN, 0, 0, 10, 0.0f, -6.0f},
        {"keypad 8", VK_NUMPAD8, 0, 0, 25, 0.0f, 0.0f},    {"keypad 2", VK_NUMPAD2, 0, 0, 25, 0.0f, 0.0f},
        {"keypad 9", VK_NUMPAD9, 0, 0, 25, 0.0f, 0.0f},    {"keypad 3", VK_NUMPAD3, 0, 0, 25, 0.0f, 0.0f},
        {"left edge", 0, 2, height / 2, 50, 120.0f, 0.0f}, {"right edge", 0, width - 3, height / 2, 50, -120.0f, 0.0f},
        {"top edge", 0, width / 3, 2, 15, 0.0f, 9.0f},     {"bottom edge", 0, width / 3, height - 3, 15, 0.0f, -9.0f},
    };
    for (const Following& c : following) {
        SCOPED_TRACE(c.name);
        const float circle = around();
        const float pitch = Pitch(Camera().mForward);
        const float reach = Flat(Camera().mPosition - platoon.GetPosition());
        if (c.key != 0)
            Hold(c.key, c.ticks);
        else
            HoldPointer(c.x, c.y, c.ticks);
        EXPECT_NEAR(Turn(circle, around()) / kDegree, c.circled, 1.0f);
        EXPECT_NEAR((Pitch(Camera().mForward) - pitch) / kDegree, c.tilted, 0.5f);
        EXPECT_NEAR(Flat(Camera().mPosition - platoon.GetPosition()), reach, 0.5f);
    }

    // Held at the top, the view tilts up only to its limit, 20 degrees above level.
    HoldPointer(width / 3, 2, 100);
    EXPECT_NEAR(Pitch(Camera().mForward) / kDegree, 20.0f, 0.5f);
    // Another platoon is followed with the view's pitch as it was.
    Key(VK_TAB);
    Frame();
    Unit* next = Player();
    ASSERT_NE(next, &platoon);
    EXPECT_EQ(Camera().GetFollowedId(), next->mId);
    EXPECT_NEAR(Pitch(Camera().mForward) / kDegree, 20.0f, 0.5f);
    Unit& followed = *next;

    // Ctrl: the narrow view from the platoon itself, and back.
    Hold(VK_CONTROL, 1, true);
    EXPECT_NEAR(gRenderer.mFieldOfView / kDegree, 20.0f, 0.01f);
    EXPECT_LT(Flat(Camera().mPosition - followed.GetPosition()), 0.5f);
    Hold(VK_CONTROL, 1, true);
    EXPECT_NEAR(gRenderer.mFieldOfView / kDegree, 60.0f, 0.01f);

    // Free flight, reached as the console's follow toggle lets keypad 5 end following: the flying
    // keys fly at 500 units a second, the turn keys turn ever faster while held (their spin grows
    // by 120 degrees a second every second, from rest: n ticks turn 120 dt^2 n (n - 1) / 2 degrees)
    // and the pitch keys tilt at 30 degrees a second; the edge zones leave it alone.
    const float second = 120.0f * 0.02f * 0.02f * 50.0f * 49.0f * 0.5f;
    const float half = 120.0f * 0.02f * 0.02f * 25.0f * 24.0f * 0.5f;
    Console("Lantwig");
    Key(VK_NUMPAD5);
    ASSERT_EQ(Camera().GetFollowedId(), kNoObjectId);
    Run(1); // the view's pitch comes within the free camera's limits
    struct Free {
        const char* name;
        UINT key; // 0: the pointer held at (x, y)
        int x, y;
        int ticks;
        float ahead, left, up; // units along the heading, to its left and upwards
        float turned, tilted;  // degrees
    };
    const Free free[] = {
        {"keypad 8", VK_NUMPAD8, 0, 0, 50, 500.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"keypad 2", VK_NUMPAD2, 0, 0, 50, -500.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"keypad 0", VK_NUMPAD0, 0, 0, 50, 0.0f, 500.0f, 0.0f, 0.0f, 0.0f},
        {"keypad decimal point", VK_DECIMAL, 0, 0, 50, 0.0f, -500.0f, 0.0f, 0.0f, 0.0f},
        {"keypad 9", VK_NUMPAD9, 0, 0, 5, 0.0f, 0.0f, 50.0f, 0.0f, 0.0f},
        {"keypad 3", VK_NUMPAD3, 0, 0, 5, 0.0f, 0.0f, -50.0f, 0.0f, 0.0f},
        {"keypad 4", VK_NUMPAD4, 0, 0, 50, 0.0f, 0.0f, 0.0f, second, 0.0f},
        {"keypad 6", VK_NUMPAD6, 0, 0, 50, 0.0f, 0.0f, 0.0f, -second, 0.0f},
        {"left arrow", VK_LEFT, 0, 0, 25, 0.0f, 0.0f, 0.0f, half, 0.0f},
        {"right arrow", VK_RIGHT, 0, 0, 25, 0.0f, 0.0f, 0.0f, -half, 0.0f},
        // The view left following 20 degrees up, at the limit: down first.
        {"keypad 1", VK_NUMPAD1, 0, 0, 10, 0.0f, 0.0f, 0.0f, 0.0f, -6.0f},
        {"keypad 7", VK_NUMPAD7, 0, 0, 10, 0.0f, 0.0f, 0.0f, 0.0f, 6.0f},
        {"down arrow", VK_DOWN, 0, 0, 10, 0.0f, 0.0f, 0.0f, 0.0f, -6.0f},
        {"up arrow", VK_UP, 0, 0, 10, 0.0f, 0.0f, 0.0f, 0.0f, 6.0f},
        {"left edge", 0, 2, height / 2, 25, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"top edge", 0, width / 3, 2, 25, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Free& c : free) {
        SCOPED_TRACE(c.name);
        const Vector3 from = Camera().mPosition;
        const float heading = Heading(Camera().mForward);
        const float pitch = Pitch(Camera().mForward);
        const float height = from.z - gGameApp.mBattle.mTerrain->GetSurfaceHeight(from);
        if (c.key != 0)
            Hold(c.key, c.ticks);
        else
            HoldPointer(c.x, c.y, c.ticks);
        const Vector3 moved = Camera().mPosition - from;
        const Vector3 ahead(std::cos(heading), std::sin(heading), 0.0f);
        const Vector3 left(-ahead.y, ahead.x, 0.0f);
        EXPECT_NEAR(moved.Dot(ahead), c.ahead, 1.0f);
        EXPECT_NEAR(moved.Dot(left), c.left, 1.0f);
        EXPECT_NEAR(Camera().mPosition.z - gGameApp.mBattle.mTerrain->GetSurfaceHeight(Camera().mPosition) - height,
                    c.up, 1.0f);
        EXPECT_NEAR(Turn(heading, Heading(Camera().mForward)) / kDegree, c.turned, 0.5f);
        EXPECT_NEAR((Pitch(Camera().mForward) - pitch) / kDegree, c.tilted, 0.5f);
    }
    // Keypad 5 follows again.
    Key(VK_NUMPAD5);
    Frame();
    EXPECT_EQ(Camera().GetFollowedId(), followed.mId);

    // The console's words: the camera stands where they put it, its pitch as it was.
    struct Word {
        const char* line;
        float reach;  // ground distance from the platoon
        float height; // above the platoon's ground
    };
    const Word words[] = {
        {"CameraDistance 15", 15.0f, 30.0f},
        {"CameraHeight 60", 15.0f, 60.0f},
        {"Zoom 100", 100.0f * 15.0f / std::sqrt(15.0f * 15.0f + 60.0f * 60.0f),
         100.0f * 60.0f / std::sqrt(15.0f * 15.0f + 60.0f * 60.0f)},
    };
    for (const Word& w : words) {
        SCOPED_TRACE(w.line);
        Console(w.line);
        Frame();
        const Vector3 at = followed.GetPosition();
        const float ground = std::max(at.z, gGameApp.mBattle.mTerrain->GetSurfaceHeight(at));
        EXPECT_NEAR(Flat(Camera().mPosition - at), w.reach, 0.1f);
        EXPECT_NEAR(Camera().mPosition.z - ground, w.height, 0.1f);
        EXPECT_NEAR(Pitch(Camera().mForward) / kDegree, 20.0f, 0.5f);
    }
    // The pitch limits, in degrees above level.
    Console("MaxPitch 10");
    HoldPointer(width / 3, 2, 50);
    EXPECT_NEAR(Pitch(Camera().mForward) / kDegree, 10.0f, 0.5f);
    Console("MinPitch -5");
    HoldPointer(width / 3, height - 3, 50);
    EXPECT_NEAR(Pitch(Camera().mForward) / kDegree, -5.0f, 0.5f);
}

} // namespace cameraorders

namespace cameraorders {

// The ridge and the valley, each from its start: the camera follows platoon A from behind. The
// far ground is the highest point of the view's left edge that the view draws in every display
// mode (within the far distance along the view's axis): a ray off the axis meets it farther away
// than the far distance itself.
TEST_F(CameraAndOrdersOnDemoDataTest, MoveAndALeftClickOnFarGroundSendThePlatoonToTheGroundUnderThePointer)
{
    for (const char* map : {"ridge", "valley"}) {
        SCOPED_TRACE(map);
        EnterMission(map);
        if (HasFatalFailure())
            return;
        Unit& platoon = *Player();
        TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
        const Viewport& view = *gRenderer.GetCurrentViewport();
        const float far = terrain.GetFarDistance();

        // The ground each ray meets: marched in steps of 4 units, then halved down to a hundredth.
        Vector3 eye = Camera().mPosition;
        auto meet = [&](int x, int y, Vector3& ground) {
            const float screen[2] = {float(x), float(y)};
            Vector3 direction;
            gRenderer.GetPickRay(direction, &view, screen);
            auto below = [&](float d) {
                const Vector3 p = eye + direction * d;
                return p.z < terrain.GetTerrainHeight(p.x, p.y);
            };
            for (float d = 4.0f; d < 2.0f * far; d += 4.0f) {
                if (!below(d))
                    continue;
                float low = d - 4.0f;
                while (d - low > 0.01f)
                    (below(0.5f * (low + d)) ? d : low) = 0.5f * (low + d);
                const Vector3 p = eye + direction * d;
                ground = Vector3(p.x, p.y, terrain.GetTerrainHeight(p.x, p.y));
                return true;
            }
            return false;
        };
        const int x = int(view.GetX()) + 12;
        Key('M');
        ASSERT_EQ(Handler().GetCommandMode(), GameInputHandler::kModeMove);
        // Above the horizon (clear of the top edge's zone) the sky has no ground: the click orders
        // nothing and Move waits on.
        Vector3 target;
        ASSERT_FALSE(meet(x, int(view.GetY()) + 8, target));
        ClickAt(x, int(view.GetY()) + 8);
        EXPECT_EQ(platoon.GetCurrentOrderType(), 0);
        EXPECT_EQ(Handler().GetCommandMode(), GameInputHandler::kModeMove);

        eye = Camera().mPosition;
        const Vector3 axis = Camera().mForward;
        int y = int(view.GetY()) + 8;
        for (; y < int(view.GetY() + view.GetHeight()) / 2; ++y) {
            int legal = 0;
            if (meet(x, y, target) && (target - eye).Dot(axis) <= far && target.z > terrain.GetWaterLevel() &&
                terrain.FindPolygon(Vector2(target.x, target.y), legal))
                break;
        }
        ASSERT_LT(y, int(view.GetY() + view.GetHeight()) / 2) << "no far ground in view";
        ASSERT_GT(std::sqrt((target - eye).LengthSquared()), far) << "ground a ray as long as the far distance reaches";

        PointAt(x, y);
        EXPECT_EQ(Handler().mGroundValid, 1);
        EXPECT_LT(Flat(Handler().mGroundPoint - target), 2.0f);
        ClickAt(x, y);
        const auto* move = dynamic_cast<const MoveOrder*>(platoon.GetController()->GetFrontOrder());
        ASSERT_NE(move, nullptr);
        const Polygon& route = move->GetRoute();
        ASSERT_GT(route.GetPointCount(), 0);
        const Vector2 end = route.GetPoint(route.GetPointCount() - 1);
        EXPECT_LT((end - Vector2(target.x, target.y)).Length(), 2.0f)
            << "the route ends at " << end.x << ", " << end.y << "; the pointer is on " << target.x << ", " << target.y;

        // On its way within a few seconds.
        const Vector3 start = platoon.GetPosition();
        Vector3 way = target - start;
        way.z = 0.0f;
        way.Normalize();
        gGameApp.mMinimized = 1;
        for (int i = 0; i < 12; ++i)
            Frame(250);
        gGameApp.mMinimized = 0;
        EXPECT_GT((platoon.GetPosition() - start).Dot(way), 30.0f);
    }
}

} // namespace cameraorders
