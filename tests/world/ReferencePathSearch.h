// The shortest-path search and the legal-area path as first written: a heap over the node
// records' own edge lists, every state cleared and every key found by a scan. Kept as the
// reference that the faster searches must match point for point.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/ContainmentInfo.h"
#include "core/PathNode.h"
#include "core/Polygon.h"
#include "core/PathGraph.h"

namespace reference {

// states has one entry per node, in node order. rounds is the count of nodes settled when the
// target was reached and stays 0 when it was not, so success is read from rounds and not from the
// states.
struct Search {
    std::vector<PathSearchState> states;
    int rounds = 0;
};

inline int FindKey(const PathNode* nodes, int count, const PathNodeKey& key)
{
    // The first match wins if a key occurs twice; -1 means there is none.
    for (int i = 0; i < count; ++i)
        if (nodes[i].mKeyA == key.a && nodes[i].mKeyB == key.b)
            return i;
    return -1;
}

// Dijkstra's search, in which mPrevious of a reached node points one step back towards the source.
// An unknown target leaves its index at -1, which no node matches, so the search ends with rounds
// at 0. Edge costs must not be negative, as a settled node is not opened again.
inline Search ShortestPath(const PathNode* nodes, int count, const PathNodeKey& source, const PathNodeKey& target)
{
    Search search;
    search.states.assign(size_t(count), PathSearchState());
    const int from = FindKey(nodes, count, source);
    if (from < 0)
        return search;
    const int to = FindKey(nodes, count, target);
    struct Later {
        // The standard heap keeps its largest element in front, so the comparison is turned round
        // to bring up the shortest distance, and the lower index on a tie.
        bool operator()(const std::pair<float, int32_t>& x, const std::pair<float, int32_t>& y) const
        {
            return x.first > y.first || (x.first == y.first && x.second > y.second);
        }
    };
    std::vector<std::pair<float, int32_t>> open;
    // Holds the round in which a node was last met as a target. Edges are scanned from last to
    // first, so of two edges from one node to the same target the later one counts: with cost 5 at
    // index 0 and 9 at index 1, 9 is used.
    std::vector<int32_t> seen(size_t(count), 0);
    std::vector<PathSearchState>& states = search.states;
    states[size_t(from)].mDistance = 0.0f;
    open.emplace_back(0.0f, from);
    int rounds = 0;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), Later());
        const auto [distance, u] = open.back();
        open.pop_back();
        PathSearchState& settled = states[size_t(u)];
        // When a node's distance improves it is pushed again and the old entry stays in the heap.
        // Such an entry no longer agrees with the state, or finds the node settled, and is
        // skipped.
        if (settled.mVisited != 0 || distance != settled.mDistance)
            continue;
        settled.mVisited = 1;
        ++rounds;
        if (u == to) {
            search.rounds = rounds;
            return search;
        }
        const PathNode& node = nodes[u];
        if (node.EdgeCount() == 0)
            return search;
        const DynamicArray<PathCost>& edges = node.GetEdges();
        for (int k = edges.GetSize() - 1; k >= 0; --k) {
            const PathCost& edge = edges.At(k);
            const int v = edge.mTarget;
            if (v < 0 || v >= count || seen[size_t(v)] == rounds)
                continue;
            seen[size_t(v)] = rounds;
            PathSearchState& next = states[size_t(v)];
            if (next.mVisited != 0)
                continue;
            const float candidate = distance + edge.mCost;
            // Strictly less, so on equal distances the predecessor found first stays. A search
            // that must match this one has to break ties the same way.
            if (candidate < next.mDistance) {
                next.mDistance = candidate;
                next.mPrevious = u;
                open.emplace_back(candidate, v);
                std::push_heap(open.begin(), open.end(), Later());
            }
        }
    }
    return search;
}

