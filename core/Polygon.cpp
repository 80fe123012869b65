// Polygon rings: derived data, containment and crossing queries, and the stream forms.
#include "core/Polygon.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <istream>
#include <new>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "core/EdgeGrid.h"
#include "core/FastSqrt.h"
#include "core/Geometry.h"
#include "core/MathConstants.h"
#include "core/PathGraph.h"

namespace {

using BinaryStream::BytesLeft;
using BinaryStream::ReadFloat;
using BinaryStream::ReadInt32;
using BinaryStream::ReadU32;
using BinaryStream::WriteFloat;
using BinaryStream::WriteInt32;
using BinaryStream::WriteU32;

// Stamps are handed out to each thread in blocks, so that a change costs no shared write.
constexpr uint64_t kStampBlock = uint64_t(1) << 16;
// Start of the next unclaimed block of stamps. Relaxed order is enough, since the atomic addition
// alone keeps two threads from getting the same block.
std::atomic<uint64_t> gStampBlocks{0};
// Raised when a polygon marked mIndexed changes, so one number tells whether any of them did.
std::atomic<uint64_t> gIndexedChanges{0};

// On a thread's first call next equals end, so it claims a block: the first thread gets 0 to
// 65535, the next one starts at 65536. Stamps are therefore unique across threads but not ordered
// in time; compare them for equality only.
uint64_t NextStamp()
{
    thread_local uint64_t next = 0;
    thread_local uint64_t end = 0;
    if (next == end) {
        next = gStampBlocks.fetch_add(kStampBlock, std::memory_order_relaxed);
        end = next + kStampBlock;
    }
    return next++;
}

// A count is refused when negative, above the cap, or larger than the bytes left can hold.
bool PolygonCountFits(long long count, long long cap, long long left, long long bytesEach)
{
    // A negative left skips the byte test. Dividing instead of multiplying keeps a huge count from
    // overflowing: 20 bytes at 8 each hold 2 items.
    return count >= 0 && count <= cap && (left < 0 || count <= left / bytesEach);
}

void LogRefusal(const char* reader, const char* what, long long value)
{
    gDebugLog << reader << ": " << what << ' ' << value << '\n';
    gDebugLog.Flush();
}

// Each component is read as a number; anything else in front of it is skipped one character
// at a time. A stream that runs out leaves the remaining components as they were.
void ReadVector2Text(std::istream& in, Vector2& v)
{
    // For "<1.5, -2>" the "<" is skipped, 1.5 goes to x, the comma is skipped, -2 goes to y, and
    // the ">" is taken at the end.
    float* components[2] = {&v.x, &v.y};
    for (float* component : components) {
        for (;;) {
            float value = 0.0f;
            if (in >> value) {
                *component = value;
                break;
            }
            // The fail bit stays set here, and ReadText relies on it to notice a missing
            // component.
            if (in.eof())
                return;
            in.clear();
            in.ignore(1);
        }
    }
    // std::ws on a stream already at its end would mark it failed.
    if (in.eof())
        return;
    in >> std::ws;
    if (!in.eof() && in.peek() == '>')
        in.ignore(1);
}

} // namespace

Polygon::Polygon() : mPoints(1), mHull(1), mHoles(1)
{
    ResetEdgeBox();
    Recompute();
}

// The acquire load pairs with the release additions: a thread that sees a raised count also sees
// what was written before it was raised.
uint64_t Polygon::IndexedChangeCount()
{
    return gIndexedChanges.load(std::memory_order_acquire);
}

// Gives the polygon a new stamp, so a stamp remembered from before no longer matches. Functions
// that edit points or holes must call it; attaching or clearing the corner records does not.
void Polygon::Changed()
{
    mStamp = NextStamp();
    if (mIndexed)
        gIndexedChanges.fetch_add(1, std::memory_order_release);
}

// Defined here because deleting the graph needs the full PathGraph type.
Polygon::~Polygon() = default;

