// Shortest paths over a node table, and the path query inside a legal-area set.
#include "core/PathGraph.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <new>

#include "core/ContainmentInfo.h"
#include "core/PathNode.h"
#include "core/Polygon.h"

namespace {

// An open entry of the full search as one integer that orders as (distance, index) does: the
// distance's bits turned so that their order is the numbers' order, above the index.
uint64_t OpenKey(float distance, int32_t node)
{
    uint32_t bits = std::bit_cast<uint32_t>(distance + 0.0f);
    bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return (uint64_t(bits) << 32) | uint32_t(node);
}

float OpenDistance(uint64_t key)
{
    const uint32_t bits = uint32_t(key >> 32);
    return std::bit_cast<float>((bits & 0x80000000u) != 0 ? bits & 0x7fffffffu : ~bits);
}

// A 4-ary min-heap in a vector: half as deep as a binary one, so a search moves fewer entries.
// Entries that no order tells apart may leave in another order than the binary heap's.
template <typename Entry, typename Before>
void HeapPush(std::vector<Entry>& heap, const Entry& entry, Before before)
{
    size_t at = heap.size();
    heap.push_back(entry);
    while (at > 0) {
        const size_t parent = (at - 1) / 4;
        if (!before(entry, heap[parent]))
            break;
        heap[at] = heap[parent];
        at = parent;
    }
    heap[at] = entry;
}

template <typename Entry, typename Before>
Entry HeapPop(std::vector<Entry>& heap, Before before)
{
    const Entry top = heap.front();
    const Entry last = heap.back();
    heap.pop_back();
    const size_t count = heap.size();
    if (count == 0)
        return top;
    size_t at = 0;
    for (;;) {
        const size_t first = 4 * at + 1;
        if (first >= count)
            break;
        size_t best = first;
        const size_t end = std::min(first + 4, count);
        for (size_t k = first + 1; k < end; ++k)
            if (before(heap[k], heap[best]))
                best = k;
        if (!before(heap[best], last))
            break;
        heap[at] = heap[best];
        at = best;
    }
    heap[at] = last;
    return top;
}

} // namespace

int PathNodeTable::Find(const PathNodeKey& key) const
{
    if (mNodes == nullptr)
        return -1;
    for (int i = 0; i < mCount; ++i) {
        if (PathNodeKey::Equals(PathNodeKey{mNodes[i].mKeyA, mNodes[i].mKeyB}, key))
            return i;
    }
    return -1;
}

