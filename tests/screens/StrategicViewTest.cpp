// The strategic map: grid and view, round trips between world, model and screen, shading,
// overlays and the safety of the background name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "mapobjects/MultiplayerPlacementRadius.h"
#include "mapobjects/Swamp.h"
#include "objects/Bridge.h"
#include "objects/MessageSymbols.h"
#include "objects/MessageArg.h"
#include "tests/screens/StrategicViewWorld.h"
#include "units/MoveOrder.h"
#include "units/PlatoonController.h"
#include "vehicles/CAS.h"
#include "vehicles/FixedWing.h"
#include "battle/RunningBattle.h"

namespace screentest {
namespace {

// Runs the strategic map against a small made-up world and checks its grid, coordinate
// conversions, shading, marks and overlays. A case sets ground, objects and mode, has the grid
// built through Build or through a draw, lets Update work out the view, marks and shades, and then
// reads the vertices or the recorded draws. Much of the state is shared through gGameApp,
// gRenderer and WorldExtent, so renderer and settings values changed by a case are put back at its
// end. mLog gathers the log lines and has to be cleared before a count that should cover one step
// alone.
class StrategicViewTest : public StrategicWorld {
protected:
    // The relief of the mode built afresh.
    void Build(uint32_t mode)
    {
        // The mode has to be in place before SetUpGrid, since the vertex colours it produces
        // differ by mode.
        Map().mMode = mode;
        Map().SetUpGrid();
    }
    // The world point under a model point of the relief itself.
    Vector3 ReliefScreen(const Vector3& world) const
    {
        // Only x and y of the model point are used. The height is looked up on the map, so callers
        // can pass points with z at 0.
        const Vector3 model = Map().ModelFromWorld(world);
        // Model width over playable width turns world units into model units, and 3.5 exaggerates
        // the relief. The factor must match the one used for the vertices, or the clicks aimed
        // with this point would miss at a tilt.
        const float height =
            Map().GetHeightOnMap(model.x, model.y) * 3.5f * Map().GetModelWidth() / Map().GetPlayableWidth();
        return Map().Project(Map().Rotate(Vector3(model.x, model.y, height)));
    }
    // Colours hold alpha in the top byte, so shift 24 gives alpha, 16 red, 8 green and 0 blue.
    static uint32_t Channel(uint32_t color, int shift) { return (color >> shift) & 0xFFu; }
    float Plane(const Vector3& at) const { return mTerrain->GetSurfaceHeight(at); }
    size_t LogCount(const std::string& text) const
    {
        // Counts lines that contain the text, not occurrences of it, so a fragment of a message is
        // enough to find it.
        return size_t(std::count_if(mLog.begin(), mLog.end(),
                                    [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
};

TEST_F(StrategicViewTest, TheGridFollowsTheMapSize)
{
    // The border takes 1024 from each side, so 2048 leaves a width of 0 and 1024 a negative one.
    // Labels follow from the 24 cells each way: an interval of 6 gives 24 / 6 = 4 squares, an
    // interval of 4 gives 6.
    struct Case {
        uint32_t extent;
        int32_t interval;
        bool warning;
        bool built;
        int labels; // each way
    } cases[] = {
        {6144, 6, false, true, 4},
        {8192, 4, false, true, 6},
        {7000, 4, true, true, 6},
        // No playable area left inside the borders: no grid rather than a division by it.
        {2048, 4, true, false, 0},
        {1024, 4, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extent);
        WorldExtent = c.extent;
        mLog.clear();
        // No mode drawn here is 7, so Draw(1) meets a change of mode and has to set up the grid
        // for the new extent. There is no call to Build in this loop.
        Map().mMode = 7;
        const std::vector<RecordedDraw> draws = Draw(1);
        EXPECT_EQ(Map().GetGridInterval(), c.interval);
        EXPECT_EQ(LogCount("WARNING: Unexpected map size, using default grid interval."), c.warning ? 1u : 0u);
        // 625 vertices are 25 rows of 25. Between them lie 24 * 24 = 576 cells of two triangles,
        // which makes 1152.
        EXPECT_EQ(Map().GetVertexCount(), c.built ? 625u : 0u);
        EXPECT_EQ(Map().GetTriangleCount(), c.built ? 1152u : 0u);
        if (!c.built) {
            EXPECT_EQ(LogCount("no playable area"), 1u);
            EXPECT_TRUE(draws.empty());
            continue;
        }
        // Six is the largest label count in the table, so names past a smaller count are checked
        // to be absent: with 4 labels, 1 to 4 and a to d are drawn while 5, 6, e and f are not.
        for (int k = 0; k < 6; ++k) {
            const auto drawn = [&](const std::string& name) {
                return std::any_of(draws.begin(), draws.end(),
                                   [&](const RecordedDraw& d) { return d.mMaterial == name; });
            };
            EXPECT_EQ(drawn("maptext-" + std::to_string(k + 1) + ".bmp"), k < c.labels) << k;
            // The cast is needed because 'a' + k is an int, which cannot be appended to a string
            // with +.
            EXPECT_EQ(drawn(std::string("maptext-") + char('a' + k) + ".bmp"), k < c.labels) << k;
        }
    }
}

TEST_F(StrategicViewTest, HeightsStayOnTheWaterFloorAndTheTiltWithinItsRange)
{
    // A plane from -200 to +200 across the map: its lower half is raised to the floor (0).
    SetGround(*mTerrain, &BareGround::base, -200.0f);
    // The slope reaches 0 at x = 4096, so about half of the vertices would lie below the floor
    // without the clamp.
    SetGround(*mTerrain, &BareGround::slopeX, 400.0f / 8192.0f);
    Build(1);
    float lowest = 1.0e9f;
    for (uint32_t i = 0; i < Map().GetVertexCount(); ++i)
        lowest = std::min(lowest, Map().GetModelVertex(i).z);
    // An exact comparison is right here: clamped heights are the floor value itself, and at least
    // one vertex lies in the lower half.
    EXPECT_EQ(lowest, 0.0f);

    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        Build(mode);
        // The tilt carries over from one rate to the next: up to the upper limit, back down to 0,
        // then up again with steps large enough to overshoot if the limit were not applied on each
        // update.
        for (float rate : {1.0f, -1.0f, 7.0f}) {
            Map().SetTiltRate(rate);
            // Both start outside the range of the tilt, so the first frame replaces them.
            float low = 10.0f;
            float high = -10.0f;
            for (int frame = 0; frame < 60; ++frame) {
                Map().Update(0.1f, 0);
                low = std::min(low, Map().GetTilt());
                high = std::max(high, Map().GetTilt());
            }
            EXPECT_GE(low, 0.0f);
            EXPECT_LE(high, kPi / 3.0f);
            // Mode 2 keeps its tilt at 0 whatever the rate. In the others a positive rate ends at
            // the upper limit and a negative one at 0.
            EXPECT_FLOAT_EQ(Map().GetTilt(), mode == 2 ? 0.0f : rate > 0.0f ? kPi / 3.0f : 0.0f);
        }
        Map().StopTilt();
    }
}

TEST_F(StrategicViewTest, WorldModelAndScreenRoundTrip)
{
    // The slopes differ so that a swap of x and y shows up. At (2500, 5100) the height is 50 + 25
    // + 102 = 177, while swapped axes would give 50 + 51 + 50 = 151.
    SetGround(*mTerrain, &BareGround::base, 50.0f);
    SetGround(*mTerrain, &BareGround::slopeX, 0.01f);
    SetGround(*mTerrain, &BareGround::slopeY, 0.02f);
    Build(1);
    const float w = Map().GetPlayableWidth();
    const float d = Map().GetPlayableDepth();
    // The four corners of the playable area, its middle, and a point inside a cell, where the
    // height has to be interpolated between vertices. On a plane that interpolation is exact apart
    // from rounding.
    const Vector3 points[] = {{1024, 1024, 0},
                              {1024 + w, 1024, 0},
                              {1024, 1024 + d, 0},
                              {1024 + w, 1024 + d, 0},
                              {1024 + w / 2, 1024 + d / 2, 0},
                              {2500, 5100, 0}};
    for (const Vector3& p : points) {
        const Vector3 model = Map().ModelFromWorld(p);
        const Vector3 back = Map().WorldFromModel(model.x, model.y);
        EXPECT_NEAR(back.x, p.x, 1.0f);
        EXPECT_NEAR(back.y, p.y, 1.0f);
        EXPECT_NEAR(Map().GetHeightOnMap(model.x, model.y), Plane(p), 0.05f) << p.x << ' ' << p.y;
    }
    // World x grows to the left of the map.
    EXPECT_GT(Map().ModelFromWorld(Vector3(1024, 3000, 0)).x, Map().ModelFromWorld(Vector3(1024 + w, 3000, 0)).x);

    // Off the model: the log line and 0.
    mLog.clear();
    // Model coordinates are centred on 0 and reach half the width each way, so the full width is
    // outside.
    EXPECT_EQ(Map().GetHeightOnMap(Map().GetModelWidth(), 0.0f), 0.0f);
    EXPECT_EQ(LogCount("[ERROR] Bad location for GetHeightOnMap("), 1u);
    // NaN compares false with both bounds, so a test for "too small or too large" alone would let
    // it through to the cell lookup.
    EXPECT_EQ(Map().GetHeightOnMap(std::numeric_limits<float>::quiet_NaN(), 0.0f), 0.0f);

    // Outside numbers land on the model, never on an integer cast.
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity()}) {
        const Vector3 model = Map().ModelFromWorld(Vector3(bad, bad, bad));
        // These bounds rule out NaN as well, because a comparison with NaN is false and the check
        // then fails.
        EXPECT_LE(std::abs(model.x), Map().GetModelWidth() / 2);
        EXPECT_LE(std::abs(model.y), Map().GetModelDepth() / 2);
        EXPECT_TRUE(std::isfinite(Map().ScreenFromWorld(Vector3(bad, 3000, 0)).x));
    }

    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        Build(mode);
        for (float tilt : {0.0f, 0.4f, kPi / 3.0f}) {
            for (float yaw : {kPi, 2.0f, -0.7f}) {
                // The view is set directly and then taken in by an update of zero time, so the
                // tilt used is the one given and not one moved on by a rate.
                Map().SetView(tilt, yaw);
                Map().Update(0.0f, 1);
                // A pixel spans this much world, more where the tilt foreshortens it.
                const float pixel = w / Map().GetModelWidth() / std::cos(Map().GetTilt());
                for (const Vector3& p : {Vector3(2000, 2000, 0), Vector3(4100, 3000, 0), Vector3(6000, 5500, 0)}) {
                    SCOPED_TRACE(::testing::Message() << "mode " << mode << " tilt " << tilt << " yaw " << yaw << " at "
                                                      << p.x << ',' << p.y);
                    const Vector3 screen = ReliefScreen(p);
                    Vector3 out(-1, -1, -1);
                    // A click has whole pixels, so rounding alone moves the point by up to half a
                    // pixel on each axis. The tolerance of three pixels below leaves room for
                    // that.
                    ASSERT_TRUE(
                        Map().GetWorldPositionFromClick(int(std::lround(screen.x)), int(std::lround(screen.y)), out));
                    EXPECT_NEAR(out.x, p.x, 3.0f * pixel);
                    EXPECT_NEAR(out.y, p.y, 3.0f * pixel);
                    // Compared with the ground under the returned point, not under p, because the
                    // rounding of the click has shifted it sideways.
                    EXPECT_NEAR(out.z, Plane(out), 1.0f);
                }
                // A miss must leave the output alone. The three distinct values would show a write
                // of zeros or of a partial result.
                Vector3 untouched(7, 8, 9);
                EXPECT_FALSE(Map().GetWorldPositionFromClick(-400, -400, untouched));
                EXPECT_EQ(untouched, Vector3(7, 8, 9));
            }
        }
    }
    // Without a map size: a log line and false.
    WorldExtent = 0;
    mLog.clear();
    Vector3 untouched(7, 8, 9);
    EXPECT_FALSE(Map().GetWorldPositionFromClick(300, 200, untouched));
    EXPECT_EQ(untouched, Vector3(7, 8, 9));
    EXPECT_EQ(LogCount("ERROR getting map size in StrategicView::GetWorldPositionFromClick"), 1u);
}

// The battle's map is 0.65 of the display's width across, shrunk by a smaller screen size setting,
// and centred on the display's middle moved by the origin of the view it is drawn in.
TEST_F(StrategicViewTest, TheBattleMapIsSizedByTheDisplayAndTheScreenSize)
{
    struct Case {
        int screenSize;
        int x0;
        int y0;
    };
    // Sizes are clamped to 0 to 10 and take off 0.05 a step below 10: 10 gives 1.0, 6 gives 0.8
    // and 0 gives 0.5. The values 25 and -3 act as 10 and 0.
    const Case cases[] = {{10, 0, 0}, {6, 32, 24}, {0, 0, 0}, {25, 5, 0}, {-3, 0, 7}};
    float width = 0.0f, height = 0.0f;
    StrategicView::GetScreenSize(width, height);
    // The viewport belongs to the shared renderer, so its rectangle is kept here and set again
    // after the loop.
    Viewport* viewport = gRenderer.GetCurrentViewport();
    ASSERT_NE(viewport, nullptr);
    const int keptX = int(viewport->GetX()), keptY = int(viewport->GetY());
    const int keptWidth = int(viewport->GetWidth()), keptHeight = int(viewport->GetHeight());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenSize);
        gGameApp.mSettings->mScreenSize = c.screenSize;
        // Only the origin should matter. The map's middle is expected from the display's size, so
        // the 320 by 200 of this rectangle must have no effect on it.
        viewport->SetRect(c.x0, c.y0, 320, 200);
        Build(0);
        Map().SetView(0.0f, kPi); // flat ground seen from straight above: no foreshortening
        Map().Update(0.0f, 1);
        // The model keeps its full size at every setting. The shrinking happens on the way to the
        // screen, which is why the factor appears only in the projected distances further down.
        EXPECT_FLOAT_EQ(Map().GetModelWidth(), 0.65f * width);
        // The depth is taken from the display's width too, which keeps a square map square on a
        // wider display.
        EXPECT_FLOAT_EQ(Map().GetModelDepth(), 0.65f * width);
        const float factor = 1.0f - float(10 - std::clamp(c.screenSize, 0, 10)) * 0.05f;
        const auto screen = [&](uint32_t row, uint32_t column) {
            return Map().Project(Map().Rotate(Map().GetModelVertex(row * StrategicView::kColumns + column)));
        };
        // Column 12 of 0 to 24, the vertex at the centre of the model, where the projection should
        // land on the display's middle.
        const uint32_t middle = StrategicView::kColumns / 2;
        EXPECT_NEAR(screen(middle, middle).x, 0.5f * width + float(c.x0), 0.01f);
        EXPECT_NEAR(screen(middle, middle).y, 0.5f * height + float(c.y0), 0.01f);
        const float across = screen(middle, StrategicView::kColumns - 1).x - screen(middle, 0).x;
        const float down = screen(StrategicView::kRows - 1, middle).y - screen(0, middle).y;
        // The sign depends on the direction of view, as world x grows to the left, so the distance
        // is taken without it.
        EXPECT_NEAR(std::fabs(across), factor * 0.65f * width, 0.5f);
        EXPECT_NEAR(std::fabs(down), factor * 0.65f * width, 0.5f);
    }
    viewport->SetRect(keptX, keptY, keptWidth, keptHeight);
    gGameApp.mSettings->mScreenSize = 10;
}