// Runs the default constructor first, because the assignment reads and replaces members that must
// already hold valid values.
Polygon::Polygon(const Polygon& other) : Polygon()
{
    *this = other;
}

// Copies the derived data along with the points, so no Recompute is needed. The corner records are
// the exception: they can be missing afterwards if memory ran out.
Polygon& Polygon::operator=(const Polygon& other)
{
    if (this == &other)
        return *this;
    mPoints = other.mPoints;
    mHull = other.mHull;
    mLevel = other.mLevel;
    mHoles = other.mHoles;
    mMin = other.mMin;
    mMax = other.mMax;
    mEdgeMin = other.mEdgeMin;
    mEdgeMax = other.mEdgeMax;
    mEdgeBoxUsable = other.mEdgeBoxUsable;
    mLength = other.mLength;
    mCostFactor = other.mCostFactor;
    CopyRecordsFrom(other);
    // Tested before the flag is merged below: overwriting an indexed polygon counts as a change,
    // while making a fresh copy of one does not.
    if (mIndexed)
        gIndexedChanges.fetch_add(1, std::memory_order_release);
    // The contents now equal the source's, so its stamp is taken over instead of a new one.
    mStamp = other.mStamp;
    // Once set, the flag survives assignment from a polygon that lacks it.
    mIndexed = mIndexed || other.mIndexed;
    return *this;
}

// The graph is not copied, since it points into the source's records; AttachNodes builds a new one
// over the copies. If memory runs out, this polygon ends up with no records.
void Polygon::CopyRecordsFrom(const Polygon& other)
{
    ClearRecords();
    if (other.mNodeCount < 1)
        return;
    std::unique_ptr<PathNode[]> nodes(new (std::nothrow) PathNode[other.mNodeCount]);
    if (!nodes) {
        gDebugLog << "Polygon: no room to copy " << other.mNodeCount << " corner records" << '\n';
        gDebugLog.Flush();
        return;
    }
    for (int i = 0; i < other.mNodeCount; ++i)
        nodes[i] = other.mNodes[i];
    AttachNodes(std::move(nodes), other.mNodeCount);
}

// Takes ownership of the records and builds the graph over them. The old records go first, so a
// false result leaves the polygon with none. A count below 1 succeeds and just clears.
bool Polygon::AttachNodes(std::unique_ptr<PathNode[]> nodes, int count)
{
    ClearRecords();
    if (count < 1)
        return true;
    std::unique_ptr<PathGraph> graph(new (std::nothrow) PathGraph);
    if (!graph)
        return false;
    mNodes = std::move(nodes);
    mNodeCount = count;
    mGraph = std::move(graph);
    // The search state is only kept for graphs worth searching.
    if (count >= 3 && !mGraph->Reset(mNodes.get(), count)) {
        ClearRecords();
        return false;
    }
    return true;
}

// Replaces the records with blank ones whose keys are -1. A refused count or a failed first
// allocation keeps the old records, but a failure inside AttachNodes loses them.
bool Polygon::CreateNodes(int count)
{
    if (count < 0 || count > kMaxNodes)
        return false;
    if (count == 0) {
        ClearRecords();
        return true;
    }
    std::unique_ptr<PathNode[]> nodes(new (std::nothrow) PathNode[count]);
    if (!nodes)
        return false;
    return AttachNodes(std::move(nodes), count);
}

void Polygon::ClearRecords()
{
    // The graph points into the records: it goes first.
    mGraph.reset();
    mNodes.reset();
    mNodeCount = 0;
}

// The edge box only grows: moving a corner from x = 100 to x = 10 leaves its right side at 100.
// That is looser than needed but still holds every corner. Bounds, hull and length stay as they
// were until Recompute. An index out of range changes nothing.
void Polygon::SetPoint(int index, const Vector2& point)
{
    if (index >= 0 && index < mPoints.GetSize()) {
        mPoints[index] = point;
        GrowEdgeBox(point);
        Changed();
    }
}