namespace {

uint64_t PackKey(int32_t a, int32_t b)
{
    return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

// Orders the guided open set on its rank alone: which of two equal ranks goes first changes
// nothing that the links are made of.
struct EarlierRank {
    template <typename Entry>
    bool operator()(const Entry& x, const Entry& y) const
    {
        return x.rank < y.rank;
    }
};

// How far round from the x axis a direction points, from 0 to 4, a quarter turn per unit: not
// the angle, but in its order and cheaper. The zero vector gives 0.
double TurnOf(double x, double y)
{
    if (y >= 0.0) {
        if (x > 0.0)
            return y / (x + y);
        return x < 0.0 || y > 0.0 ? 1.0 - x / (y - x) : 0.0;
    }
    if (x < 0.0)
        return 2.0 + y / (x + y);
    return 3.0 + x / (x - y);
}

// The cone of directions a vector lies in: cone j holds the turns from 4j / cones to
// 4(j + 1) / cones, each a quarter of a turn or less. A vector that is not a number gives 0.
int ConeOf(double x, double y, int cones)
{
    const double at = TurnOf(x, y) * double(cones) / 4.0;
    if (!(at >= 0.0))
        return 0;
    return std::min(int(at), cones - 1);
}

// The unit vector a turn of TurnOf points along.
std::pair<double, double> TurnDirection(double turn)
{
    double x = turn - 3.0;
    double y = turn - 4.0;
    if (turn <= 1.0) {
        x = 1.0 - turn;
        y = turn;
    } else if (turn <= 2.0) {
        x = 1.0 - turn;
        y = 2.0 - turn;
    } else if (turn <= 3.0) {
        x = turn - 3.0;
        y = 2.0 - turn;
    }
    const double length = std::sqrt(x * x + y * y);
    return {x / length, y / length};
}

} // namespace

void PathGraph::Detach()
{
    mNodes = nullptr;
    mNodeCount = 0;
    mOpen.Clear();
    mGuidedOpen.clear();
    mTouched.clear();
    mFlat = false;
    mChanged.clear();
    mGuideReady = false;
    mPoints.clear();
}

void PathGraph::Reset()
{
    mStates.reset();
    mStateCapacity = 0;
    Detach();
}

bool PathGraph::Reset(PathNode* nodes, int count)
{
    if (nodes == nullptr || count < 1) {
        Reset();
        return count == 0;
    }
    Detach();
    if (mStates && count <= mStateCapacity) {
        for (int i = 0; i < count; ++i)
            mStates[i] = PathSearchState();
    } else {
        // Value-initialised: every node unreached, no previous node, not visited.
        mStates.reset(new (std::nothrow) PathSearchState[count]);
        mStateCapacity = mStates ? count : 0;
        if (!mStates)
            return false;
    }
    mNodes = nodes;
    mNodeCount = count;
    return true;
}

int PathGraph::FindIndex(const PathNodeKey& key) const
{
    if (!mFlat)
        return PathNodeTable{mNodes, mNodeCount}.Find(key);
    const uint64_t packed = PackKey(key.a, key.b);
    const auto found =
        std::lower_bound(mKeyIndex.begin(), mKeyIndex.end(), std::pair<uint64_t, int32_t>(packed, INT32_MIN));
    return found != mKeyIndex.end() && found->first == packed ? found->second : -1;
}

void PathGraph::Flatten()
{
    const size_t n = size_t(mNodeCount);
    mFirstEdge.assign(n + 1, 0);
    mHasEdges.assign(n, 0);
    mEdges.clear();
    mKeyIndex.resize(n);
    mLister.resize(n, -1);
    for (int32_t u = 0; u < mNodeCount; ++u) {
        mFirstEdge[size_t(u)] = int32_t(mEdges.size());
        mHasEdges[size_t(u)] = mNodes[u].GetEdges().GetSize() > 0 ? 1 : 0;
        ListEdges(u, mEdges);
        mKeyIndex[size_t(u)] = {PackKey(mNodes[u].mKeyA, mNodes[u].mKeyB), u};
    }
    mFirstEdge[n] = int32_t(mEdges.size());
    mChanged.clear();
    ReadCosts();
    // Sorted on (key, index), so the first entry of a key is its lowest index.
    std::sort(mKeyIndex.begin(), mKeyIndex.end());
    mFlat = true;
}

void PathGraph::ListEdges(int32_t u, std::vector<PathCost>& out)
{
    const size_t begin = out.size();
    const DynamicArray<PathCost>& edges = mNodes[u].GetEdges();
    for (int k = edges.GetSize() - 1; k >= 0; --k) {
        const PathCost& edge = edges.At(k);
        const int32_t v = edge.mTarget;
        // An edge back to itself meets a settled node: it changes nothing.
        if (v < 0 || v >= mNodeCount || v == u || mLister[size_t(v)] == u)
            continue;
        mLister[size_t(v)] = u;
        out.push_back(edge);
    }
    for (size_t k = begin; k < out.size(); ++k)
        mLister[size_t(out[k].mTarget)] = -1;
}

void PathGraph::ReadCosts()
{
    // A cost that is not a number never lowers a distance, nor does one of kUnreached or more:
    // neither bounds how far a key lands ahead. Each comparison is false for one that is not a
    // number, which so counts for nothing.
    bool negative = false;
    float least = HUGE_VALF;
    float largest = 0.0f;
    for (const PathCost& edge : mEdges) {
        const float cost = edge.mCost;
        negative |= cost < 0.0f;
        least = cost < least ? cost : least;
        largest = cost > largest && cost < kUnreached ? cost : largest;
    }
    mNegativeCost = negative;
    mWindowScale = 0.0;
    if (!mNegativeCost && least >= FLT_MIN && std::isfinite(least)) {
        const double scale = 2.0 / double(least);
        const double span = std::floor(double(largest) * scale) + 3.0;
        if (span <= double(kMaxWindows)) {
            mWindowScale = scale;
            mWindows.resize(std::bit_ceil(size_t(span)));
        }
    }
}

void PathGraph::EdgesChanged(int32_t node)
{
    if (!mFlat || node < 0 || node >= mNodeCount)
        return;
    // A node named again before the next search is listed once.
    if (std::find(mChanged.begin(), mChanged.end(), node) == mChanged.end())
        mChanged.push_back(node);
    mGuideReady = false;
}

void PathGraph::ReadChangedEdges()
{
    for (const int32_t u : mChanged) {
        mListed.clear();
        ListEdges(u, mListed);
        const size_t begin = size_t(mFirstEdge[size_t(u)]);
        const size_t end = size_t(mFirstEdge[size_t(u) + 1]);
        const size_t size = mListed.size();
        if (size > end - begin)
            mEdges.insert(mEdges.begin() + std::ptrdiff_t(end), size - (end - begin), PathCost{});
        else if (size < end - begin)
            mEdges.erase(mEdges.begin() + std::ptrdiff_t(begin + size), mEdges.begin() + std::ptrdiff_t(end));
        std::copy(mListed.begin(), mListed.end(), mEdges.begin() + std::ptrdiff_t(begin));
        const int32_t moved = int32_t(size) - int32_t(end - begin);
        if (moved != 0)
            for (size_t w = size_t(u) + 1; w < mFirstEdge.size(); ++w)
                mFirstEdge[w] += moved;
        mHasEdges[size_t(u)] = mNodes[u].GetEdges().GetSize() > 0 ? 1 : 0;
    }
    mChanged.clear();
    ReadCosts();
}

void PathGraph::RadixOpen::Clear()
{
    mBuckets[0].clear();
    for (uint64_t mask = mMask; mask != 0; mask &= mask - 1)
        mBuckets[size_t(std::countr_zero(mask)) + 1].clear();
    mMask = 0;
    mLast = 0;
    mBelow.clear();
}

void PathGraph::RadixOpen::PushBelow(uint64_t key)
{
    mBelow.push_back(key);
    std::push_heap(mBelow.begin(), mBelow.end(), std::greater<uint64_t>());
}

uint64_t PathGraph::RadixOpen::PopBelow()
{
    std::pop_heap(mBelow.begin(), mBelow.end(), std::greater<uint64_t>());
    const uint64_t key = mBelow.back();
    mBelow.pop_back();
    return key;
}

// The least key of the lowest bucket becomes the last one; the bucket's keys then all differ
// from it below that bucket's bit, so each moves down. A key that the search would skip stays
// skipped (a node's distance only falls, and settled stays settled), so it is dropped here.
bool PathGraph::RadixOpen::Refill(const PathSearchState* states)
{
    while (mMask != 0) {
        const int from = std::countr_zero(mMask) + 1;
        std::vector<uint64_t>& spill = mBuckets[size_t(from)];
        mMask &= ~(uint64_t(1) << (from - 1));
        uint64_t* keys = spill.data();
        const size_t count = spill.size();
        size_t open = 0;
        uint64_t least = UINT64_MAX;
        for (size_t k = 0; k < count; ++k) {
            const uint64_t key = keys[k];
            const PathSearchState& state = states[uint32_t(key)];
            if (state.mVisited != 0 || OpenDistance(key) != state.mDistance)
                continue;
            keys[open++] = key;
            least = std::min(least, key);
        }
        if (open == 0) {
            spill.clear();
            continue;
        }
        mLast = least;
        for (size_t k = 0; k < open; ++k) {
            const uint64_t key = keys[k];
            const int bucket = key == least ? 0 : 64 - std::countl_zero(key ^ least);
            mBuckets[size_t(bucket)].push_back(key);
            if (bucket != 0)
                mMask |= uint64_t(1) << (bucket - 1);
        }
        spill.clear();
        return true;
    }
    return false;
}

void PathGraph::ClearTouched()
{
    for (const int32_t node : mTouched)
        mStates[node] = PathSearchState();
    mTouched.clear();
}

void PathGraph::Touch(int32_t node)
{
    mTouched.push_back(node);
}

// Dijkstra's search. The open set is a heap in place of a scan over every node: it hands out the
// same node each round, the unvisited one of least distance below kUnreached, ties to the lower
// index, because every reached node has an entry with its present distance and older entries
// are skipped.
int PathGraph::ShortestPath(const PathNodeKey& source, const PathNodeKey& target)
{
    if (mNodes == nullptr || mNodeCount == 0)
        return 0;
    if (!mFlat)
        Flatten();
    else if (!mChanged.empty())
        ReadChangedEdges();
    const int from = FindIndex(source);
    if (from < 0)
        return 0;
    const int to = FindIndex(target);

    ClearTouched();
    mOpen.Clear();
    mStates[from].mDistance = 0.0f;
    Touch(from);
    if (mWindowScale > 0.0)
        return SettleByWindows(from, to);
    mOpen.Push(OpenKey(0.0f, from));
    return SettleInOrder(to, 0);
}

int PathGraph::SettleInOrder(int32_t to, int rounds)
{
    const int32_t* first = mFirstEdge.data();
    const PathCost* edges = mEdges.data();
    uint64_t key = 0;
    while (mOpen.Pop(mStates.get(), key)) {
        const float distance = OpenDistance(key);
        const int32_t u = int32_t(uint32_t(key));
        PathSearchState& settled = mStates[u];
        if (settled.mVisited != 0 || distance != settled.mDistance)
            continue;
        settled.mVisited = 1;
        ++rounds;
        if (u == to)
            return rounds;
        if (mHasEdges[size_t(u)] == 0)
            return 0;
        for (int32_t k = first[u]; k < first[u + 1]; ++k) {
            const int32_t v = edges[k].mTarget;
            PathSearchState& next = mStates[v];
            // Without a negative cost a settled node's distance is no more than this one's, so
            // the comparison alone leaves it alone.
            const float candidate = distance + edges[k].mCost;
            if (candidate < next.mDistance && (!mNegativeCost || next.mVisited == 0)) {
                if (next.mDistance == kUnreached)
                    Touch(v);
                next.mDistance = candidate;
                next.mPrevious = u;
                mOpen.Push(OpenKey(candidate, v));
            }
        }
    }
    return 0;
}

// Every cost is at least twice a window's width, so a node settled in one window lowers no
// distance into it or an earlier one: the nodes of a window, once its turn comes, hold their
// final distances and cannot change one another's. Settling them in any order then leaves the
// states that settling them in order of (distance, index) does, as long as an equal distance
// offered to a node keeps the previous node that comes first in that order. The window where
// the search ends, at the target or at a node without edges, is settled in that order.
//
// Below kWindowLimit windows a float sum rounds off by less than an eighth of the least cost, so
// the sum lands at least one window further on; a search that goes past it settles the rest in
// order. The ring holds a window for each one that a key can land ahead of the present one.
int PathGraph::SettleByWindows(int32_t from, int32_t to)
{
    const double scale = mWindowScale;
    const size_t mask = mWindows.size() - 1;
    PathSearchState* states = mStates.get();
    const int32_t* first = mFirstEdge.data();
    const PathCost* edges = mEdges.data();
    const uint8_t* hasEdges = mHasEdges.data();
    std::vector<uint64_t>* windows = mWindows.data();
    auto windowOf = [scale](float distance) { return size_t(double(distance) * scale); };
    // Leaves the ring empty for the next search: the window ended in, and the pending keys.
    auto finish = [&](std::vector<uint64_t>& ended, size_t pending, int result) {
        ended.clear();
        for (size_t w = 0; pending != 0; ++w) {
            pending -= windows[w].size();
            windows[w].clear();
        }
        return result;
    };

    windows[0].push_back(OpenKey(0.0f, from));
    size_t pending = 1;
    int rounds = 0;
    for (size_t window = 0; pending != 0; ++window) {
        std::vector<uint64_t>& keys = windows[window & mask];
        if (keys.empty())
            continue;
        if (window >= kWindowLimit) {
            for (size_t w = 0; pending != 0; ++w) {
                for (const uint64_t key : windows[w])
                    mOpen.Push(key);
                pending -= windows[w].size();
                windows[w].clear();
            }
            return SettleInOrder(to, rounds);
        }
        pending -= keys.size();
        // The keys of the distances the nodes still have, and whether the search ends here.
        size_t open = 0;
        bool ends = false;
        for (const uint64_t key : keys) {
            const uint32_t v = uint32_t(key);
            if (OpenDistance(key) != states[v].mDistance)
                continue;
            keys[open++] = key;
            ends = ends || int32_t(v) == to || hasEdges[v] == 0;
        }
        keys.resize(open);
        if (ends)
            std::sort(keys.begin(), keys.end());
        for (const uint64_t key : keys) {
            const float distance = OpenDistance(key);
            const int32_t u = int32_t(uint32_t(key));
            states[u].mVisited = 1;
            ++rounds;
            if (u == to)
                return finish(keys, pending, rounds);
            if (hasEdges[u] == 0)
                return finish(keys, pending, 0);
            for (int32_t k = first[u]; k < first[u + 1]; ++k) {
                const int32_t v = edges[k].mTarget;
                PathSearchState& next = states[v];
                const float candidate = distance + edges[k].mCost;
                if (candidate < next.mDistance) {
                    if (next.mDistance == kUnreached)
                        Touch(v);
                    next.mDistance = candidate;
                    next.mPrevious = u;
                    windows[windowOf(candidate) & mask].push_back(OpenKey(candidate, v));
                    ++pending;
                } else if (candidate == next.mDistance && next.mPrevious >= 0) {
                    // Offered by two nodes of this window: the one that comes first in order.
                    const int32_t previous = next.mPrevious;
                    if (key < OpenKey(states[previous].mDistance, previous))
                        next.mPrevious = u;
                }
            }
        }
        keys.clear();
    }
    return 0;
}

void PathGraph::PrepareSearches()
{
    if (mNodes == nullptr || mNodeCount == 0)
        return;
    if (!mFlat)
        Flatten();
    else if (!mChanged.empty())
        ReadChangedEdges();
    if (!mGuideReady)
        PrepareGuide();
}

void PathGraph::SetNodePoints(std::vector<Vector2> points)
{
    mPoints = std::move(points);
    mGuideReady = false;
}

void PathGraph::PrepareGuide()
{
    mGuideReady = true;
    mGuidable = false;
    const size_t n = size_t(mNodeCount);
    if (mPoints.size() != n)
        return;
    // A node without edges ends a search wherever it is settled, and a negative cost breaks the
    // bound: such tables are searched in full.
    for (size_t u = 0; u < n; ++u)
        if (mHasEdges[u] == 0)
            return;
    for (const PathCost& edge : mEdges)
        if (!(edge.mCost >= 0.0f && edge.mCost < kUnreached))
            return;

    mFirstInEdge.assign(n + 1, 0);
    for (const PathCost& edge : mEdges)
        ++mFirstInEdge[size_t(edge.mTarget) + 1];
    for (size_t v = 0; v < n; ++v)
        mFirstInEdge[v + 1] += mFirstInEdge[v];
    mInEdges.resize(mEdges.size());
    std::vector<int32_t> fill(mFirstInEdge.begin(), mFirstInEdge.end() - 1);
    bool finite = true;
    double extent = 0.0;
    for (const Vector2& point : mPoints) {
        finite = finite && point.IsFinite();
        extent = std::max(extent, std::max(std::fabs(double(point.x)), std::fabs(double(point.y))));
    }
    double scale = HUGE_VAL;
    double perLength = 0.0;
    size_t measured = 0;
    float least = HUGE_VALF;
    for (int32_t u = 0; u < mNodeCount; ++u) {
        for (int32_t k = mFirstEdge[size_t(u)]; k < mFirstEdge[size_t(u) + 1]; ++k) {
            const PathCost& edge = mEdges[size_t(k)];
            mInEdges[size_t(fill[size_t(edge.mTarget)]++)] = PathCost{u, edge.mCost};
            least = std::min(least, edge.mCost);
            if (!finite)
                continue;
            const double dx = double(mPoints[size_t(u)].x) - double(mPoints[size_t(edge.mTarget)].x);
            const double dy = double(mPoints[size_t(u)].y) - double(mPoints[size_t(edge.mTarget)].y);
            const double length = std::sqrt(dx * dx + dy * dy);
            if (length > 0.0) {
                scale = std::min(scale, double(edge.mCost) / length);
                perLength += double(edge.mCost) / length;
                ++measured;
            }
        }
    }
    // Each node's in-edges by cost, so that the way's rebuild stops at the first one dearer
    // than the node's distance. Nothing else depends on their order.
    for (size_t v = 0; v < n; ++v)
        std::sort(mInEdges.begin() + mFirstInEdge[v], mInEdges.begin() + mFirstInEdge[v + 1],
                  [](const PathCost& x, const PathCost& y) {
                      return x.mCost < y.mCost || (x.mCost == y.mCost && x.mTarget < y.mTarget);
                  });
    // No edge costs less than its straight length times the scale, so the straight distance to
    // the target times it never overestimates what is left: a little under it keeps that true
    // through rounding.
    mScale = finite && std::isfinite(scale) ? scale * (1.0 - 1e-6) : 0.0;
    mLeastCost = std::isfinite(least) ? least : 0.0f;
    // The quick search's lead: a tenth above the edges' mean cost per unit of straight length,
    // so that it goes mostly straight at the target yet finds a way little longer than the
    // shortest (over corners that see each other, about one percent), whose length then cuts
    // most of what the guided search would read and push.
    const double meanPerLength = measured > 0 ? perLength / double(measured) : 0.0;
    mQuickLead = std::isfinite(meanPerLength) && meanPerLength > 0.0 ? 1.1 * meanPerLength : 2.0;
    mExtent = finite ? extent : 0.0;
    BuildCones(finite);
    PickLandmarks();
    mGuide.assign(n, GuideNode{kUnreached, 0, 0.0});
    mGuideMark = 0;
    mGuideReached.assign((n + 63) / 64, 0);
    mQuickDistance.assign(n, kUnreached);
    mQuickOpen.clear();
    mQuickOpen.reserve(n);
    mQuickTouched.clear();
    mQuickTouched.reserve(n);
    mGuidable = true;
}

// Each node's edges by cone, then by cost, then as listed. Without finite points every edge is
// in cone 0.
void PathGraph::BuildCones(bool finite)
{
    const size_t n = size_t(mNodeCount);
    mConeCut = mEdges.size() >= size_t(kConeDegree) * n;
    if (!mConeCut) {
        mConeStart.clear();
        mConeEdges.clear();
        return;
    }
    const size_t cones = size_t(kCones);
    mConeStart.assign(n * cones + 1, 0);
    mConeEdges.resize(mEdges.size());
    // (cone, cost's bits, as listed): a cost is never negative here, and bar -0 (which counts
    // as 0) its bits order as it does.
    std::vector<std::pair<uint64_t, int32_t>> order;
    std::array<int32_t, kCones> count{};
    double lengthPerCost = HUGE_VAL;
    size_t at = 0;
    for (size_t u = 0; u < n; ++u) {
        order.clear();
        count.fill(0);
        for (int32_t k = mFirstEdge[u]; k < mFirstEdge[u + 1]; ++k) {
            const PathCost& edge = mEdges[size_t(k)];
            const size_t v = size_t(edge.mTarget);
            const double dx = double(mPoints[v].x) - double(mPoints[u].x);
            const double dy = double(mPoints[v].y) - double(mPoints[u].y);
            int cone = 0;
            if (finite) {
                cone = ConeOf(dx, dy, kCones);
                if (edge.mCost > 0.0f)
                    lengthPerCost = std::min(lengthPerCost, std::sqrt(dx * dx + dy * dy) / double(edge.mCost));
            }
            ++count[size_t(cone)];
            order.emplace_back((uint64_t(cone) << 32) | std::bit_cast<uint32_t>(edge.mCost + 0.0f), k);
        }
        std::sort(order.begin(), order.end());
        for (size_t j = 0; j < cones; ++j) {
            mConeStart[u * cones + j] = int32_t(at);
            at += size_t(count[j]);
        }
        size_t to = size_t(mFirstEdge[u]);
        for (const auto& placed : order)
            mConeEdges[to++] = mEdges[size_t(placed.second)];
    }
    mConeStart[n * cones] = int32_t(at);
    // A little under the least, so that rounding keeps it below every edge's.
    mLengthPerCost = finite && std::isfinite(lengthPerCost) ? lengthPerCost * (1.0 - 1e-6) : 0.0;
}

// Distances in double from the node along the edges (forward) or against them: off the float
// sums of the searches by far less than the margin the guided search keeps.
void PathGraph::LandmarkDistances(int32_t landmark, bool forward, double* distance)
{
    const size_t n = size_t(mNodeCount);
    std::fill(distance, distance + n, HUGE_VAL);
    const std::vector<int32_t>& first = forward ? mFirstEdge : mFirstInEdge;
    const std::vector<PathCost>& edges = forward ? mEdges : mInEdges;
    std::vector<std::pair<double, int32_t>> open;
    distance[landmark] = 0.0;
    open.emplace_back(0.0, landmark);
    auto later = [](const std::pair<double, int32_t>& x, const std::pair<double, int32_t>& y) {
        return x.first > y.first;
    };
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), later);
        const auto [d, u] = open.back();
        open.pop_back();
        if (d != distance[u])
            continue;
        for (int32_t k = first[size_t(u)]; k < first[size_t(u) + 1]; ++k) {
            const int32_t v = edges[size_t(k)].mTarget;
            const double candidate = d + double(edges[size_t(k)].mCost);
            if (candidate < distance[v]) {
                distance[v] = candidate;
                open.emplace_back(candidate, v);
                std::push_heap(open.begin(), open.end(), later);
            }
        }
    }
}