TEST_F(StrategicViewTest, GameViewShadingShowsWhatTheForceSees)
{
    SetGround(*mTerrain, &BareGround::base, 10.0f);
    SightPlatoon* own = AddSightPlatoon(1, Vector3(3000, 3000, 10));
    AddSightPlatoon(2, Vector3(6000, 6000, 10)); // the enemy's sight lights nothing
    Build(0);
    // The results come back through references because ASSERT_ macros return from the enclosing
    // function without a value, which requires the lambda to return void. A failed one leaves the
    // lambda only, not the test.
    const auto shades = [&](bool& anySeen, bool& anyDark) {
        uint32_t lit = 0;
        uint32_t dark = 0;
        anySeen = anyDark = false;
        for (uint32_t i = 0; i < Map().GetVertexCount(); ++i) {
            const Vector3& v = Map().GetModelVertex(i);
            const Vector3 world = Map().WorldFromModel(v.x, v.y);
            const float dx = world.x - 3000.0f;
            const float dy = world.y - 3000.0f;
            // The platoon lights a circle of radius 880, and only while it has a live vehicle.
            // Vertices near the enemy platoon are far outside this circle and so have to be dark.
            const bool seen = own->CountLiveVehicles() > 0 && dx * dx + dy * dy <= 880.0f * 880.0f;
            const uint32_t color = Map().GetVertexColor(i);
            ASSERT_EQ(Channel(color, 16), Channel(color, 0));
            ASSERT_EQ(Channel(color, 24), 255u);
            // The first vertex of each kind sets the shade and the rest must match it. That works
            // because the ground is flat, so the relief adds no shading of its own. A shade of 0
            // means not set yet.
            uint32_t& shade = seen ? lit : dark;
            if (shade == 0)
                shade = Channel(color, 0);
            EXPECT_EQ(Channel(color, 0), shade) << i;
            (seen ? anySeen : anyDark) = true;
        }
        if (anySeen && anyDark) {
            EXPECT_GT(lit, dark);
            // Unseen ground has 100/255 of the lit brightness, so 255 turns into 100. The
            // tolerance of 1 covers rounding to whole channel values.
            EXPECT_NEAR(float(dark), float(lit) * 100.0f / 255.0f, 1.0f);
        }
    };
    bool seen = false;
    bool dark = false;
    shades(seen, dark);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(dark);
    // Its vehicle gone, the platoon lights nothing.
    own->GetVehicle(0)->mActive = false;
    // An update is enough to shade the vertices again; the grid is not rebuilt.
    Map().Update(0.0f, 0);
    shades(seen, dark);
    EXPECT_FALSE(seen);
}

