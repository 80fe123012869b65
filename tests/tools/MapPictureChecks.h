// Checks of a mission's maps as a player sees them, on a loaded mission of the demo set: the
// control panel's map picture and the strategic map drawn with its picture (in the force
// placement's panel and on the briefing) show water where the ground lies under the water level,
// road colour along every road, wood colour in the forests, and neither water on dry ground nor
// road colour far from the roads. Points come from the loaded terrain and map objects and reach
// the pictures through the game's own conversions (the map panel's world-to-panel conversion, the
// strategic map's model, view and projection). Each picture is kept in the artefacts folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/FrameCallbacks.h"
#include "app/GameApp.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "common/renderer/Viewport.h"
#include "core/Polygon.h"
#include "mapobjects/Forest.h"
#include "mapobjects/R_Road.h"
#include "mapobjects/RoadJunction.h"
#include "mapobjects/Swamp.h"
#include "objects/Bridge.h"
#include "objects/ObjectManager.h"
#include "screens/ControlPanel.h"
#include "screens/MapPanel.h"
#include "screens/StrategicView.h"
#include "screens/WidgetCalls.h"
#include "tests/support/ScreenReading.h"
#include "world/TerrainEngine.h"

namespace mappictures {

using screenreading::Rgb;

// The colours of the map's symbols by their hue, whatever the shading of the strategic map's
// relief makes of their brightness.
inline bool IsWater(const Rgb& c)
{
    return c.blue > 24 && c.blue * 10 > c.red * 13 && c.blue * 100 > c.green * 108;
}

inline bool IsRoad(const Rgb& c)
{
    return c.red > 30 && c.red > 2 * c.green && c.red > 2 * c.blue;
}

inline bool IsWood(const Rgb& c)
{
    return c.green > 30 && c.green * 100 > c.red * 112 && c.green * 100 > c.blue * 125;
}

inline std::string Describe(const Vector2& world, int x, int y, const Rgb& c)
{
    return "(" + std::to_string(int(world.x)) + ", " + std::to_string(int(world.y)) + ") at pixel (" +
           std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(c.red) + "," +
           std::to_string(c.green) + "," + std::to_string(c.blue);
}

// What the loaded mission holds: its ground and the map objects the pictures must show.
struct MapFacts {
    const TerrainEngine* terrain = nullptr;
    float level = 0.0f;
    float border = StrategicView::kBorder;
    float side = 0.0f; // of the playable area
    std::vector<std::vector<Vector2>> roads;
    std::vector<Vector2> crossings; // junctions and bridges, drawn in road colour about them
    std::vector<Polygon> forests;
    std::vector<const Swamp*> swamps;