void Polygon::AddPoint(const Vector2& point)
{
    // The point may be one of this polygon's own, which the growth moves: it is copied first.
    const Vector2 added = point;
    mPoints.Append(added);
    GrowEdgeBox(added);
    Changed();
}

// Rebuilds the edge box but not the bounds, hull or length, so call Recompute before asking
// ContainsPoint.
void Polygon::SetPoints(const DynamicArray<Vector2>& points)
{
    mPoints = points;
    ResetEdgeBox();
    Changed();
}

// The caller gets the former points back in its array. As with SetPoints, Recompute must follow.
void Polygon::SwapPoints(DynamicArray<Vector2>& points)
{
    mPoints.Swap(points);
    ResetEdgeBox();
    Changed();
}

void Polygon::ResetEdgeBox()
{
    // The box starts inside out, so the first point sets both corners. With no points it stays
    // that way, and EdgeBoxMisses rejects any finite segment.
    mEdgeMin = Vector2(HUGE_VALF, HUGE_VALF);
    mEdgeMax = Vector2(-HUGE_VALF, -HUGE_VALF);
    mEdgeBoxUsable = true;
    for (int i = 0; i < mPoints.GetSize(); ++i)
        GrowEdgeBox(mPoints.At(i));
}

void Polygon::GrowEdgeBox(const Vector2& point)
{
    // A NaN corner cannot be bounded, so the shortcut is switched off until the next ResetEdgeBox.
    if (std::isnan(point.x) || std::isnan(point.y)) {
        mEdgeBoxUsable = false;
        return;
    }
    mEdgeMin.x = std::min(mEdgeMin.x, point.x);
    mEdgeMin.y = std::min(mEdgeMin.y, point.y);
    mEdgeMax.x = std::max(mEdgeMax.x, point.x);
    mEdgeMax.y = std::max(mEdgeMax.y, point.y);
}

// The index is clamped: -5 inserts at the front, anything past the end appends. The hull holds
// point indices, so it no longer matches after an insertion until Recompute.
void Polygon::InsertPoint(int index, const Vector2& point)
{
    // The point may be one of this polygon's own, which the growth and the shift move: it is
    // copied first.
    const Vector2 inserted = point;
    const int size = mPoints.GetSize();
    if (index < 0)
        index = 0;
    if (index > size)
        index = size;
    // Appending only makes room. The shift then runs from the back so that no point is overwritten
    // before it has moved: inserting at 1 among 3 points moves 2 to 3, then 1 to 2.
    mPoints.Append(inserted);
    for (int i = size; i > index; --i)
        mPoints[i] = mPoints[i - 1];
    mPoints[index] = inserted;
    GrowEdgeBox(inserted);
    Changed();
}

void Polygon::Clear()
{
    mPoints.RemoveAll();
    ResetEdgeBox();
    mHoles.RemoveAll();
    mLevel = 0.0f;
    Recompute();
    Changed();
}

// A closed ring stays closed, since its equal first and last points trade places. The edge box
// still fits, but the hull's indices now name other corners until ComputeConvexHull runs.
void Polygon::Reverse()
{
    for (int i = 0, j = mPoints.GetSize() - 1; i < j; ++i, --j) {
        const Vector2 swap = mPoints[i];
        mPoints[i] = mPoints[j];
        mPoints[j] = swap;
    }
    Changed();
}

// The leftmost corner cannot be a dent, so the turn there gives the direction of the whole ring.
// For (0,0), (1,0), (1,1), (0,1), (0,0) it is corner 0, with e1 = (1,0) and e2 = (0,1); their
// cross product is 1, so counterclockwise with y up.
bool Polygon::IsCounterClockwise() const
{
    // The last point repeats the first, so n counts the distinct corners. The other corner
    // functions rely on the same closing point.
    const int n = mPoints.GetSize() - 1;
    if (n < 1)
        return false;
    int k = 0;
    for (int j = 1; j < n; ++j) {
        if (GetPoint(j).x < GetPoint(k).x)
            k = j;
    }
    const Vector2& corner = GetPoint(k);
    const Vector2 e1 = GetPoint(k + 1) - corner;
    const Vector2 e2 = GetPoint(k == 0 ? n - 1 : k - 1) - corner;
    return e1.x * e2.y - e1.y * e2.x > 0.0f;
}

