// The minimap: scaling both ways, the marks drawn pixel by pixel on 16-bit targets, the fog rule,
// and the clicks that select and order.
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "tests/support/CallRecorder.h"
#include "platform/DirectDraw.h"
#include "screens/MapPanel.h"
#include "tests/screens/ScreensWorld.h"
#include "units/ForceController.h"
#include "vehicles/FixedWing.h"
#include "world/TerrainEngine.h"
#include "battle/RunningBattle.h"

namespace screentest {
namespace {

// Drives a real map panel inside a started battle and compares three things: the scaling between
// world and panel, the pixels drawn on an off-screen surface, and the messages that clicks send.
// The fixture puts one platoon of the player's on an 8192 map. Tests move its vehicle, ask Point()
// where the mark belongs, then read that pixel or click there. Clicks go in as window messages and
// orders come out in the recording router's mSent. Extent, terrain, display format and side
// colours are global state, so they must be in place before the panel scales or draws.
constexpr float kExtent = 8192.0f;
// Compares false with every bound, so it shows whether the clamping still puts such a coordinate
// on the map.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A border of 1024 on each side is left off the map, so 8192 - 2 * 1024 = 6144 units share the 128
// pixels of the blank square: 48 units a pixel. World x grows to the right and world y upwards, so
// y is flipped: (2560, 5632) lies at ((2560 - 1024) / 48, (7168 - 5632) / 48) = (32, 32).
class MapPanelTest : public ScreensWorld {
protected:
    void SetUp() override
    {
        ScreensWorld::SetUp();
        EnterBattle();
        mPanel = Find<MapPanel>("MapPanel");
        ASSERT_NE(mPanel, nullptr);
        // Saved before it is overwritten, because WorldExtent is a global that later tests would
        // otherwise inherit.
        mOldExtent = WorldExtent;
        WorldExtent = uint32_t(kExtent);
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>(gGameApp.mMainCamera.get());
        // The terrain has to exist by now: without it SetMapImage() fails and the pick radius
        // stays at -1. A null image selects the blank 128-pixel square.
        ASSERT_TRUE(mPanel->SetMapImage(nullptr));
        mLeft = mPanel->GetX();
        mTop = mPanel->GetY();
        mPlatoon = AddPlatoon();
        LocalForce().SetPlayerUnit(mPlatoon);
        PlaceAt(*mPlatoon, 4096.0f, 4096.0f);
        gGameApp.mBattle.mRulesEngine->GetForce(1)->mTeam = 1;
        gGameApp.mBattle.mRulesEngine->GetForce(2)->mTeam = 2;
        // Far off the map: the camera's triangle lands in no tested pixel unless a test moves it.
        mObserver->mPosition = Vector3(-50000.0f, -50000.0f, 50.0f);
        // Drops whatever was sent during set-up, so that tests can count and index their own
        // messages from zero.
        mRouter->mSent.clear();
    }
    void TearDown() override
    {
        gGameApp.mBattle.mTerrain.reset();
        WorldExtent = mOldExtent;
        // Back to the default format: one test switches it, and surfaces made later would follow.
        platform::SetDisplaySetup(platform::DisplaySetup());
        ScreensWorld::TearDown();
    }

    // Looks the vehicle up by the id in the platoon's slot and dereferences the result unchecked,
    // so the slot must name an object the manager still holds.
    static GameObject& VehicleOf(const Unit& platoon, int slot = 0)
    {
        return *gGameApp.mBattle.mObjectManager->FindObject(platoon.mVehicles[size_t(slot)]);
    }
    // Moves the platoon's first vehicle, not the platoon object. The tests rely on both the mark
    // and the picking following that vehicle.
    static void PlaceAt(const Unit& platoon, float x, float y) { VehicleOf(platoon).mPosition = Vector3(x, y, 0.0f); }

