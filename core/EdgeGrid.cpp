// Edge grid: building the cells and direction lists, and the walk along a segment.
#include "core/EdgeGrid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/FastSqrt.h"
#include "core/Geometry.h"
#include "core/MathConstants.h"
#include "core/Polygon.h"

namespace {

// Coordinates beyond this are left to the rings themselves.
constexpr float kLargest = 1152921504606846976.0f; // 2^60
// At most this many cells along an axis, and about one cell per edge.
constexpr int kMostAlongAxis = 1024;
constexpr int kMostCells = 1 << 18;
// The smallest cell: its inverse is a float far from the largest.
constexpr double kSmallestCell = 1.0e-30;
// The reach covers the rounding of the crossing test with a wide margin: for edges not nearly
// parallel it moves the crossing by under 2^-14 of the two extents (24 rounding errors of the
// cross products, over the sine bound), and the cell arithmetic by far under 2^-16 of the
// coordinates.
constexpr float kReachOfExtent = 1.0f / 4096.0f;
constexpr float kReachOfScale = 1.0f / 65536.0f;
// A hole whose bounds span more cells than this, or holes spanning more in all, leave the holes
// unindexed.
constexpr long long kMostHoleCells = 4096;
constexpr long long kMostHoleEntries = 1 << 22;
// Edges that pass through more cells than this in all (long edges of a set read from a file,
// say) are left to the rings: the grid would cost more memory than it saves time.
constexpr size_t kMostCellEntries = size_t(1) << 24;
// A segment whose reach spans more cells than this is cheaper asked of the rings.
constexpr float kMostReachInCells = 8.0f;
// The angle whose sine is EdgeGrid::kParallelSine (0.03126), with room for the rounding of the
// angles themselves.
constexpr float kParallelAngle = 0.0323f;

float MaxAbs(const Vector2& v)
{
    return std::max(std::fabs(v.x), std::fabs(v.y));
}

// The direction of v as an angle in [0, pi).
float HalfTurnAngle(const Vector2& v)
{
    float angle = std::atan2(v.y, v.x);
    if (angle < 0.0f)
        angle += kPi;
    if (angle >= kPi)
        angle -= kPi;
    return angle;
}

} // namespace

int EdgeGrid::CellOf(int axis, float value) const
{
    const float t = (value - mOrigin[axis]) * mInverse;
    if (!(t >= 0.0f))
        return 0;
    if (t >= float(mCount[axis]))
        return mCount[axis] - 1;
    return std::min(int(t), mCount[axis] - 1);
}

template <typename Visit, typename BandDone>
bool EdgeGrid::Walk(const Vector2& a, const Vector2& b, float reach, Visit visit, BandDone bandDone) const
{
    const float pa[2] = {a.x, a.y};
    const float pb[2] = {b.x, b.y};
    const int u = std::fabs(pb[0] - pa[0]) >= std::fabs(pb[1] - pa[1]) ? 0 : 1;
    const int v = 1 - u;
    const float ua = pa[u];
    const float ub = pb[u];
    const float va = pa[v];
    const float du = ub - ua;
    // The longer axis: the slope stays within one.
    const float slope = du != 0.0f ? (pb[v] - va) / du : 0.0f;
    const float uLow = std::min(ua, ub);
    const float uHigh = std::max(ua, ub);
    const float vLow = std::min(va, pb[v]);
    const float vHigh = std::max(va, pb[v]);
    if (uHigh + reach < mOrigin[u] || uLow - reach > mEnd[u] || vHigh + reach < mOrigin[v] || vLow - reach > mEnd[v])
        return false;
    const int step = ub >= ua ? 1 : -1;
    const int last = CellOf(u, step > 0 ? uHigh + reach : uLow - reach);
    const int vStep = slope >= 0.0f ? 1 : -1;
    for (int i = CellOf(u, step > 0 ? uLow - reach : uHigh + reach);; i += step) {
        const float bandLow = mOrigin[u] + float(i) * mCell;
        const float bandHigh = bandLow + mCell;
        // The segment's points within reach of the band, and the cells within reach of those.
        const float from = std::clamp(bandLow - reach, uLow, uHigh);
        const float to = std::clamp(bandHigh + reach, uLow, uHigh);
        const float v0 = va + (from - ua) * slope;
        const float v1 = va + (to - ua) * slope;
        const int j0 = CellOf(v, std::min(v0, v1) - reach);
        const int j1 = CellOf(v, std::max(v0, v1) + reach);
        const int first = vStep > 0 ? j0 : j1;
        const int end = vStep > 0 ? j1 + 1 : j0 - 1;
        for (int j = first; j != end; j += vStep) {
            if (visit(u == 0 ? j * mCount[0] + i : i * mCount[0] + j))
                return true;
        }
        if (i == last)
            return false;
        const float boundary = step > 0 ? bandHigh : bandLow;
        if (du != 0.0f && bandDone((boundary - float(step) * reach - ua) / du))
            return true;
    }
}