TEST_F(StrategicViewTest, PlacementShadingTintsTheZonesFromTheTableOnly)
{
    SetGround(*mTerrain, &BareGround::base, 10.0f);
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    ASSERT_NE(rules.CreateForce(3, 1, "Third", false), nullptr);
    // The force is valid and owns a zone below, but its side has no entry in the colour table, so
    // its zone must add no colour and not read past the end.
    rules.SetForceTeam(3, 8); // side value 9: past the table
    // The zones come from the scenario's placement markers as the world file registers them; a
    // radius that is no number covers nothing.
    ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    const auto marker = [&objects](float x, float y, float radiusSquared, int32_t owner) {
        auto* zone = new MultiplayerPlacementRadius;
        zone->mId = objects.NextObjectId(false);
        zone->mPosition = Vector3(x, y, 0.0f);
        zone->mRadiusSquared = radiusSquared;
        zone->mOwner = owner;
        zone->Register();
    };
    marker(3000, 4000, 1200.0f * 1200.0f, 1);
    // The centres of the first two zones are 1500 apart with radii of 1200 each, so they overlap.
    // The third zone touches neither.
    marker(4500, 4000, 1200.0f * 1200.0f, 2);
    marker(6500, 2000, 600.0f * 600.0f, 3);
    // A distance compared with NaN is false, so this zone contains no vertex although it is
    // registered and counted below.
    marker(1500, 1500, std::numeric_limits<float>::quiet_NaN(), 4);
    ASSERT_EQ(objects.GetPlacementCircles().GetSize(), 4);
    // Mode 1 gives the relief without zone colours. Its vertices serve as the brightness that the
    // tints of mode 3 are multiplied by.
    Build(1);
    std::vector<uint32_t> plain;
    for (uint32_t i = 0; i < Map().GetVertexCount(); ++i)
        plain.push_back(Map().GetVertexColor(i));
    Build(3);
    int overlaps = 0;
    int outside = 0;
    int pastTable = 0;
    for (uint32_t i = 0; i < Map().GetVertexCount(); ++i) {
        const Vector3& v = Map().GetModelVertex(i);
        const Vector3 world = Map().WorldFromModel(v.x, v.y);
        const auto within = [&](float x, float y, float r) {
            return (world.x - x) * (world.x - x) + (world.y - y) * (world.y - y) <= r * r;
        };
        const bool first = within(3000, 4000, 1200);
        const bool second = within(4500, 4000, 1200);
        const bool third = within(6500, 2000, 600);
        const float brightness = float(Channel(plain[i], 0)) / 255.0f;
        float tint[3] = {0, 0, 0};
        // Neutral grey is for ground outside the zones. The third zone counts as a zone here but
        // adds no tint in the loop below, so its vertices are expected to be black.
        if (!first && !second && !third)
            tint[0] = tint[1] = tint[2] = 0.6f;
        // Tints add up where zones overlap and are capped at 1 in the comparison: two channels of
        // 192 give 0.75 + 0.75 = 1.5, which is drawn as 1.
        for (auto [in, owner] : {std::pair{first, 1}, std::pair{second, 2}}) {
            if (!in)
                continue;
            const uint32_t color = gRenderer.mSideColors.GetColor(owner - 1, owner);
            // The index 0, 1, 2 gives the shifts 16, 8, 0, that is red, green, blue.
            for (int k = 0; k < 3; ++k)
                tint[k] += float(Channel(color, 16 - 8 * k)) / 256.0f;
        }
        overlaps += first && second;
        outside += !first && !second && !third;
        pastTable += third;
        const uint32_t color = Map().GetVertexColor(i);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(float(Channel(color, 16 - 8 * k)), std::min(tint[k], 1.0f) * brightness * 255.0f, 2.0f)
                << i << " channel " << k;
    }
    // Without these counts the loop could pass even if no vertex fell into one of the kinds, for
    // example after a change of the zones or the grid.
    EXPECT_GT(overlaps, 0);
    EXPECT_GT(outside, 0);
    EXPECT_GT(pastTable, 0);
}

