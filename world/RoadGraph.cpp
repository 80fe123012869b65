/*
 * Keeps a fixed pool of graph nodes over registered road centre lines and re-routes paths through
 * it. AddRoad densifies a line, stores a copy, picks some of its points as nodes, and links them
 * along the road and to nearby nodes of earlier roads. RefinePath appends the path's points behind
 * the road nodes for one search, reads the route back and then removes them again. A node holds
 * only a pair of keys, which NodePoint turns into a position. Road nodes therefore fill indices 0
 * to mNodeCount - 1 between calls, and anything behind them is temporary.
 */
#include "world/RoadGraph.h"

#include <cmath>
#include <ostream>

#include "core/DebugLog.h"
#include "core/PathNode.h"

namespace {

// More inserted points than this on one segment: the segment is left alone.
constexpr float kMaxStepsPerSegment = 65536.0f;

float ExactDistance(const Vector2& a, const Vector2& b)
{
    return std::sqrt(DistanceSquared(a, b));
}

// Cosine of the turn at b from a-b to b-c; 1 when a segment has no length.
float TurnCosine(const Vector2& a, const Vector2& b, const Vector2& c)
{
    const float ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    const float lengths = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    // Without a length there is no direction, so a doubled point counts as straight on and makes
    // no sharp node.
    return lengths > 0.0f ? (ux * vx + uy * vy) / lengths : 1.0f;
}

// Edges name their targets by pool index, and the cost is the same both ways.
void Link(PathNode& a, int32_t aIndex, PathNode& b, int32_t bIndex, float cost)
{
    a.AddEdge(bIndex, cost);
    b.AddEdge(aIndex, cost);
}

} // namespace

RoadGraph::RoadGraph() : mPool(std::make_unique<PathNode[]>(size_t(kPoolSize))) {}

// Defined here because the header only declares PathNode, and deleting the pool needs the complete
// type.
RoadGraph::~RoadGraph() = default;