void Polygon::EnsureWinding()
{
    // A triangle already takes 4 points with its closing one; less has no inside to wind around.
    if (mPoints.GetSize() < 4)
        return;
    if (!IsCounterClockwise())
        Reverse();
}

void Polygon::RemoveDuplicatePoints()
{
    // Going backwards keeps the indices still to be visited valid after a removal.
    for (int i = mPoints.GetSize() - 1; i >= 2; --i) {
        if (SamePoint(GetPoint(i), GetPoint(i - 1)))
            mPoints.RemoveAt(i);
    }
    Changed();
}

// Must follow edits of the points, because the containment tests trust the bounds and the hull.
void Polygon::Recompute()
{
    ComputeBounds();
    ComputeConvexHull();
    ComputeLength();
}

void Polygon::ComputeBounds()
{
    Changed();
    const int count = mPoints.GetSize();
    if (count == 0) {
        mMin = Vector2();
        mMax = Vector2();
        return;
    }
    mMin = mMax = GetPoint(0);
    for (int i = 1; i < count; ++i) {
        const Vector2& p = GetPoint(i);
        // fmin and fmax return the other operand when one is NaN, so a NaN coordinate does not
        // spread into the bounds.
        mMin.x = std::fmin(mMin.x, p.x);
        mMin.y = std::fmin(mMin.y, p.y);
        mMax.x = std::fmax(mMax.x, p.x);
        mMax.y = std::fmax(mMax.y, p.y);
    }
}

// Gift wrapping: from the lowest corner, always take the corner with the smallest turn.
void Polygon::ComputeConvexHull()
{
    Changed();
    mHull.RemoveAll();
    const int n = mPoints.GetSize() - 1;
    if (n < 1)
        return;
    // The lowest corner is certain to lie on the hull. All others are level with it or above, so
    // with a first heading of +x the walk goes counterclockwise.
    int start = 0;
    for (int j = 1; j < n; ++j) {
        if (GetPoint(j).y < GetPoint(start).y)
            start = j;
    }
    mHull.Append(start);
    Vector2 previous(1.0f, 0.0f);
    int current = start;
    for (;;) {
        int best = -1;
        float bestAngle = 0.0f;
        Vector2 bestDirection;
        for (int j = 0; j < n; ++j) {
            if (j == current)
                continue;
            const Vector2 direction = Normalized(GetPoint(j) - GetPoint(current));
            const float dot = previous.Dot(direction);
            float angle;
            // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos
            // would return NaN.
            if (dot >= 1.0f)
                angle = 0.0f;
            else if (dot < -1.0f)
                angle = kPi;
            else
                angle = std::acos(dot);
            // On equal angles the lower index stays. In the unit square from (0,0), the corners
            // (1,0), (1,1) and (0,1) lie at 0, 45 and 90 degrees, so (1,0) is next.
            if (best < 0 || angle < bestAngle) {
                best = j;
                bestAngle = angle;
                bestDirection = direction;
            }
        }
        if (best < 0)
            break;
        mHull.Append(best);
        // The start is appended again before returning, so a finished hull is closed: 0, 1, 2, 3,
        // 0 for a square. HullContains needs that last edge.
        if (best == start)
            return;
        // A sound hull is back at its start by entry n + 1 at the latest; past n entries without
        // it, the walk is going in circles.
        if (mHull.GetSize() > n)
            break;
        previous = bestDirection;
        current = best;
    }
    gDebugLog << "uh-oh -- convex hull is bad" << '\n';
    gDebugLog.Flush();
}

