// Containment sets: merging, region and hole classification, corner graphs, binary form.
#include "core/ContainmentInfo.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "core/FastSqrt.h"
#include "core/Geometry.h"
#include "core/PathNode.h"

namespace {

using BinaryStream::BytesLeft;
using BinaryStream::ReadInt32;
using BinaryStream::ReadU32;
using BinaryStream::WriteInt32;

// Rings are stored closed, with the first point repeated at the end, so 5 stored points make 4
// corners. An empty polygon gives 0 rather than -1.
int CornerCount(const Polygon& polygon)
{
    return polygon.GetPointCount() > 0 ? polygon.GetPointCount() - 1 : 0;
}

// Counts as a region while merging: flagged so, or already holding holes.
bool CountsAsRegion(const Polygon& polygon)
{
    return polygon.GetRegionFlag() != 0 || polygon.GetHoleCount() > 0;
}

float Distance(const Vector2& a, const Vector2& b)
{
    return FastSqrt((b - a).LengthSquared());
}

// The edge is stored at both ends, so callers must visit a pair of corners once, not once from
// either side.
void Link(PathNode* nodes, int a, int b, float distance)
{
    nodes[a].AddEdge(b, distance);
    nodes[b].AddEdge(a, distance);
}

// The segment's box misses the polygon's bounds, so no edge can meet it.
bool BoxApart(const Polygon& polygon, const Vector2& a, const Vector2& b)
{
    // The comparisons are strict, so a segment that merely touches the bounds is not apart and
    // still gets the full edge test.
    return std::fmax(a.x, b.x) < polygon.GetMin().x || std::fmin(a.x, b.x) > polygon.GetMax().x ||
           std::fmax(a.y, b.y) < polygon.GetMin().y || std::fmin(a.y, b.y) > polygon.GetMax().y;
}

// True when a-b crosses or touches an edge of the ring; the edges meeting corner skip (when
// skip >= 0) are left out.
bool TouchesEdges(const Polygon& ring, const Vector2& a, const Vector2& b, int skip)
{
    if (BoxApart(ring, a, b))
        return false;
    const int n = CornerCount(ring);
    for (int e = 0; e < n; ++e) {
        // A corner belongs to edge skip and to the one before it. With n = 4 and skip = 0 these
        // are edges 0 and (0 + 4 - 1) % 4 = 3; adding n keeps the left side from going negative. A
        // segment starting at that corner touches both, so without this it would count as blocked
        // at its own start.
        if (skip >= 0 && (e == skip || e == (skip + n - 1) % n))
            continue;
        if (SegmentsIntersect(a, b, ring.GetPoint(e), ring.GetPoint(e + 1)) == 1)
            return true;
    }
    return false;
}

bool CountFits(long long count, long long cap, long long left, long long bytesEach)
{
    // A negative left turns the byte test off and leaves the cap alone. Dividing left instead of
    // multiplying count cannot overflow: with 40 bytes left and 12 for each item, 40 / 12 = 3
    // items are allowed.
    return count >= 0 && count <= cap && (left < 0 || count <= left / bytesEach);
}

// Callers with no figure to report pass 0 as the value.
void LogRefusal(const char* what, long long value)
{
    gDebugLog << "ContainmentInfo::ReadBinary: " << what << ' ' << value << '\n';
    gDebugLog.Flush();
}

} // namespace

void ContainmentInfo::Clear()
{
    // With both arrays empty, BuildGrids drops the old grids and records a set size of 0.
    mPolygons.RemoveAll();
    mRegions.RemoveAll();
    BuildGrids();
}

void ContainmentInfo::ClearRecords()
{
    for (int i = 0; i < mPolygons.GetSize(); ++i)
        GetPolygon(i).ClearRecords();
}

void ContainmentInfo::RemovePolygon(int index)
{
    // Indices held elsewhere may name a different polygon after this, which is why Compute starts
    // its scan again after a removal. The non-const GetPolygon indexes the raw storage, and so can
    // reach the slot one past the live end.
    mPolygons.RemoveAt(index);
    // The slot left behind past the end still holds a copy; free its storage now.
    GetPolygon(mPolygons.GetSize()) = Polygon();
}