void RoadGraph::DensifyRoad(std::vector<Vector2>& line)
{
    std::vector<Vector2> out;
    for (size_t i = 0; i < line.size(); ++i) {
        out.push_back(line[i]);
        if (i + 1 == line.size())
            break;
        const Vector2 a = line[i], b = line[i + 1];
        const float length = ExactDistance(a, b);
        // Written as a negation so that a NaN length is skipped too.
        if (!(length > 2.0f * kDensifyStep) || !std::isfinite(length) || length / kDensifyStep > kMaxStepsPerSegment)
            continue;
        // Counted as integers, placed at k x step: no drift and no endless loop.
        const float step = kDensifyStep / length;
        // Stopping a full step early avoids a short last piece: a segment of 40 gets one point at
        // 16 and leaves 24, one of 48 also gets one and leaves 32.
        for (int k = 1; float(k) * kDensifyStep < length - kDensifyStep; ++k) {
            const float t = float(k) * step;
            out.push_back(Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
        }
    }
    line = std::move(out);
}

// Returns a new list because RefinePath must leave the caller's path as it was when it fails.
std::vector<Vector2> RoadGraph::DensifyPath(const std::vector<Vector2>& path)
{
    std::vector<Vector2> out;
    for (size_t i = 0; i < path.size(); ++i) {
        out.push_back(path[i]);
        if (i + 1 == path.size())
            break;
        const Vector2 a = path[i], b = path[i + 1];
        const float length = ExactDistance(a, b);
        if (!(length > 0.0f) || !std::isfinite(length) || length / kPathStep > kMaxStepsPerSegment)
            continue;
        const float step = kPathStep / length;
        // The end point comes from the next round, so t stays below 1: a segment of 120 gets
        // points at 50 and 100, one of exactly 100 only the one at 50.
        for (int k = 1; float(k) * step < 1.0f; ++k) {
            const float t = float(k) * step;
            out.push_back(Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
        }
    }
    return out;
}

bool RoadGraph::AddRoad(std::vector<Vector2>& centreLine)
{
    DensifyRoad(centreLine);
    const int32_t points = int32_t(centreLine.size());
    std::vector<int32_t> nodePoints;
    // The counter runs one ahead of k, so every fourth point from the first is a node, besides the
    // last and the sharp turns. A straight road of 160 has ten points after densifying, and nodes
    // at 0, 4, 8 and 9.
    for (int32_t k = 0, counter = 1; k < points; ++k, ++counter) {
        const bool sharp =
            k > 0 && k + 1 < points &&
            TurnCosine(centreLine[size_t(k - 1)], centreLine[size_t(k)], centreLine[size_t(k + 1)]) < kTurnCosine;
        if (k == 0 || k + 1 == points || counter % 4 == 1 || sharp)
            nodePoints.push_back(k);
    }
    if (nodePoints.empty())
        return false;
    // Tested before anything is stored, so a refused road leaves the graph unchanged, though the
    // caller's line is already densified.
    if (int32_t(nodePoints.size()) > kPoolSize - mNodeCount) {
        gDebugLog << "[ROADS]: Road of " << points << " points does not fit in the road graph (" << mNodeCount << " of "
                  << kPoolSize << " nodes used)" << '\n';
        gDebugLog.Flush();
        return false;
    }
    mRoads.push_back(centreLine);
    const int32_t road = int32_t(mRoads.size()) - 1;
    const int32_t before = mNodeCount;
    for (size_t j = 0; j < nodePoints.size(); ++j) {
        const int32_t index = before + int32_t(j);
        PathNode& node = mPool[size_t(index)];
        node = PathNode(road, nodePoints[j]);
        const Vector2& point = centreLine[size_t(nodePoints[j])];
        // Only nodes below before are compared, so a road is never linked to itself by closeness.
        if (road > 0)
            for (int32_t other = 0; other < before; ++other) {
                const float squared = DistanceSquared(point, NodePoint(mPool[size_t(other)], {}));
                if (squared < kLinkDistance * kLinkDistance)
                    Link(node, index, mPool[size_t(other)], other, std::sqrt(squared));
            }
        if (j > 0) {
            const Vector2& previous = centreLine[size_t(nodePoints[j - 1])];
            // Half cost draws routes onto roads: 64 units along one cost 32, while path points and
            // cross links pay the full distance.
            Link(mPool[size_t(index - 1)], index - 1, node, index, ExactDistance(previous, point) / 2.0f);
        }
    }
    mNodeCount = before + int32_t(nodePoints.size());
    return true;
}

const Vector2& RoadGraph::NodePoint(const PathNode& node, const std::vector<Vector2>& pathPoints) const
{
    // A negative mKeyA marks a path point, with mKeyB its index in pathPoints; otherwise the keys
    // are road and point in mRoads.
    if (node.mKeyA < 0)
        return pathPoints[size_t(node.mKeyB)];
    return mRoads[size_t(node.mKeyA)][size_t(node.mKeyB)];
}

bool RoadGraph::RefinePath(std::vector<Vector2>& path)
{
    if (mNodeCount == 0 || path.empty())
        return false;
    const std::vector<Vector2> points = DensifyPath(path);
    const int32_t m = int32_t(points.size());
    if (m > kPoolSize - mNodeCount)
        return false;
    const int32_t roadNodes = mNodeCount;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t index = mNodeCount;
        PathNode& node = mPool[size_t(index)];
        node = PathNode(-1, i);
        // The bound is the road node count, so path points link to roads here and to each other
        // only in sequence below.
        for (int32_t other = 0; other < roadNodes; ++other) {
            const float squared = DistanceSquared(points[size_t(i)], NodePoint(mPool[size_t(other)], points));
            if (squared < kLinkDistance * kLinkDistance)
                Link(node, index, mPool[size_t(other)], other, std::sqrt(squared));
        }
        if (i > 0)
            Link(mPool[size_t(index - 1)], index - 1, node, index,
                 ExactDistance(points[size_t(i - 1)], points[size_t(i)]));
        ++mNodeCount;
    }
    bool found = FindRoute(m);
    if (found) {
        std::vector<Vector2> route;
        // The search ran from the last path point to the first, so following the previous nodes
        // from the first gives the route in forward order.
        for (const PathNode* node = &mPool[size_t(roadNodes)]; node != nullptr;
             node = mSearch.FindPrevious(PathNodeKey{node->mKeyA, node->mKeyB})) {
            const Vector2& point = NodePoint(*node, points);
            // A nearly straight middle point is replaced: (0,0), (50,0), (100,0) becomes (0,0),
            // (100,0).
            if (route.size() >= 2 && TurnCosine(route[route.size() - 2], route.back(), point) > kTurnCosine)
                route.back() = point;
            else
                route.push_back(point);
            if (route.size() > size_t(kPoolSize) * 2)
                break;
        }
        path = std::move(route);
    }
    // The path's nodes and every edge to them go again.
    mNodeCount = roadNodes;
    for (int32_t i = 0; i < roadNodes; ++i) {
        DynamicArray<PathCost>& edges = mPool[size_t(i)].mEdges;
        // Looks only at the end of each list, which relies on path edges being added after all
        // road edges.
        while (edges.GetSize() > 0 && edges[edges.GetSize() - 1].mTarget >= roadNodes)
            edges.RemoveAt(edges.GetSize() - 1);
    }
    for (int32_t i = roadNodes; i < roadNodes + m; ++i)
        mPool[size_t(i)] = PathNode();
    // The search was set up on the pool with the path's nodes counted in, and those are gone now.
    mSearch.Reset();
    return found;
}

bool RoadGraph::FindRoute(int32_t pathPoints)
{
    // mNodeCount must already include the path's nodes here, since the search sees only that many.
    if (mNodeCount < 3 || !mSearch.Reset(mPool.get(), mNodeCount))
        return false;
    return mSearch.ShortestPath(PathNodeKey{-1, pathPoints - 1}, PathNodeKey{-1, 0}) > 0;
}

void RoadGraph::WriteRoads(std::ostream& out) const
{
    out << mRoads.size() << '\n';
    for (const std::vector<Vector2>& road : mRoads) {
        out << road.size() << '\n';
        for (const Vector2& point : road)
            out << point.x << ' ' << point.y << '\n';
    }
}