    // Button 0 is the left one, any other value the right. Coordinates are the window's, so
    // callers add mLeft and mTop to a place on the map; Point() has them added already.
    bool Press(int button, int x, int y)
    {
        const UINT down = button == 0 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        return Ui().HandleWindowMessage(down, 0, MakeLParam(x, y));
    }
    bool Release(int button, int x, int y)
    {
        const UINT up = button == 0 ? WM_LBUTTONUP : WM_RBUTTONUP;
        return Ui().HandleWindowMessage(up, 0, MakeLParam(x, y));
    }
    // The panel point of a world point, as the drawing puts it.
    std::pair<int, int> Point(float x, float y)
    {
        // WorldToPanel() leaves both untouched when it refuses, so after a failure here the caller
        // goes on with (0, 0).
        int px = 0, py = 0;
        EXPECT_TRUE(mPanel->WorldToPanel(Vector3(x, y, 0.0f), px, py));
        return {px, py};
    }

    static uint16_t PixelAt(Surface& surface, int x, int y)
    {
        auto* bytes = static_cast<uint8_t*>(surface.Lock());
        // Rows are stepped by the pitch, which may be wider than the pixels need. The x * 2 holds
        // for two-byte pixels only, so this must not be used on a deeper target.
        const auto value = uint16_t(Surface::ReadPixelValue(bytes + std::ptrdiff_t(y) * surface.GetPitch() + x * 2, 2));
        // A DirectDraw surface cannot be blitted to while it is locked, so the lock is given back
        // before the next drawing.
        surface.Unlock();
        return value;
    }

    MapPanel* mPanel = nullptr;
    FakePlatoon* mPlatoon = nullptr;
    // The panel's corner as it was in SetUp(). A test that moves the panel has to use its own
    // corner instead.
    int mLeft = 0, mTop = 0;
    uint32_t mOldExtent = 0;
};

TEST_F(MapPanelTest, PointsScaleToTheImageOrTheBlankSquareAndStayOneInsideTheBorder)
{
    // Eight pixels of 48 units give the radius of 384; it is held squared.
    EXPECT_FLOAT_EQ(mPanel->GetPickRadiusSquared(), 384.0f * 384.0f);
    struct Case {
        float x, y;
        int px, py; // from the panel's corner
    };
    // Results stay within 1 to 127 on both axes: (1024, 1024) would be 0 across and 128 down, and
    // is pulled in to (1, 127). Values far outside the range of an int are clamped the same way.
    // NaN falls to the low world bound on both axes, which the flip turns into 127 for y.
    const Case blank[] = {
        {4096.0f, 4096.0f, 64, 64}, {1024.0f, 1024.0f, 1, 127},   {7168.0f, 7168.0f, 127, 1},
        {1024.0f, 7168.0f, 1, 1},   {7168.0f, 1024.0f, 127, 127}, {-1e30f, 1e30f, 1, 1},
        {kNaN, kNaN, 1, 127},       {1e30f, -1e30f, 127, 127},    {2560.0f, 5632.0f, 32, 32},
    };
    for (const Case& c : blank) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const auto [x, y] = Point(c.x, c.y);
        EXPECT_EQ(x - mLeft, c.px);
        EXPECT_EQ(y - mTop, c.py);
    }
    // An image sets the size; one with no pixels counts as none.
    Surface image(64, 32);
    // The centre is 3072 units from either edge of the 6144, so half of each image side is
    // expected: 32 across and 16 down.
    mPanel->SetMapImage(&image);
    EXPECT_EQ(Point(4096.0f, 4096.0f), std::make_pair(mLeft + 32, mTop + 16));
    Surface empty;
    mPanel->SetMapImage(&empty);
    EXPECT_EQ(Point(4096.0f, 4096.0f), std::make_pair(mLeft + 64, mTop + 64));