// Works in stages whose order matters: merge until no pair overlaps, fill the hole lists against
// the final numbering, take polygons that are nobody's hole as regions, sort their edges into
// grids, then build the corner graphs, whose visibility tests can use those grids.
bool ContainmentInfo::Compute()
{
    // Region indices would go stale as polygons are removed below, so they go first. BuildGrids
    // then finds no regions and drops the old grids too.
    mRegions.RemoveAll();
    BuildGrids();

    // Partial overlaps are combined one at a time; each combination removes a polygon, so the
    // restarts end.
    bool combined = true;
    // The scan restarts after each combination because both the outlines and the numbering have
    // changed. A set of 5 polygons can restart at most 4 times, since a single polygon has no
    // partner left.
    while (combined) {
        combined = false;
        const int count = mPolygons.GetSize();
        for (int i = 0; i < count && !combined; ++i) {
            Polygon& polygon = GetPolygon(i);
            polygon.ClearHoles();
            polygon.ClearRecords();
            for (int j = 0; j < count; ++j) {
                // A false from AddIfContained is taken to mean that the two outlines partly
                // overlap, so the pair has to be combined.
                if (j == i || polygon.AddIfContained(j, GetPolygon(j)))
                    continue;
                // Polygon i had its holes cleared above, so here it counts as a region by its flag
                // or by the holes found so far in this scan.
                const bool iRegion = CountsAsRegion(polygon);
                const bool jRegion = CountsAsRegion(GetPolygon(j));
                // A region meeting a plain polygon is cut back by it, whichever of the two comes
                // first in the set. Two polygons of the same kind are joined into one outline.
                if (iRegion && !jRegion) {
                    Combine(i, j, true);
                    RemovePolygon(j);
                } else if (!iRegion && jRegion) {
                    Combine(j, i, true);
                    RemovePolygon(i);
                } else {
                    Combine(i, j, false);
                    RemovePolygon(j);
                }
                // Leave both loops at once: after the removal, count is out of date and the
                // reference polygon may name another polygon's data.
                combined = true;
                break;
            }
        }
    }

    const int count = mPolygons.GetSize();
    for (int i = 0; i < count; ++i) {
        Polygon& polygon = GetPolygon(i);
        polygon.ClearHoles();
        polygon.ClearRecords();
        for (int j = 0; j < count; ++j) {
            // An overlap that survived merging ends Compute here, with mRegions empty and no
            // grids, so queries that go through the region list find nothing.
            if (j != i && !polygon.AddIfContained(j, GetPolygon(j)))
                return false;
        }
    }

    // Being in any hole list rules a polygon out as a region, even if it has holes of its own.
    std::vector<bool> isHole(static_cast<size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        const Polygon& polygon = GetPolygon(i);
        for (int k = 0; k < polygon.GetHoleCount(); ++k)
            isHole[static_cast<size_t>(polygon.GetHole(k))] = true;
    }
    for (int i = 0; i < count; ++i) {
        Polygon& polygon = GetPolygon(i);
        // Two stored points or fewer mean at most one corner besides the closing point, so there
        // is no area to stand in.
        if (isHole[static_cast<size_t>(i)] || polygon.GetPointCount() <= 2) {
            polygon.SetRegionFlag(0);
            continue;
        }
        // The flag outlasts this call: CountsAsRegion reads it when a later Compute has to decide
        // between cutting and joining.
        polygon.SetRegionFlag(1);
        mRegions.Append(i);
    }
    // This has to wait until mRegions is complete and come before the corner graphs, where
    // IsCrossedByHoles and IsCrossedExcept ask CurrentGrid.
    BuildGrids();
    for (int k = 0; k < mRegions.GetSize(); ++k)
        BuildCornerGraph(mRegions.At(k));
    return true;
}

// Rebuilds the grids from scratch out of mRegions and the hole lists, so it must run after both
// are settled. mGridOf maps a polygon index to a place in mGrids; polygons without a grid stay at
// -1.
void ContainmentInfo::BuildGrids()
{
    mGrids.clear();
    mGridSetSize = mPolygons.GetSize();
    mGridOf.assign(size_t(mGridSetSize), -1);
    for (int k = 0; k < mRegions.GetSize(); ++k) {
        // A region listed twice, which ReadBinary accepts, is skipped the second time if it
        // already has a grid.
        const int region = mRegions.At(k);
        // A region listed as its own hole is left to the rings: the hole tests skip its edges.
        if (!IsValid(region) || mGridOf[size_t(region)] >= 0 || GetPolygon(region).HasHole(region))
            continue;
        const Polygon& owner = GetPolygon(region);
        // The region's own ring comes first, then its valid holes, each tagged with its index in
        // the set.
        std::vector<EdgeGrid::Ring> rings{{region, &owner}};
        for (int h = 0; h < owner.GetHoleCount(); ++h) {
            if (IsValid(owner.GetHole(h)))
                rings.push_back({owner.GetHole(h), &GetPolygon(owner.GetHole(h))});
        }
        EdgeGrid grid;
        // A failed build is no error: the region keeps -1 and its tests go through the rings.
        if (!grid.Build(rings))
            continue;
        // CurrentGrid depends on this mark: it takes an unchanged Polygon::IndexedChangeCount to
        // mean that no polygon marked here has changed.
        for (const EdgeGrid::Ring& ring : rings)
            GetPolygon(ring.index).MarkIndexed();
        mGridOf[size_t(region)] = int(mGrids.size());
        mGrids.push_back(std::move(grid));
    }
}

