// Shortest paths over a node table, and the path query inside a legal-area set.
#include "world/PathGraph.h"

#include <algorithm>
#include <new>

#include "core/ContainmentInfo.h"
#include "core/PathNode.h"
#include "core/Polygon.h"

namespace {

// Orders the open set as a min-heap on (distance, index). An object, so that the heap
// operations inline it.
struct Later {
    bool operator()(const std::pair<float, int32_t>& x, const std::pair<float, int32_t>& y) const
    {
        return x.first > y.first || (x.first == y.first && x.second > y.second);
    }
};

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

void PathGraph::Reset()
{
    mStates.reset();
    mNodes = nullptr;
    mNodeCount = 0;
    mOpen.clear();
    mSeen.clear();
}

bool PathGraph::Reset(PathNode* nodes, int count)
{
    Reset();
    if (nodes == nullptr || count < 1)
        return count == 0;
    // Value-initialised: every node unreached, no previous node, not visited.
    mStates.reset(new (std::nothrow) PathSearchState[count]);
    if (!mStates)
        return false;
    mNodes = nodes;
    mNodeCount = count;
    return true;
}

// Dijkstra's search. The open set is a heap in place of a scan over every node: it hands out the
// same node each round, the unvisited one of least distance below kUnreached, ties to the lower
// index, because every reached node has an entry with its present distance and older entries
// are skipped.
int PathGraph::ShortestPath(const PathNodeKey& source, const PathNodeKey& target)
{
    const PathNodeTable table{mNodes, mNodeCount};
    const int from = table.Find(source);
    if (from < 0)
        return 0;
    const int to = table.Find(target);

    for (int i = 0; i < mNodeCount; ++i)
        mStates[i] = PathSearchState();
    mOpen.clear();
    mSeen.assign(size_t(mNodeCount), 0);

    mStates[from].mDistance = 0.0f;
    mOpen.emplace_back(0.0f, from);
    int rounds = 0;
    while (!mOpen.empty()) {
        std::pop_heap(mOpen.begin(), mOpen.end(), Later());
        const auto [distance, u] = mOpen.back();
        mOpen.pop_back();
        PathSearchState& settled = mStates[u];
        if (settled.mVisited != 0 || distance != settled.mDistance)
            continue;
        settled.mVisited = 1;
        ++rounds;
        if (u == to)
            return rounds;
        const PathNode& node = mNodes[u];
        if (node.EdgeCount() == 0)
            return 0;
        // A target listed twice costs what its last edge says, so walk the edges from the last.
        const DynamicArray<PathCost>& edges = node.GetEdges();
        for (int k = edges.GetSize() - 1; k >= 0; --k) {
            const PathCost& edge = edges.At(k);
            const int v = edge.mTarget;
            if (v < 0 || v >= mNodeCount || mSeen[size_t(v)] == rounds)
                continue;
            mSeen[size_t(v)] = rounds;
            PathSearchState& next = mStates[v];
            if (next.mVisited != 0)
                continue;
            const float candidate = distance + edge.mCost;
            if (candidate < next.mDistance) {
                next.mDistance = candidate;
                next.mPrevious = u;
                mOpen.emplace_back(candidate, v);
                std::push_heap(mOpen.begin(), mOpen.end(), Later());
            }
        }
    }
    return 0;
}

const PathNode* PathGraph::FindPrevious(const PathNodeKey& key) const
{
    const int index = PathNodeTable{mNodes, mNodeCount}.Find(key);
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
        if (graph == nullptr || graph->GetNodeCount() == 0 || graph->ShortestPath(keyB, keyA) == 0) {
            path.AddPoint(g);
            return false;
        }
        // The way the search found, along the previous-node links from the node searched for:
        // FindPrevious would scan the table for every corner.
        const PathNode* nodes = graph->GetNodes();
        const PathSearchState* states = graph->GetStates();
        for (int index = PathNodeTable{nodes, graph->GetNodeCount()}.Find(keyA); index >= 0;
             index = states[index].mPrevious) {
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