TEST_F(StrategicViewTest, TheGameViewDrawsItsOverlaysInOrder)
{
    SetGround(*mTerrain, &BareGround::base, 10.0f);
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "tiny.kaz";
    SightPlatoon* own = AddSightPlatoon(1, Vector3(3000, 3000, 10));
    SightPlatoon* enemy = AddSightPlatoon(2, Vector3(3400, 3200, 10));
    LocalForce().SetPlayerUnit(own);
    // The controller has to exist before orders and a rally point can be given, and it is created
    // through this property.
    own->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
    PlatoonController* controller = own->GetController();
    ASSERT_NE(controller, nullptr);
    // Three destinations with the two added below. The steps further down expect one kind of icon
    // at the ends of the list and another in the middle.
    auto order = std::make_unique<MoveOrder>(own->mId, Vector3(5000, 3000, 0));
    order->AddDestination(Vector3(5000, 6000, 0));
    order->AddDestination(Vector3(1200, 1200, 0)); // the far corner: a ribbon longer than 199 samples would need
    controller->AppendOrder(std::move(order));
    MessageArg rally;
    rally.SetVector3(Vector3(2000, 2000, 0));
    controller->HandleMessage(PlatoonSymbol::kRally, rally, MessageArg());
    ASSERT_TRUE(controller->HasRallyPoint());
    Build(0);
    Map().Update(0.0f, 0);
    const std::vector<RecordedDraw> draws = Draw(0);
    ASSERT_FALSE(draws.empty());

    // Sort the draws into the steps of the picture.
    std::vector<std::string> steps;
    for (const RecordedDraw& d : draws) {
        std::string step = d.mMaterial;
        // Lines are told by their colour, since the material does not identify them. What matches
        // no rule keeps its material name as its step.
        if (d.mColor == StrategicView::kRouteColor)
            step = "route";
        else if (d.mColor == StrategicView::kGridColor || d.mColor == StrategicView::kTextSquareColor)
            step = "grid";
        else if (d.mMaterial == "tiny.kaz")
            step = "relief";
        else if (d.mMaterial.rfind("maptext-", 0) == 0)
            step = "label";
        // Neighbouring draws of the same step fold into one, so the list fixes the order of the
        // steps but not how many draws each takes.
        if (steps.empty() || steps.back() != step)
            steps.push_back(step);
    }
    // The side's tiles go before the labels, so that no drawer's depth under a label's keyed
    // texels keeps them out.
    const std::vector<std::string> expected = {"relief",
                                               "grid",
                                               "stratback-us.bmp",
                                               "label",
                                               "platoon-a.bmp",
                                               "stratreticule.bmp",
                                               "route",
                                               "patrolpoint.bmp",
                                               "waypoint.bmp",
                                               "patrolpoint.bmp",
                                               "rallypoint.bmp",
                                               "vehicle.bmp"};
    EXPECT_EQ(steps, expected);

    // 1152 triangles with three indices each.
    EXPECT_EQ(draws.front().mCount, 3456u); // both triangles of every cell
    int labels = 0;
    for (const RecordedDraw& d : draws) {
        if (d.mMaterial.rfind("maptext-", 0) == 0)
            ++labels;
        if (d.mMaterial == "stratback-us.bmp") {
            EXPECT_EQ(d.mDepth, 0.99f);
            EXPECT_EQ(d.mCount, 20u * 15u * 6u);
        }
        if (d.mColor == StrategicView::kRouteColor) {
            // The cap keeps the long leg to the far corner within the sample limit; a strip of
            // fewer than 2 points would draw no line.
            EXPECT_LE(d.mCount, uint32_t(StrategicView::kMaxRouteSamples));
            EXPECT_GE(d.mCount, 2u);
        }
        // Icons other than the labels are drawn without depth writes; every icon is colour keyed
        // (the cache's key and blending switches are on at 0).
        if (d.mCount == 4 && d.mMaterial.rfind("maptext-", 0) != 0) {
            EXPECT_EQ(d.mDepthWrites, 0u) << d.mMaterial;
        }
        if (d.mCount == 4) {
            EXPECT_EQ(d.mColorKey, 0u) << d.mMaterial;
        }
    }
    // Six numbers and six letters, as for the extent of 8192 in the grid test.
    EXPECT_EQ(labels, 12);
    // The enemy is the force's colour at the mark's alpha.
    const auto vehicle =
        std::find_if(draws.begin(), draws.end(), [](const RecordedDraw& d) { return d.mMaterial == "vehicle.bmp"; });
    ASSERT_NE(vehicle, draws.end());
    // The alpha byte is masked out on both sides because it carries the fading of the mark, which
    // is still under way after so few updates.
    EXPECT_EQ(vehicle->mColor & 0x00FFFFFFu, gRenderer.mSideColors.GetColor(1, 2) & 0x00FFFFFFu);
    EXPECT_EQ(vehicle->mBlend, 0u) << "blended";
    // Depth writes on again, blending and colour keying off.
    EXPECT_EQ(gRenderer.mStateCache.GetZWriteEnable(), 1u);
    EXPECT_EQ(gRenderer.mStateCache.GetAlphaBlendEnable(), 1u);
    EXPECT_EQ(gRenderer.mStateCache.GetColorKeyEnable(), 1u);
    (void)enemy;

    // Placement panel: no background, and the other force's platoon is not drawn.
    const std::vector<RecordedDraw> panel = Draw(1);
    EXPECT_TRUE(std::none_of(panel.begin(), panel.end(), [](const RecordedDraw& d) {
        return d.mMaterial == "vehicle.bmp" || d.mMaterial.rfind("stratback", 0) == 0;
    }));
}