// A few nodes far apart, with every node's distance from and to each: the distance from a node
// to the target is at least how much farther the target is from a landmark, which bounds far
// more closely than the straight line where the way winds between holes.
void PathGraph::PickLandmarks()
{
    const size_t n = size_t(mNodeCount);
    const int wanted = mNodeCount >= kLandmarkNodes ? kLandmarks : 0;
    mLandmarkCount = 0;
    mLandmarkFrom.assign(size_t(wanted) * n, 0.0);
    mLandmarkTo.assign(size_t(wanted) * n, 0.0);
    mLandmarkReach = 0.0;
    if (wanted == 0)
        return;
    // Far apart on the points: the first farthest from node 0, each next farthest from those
    // already picked.
    std::vector<double> nearest(n, HUGE_VAL);
    std::vector<double> from(n);
    std::vector<double> to(n);
    // Where every edge has one back at the same cost (as between corners that see each other),
    // the way to a landmark is the way from it backwards, with the same sums in the same order:
    // one search gives both.
    bool symmetric = true;
    std::vector<std::pair<int32_t, float>> out;
    std::vector<std::pair<int32_t, float>> in;
    for (size_t v = 0; v < n && symmetric; ++v) {
        out.clear();
        in.clear();
        for (int32_t k = mFirstEdge[v]; k < mFirstEdge[v + 1]; ++k)
            out.emplace_back(mEdges[size_t(k)].mTarget, mEdges[size_t(k)].mCost);
        for (int32_t k = mFirstInEdge[v]; k < mFirstInEdge[v + 1]; ++k)
            in.emplace_back(mInEdges[size_t(k)].mTarget, mInEdges[size_t(k)].mCost);
        std::sort(out.begin(), out.end());
        std::sort(in.begin(), in.end());
        symmetric = out == in;
    }
    int32_t last = 0;
    for (int l = 0; l < wanted; ++l) {
        double farthest = -1.0;
        int32_t pick = last;
        for (size_t v = 0; v < n; ++v) {
            const double dx = double(mPoints[v].x) - double(mPoints[size_t(last)].x);
            const double dy = double(mPoints[v].y) - double(mPoints[size_t(last)].y);
            nearest[v] = l <= 1 ? dx * dx + dy * dy : std::min(nearest[v], dx * dx + dy * dy);
            if (nearest[v] > farthest) {
                farthest = nearest[v];
                pick = int32_t(v);
            }
        }
        last = pick;
        LandmarkDistances(pick, true, from.data());
        if (symmetric)
            to = from;
        else
            LandmarkDistances(pick, false, to.data());
        for (size_t v = 0; v < n; ++v) {
            mLandmarkFrom[v * size_t(wanted) + size_t(l)] = from[v];
            mLandmarkTo[v * size_t(wanted) + size_t(l)] = to[v];
            if (std::isfinite(from[v]))
                mLandmarkReach = std::max(mLandmarkReach, from[v]);
            if (std::isfinite(to[v]))
                mLandmarkReach = std::max(mLandmarkReach, to[v]);
        }
        ++mLandmarkCount;
    }
}