    // Back again: a click on the map gives its world point; off the map the edge, reported.
    Vector2 world;
    EXPECT_TRUE(mPanel->PanelToWorld(mLeft + 64, mTop + 64, world));
    EXPECT_FLOAT_EQ(world.x, 4096.0f);
    EXPECT_FLOAT_EQ(world.y, 4096.0f);
    // Column 140 is past the 128 and row -3 is above the square. The call returns false yet still
    // writes a point, held at 7167, one unit inside the 7168 edge, so a caller must look at the
    // result before using it.
    EXPECT_FALSE(mPanel->PanelToWorld(mLeft + 140, mTop - 3, world));
    EXPECT_FLOAT_EQ(world.x, 7167.0f);
    EXPECT_FLOAT_EQ(world.y, 7167.0f);
}

TEST_F(MapPanelTest, AMapOfTheBorderOrLessScalesNothing)
{
    // 2048 is exactly the two borders and leaves a width of 0 to divide by. 1000 and 0 are smaller
    // still, and taking the borders from them in unsigned arithmetic would wrap to a huge width.
    for (uint32_t extent : {2048u, 1000u, 0u}) {
        SCOPED_TRACE(extent);
        WorldExtent = extent;
        // Odd starting values show that a refused conversion leaves its outputs alone.
        int x = -7, y = -7;
        EXPECT_FALSE(mPanel->WorldToPanel(Vector3(1500.0f, 1500.0f, 0.0f), x, y));
        EXPECT_EQ(x, -7);
        Vector2 world(-7.0f, -7.0f);
        EXPECT_FALSE(mPanel->PanelToWorld(mLeft + 10, mTop + 10, world));
        EXPECT_FLOAT_EQ(world.x, -7.0f);
        // The square is drawn, no mark; clicks pick and order nothing.
        Surface target(800, 600);
        target.Fill(nullptr, 0xFFFF);
        mPanel->DrawSurface(&target);
        EXPECT_EQ(PixelAt(target, mLeft + 64, mTop + 64), 0);
        // Column 128 is the first one past the square and must keep the fill.
        EXPECT_EQ(PixelAt(target, mLeft + 128, mTop + 64), 0xFFFF);
        mRouter->mSent.clear();
        Press(1, mLeft + 64, mTop + 64);
        Release(1, mLeft + 64, mTop + 64);
        EXPECT_EQ(mRouter->Count(PlatoonSymbol::kCancel) + mRouter->Count(PlatoonSymbol::kMove), 0);
    }
    // Without terrain the pick radius cannot be had.
    gGameApp.mBattle.mTerrain.reset();
    // A new panel is needed, since mPanel got its radius in SetUp() while there was terrain.
    MapPanel fresh;
    EXPECT_FALSE(fresh.SetMapImage(nullptr));
    EXPECT_FLOAT_EQ(fresh.GetPickRadiusSquared(), -1.0f);
}

TEST_F(MapPanelTest, MarksAreDrawnInSideAndForceColoursOnEitherSixteenBitFormat)
{
    for (bool format555 : {false, true}) {
        SCOPED_TRACE(format555);
        platform::DisplaySetup setup;
        setup.format555 = format555;
        // The order counts: the format is set before the surface is made, and the colours are
        // built from that surface's own format. Colours built for the other format would not match
        // the pixels read back.
        platform::SetDisplaySetup(setup);
        Surface target(800, 600);
        ASSERT_EQ(target.GetBytesPerPixel(), 2);
        gRenderer.mSideColors.Build(target.GetDescription().ddpfPixelFormat);
        // Grey differs from the map's black and the camera's white, so a pixel that was never
        // written cannot pass for either.
        const uint16_t grey = uint16_t(target.RGBToPixel(90, 90, 90));
        target.Fill(nullptr, grey);

        auto* plane = new FixedWing;
        plane->mId = gGameApp.mBattle.mObjectManager->NextObjectId(false);
        plane->mOwner = 2;
        plane->mPosition = Vector3(2560.0f, 5632.0f, 300.0f);
        plane->Register();
        mObserver->mPosition = Vector3(5632.0f, 2560.0f, 50.0f);
        // Heading (1, 0) runs along world x, which is to the right on the panel; the offsets of
        // the triangle below depend on it.
        mObserver->mHeadingX = 1.0f;
        mObserver->mHeadingY = 0.0f;
        mPanel->DrawSurface(&target);

        // The blank map, the platoon's framed block, the aircraft's square.
        EXPECT_EQ(PixelAt(target, mLeft + 100, mTop + 10), 0);
        const auto [x, y] = Point(4096.0f, 4096.0f);
        const uint16_t own = gRenderer.mSideColors.GetPixel(1, 1);
        // The frame is 0 as well, so with a force colour of 0 the block check could not tell the
        // middle from the frame.
        EXPECT_NE(own, 0);
        for (int dy = -2; dy <= 1; ++dy)
            for (int dx = -2; dx <= 1; ++dx) {
                // The mark is four pixels a side, from -2 to 1 around its point. The 2 by 2 middle
                // at -1 and 0 carries the force's colour and the rest is the frame.
                const bool inner = dx >= -1 && dx <= 0 && dy >= -1 && dy <= 0;
                EXPECT_EQ(PixelAt(target, x + dx, y + dy), inner ? own : 0) << dx << "," << dy;
            }
        const auto [ax, ay] = Point(2560.0f, 5632.0f);
        // An aircraft covers the same -1 and 0 as a platoon's middle; at +1 the pixel is black.
        EXPECT_EQ(PixelAt(target, ax - 1, ay - 1), gRenderer.mSideColors.GetPixel(2, 2));
        EXPECT_EQ(PixelAt(target, ax, ay), gRenderer.mSideColors.GetPixel(2, 2));
        EXPECT_EQ(PixelAt(target, ax + 1, ay), 0);
        // The camera: tip four ahead, corners four behind and two aside.
        const auto [cx, cy] = Point(5632.0f, 2560.0f);
        const uint16_t white = uint16_t(target.RGBToPixel(255, 255, 255));
        for (const auto& [dx, dy] : {std::pair{4, 0}, std::pair{-4, 2}, std::pair{-4, -2}, std::pair{-4, 0}})
            EXPECT_EQ(PixelAt(target, cx + dx, cy + dy), white) << dx << "," << dy;

        // Selected and under the cursor: the highlight form.
        gGameApp.mBattle.mArbiter->mSelectedPlatoon = mPlatoon;
        // Three pixels on each axis are 144 units, about 204 in a straight line and inside the
        // pick radius of 384. The later move of forty pixels is 1920 units and well outside.
        Post(WM_MOUSEMOVE, x + 3, y + 3);
        mPanel->DrawSurface(&target);
        EXPECT_EQ(PixelAt(target, x, y), gRenderer.mSideColors.GetHighlightPixel(1, 1));
        Post(WM_MOUSEMOVE, x + 40, y);
        mPanel->DrawSurface(&target);
        EXPECT_EQ(PixelAt(target, x, y), own);
        gGameApp.mBattle.mArbiter->mSelectedPlatoon = nullptr;
        delete plane;
    }
}

TEST_F(MapPanelTest, MarksAtTheEdgesStayOnTheMapAndOnTheSurface)
{
    // The panel in each corner of a target just its size: every write outside would leave the
    // surface (ASan) or the map.
    Surface target(140, 140);
    gRenderer.mSideColors.Build(target.GetDescription().ddpfPixelFormat);
    // One platoon for each corner of the map, so that every position of the panel cuts marks on
    // all four sides.
    FakePlatoon* corners[4] = {mPlatoon, AddPlatoon(), AddPlatoon(), AddPlatoon()};
    const float spots[4][2] = {{1024.0f, 1024.0f}, {7168.0f, 7168.0f}, {1024.0f, 7168.0f}, {7168.0f, 1024.0f}};
    for (int i = 0; i < 4; ++i)
        PlaceAt(*corners[i], spots[i][0], spots[i][1]);
    mObserver->mPosition = Vector3(4096.0f, 4096.0f, 50.0f);
    // 12 + 128 = 140, so an offset of 0 or 12 sets the map flush with a side of the target.
    for (const auto& [left, top] : {std::pair{0, 0}, std::pair{12, 12}, std::pair{12, 0}, std::pair{0, 12}}) {
        SCOPED_TRACE(testing::Message() << left << "," << top);
        mPanel->SetPosition(left, top);
        target.Fill(nullptr, 0x1234);
        mPanel->DrawSurface(&target);
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 140; ++x) {
                const bool onMap = x >= left && x < left + 128 && y >= top && y < top + 128;
                if (!onMap && PixelAt(target, x, y) != 0x1234)
                    ADD_FAILURE() << "written off the map at " << x << "," << y;
            }
        // A corner's mark is drawn one pixel inside, its frame cut at the map's edge.
        EXPECT_EQ(PixelAt(target, left, top + 127), gRenderer.mSideColors.GetPixel(1, 1));
        EXPECT_EQ(PixelAt(target, left + 1, top + 126), gRenderer.mSideColors.GetPixel(1, 1));
        EXPECT_EQ(PixelAt(target, left + 2, top + 126), 0);
    }
}

