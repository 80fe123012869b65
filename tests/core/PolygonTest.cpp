// Polygon rings: hull, winding, containment, crossings, offsets, stream forms and bad input;
// corner records and their binary form.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/FastSqrt.h"
#include "core/Geometry.h"
#include "tests/core/CoreTestSupport.h"
#include "core/PathNode.h"
#include "core/Polygon.h"
#include "core/PathGraph.h"

namespace {

// Ring repeats the first corner at the end, so this has five points, with 0 and 4 both at (0, 0).
// Edge i runs from point i to point i + 1: 0 is the bottom, 1 the right, 2 the top and 3 the left.
Polygon Square() // counter-clockwise, 0..10
{
    return Ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
}

// Seven points with the closing one. Corner 3 at (5, 5) is the reflex corner that the hull and
// direction tests rely on.
Polygon LShape() // counter-clockwise; the notch is x > 5, y > 5
{
    return Ring({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}});
}

std::string BinaryOf(const Polygon& polygon)
{
    std::ostringstream out;
    polygon.WriteBinary(out);
    return out.str();
}

// The hull holds indices into the polygon's points, not coordinates, and repeats its first index
// at the end.
std::vector<int> HullOf(const Polygon& polygon)
{
    std::vector<int> hull;
    for (int i = 0; i < polygon.GetHull().GetSize(); ++i)
        hull.push_back(polygon.GetHull().At(i));
    return hull;
}