// Adds up the steps between neighbouring points, so the closing side counts through the repeated
// last point. Steps shorter than 0.001 are left out.
void Polygon::ComputeLength()
{
    Changed();
    mLength = 0.0f;
    for (int i = 0; i + 1 < mPoints.GetSize(); ++i) {
        const float squared = (GetPoint(i + 1) - GetPoint(i)).LengthSquared();
        if (squared >= 1e-6f)
            mLength += FastSqrt(squared);
    }
}

bool Polygon::BoundsContain(const Vector2& p) const
{
    return p.x >= mMin.x && p.x <= mMax.x && p.y >= mMin.y && p.y <= mMax.y;
}

// The hull runs counterclockwise, and a point to the right of any side is outside; one exactly on
// a side counts as inside. A hull with fewer than two entries has no sides, which leaves just the
// bounds test.
bool Polygon::HullContains(const Vector2& p) const
{
    if (!BoundsContain(p))
        return false;
    const int count = mPoints.GetSize();
    for (int i = mHull.GetSize() - 1; i >= 1; --i) {
        const int ia = mHull.At(i);
        const int ib = mHull.At(i - 1);
        // A hull left stale by editing the points must not read past them.
        if (ia < 0 || ia >= count || ib < 0 || ib >= count)
            return false;
        const Vector2& a = GetPoint(ia);
        const Vector2& b = GetPoint(ib);
        if ((p.x - a.x) * (b.y - a.y) - (b.x - a.x) * (p.y - a.y) < 0.0f)
            return false;
    }
    return true;
}

// Runs from cheap to costly: bounds, then hull, and only for a ring that is not convex the count
// of crossings to the right of p. An odd count means inside. In the L shape (0,0), (4,0), (4,4),
// (2,4), (2,2), (0,2), the point (1, 2.5) passes the hull but meets the sides at x = 2 and x = 4,
// so it is outside; (1,1) meets only x = 4 and is inside.
bool Polygon::ContainsPoint(const Vector2& p) const
{
    const int count = mPoints.GetSize();
    if (count < 2)
        return false;
    if (!BoundsContain(p) || !HullContains(p))
        return false;
    if (IsConvex())
        return true;
    int crossings = 0;
    for (int i = count - 2; i >= 0; --i) {
        const Vector2& u = GetPoint(i);
        const Vector2& v = GetPoint(i + 1);
        // Comparing both ends with the same strict test counts a corner level with p for one side
        // of the ring's passage, not twice. It also skips horizontal edges, so the division below
        // never has a zero divisor.
        if ((u.y > p.y) == (v.y > p.y))
            continue;
        const float x = u.x + (p.y - u.y) * (v.x - u.x) / (v.y - u.y);
        if (x >= p.x)
            ++crossings;
    }
    return (crossings & 1) != 0;
}

// The edge test (SegmentsIntersect) rejects on each axis the edges whose ends both lie below or
// both above the segment's extent, which it takes as a and a + (b - a): a box holding every end
// that the segment's extent misses so rejects them all.
bool Polygon::EdgeBoxMisses(const Vector2& a, const Vector2& b) const
{
    if (!mEdgeBoxUsable)
        return false;
    auto misses = [](float from, float to, float least, float most) {
        const float along = to - from;
        const float lo = along < 0.0f ? from + along : from;
        const float hi = along < 0.0f ? from : from + along;
        // Strict comparisons, so touching the box is not a miss. A segment from x = 5 to x = 2 has
        // lo 2 and hi 5: a box from 6 to 9 is missed, one from 5 to 9 is not.
        return hi < least || most < lo;
    };
    return misses(a.x, b.x, mEdgeMin.x, mEdgeMax.x) || misses(a.y, b.y, mEdgeMin.y, mEdgeMax.y);
}