float PathGraph::QuickWayLength(int32_t from, int32_t to, int facing)
{
    // Enough for a way across a large map's corners; past it the search gives up.
    constexpr int kQuickSettled = 512;
    const Vector2* points = mPoints.data();
    const double goalX = points[to].x;
    const double goalY = points[to].y;
    const double lead = mQuickLead;
    auto ahead = [&](int32_t v) {
        const double dx = double(points[v].x) - goalX;
        const double dy = double(points[v].y) - goalY;
        return lead * std::sqrt(dx * dx + dy * dy);
    };
    float* distance = mQuickDistance.data();
    const int32_t* first = mFirstEdge.data();
    const PathCost* edges = mEdges.data();
    const int32_t* coneStart = mConeStart.data();
    const PathCost* coneEdges = mConeEdges.data();
    const bool byCones = mConeCut && facing >= 0 && facing < kCones / 2;
    mQuickOpen.clear();
    distance[from] = 0.0f;
    mQuickTouched.push_back(from);
    HeapPush(mQuickOpen, OpenEntry{ahead(from), 0.0f, from}, EarlierRank());
    float found = kUnreached;
    auto relax = [&](float along, const PathCost& edge) {
        const int32_t v = edge.mTarget;
        const float candidate = along + edge.mCost;
        if (!(candidate < distance[v]))
            return;
        if (distance[v] == kUnreached)
            mQuickTouched.push_back(v);
        distance[v] = candidate;
        HeapPush(mQuickOpen, OpenEntry{double(candidate) + ahead(v), candidate, v}, EarlierRank());
    };
    for (int settled = 0; !mQuickOpen.empty() && settled < kQuickSettled;) {
        const OpenEntry open = HeapPop(mQuickOpen, EarlierRank());
        const int32_t u = open.node;
        if (open.distance != distance[u])
            continue;
        if (u == to) {
            found = open.distance;
            break;
        }
        ++settled;
        if (!byCones) {
            for (int32_t k = first[u]; k < first[u + 1]; ++k)
                relax(open.distance, edges[k]);
            continue;
        }
        const int home = ConeOf(goalX - double(points[u].x), goalY - double(points[u].y), kCones);
        const int32_t* cones = coneStart + size_t(u) * size_t(kCones);
        for (int j = home - facing; j <= home + facing; ++j) {
            const int cone = (j + kCones) % kCones;
            for (int32_t k = cones[cone]; k < cones[cone + 1]; ++k)
                relax(open.distance, coneEdges[k]);
        }
    }
    for (const int32_t v : mQuickTouched)
        distance[v] = kUnreached;
    mQuickTouched.clear();
    return found;
}