    bool NearSwamp(const Vector2& p, float margin) const
    {
        for (const Swamp* swamp : swamps)
            for (const Vector2& d :
                 {Vector2(0, 0), Vector2(-margin, 0), Vector2(margin, 0), Vector2(0, -margin), Vector2(0, margin)})
                if (swamp->ContainsPoint(p + d))
                    return true;
        return false;
    }
    float RoadDistance(const Vector2& p) const
    {
        float best = 1.0e9f;
        for (const std::vector<Vector2>& line : roads)
            for (size_t i = 1; i < line.size(); ++i) {
                const Vector2 ab = line[i] - line[i - 1];
                const float length2 = ab.LengthSquared();
                const float t = length2 > 0.0f ? std::clamp((p - line[i - 1]).Dot(ab) / length2, 0.0f, 1.0f) : 0.0f;
                best = std::min(best, (p - (line[i - 1] + ab * t)).Length());
            }
        for (const Vector2& at : crossings)
            best = std::min(best, (p - at).Length() - 160.0f);
        return best;
    }
};

inline MapFacts ReadFacts()
{
    MapFacts facts;
    facts.terrain = gGameApp.mBattle.mTerrain.get();
    facts.level = facts.terrain->GetWaterLevel();
    float width = 0.0f, height = 0.0f;
    EXPECT_TRUE(facts.terrain->GetMapExtent(width, height));
    facts.side = width - 2.0f * facts.border;
    for (const R_Road* road : facts.terrain->GetRoads())
        if (road != nullptr && road->mCentreLine.size() >= 2)
            facts.roads.push_back(road->mCentreLine);
    for (const Swamp* swamp : facts.terrain->GetSwamps())
        if (swamp != nullptr)
            facts.swamps.push_back(swamp);
    gGameApp.mBattle.mObjectManager->GetObjectRegistry().ForEach([&facts](GameObject* object) {
        if (const auto* forest = dynamic_cast<const Forest*>(object))
            facts.forests.push_back(forest->WorldOutline());
        else if (dynamic_cast<const RoadJunction*>(object) != nullptr || dynamic_cast<const Bridge*>(object) != nullptr)
            facts.crossings.emplace_back(object->GetPosition().x, object->GetPosition().y);
    });
    return facts;
}

// The points of the playable area where the pictures are checked, read once from the mission: on
// a lattice of 128 a side, the points under water with their four neighbours, those on dry ground
// with theirs (swamps, drawn with blue marsh dashes, left out) and those far from every road; then
// points along each road, and points inside each wood. Water and dry points keep clear of the
// roads, bridges and bridge sites drawn over them.
struct Samples {
    std::vector<Vector2> water, dry, offRoad, road, wood;
};

inline Samples Collect(const MapFacts& facts)
{
    Samples samples;
    constexpr int kSide = 128;
    const float step = facts.side / float(kSide);
    const float low = facts.border + step;
    const float high = facts.border + facts.side - step;
    std::vector<float> heights(size_t(kSide + 1) * size_t(kSide + 1));
    for (int j = 0; j <= kSide; ++j)
        for (int i = 0; i <= kSide; ++i)
            heights[size_t(j) * size_t(kSide + 1) + size_t(i)] =
                facts.terrain->GetTerrainHeight(facts.border + float(i) * step, facts.border + float(j) * step);
    const auto all = [&](int i, int j, bool wet) {
        static constexpr int kAbout[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& d : kAbout) {
            const float h = heights[size_t(j + d[1]) * size_t(kSide + 1) + size_t(i + d[0])];
            if (wet ? !(h < facts.level) : !(h > facts.level + 4.0f))
                return false;
        }
        return true;
    };
    for (int j = 1; j < kSide; ++j)
        for (int i = 1; i < kSide; ++i) {
            const Vector2 p(facts.border + float(i) * step, facts.border + float(j) * step);
            const float road = facts.RoadDistance(p);
            const bool clear = road > 60.0f + 2.0f * step;
            if (clear && all(i, j, true))
                samples.water.push_back(p);
            else if (clear && all(i, j, false) && !facts.NearSwamp(p, step))
                samples.dry.push_back(p);
            if (road > std::max(160.0f, 4.0f * step))
                samples.offRoad.push_back(p);
        }
    const auto inside = [low, high](const Vector2& p) {
        return p.x >= low && p.x <= high && p.y >= low && p.y <= high;
    };
    for (const std::vector<Vector2>& line : facts.roads)
        for (size_t i = 1; i < line.size(); ++i) {
            const Vector2 ab = line[i] - line[i - 1];
            const int steps = std::max(1, int(ab.Length() / (step * 0.5f)));
            for (int s = 0; s <= steps; ++s)
                if (const Vector2 p = line[i - 1] + ab * (float(s) / float(steps)); inside(p))
                    samples.road.push_back(p);
        }
    for (const Polygon& wood : facts.forests) {
        Vector2 lowest(1.0e9f, 1.0e9f), highest(-1.0e9f, -1.0e9f);
        for (int i = 0; i < wood.GetPointCount(); ++i) {
            lowest = Vector2(std::min(lowest.x, wood.GetPoint(i).x), std::min(lowest.y, wood.GetPoint(i).y));
            highest = Vector2(std::max(highest.x, wood.GetPoint(i).x), std::max(highest.y, wood.GetPoint(i).y));
        }
        for (float y = lowest.y + 2.0f * step; y <= highest.y - 2.0f * step; y += step)
            for (float x = lowest.x + 2.0f * step; x <= highest.x - 2.0f * step; x += step)
                if (const Vector2 p(x, y); inside(p) && wood.ContainsPoint(p))
                    samples.wood.push_back(p);
    }
    return samples;
}

// How many points of each kind a picture was checked at.
struct Tally {
    int water = 0;
    int dry = 0;
    int road = 0;
    int offRoad = 0;
    int wood = 0;
};

// A picture and the way a world point reaches its pixels: false for a point it does not check
// (off the picture, under a mark or a grid line drawn over the map). With exact false the point
// is checked on the pixels about it, and only marks leave it out.
struct Reading {
    std::string name;
    screenreading::Picture picture;
    std::function<bool(const Vector2& world, bool exact, int& x, int& y)> pixel;
};

// Each kind of point on the picture, with at most a handful of failing points named.
inline Tally Check(const Samples& samples, const Reading& reading)
{
    SCOPED_TRACE(reading.name);
    Tally tally;
    int failures = 0;
    int x = 0, y = 0;
    const auto check = [&](const std::vector<Vector2>& points, int& count, bool exact, const char* what,
                           const std::function<bool(const Rgb&)>& good) {
        for (const Vector2& p : points) {
            if (!reading.pixel(p, exact, x, y))
                continue;
            ++count;
            bool ok = good(reading.picture.At(x, y));
            // The roads are a few pixels wide: somewhere on the pixels about the point.
            for (int j = -1; j <= 1 && !exact; ++j)
                for (int i = -1; i <= 1; ++i)
                    ok = ok || (reading.picture.Holds(x + i, y + j) && good(reading.picture.At(x + i, y + j)));
            if (!ok && ++failures <= 8)
                ADD_FAILURE() << what << ": " << Describe(p, x, y, reading.picture.At(x, y));
        }
    };
    check(samples.water, tally.water, true, "no water", IsWater);
    check(samples.dry, tally.dry, true, "water on dry ground", [](const Rgb& c) { return !IsWater(c); });
    check(samples.offRoad, tally.offRoad, true, "road colour far from the roads",
          [](const Rgb& c) { return !IsRoad(c); });
    check(samples.road, tally.road, false, "no road", IsRoad);
    check(samples.wood, tally.wood, true, "no wood", IsWood);
    if (failures > 8)
        ADD_FAILURE() << failures - 8 << " more points failed";
    return tally;
}

inline void KeepSurface(IDirectDrawSurface* surface, const std::string& name)
{
    std::filesystem::create_directories(QUENDRIL_ARTEFACTS);
    const std::string path = std::string(QUENDRIL_ARTEFACTS) + "/" + name + ".bmp";
    EXPECT_TRUE(SaveSurfaceToBitmap(surface, path.c_str())) << path;
}

// The control panel's map: its picture is the mission's, at the panel's size, and the panel
// draws it.
inline Tally CheckPanel(const char* picture, const Samples& samples, const std::string& name)
{
    auto* panel = dynamic_cast<MapPanel*>(screens::FindOptionalNamed(gGameApp.mControlPanel, "MapPanel"));
    EXPECT_NE(panel, nullptr);
    if (panel == nullptr)
        return {};
    Surface* image = panel->GetMapImage();
    EXPECT_NE(image, nullptr) << "the control panel gave the map panel no picture";
    if (image == nullptr)
        return {};
    EXPECT_EQ(std::string(image->GetFileName().GetFileName().GetText()), picture);
    EXPECT_EQ(image->GetWidth(), panel->GetWidth());
    EXPECT_EQ(image->GetHeight(), panel->GetHeight());
    KeepSurface(image->GetSurface(), "MapPicture-" + name + "-panel");
    Reading reading;
    reading.name = "the map panel's picture";
    reading.picture = screenreading::Take(*image, RECT{0, 0, image->GetWidth(), image->GetHeight()});
    reading.pixel = [panel, &reading](const Vector2& world, bool, int& x, int& y) {
        if (!panel->WorldToPanel(Vector3(world.x, world.y, 0.0f), x, y))
            return false;
        x -= panel->GetX();
        y -= panel->GetY();
        return reading.picture.Holds(x, y);
    };
    const Tally tally = Check(samples, reading);

    // What the panel draws over the picture is its marks: most of its pixels are the picture's.
    Surface back;
    EXPECT_TRUE(gRenderer.GetBackBufferSurface(back));
    panel->DrawSurface(&back);
    const screenreading::Picture drawn =
        screenreading::Take(back, RECT{panel->GetX(), panel->GetY(), panel->GetX() + image->GetWidth(),
                                       panel->GetY() + image->GetHeight()});
    int same = 0;
    for (int j = 0; j < image->GetHeight(); ++j)
        for (int i = 0; i < image->GetWidth(); ++i)
            same += drawn.Holds(panel->GetX() + i, panel->GetY() + j) &&
                    drawn.At(panel->GetX() + i, panel->GetY() + j) == reading.picture.At(i, j);
    EXPECT_GT(same, image->GetWidth() * image->GetHeight() * 9 / 10);
    return tally;
}

// The strategic map drawn into the target as the force placement screen draws it (its panel,
// the relief tilted and turned) or as the briefing does (flat, on the whole screen).
inline Tally CheckStrategic(const char* strategic, const MapFacts& facts, const Samples& samples,
                            const std::string& name, bool briefing)
{
    StrategicView* map = gGameApp.mStrategicView.get();
    EXPECT_NE(map, nullptr);
    if (map == nullptr)
        return {};
    if (briefing)
        StrategicFullScreenFrameCallback();
    else
        StrategicPanelFrameCallback(0);
    EXPECT_EQ(map->GetMode(), briefing ? 2u : 1u);
    EXPECT_NE(map->GetBackground(), nullptr);
    if (map->GetBackground() != nullptr)
        EXPECT_EQ(std::string(map->GetBackground()->mName.GetText()), strategic);
    Surface back;
    EXPECT_TRUE(gRenderer.GetBackBufferSurface(back));
    Reading reading;
    reading.name = briefing ? "the briefing's map" : "the placement map";
    reading.picture = screenreading::Take(back, RECT{0, 0, back.GetWidth(), back.GetHeight()});
    KeepSurface(back.GetSurface(), "MapPicture-" + name + (briefing ? "-briefing" : "-placement"));
    // Pixels a world unit, and the lines of the grid drawn over the relief.
    const float scale = map->GetModelWidth() / map->GetPlayableWidth();
    std::vector<float> grid;
    const int squares = int((StrategicView::kColumns - 1) / uint32_t(map->GetGridInterval()));
    for (int k = 1; k < squares; ++k)
        grid.push_back(facts.border + facts.side * float(k) / float(squares));
    // Only the relief inside the viewport the map was drawn in is the map's.
    RECT view{0, 0, back.GetWidth(), back.GetHeight()};
    if (const Viewport* viewport = gRenderer.GetCurrentViewport())
        view = RECT{LONG(viewport->GetX()), LONG(viewport->GetY()), LONG(viewport->GetX() + viewport->GetWidth()),
                    LONG(viewport->GetY() + viewport->GetHeight())};
    std::vector<StrategicMark> marks = map->mUnitMarks;
    for (const auto* list : {&map->GetBridgeMarks(), &map->GetSwampMarks(), &map->GetMinefieldMarks()})
        marks.insert(marks.end(), list->begin(), list->end());
    reading.pixel = [map, view, grid, marks, scale](const Vector2& world, bool exact, int& x, int& y) {
        for (const float line : grid)
            if (exact && (std::fabs(world.x - line) < 2.0f / scale || std::fabs(world.y - line) < 2.0f / scale))
                return false;
        // The relief's own surface: marks are lifted above it.
        Vector3 model = map->ModelFromWorld(Vector3(world.x, world.y, 0.0f));
        model.z -= 5.0f;
        const Vector3 screen = map->Project(map->Rotate(model));
        x = int(std::floor(screen.x));
        y = int(std::floor(screen.y));
        for (const StrategicMark& mark : marks)
            if (std::fabs(mark.mScreenX - screen.x) < 11.0f && std::fabs(mark.mScreenY - screen.y) < 11.0f)
                return false;
        return x - 1 >= view.left && y - 1 >= view.top && x + 1 < view.right && y + 1 < view.bottom;
    };
    return Check(samples, reading);
}

// What a mission's maps must show.
enum Shows : unsigned { kNothing = 0, kWater = 1, kRoads = 2, kWoods = 4 };

// Every map of the loaded mission: the control panel's picture (named picture), the placement
// map and the briefing's (drawn with the picture named strategic). The pictures are kept as
// MapPicture-<name>-panel, -placement and -briefing.
inline void CheckMaps(const std::string& name, const char* picture, const char* strategic, unsigned shows)
{
    SCOPED_TRACE("the maps of " + name);
    const MapFacts facts = ReadFacts();
    const Samples samples = Collect(facts);
    for (const Tally& tally :
         {CheckPanel(picture, samples, name), CheckStrategic(strategic, facts, samples, name, false),
          CheckStrategic(strategic, facts, samples, name, true)}) {
        EXPECT_EQ(tally.water > 0, (shows & kWater) != 0) << tally.water;
        EXPECT_EQ(tally.road > 0, (shows & kRoads) != 0) << tally.road;
        EXPECT_EQ(tally.wood > 0, (shows & kWoods) != 0) << tally.wood;
        EXPECT_GT(tally.dry, 0);
        EXPECT_GT(tally.offRoad, 0);
    }
}

} // namespace mappictures
