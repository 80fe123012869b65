// The segment and hole tests of a containment set through its edge grid: every answer as asking
// each ring in turn, on random sets, segments and points, and after the set's polygons are
// changed behind its back.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/ContainmentInfo.h"
#include "core/DebugLog.h"
#include "core/EdgeGrid.h"
#include "core/MathConstants.h"
#include "core/Polygon.h"
#include "tools/QuadrantFileWriter.h"

namespace grid_test {

using quadrantwriter::Ring;
using quadrantwriter::Square;

// The tests as they ask every ring: the region first, then its holes in list order.
bool RingsIntersect(const ContainmentInfo& info, int region, const Vector2& a, const Vector2& b, int& polygon,
                    int& edge, Vector2& point)
{
    if (region < 0 || region >= info.GetPolygonCount())
        return false;
    float best = 1.1f;
    auto consider = [&](int index) {
        float t = 0.0f;
        int hitEdge = 0;
        Vector2 hit;
        if (info.GetPolygon(index).IntersectSegment(a, b, t, hitEdge, hit) && t < best) {
            best = t;
            polygon = index;
            edge = hitEdge;
            point = hit;
        }
    };
    consider(region);
    const Polygon& owner = info.GetPolygon(region);
    for (int k = 0; k < owner.GetHoleCount(); ++k) {
        if (owner.GetHole(k) >= 0 && owner.GetHole(k) < info.GetPolygonCount())
            consider(owner.GetHole(k));
    }
    return best <= 1.0f;
}

// Whether a ring of the region other than skip (the region itself too when withRegion) is crossed.
bool RingsCrossed(const ContainmentInfo& info, int region, bool withRegion, int skip, const Vector2& a,
                  const Vector2& b)
{
    if (region < 0 || region >= info.GetPolygonCount())
        return false;
    const Polygon& owner = info.GetPolygon(region);
    if (withRegion && owner.IsCrossedBySegment(a, b))
        return true;
    for (int k = 0; k < owner.GetHoleCount(); ++k) {
        const int hole = owner.GetHole(k);
        if (hole != skip && hole >= 0 && hole < info.GetPolygonCount() &&
            info.GetPolygon(hole).IsCrossedBySegment(a, b))
            return true;
    }
    return false;
}

bool RingsNeighbour(const ContainmentInfo& info, const Vector2& point, int index, int& neighbour)
{
    if (index < 0 || index >= info.GetPolygonCount())
        return false;
    const Polygon& owner = info.GetPolygon(index);
    for (int k = 0; k < owner.GetHoleCount(); ++k) {
        const int hole = owner.GetHole(k);
        if (hole >= 0 && hole < info.GetPolygonCount() && info.GetPolygon(hole).GetLevel() <= 0.0f &&
            info.GetPolygon(hole).ContainsPoint(point)) {
            neighbour = hole;
            return true;
        }
    }
    return false;
}

uint64_t Bits(const Vector2& v)
{
    return std::bit_cast<uint64_t>(v);
}

// Every segment test of the set against the rings' answers, bit for bit.
void ExpectAsRings(const ContainmentInfo& info, int region, const Vector2& a, const Vector2& b, int skip,
                   const std::string& name)
{
    int polygon = -7;
    int edge = -7;
    Vector2 point(-1.0f, -1.0f);
    int expectedPolygon = -7;
    int expectedEdge = -7;
    Vector2 expectedPoint(-1.0f, -1.0f);
    const bool hit = info.IntersectSegment(region, a, b, polygon, edge, point);
    ASSERT_EQ(hit, RingsIntersect(info, region, a, b, expectedPolygon, expectedEdge, expectedPoint)) << name;
    ASSERT_EQ(polygon, expectedPolygon) << name;
    ASSERT_EQ(edge, expectedEdge) << name;
    ASSERT_EQ(Bits(point), Bits(expectedPoint)) << name;
    ASSERT_EQ(info.IsSegmentClear(region, a, b),
              region >= 0 && region < info.GetPolygonCount() && !RingsCrossed(info, region, true, -1, a, b))
        << name;
    ASSERT_EQ(info.IsCrossedByHoles(region, a, b), RingsCrossed(info, region, false, -1, a, b)) << name;
    ASSERT_EQ(info.IsCrossedExcept(region, skip, a, b), RingsCrossed(info, region, true, skip, a, b)) << name;
    for (const Vector2& p : {a, b}) {
        int neighbour = -7;
        int expectedNeighbour = -7;
        ASSERT_EQ(info.FindNeighbourPolygon(p, region, neighbour), RingsNeighbour(info, p, region, expectedNeighbour))
            << name;
        ASSERT_EQ(neighbour, expectedNeighbour) << name;
    }
}

// A ring of count corners around centre at radii between inner and outer, on the lattice of
// step when step > 0.
Polygon Star(std::mt19937& rng, const Vector2& centre, float inner, float outer, int count, float step)
{
    std::uniform_real_distribution<float> radius(inner, outer);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    std::vector<Vector2> corners;
    for (int k = 0; k < count; ++k) {
        const float angle = (float(k) + jitter(rng)) * 2.0f * kPi / float(count);
        const float r = radius(rng);
        Vector2 p = centre + Vector2(std::cos(angle), std::sin(angle)) * r;
        if (step > 0.0f)
            p = Vector2(std::round(p.x / step) * step, std::round(p.y / step) * step);
        if (corners.empty() || !(p == corners.back()))
            corners.push_back(p);
    }
    return Ring(corners);
}

// A region of size extent placed at offset, holding holes of random shapes: stars, boxes, boxes
// that share an edge or a corner with the one before, and slivers.
ContainmentInfo RandomSet(std::mt19937& rng, const Vector2& offset, float extent, float step, int holes)
{
    ContainmentInfo info;
    for (int attempt = 0; attempt < 20; ++attempt) {
        info = ContainmentInfo();
        const Vector2 centre = offset + Vector2(extent, extent) * 0.5f;
        if (rng() % 2 == 0)
            info.AddPolygon(Square(offset.x, offset.y, offset.x + extent, offset.y + extent));
        else
            info.AddPolygon(Star(rng, centre, extent * 0.45f, extent * 0.7f, 24, step));
        std::uniform_real_distribution<float> at(0.25f * extent, 0.75f * extent);
        std::uniform_real_distribution<float> size(0.01f * extent, 0.08f * extent);
        Vector2 lastCorner;
        for (int h = 0; h < holes; ++h) {
            Vector2 c = offset + Vector2(at(rng), at(rng));
            if (step > 0.0f)
                c = Vector2(std::round(c.x / step) * step, std::round(c.y / step) * step);
            const float w = step > 0.0f ? std::max(step, std::round(size(rng) / step) * step) : size(rng);
            const float hgt = step > 0.0f ? std::max(step, std::round(size(rng) / step) * step) : size(rng);
            switch (rng() % 5) {
            case 0: info.AddPolygon(Star(rng, c, w * 0.3f, w, 3 + int(rng() % 7), step)); break;
            case 1: info.AddPolygon(Square(c.x, c.y, c.x + w, c.y + hgt)); break;
            case 2: // sharing a corner with the hole before
                if (h > 0)
                    c = lastCorner;
                info.AddPolygon(Square(c.x, c.y, c.x + w, c.y + hgt));
                break;
            case 3: // a sliver
                info.AddPolygon(Ring({c, c + Vector2(w, hgt * 0.05f), c + Vector2(w * 0.5f, hgt * 0.1f)}));
                break;
            default: // sharing an edge with the hole before
                if (h > 0)
                    c = lastCorner - Vector2(0.0f, hgt);
                info.AddPolygon(Square(c.x, c.y, c.x + w, c.y + hgt));
                break;
            }
            lastCorner = Vector2(c.x + w, c.y + hgt);
        }
        if (info.Compute() && info.GetRegionCount() > 0)
            return info;
    }
    ADD_FAILURE() << "no random set could be computed";
    return info;
}

// Points that the set's tests find hard: corners, points on edges, along edges' lines, just
// off corners, far away, and not finite.
Vector2 HardPoint(std::mt19937& rng, const ContainmentInfo& info, const Vector2& offset, float extent)
{
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -0.0f};
    const Polygon& ring = info.GetPolygon(int(rng() % unsigned(info.GetPolygonCount())));
    const int corners = ring.GetPointCount() - 1;
    const int k = corners > 0 ? int(rng() % unsigned(corners)) : 0;
    const Vector2 q0 = corners > 0 ? ring.GetPoint(k) : offset;
    const Vector2 q1 = corners > 0 ? ring.GetPoint(k + 1) : offset;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    switch (rng() % 9) {
    case 0:
    case 1: return q0;
    case 2: return q0 + (q1 - q0) * unit(rng);
    case 3: return q0 + (q1 - q0) * (rng() % 2 == 0 ? -1.5f : 2.5f);
    case 4: return q0 + Vector2(unit(rng) - 0.5f, unit(rng) - 0.5f) * 1e-3f;
    case 5: return offset + Vector2(unit(rng), unit(rng)) * (extent * 3.0f) - Vector2(extent, extent);
    case 6: return Vector2(odd[rng() % 5], q0.y);
    case 7: return q0 + (q1 - q0) * 0.5f + Vector2(q1.y - q0.y, q0.x - q1.x) * (unit(rng) * 1e-6f);
    default: return offset + Vector2(unit(rng), unit(rng)) * extent;
    }
}