// A* with reopening, run on past the target until every open node's rank exceeds the target's
// distance by more than the float sums can be off. The nodes that ShortestPath's way and its
// tie choices are made of then all hold their exact distances, and the way is rebuilt from
// them: each node's previous one is its in-neighbour of least (distance, index) settled before
// it whose distance plus the edge's cost gives the node's distance, as the full search picks it.
int PathGraph::ShortestPathGuided(const PathNodeKey& source, const PathNodeKey& target)
{
    if (mNodes == nullptr || mNodeCount == 0)
        return 0;
    if (!mFlat)
        Flatten();
    else if (!mChanged.empty())
        ReadChangedEdges();
    if (!mGuideReady)
        PrepareGuide();
    if (!mGuidable)
        return ShortestPath(source, target);
    const int from = FindIndex(source);
    if (from < 0)
        return 0;
    const int to = FindIndex(target);
    ClearTouched();
    mGuidedOpen.clear();
    if (to < 0)
        return 0;

    const double goalX = mPoints[size_t(to)].x;
    const double goalY = mPoints[size_t(to)].y;
    const double scale = mScale;
    const Vector2* points = mPoints.data();
    const int landmarks = mLandmarkCount;
    const double* goalFrom = mLandmarkFrom.data() + size_t(to) * size_t(landmarks);
    const double* goalTo = mLandmarkTo.data() + size_t(to) * size_t(landmarks);
    auto straight = [&](int32_t v) {
        const double dx = double(points[v].x) - goalX;
        const double dy = double(points[v].y) - goalY;
        return scale * std::sqrt(dx * dx + dy * dy);
    };
    auto remaining = [&](int32_t v, double bound) {
        const double* from = mLandmarkFrom.data() + size_t(v) * size_t(landmarks);
        const double* to = mLandmarkTo.data() + size_t(v) * size_t(landmarks);
        for (int l = 0; l < landmarks; ++l) {
            // Unreachable either way says nothing.
            if (std::isfinite(goalFrom[l]) && std::isfinite(from[l]))
                bound = std::max(bound, goalFrom[l] - from[l]);
            if (std::isfinite(to[l]) && std::isfinite(goalTo[l]))
                bound = std::max(bound, to[l] - goalTo[l]);
        }
        return bound;
    };
    // The straight part is found when the search first meets a node, and what is left when it
    // first reaches it; both are kept to the end of the search.
    if (++mGuideMark == 0) {
        for (GuideNode& node : mGuide)
            node.mark = 0;
        mGuideMark = 1;
    }
    const uint32_t mark = mGuideMark;
    GuideNode* guide = mGuide.data();
    // Relative error of a float sum along a way of up to every node, thrice over, and what the
    // double ranks may be off by.
    const double relative = 4.0 * (double(mNodeCount) + 2.0) * 0x1p-24;
    const double absolute =
        (double(mNodeCount) + 2.0) * (1e-12 * (1.0 + mExtent) * (1.0 + scale) + 0x1p-50 * mLandmarkReach);
    // The ways that matter are no longer than that bound, so no float sum along one adds more
    // edges than fit in it at the least cost: over float sums, which lose at most the relative
    // error above, the count is bounded through a little more than the bound itself.
    auto settleBound = [&](double distance) {
        const double wide = distance * (1.0 + relative) + absolute;
        double hops = double(mNodeCount);
        if (mLeastCost > 0.0f && relative < 0.5)
            hops = std::min(hops, std::floor(wide / (double(mLeastCost) * (1.0 - relative))) + 1.0);
        return distance * (1.0 + 4.0 * (hops + 2.0) * 0x1p-24) + absolute;
    };

    uint64_t* reachedBits = mGuideReached.data();
    std::fill(mGuideReached.begin(), mGuideReached.end(), uint64_t(0));
    auto markReached = [reachedBits](int32_t v) { reachedBits[uint32_t(v) / 64] |= uint64_t(1) << (uint32_t(v) % 64); };
    mStates[from].mDistance = 0.0f;
    Touch(from);
    markReached(from);
    guide[from] = GuideNode{0.0f, mark, remaining(from, straight(from))};
    HeapPush(mGuidedOpen, OpenEntry{guide[from].left, 0.0f, from}, EarlierRank());
    bool reached = false;
    // What the target's distance so far allows: its final distance is no more, so neither is
    // the final bound, and no node ranked above this one is settled or read once it is. A way
    // found quickly gives it from the start: each float sum along a way is no less than the
    // distance the search settles its nodes with.
    //
    // The quick search first reads only the edges that leave a node towards the target: any
    // way it finds is a real one, whichever edges it leaves out. Where that finds none (the way
    // must first turn away), every edge is read.
    float quick = QuickWayLength(from, to, kQuickFacing);
    if (!(quick < kUnreached) && mConeCut)
        quick = QuickWayLength(from, to, kCones / 2);
    double bound = quick < kUnreached ? settleBound(double(quick)) : HUGE_VAL;
    auto relax = [&](int32_t u, float distance, int32_t v, float cost) {
        GuideNode& next = guide[v];
        if (next.mark != mark)
            next = GuideNode{kUnreached, mark, straight(v)};
        const float candidate = distance + cost;
        if (!(candidate < next.distance))
            return;
        // Past the bound a node's distance is never read: it need not be lowered. What is left
        // is no less than the straight part, which alone often passes the bound without the
        // landmarks being read. Taking the landmarks' bound again changes nothing: it is already
        // the larger.
        if (next.distance == kUnreached) {
            if (double(candidate) + next.left > bound)
                return;
            next.left = remaining(v, next.left);
        }
        const double rank = double(candidate) + next.left;
        if (rank > bound)
            return;
        if (next.distance == kUnreached) {
            Touch(v);
            markReached(v);
        }
        next.distance = candidate;
        mStates[v].mDistance = candidate;
        mStates[v].mPrevious = u;
        HeapPush(mGuidedOpen, OpenEntry{rank, candidate, v}, EarlierRank());
        if (v == to)
            bound = std::min(bound, settleBound(double(candidate)));
    };

    // A settled node's edges are read a cone at a time, cheapest first, and a cone is left at
    // the first edge that cannot pass the bound, nor can any dearer one in it. An edge of
    // straight length r whose direction makes an angle of at least a with the way to the
    // target, from a node at c from it, ends at least sqrt(r^2 + c^2 - 2rc cos a) from the
    // target, and that plus r grows with r. The edge's cost is at least the scale times r, and
    // r is at least the cost times mLengthPerCost, so the distance so far plus the larger of the
    // cost and the scale times (r + that) at the least r bounds from below what the edge's far
    // end is ranked with, or tested against the bound with before its landmarks are read; and
    // it grows with the cost. Past the bound the edge changes nothing but the record of a node
    // met, which is made the same whenever it is first met. The test keeps a margin far above
    // the rounding of the floats and doubles it is made of, so it never leaves out an edge that
    // the search would read.
    //
    // The edges are read in another order than the table lists them. Each target comes once in
    // a node's edges, so the order changes only which of two open entries of equal rank leaves
    // first (see EarlierRank), and, when the target's distance falls in the middle of a node's
    // edges, whether an entry ranked between the old and the new bound is made: such an entry
    // is never settled, and a node's distance that the rebuild below reads is exact either way.
    constexpr double kCutMargin = 1e-5;
    static const auto kConeBounds = [] {
        std::array<std::pair<double, double>, kCones + 1> bounds{};
        for (int j = 0; j <= kCones; ++j)
            bounds[size_t(j)] = TurnDirection(4.0 * double(j % kCones) / double(kCones));
        return bounds;
    }();
    const PathCost* edges = mConeEdges.data();
    const int32_t* coneStart = mConeStart.data();
    const double lengthPerCost = mLengthPerCost;
    while (!mGuidedOpen.empty()) {
        if (reached && mGuidedOpen.front().rank > bound)
            break;
        const OpenEntry open = HeapPop(mGuidedOpen, EarlierRank());
        const int32_t u = open.node;
        PathSearchState& settled = mStates[u];
        if (open.distance != settled.mDistance)
            continue;
        settled.mVisited = 1;
        if (u == to) {
            reached = true;
            bound = settleBound(double(open.distance));
        }
        if (!mConeCut) {
            for (int32_t k = mFirstEdge[size_t(u)]; k < mFirstEdge[size_t(u) + 1]; ++k)
                relax(u, open.distance, mEdges[size_t(k)].mTarget, mEdges[size_t(k)].mCost);
            continue;
        }
        const double along = double(open.distance);
        const double towardX = goalX - double(points[u].x);
        const double towardY = goalY - double(points[u].y);
        const double apart = std::sqrt(towardX * towardX + towardY * towardY);
        const double unitX = apart > 0.0 ? towardX / apart : 1.0;
        const double unitY = apart > 0.0 ? towardY / apart : 0.0;
        const int home = ConeOf(towardX, towardY, kCones);
        const int32_t* cones = coneStart + size_t(u) * size_t(kCones);
        for (int j = 0; j < kCones; ++j) {
            if (cones[j] == cones[j + 1])
                continue;
            // The greatest cosine of the angle between the way to the target and a direction
            // of the cone: at the nearer of its bounding directions unless the way lies inside,
            // and a little more, for the rounding of the directions and of the cones' edges.
            const auto& [fromX, fromY] = kConeBounds[size_t(j)];
            const auto& [toX, toY] = kConeBounds[size_t(j) + 1];
            const double toward =
                j == home ? 1.0
                          : std::min(1.0, std::max(unitX * fromX + unitY * fromY, unitX * toX + unitY * toY) + 1e-6);
            const double limit = bound * (1.0 + kCutMargin);
            auto beyond = [&](float cost) {
                const double r = double(cost) * lengthPerCost;
                const double rest = std::sqrt((r - apart) * (r - apart) + 2.0 * r * apart * (1.0 - toward));
                return along + std::max(double(cost), scale * (r + rest)) > limit;
            };
            // Up to the cost where the distance so far plus the cost, or the scale times r plus
            // the least way on (r on the ellipse about the node and the target), reaches the
            // limit, the test is not made: this only saves the test's work.
            double reach = HUGE_VAL;
            if (limit < HUGE_VAL) {
                reach = limit - along;
                const double most = reach / scale;
                if (!(most >= apart))
                    reach = -1.0;
                else if (lengthPerCost > 0.0 && most - apart * toward > 0.0)
                    reach = std::min(reach,
                                     (most - apart) * (most + apart) / (2.0 * (most - apart * toward)) / lengthPerCost);
            }
            for (int32_t k = cones[j]; k < cones[j + 1]; ++k) {
                const PathCost& edge = edges[k];
                if (double(edge.mCost) > reach && beyond(edge.mCost))
                    break;
                relax(u, open.distance, edge.mTarget, edge.mCost);
            }
        }
    }
    if (!reached)
        return 0;

    int steps = 1;
    for (int32_t v = to; v != from; ++steps) {
        const float distance = mStates[v].mDistance;
        int32_t best = -1;
        float bestDistance = 0.0f;
        for (int32_t k = mFirstInEdge[size_t(v)]; k < mFirstInEdge[size_t(v) + 1]; ++k) {
            // No distance is negative, so no sum over a dearer edge gives the node's distance;
            // nor does one from a node that the search never reached.
            const float cost = mInEdges[size_t(k)].mCost;
            if (cost > distance)
                break;
            const int32_t u = mInEdges[size_t(k)].mTarget;
            if ((reachedBits[uint32_t(u) / 64] >> (uint32_t(u) % 64) & 1) == 0)
                continue;
            const float before = mStates[u].mDistance;
            if (before + cost != distance || !(before < distance || (before == distance && u < v)))
                continue;
            if (best < 0 || before < bestDistance || (before == bestDistance && u < best)) {
                best = u;
                bestDistance = before;
            }
        }
        // Cannot happen with exact distances; the full search answers if it does.
        if (best < 0 || steps > mNodeCount)
            return ShortestPath(source, target);
        mStates[v].mPrevious = best;
        v = best;
    }
    return steps;
}