const EdgeGrid* ContainmentInfo::CurrentGrid(int region) const
{
    // AddPolygon and SetPolygonCount do not rebuild the grids. The size test catches a set that
    // has grown or shrunk since, and a region index past the end of mGridOf has no entry to read.
    if (region < 0 || size_t(region) >= mGridOf.size() || mGridOf[size_t(region)] < 0 ||
        mPolygons.GetSize() != mGridSetSize)
        return nullptr;
    const EdgeGrid& grid = mGrids[size_t(mGridOf[size_t(region)])];
    // Read first: a change made during the check must not be taken as checked.
    const uint64_t changes = Polygon::IndexedChangeCount();
    // Shortcut for the usual case: no indexed polygon has changed since this grid was last
    // checked, so the stamps need no comparing.
    if (grid.GetCheckedAt() == changes)
        return &grid;
    // Some indexed polygon changed, perhaps one of another region, so compare this grid's own
    // sources. On a mismatch the checked count stays old and later calls keep refusing the grid;
    // on a match the new count is stored and the shortcut works again.
    for (const EdgeGrid::Source& source : grid.GetSources()) {
        if (GetPolygon(source.index).GetStamp() != source.stamp)
            return nullptr;
    }
    grid.SetCheckedAt(changes);
    return &grid;
}

// Boundary walk around two overlapping polygons: keep is replaced by the outline of both (or,
// with cut, by itself less the other, whose ring is then walked backwards).
void ContainmentInfo::Combine(int keep, int other, bool cut)
{
    Polygon& a = GetPolygon(keep);
    const Polygon& b = GetPolygon(other);
    const int countA = a.GetPointCount();
    const int countB = b.GetPointCount();
    if (countA < 2 || countB < 2)
        return;

    // The walk must begin on the outline of the result, so it needs a corner of a that lies
    // outside b. The closing point is left out as a repeat of corner 0. With no such corner, a
    // stays as it is.
    int start = -1;
    for (int k = 0; k + 1 < countA; ++k) {
        if (!b.ContainsPoint(a.GetPoint(k))) {
            start = k;
            break;
        }
    }
    if (start < 0)
        return;

    const DynamicArray<Vector2> pointsA = a.GetPoints();
    DynamicArray<Vector2> pointsB = b.GetPoints();
    // With both rings wound the same way, following b backwards from a crossing leads along the
    // part of b inside a, which traces a less b. Following it forwards leads around the outside
    // and gives the union. The reversal works on a copy, so b itself is untouched.
    if (cut) {
        for (int i = 0, j = countB - 1; i < j; ++i, --j) {
            const Vector2 swap = pointsB[i];
            pointsB[i] = pointsB[j];
            pointsB[j] = swap;
        }
    }
    const DynamicArray<Vector2>* rings[2] = {&pointsA, &pointsB};
    const long long total = static_cast<long long>(countA) + countB;
    // Bound on the output, so that a walk that never gets back to its start still ends. Two rings
    // of 5 stored points give a total of 10: 40 points when cutting, 21 when joining.
    const long long limit = cut ? 4 * total : 2 * total + 1;

    DynamicArray<Vector2> output(64);
    output.Append(pointsA.At(start));
    // State of the walk: current is the ring being followed, k the edge on it, and cameFrom the
    // edge of the other ring that was left at the last switch.
    int current = 0;
    int k = start;
    int cameFrom = -1;
    bool finished = false;
    while (output.GetSize() < limit) {
        const DynamicArray<Vector2>& p = *rings[current];
        const DynamicArray<Vector2>& q = *rings[1 - current];
        const Vector2 last = output.At(output.GetSize() - 1);
        const Vector2 target = p.At(k + 1);
        // Just after a switch the walk stands in the middle of an edge, on top of edge cameFrom of
        // the other ring. That edge is skipped below, or the same crossing would be found again
        // and the walk would flip back and forth.
        const bool atCorner = SamePoint(p.At(k), last);
        float best = 10000.0f;
        int bestEdge = -1;
        Vector2 bestPoint;
        for (int j = 0; j + 1 < q.GetSize(); ++j) {
            if (!atCorner && j == cameFrom)
                continue;
            Vector2 point;
            float s = 0.0f;
            // Keeps the crossing nearest to the walk's last point, since a later one may already
            // lie beyond a change of ring. Requiring s > 0 drops a crossing at the very point the
            // walk stands on.
            if (IntersectLines(last, target, q.At(j), q.At(j + 1), point, s) == 1 && s > 0.0f && s < best) {
                best = s;
                bestEdge = j;
                bestPoint = point;
            }
        }
        // At a crossing the walk changes rings and goes on along the crossed edge from the
        // crossing point towards that edge's end.
        if (bestEdge >= 0) {
            output.Append(bestPoint);
            cameFrom = k;
            k = bestEdge;
            current = 1 - current;
            continue;
        }
        output.Append(target);
        // The last stored point repeats corner 0, so k wraps there: with 5 stored points, k going
        // from 3 to 4 becomes 0.
        if (++k == p.GetSize() - 1)
            k = 0;
        // Done only when the walk is back at its first corner on ring a. The target just appended
        // equals the first output point, so the new outline is already closed.
        if (current == 0 && k == start) {
            finished = true;
            break;
        }
    }

    if (finished) {
        a.SetPoints(output);
    } else {
        // An unfinished cut has no fallback: a keeps its outline, and Compute still removes the
        // other polygon.
        if (cut)
            return;
        // The walk lost its way: fall back on the box around both.
        const Vector2 lo(std::fmin(a.GetMin().x, b.GetMin().x), std::fmin(a.GetMin().y, b.GetMin().y));
        const Vector2 hi(std::fmax(a.GetMax().x, b.GetMax().x), std::fmax(a.GetMax().y, b.GetMax().y));
        // Five points, with lo repeated at the end to close the ring as the other outlines are
        // closed.
        DynamicArray<Vector2> box(5);
        box.Append(lo);
        box.Append(Vector2(lo.x, hi.y));
        box.Append(hi);
        box.Append(Vector2(hi.x, lo.y));
        box.Append(lo);
        a.SetPoints(box);
    }
    // A crossing that falls on a corner can put the same point in twice. Recompute comes last so
    // that it works from the final points in their final order.
    a.RemoveDuplicatePoints();
    a.EnsureWinding();
    a.Recompute();
}

