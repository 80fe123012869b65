// The map pictures of the demo set's missions, drawn from their terrain and world sources.
#include "tools/MapImageWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/Geometry.h"
#include "core/Polygon.h"
#include "core/Vector2.h"

namespace mapimage {

namespace {

struct Rgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// A topographic sheet's colours: pale paper tinted by height, brown contours, blue water with a
// darker shore line, green woods with tree dots, marsh dashes, red roads cased in brown, black
// bridges and houses on built-up ground.
constexpr Rgb kPaperLow{232.0f, 237.0f, 211.0f};
constexpr Rgb kPaperHigh{239.0f, 224.0f, 192.0f};
constexpr Rgb kContour{168.0f, 118.0f, 72.0f};
constexpr Rgb kWater{138.0f, 190.0f, 232.0f};
constexpr Rgb kShore{46.0f, 112.0f, 188.0f};
constexpr Rgb kForest{176.0f, 214.0f, 148.0f};
constexpr Rgb kTree{108.0f, 166.0f, 96.0f};
constexpr Rgb kForestEdge{86.0f, 138.0f, 78.0f};
constexpr Rgb kSwamp{210.0f, 228.0f, 214.0f};
constexpr Rgb kMarsh{64.0f, 122.0f, 176.0f};
constexpr Rgb kBuiltUp{221.0f, 203.0f, 195.0f};
constexpr Rgb kHouse{44.0f, 38.0f, 38.0f};
constexpr Rgb kRoad{222.0f, 68.0f, 34.0f};
constexpr Rgb kRoadCasing{112.0f, 50.0f, 28.0f};
constexpr Rgb kBridgeEdge{24.0f, 24.0f, 24.0f};

// World units: the contour interval (every fifth line drawn stronger), the half widths of a road
// and its casing, a house's half side, the built-up ground about a house, the widest gap between
// two road ends that a crossing closes, and how near a junction a road end joins it.
constexpr float kContourInterval = 20.0f;
constexpr float kRoadHalf = 20.0f;
constexpr float kCasing = 8.0f;
constexpr float kHouseHalf = 16.0f;
constexpr float kBuiltUpRadius = 110.0f;
constexpr float kWidestCrossing = 600.0f;
constexpr float kJunctionReach = 200.0f;
// A large picture is seen shrunk (the strategic map's relief is a few hundred pixels across): its
// symbols are drawn as on a picture this many pixels a side, at the least.
constexpr float kMapMarkSide = 256.0f;
// How near a crossing a bridge stands that carries it.
constexpr float kBridgeReach = 100.0f;
// The relief's light from the north-west, and how steep the shading makes the slopes look.
constexpr float kLightX = -0.57735f;
constexpr float kLightY = 0.57735f;
constexpr float kLightZ = 0.57735f;
constexpr float kSlopeScale = 3.0f;

// Four samples a pixel: area edges and strokes come out smooth.
constexpr std::array<std::array<float, 2>, 4> kSubSamples{
    {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}}};

Rgb Mix(const Rgb& a, const Rgb& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(const Rgb& a, float f)
{
    return {a.r * f, a.g * f, a.b * f};
}

float Distance(const Vector2& a, const Vector2& b)
{
    return std::sqrt((a - b).LengthSquared());
}

// A box about points, for passing over the features far from a point quickly.
struct Box {
    float x0 = std::numeric_limits<float>::max();
    float y0 = std::numeric_limits<float>::max();
    float x1 = std::numeric_limits<float>::lowest();
    float y1 = std::numeric_limits<float>::lowest();

    void Add(const Vector2& p, float margin)
    {
        x0 = std::min(x0, p.x - margin);
        y0 = std::min(y0, p.y - margin);
        x1 = std::max(x1, p.x + margin);
        y1 = std::max(y1, p.y + margin);
    }
    bool Holds(const Vector2& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    bool Meets(const Box& o) const { return o.x0 <= x1 && x0 <= o.x1 && o.y0 <= y1 && y0 <= o.y1; }
};

struct Line {
    std::vector<Vector2> points;
    Box box;
};

float LineDistanceSquared(const Line& line, const Vector2& p)
{
    float best = std::numeric_limits<float>::max();
    for (size_t i = 1; i < line.points.size(); ++i)
        best = std::min(best, DistanceSquaredToSegment(p, line.points[i - 1], line.points[i]));
    return best;
}

// Two road ends facing each other over water: a standing bridge carries the road across, or a
// bridge layer may lay one there.
struct Crossing {
    Vector2 a;
    Vector2 b;
    bool bridged = false;
    Box box;
};

enum Layer {
    kLayerSwamp,
    kLayerForest,
    kLayerBuiltUp,
    kLayerWater,
    kLayerShore,
    kLayerSite,
    kLayerSiteBar,
    kLayerRoadEdge,
    kLayerRoad,
    kLayerBridgeEdge,
    kLayerBridge,
    kLayerHouse,
    kLayerCount
};

// The features whose reach meets a tile of the picture: the others are passed over there.
struct Near {
    std::vector<const Line*> roads;
    std::vector<const Polygon*> forests;
    std::vector<const Polygon*> swamps;
    std::vector<Vector2> houses;
    std::vector<Vector2> junctions;
    std::vector<const Crossing*> crossings;

    bool Empty() const
    {
        return roads.empty() && forests.empty() && swamps.empty() && houses.empty() && junctions.empty() &&
               crossings.empty();
    }
};

class Painter {
public:
    Painter(const Sources& sources, int width, int height)
        : mSources(sources), mWidth(width), mHeight(height), mSide(sources.extent - 2.0f * kBorder),
          mPixel(mSide / float(std::max(width, height))), mSymbol(std::max(mPixel, mSide / kMapMarkSide)),
          mRoadHalf(Stroke(kRoadHalf, 1.0f)), mCasingHalf(mRoadHalf + Stroke(kCasing, 0.5f)),
          mBridgeHalf(mRoadHalf + Stroke(kCasing, 1.0f)), mHouseHalf(Stroke(kHouseHalf, 1.0f)),
          mBuiltUp(Stroke(kBuiltUpRadius, 2.5f)), mShore(Stroke(16.0f, 0.75f)), mBarHalf(Stroke(6.0f, 0.6f)),
          mBarReach(mCasingHalf + Stroke(12.0f, 1.0f)), mJunctionExtra(std::max(0.0f, 32.0f - mRoadHalf))
    {
    }

    imagewriter::Picture Paint();

private:
    static constexpr int kTile = 16;

    float HeightAt(float x, float y) const;
    bool Wet(float x, float y) const { return HeightAt(x, y) < mSources.heights.waterLevel; }
    Vector2 WorldAt(float px, float py) const
    {
        return {kBorder + px * mSide / float(mWidth), kBorder + (float(mHeight) - py) * mSide / float(mHeight)};
    }
    // A stroke's half width: its width on the ground, or enough to be seen.
    float Stroke(float world, float pixels) const { return std::max(world, pixels * mSymbol); }
    void ReadFeatures();
    void FindCrossings();
    Near NearTile(int tx, int ty) const;
    // height: the ground's under the point.
    void Cover(const Vector2& p, float height, const Near& near, std::array<uint8_t, kLayerCount>& count) const;
    uint8_t& Coverage(Layer layer, int px, int py)
    {
        return mCoverage[size_t(layer)][size_t(py) * size_t(mWidth) + size_t(px)];
    }
    // Covered, beside a pixel that the layer leaves open: the area's edge.
    bool IsEdge(Layer layer, int px, int py);

    const Sources& mSources;
    int mWidth;
    int mHeight;
    float mSide;
    // World units a pixel, and a pixel of the symbols.
    float mPixel;
    float mSymbol;
    // Half widths of the strokes, the built-up ground's radius, the shore line's width, a bridge
    // site's bars (half their thickness, and their reach from the road's middle), and how much
    // larger a junction is than the road's fill.
    float mRoadHalf;
    float mCasingHalf;
    float mBridgeHalf;
    float mHouseHalf;
    float mBuiltUp;
    float mShore;
    float mBarHalf;
    float mBarReach;
    float mJunctionExtra;
    std::vector<Line> mRoads;
    // Closed rings.
    std::vector<Polygon> mForests;
    std::vector<Polygon> mSwamps;
    std::vector<Vector2> mJunctions;
    std::vector<Vector2> mHouses;
    std::vector<Vector2> mBridges;
    std::vector<Crossing> mCrossings;
    std::array<std::vector<uint8_t>, kLayerCount> mCoverage;
};

float Painter::HeightAt(float x, float y) const
{
    const Heights& h = mSources.heights;
    const float last = float(h.side - 1);
    const float sx = std::clamp(x / 16.0f, 0.0f, last);
    const float sy = std::clamp(y / 16.0f, 0.0f, last);
    const int x0 = std::min(int(sx), h.side - 2);
    const int y0 = std::min(int(sy), h.side - 2);
    const float fx = sx - float(x0);
    const float fy = sy - float(y0);
    const auto at = [&](int cx, int cy) { return float(h.bytes[size_t(cy) * size_t(h.side) + size_t(cx)]) * 2.0f; };
    const float south = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
    const float north = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
    return south + (north - south) * fy;
}

void Painter::ReadFeatures()
{
    const float roadReach = mCasingHalf + mPixel;
    for (const MapFeature& feature : mSources.features) {
        Line line;
        bool finite = true;
        for (const RecordPoint& point : feature.mPoints) {
            finite = finite && std::isfinite(point.x) && std::isfinite(point.y);
            // The world file keeps y turned over about the map's side.
            line.points.emplace_back(point.x, mSources.extent - point.y);
        }
        if (!finite || line.points.empty())
            continue;
        switch (feature.mKind) {
        case MapFeature::kRoad:
            if (line.points.size() >= 2)
                mRoads.push_back(line);
            break;
        case MapFeature::kForest:
        case MapFeature::kSwamp: {
            if (line.points.size() < 3)
                break;
            Polygon ring;
            for (const Vector2& p : line.points)
                ring.AddPoint(p);
            ring.AddPoint(line.points.front());
            ring.Recompute();
            (feature.mKind == MapFeature::kForest ? mForests : mSwamps).push_back(ring);
            break;
        }
        case MapFeature::kJunction: mJunctions.push_back(line.points.front()); break;
        case MapFeature::kStructure: mHouses.push_back(line.points.front()); break;
        case MapFeature::kBridge: mBridges.push_back(line.points.front()); break;
        }
    }
    // A road that ends near a junction runs on to its middle, as the game joins them.
    for (Line& road : mRoads) {
        for (const bool first : {true, false}) {
            const Vector2 end = first ? road.points.front() : road.points.back();
            for (const Vector2& junction : mJunctions) {
                const float away = Distance(junction, end);
                if (away > kJunctionReach || away == 0.0f)
                    continue;
                if (first)
                    road.points.insert(road.points.begin(), junction);
                else
                    road.points.push_back(junction);
                break;
            }
        }
        for (const Vector2& p : road.points)
            road.box.Add(p, roadReach);
    }
}

void Painter::FindCrossings()
{
    if (!(mSources.heights.waterLevel >= 0.0f))
        return;
    struct End {
        size_t road;
        Vector2 at;
        Vector2 outward;
        bool used = false;
    };
    std::vector<End> ends;
    for (size_t i = 0; i < mRoads.size(); ++i) {
        const std::vector<Vector2>& p = mRoads[i].points;
        for (const bool first : {true, false}) {
            const Vector2 at = first ? p.front() : p.back();
            const Vector2 before = first ? p[1] : p[p.size() - 2];
            const float length = Distance(at, before);
            if (length > 0.0f)
                ends.push_back({i, at, (at - before) * (1.0f / length)});
        }
    }
    // The nearest pairs first: each end closes one crossing.
    struct Pair {
        float gap;
        size_t a;
        size_t b;
    };
    std::vector<Pair> pairs;
    for (size_t a = 0; a < ends.size(); ++a)
        for (size_t b = a + 1; b < ends.size(); ++b) {
            if (ends[a].road == ends[b].road)
                continue;
            const float gap = Distance(ends[b].at, ends[a].at);
            if (!(gap > 0.0f) || gap > kWidestCrossing)
                continue;
            const Vector2 unit = (ends[b].at - ends[a].at) * (1.0f / gap);
            if (ends[a].outward.Dot(unit) < 0.7f || ends[b].outward.Dot(unit) > -0.7f)
                continue;
            pairs.push_back({gap, a, b});
        }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.gap < y.gap; });
    const float reach = std::max(mBridgeHalf, mBarReach) + mPixel;
    for (const Pair& pair : pairs) {
        End& a = ends[pair.a];
        End& b = ends[pair.b];
        if (a.used || b.used)
            continue;
        bool water = false;
        const int steps = std::max(1, int(pair.gap / 8.0f));
        for (int s = 0; s <= steps && !water; ++s) {
            const float t = float(s) / float(steps);
            water = Wet(a.at.x + (b.at.x - a.at.x) * t, a.at.y + (b.at.y - a.at.y) * t);
        }
        if (!water)
            continue;
        a.used = b.used = true;
        Crossing crossing{a.at, b.at, false, Box()};
        for (const Vector2& bridge : mBridges)
            crossing.bridged =
                crossing.bridged || DistanceSquaredToSegment(bridge, a.at, b.at) <= kBridgeReach * kBridgeReach;
        crossing.box.Add(a.at, reach);
        crossing.box.Add(b.at, reach);
        mCrossings.push_back(crossing);
    }
    // A bridge with no road to carry: a span across the narrowest water about it.
    static constexpr std::array<Vector2, 8> kDirections{{{1.0f, 0.0f},
                                                         {0.92388f, 0.38268f},
                                                         {0.70711f, 0.70711f},
                                                         {0.38268f, 0.92388f},
                                                         {0.0f, 1.0f},
                                                         {-0.38268f, 0.92388f},
                                                         {-0.70711f, 0.70711f},
                                                         {-0.92388f, 0.38268f}}};
    for (const Vector2& bridge : mBridges) {
        bool carried = false;
        for (const Crossing& crossing : mCrossings)
            carried = carried || (crossing.bridged && DistanceSquaredToSegment(bridge, crossing.a, crossing.b) <=
                                                          kBridgeReach * kBridgeReach);
        if (carried)
            continue;
        Vector2 best = kDirections[0];
        float shortest = std::numeric_limits<float>::max();
        for (const Vector2& d : kDirections) {
            float run = 0.0f;
            for (float sign : {1.0f, -1.0f})
                for (float s = 8.0f; s <= 400.0f && Wet(bridge.x + d.x * s * sign, bridge.y + d.y * s * sign);
                     s += 8.0f)
                    run += 8.0f;
            if (run < shortest) {
                shortest = run;
                best = d;
            }
        }
        const float half = shortest / 2.0f + 48.0f;
        Crossing crossing{bridge - best * half, bridge + best * half, true, Box()};
        crossing.box.Add(crossing.a, reach);
        crossing.box.Add(crossing.b, reach);
        mCrossings.push_back(crossing);
    }
}

Near Painter::NearTile(int tx, int ty) const
{
    Box tile;
    tile.Add(WorldAt(float(tx * kTile), float(ty * kTile)), mPixel);
    tile.Add(WorldAt(float((tx + 1) * kTile), float((ty + 1) * kTile)), mPixel);
    const auto about = [](const Vector2& at, float reach) {
        Box box;
        box.Add(at, reach);
        return box;
    };
    Near near;
    for (const Line& road : mRoads)
        if (road.box.Meets(tile))
            near.roads.push_back(&road);
    for (const auto& [areas, found] : {std::pair{&mForests, &near.forests}, std::pair{&mSwamps, &near.swamps}})
        for (const Polygon& area : *areas) {
            Box box;
            box.Add(area.GetMin(), 0.0f);
            box.Add(area.GetMax(), 0.0f);
            if (box.Meets(tile))
                found->push_back(&area);
        }
    for (const Vector2& at : mHouses)
        if (about(at, std::max(mBuiltUp, mHouseHalf * 1.5f)).Meets(tile))
            near.houses.push_back(at);
    for (const Vector2& at : mJunctions)
        if (about(at, mJunctionExtra + mCasingHalf).Meets(tile))
            near.junctions.push_back(at);
    for (const Crossing& crossing : mCrossings)
        if (crossing.box.Meets(tile))
            near.crossings.push_back(&crossing);
    return near;
}

void Painter::Cover(const Vector2& p, float height, const Near& near, std::array<uint8_t, kLayerCount>& count) const
{
    const auto add = [&count](Layer layer) { ++count[size_t(layer)]; };
    for (const Polygon* swamp : near.swamps)
        if (swamp->ContainsPoint(p)) {
            add(kLayerSwamp);
            break;
        }
    for (const Polygon* forest : near.forests)
        if (forest->ContainsPoint(p)) {
            add(kLayerForest);
            break;
        }
    bool built = false;
    bool house = false;
    for (const Vector2& at : near.houses) {
        const Vector2 d = p - at;
        built = built || d.LengthSquared() <= mBuiltUp * mBuiltUp;
        house = house || (std::fabs(d.x) <= mHouseHalf && std::fabs(d.y) <= mHouseHalf);
    }
    if (built)
        add(kLayerBuiltUp);
    if (house)
        add(kLayerHouse);
    if (height < mSources.heights.waterLevel) {
        add(kLayerWater);
        // The shore line: dry ground within its width.
        if (!Wet(p.x + mShore, p.y) || !Wet(p.x - mShore, p.y) || !Wet(p.x, p.y + mShore) || !Wet(p.x, p.y - mShore))
            add(kLayerShore);
    }

    float road = std::numeric_limits<float>::max();
    for (const Line* line : near.roads)
        if (line->box.Holds(p))
            road = std::min(road, LineDistanceSquared(*line, p));
    for (const Vector2& junction : near.junctions) {
        const float d = std::max(0.0f, Distance(p, junction) - mJunctionExtra);
        road = std::min(road, d * d);
    }
    if (road <= mCasingHalf * mCasingHalf)
        add(kLayerRoadEdge);
    if (road <= mRoadHalf * mRoadHalf)
        add(kLayerRoad);

    // A bridge site: bars across the road on both banks, and the road dashed over the water in an
    // odd number of pieces at least a pixel long, between the ends' caps.
    for (const Crossing* crossing : near.crossings) {
        if (!crossing->box.Holds(p))
            continue;
        const float d2 = DistanceSquaredToSegment(p, crossing->a, crossing->b);
        if (crossing->bridged) {
            if (d2 <= mBridgeHalf * mBridgeHalf)
                add(kLayerBridgeEdge);
            if (d2 <= mRoadHalf * mRoadHalf)
                add(kLayerBridge);
            continue;
        }
        const Vector2 ab = crossing->b - crossing->a;
        const float gap = Distance(crossing->b, crossing->a);
        const Vector2 ap = p - crossing->a;
        const float run = ap.Dot(ab) / gap;
        const float aside = std::fabs(ap.x * ab.y - ap.y * ab.x) / gap;
        if (aside <= mBarReach && (std::fabs(run) <= mBarHalf || std::fabs(gap - run) <= mBarHalf))
            add(kLayerSiteBar);
        const float span = gap - 2.0f * mCasingHalf;
        const float into = run - mCasingHalf;
        int pieces = 3;
        while (pieces < 9 && span / float(pieces + 2) >= mSymbol)
            pieces += 2;
        if (span > 0.0f && aside <= mRoadHalf && into >= 0.0f && into <= span &&
            int(into * float(pieces) / span) % 2 == 0)
            add(kLayerSite);
    }
}

bool Painter::IsEdge(Layer layer, int px, int py)
{
    if (Coverage(layer, px, py) == 0)
        return false;
    static constexpr int kNeighbours[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& n : kNeighbours) {
        const int x = px + n[0];
        const int y = py + n[1];
        if (x >= 0 && y >= 0 && x < mWidth && y < mHeight && Coverage(layer, x, y) == 0)
            return true;
    }
    return false;
}

imagewriter::Picture Painter::Paint()
{
    ReadFeatures();
    FindCrossings();
    const size_t pixels = size_t(mWidth) * size_t(mHeight);
    for (std::vector<uint8_t>& layer : mCoverage)
        layer.assign(pixels, 0);
    // The ground's height at the pixels' corners; inside a pixel it is taken as even between them.
    const size_t across = size_t(mWidth) + 1;
    std::vector<float> corners(across * (size_t(mHeight) + 1));
    for (int cy = 0; cy <= mHeight; ++cy)
        for (int cx = 0; cx <= mWidth; ++cx) {
            const Vector2 at = WorldAt(float(cx), float(cy));
            corners[size_t(cy) * across + size_t(cx)] = HeightAt(at.x, at.y);
        }
    const auto heightIn = [&corners, across](int px, int py, float ox, float oy) {
        const size_t k = size_t(py) * across + size_t(px);
        const float top = corners[k] + (corners[k + 1] - corners[k]) * ox;
        const float bottom = corners[k + across] + (corners[k + across + 1] - corners[k + across]) * ox;
        return top + (bottom - top) * oy;
    };
    std::vector<float> heights(pixels);
    float lowest = std::numeric_limits<float>::max();
    float highest = std::numeric_limits<float>::lowest();
    for (int ty = 0; ty * kTile < mHeight; ++ty)
        for (int tx = 0; tx * kTile < mWidth; ++tx) {
            const Near near = NearTile(tx, ty);
            const bool bare = near.Empty();
            for (int py = ty * kTile; py < std::min(mHeight, (ty + 1) * kTile); ++py)
                for (int px = tx * kTile; px < std::min(mWidth, (tx + 1) * kTile); ++px) {
                    std::array<uint8_t, kLayerCount> count{};
                    // Away from every feature and the water's edge the pixel is all one: its middle
                    // tells for the whole.
                    const size_t k = size_t(py) * across + size_t(px);
                    const float level = mSources.heights.waterLevel;
                    const float low =
                        std::min({corners[k], corners[k + 1], corners[k + across], corners[k + across + 1]});
                    const float high =
                        std::max({corners[k], corners[k + 1], corners[k + across], corners[k + across + 1]});
                    if (bare && low >= level) {
                        // Dry ground and nothing on it.
                    } else if (bare && high < level) {
                        Cover(WorldAt(float(px) + 0.5f, float(py) + 0.5f), heightIn(px, py, 0.5f, 0.5f), near, count);
                        for (uint8_t& covered : count)
                            covered = uint8_t(covered * kSubSamples.size());
                    } else {
                        for (const auto& offset : kSubSamples)
                            Cover(WorldAt(float(px) + offset[0], float(py) + offset[1]),
                                  heightIn(px, py, offset[0], offset[1]), near, count);
                    }
                    for (size_t layer = 0; layer < kLayerCount; ++layer)
                        mCoverage[layer][size_t(py) * size_t(mWidth) + size_t(px)] = count[layer];
                    const float h = heightIn(px, py, 0.5f, 0.5f);
                    heights[size_t(py) * size_t(mWidth) + size_t(px)] = h;
                    if (h >= mSources.heights.waterLevel) {
                        lowest = std::min(lowest, h);
                        highest = std::max(highest, h);
                    }
                }
        }
    const float range = highest > lowest ? highest - lowest : 1.0f;
    // Slopes measured over three samples or more (the stored heights step by two units), in
    // whole pixels.
    const int reach = std::max(1, int(std::lround(std::max(48.0f, 1.5f * mPixel) / mPixel)));
    imagewriter::Picture picture(mWidth, mHeight);
    for (int py = 0; py < mHeight; ++py)
        for (int px = 0; px < mWidth; ++px) {
            const size_t i = size_t(py) * size_t(mWidth) + size_t(px);
            const float h = heights[i];
            // Paper tinted from the low ground to the high, lit from the north-west.
            Rgb colour = Mix(kPaperLow, kPaperHigh, std::clamp((h - lowest) / range, 0.0f, 1.0f));
            const int west = std::max(0, px - reach), east = std::min(mWidth - 1, px + reach);
            const int north = std::max(0, py - reach), south = std::min(mHeight - 1, py + reach);
            const auto at = [&heights, this](int x, int y) { return heights[size_t(y) * size_t(mWidth) + size_t(x)]; };
            const float gx = east > west ? (at(east, py) - at(west, py)) / (float(east - west) * mPixel) : 0.0f;
            // Rows run southwards.
            const float gy = south > north ? (at(px, north) - at(px, south)) / (float(south - north) * mPixel) : 0.0f;
            const float nx = -gx * kSlopeScale;
            const float ny = -gy * kSlopeScale;
            const float lit = (nx * kLightX + ny * kLightY + kLightZ) / std::sqrt(nx * nx + ny * ny + 1.0f);
            colour = Scale(colour, std::clamp(1.0f + 0.6f * (lit - kLightZ), 0.78f, 1.08f));
            // Contours where the level (heights are never below zero) changes towards the next pixel
            // east or south.
            const auto level = [&heights](size_t k) { return int(heights[k] / kContourInterval); };
            int lower = level(i);
            int crossed = lower;
            for (const bool east : {true, false}) {
                if (east ? px + 1 < mWidth : py + 1 < mHeight) {
                    const int next = level(i + (east ? 1 : size_t(mWidth)));
                    lower = std::min(lower, next);
                    crossed = std::max(crossed, next);
                }
            }
            if (crossed != lower && Coverage(kLayerWater, px, py) == 0)
                colour = Mix(colour, kContour, crossed % 5 == 0 ? 0.6f : 0.3f);

            const auto cover = [&](Layer layer, const Rgb& paint) {
                if (const uint8_t covered = Coverage(layer, px, py); covered != 0)
                    colour = Mix(colour, paint, float(covered) / float(kSubSamples.size()));
            };
            // The patterns in the symbols' pixels.
            const int sx = int(float(px) * mPixel / mSymbol);
            const int sy = int(float(py) * mPixel / mSymbol);
            const bool marsh = sy % 4 == 1 && (sx + 3 * ((sy / 4) % 2)) % 6 < 3;
            cover(kLayerSwamp, marsh ? kMarsh : kSwamp);
            const bool tree = sy % 3 == 1 && (sx + 2 * ((sy / 3) % 2)) % 4 == 1;
            if (Coverage(kLayerForest, px, py) != 0)
                cover(kLayerForest, IsEdge(kLayerForest, px, py) ? kForestEdge : tree ? kTree : kForest);
            cover(kLayerBuiltUp, kBuiltUp);
            cover(kLayerWater, kWater);
            cover(kLayerShore, kShore);
            cover(kLayerSite, kRoad);
            cover(kLayerSiteBar, kBridgeEdge);
            cover(kLayerRoadEdge, kRoadCasing);
            cover(kLayerRoad, kRoad);
            cover(kLayerBridgeEdge, kBridgeEdge);
            cover(kLayerBridge, kRoad);
            cover(kLayerHouse, kHouse);
            // Never below zero: rounded by adding a half.
            picture.Set(px, py, int(colour.r + 0.5f), int(colour.g + 0.5f), int(colour.b + 0.5f));
        }
    return picture;
}

} // namespace

imagewriter::Picture Draw(const Sources& sources, int width, int height)
{
    const Heights& h = sources.heights;
    if (width < 1 || height < 1 || width > 1024 || height > 1024 || !(sources.extent > 2.0f * kBorder) ||
        !std::isfinite(sources.extent) || h.side < 2 || h.bytes.size() != size_t(h.side) * size_t(h.side))
        return {};
    return Painter(sources, width, height).Paint();
}

} // namespace mapimage