template <typename Visit>
bool EdgeGrid::VisitParallel(const Query& query, Visit visit) const
{
    auto visitList = [&](int list) {
        for (uint32_t k = mListStart[size_t(list)]; k < mListStart[size_t(list) + 1]; ++k) {
            if (visit(mListEdges[k]))
                return true;
        }
        return false;
    };
    for (uint64_t lists = query.lists; lists != 0; lists &= lists - 1) {
        if (visitList(std::countr_zero(lists)))
            return true;
    }
    return (query.alongX && visitList(kAlongX)) || (query.alongY && visitList(kAlongY));
}

bool EdgeGrid::Build(const std::vector<Ring>& rings)
{
    *this = EdgeGrid();
    int most = -1;
    for (const Ring& ring : rings)
        most = std::max(most, ring.index);
    std::vector<bool> listed(size_t(most + 1), false);
    float low[2] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    float high[2] = {-low[0], -low[1]};
    std::vector<const Polygon*> holes;
    std::vector<int> holeIndices;
    for (const Ring& ring : rings) {
        // A ring listed again can only tie with its first listing, which wins.
        if (ring.index < 0 || ring.polygon == nullptr || listed[size_t(ring.index)])
            continue;
        listed[size_t(ring.index)] = true;
        if (!mSources.empty()) {
            holes.push_back(ring.polygon);
            holeIndices.push_back(ring.index);
        }
        mSources.push_back({ring.index, ring.polygon->GetStamp()});
        const Polygon& polygon = *ring.polygon;
        for (int i = 0; i < polygon.GetPointCount(); ++i) {
            const Vector2& p = polygon.GetPoint(i);
            if (!(MaxAbs(p) <= kLargest)) {
                *this = EdgeGrid();
                return false;
            }
            low[0] = std::min(low[0], p.x);
            low[1] = std::min(low[1], p.y);
            high[0] = std::max(high[0], p.x);
            high[1] = std::max(high[1], p.y);
            mScale = std::max(mScale, MaxAbs(p));
        }
        // Edges in the order the rings ask them, so that the lower number wins a tie.
        for (int i = polygon.GetPointCount() - 2; i >= 0; --i) {
            const Vector2& q0 = polygon.GetPoint(i);
            const Vector2& q1 = polygon.GetPoint(i + 1);
            // A point edge crosses nothing: its cross products are zero.
            if (q0 == q1)
                continue;
            mEdges.push_back({q0, q1, ring.index, i});
            mLongest = std::max(mLongest, MaxAbs(q1 - q0));
        }
    }
    if (mEdges.empty()) {
        low[0] = low[1] = high[0] = high[1] = 0.0f;
    }

    const double width = double(high[0]) - double(low[0]);
    const double height = double(high[1]) - double(low[1]);
    const double cells = double(std::clamp(int(mEdges.size()), 1, kMostCells));
    double cell = std::max(std::sqrt(width * height / cells), std::max(width, height) / kMostAlongAxis);
    if (!(cell > 0.0))
        cell = 1.0;
    // Rings of the smallest extents share a cell rather than count infinitely many.
    cell = std::max(cell, kSmallestCell);
    mCell = float(cell);
    mInverse = 1.0f / mCell;
    mOrigin[0] = low[0];
    mOrigin[1] = low[1];
    mCount[0] = std::min(int(float(width) * mInverse) + 1, kMostAlongAxis + 2);
    mCount[1] = std::min(int(float(height) * mInverse) + 1, kMostAlongAxis + 2);
    mEnd[0] = mOrigin[0] + float(mCount[0]) * mCell;
    mEnd[1] = mOrigin[1] + float(mCount[1]) * mCell;

    // Each edge goes into every cell it passes through; the small reach covers the arithmetic.
    const size_t cellCount = size_t(mCount[0]) * size_t(mCount[1]);
    const float reach = mScale * kReachOfScale;
    auto none = [](float) { return false; };
    mCellStart.assign(cellCount + 1, 0);
    for (const Edge& e : mEdges)
        Walk(
            e.q0, e.q1, reach, [&](int cell) { return ++mCellStart[size_t(cell) + 1], false; }, none);
    size_t entries = 0;
    for (size_t c = 0; c < cellCount; ++c) {
        entries += mCellStart[c + 1];
        if (entries > kMostCellEntries) {
            *this = EdgeGrid();
            return false;
        }
        mCellStart[c + 1] += mCellStart[c];
    }
    mCellEdges.assign(mCellStart[cellCount], 0);
    std::vector<uint32_t> fill(mCellStart.begin(), mCellStart.end() - 1);
    for (uint32_t id = 0; id < uint32_t(mEdges.size()); ++id) {
        const Edge& e = mEdges[id];
        Walk(
            e.q0, e.q1, reach, [&](int cell) { return mCellEdges[fill[size_t(cell)]++] = id, false; }, none);
    }

    // Direction lists.
    auto listOf = [](const Edge& e) {
        const Vector2 d = e.q1 - e.q0;
        if (d.y == 0.0f)
            return kAlongX;
        if (d.x == 0.0f)
            return kAlongY;
        return std::min(int(HalfTurnAngle(d) * (float(kAngleLists) / kPi)), kAngleLists - 1);
    };
    mListStart.assign(kLists + 1, 0);
    for (const Edge& e : mEdges)
        ++mListStart[size_t(listOf(e)) + 1];
    for (int k = 0; k < kLists; ++k)
        mListStart[size_t(k) + 1] += mListStart[size_t(k)];
    mListEdges.assign(mEdges.size(), 0);
    std::vector<uint32_t> next(mListStart.begin(), mListStart.end() - 1);
    for (uint32_t id = 0; id < uint32_t(mEdges.size()); ++id)
        mListEdges[next[size_t(listOf(mEdges[id]))]++] = id;
    BuildHoleCells(holes, holeIndices);
    mBuilt = true;
    return true;
}