// Gives the size of the region's corner graph, so it must skip the same invalid holes as
// BuildCornerGraph. A region of 5 stored points with two holes of 4 each gives 4 + 3 + 3 = 10.
int ContainmentInfo::VertexCount(int region) const
{
    if (!IsValid(region))
        return 0;
    const Polygon& polygon = GetPolygon(region);
    int count = CornerCount(polygon);
    for (int k = 0; k < polygon.GetHoleCount(); ++k) {
        if (IsValid(polygon.GetHole(k)))
            count += CornerCount(GetPolygon(polygon.GetHole(k)));
    }
    return count;
}

// Numbers the corners of the region and its holes in one run, then links them in three steps:
// neighbours along each outline, pairs within one ring that see each other, and pairs across two
// rings. Link appends without looking for an existing edge, so the loops are arranged to avoid
// meeting a visible pair twice.
void ContainmentInfo::BuildCornerGraph(int region)
{
    Polygon& owner = GetPolygon(region);
    const int total = VertexCount(region);
    // Without room the region is left without a graph. The failure is logged but not passed on, so
    // Compute still returns true.
    if (!owner.CreateNodes(total)) {
        gDebugLog << "ContainmentInfo: no room for " << total << " corner records" << '\n';
        gDebugLog.Flush();
        return;
    }
    PathNode* nodes = owner.GetNodes();
    if (nodes == nullptr)
        return;

    // Rings in numbering order: the region, then its holes in list order.
    std::vector<int> rings{region};
    for (int k = 0; k < owner.GetHoleCount(); ++k) {
        if (IsValid(owner.GetHole(k)))
            rings.push_back(owner.GetHole(k));
    }
    // First node number of each ring: with 4, 3 and 5 corners the offsets are 0, 4 and 7, and
    // corner 2 of the last ring is node 9.
    std::vector<int> offsets;
    int offset = 0;
    for (const int ring : rings) {
        offsets.push_back(offset);
        offset += CornerCount(GetPolygon(ring));
    }

    for (size_t r = 0; r < rings.size(); ++r) {
        const Polygon& ring = GetPolygon(rings[r]);
        const int n = CornerCount(ring);
        const int base = offsets[r];
        for (int c = 0; c < n; ++c) {
            // A node names its place as polygon index and corner number. ReadBinary checks these
            // two fields against the set when records are loaded.
            nodes[base + c].mKeyA = rings[r];
            nodes[base + c].mKeyB = c;
        }
        // Outline edges are linked without a visibility test and at plain length, with no cost
        // factor. The remainder joins the last corner back to corner 0.
        for (int c = 0; c < n; ++c)
            Link(nodes, base + c, base + (c + 1) % n, Distance(ring.GetPoint(c), ring.GetPoint(c + 1)));
    }

    // Corners of one ring that see each other.
    for (size_t r = 0; r < rings.size(); ++r) {
        const int index = rings[r];
        const Polygon& ring = GetPolygon(index);
        const int n = CornerCount(ring);
        const int base = offsets[r];
        const bool isRegion = index == region;
        const float factor = ring.GetCostFactor();
        // Links through the inside are made for the region itself, and for a hole only if its cost
        // factor is positive, which makes its interior passable at a price.
        const bool insidePass = isRegion || factor > 0.0f;
        // Around the outside, two corners that are not neighbours can see each other only across a
        // dent, so convex holes skip this.
        const bool outsidePass = !isRegion && !ring.IsConvex();
        for (int v = 0; v < n; ++v) {
            // Partners run from v + 2 to v + n - 2, leaving out v and its two neighbours, which
            // are already linked. With n = 5 and v = 0 they are 2 and 3; a triangle has none.
            for (int k = 0; k <= n - 4; ++k) {
                const int w = (v + 2 + k) % n;
                // Takes each pair from its lower corner only: with n = 5, v = 3 meets 0 and 1,
                // which have already been paired with it.
                if (w <= v)
                    continue;
                const Vector2& pv = ring.GetPoint(v);
                const Vector2& pw = ring.GetPoint(w);
                const bool inward = ring.PointsInward(v, Normalized(pw - pv));
                if (insidePass && inward) {
                    // A diagonal of a convex ring cannot cross that ring's own edges, so the test
                    // is spared.
                    if (!ring.IsConvex() && ring.IsCrossedBySegment(pv, pw))
                        continue;
                    if (IsCrossedByHoles(region, pv, pw))
                        continue;
                    float distance = Distance(pv, pw);
                    // A factor of 2 turns a length of 10 into a cost of 20. A factor of 0 or below
                    // leaves the plain length; only the region gets here with one.
                    if (factor > 0.0f)
                        distance *= factor;
                    Link(nodes, base + v, base + w, distance);
                } else if (outsidePass && !inward) {
                    // A way around the outside must clear the hole's own edges, then the region's
                    // outline and the other holes. The hole itself is skipped in the second test,
                    // having just been tested.
                    if (!ring.IsCrossedBySegment(pv, pw) && !IsCrossedExcept(region, index, pv, pw))
                        Link(nodes, base + v, base + w, Distance(pv, pw));
                }
            }
        }
    }

    // Corners of different rings that see each other: region to hole, then hole to hole.
    auto linkRings = [&](size_t first, int v, size_t second) {
        const Polygon& b = GetPolygon(rings[second]);
        const Vector2& pv = GetPolygon(rings[first]).GetPoint(v);
        for (int w = 0; w < CornerCount(b); ++w) {
            if (!IsBlocked(region, rings[first], v, rings[second], w))
                Link(nodes, offsets[first] + v, offsets[second] + w, Distance(pv, b.GetPoint(w)));
        }
    };
    for (int v = 0; v < CornerCount(owner); ++v) {
        for (size_t h = 1; h < rings.size(); ++h)
            linkRings(0, v, h);
    }
    // Starting second after first meets each pair of holes once: three holes give 1-2, 1-3 and
    // 2-3.
    for (size_t first = 1; first < rings.size(); ++first) {
        for (size_t second = first + 1; second < rings.size(); ++second) {
            for (int v = 0; v < CornerCount(GetPolygon(rings[first])); ++v)
                linkRings(first, v, second);
        }
    }
}