TEST_F(StrategicViewTest, MarksFadeOutOfSightAndComeBack)
{
    SetGround(*mTerrain, &BareGround::base, 10.0f);
    // With fog on, the list of known objects decides whether the enemy is seen, so the test can
    // switch sight on and off by editing that list.
    gGameApp.mBattle.mRulesEngine->mFogOfWar = 1;
    SightPlatoon* enemy = AddSightPlatoon(2, Vector3(3400, 3200, 10));
    GameObject* vehicle = enemy->GetVehicle(0);
    LocalForce().RemoveKnownObject(vehicle->mId); // registration made it known
    Build(0);
    ASSERT_TRUE(Map().mUnitMarks.empty()); // never seen: no mark
    LocalForce().AddKnownObject(vehicle);
    Map().Update(0.0f, 0);
    ASSERT_EQ(Map().mUnitMarks.size(), 1u);
    // A new mark starts faint and gains 0.1 an update, so ten further updates reach 1.0 and the
    // cap holds it there.
    EXPECT_FLOAT_EQ(Map().mUnitMarks[0].mAlpha, 0.1f);
    for (int i = 0; i < 10; ++i)
        Map().Update(0.0f, 0);
    EXPECT_FLOAT_EQ(Map().mUnitMarks[0].mAlpha, 1.0f);
    const Vector3 seenAt = Map().mUnitMarks[0].mLastPosition;

    // Out of sight it stays where it was last seen, fading to 0.4.
    LocalForce().RemoveKnownObject(vehicle->mId);
    // The vehicle moves while it is unseen. The mark must not follow, or the map would give away
    // its position.
    vehicle->mPosition = Vector3(5000, 5000, 10);
    std::vector<float> alphas;
    // Six updates take the mark from 1.0 to 0.4, and the last two show that it stays there.
    for (int i = 0; i < 8; ++i) {
        Map().Update(0.0f, 0);
        alphas.push_back(Map().mUnitMarks[0].mAlpha);
    }
    const std::vector<float> fading = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.4f, 0.4f};
    for (size_t i = 0; i < fading.size(); ++i)
        EXPECT_NEAR(alphas[i], fading[i], 1e-5f) << i;
    EXPECT_EQ(Map().mUnitMarks[0].mLastPosition, seenAt);

    // Seen again: net 0.1 an update up to 1.0, at its new place.
    LocalForce().AddKnownObject(vehicle);
    Map().Update(0.0f, 0);
    // The first update gains 0.2 and later ones 0.1. This fits a rise of 0.2 when seen and a loss
    // of 0.1 that does not apply at the floor: 0.4 + 0.2 = 0.6, then 0.6 - 0.1 + 0.2 = 0.7.
    EXPECT_NEAR(Map().mUnitMarks[0].mAlpha, 0.6f, 1e-5f);
    Map().Update(0.0f, 0);
    EXPECT_NEAR(Map().mUnitMarks[0].mAlpha, 0.7f, 1e-5f);
    EXPECT_EQ(Map().mUnitMarks[0].mLastPosition, vehicle->mPosition);
    for (int i = 0; i < 10; ++i)
        Map().Update(0.0f, 0);
    EXPECT_FLOAT_EQ(Map().mUnitMarks[0].mAlpha, 1.0f);
    // The old mark was taken up again; a second one for the same unit would draw it twice.
    EXPECT_EQ(Map().mUnitMarks.size(), 1u);
}