void EdgeGrid::BuildHoleCells(const std::vector<const Polygon*>& holes, const std::vector<int>& indices)
{
    struct Span {
        int x0, y0, x1, y1;
    };
    std::vector<Span> spans(holes.size(), Span{0, 0, -1, -1});
    long long entries = 0;
    for (size_t h = 0; h < holes.size(); ++h) {
        const Vector2& low = holes[h]->GetMin();
        const Vector2& high = holes[h]->GetMax();
        // Bounds that hold no point (not numbers, or turned inside out) leave the hole out.
        if (!(low.x <= high.x && low.y <= high.y))
            continue;
        spans[h] = Span{CellOf(0, low.x), CellOf(1, low.y), CellOf(0, high.x), CellOf(1, high.y)};
        const long long span = (long long)(spans[h].x1 - spans[h].x0 + 1) * (spans[h].y1 - spans[h].y0 + 1);
        entries += span;
        if (span > kMostHoleCells || entries > kMostHoleEntries)
            return;
    }
    const size_t cellCount = size_t(mCount[0]) * size_t(mCount[1]);
    std::vector<uint32_t> start(cellCount + 1, 0);
    auto each = [&](auto&& visit) {
        for (size_t h = 0; h < holes.size(); ++h) {
            for (int y = spans[h].y0; y <= spans[h].y1; ++y) {
                for (int x = spans[h].x0; x <= spans[h].x1; ++x)
                    visit(size_t(y) * size_t(mCount[0]) + size_t(x), h);
            }
        }
    };
    each([&](size_t cell, size_t) { ++start[cell + 1]; });
    for (size_t c = 0; c < cellCount; ++c)
        start[c + 1] += start[c];
    mHoleCellHoles.assign(start[cellCount], -1);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    each([&](size_t cell, size_t h) { mHoleCellHoles[fill[cell]++] = indices[h]; });
    mHoleCellStart = std::move(start);
}