bool ContainmentInfo::IsBlocked(int region, int polygonA, int cornerA, int polygonB, int cornerB) const
{
    const Vector2& a = GetPolygon(polygonA).GetPoint(cornerA);
    const Vector2& b = GetPolygon(polygonB).GetPoint(cornerB);
    // At each end the two edges meeting the corner are left out, since the segment touches them by
    // starting there. The remaining edges still count, so a line leaving through the back of its
    // own ring is blocked.
    if (TouchesEdges(GetPolygon(polygonA), a, b, cornerA) || TouchesEdges(GetPolygon(polygonB), a, b, cornerB))
        return true;
    const Polygon& owner = GetPolygon(region);
    // The region and the other holes are tested with no edge left out, so even grazing one of
    // their corners blocks the link. Rings already tested above are not asked again.
    if (region != polygonA && region != polygonB && TouchesEdges(owner, a, b, -1))
        return true;
    for (int k = 0; k < owner.GetHoleCount(); ++k) {
        const int hole = owner.GetHole(k);
        if (hole != polygonA && hole != polygonB && IsValid(hole) && TouchesEdges(GetPolygon(hole), a, b, -1))
            return true;
    }
    return false;
}

bool ContainmentInfo::IntersectSegment(int region, const Vector2& a, const Vector2& b, int& polygon, int& edge,
                                       Vector2& point) const
{
    if (!IsValid(region))
        return false;
    if (const EdgeGrid* grid = CurrentGrid(region)) {
        bool hit = false;
        // A false from the grid means it could not answer, not that nothing was hit. The answer
        // itself is in hit; without one, the rings are asked.
        if (grid->FirstCrossing(a, b, hit, polygon, edge, point))
            return hit;
    }
    return IntersectSegmentByRings(region, a, b, polygon, edge, point);
}