// Finds the crossing nearest to a, going through all the edges and keeping the smallest parameter:
// hits at 0.7 and 0.3 give 0.3. If no crossing is accepted, t stays at 1.1 and edge and point are
// not written, so check the result first.
bool Polygon::IntersectSegment(const Vector2& a, const Vector2& b, float& t, int& edge, Vector2& point) const
{
    t = 1.1f;
    if (EdgeBoxMisses(a, b))
        return false;
    for (int i = mPoints.GetSize() - 2; i >= 0; --i) {
        const Vector2& q0 = GetPoint(i);
        const Vector2& q1 = GetPoint(i + 1);
        if (SegmentsIntersect(a, b, q0, q1) != 1)
            continue;
        float s = 0.0f;
        // The strict comparison keeps the edge found first on a tie, which is the one with the
        // higher index because the loop runs backwards.
        if (!CrossingParameter(a, b, q0, q1, s) || !(s < t))
            continue;
        t = s;
        edge = i;
        point = a + (b - a) * s;
    }
    return t <= 1.0f;
}

// Stops at the first crossing that counts instead of looking for the nearest, and ignores those
// close to either end of the segment.
bool Polygon::IsCrossedBySegment(const Vector2& a, const Vector2& b) const
{
    if (EdgeBoxMisses(a, b))
        return false;
    for (int i = 0; i + 1 < mPoints.GetSize(); ++i) {
        const Vector2& q0 = GetPoint(i);
        const Vector2& q1 = GetPoint(i + 1);
        if (SegmentsIntersect(a, b, q0, q1) != 1)
            continue;
        const float length = FastSqrt((q1 - q0).LengthSquared());
        // A side without length would make the margin below a division by zero.
        if (length <= 0.0f)
            continue;
        float t = 0.0f;
        if (!CrossingParameter(a, b, q0, q1, t))
            continue;
        const float margin = 1.0f / length;
        if (t > margin && t < 1.0f - margin)
            return true;
    }
    return false;
}

// Expects a counterclockwise ring, whose inside lies to the left of its sides. A direction along a
// side counts as inward.
bool Polygon::PointsInward(int corner, const Vector2& direction) const
{
    const int n = mPoints.GetSize() - 1;
    if (corner < 0 || corner >= n)
        return false;
    const Vector2& p = GetPoint(corner);
    const Vector2 e = Normalized(GetPoint(corner + 1) - p);
    const Vector2 f = p - GetPoint(corner == 0 ? n - 1 : corner - 1);
    const bool leftOfLeaving = e.Cross(direction) >= 0.0f;
    const bool leftOfArriving = f.Cross(direction) >= 0.0f;
    // At an outward corner the direction must be left of both sides; at a dent, left of either is
    // enough. For f = (1,0) and e = (0,1) the cross product is -1, so both are required, and
    // (-1,1) passes.
    if (e.Cross(f) <= 0.0f)
        return leftOfLeaving && leftOfArriving;
    return leftOfLeaving || leftOfArriving;
}

// Moves the corner along the sum of its two side normals, so distance is measured from the corner,
// not from the sides. Corner (1,0) of the counterclockwise unit square, at distance 2 and level 0,
// goes outward to about (2.41, -1.41). From level 1 the shift goes inward. A bad corner leaves
// point untouched.
void Polygon::GetOffsetVertex(int corner, float distance, Vector2& point) const
{
    const int n = mPoints.GetSize() - 1;
    if (corner < 0 || corner >= n)
        return;
    const Vector2& p = GetPoint(corner);
    const Vector2 leaving = Normalized(GetPoint(corner + 1) - p);
    const Vector2 arriving = Normalized(p - GetPoint(corner == 0 ? n - 1 : corner - 1));
    Vector2 normal;
    if (mLevel < 1.0f)
        normal = Vector2(leaving.y + arriving.y, -leaving.x - arriving.x);
    else
        normal = Vector2(-leaving.y - arriving.y, leaving.x + arriving.x);
    point = p + Normalized(normal) * distance;
}