bool EdgeGrid::Prepare(const Vector2& a, const Vector2& b, Query& query) const
{
    if (!mBuilt || !a.IsFinite() || !b.IsFinite())
        return false;
    const float scale = std::max({mScale, MaxAbs(a), MaxAbs(b)});
    if (!(scale <= kLargest))
        return false;
    const Vector2 d = b - a;
    query.reach = (MaxAbs(d) + mLongest) * kReachOfExtent + scale * kReachOfScale;
    if (query.reach > kMostReachInCells * mCell)
        return false;

    const float angle = HalfTurnAngle(d);
    const float width = kPi / float(kAngleLists);
    const int from = int(std::floor((angle - kParallelAngle) / width));
    const int to = int(std::floor((angle + kParallelAngle) / width));
    query.lists = 0;
    for (int k = from; k <= to; ++k)
        query.lists |= uint64_t(1) << ((k % kAngleLists + kAngleLists) % kAngleLists);
    query.alongX = d.y != 0.0f && (angle < kParallelAngle || angle > kPi - kParallelAngle);
    query.alongY = d.x != 0.0f && std::fabs(angle - kPi / 2.0f) < kParallelAngle;
    return true;
}

bool EdgeGrid::FirstCrossing(const Vector2& a, const Vector2& b, bool& hit, int& polygon, int& edge,
                             Vector2& point) const
{
    hit = false;
    // A point meets no edge: the cross products are zero.
    if (a.x == b.x && a.y == b.y)
        return mBuilt;
    Query query;
    if (!Prepare(a, b, query))
        return false;
    float best = 1.1f;
    uint32_t bestId = 0;
    auto test = [&](uint32_t id) {
        const Edge& e = mEdges[id];
        float s = 0.0f;
        if (SegmentsIntersect(a, b, e.q0, e.q1) != 1 || !CrossingParameter(a, b, e.q0, e.q1, s) || !(s < 1.1f))
            return false;
        if (s < best || (s == best && id < bestId)) {
            best = s;
            bestId = id;
        }
        return false;
    };
    VisitParallel(query, test);
    Walk(
        a, b, query.reach,
        [&](int cell) {
            for (uint32_t k = mCellStart[size_t(cell)]; k < mCellStart[size_t(cell) + 1]; ++k)
                test(mCellEdges[k]);
            return false;
        },
        [&](float limit) { return best < limit; });
    if (!(best <= 1.0f))
        return true;
    hit = true;
    polygon = mEdges[bestId].polygon;
    edge = mEdges[bestId].edge;
    point = a + (b - a) * best;
    return true;
}

bool EdgeGrid::AnyCrossing(const Vector2& a, const Vector2& b, int skipA, int skipB, bool& crossed) const
{
    crossed = false;
    if (a.x == b.x && a.y == b.y)
        return mBuilt;
    Query query;
    if (!Prepare(a, b, query))
        return false;
    auto test = [&](uint32_t id) {
        const Edge& e = mEdges[id];
        if (e.polygon == skipA || e.polygon == skipB || SegmentsIntersect(a, b, e.q0, e.q1) != 1)
            return false;
        const float length = FastSqrt((e.q1 - e.q0).LengthSquared());
        if (length <= 0.0f)
            return false;
        float t = 0.0f;
        if (!CrossingParameter(a, b, e.q0, e.q1, t))
            return false;
        const float margin = 1.0f / length;
        return t > margin && t < 1.0f - margin;
    };
    crossed = Walk(
                  a, b, query.reach,
                  [&](int cell) {
                      for (uint32_t k = mCellStart[size_t(cell)]; k < mCellStart[size_t(cell) + 1]; ++k) {
                          if (test(mCellEdges[k]))
                              return true;
                      }
                      return false;
                  },
                  [](float) { return false; }) ||
              VisitParallel(query, test);
    return true;
}