bool ContainmentInfo::IntersectSegmentByRings(int region, const Vector2& a, const Vector2& b, int& polygon, int& edge,
                                              Vector2& point) const
{
    // Starts above 1, the parameter of b, so that a crossing exactly at b still counts. The strict
    // comparison lets the earlier ring win a tie, the region before its holes. The caller must
    // have checked that region is valid.
    float best = 1.1f;
    auto consider = [&](int index) {
        float t = 0.0f;
        int hitEdge = 0;
        Vector2 hit;
        if (GetPolygon(index).IntersectSegment(a, b, t, hitEdge, hit) && t < best) {
            best = t;
            polygon = index;
            edge = hitEdge;
            point = hit;
        }
    };
    consider(region);
    const Polygon& owner = GetPolygon(region);
    for (int k = 0; k < owner.GetHoleCount(); ++k) {
        if (IsValid(owner.GetHole(k)))
            consider(owner.GetHole(k));
    }
    return best <= 1.0f;
}

bool ContainmentInfo::IsCrossedByHoles(int region, const Vector2& a, const Vector2& b) const
{
    if (!IsValid(region))
        return false;
    if (const EdgeGrid* grid = CurrentGrid(region)) {
        bool crossed = false;
        // Passing the region as the polygon to skip leaves just the holes' edges in the grid's
        // answer.
        if (grid->AnyCrossing(a, b, region, -1, crossed))
            return crossed;
    }
    const Polygon& owner = GetPolygon(region);
    for (int k = 0; k < owner.GetHoleCount(); ++k) {
        const int hole = owner.GetHole(k);
        if (IsValid(hole) && GetPolygon(hole).IsCrossedBySegment(a, b))
            return true;
    }
    return false;
}

bool ContainmentInfo::IsCrossedExcept(int region, int skip, const Vector2& a, const Vector2& b) const
{
    if (!IsValid(region))
        return false;
    // The region's own edges are always asked, so a skip naming it is left to the rings.
    const EdgeGrid* grid = skip != region ? CurrentGrid(region) : nullptr;
    bool crossed = false;
    if (grid != nullptr && grid->AnyCrossing(a, b, skip, -1, crossed))
        return crossed;
    const Polygon& owner = GetPolygon(region);
    if (owner.IsCrossedBySegment(a, b))
        return true;
    for (int k = 0; k < owner.GetHoleCount(); ++k) {
        const int hole = owner.GetHole(k);
        if (hole != skip && IsValid(hole) && GetPolygon(hole).IsCrossedBySegment(a, b))
            return true;
    }
    return false;
}

bool ContainmentInfo::IsSegmentClear(int region, const Vector2& a, const Vector2& b) const
{
    // For an invalid region this false means not clear, while the same false from IsCrossedByHoles
    // and IsCrossedExcept means not crossed.
    if (!IsValid(region))
        return false;
    if (const EdgeGrid* grid = CurrentGrid(region)) {
        bool crossed = false;
        // Two skips of -1 leave nothing out: the region's outline and its holes are all tested.
        if (grid->AnyCrossing(a, b, -1, -1, crossed))
            return !crossed;
    }
    return !GetPolygon(region).IsCrossedBySegment(a, b) && !IsCrossedByHoles(region, a, b);
}

bool ContainmentInfo::FindPolygon(const Vector2& point, int& index) const
{
    for (int k = 0; k < mRegions.GetSize(); ++k) {
        // Written before the test, so index changes even when the search fails; with no regions at
        // all it keeps the caller's value. If regions overlap, the first in list order wins.
        index = mRegions.At(k);
        if (IsValid(index) && GetPolygon(index).ContainsPoint(point))
            return true;
    }
    return false;
}

bool ContainmentInfo::ContainsPoint(int index, const Vector2& point) const
{
    return IsValid(index) && GetPolygon(index).ContainsPoint(point);
}

bool ContainmentInfo::FindNeighbourPolygon(const Vector2& point, int index, int& neighbour) const
{
    if (!IsValid(index))
        return false;
    auto accepts = [&](int hole) {
        return GetPolygon(hole).GetLevel() <= 0.0f && GetPolygon(hole).ContainsPoint(point);
    };
    int found = -1;
    if (const EdgeGrid* grid = CurrentGrid(index); grid != nullptr && grid->FirstHoleAt(point, accepts, found)) {
        // The grid did answer, and a negative index means that no accepted hole holds the point,
        // so the list is not searched again. neighbour is then left alone.
        if (found < 0)
            return false;
        neighbour = found;
        return true;
    }
    const Polygon& owner = GetPolygon(index);
    for (int k = 0; k < owner.GetHoleCount(); ++k) {
        const int hole = owner.GetHole(k);
        if (IsValid(hole) && GetPolygon(hole).GetLevel() <= 0.0f && GetPolygon(hole).ContainsPoint(point)) {
            neighbour = hole;
            return true;
        }
    }
    return false;
}