const PathNode* PathGraph::FindPrevious(const PathNodeKey& key) const
{
    const int index = FindIndex(key);
    if (index < 0)
        return nullptr;
    const int previous = mStates[index].mPrevious;
    if (previous < 0 || previous >= mNodeCount)
        return nullptr;
    return &mNodes[previous];
}

namespace {

constexpr float kMargin = 0.5f;
constexpr float kCornerOffset = 50.0f;

bool Finish(Polygon& path, bool result)
{
    if (result)
        path.ComputeLength();
    return result;
}

// Of the edge's two ends, the one nearer to the point; the later one only when strictly nearer.
int NearerEnd(const Polygon& polygon, int edge, const Vector2& point)
{
    const int corners = polygon.GetPointCount() - 1;
    const int next = (edge + 1) % corners;
    const float here = (polygon.GetPoint(edge) - point).LengthSquared();
    const float there = (polygon.GetPoint(next) - point).LengthSquared();
    return there < here ? next : edge;
}

// The corner a node names, moved out from its ring; false when the key names no corner.
bool NodeCorner(const ContainmentInfo& info, const PathNodeKey& key, Vector2& point)
{
    if (key.a < 0 || key.a >= info.GetPolygonCount())
        return false;
    const Polygon& ring = info.GetPolygon(key.a);
    if (key.b < 0 || key.b >= ring.GetPointCount() - 1)
        return false;
    ring.GetOffsetVertex(key.b, kCornerOffset, point);
    return true;
}

// The unmoved corner of each node, which guides the search; the origin for a key that names none.
std::vector<Vector2> CornerPoints(const ContainmentInfo& info, const PathGraph& graph)
{
    std::vector<Vector2> points(size_t(graph.GetNodeCount()));
    const PathNode* nodes = graph.GetNodes();
    for (int i = 0; i < graph.GetNodeCount(); ++i) {
        const int a = nodes[i].mKeyA;
        const int b = nodes[i].mKeyB;
        if (a >= 0 && a < info.GetPolygonCount() && b >= 0 && b < info.GetPolygon(a).GetPointCount())
            points[size_t(i)] = info.GetPolygon(a).GetPoint(b);
    }
    return points;
}

} // namespace