TEST_F(MapPanelTest, AFailedFillSkipsOnlyItsBlock)
{
    FakePlatoon* second = AddPlatoon();
    PlaceAt(*second, 2560.0f, 5632.0f);
    Surface target(800, 600);
    gRenderer.mSideColors.Build(target.GetDescription().ddpfPixelFormat);
    // The blank map's square is filled first; the first block's fill fails.
    platform::InjectFailure("Surface::Blt", DDERR_GENERIC, 1, 1);
    mPanel->DrawSurface(&target);
    platform::ClearInjectedFailures();
    const auto [x, y] = Point(4096.0f, 4096.0f);
    const auto [sx, sy] = Point(2560.0f, 5632.0f);
    // Still the black of the blank map. The second platoon's colour shows that drawing went on
    // after the failure.
    EXPECT_EQ(PixelAt(target, x, y), 0);
    EXPECT_EQ(PixelAt(target, sx, sy), gRenderer.mSideColors.GetPixel(1, 1));
}

TEST_F(MapPanelTest, HostileMarksFollowTheFogRule)
{
    gGameApp.mViewMode = 1; // the camera sees nothing from the strategic view
    FakePlatoon* enemy = AddPlatoon(2);
    PlaceAt(*mPlatoon, 6000.0f, 6000.0f);
    LocalForce().mController = std::make_unique<ForceController>();
    // Refers into the controller just made, so that controller must stay in place until the loop
    // is done.
    auto& known = LocalForce().mController->mSpotted;
    auto* plane = new FixedWing;
    plane->mId = gGameApp.mBattle.mObjectManager->NextObjectId(false);
    plane->mOwner = 2;
    plane->Register();
    auto* truck = new Actor;
    truck->mId = gGameApp.mBattle.mObjectManager->NextObjectId(false);
    truck->mOwner = 1;
    truck->Register();
    struct Case {
        const char* what;
        const GameObject* object;
        bool fog, known, destroyed, inactive;
        bool shown;
    };
    const Case cases[] = {
        {"own platoon", mPlatoon, true, false, false, false, true},
        {"own platoon, inactive", mPlatoon, false, false, false, true, false},
        {"own platoon, all destroyed", mPlatoon, false, false, true, false, false},
        {"a vehicle is no mark", truck, false, false, false, false, false},
        {"enemy, no fog", enemy, false, false, false, false, true},
        {"enemy, fog, unknown", enemy, true, false, false, false, false},
        {"enemy, fog, known", enemy, true, true, false, false, true},
        {"enemy, fog, known but destroyed", enemy, true, true, true, false, false},
        {"enemy aircraft, fog, unknown", plane, true, false, false, false, false},
        {"enemy aircraft, fog, known", plane, true, true, false, false, true},
        {"enemy aircraft, no fog", plane, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGameApp.mBattle.mRulesEngine->mFogOfWar = c.fog ? 1 : 0;
        known.Clear();
        auto* platoon = dynamic_cast<const Unit*>(c.object);
        // What is known and what is destroyed are set on the vehicle, but mActive on the platoon
        // itself. An aircraft or a truck serves as both.
        GameObject* marked = platoon != nullptr ? &VehicleOf(*platoon) : const_cast<GameObject*>(c.object);
        if (c.known)
            known.Insert(marked->mId, 0u);
        auto* body = dynamic_cast<PhysicalObject*>(marked);
        body->mDamageState = c.destroyed ? PhysicalObject::kDestroyed : PhysicalObject::kIntact;
        const_cast<GameObject*>(c.object)->mActive = !c.inactive;
        EXPECT_EQ(MapPanel::IsShown(c.object), c.shown);
        // A platoon the rule hides cannot be picked either.
        if (platoon != nullptr && !c.inactive) {
            // The centre of the map is panel point (64, 64). Only the platoon under test is
            // brought there, and afterwards it goes back to 6000, 1904 units away on each axis,
            // where the next case's press cannot reach it.
            PlaceAt(*platoon, 4096.0f, 4096.0f);
            gGameApp.mBattle.mArbiter->mSelectedPlatoon = nullptr;
            Press(0, mLeft + 64, mTop + 64);
            EXPECT_EQ(gGameApp.mBattle.mArbiter->mSelectedPlatoon == platoon, c.shown);
            Release(0, mLeft + 64, mTop + 64);
            PlaceAt(*platoon, 6000.0f, 6000.0f);
        }
        // The same platoons serve several cases, so damage and activity are put back before the
        // next one.
        body->mDamageState = PhysicalObject::kIntact;
        const_cast<GameObject*>(c.object)->mActive = true;
    }
    delete plane;
    delete truck;
}

TEST_F(MapPanelTest, AnUnknownEnemyInTheCamerasViewIsMarkedButNotPicked)
{
    // The view has to take in an enemy 500 units dead ahead: that is within the far plane of 1000
    // and in the middle of the 60-degree field.
    gRenderer.SetFarPlane(1000.0f);
    gRenderer.SetFieldOfView(60.0f * 3.14159265f / 180.0f);
    gGameApp.mBattle.mRulesEngine->mFogOfWar = 1;
    FakePlatoon* enemy = AddPlatoon(2);
    PlaceAt(*enemy, 3000.0f, 3000.0f);
    Surface target(800, 600);
    gRenderer.mSideColors.Build(target.GetDescription().ddpfPixelFormat);
    const auto [ex, ey] = Point(3000.0f, 3000.0f);
    struct Case {
        const char* what;
        int viewMode;   // 0 the 3-D view, 1 the strategic view
        float headingX; // the camera stands 500 west of the enemy
        bool shown;
    };
    const Case cases[] = {
        {"looked at in the 3-D view", 0, 1.0f, true},
        {"behind the camera", 0, -1.0f, false},
        {"from the strategic view", 1, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGameApp.mViewMode = c.viewMode;
        // The 500 units are a little over ten pixels, and the triangle's tip reaches only four
        // ahead, so it does not cover the pixel read for the mark.
        mObserver->mPosition = Vector3(2500.0f, 3000.0f, 20.0f);
        mObserver->mHeadingX = c.headingX;
        mObserver->mHeadingY = 0.0f;
        EXPECT_EQ(MapPanel::IsShown(enemy), c.shown);
        // The camera's triangle lies ten pixels west of the mark.
        ASSERT_TRUE(target.Fill(nullptr, 0x1234));
        mPanel->DrawSurface(&target);
        EXPECT_EQ(PixelAt(target, ex, ey) == gRenderer.mSideColors.GetPixel(2, 2), c.shown);
        // Seen is not known: the press passes it by.
        gGameApp.mBattle.mArbiter->mSelectedPlatoon = nullptr;
        // Under fog, drawing and picking differ: being in sight in the 3-D view is enough for a
        // mark, but this enemy is not in mSpotted, so a press must not select it even in the first
        // case.
        Press(0, ex, ey);
        EXPECT_NE(gGameApp.mBattle.mArbiter->mSelectedPlatoon, enemy);
        Release(0, ex, ey);
    }
    gGameApp.mViewMode = 0;
}

TEST_F(MapPanelTest, PressAndReleaseOnOnePlatoonSelectsItElseThePlayerUnit)
{
    FakePlatoon* other = AddPlatoon();
    PlaceAt(*other, 6000.0f, 6000.0f);
    FakePlatoon* enemy = AddPlatoon(2);
    PlaceAt(*enemy, 2000.0f, 2000.0f);
    const auto [ox, oy] = Point(6000.0f, 6000.0f);
    const auto [ex, ey] = Point(2000.0f, 2000.0f);
    const auto [px, py] = Point(4096.0f, 4096.0f);
    struct Case {
        const char* what;
        int downX, downY, upX, upY;
        const Unit* selected; // the arbiter's afterwards
        bool sent;            // 89 for it
    };
    // A release one pixel aside still counts as the same platoon. The empty spot (120, 5) is about
    // 25 pixels from the nearest mark, near (103, 24), against a pick radius of 8.
    const Case cases[] = {
        {"on one platoon", ox, oy, ox + 1, oy, other, true},
        {"from one platoon to another", ox, oy, px, py, mPlatoon, false},
        {"far from every platoon", mLeft + 120, mTop + 5, mLeft + 120, mTop + 5, mPlatoon, false},
        {"on an enemy platoon", ex, ey, ex, ey, enemy, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mRouter->mSent.clear();
        LocalForce().SetPlayerUnit(mPlatoon); // the routed 89 moves it
        gGameApp.mBattle.mArbiter->mSelectedPlatoon = nullptr;
        // An id still followed from the case before could satisfy the last check by accident.
        mObserver->Follow(nullptr);
        EXPECT_TRUE(Press(0, c.downX, c.downY));
        EXPECT_TRUE(Release(0, c.upX, c.upY));
        ASSERT_EQ(mRouter->Count(ForceSymbol::kSelect), c.sent ? 1 : 0);
        if (!c.sent) {
            EXPECT_EQ(gGameApp.mBattle.mArbiter->mSelectedPlatoon, c.selected);
            // Without a select message mSent may be empty, and back() on an empty vector is
            // undefined.
            continue;
        }
        // Another force's platoon gives the player unit its place.
        const Unit* chosen = c.selected->GetOwner() == 1 ? c.selected : mPlatoon;
        const SentMessage& sent = mRouter->mSent.back();
        EXPECT_EQ(sent.mTargetKind, Router::kTargetForce);
        EXPECT_EQ(sent.mArg1.GetUnsigned(), chosen->mId);
        EXPECT_EQ(sent.mArg2.GetInt(), 1);
        EXPECT_EQ(mObserver->GetFollowedId(), chosen->mId);
    }
}

TEST_F(MapPanelTest, ARightClickOrdersTheUnitOnlyOnTheMap)
{
    // This is panel point (32, 32), a whole number of 48-unit steps from the edges, so the click
    // converts back to exactly the same world point. A point between two pixels would come back
    // rounded.
    const auto [x, y] = Point(2560.0f, 5632.0f);
    EXPECT_TRUE(Press(1, x, y));
    EXPECT_TRUE(Release(1, x, y));
    // The old order is cancelled before the new one is given, which puts the move at index 1.
    ASSERT_EQ(mRouter->Symbols(), (std::vector<int32_t>{PlatoonSymbol::kCancel, PlatoonSymbol::kMove}));
    const SentMessage& order = mRouter->mSent[1];
    EXPECT_EQ(order.mTarget.GetUnsigned(), mPlatoon->mId);
    ASSERT_NE(order.mArg1.GetVector3(), nullptr);
    EXPECT_FLOAT_EQ(order.mArg1.GetVector3()->x, 2560.0f);
    EXPECT_FLOAT_EQ(order.mArg1.GetVector3()->y, 5632.0f);
    EXPECT_FLOAT_EQ(order.mArg1.GetVector3()->z, 0.0f);
    EXPECT_TRUE(order.mArg2.IsNone());
    // On the panel but off the 128-pixel map: the edge is no destination.
    mRouter->mSent.clear();
    // The panel still takes the press, but PanelToWorld() refuses column 140; the edge point it
    // writes all the same must not be sent as a move.
    EXPECT_TRUE(Press(1, mLeft + 140, mTop + 20));
    EXPECT_TRUE(Release(1, mLeft + 140, mTop + 20));
    EXPECT_TRUE(mRouter->mSent.empty());
}

} // namespace
} // namespace screentest