bool Polygon::HasHole(int index) const
{
    for (int k = 0; k < mHoles.GetSize(); ++k) {
        if (mHoles.At(k) == index)
            return true;
    }
    return false;
}

// False means that other lies partly inside. Wholly outside gives true without adding anything, so
// use HasHole to learn whether it was added. Only corners are tested, not the sides between them,
// and an empty polygon counts as outside.
bool Polygon::AddIfContained(int index, const Polygon& other)
{
    const int count = other.GetPointCount();
    int inside = 0;
    for (int i = 0; i < count; ++i) {
        if (ContainsPoint(other.GetPoint(i)))
            ++inside;
        else if (inside > 0)
            return false;
    }
    if (inside == 0)
        return true;
    // Catches rings that begin outside: one corner out and then three in gives 3 of 4.
    if (inside < count)
        return false;
    mHoles.Append(index);
    Changed();
    return true;
}

// Reads points, holes and corner records into locals first, so refused data leaves the polygon as
// it was. Only running out of memory for the graph, after the points are stored, fails later.
bool Polygon::ReadBinary(std::istream& in)
{
    static const char* const kReader = "Polygon::ReadBinary";
    int32_t count = 0;
    if (!ReadInt32(in, count)) {
        LogRefusal(kReader, "short read at point count", 0);
        return false;
    }
    long long left = BytesLeft(in);
    if (!PolygonCountFits(count, kMaxPoints, left, 8)) {
        LogRefusal(kReader, "bad point count", count);
        return false;
    }
    DynamicArray<Vector2> points(1);
    if (!points.SetSize(count)) {
        LogRefusal(kReader, "no room for points", count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        Vector2 p;
        if (!ReadFloat(in, p.x) || !ReadFloat(in, p.y)) {
            LogRefusal(kReader, "short read at point", i);
            return false;
        }
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            LogRefusal(kReader, "point not finite at", i);
            return false;
        }
        points[i] = p;
    }

    int32_t holeCount = 0;
    if (!ReadInt32(in, holeCount)) {
        LogRefusal(kReader, "short read at hole count", 0);
        return false;
    }
    left = BytesLeft(in);
    // -1 is allowed as a special count: no holes, but level 1 all the same. The loop below then
    // does not run.
    if (holeCount != -1 && !PolygonCountFits(holeCount, kMaxHoles, left, 4)) {
        LogRefusal(kReader, "bad hole count", holeCount);
        return false;
    }
    DynamicArray<int> holes(1);
    if (holeCount > 0 && !holes.SetSize(holeCount)) {
        LogRefusal(kReader, "no room for holes", holeCount);
        return false;
    }
    for (int k = 0; k < holeCount; ++k) {
        int32_t hole = 0;
        if (!ReadInt32(in, hole)) {
            LogRefusal(kReader, "short read at hole", k);
            return false;
        }
        // Only the sign is tested: the index names a polygon outside this one, and its upper limit
        // is not known here.
        if (hole < 0) {
            LogRefusal(kReader, "bad hole index", hole);
            return false;
        }
        holes[k] = hole;
    }

    int32_t nodeCount = 0;
    if (!ReadInt32(in, nodeCount)) {
        LogRefusal(kReader, "short read at record count", 0);
        return false;
    }
    std::unique_ptr<PathNode[]> nodes;
    if (nodeCount > 0) {
        // A record takes at least its two keys and its link count.
        left = BytesLeft(in);
        if (!PolygonCountFits(nodeCount, kMaxNodes, left, 12)) {
            LogRefusal(kReader, "bad record count", nodeCount);
            return false;
        }
        nodes.reset(new (std::nothrow) PathNode[nodeCount]);
        if (!nodes) {
            LogRefusal(kReader, "no room for records", nodeCount);
            return false;
        }
        for (int i = 0; i < nodeCount; ++i) {
            // The record count is passed as the limit for edge targets, so no edge can lead
            // outside this table.
            if (!nodes[i].ReadBinary(in, nodeCount)) {
                LogRefusal(kReader, "bad record", i);
                return false;
            }
        }
    }

    mPoints = points;
    ResetEdgeBox();
    mHoles = holes;
    // A count of 3 or -1 gives level 1, and 0 gives level 0.
    mLevel = holeCount != 0 ? 1.0f : 0.0f;
    Changed();
    if (!AttachNodes(std::move(nodes), nodeCount > 0 ? nodeCount : 0)) {
        LogRefusal(kReader, "no room for the search graph of records", nodeCount);
        return false;
    }
    Recompute();
    return true;
}