// A platoon is marked once it has vehicles set up: before the battle makes them from their names it
// has no mark on any of the maps.
TEST_F(StrategicViewTest, OnlyAPlatoonWithVehiclesSetUpIsMarked)
{
    SetGround(*mTerrain, &BareGround::base, 10.0f);
    SightPlatoon* made = AddSightPlatoon(1, Vector3(3000, 3000, 10));
    SightPlatoon* named = AddSightPlatoon(1, Vector3(4000, 3000, 10));
    // Puts the platoon back into the state before its vehicles are made: no vehicle id, a count of
    // 0, and template names still waiting.
    named->mVehicles[0] = kNoObjectId;
    named->mVehicleCount = 0;
    named->mPendingTemplates = {String("M1A1"), String("M1A1")};
    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        Build(mode);
        Map().Update(0.0f, 1);
        ASSERT_EQ(Map().mUnitMarks.size(), 1u);
        EXPECT_EQ(Map().mUnitMarks[0].mId, made->mId);
    }
}

TEST_F(StrategicViewTest, AnAirStrikeShowsItsAircraftToItsOwnForceOnTheBattleMapOnly)
{
    SetGround(*mTerrain, &BareGround::base, 10.0f);
    ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    auto* plane = new FixedWing;
    plane->mId = objects.NextObjectId(false);
    plane->mOwner = 1;
    plane->mPosition = Vector3(3000, 2500, 60);
    plane->Register();
    // Being marked and being drawn are separate. A strike in flight gets a mark in each of the
    // first three cases, but its icon appears only for the viewer's own force and on the battle
    // map.
    const struct {
        const char* name;
        int32_t owner;
        uint32_t mode;
        bool flying;
        bool marked;
        bool drawn;
    } cases[] = {
        {"own strike in flight", 1, 0, true, true, true},
        {"on the placement map", 1, 1, true, true, false},
        {"another force's strike", 2, 0, true, true, false},
        {"no sortie under way", 1, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* strike = new CAS;
        strike->mId = objects.NextObjectId(false);
        strike->mOwner = c.owner;
        strike->Register();
        if (c.flying)
            strike->SetProperty(AircraftSymbol::kStarted, MessageArg(uint32_t(plane->mId)), MessageArg());
        Build(c.mode);
        // Ten updates let the mark reach full alpha, which the colour comparison below relies on.
        for (int i = 0; i < 10; ++i)
            Map().Update(0.0f, c.mode);
        const auto mark = std::find_if(Map().mUnitMarks.begin(), Map().mUnitMarks.end(),
                                       [strike](const StrategicMark& m) { return m.mId == strike->mId; });
        // Stops here if the mark is missing, since the checks below dereference it.
        ASSERT_EQ(mark != Map().mUnitMarks.end(), c.marked);
        if (c.marked) {
            // The strike itself was given no position, so this value can only have come from the
            // plane.
            EXPECT_EQ(mark->mLastPosition, plane->mPosition);
            EXPECT_FLOAT_EQ(mark->mAlpha, 1.0f);
        }
        const std::vector<RecordedDraw> draws = Draw(c.mode);
        const size_t icons = size_t(std::count_if(draws.begin(), draws.end(),
                                                  [&](const RecordedDraw& d) { return d.mMaterial == "vehicle.bmp"; }));
        EXPECT_EQ(icons, c.drawn ? 1u : 0u);
        if (c.drawn) {
            const auto icon = std::find_if(draws.begin(), draws.end(),
                                           [](const RecordedDraw& d) { return d.mMaterial == "vehicle.bmp"; });
            const int32_t side = gGameApp.mBattle.mRulesEngine->GetForceTeam(c.owner);
            EXPECT_EQ(icon->mColor, gRenderer.mSideColors.GetColor(side, c.owner) | 0xFF000000u);
        }
        // A strike left registered would be drawn again in the next cases and spoil their icon
        // counts.
        delete strike;
    }
}

TEST_F(StrategicViewTest, FordsAndSwampsAreToldByTheirName)
{
    SetGround(*mTerrain, &BareGround::base, 10.0f);
    // The third name begins with "Ford" but goes on, so a comparison of the first four letters
    // would wrongly choose the ford icon. It also has no terminator, so the reader must stop at
    // the end of the field.
    struct Case {
        const char* name;
        bool fullField; // the name fills all 32 bytes, no terminator
        const char* icon;
        float x;
    } cases[] = {{"Ford", false, "ford.bmp", 2000},
                 {"Marsh", false, "swamp.bmp", 4000},
                 {"Fordxxxxxxxxxxxxxxxxxxxxxxxxxxxx", true, "swamp.bmp", 6000}};
    for (const Case& c : cases) {
        auto* swamp = new Swamp;
        swamp->mId = gGameApp.mBattle.mObjectManager->NextObjectId(false);
        // Clears the field first, so that the shorter names, copied without their terminator,
        // still end in a zero.
        std::memset(swamp->mResourceName, 0, sizeof(swamp->mResourceName));
        std::memcpy(swamp->mResourceName, c.name, c.fullField ? sizeof(swamp->mResourceName) : std::strlen(c.name));
        swamp->mOutline.AddPoint(Vector2(c.x - 100, 3000));
        swamp->mOutline.AddPoint(Vector2(c.x + 100, 3000));
        swamp->mOutline.AddPoint(Vector2(c.x, 3300));
        swamp->Register();
    }
    Build(1);
    const std::vector<RecordedDraw> draws = Draw(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At the mean of the outline's points.
        const Vector3 at = Map().ScreenFromWorld(Vector3(c.x, 3100, 0));
        // Found by position, because two of the three share the same picture.
        const auto icon = std::find_if(draws.begin(), draws.end(), [&](const RecordedDraw& d) {
            return d.mCount == 4 && std::abs(d.mX - at.x) < 0.01f && std::abs(d.mY - at.y) < 0.01f;
        });
        ASSERT_NE(icon, draws.end());
        EXPECT_EQ(icon->mMaterial, c.icon);
    }
}

TEST_F(StrategicViewTest, SoftwareDrawingPutsBitEightBack)
{
    SetGround(*mTerrain, &BareGround::base, 10.0f);
    TriangleDrawer* drawer = gRenderer.GetTriangleDrawer();
    ASSERT_NE(drawer, nullptr);
    // Software drawing needs the bit set and must leave it as it was before. The case without a
    // relief covers the early way out of the draw, which has to restore it too.
    struct Case {
        const char* name;
        bool software;
        bool bitBefore;
        bool grid; // false: the map has no relief to draw
    } cases[] = {
        {"software, bit clear", true, false, true},
        {"software, bit set", true, true, true},
        {"software, no relief", true, false, false},
        {"hardware", false, false, true},
    };
    const uint8_t wasSoftware = gRenderer.mSoftwareRasteriser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An extent of 1024 has no playable area, so no grid is built and nothing is drawn.
        WorldExtent = c.grid ? 8192 : 1024;
        gRenderer.mSoftwareRasteriser = c.software ? 1 : 0;
        drawer->SetStateBit8(c.bitBefore);
        Map().mMode = 7;
        mLog.clear();
        const std::vector<RecordedDraw> draws = Draw(1);
        EXPECT_EQ((drawer->GetStateMask() & kDrawGouraud) != 0, c.bitBefore);
        EXPECT_EQ(draws.empty(), !c.grid);
        // Hardware drawing leaves the bit alone, so the draws show whatever was set before;
        // software drawing sets it for each draw.
        for (const RecordedDraw& d : draws)
            EXPECT_EQ(d.mBit8, c.software || c.bitBefore);
        // No world file name: the fallback relief and its warning.
        EXPECT_EQ(LogCount("WARNING: null material on entrance to StrategicView::Render()"), 1u);
        if (!draws.empty()) {
            EXPECT_EQ(draws.front().mMaterial, "Color128_128_128");
        }
    }
    // The renderer is shared, so its rasteriser flag and the drawer's bit must not carry over into
    // other tests.
    gRenderer.mSoftwareRasteriser = wasSoftware;
    drawer->SetStateBit8(false);
}