bool ContainmentInfo::MovePointInside(const Vector2& from, const Vector2& to, int& index, Vector2& point,
                                      float distance) const
{
    float best = 1.1f;
    int bestRegion = -1;
    Vector2 bestPoint;
    for (int k = 0; k < mRegions.GetSize(); ++k) {
        const int region = mRegions.At(k);
        if (!IsValid(region))
            continue;
        // The returned flag is ignored: t starts at 1.1, and a crossing is taken only if it brings
        // t below the best so far.
        float t = 1.1f;
        int edge = 0;
        Vector2 crossing;
        GetPolygon(region).IntersectSegment(from, to, t, edge, crossing);
        if (t < best) {
            best = t;
            bestRegion = region;
            bestPoint = crossing;
        }
    }
    // A value above 1 lies past to. It can pass the loop's test against 1.1, so it is turned away
    // here.
    if (bestRegion < 0 || !(best <= 1.0f))
        return false;
    Vector2 direction = to - from;
    direction.Normalize();
    index = bestRegion;
    // Measured from the crossing, not from from: entering at (10, 0) while heading along +x with
    // distance 2 gives (12, 0). The point may end up beyond to when the crossing is close to it.
    point = bestPoint + direction * distance;
    return true;
}

bool ContainmentInfo::StepAcrossPolygonEdge(const Vector2& from, const Vector2& to, int index, Vector2& point,
                                            float distance) const
{
    if (!IsValid(index))
        return false;
    float t = 1.1f;
    int edge = 0;
    Vector2 crossing;
    GetPolygon(index).IntersectSegment(from, to, t, edge, crossing);
    // Unlike MovePointInside, there is no second test against 1. On failure point keeps the
    // caller's value.
    if (!(t < 1.1f))
        return false;
    Vector2 direction = to - from;
    direction.Normalize();
    point = crossing + direction * distance;
    return true;
}

// Both ends of the edge moved by offset along their corner bisectors, then the point of that
// segment nearest to point, kept 16 units from its ends.
Vector2 ContainmentInfo::PointNearEdge(const Polygon& polygon, int edge, const Vector2& point, float offset) const
{
    const int corners = CornerCount(polygon);
    Vector2 a = polygon.GetPoint(edge);
    Vector2 b = polygon.GetPoint(edge + 1);
    polygon.GetOffsetVertex(edge, offset, a);
    // The closing point repeats corner 0.
    polygon.GetOffsetVertex(edge + 1 < corners ? edge + 1 : 0, offset, b);
    const float length = FastSqrt((b - a).LengthSquared());
    // Share of the edge kept free at each end. A length of 64 gives 16 / 64 = 0.25, so the point
    // stays between 0.25 and 0.75. Below 32 the two margins would overlap, so both limits become
    // 0.5, the middle; this also avoids dividing by a zero length.
    const float s = length >= 32.0f ? 16.0f / length : 0.5f;
    Vector2 foot;
    float t = 0.0f;
    return ProjectPointOnSegment(point, a, b, foot, t, s, 1.0f - s);
}

bool ContainmentInfo::FindNearestEdgePoint(const Vector2& point, int& index, Vector2& result, float offset) const
{
    // Set before the search, so a failed call leaves index at 0 rather than at the caller's value.
    index = 0;
    float best = 1e13f;
    int bestEdge = -1;
    for (int k = 0; k < mRegions.GetSize(); ++k) {
        const int region = mRegions.At(k);
        if (!IsValid(region))
            continue;
        const Polygon& polygon = GetPolygon(region);
        for (int edge = 0; edge + 1 < polygon.GetPointCount(); ++edge) {
            // The search compares the outlines as they stand; the offset is applied afterwards, to
            // the winning edge alone. Distances are squared, so the starting best of 1e13 stands
            // for about 3.16 million units.
            const float d = DistanceSquaredToSegment(point, polygon.GetPoint(edge), polygon.GetPoint(edge + 1));
            if (d < best) {
                best = d;
                index = region;
                bestEdge = edge;
            }
        }
    }
    // No outline at all, or none within reach of a float.
    if (bestEdge < 0)
        return false;
    result = PointNearEdge(GetPolygon(index), bestEdge, point, offset);
    return true;
}

Vector2 ContainmentInfo::NearestPointOnPolygon(const Vector2& point, int index, float offset, Vector2& result) const
{
    // PointNearEdge reads the points edge and edge + 1, so it needs at least two stored points.
    if (!IsValid(index) || GetPolygon(index).GetPointCount() < 2) {
        result = point;
        return result;
    }
    const Polygon& polygon = GetPolygon(index);
    float best = 1e9f;
    int bestEdge = 0;
    for (int edge = 0; edge + 1 < polygon.GetPointCount(); ++edge) {
        const float d = DistanceSquaredToSegment(point, polygon.GetPoint(edge), polygon.GetPoint(edge + 1));
        if (d < best) {
            best = d;
            bestEdge = edge;
        }
    }
    result = PointNearEdge(polygon, bestEdge, point, offset);
    return result;
}