// Must keep the order that ReadBinary expects. Bounds, hull and length are not written, since
// reading recomputes them.
void Polygon::WriteBinary(std::ostream& out) const
{
    WriteInt32(out, mPoints.GetSize());
    for (int i = 0; i < mPoints.GetSize(); ++i) {
        WriteFloat(out, GetPoint(i).x);
        WriteFloat(out, GetPoint(i).y);
    }
    const int holeCount = mHoles.GetSize();
    // Without the -1, a flagged polygon that has no holes would come back with level 0.
    WriteInt32(out, holeCount == 0 && GetRegionFlag() != 0 ? -1 : holeCount);
    for (int k = 0; k < holeCount; ++k)
        WriteInt32(out, mHoles.At(k));
    WriteInt32(out, mNodeCount);
    for (int i = 0; i < mNodeCount; ++i)
        mNodes[i].WriteBinary(out);
}

// Replaces only the points; holes, level and corner records stay as they were. The count is read
// as long long so that an oversized one meets the cap before it is narrowed to int.
bool Polygon::ReadText(std::istream& in)
{
    static const char* const kReader = "Polygon::ReadText";
    long long count = 0;
    if (!(in >> count)) {
        LogRefusal(kReader, "no point count", 0);
        return false;
    }
    // A point takes at least two digits and a separator.
    const long long left = BytesLeft(in);
    if (!PolygonCountFits(count, kMaxPoints, left, 3)) {
        LogRefusal(kReader, "bad point count", count);
        return false;
    }
    DynamicArray<Vector2> points(1);
    if (!points.SetSize(static_cast<int>(count))) {
        LogRefusal(kReader, "no room for points", count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        Vector2 p;
        ReadVector2Text(in, p);
        // Reaching the end right after the last number is fine; the fail bit is set only when a
        // component was missing.
        if (in.fail()) {
            LogRefusal(kReader, "text ends at point", i);
            return false;
        }
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            LogRefusal(kReader, "point not finite at", i);
            return false;
        }
        points[i] = p;
    }
    mPoints = points;
    ResetEdgeBox();
    Recompute();
    return true;
}

// Numbers come out in the stream's own precision, by default six digits: 1234.567 is written as
// 1234.57. WriteBinary is the form that loses nothing.
void Polygon::WriteText(std::ostream& out) const
{
    out << mPoints.GetSize() << '\n';
    for (int i = 0; i < mPoints.GetSize(); ++i)
        out << '<' << GetPoint(i).x << ", " << GetPoint(i).y << '>' << '\n';
}

bool ReadBinary(std::istream& in, Polygon& polygon)
{
    return polygon.ReadBinary(in);
}

void WriteBinary(std::ostream& out, const Polygon& polygon)
{
    polygon.WriteBinary(out);
}

std::istream& operator>>(std::istream& in, Polygon& polygon)
{
    // A refused count or point does not itself mark the stream as failed, so it is marked here for
    // callers that test the stream.
    if (!polygon.ReadText(in))
        in.setstate(std::ios::failbit);
    return in;
}

std::ostream& operator<<(std::ostream& out, const Polygon& polygon)
{
    polygon.WriteText(out);
    return out;
}