bool FindLegalAreaPath(ContainmentInfo& info, const Vector2& start, const Vector2& goal, Polygon& path)
{
    path.AddPoint(start);
    if (info.GetPolygonCount() == 0 || info.GetRegionCount() == 0) {
        path.AddPoint(goal);
        return Finish(path, true);
    }

    // Into the legal area, and out of a hole.
    Vector2 s = start;
    Vector2 g = goal;
    int region = 0;
    bool moved = false;
    if (!info.FindPolygon(start, region)) {
        if (!info.FindNearestEdgePoint(start, region, s, kMargin)) {
            path.AddPoint(goal);
            return false;
        }
        moved = true;
    }
    int hole = -1;
    if (info.FindNeighbourPolygon(s, region, hole)) {
        Vector2 outside;
        info.NearestPointOnPolygon(s, hole, kMargin, outside);
        if (info.ContainsPoint(hole, goal)) {
            path.AddPoint(outside);
            return false;
        }
        s = outside;
        path.AddPoint(s);
    } else if (moved) {
        path.AddPoint(s);
    }

    // The goal aimed at: inside the start's region and out of its holes.
    bool result = true;
    int goalRegion = -1;
    if (info.FindPolygon(goal, goalRegion)) {
        if (goalRegion != region) {
            info.StepAcrossPolygonEdge(goal, s, region, g, kMargin);
            result = false;
        } else if (info.FindNeighbourPolygon(goal, region, hole)) {
            info.NearestPointOnPolygon(goal, hole, kMargin, g);
            result = false;
        }
    } else {
        info.MovePointInside(goal, s, region, g, kMargin);
        result = false;
    }

    // The first edges met from either end; none means the way is clear.
    int polygonA = -1;
    int edgeA = 0;
    int polygonB = -1;
    int edgeB = 0;
    Vector2 crossA;
    Vector2 crossB;
    if (!info.IntersectSegment(region, s, g, polygonA, edgeA, crossA) ||
        !info.IntersectSegment(region, g, s, polygonB, edgeB, crossB)) {
        path.AddPoint(g);
        return Finish(path, result);
    }
    const PathNodeKey keyA{polygonA, NearerEnd(info.GetPolygon(polygonA), edgeA, crossA)};
    const PathNodeKey keyB{polygonB, NearerEnd(info.GetPolygon(polygonB), edgeB, crossB)};

    std::vector<Vector2> corners{crossA};
    if (PathNodeKey::Equals(keyA, keyB)) {
        corners.push_back(info.GetPolygon(keyB.a).GetPoint(keyB.b));
    } else {
        // A region with fewer than three records has no search state to search with.
        PathGraph* graph = info.GetPolygon(region).GetGraph();
        if (graph != nullptr && graph->GetNodeCount() > 0 && !graph->HasNodePoints())
            graph->SetNodePoints(CornerPoints(info, *graph));
        if (graph == nullptr || graph->GetNodeCount() == 0 || graph->ShortestPathGuided(keyB, keyA) == 0) {
            path.AddPoint(g);
            return false;
        }
        // The way the search found, along the previous-node links from the node searched for.
        const PathNode* nodes = graph->GetNodes();
        const PathSearchState* states = graph->GetStates();
        for (int index = graph->FindIndex(keyA); index >= 0; index = states[index].mPrevious) {
            Vector2 corner;
            if (corners.size() > size_t(graph->GetNodeCount()) ||
                !NodeCorner(info, PathNodeKey{nodes[index].mKeyA, nodes[index].mKeyB}, corner)) {
                path.AddPoint(g);
                return false;
            }
            corners.push_back(corner);
        }
    }
    corners.push_back(crossB);

    // Leave out the corners that the ends see past.
    const int n = int(corners.size());
    int first = 0;
    for (int k = n / 2 - 1; k >= 1; --k) {
        if (info.IsSegmentClear(region, s, corners[size_t(k)])) {
            first = k;
            break;
        }
    }
    int last = n - 1;
    for (int k = n / 2; k <= n - 2; ++k) {
        if (info.IsSegmentClear(region, g, corners[size_t(k)])) {
            last = k;
            break;
        }
    }
    for (int k = first; k <= last; ++k)
        path.AddPoint(corners[size_t(k)]);
    path.AddPoint(g);
    return Finish(path, result);
}

void PrepareLegalAreaSearches(ContainmentInfo& info)
{
    for (int i = 0; i < info.GetPolygonCount(); ++i) {
        PathGraph* graph = info.GetPolygon(i).GetGraph();
        if (graph == nullptr || graph->GetNodeCount() == 0)
            continue;
        if (!graph->HasNodePoints())
            graph->SetNodePoints(CornerPoints(info, *graph));
        graph->PrepareSearches();
    }
}