// mRegions, the hole lists and the grids are not touched. Entries may then name removed polygons,
// which the IsValid tests in the queries pass over, and CurrentGrid refuses its grids once the
// size differs.
bool ContainmentInfo::SetPolygonCount(int count)
{
    const int before = mPolygons.GetSize();
    if (!mPolygons.SetSize(count))
        return false;
    // Storage kept from before may still hold polygons once removed.
    for (int i = before; i < mPolygons.GetSize(); ++i)
        GetPolygon(i) = Polygon();
    return true;
}

// Everything is read into local arrays and moved to the members after the last check, so a failure
// at any step leaves the set alone. The order is that of WriteBinary: polygon count, polygons,
// region count, region indices.
bool ContainmentInfo::ReadBinary(std::istream& in)
{
    int32_t polygonCount = 0;
    if (!ReadInt32(in, polygonCount)) {
        LogRefusal("short read at polygon count", 0);
        return false;
    }
    // A negative count is read as an empty set, not refused.
    if (polygonCount < 0)
        polygonCount = 0;
    // A polygon takes at least its three counts.
    if (!CountFits(polygonCount, kMaxPolygons, BytesLeft(in), 12)) {
        LogRefusal("bad polygon count", polygonCount);
        return false;
    }
    DynamicArray<Polygon> polygons;
    if (!polygons.SetSize(polygonCount)) {
        LogRefusal("no room for polygons", polygonCount);
        return false;
    }
    for (int i = 0; i < polygonCount; ++i) {
        if (!polygons[i].ReadBinary(in)) {
            LogRefusal("bad polygon", i);
            return false;
        }
    }

    int32_t regionCount = 0;
    if (!ReadInt32(in, regionCount)) {
        LogRefusal("short read at region count", 0);
        return false;
    }
    if (regionCount < 0)
        regionCount = 0;
    // A region index takes 4 bytes, so 100 bytes left allow at most 25. Testing this before
    // SetSize keeps a damaged count from asking for storage that the stream could never fill.
    if (!CountFits(regionCount, kMaxPolygons, BytesLeft(in), 4)) {
        LogRefusal("bad region count", regionCount);
        return false;
    }
    DynamicArray<int> regions;
    if (!regions.SetSize(regionCount)) {
        LogRefusal("no room for regions", regionCount);
        return false;
    }
    for (int k = 0; k < regionCount; ++k) {
        int32_t region = 0;
        if (!ReadInt32(in, region)) {
            LogRefusal("short read at region", k);
            return false;
        }
        if (region < 0 || region >= polygonCount) {
            LogRefusal("region index out of range", region);
            return false;
        }
        regions[k] = region;
    }

    // Every index into the set must name a polygon of it, and every corner record a corner.
    for (int i = 0; i < polygonCount; ++i) {
        // This waits until all polygons are read, because a hole or a record may name a polygon
        // that comes later in the stream.
        const Polygon& polygon = polygons.At(i);
        for (int k = 0; k < polygon.GetHoleCount(); ++k) {
            if (polygon.GetHole(k) >= polygonCount) {
                LogRefusal("hole index out of range", polygon.GetHole(k));
                return false;
            }
        }
        for (int r = 0; r < polygon.GetNodeCount(); ++r) {
            const PathNode& node = polygon.GetNodes()[r];
            if (node.mKeyA >= polygonCount) {
                LogRefusal("record polygon out of range", node.mKeyA);
                return false;
            }
            // A record with a negative mKeyA names no polygon, and its corner is not checked.
            // Otherwise the corner must lie below the corner count: a polygon of 5 stored points
            // accepts up to 3.
            const int corners = node.mKeyA >= 0 ? CornerCount(polygons.At(node.mKeyA)) : 0;
            if (node.mKeyA >= 0 && node.mKeyB >= corners) {
                LogRefusal("record corner out of range", node.mKeyB);
                return false;
            }
        }
    }

    // BuildGrids works from the members, so both must be in place first. Corner graphs are not
    // rebuilt, since their records were read along with the polygons.
    mPolygons = polygons;
    mRegions = regions;
    BuildGrids();
    return true;
}

// Grids are not written; ReadBinary builds them anew. A change of order or width here needs the
// same change there.
void ContainmentInfo::WriteBinary(std::ostream& out) const
{
    WriteInt32(out, mPolygons.GetSize());
    for (int i = 0; i < mPolygons.GetSize(); ++i)
        GetPolygon(i).WriteBinary(out);
    WriteInt32(out, mRegions.GetSize());
    for (int k = 0; k < mRegions.GetSize(); ++k)
        WriteInt32(out, mRegions.At(k));
}

bool ReadBinary(std::istream& in, ContainmentInfo& info)
{
    return info.ReadBinary(in);
}

void WriteBinary(std::ostream& out, const ContainmentInfo& info)
{
    info.WriteBinary(out);
}