TEST_F(StrategicViewTest, TheBackgroundIsOnlyAPlainNameInTheMapFolder)
{
    // Folders before a backslash are dropped and capitals lowered. A name with a forward slash is
    // refused as a whole, even where its last part is a good name, as in "../tiny.kaz".
    struct Case {
        const char* worldFile;
        const char* material; // null: refused, the fallback drawn
    } cases[] = {
        {"tiny.kaz", "tiny.kaz"},
        {"scenarios\\Tiny.kaz", "tiny.kaz"},
        {"C:\\games\\tiny.kaz", "tiny.kaz"},
        {"..", nullptr},
        {"x/../../etc/passwd", nullptr},
        {"../tiny.kaz", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worldFile);
        gGameApp.mBattle.mRulesEngine->mWorldFileName = c.worldFile;
        Map().LoadBackground();
        if (c.material == nullptr) {
            EXPECT_EQ(Map().GetBackground(), nullptr);
        } else {
            ASSERT_NE(Map().GetBackground(), nullptr);
            EXPECT_EQ(std::string(Map().GetBackground()->mName.GetText()), c.material);
        }
    }
    // A mission's description names the map's own picture, under the same rule.
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "tiny.kaz";
    // Once the mission is marked valid, its picture name comes before the name of the world file.
    gGameApp.mBattle.mRulesEngine->mMission.mValid = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worldFile);
        gGameApp.mBattle.mRulesEngine->mMission.mStrategicMapPicture = c.worldFile;
        Map().LoadBackground();
        // Two outcomes share this branch. An empty picture name falls back to "tiny.kaz", while a
        // refused one such as ".." gives no background at all, even though the world file's name
        // would have been usable.
        if (c.material == nullptr || c.worldFile[0] == '\0') {
            // An empty picture name falls back to the world file's.
            const char* expected = c.worldFile[0] == '\0' ? "tiny.kaz" : nullptr;
            if (expected == nullptr) {
                EXPECT_EQ(Map().GetBackground(), nullptr);
            } else {
                ASSERT_NE(Map().GetBackground(), nullptr);
                EXPECT_EQ(std::string(Map().GetBackground()->mName.GetText()), expected);
            }
        } else {
            ASSERT_NE(Map().GetBackground(), nullptr);
            EXPECT_EQ(std::string(Map().GetBackground()->mName.GetText()), c.material);
        }
    }
    // Resets the shared mission, so that its valid flag and picture name do not outlast this test.
    gGameApp.mBattle.mRulesEngine->mMission = MissionDescription();
}