TEST(Polygon, ConvexHullWrapsCounterClockwiseFromTheLowestCorner)
{
    const Polygon square = Square();
    // Points 0 and 1 share the lowest y, and the first of them starts the hull.
    EXPECT_EQ(HullOf(square), (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_TRUE(square.IsConvex());

    // The inner corner of the L is not on the hull.
    const Polygon l = LShape();
    EXPECT_EQ(HullOf(l), (std::vector<int>{0, 1, 2, 4, 5, 0}));
    EXPECT_FALSE(l.IsConvex());

    // A clockwise ring still gets a counter-clockwise hull, from its first lowest corner.
    const Polygon clockwise = Ring({{0, 10}, {10, 10}, {10, 0}, {0, 0}});
    // Points 2 and 3 are both lowest, so 2 starts. Counter-clockwise from (10, 0) come (10, 10),
    // (0, 10) and (0, 0), which are points 1, 0 and 3.
    EXPECT_EQ(HullOf(clockwise), (std::vector<int>{2, 1, 0, 3, 2}));
    // Ties on the lowest y take the first corner.
    EXPECT_EQ(HullOf(Ring({{5, 0}, {0, 0}, {2, 4}})).front(), 0);
}

// Two equal points span no area, so Recompute logs the bad hull once, and even the point itself is
// not contained. An empty polygon also contains nothing but logs nothing.
TEST(Polygon, DegenerateHullIsReported)
{
    LogCapture log;
    Polygon point;
    point.AddPoint({1, 1});
    point.AddPoint({1, 1});
    point.Recompute();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "uh-oh -- convex hull is bad\n");
    EXPECT_FALSE(point.ContainsPoint({1, 1}));

    Polygon empty;
    EXPECT_TRUE(empty.GetHull().GetSize() == 0);
    EXPECT_FALSE(empty.ContainsPoint({0, 0}));
    // Still the one line from Recompute: neither the containment queries nor the empty polygon
    // added another.
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(Polygon, ContainsPointInsideOutsideAndOnTheEdge)
{
    struct Case {
        const char* name;
        Vector2 p;
        bool square;
        bool l;
    };
    // Each point is asked of both shapes. Boundary points do not all answer alike: (0, 0) is
    // inside for the square but outside for the L, while (10, 2) is inside for both.
    const Case cases[] = {
        {"centre", {2, 2}, true, true},
        {"corner", {0, 0}, true, false}, // two crossings on the concave ring
        {"far corner", {10, 10}, true, false},
        {"edge midpoint", {10, 2}, true, true},
        {"notch, inside the hull", {7, 7}, true, false},
        {"upper arm", {2, 8}, true, true},
        {"right arm", {8, 2}, true, true},
        {"left of both", {-0.5f, 5}, false, false},
        {"above both", {5, 10.5f}, false, false},
    };
    const Polygon square = Square();
    const Polygon l = LShape();
    for (const Case& c : cases) {
        EXPECT_EQ(square.ContainsPoint(c.p), c.square) << c.name;
        EXPECT_EQ(l.ContainsPoint(c.p), c.l) << c.name;
    }
    // Inside the hull but outside the ring, the crossing count decides.
    EXPECT_TRUE(l.HullContains({7, 7}));
    // The hull closes the notch with the line from (10, 5) to (5, 10), where x + y = 15. (7, 7)
    // sums to 14 and lies inside it, (9.5, 9.5) sums to 19 and lies beyond.
    EXPECT_FALSE(l.HullContains({9.5f, 9.5f}));
}

TEST(Polygon, WindingIsMadeCounterClockwise)
{
    Polygon clockwise = Ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EXPECT_FALSE(clockwise.IsCounterClockwise());
    clockwise.EnsureWinding();
    EXPECT_TRUE(clockwise.IsCounterClockwise());
    // Reversing the closed ring keeps (0, 0) at both ends and brings the former point 3, (10, 0),
    // to index 1.
    EXPECT_EQ(clockwise.GetPoint(1), Vector2(10, 0));
    EXPECT_EQ(clockwise.GetPoint(4), Vector2(0, 0));

    Polygon counter = Square();
    counter.EnsureWinding();
    EXPECT_EQ(counter.GetPoint(1), Vector2(10, 0));

    // Fewer than 4 points are left alone.
    Polygon segment;
    segment.AddPoint({0, 0});
    segment.AddPoint({0, 5});
    // These three points turn clockwise, so a reversal would have put (5, 5) at index 0.
    segment.AddPoint({5, 5});
    segment.EnsureWinding();
    EXPECT_EQ(segment.GetPoint(0), Vector2(0, 0));
}

// Seven points become six. The one dropped lies 0.00005 from (5, 1) on each axis, while a gap of
// 0.001 is kept. The equal pair at the start stays, and so does the last (1, 1), which closes the
// ring.
TEST(Polygon, RemoveDuplicatePointsKeepsTheFirstTwo)
{
    Polygon polygon;
    for (const Vector2& p : {Vector2(1, 1), Vector2(1, 1), Vector2(5, 1), Vector2(5.00005f, 1.00005f), Vector2(5, 5),
                             Vector2(5.001f, 5), Vector2(1, 1)})
        polygon.AddPoint(p);
    polygon.RemoveDuplicatePoints();
    ASSERT_EQ(polygon.GetPointCount(), 6);
    EXPECT_EQ(polygon.GetPoint(0), Vector2(1, 1));
    EXPECT_EQ(polygon.GetPoint(1), Vector2(1, 1));
    EXPECT_EQ(polygon.GetPoint(2), Vector2(5, 1));
    EXPECT_EQ(polygon.GetPoint(3), Vector2(5, 5));
    EXPECT_EQ(polygon.GetPoint(4), Vector2(5.001f, 5));
}

TEST(Polygon, PointEditingAndDerivedData)
{
    Polygon polygon;
    polygon.AddPoint({0, 0});
    polygon.AddPoint({3, 4});
    polygon.InsertPoint(1, {0, 0.0001f}); // too short to count towards the length
    polygon.InsertPoint(99, {3, -1});     // past the end: appended
    ASSERT_EQ(polygon.GetPointCount(), 4);
    EXPECT_EQ(polygon.GetPoint(1), Vector2(0, 0.0001f));
    EXPECT_EQ(polygon.GetPoint(2), Vector2(3, 4));
    polygon.Recompute();
    // The points are now (0, 0), (0, 0.0001), (3, 4) and (3, -1). The two long edges measure about
    // 5 each, and the tolerance covers the tiny first one.
    EXPECT_NEAR(polygon.GetLength(), 10.0f, 0.01f);
    EXPECT_EQ(polygon.GetMin(), Vector2(0, -1));
    EXPECT_EQ(polygon.GetMax(), Vector2(3, 4));
    // The bounds include their own maximum corner.
    EXPECT_TRUE(polygon.BoundsContain({3, 4}));
    EXPECT_FALSE(polygon.BoundsContain({3.01f, 4}));

    polygon.Reverse();
    EXPECT_EQ(polygon.GetPoint(0), Vector2(3, -1));
    EXPECT_EQ(polygon.GetPoint(3), Vector2(0, 0));

    // Set to a non-zero value so that Clear has something to reset.
    polygon.SetLevel(12.5f);
    polygon.Clear();
    EXPECT_EQ(polygon.GetPointCount(), 0);
    EXPECT_EQ(polygon.GetLevel(), 0.0f);
    EXPECT_EQ(polygon.GetMax(), Vector2(0, 0));
    EXPECT_EQ(polygon.GetLength(), 0.0f);
}

// A ring is closed with its own first point, and a point of its own is inserted elsewhere: the
// growth of the storage and the shift move the point passed in, which must be taken first.
TEST(Polygon, OwnPointsCanBeAddedAndInserted)
{
    struct Case {
        int insertAt; // -1: appended with AddPoint
        int from;
        int growth;
    };
    const Case cases[] = {
        {-1, 0, 1}, // closing the ring, the storage full
        {-1, 3, 1}, // the last point again
        {-1, 0, 4}, // the storage full after one step of four
        {0, 3, 1},  // the last point to the front: the shift moves it
        {1, 2, 4},  // a later point into the middle, with room: the shift moves it
        {2, 1, 8},  // an earlier point, which the shift leaves
        {3, 3, 1},  // the last point before itself, the storage full
    };
    // Left open, without Ring, so that the first case closes the ring itself.
    const Vector2 corners[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (const Case& c : cases) {
        Polygon polygon;
        polygon.SetPointGrowth(c.growth);
        // Built from the separate corners array, so the expected points do not depend on what
        // happens inside the polygon's storage.
        std::vector<Vector2> expected;
        for (const Vector2& corner : corners) {
            polygon.AddPoint(corner);
            expected.push_back(corner);
        }
        if (c.insertAt < 0) {
            polygon.AddPoint(polygon.GetPoint(c.from));
            expected.push_back(corners[c.from]);
        } else {
            polygon.InsertPoint(c.insertAt, polygon.GetPoint(c.from));
            // For the case {0, 3, 1} this gives (0, 10), (0, 0), (10, 0), (10, 10), (0, 10).
            expected.insert(expected.begin() + c.insertAt, corners[c.from]);
        }
        ASSERT_EQ(polygon.GetPointCount(), int(expected.size()));
        for (int i = 0; i < polygon.GetPointCount(); ++i)
            EXPECT_EQ(polygon.GetPoint(i), expected[size_t(i)])
                << "insert at " << c.insertAt << " from " << c.from << " point " << i;
        // The extra point equals a corner, so the box must stay 0 to 10; a value read from moved
        // storage could stretch it.
        polygon.Recompute();
        EXPECT_EQ(polygon.GetMin(), Vector2(0, 0));
        EXPECT_EQ(polygon.GetMax(), Vector2(10, 10));
    }
}

TEST(Polygon, IntersectSegmentFindsTheNearestCrossing)
{
    const Polygon square = Square();
    float t = 0;
    int edge = -1;
    Vector2 point;
    // From the left through the square: the left edge (3) comes first.
    ASSERT_TRUE(square.IntersectSegment({-5, 5}, {15, 5}, t, edge, point));
    // t is the fraction of the way from a to b. The segment is 20 long and meets x = 0 after 5, so
    // 5 / 20 = 0.25; the right edge would be at 15 / 20 = 0.75.
    EXPECT_NEAR(t, 0.25f, 1e-6f);
    EXPECT_EQ(edge, 3);
    EXPECT_NEAR(point.x, 0.0f, 1e-5f);
    EXPECT_NEAR(point.y, 5.0f, 1e-5f);

    // Ending exactly on an edge counts.
    ASSERT_TRUE(square.IntersectSegment({5, 5}, {10, 5}, t, edge, point));
    EXPECT_EQ(t, 1.0f);
    EXPECT_EQ(edge, 1);

    // A miss leaves t at 1.1; a collinear overlap is no crossing.
    edge = -7;
    EXPECT_FALSE(square.IntersectSegment({20, 20}, {30, 30}, t, edge, point));
    // Any value above 1 lies past the segment's end, so t alone tells a miss from a hit at the
    // very end.
    EXPECT_EQ(t, 1.1f);
    // A miss leaves edge as the caller set it, so the result must be checked before edge is used.
    EXPECT_EQ(edge, -7);
    EXPECT_FALSE(square.IntersectSegment({2, 0}, {8, 0}, t, edge, point));
}

// A crossing counts when it lies clear of both ends of the segment, so a segment that merely
// touches the ring with an end is not blocked.
TEST(Polygon, IsCrossedBySegmentIgnoresTheEnds)
{
    const Polygon square = Square();
    struct Case {
        Vector2 a, b;
        bool crossed;
    };
    const Case cases[] = {
        {{-5, 5}, {5, 5}, true},   // through the left edge
        {{0, 0}, {10, 10}, false}, // corner to corner along the inside
        {{5, 5}, {10, 5}, false},  // ends on the edge
        {{10, 5}, {20, 5}, false}, // starts on the edge
        {{2, 0}, {8, 0}, false},   // collinear with an edge
        {{-1, -1}, {11, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(square.IsCrossedBySegment(c.a, c.b), c.crossed) << c.a.x << "," << c.a.y;
}

// The segment tests as they were before the edge box: every edge asked.
bool CrossingAt(const Vector2& a, const Vector2& b, const Vector2& q0, const Vector2& q1, float& t)
{
    const Vector2 edge = q1 - q0;
    // Zero when the segment and the edge are parallel, collinear ones included, or when either has
    // no length. It is the divisor below, so those cases must leave first.
    const float den = (b - a).Cross(edge);
    if (den == 0.0f)
        return false;
    // Solves for where a + t * (b - a) meets the edge's line. From (-5, 5) to (15, 5) against the
    // edge (0, 10) to (0, 0): -50 / -200 = 0.25.
    t = (q0 - a).Cross(edge) / den;
    return true;
}

// The reference for IntersectSegment. It walks from the last edge to the first and replaces a hit
// only with a strictly smaller t, so when two edges tie, as at a shared corner, the higher index
// wins. The test compares edge numbers, so this order matters.
bool EveryEdgeIntersect(const Polygon& polygon, const Vector2& a, const Vector2& b, float& t, int& edge, Vector2& point)
{
    t = 1.1f;
    for (int i = polygon.GetPointCount() - 2; i >= 0; --i) {
        const Vector2& q0 = polygon.GetPoint(i);
        const Vector2& q1 = polygon.GetPoint(i + 1);
        float s = 0.0f;
        // Written as !(s < t) so that a NaN s is skipped too; s >= t would be false for it and let
        // it through.
        if (SegmentsIntersect(a, b, q0, q1) != 1 || !CrossingAt(a, b, q0, q1, s) || !(s < t))
            continue;
        t = s;
        edge = i;
        point = a + (b - a) * s;
    }
    // Without a hit t is still 1.1, and edge and point have not been written.
    return t <= 1.0f;
}

bool EveryEdgeCrosses(const Polygon& polygon, const Vector2& a, const Vector2& b)
{
    for (int i = 0; i + 1 < polygon.GetPointCount(); ++i) {
        const Vector2& q0 = polygon.GetPoint(i);
        const Vector2& q1 = polygon.GetPoint(i + 1);
        const float length = FastSqrt((q1 - q0).LengthSquared());
        float t = 0.0f;
        // The order matters: length is checked before it divides, and CrossingAt sets t before t
        // is compared.
        if (SegmentsIntersect(a, b, q0, q1) == 1 && length > 0.0f && CrossingAt(a, b, q0, q1, t) && t > 1.0f / length &&
            t < 1.0f - 1.0f / length)
            return true;
    }
    return false;
}

// Polygons edited every way the class allows, the bounds never recomputed, against segments
// that end on their corners' coordinates, run along their edges, or are not finite: the
// crossing tests answer as asking every edge does.
TEST(Polygon, SegmentTestsAnswerAsEveryEdgeDoes)
{
    // The fixed seed repeats the same sequence on every run, so the round and query in a failure
    // message lead back to the case.
    std::mt19937 rng(4);
    // Multiples of 2.5 from -50 to 50, all exact in a float. With just 41 values, shared corners,
    // collinear runs and repeated points come up often.
    auto coordinate = [&rng]() { return float(int(rng() % 41) - 20) * 2.5f; };
    // NaN fails every ordered comparison, products of 1e30 overflow a float to infinity, and -0.0
    // equals 0.0 but has other bits.
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -0.0f};
    Polygon polygon;
    Polygon copy;
    for (int round = 0; round < 4000; ++round) {
        // Values 0 to 7 pick an edit and 8 to 11 fall to the default, which appends, so the
        // polygon tends to grow between clears.
        const int change = int(rng() % 12);
        const Vector2 p(coordinate(), coordinate());
        // Avoids a modulo by zero. An empty polygon is still edited, at index 0.
        const int at = polygon.GetPointCount() > 0 ? int(rng() % unsigned(polygon.GetPointCount())) : 0;
        switch (change) {
        case 0: polygon.SetPoint(at, p); break;
        case 1: polygon.InsertPoint(at, p); break;
        case 2: polygon.Reverse(); break;
        case 3: polygon.RemoveDuplicatePoints(); break;
        case 4:
            if (rng() % 8 == 0)
                polygon.Clear();
            break;
        case 5: {
            DynamicArray<Vector2> points;
            // From 0 to 5 points, so SetPoints is also given an empty array.
            for (int k = int(rng() % 6); k > 0; --k)
                points.Append(Vector2(coordinate(), coordinate()));
            if (rng() % 4 == 0)
                polygon.SetPoints(points);
            break;
        }
        case 6:
            if (rng() % 20 == 0)
                polygon.SetPoint(at, Vector2(odd[rng() % 5], coordinate()));
            break;
        case 7:
            copy = polygon;
            // Assigns from a named polygon or from a temporary, so whatever the crossing tests
            // keep besides the points must survive both.
            polygon = rng() % 2 == 0 ? copy : Polygon(copy);
            break;
        default: polygon.AddPoint(p); break;
        }
        // Keeps the rings small. The queries below then run on an empty polygon too, where both
        // sides must report a miss.
        if (polygon.GetPointCount() > 12)
            polygon.Clear();
        for (int query = 0; query < 8; ++query) {
            Vector2 a(coordinate(), coordinate());
            Vector2 b(coordinate(), coordinate());
            // About one query in ten gets an odd y at one end, while its x stays ordinary.
            if (rng() % 10 == 0)
                (rng() % 2 == 0 ? a : b).y = odd[rng() % 5];
            const std::string name = "round " + std::to_string(round) + " query " + std::to_string(query);
            float t = 0.0f;
            float expectedT = 0.0f;
            // Both sides start from the same marker values, so a write to edge or point on a miss
            // shows up as a difference.
            int edge = -7;
            int expectedEdge = -7;
            Vector2 point(-1, -1);
            Vector2 expectedPoint(-1, -1);
            const bool hit = polygon.IntersectSegment(a, b, t, edge, point);
            ASSERT_EQ(hit, EveryEdgeIntersect(polygon, a, b, expectedT, expectedEdge, expectedPoint)) << name;
            // Compares bits, because == would call 0.0 and -0.0 equal and a NaN different from
            // itself.
            ASSERT_EQ(std::bit_cast<uint32_t>(t), std::bit_cast<uint32_t>(expectedT)) << name;
            ASSERT_EQ(edge, expectedEdge) << name;
            ASSERT_EQ(std::bit_cast<uint64_t>(point), std::bit_cast<uint64_t>(expectedPoint)) << name;
            ASSERT_EQ(polygon.IsCrossedBySegment(a, b), EveryEdgeCrosses(polygon, a, b)) << name;
        }
    }
}

TEST(Polygon, PointsInwardAtConvexAndReflexCorners)
{
    const Polygon l = LShape();
    // Convex corner 0 at the origin: only directions into the first quadrant.
    EXPECT_TRUE(l.PointsInward(0, {0.7f, 0.7f}));
    // A direction along the edge itself counts as inward.
    EXPECT_TRUE(l.PointsInward(0, {1, 0}));
    EXPECT_FALSE(l.PointsInward(0, {-0.7f, 0.7f}));
    EXPECT_FALSE(l.PointsInward(0, {0.7f, -0.7f}));
    // Reflex corner 3 at (5, 5): anything but the notch.
    EXPECT_TRUE(l.PointsInward(3, {-0.7f, -0.7f}));
    // Just below the edge that runs from the corner to (10, 5), so barely outside the notch.
    EXPECT_TRUE(l.PointsInward(3, {1, -0.1f}));
    EXPECT_FALSE(l.PointsInward(3, {0.7f, 0.7f}));
    // An index past the points is answered with false.
    EXPECT_FALSE(l.PointsInward(99, {1, 0}));
}

// The corner moves by the given distance along its diagonal, not by that distance on each axis: a
// distance of 1 changes x and y by 1 / sqrt(2) = 0.7071.
TEST(Polygon, OffsetVertexMovesInwardForRegionsAndOutwardOtherwise)
{
    Polygon square = Square();
    Vector2 point;
    square.GetOffsetVertex(0, 1.0f, point);
    EXPECT_NEAR(point.x, -0.70710678f, 1e-5f);
    EXPECT_NEAR(point.y, -0.70710678f, 1e-5f);
    // With the flag set the same call moves the corner inward: 2 / sqrt(2) = 1.4142 off each
    // coordinate of (10, 10).
    square.SetRegionFlag(1);
    square.GetOffsetVertex(2, 2.0f, point);
    EXPECT_NEAR(point.x, 10 - 1.41421356f, 1e-5f);
    EXPECT_NEAR(point.y, 10 - 1.41421356f, 1e-5f);
}

// The result does not say whether a hole was recorded. It is true for a ring wholly inside and for
// one wholly outside, and false for one that straddles the border; HasHole tells the first two
// apart.
TEST(Polygon, AddIfContainedRecordsWholeHolesOnly)
{
    Polygon outer = Square();
    EXPECT_TRUE(outer.AddIfContained(4, Ring({{2, 2}, {4, 2}, {4, 4}})));
    EXPECT_TRUE(outer.AddIfContained(5, Ring({{20, 20}, {24, 20}, {24, 24}})));
    // (8, 8) lies inside the square, the other two corners outside.
    EXPECT_FALSE(outer.AddIfContained(6, Ring({{8, 8}, {14, 8}, {14, 14}})));
    EXPECT_EQ(outer.GetHoleCount(), 1);
    EXPECT_TRUE(outer.HasHole(4));
    EXPECT_FALSE(outer.HasHole(5));
    EXPECT_FALSE(outer.HasHole(6));
}

TEST(Polygon, CopiesAreIndependentValues)
{
    Polygon original = Square();
    original.SetRegionFlag(1);
    original.AddIfContained(3, Ring({{2, 2}, {4, 2}, {4, 4}}));
    ASSERT_TRUE(original.CreateNodes(4));
    original.GetNodes()[1].AddEdge(2, 5.0f);

    Polygon copy;
    copy = original;
    EXPECT_EQ(copy.GetPointCount(), 5);
    EXPECT_EQ(copy.GetRegionFlag(), 1);
    EXPECT_TRUE(copy.HasHole(3));
    EXPECT_EQ(HullOf(copy), HullOf(original));
    ASSERT_EQ(copy.GetNodeCount(), 4);
    EXPECT_NE(copy.GetNodes(), original.GetNodes());
    // The copied graph must refer to the copy's own nodes. Pointing at the original's, it would
    // dangle once ClearRecords runs below.
    EXPECT_EQ(copy.GetGraph()->GetNodes(), copy.GetNodes());
    EXPECT_EQ(copy.GetGraph()->GetNodeCount(), 4);
    EXPECT_EQ(copy.GetNodes()[1].EdgeCost(2), 5.0f);
    // Editing the copy must not reach the original, which keeps its single edge.
    copy.GetNodes()[1].AddEdge(3, 1.0f);
    EXPECT_EQ(original.GetNodes()[1].EdgeCount(), 1);

    original.ClearRecords();
    EXPECT_EQ(original.GetNodeCount(), 0);
    EXPECT_EQ(original.GetGraph(), nullptr);
    // The copy still has its own two edges after the original gave up its records.
    EXPECT_EQ(copy.GetNodes()[1].EdgeCount(), 2);
}

TEST(Polygon, TextFormRoundTrips)
{
    const Polygon l = LShape();
    std::stringstream text;
    text << l;
    // The form is the point count on its own line, then one <x, y> per line. The closing point is
    // counted, hence 7.
    EXPECT_EQ(text.str().substr(0, 14), "7\n<0, 0>\n<10, ");
    Polygon back;
    ASSERT_TRUE(text >> back);
    ASSERT_EQ(back.GetPointCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(back.GetPoint(i), l.GetPoint(i));
    // Reading brings the hull and the length up to date without a call to Recompute here.
    EXPECT_EQ(HullOf(back), HullOf(l));
    EXPECT_EQ(back.GetLength(), l.GetLength());

    // Separators are skipped whatever they are; the last point may end the text.
    std::istringstream loose("3 [1;2] x3 4 <5,6");
    // Reads (1, 2), (3, 4) and (5, 6), replacing the seven points that back held.
    ASSERT_TRUE(back.ReadText(loose));
    EXPECT_EQ(back.GetPoint(2), Vector2(5, 6));
}

TEST(Polygon, BadTextIsRefusedAndChangesNothing)
{
    // In order: no count, a negative count, a third point missing, a coordinate that is not
    // finite, and a count too large for an int.
    const char* const inputs[] = {"", "-1\n", "3\n<1, 2>\n<3, 4>\n", "2\n<1, 2>\n<inf, 4>\n", "99999999999\n"};
    for (const char* input : inputs) {
        LogCapture log;
        Polygon polygon = Square();
        std::istringstream in(input);
        EXPECT_FALSE(polygon.ReadText(in)) << input;
        EXPECT_EQ(log.Lines().size(), 1u) << input;
        EXPECT_EQ(polygon.GetPointCount(), 5) << input;
        EXPECT_EQ(polygon.GetPoint(2), Vector2(10, 10)) << input;
    }
}

// The hole count also carries the region flag: -1 is a region without holes, 0 is no region, and a
// positive count is a region with that many hole indices after it.
TEST(Polygon, BinaryFormRoundTripsTheHoleCountAndRecords)
{
    struct Case {
        int holeCount;
        int flag;
    };
    for (const Case c : {Case{-1, 1}, Case{0, 0}, Case{2, 1}}) {
        Bytes bytes;
        // The layout is the point count and points, the hole count and indices, then the record
        // count and records. A record is two keys, a link count and a target and cost for each
        // link.
        bytes.I32(4).Point(0, 0).Point(4, 0).Point(0, 4).Point(0, 0);
        bytes.I32(c.holeCount);
        for (int k = 0; k < c.holeCount; ++k)
            bytes.I32(7 + k);
        // Three records: (0, 0) -> 1, (0, 1) -> 0 and 2, (0, 2) with no links.
        bytes.I32(3);
        bytes.I32(0).I32(0).I32(1).I32(1).F32(4.0f);
        bytes.I32(0).I32(1).I32(2).I32(0).F32(4.0f).I32(2).F32(5.5f);
        bytes.I32(0).I32(2).I32(0);

        std::istringstream in(bytes.Text());
        Polygon polygon;
        ASSERT_TRUE(polygon.ReadBinary(in)) << c.holeCount;
        EXPECT_EQ(polygon.GetPointCount(), 4);
        EXPECT_EQ(polygon.GetRegionFlag(), c.flag);
        // The stored -1 reads back as no holes; the flag alone keeps it apart from a stored 0.
        EXPECT_EQ(polygon.GetHoleCount(), c.holeCount < 0 ? 0 : c.holeCount);
        EXPECT_EQ(polygon.GetMax(), Vector2(4, 4));
        EXPECT_TRUE(polygon.IsConvex());
        ASSERT_EQ(polygon.GetNodeCount(), 3);
        EXPECT_EQ(polygon.GetGraph()->GetNodeCount(), 3);
        // Three records are enough for search state, and it starts with nothing reached.
        EXPECT_EQ(polygon.GetGraph()->GetStates()[2].mDistance, PathGraph::kUnreached);
        EXPECT_EQ(polygon.GetNodes()[1].mKeyB, 1);
        EXPECT_EQ(polygon.GetNodes()[1].EdgeCost(2), 5.5f);
        // Writing must give the same bytes back, so -1 has to be rebuilt from the set flag and the
        // empty hole list.
        EXPECT_EQ(BinaryOf(polygon), bytes.Text()) << c.holeCount;
    }
}

// With two records the graph exists but holds no search nodes, so a non-null graph does not mean
// there is state to use. The round trip above shows three records do get it.
TEST(Polygon, FewRecordsGetNoSearchState)
{
    Bytes bytes;
    // No points, hole count 0, then two records with both keys -1 and no links.
    bytes.I32(0).I32(0).I32(2).I32(-1).I32(-1).I32(0).I32(-1).I32(-1).I32(0);
    std::istringstream in(bytes.Text());
    Polygon polygon;
    ASSERT_TRUE(polygon.ReadBinary(in));
    EXPECT_EQ(polygon.GetNodeCount(), 2);
    ASSERT_NE(polygon.GetGraph(), nullptr);
    EXPECT_EQ(polygon.GetGraph()->GetNodeCount(), 0);

    // A record count of 0 or less means no records.
    Bytes none;
    none.I32(0).I32(0).I32(-5);
    std::istringstream noneIn(none.Text());
    // Reads into the polygon that already has two records, so this also shows that old records are
    // dropped.
    ASSERT_TRUE(polygon.ReadBinary(noneIn));
    EXPECT_EQ(polygon.GetNodeCount(), 0);
    EXPECT_EQ(polygon.GetGraph(), nullptr);
}

TEST(Polygon, BadBinaryIsRefusedAndChangesNothing)
{
    // A valid ring to start from, so the cases built on it fail at a later field and not at the
    // points.
    auto ring = [](Bytes& b) -> Bytes& { return b.I32(3).Point(0, 0).Point(1, 0).Point(0, 0); };
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    {
        // Bytes gathers what each call appends, so every case needs a fresh one.
        Bytes b;
        // Two of the four bytes of the first count.
        cases.push_back({"empty", b.I32(0).Text().substr(0, 2)});
    }
    {
        Bytes b;
        cases.push_back({"negative point count", b.I32(-1).I32(0).I32(0).Text()});
    }
    {
        Bytes b;
        cases.push_back({"points beyond the bytes", b.I32(1000).Point(0, 0).I32(0).I32(0).Text()});
    }
    {
        Bytes b;
        // The largest int. At 8 bytes a point the total does not fit in 32 bits, so a size check
        // done in int would overflow.
        cases.push_back({"huge point count", b.I32(0x7FFFFFFF).Text()});
    }
    {
        Bytes b;
        // The bit pattern is a quiet NaN.
        cases.push_back(
            {"point not finite", b.I32(1).Point(std::bit_cast<float>(0x7FC00000u), 0).I32(0).I32(0).Text()});
    }
    {
        Bytes b;
        // -1 has a meaning as a hole count, so -2 is the first value to refuse.
        cases.push_back({"hole count below -1", ring(b).I32(-2).I32(0).Text()});
    }
    {
        Bytes b;
        // Claims 50 hole indices but carries one, followed by the record count.
        cases.push_back({"holes beyond the bytes", ring(b).I32(50).I32(1).I32(0).Text()});
    }
    {
        Bytes b;
        cases.push_back({"negative hole index", ring(b).I32(1).I32(-3).I32(0).Text()});
    }
    {
        Bytes b;
        cases.push_back({"records beyond the bytes", ring(b).I32(0).I32(10).I32(0).I32(0).I32(0).Text()});
    }
    {
        Bytes b;
        cases.push_back({"negative link count", ring(b).I32(0).I32(1).I32(0).I32(0).I32(-1).Text()});
    }
    {
        Bytes b;
        cases.push_back({"links beyond the bytes", ring(b).I32(0).I32(1).I32(0).I32(0).I32(9).I32(0).F32(1).Text()});
    }
    {
        Bytes b;
        // With one record the sole valid target is 0, so 1 is just past the end.
        cases.push_back(
            {"link target past the records", ring(b).I32(0).I32(1).I32(0).I32(0).I32(1).I32(1).F32(1).Text()});
    }
    {
        Bytes b;
        cases.push_back({"negative link target", ring(b).I32(0).I32(1).I32(0).I32(0).I32(1).I32(-1).F32(1).Text()});
    }
    {
        Bytes b;
        // -1 is the key of an unset record and is accepted, so -2 is the first bad key.
        cases.push_back({"record key below -1", ring(b).I32(0).I32(1).I32(-2).I32(0).I32(0).Text()});
    }
    {
        Bytes b;
        // The first of the two records is complete; the second ends after its first key.
        cases.push_back({"truncated record", ring(b).I32(0).I32(2).I32(0).I32(0).I32(0).I32(0).Text()});
    }
    {
        Bytes b;
        // The record count is required even when there are no records.
        cases.push_back({"no record count", ring(b).I32(0).Text()});
    }

    for (const Case& c : cases) {
        LogCapture log;
        // Starts from a valid flagged square, so a partly applied read would show in the count,
        // the flag or the containment test below.
        Polygon polygon = Square();
        polygon.SetRegionFlag(1);
        std::istringstream in(c.bytes);
        EXPECT_FALSE(polygon.ReadBinary(in)) << c.name;
        // At least one line, where the text form is held to exactly one.
        EXPECT_GE(log.Lines().size(), 1u) << c.name;
        EXPECT_EQ(polygon.GetPointCount(), 5) << c.name;
        EXPECT_EQ(polygon.GetRegionFlag(), 1) << c.name;
        EXPECT_TRUE(polygon.ContainsPoint({5, 5})) << c.name;
    }
}

TEST(PathNode, EdgesAndLookups)
{
    PathNode unset;
    EXPECT_EQ(unset.mKeyA, -1);
    EXPECT_EQ(unset.mKeyB, -1);
    PathNode node(2, 3);
    node.AddEdge(4, 1.5f);
    node.AddEdge(6, 2.0f);
    node.AddEdge(4, 9.0f); // no duplicate check; the last one wins the lookup
    EXPECT_EQ(node.EdgeCount(), 3);
    EXPECT_EQ(node.EdgeTarget(1), 6);
    // An index out of range gives 0, which is also a valid target, so callers must stay within
    // EdgeCount.
    EXPECT_EQ(node.EdgeTarget(3), 0);
    EXPECT_EQ(node.EdgeTarget(-1), 0);
    EXPECT_EQ(node.EdgeCost(4), 9.0f);
    // A missing edge is reported by this marker value, which must be checked before the cost is
    // added to anything.
    EXPECT_EQ(node.EdgeCost(5), PathNode::kNoEdge);

    std::stringstream stream;
    node.WriteBinary(stream);
    PathNode back;
    // The second argument is the number of records in the table. With 7, targets 0 to 6 are valid,
    // so the edge to 6 just fits.
    ASSERT_TRUE(back.ReadBinary(stream, 7));
    EXPECT_EQ(back.mKeyA, 2);
    EXPECT_EQ(back.EdgeCount(), 3);
    EXPECT_EQ(back.EdgeCost(6), 2.0f);

    // The same record in a table too small for its targets is refused and changes nothing.
    LogCapture log;
    std::stringstream again;
    node.WriteBinary(again);
    // Five records allow targets 0 to 4. The first edge, to 4, passes and the second, to 6, does
    // not, so the refusal comes partway through the record.
    EXPECT_FALSE(back.ReadBinary(again, 5));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(back.EdgeCount(), 3);
}

} // namespace