namespace detail {

constexpr float kMargin = 0.5f;
constexpr float kCornerOffset = 50.0f;

inline bool Finish(Polygon& path, bool result)
{
    // A false result leaves the path's length uncomputed.
    if (result)
        path.ComputeLength();
    return result;
}

inline int NearerEnd(const Polygon& polygon, int edge, const Vector2& point)
{
    // The last point repeats the first, so a square has 5 points and 4 corners, and edge 3 ends at
    // corner (3 + 1) % 4 = 0. On a tie the edge's own start wins.
    const int corners = polygon.GetPointCount() - 1;
    const int next = (edge + 1) % corners;
    const float here = (polygon.GetPoint(edge) - point).LengthSquared();
    const float there = (polygon.GetPoint(next) - point).LengthSquared();
    return there < here ? next : edge;
}

inline bool NodeCorner(const ContainmentInfo& info, const PathNodeKey& key, Vector2& point)
{
    // A key is a polygon index and a corner index. If either is out of range, point stays
    // untouched and the caller gives up the search result.
    if (key.a < 0 || key.a >= info.GetPolygonCount())
        return false;
    const Polygon& ring = info.GetPolygon(key.a);
    if (key.b < 0 || key.b >= ring.GetPointCount() - 1)
        return false;
    ring.GetOffsetVertex(key.b, kCornerOffset, point);
    return true;
}

} // namespace detail

// Appends to path, so it should come in empty. True means the path reaches the goal itself; on
// false it still holds points, ending at the goal, at a substitute for it or at the edge of a
// hole. Start and goal are first brought into one region, then the straight line is tried, and
// failing that the corner graph leads round.
inline bool FindLegalAreaPath(ContainmentInfo& info, const Vector2& start, const Vector2& goal, Polygon& path)
{
    using namespace detail;
    path.AddPoint(start);
    if (info.GetPolygonCount() == 0 || info.GetRegionCount() == 0) {
        path.AddPoint(goal);
        return Finish(path, true);
    }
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
        // With the goal in the same hole as the start, the path stops just outside that hole.
        if (info.ContainsPoint(hole, goal)) {
            path.AddPoint(outside);
            return false;
        }
        s = outside;
        path.AddPoint(s);
    } else if (moved) {
        path.AddPoint(s);
    }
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
    int polygonA = -1;
    int edgeA = 0;
    int polygonB = -1;
    int edgeB = 0;
    Vector2 crossA;
    Vector2 crossB;
    // Asked from both ends, so that crossA belongs to the start's side and crossB to the goal's.
    // If either finds no crossing, the straight line is taken.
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
        const Polygon& owner = info.GetPolygon(region);
        const int count = owner.GetGraph() == nullptr ? 0 : owner.GetGraph()->GetNodeCount();
        const PathNode* nodes = owner.GetNodes();
        // Searched from the goal's corner to the start's: mPrevious then leads from keyA towards
        // keyB, and the walk below yields the corners in travel order without a reversal.
        const Search search = count == 0 ? Search() : ShortestPath(nodes, count, keyB, keyA);
        if (search.rounds == 0) {
            path.AddPoint(g);
            return false;
        }
        // corners already holds crossA, so its size passes count once the walk has taken as many
        // nodes as there are, which ends a chain that loops.
        for (int index = FindKey(nodes, count, keyA); index >= 0; index = search.states[size_t(index)].mPrevious) {
            Vector2 corner;
            if (corners.size() > size_t(count) ||
                !NodeCorner(info, PathNodeKey{nodes[index].mKeyA, nodes[index].mKeyB}, corner)) {
                path.AddPoint(g);
                return false;
            }
            corners.push_back(corner);
        }
    }
    corners.push_back(crossB);
    const int n = int(corners.size());
    int first = 0;
    // Cuts corners from the middle outwards: the first one in clear sight of s, then below the
    // same for g. With n = 6 the loops try 2, 1 and then 3, 4; the crossings 0 and 5 remain as
    // ends when none is clear.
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

} // namespace reference