TEST_F(StrategicViewTest, TextPointsMarkTheirSquaresAndStopAtThirtySix)
{
    // One more than the limit of 36, so the last point is dropped and logged once.
    for (int i = 0; i < 37; ++i) {
        auto* point = new GameObject;
        point->mKindBits |= kKindTextPoint;
        point->mId = gGameApp.mBattle.mObjectManager->NextObjectId(false);
        // The first at the map's far corner; one from a broken file.
        point->mPosition = i == 0   ? Vector3(1100, 7000, 0)
                           : i == 1 ? Vector3(1.0e30f, -1.0e30f, 0)
                                    : Vector3(4000, 4000, 0);
        point->Register();
    }
    mLog.clear();
    Build(1);
    EXPECT_EQ(Map().GetTextPointCount(), 36);
    EXPECT_EQ(LogCount("OOPS! Map has exceeded maximum amount of TextPoints."), 1u);
    // Squares count from the map's left (highest x) and its near edge.
    bool corner = false;
    for (int i = 0; i < Map().GetTextPointCount(); ++i) {
        const auto& p = Map().GetTextPoint(i);
        EXPECT_LE(p[0], 25u);
        EXPECT_LE(p[1], 25u);
        corner = corner || (p[0] == 5 && p[1] == 5);
    }
    EXPECT_TRUE(corner);
    // Their squares' borders are light green, the rest of the grid green.
    const std::vector<RecordedDraw> draws = Draw(1);
    // Five inner lines each way, of 24 segments each, make 240 segments. At two vertices a segment
    // the grid is the draw with 480.
    const auto grid = std::find_if(draws.begin(), draws.end(), [](const RecordedDraw& d) { return d.mCount == 480; });
    ASSERT_NE(grid, draws.end());
    EXPECT_NE(std::find(grid->mColors.begin(), grid->mColors.end(), StrategicView::kGridColor), grid->mColors.end());
    // Squares (5, 5) and (0, 0) lie on the rim, whose lines are not drawn: 4 + 4 segments each;
    // (3, 2) inside has all four sides: 16 segments. Two vertices a segment.
    EXPECT_EQ(std::count(grid->mColors.begin(), grid->mColors.end(), StrategicView::kTextSquareColor), 64);
}

} // namespace
} // namespace screentest