// Random sets on an exact lattice, in floats, and far from the origin, each also read back from
// its binary form (which builds its grids again), against random hard segments.
TEST(ContainmentGrid, SegmentTestsAnswerAsAskingEveryRing)
{
    // Quiet for the many refused shapes; on again for whatever runs next in this program.
    struct Quiet {
        Quiet() { gDebugLog.SetDebuggerOutput(false); }
        ~Quiet() { gDebugLog.SetDebuggerOutput(true); }
    } quiet;
    struct Shape {
        const char* name;
        Vector2 offset;
        float extent;
        float step;
        int holes;
    };
    const Shape shapes[] = {
        {"lattice", {-50.0f, -50.0f}, 100.0f, 2.5f, 12},    {"floats", {0.0f, 0.0f}, 5000.0f, 0.0f, 30},
        {"far", {120000.0f, -80000.0f}, 3000.0f, 0.0f, 20}, {"dense lattice", {0.0f, 0.0f}, 8000.0f, 50.0f, 60},
        {"tiny", {0.001f, 0.001f}, 0.01f, 0.0f, 8},
    };
    std::mt19937 rng(11);
    for (const Shape& shape : shapes) {
        for (int set = 0; set < 6; ++set) {
            const ContainmentInfo computed = RandomSet(rng, shape.offset, shape.extent, shape.step, shape.holes);
            ContainmentInfo read;
            std::stringstream bytes;
            computed.WriteBinary(bytes);
            ASSERT_TRUE(read.ReadBinary(bytes));
            for (const ContainmentInfo* info : std::initializer_list<const ContainmentInfo*>{&computed, &read}) {
                for (int query = 0; query < 400; ++query) {
                    const int region = query % 50 == 0 ? int(rng() % unsigned(info->GetPolygonCount()))
                                                       : info->GetRegion(int(rng() % unsigned(info->GetRegionCount())));
                    const Vector2 a = HardPoint(rng, *info, shape.offset, shape.extent);
                    Vector2 b = HardPoint(rng, *info, shape.offset, shape.extent);
                    if (query % 40 == 0)
                        b = a;
                    const Polygon& owner = info->GetPolygon(region);
                    const int skip = owner.GetHoleCount() > 0 && rng() % 4 != 0
                                         ? owner.GetHole(int(rng() % unsigned(owner.GetHoleCount())))
                                         : (rng() % 2 == 0 ? region : -1);
                    ExpectAsRings(*info, region, a, b, skip,
                                  std::string(shape.name) + " set " + std::to_string(set) + " query " +
                                      std::to_string(query));
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

// Edges that lie along a segment up to rounding: their crossing parameter is made of rounding
// errors and can fall anywhere along the segment, before crossings that the segment meets
// earlier. A segment crosses a box hole early on and then runs along an edge of a thin hole
// whose ends were put on it by rounding; the nearest crossing is still the rings' answer.
TEST(ContainmentGrid, EdgesAlongTheSegmentAreFoundWherever)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int alongWins = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const Vector2 a(1000.0f + 500.0f * unit(rng), 1000.0f + 500.0f * unit(rng));
        const float angle = 2.0f * kPi * unit(rng);
        const Vector2 b = a + Vector2(std::cos(angle), std::sin(angle)) * (2000.0f + 3000.0f * unit(rng));
        const Vector2 side = Vector2(b.y - a.y, a.x - b.x) * 0.01f;
        ContainmentInfo info;
        info.AddPolygon(Square(-10000, -10000, 10000, 10000));
        const Vector2 early = a + (b - a) * 0.2f;
        info.AddPolygon(Square(early.x - 20.0f, early.y - 20.0f, early.x + 20.0f, early.y + 20.0f));
        const float from = 0.5f + 0.3f * unit(rng);
        const Vector2 p0 = a + (b - a) * from;
        const Vector2 p1 = a + (b - a) * (from + 0.1f);
        info.AddPolygon(Ring({p0, p1, p1 + side}));
        ASSERT_TRUE(info.Compute());
        ExpectAsRings(info, 0, a, b, 1, "trial " + std::to_string(trial));
        if (HasFatalFailure())
            return;
        int polygon = -1, edge = -1;
        Vector2 point;
        if (info.IntersectSegment(0, a, b, polygon, edge, point) && polygon == 2)
            ++alongWins;
    }
    // The case is met: some edges along the segment come out first.
    EXPECT_GT(alongWins, 0);
}

// A region 0..1000 with two holes; the segment at y = 700 passes between them.
ContainmentInfo TwoHoles()
{
    ContainmentInfo info;
    info.AddPolygon(Square(0, 0, 1000, 1000));
    info.AddPolygon(Square(400, 400, 600, 600));
    info.AddPolygon(Square(100, 100, 200, 200));
    EXPECT_TRUE(info.Compute());
    return info;
}

// Changes made through GetPolygon after the grid was built, and to the set's size: the tests
// give the answers of the changed set.
TEST(ContainmentGrid, ChangesAfterComputeAreSeen)
{
    const Vector2 a(50, 700);
    const Vector2 b(950, 700);
    struct Case {
        const char* name;
        std::function<void(ContainmentInfo&)> change;
    };
    const Case cases[] = {
        {"moved corner",
         [](ContainmentInfo& info) {
             info.GetPolygon(1).SetPoint(2, {600, 800});
         }},
        {"inserted corner",
         [](ContainmentInfo& info) {
             info.GetPolygon(1).InsertPoint(3, {500, 900});
         }},
        {"added corner",
         [](ContainmentInfo& info) {
             info.GetPolygon(2).AddPoint({150, 900});
         }},
        {"replaced points",
         [](ContainmentInfo& info) {
             DynamicArray<Vector2> points;
             for (const Vector2& p : {Vector2(300, 650), Vector2(350, 650), Vector2(350, 750), Vector2(300, 650)})
                 points.Append(p);
             info.GetPolygon(2).SetPoints(points);
         }},
        {"assigned hole", [](ContainmentInfo& info) { info.GetPolygon(1) = Square(400, 650, 600, 750); }},
        {"reversed hole", [](ContainmentInfo& info) { info.GetPolygon(1).Reverse(); }},
        {"cleared holes", [](ContainmentInfo& info) { info.GetPolygon(0).ClearHoles(); }},
        {"moved region edge",
         [](ContainmentInfo& info) {
             info.GetPolygon(0).SetPoint(2, {1000, 650});
         }},
        {"shrunk set", [](ContainmentInfo& info) { ASSERT_TRUE(info.SetPolygonCount(1)); }},
    };
    // Through the hole, and past it along y = 700 after the edits that move it there.
    const Vector2 through(500, 300);
    for (const Case& c : cases) {
        ContainmentInfo info = TwoHoles();
        ContainmentInfo copy = info;
        for (const auto& [from, to] : {std::pair(a, b), std::pair(through, Vector2(500, 700))})
            ExpectAsRings(info, 0, from, to, 2, c.name);
        const bool wasClear = info.IsSegmentClear(0, a, b);
        int polygon = -1, edge = -1;
        Vector2 point;
        const bool wasHit = info.IntersectSegment(0, through, {500, 700}, polygon, edge, point);
        const int wasEdge = edge;

        c.change(info);
        for (const auto& [from, to] : {std::pair(a, b), std::pair(through, Vector2(500, 700))})
            ExpectAsRings(info, 0, from, to, 2, c.name);
        edge = -1;
        const bool isHit = info.IntersectSegment(0, through, {500, 700}, polygon, edge, point);
        EXPECT_TRUE(info.IsSegmentClear(0, a, b) != wasClear || isHit != wasHit || edge != wasEdge) << c.name;
        // The copy made before keeps its own answers.
        EXPECT_EQ(copy.IsSegmentClear(0, a, b), wasClear) << c.name;
        ExpectAsRings(copy, 0, a, b, 2, c.name);
    }
}

// Every change of a polygon gives it a new stamp; a copy takes its source's, and copies of one
// polygon changed alike still differ.
TEST(ContainmentGrid, EveryChangeStampsThePolygon)
{
    const Polygon square = Square(0, 0, 10, 10);
    const Polygon inner = Square(2, 2, 4, 4);
    const std::pair<const char*, std::function<void(Polygon&)>> changes[] = {
        {"SetPoint",
         [](Polygon& p) {
             p.SetPoint(1, {11, 0});
         }},
        {"AddPoint",
         [](Polygon& p) {
             p.AddPoint({0, 0});
         }},
        {"InsertPoint",
         [](Polygon& p) {
             p.InsertPoint(1, {5, -1});
         }},
        {"SetPoints", [](Polygon& p) { p.SetPoints(DynamicArray<Vector2>()); }},
        {"Clear", [](Polygon& p) { p.Clear(); }},
        {"Reverse", [](Polygon& p) { p.Reverse(); }},
        {"EnsureWinding", [](Polygon& p) { p.Reverse(), p.EnsureWinding(); }},
        {"RemoveDuplicatePoints", [](Polygon& p) { p.RemoveDuplicatePoints(); }},
        {"Recompute", [](Polygon& p) { p.Recompute(); }},
        {"ComputeBounds", [](Polygon& p) { p.ComputeBounds(); }},
        {"ComputeConvexHull", [](Polygon& p) { p.ComputeConvexHull(); }},
        {"ComputeLength", [](Polygon& p) { p.ComputeLength(); }},
        {"SetLevel", [](Polygon& p) { p.SetLevel(2.0f); }},
        {"SetRegionFlag", [](Polygon& p) { p.SetRegionFlag(1); }},
        {"ClearHoles", [](Polygon& p) { p.ClearHoles(); }},
        {"AddIfContained", [&inner](Polygon& p) { p.AddIfContained(4, inner); }},
        {"SetCostFactor", [](Polygon& p) { p.SetCostFactor(2.0f); }},
        {"assignment", [&inner](Polygon& p) { p = inner; }},
        {"ReadText",
         [](Polygon& p) {
             std::istringstream in("2\n<1, 2>\n<3, 4>\n");
             p.ReadText(in);
         }},
    };
    for (const auto& [name, change] : changes) {
        Polygon polygon = square;
        EXPECT_EQ(polygon.GetStamp(), square.GetStamp()) << name;
        Polygon twin = polygon;
        change(polygon);
        change(twin);
        EXPECT_NE(polygon.GetStamp(), square.GetStamp()) << name;
        if (std::string(name) != "assignment")
            EXPECT_NE(polygon.GetStamp(), twin.GetStamp()) << name;
    }
}

// Rings read from a file can each run across the whole set: twenty thousand such triangles
// would put their edges into about twenty million cells. The grid is then not built, and the
// set's queries ask the rings themselves.
TEST(ContainmentGrid, EdgesFillingTooManyCellsLeaveTheGridUnbuilt)
{
    Polygon across;
    for (const Vector2& p : {Vector2(0, 0), Vector2(4096, 4096), Vector2(0, 4096), Vector2(0, 0)})
        across.AddPoint(p);
    std::vector<EdgeGrid::Ring> rings;
    for (int i = 0; i < 20000; ++i)
        rings.push_back({i, &across});
    EdgeGrid grid;
    EXPECT_FALSE(grid.Build(rings));
    EXPECT_FALSE(grid.IsBuilt());

    rings.resize(1);
    EXPECT_TRUE(grid.Build(rings));
}

// Rings read from a file can be so small that the cell their extent asks for has no inverse a
// float holds (its points a few of the smallest floats apart): the grid still counts a cell or
// more along each axis and answers as asking the rings.
TEST(ContainmentGrid, RingsOfTheSmallestExtentsGetCellsTheirPointsFitIn)
{
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<std::vector<Vector2>> shapes = {
        {Vector2(0, 0), Vector2(tiny, 0), Vector2(0, 0)},
        {Vector2(0, 0), Vector2(tiny, tiny), Vector2(0, tiny), Vector2(0, 0)},
        {Vector2(1, 1), Vector2(1, 1 + 1.0e-7f), Vector2(1, 1)},
    };
    for (size_t s = 0; s < shapes.size(); ++s) {
        Polygon ring;
        for (const Vector2& p : shapes[s])
            ring.AddPoint(p);
        EdgeGrid grid;
        ASSERT_TRUE(grid.Build({{0, &ring}})) << "shape " << s;
        bool hit = true;
        int polygon = -1, edge = -1;
        Vector2 point;
        const Vector2 far(5000, 5000);
        if (grid.FirstCrossing(far, far + Vector2(1, 0), hit, polygon, edge, point))
            EXPECT_FALSE(hit) << "shape " << s;
        bool crossed = true;
        if (grid.AnyCrossing(far, far + Vector2(0, 1), -1, -1, crossed))
            EXPECT_FALSE(crossed) << "shape " << s;
    }
}

} // namespace grid_test
