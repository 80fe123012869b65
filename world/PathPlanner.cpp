// The path planner: land routes through the legal areas and across bridges, refined along roads;
// air routes through the air areas.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "core/DebugLog.h"
#include "core/FastSqrt.h"
#include "core/PathGraph.h"
#include "world/BridgeCrossing.h"
#include "world/TerrainEngine.h"

namespace {

// A path this short, or this close to the straight line, is taken without looking at bridges.
constexpr float kShortPathSquared = 40000.0f;
constexpr float kDetourFactorSquared = 2.25f;
// A goal in a hole or off the land is moved this far into the legal area.
constexpr float kAdjustOffset = 20.0f;
// Path store keys of a query's own routes.
constexpr int32_t kStartTag = -1;
constexpr int32_t kGoalTag = -2;
constexpr int32_t kQueryKeys[] = {-1, -2, -3, -4};
// Key pairs of the query's start and goal nodes.
const PathNodeKey kStartKey{-1, 0};
const PathNodeKey kGoalKey{-1, 1};

BridgePlacer gBridgePlacer = nullptr;

float CornerDistance(const Vector2& a, const Vector2& b)
{
    return FastSqrt((a - b).LengthSquared());
}

void LinkCorners(PathNode* nodes, int32_t a, int32_t b, float cost)
{
    nodes[a].AddEdge(b, cost);
    nodes[b].AddEdge(a, cost);
}

// The stored route's points after its first, which the path already ends with.
void AppendAfterFirst(Polygon& out, const Polygon& route)
{
    for (int k = 1; k < route.GetPointCount(); ++k)
        out.AddPoint(route.GetPoint(k));
}

// Sets both edges between nodes a and b of the table to the cost, or takes them out.
void SetLink(PathNode* nodes, int32_t a, int32_t b, bool linked, float cost)
{
    for (const auto& [from, to] : {std::pair(a, b), std::pair(b, a)}) {
        DynamicArray<PathCost>& edges = nodes[from].mEdges;
        for (int k = edges.GetSize() - 1; k >= 0; --k) {
            if (edges[k].mTarget != to)
                continue;
            if (linked)
                edges[k].mCost = cost;
            else
                edges.RemoveAt(k);
            break;
        }
    }
}

// No land route from a to b is shorter than this: the straight distance, less what the route's
// summed segment lengths can lose to rounding, to the table square root (a little under each
// true length) and to the segments too short to count, over as many segments as the region has
// corners.
float RouteLowerBound(const Vector2& a, const Vector2& b, int corners)
{
    const double dx = double(a.x) - double(b.x);
    const double dy = double(a.y) - double(b.y);
    const double segments = double(std::max(corners, 0)) + 8.0;
    const double bound = std::sqrt(dx * dx + dy * dy) * (1.0 - 1e-5 - segments * 0x1p-22) - segments * 1e-3;
    return bound > 0.0 ? std::nextafter(float(bound), 0.0f) : 0.0f;
}

// The start lies in a region of the set and the point does not: FindLegalAreaPath, which aims at
// a point of the start's region, then gives false.
bool SeparateRegions(const ContainmentInfo& land, const Vector2& start, const Vector2& point)
{
    int region = -1;
    int other = -1;
    return land.FindPolygon(start, region) && !(land.FindPolygon(point, other) && other == region);
}

bool RefineAlongRoads(RoadGraph& roads, Polygon& path)
{
    std::vector<Vector2> points(size_t(path.GetPointCount()));
    for (int k = 0; k < path.GetPointCount(); ++k)
        points[size_t(k)] = path.GetPoint(k);
    if (!roads.RefinePath(points))
        return false;
    path.Clear();
    for (const Vector2& point : points)
        path.AddPoint(point);
    path.ComputeLength();
    return true;
}

} // namespace

void SetBridgePlacer(BridgePlacer placer)
{
    gBridgePlacer = placer;
}

void TerrainEngine::AddBridge(BridgeCrossing* bridge)
{
    if (bridge == nullptr)
        return;
    for (const BridgeCrossing* known : mCrossings)
        if (known == bridge)
            return;
    mBridges.push_back(bridge->GetBridge());
    mCrossings.push_back(bridge);
    if (mBridgeNodes != nullptr)
        AddBridgeToGraph(int32_t(mBridges.size()) - 1);
}

void TerrainEngine::PreparePathfinding(const BattleParts& battle)
{
    if (!GetAirContainment().Compute()) {
        gDebugLog << "[PATHFINDING] Could not compute legal air-based containment info!\n";
        gDebugLog.Flush();
    }
    if (!GetLandContainment().Compute()) {
        gDebugLog << "[PATHFINDING] Could not compute legal land-based containment info!\n";
        gDebugLog.Flush();
    }
    PrepareLegalAreaSearches(GetAirContainment());
    if (gBridgePlacer != nullptr)
        gBridgePlacer(battle);
    RebuildBridgeGraph();
}

bool TerrainEngine::ReserveBridgeNodes()
{
    const size_t wanted = 3 * mBridges.size() + 2;
    if (wanted > size_t(INT32_MAX / 4)) {
        gDebugLog << "[PATHFINDING] Too many bridges for the bridge graph: " << mBridges.size() << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (mBridgeNodes != nullptr && size_t(mBridgeNodeCapacity) >= wanted)
        return true;
    std::unique_ptr<PathNode[]> nodes(new (std::nothrow) PathNode[wanted]);
    if (nodes == nullptr) {
        gDebugLog << "[PATHFINDING] No room for " << wanted << " bridge graph nodes\n";
        gDebugLog.Flush();
        return false;
    }
    for (int32_t i = 0; i < mBridgeNodeCount; ++i)
        nodes[i] = mBridgeNodes[i];
    // The search state must not outlive the table it points into.
    mBridgeSearch.Reset();
    mBridgeNodes = std::move(nodes);
    mBridgeNodeCapacity = int32_t(wanted);
    return true;
}

void TerrainEngine::RebuildBridgeGraph()
{
    // The land searches are readied here, with the routes between the bridges, not by the first
    // order that needs one.
    PrepareLegalAreaSearches(GetLandContainment());
    mBridgeSearch.Reset();
    mBridgeNodes.reset();
    mBridgeNodeCount = 0;
    mBridgeNodeCapacity = 0;
    if (!ReserveBridgeNodes())
        return;
    for (size_t i = 0; i < mBridges.size(); ++i)
        AddBridgeToGraph(int32_t(i));
}

void TerrainEngine::AddBridgeToGraph(int32_t index)
{
    if (index < 0 || size_t(index) >= mBridges.size())
        return;
    // Node numbers follow the list: bridge index's nodes come right after its predecessors'.
    if (mBridgeNodeCount != 3 * index) {
        gDebugLog << "[PATHFINDING] Bridge " << index << " out of order for the bridge graph (" << mBridgeNodeCount
                  << " nodes)\n";
        gDebugLog.Flush();
        return;
    }
    if (!ReserveBridgeNodes())
        return;
    PathNode* nodes = mBridgeNodes.get();
    const int32_t first = 3 * index;
    for (int32_t k = 0; k < 3; ++k)
        nodes[first + k] = PathNode(index, k);
    mBridgeNodeCount += 3;

    // An emptied entry keeps its node numbers but joins nothing.
    BridgeCrossing* bridge = mCrossings[size_t(index)];
    if (bridge == nullptr)
        return;
    const float half = CornerDistance(bridge->GetEnd(0), bridge->GetEnd(1)) / 2.0f;
    LinkCorners(nodes, first + 2, first, half);
    LinkCorners(nodes, first + 2, first + 1, half);
    for (int32_t j = 0; j < index; ++j) {
        BridgeCrossing* other = mCrossings[size_t(j)];
        if (other == nullptr)
            continue;
        for (int e = 0; e < 2; ++e) {
            for (int f = 0; f < 2; ++f) {
                Polygon route;
                if (!FindLandPath(bridge->GetEnd(e), other->GetEnd(f), route, false))
                    continue;
                LinkCorners(nodes, first + e, 3 * j + f, route.GetLength());
                bridge->StorePath(4 * j + 2 * e + f, route);
                route.Reverse();
                other->StorePath(4 * index + 2 * f + e, route);
            }
        }
    }
}

void TerrainEngine::AdjustPathPoint(const Vector2& point, Vector2& out)
{
    if (const BridgeCrossing* bridge = FindCrossingAt(point.x, point.y)) {
        const Vector2& endA = bridge->GetEnd(0);
        const Vector2 along = bridge->GetEnd(1) - endA;
        const float squared = along.LengthSquared();
        // Ends that coincide give no line to project onto.
        if (!(squared > 0.0f)) {
            out = point;
            return;
        }
        const Vector2 offset = point - endA;
        const float t = (offset.x * along.x + offset.y * along.y) / squared;
        out = endA + along * t;
        return;
    }
    const ContainmentInfo& land = GetLandContainment();
    int region = -1;
    if (land.FindPolygon(point, region)) {
        int hole = -1;
        if (land.FindNeighbourPolygon(point, region, hole))
            land.NearestPointOnPolygon(point, hole, kAdjustOffset, out);
        else
            out = point;
        return;
    }
    if (!land.FindNearestEdgePoint(point, region, out, kAdjustOffset))
        out = point;
}

bool TerrainEngine::IsBridgeUsable(int32_t index, int32_t force, const Vector2& start, const Vector2& goal) const
{
    const BridgeCrossing* bridge = mCrossings[size_t(index)];
    if (bridge == nullptr)
        return false;
    // A mover standing on a bridge, or sent onto one, may drive it whoever owns it.
    return bridge->IsKnownTo(force) || bridge->CoversPoint(start.x, start.y) || bridge->CoversPoint(goal.x, goal.y);
}

void TerrainEngine::ConnectPointToBridges(const Vector2& point, int32_t force, int32_t tag, const Vector2& start,
                                          const Vector2& goal)
{
    PathNode* nodes = mBridgeNodes.get();
    const int32_t temporary = mBridgeNodeCount;
    int region = -2;
    int corners = 0;
    if (!GetLandContainment().FindPolygon(point, region))
        region = -2;
    else if (const PathGraph* graph = GetLandContainment().GetPolygon(region).GetGraph())
        corners = graph->GetNodeCount();
    for (size_t i = 0; i < mCrossings.size(); ++i) {
        const BridgeCrossing* bridge = mCrossings[i];
        if (bridge == nullptr)
            continue;
        const int32_t first = 3 * int32_t(i);
        if (bridge->CoversPoint(point.x, point.y)) {
            LinkCorners(nodes, temporary, first, CornerDistance(point, bridge->GetEnd(0)));
            LinkCorners(nodes, temporary, first + 1, CornerDistance(point, bridge->GetEnd(1)));
            LinkCorners(nodes, temporary, first + 2,
                        CornerDistance(point, (bridge->GetEnd(0) + bridge->GetEnd(1)) * 0.5f));
            continue;
        }
        if (!IsBridgeUsable(int32_t(i), force, start, goal))
            continue;
        for (int end = 0; end < 2; ++end) {
            if (region != bridge->GetEndRegion(end))
                continue;
            QueryRoute route;
            route.point = point;
            route.node = temporary;
            route.bridge = int32_t(i);
            route.end = end;
            route.tag = tag;
            route.corners = corners;
            route.bound = RouteLowerBound(point, bridge->GetEnd(end), corners);
            LinkCorners(nodes, temporary, first + end, route.bound);
            mQueryRoutes.push_back(route);
        }
    }
}

void TerrainEngine::SetQueryLink(int32_t node, int32_t end, bool linked, float cost, PathNode* filtered)
{
    SetLink(mBridgeNodes.get(), node, end, linked, cost);
    if (filtered != nullptr)
        SetLink(filtered, node, end, linked, cost);
    mBridgeSearch.EdgesChanged(node);
    mBridgeSearch.EdgesChanged(end);
}

void TerrainEngine::FindQueryRoute(QueryRoute& route, PathNode* filtered)
{
    route.found = true;
    BridgeCrossing* bridge = mCrossings[size_t(route.bridge)];
    Polygon path;
    const bool routed = bridge != nullptr && FindLandPath(route.point, bridge->GetEnd(route.end), path, false);
    SetQueryLink(route.node, 3 * route.bridge + route.end, routed, path.GetLength(), filtered);
    if (!routed)
        return;
    if (route.tag == kGoalTag)
        path.Reverse();
    bridge->StorePath(route.tag - 2 * route.end, path);
}

void TerrainEngine::LeastLeftToStart(const PathNode* nodes, int32_t count, int32_t target)
{
    LeftToStart& room = mLeftToStart;
    std::vector<double>& left = room.left;
    left.clear();
    std::vector<int32_t>& first = room.first;
    first.assign(size_t(count) + 1, 0);
    for (int32_t u = 0; u < count; ++u) {
        const DynamicArray<PathCost>& edges = nodes[u].GetEdges();
        for (int k = 0; k < edges.GetSize(); ++k) {
            if (edges[k].mTarget < 0 || edges[k].mTarget >= count || !(edges[k].mCost >= 0.0f))
                return;
            ++first[size_t(edges[k].mTarget) + 1];
        }
    }
    for (int32_t v = 0; v < count; ++v)
        first[size_t(v) + 1] += first[size_t(v)];
    std::vector<PathCost>& into = room.into;
    into.resize(size_t(first[size_t(count)]));
    std::vector<int32_t>& fill = room.fill;
    fill.assign(first.begin(), first.end() - 1);
    for (int32_t u = 0; u < count; ++u) {
        const DynamicArray<PathCost>& edges = nodes[u].GetEdges();
        for (int k = 0; k < edges.GetSize(); ++k)
            into[size_t(fill[size_t(edges[k].mTarget)]++)] = PathCost{u, edges[k].mCost};
    }
    left.assign(size_t(count), HUGE_VAL);
    std::vector<uint8_t>& done = room.done;
    done.assign(size_t(count), 0);
    left[size_t(target)] = 0.0;
    for (;;) {
        int32_t v = -1;
        for (int32_t w = 0; w < count; ++w)
            if (done[size_t(w)] == 0 && left[size_t(w)] < HUGE_VAL && (v < 0 || left[size_t(w)] < left[size_t(v)]))
                v = w;
        if (v < 0)
            return;
        done[size_t(v)] = 1;
        for (int32_t k = first[size_t(v)]; k < first[size_t(v) + 1]; ++k) {
            const PathCost& edge = into[size_t(k)];
            left[size_t(edge.mTarget)] = std::min(left[size_t(edge.mTarget)], left[size_t(v)] + double(edge.mCost));
        }
    }
}

// A route still at its bound changes nothing that the search did when, wherever it was relaxed,
// the bound gave more than the distance its far node was settled with, or that node was never
// settled: the exact length, no less, would not have lowered that distance either, so with every
// route found the search settles the same nodes in the same order, with the same distances and
// the same previous nodes.
//
// The goal's routes to the bridge ends near it are mostly settled with, yet most of them lead
// nowhere near the way. Once the way found holds no bound, its length L is no shorter than the
// way the search gives with every route found. A goal route whose bound plus the least that is
// left from its end to the start (every bound taken as a length) already exceeds L, even less the
// float sums' rounding, lies on no way of length L or less, neither does any node that takes its
// distance through it: such a node is neither on that way nor settled with the distance any node
// of it takes. The route is left out of the graph, which changes none of those distances and none
// of the order in which those nodes are settled.
bool TerrainEngine::FindNeededQueryRoutes(PathNode* filtered)
{
    const PathSearchState* states = mBridgeSearch.GetStates();
    const int32_t count = mBridgeNodeCount;
    const int32_t startNode = count - 2;
    const int32_t goalNode = count - 1;
    auto needed = [&](const QueryRoute& route) {
        if (route.found)
            return false;
        const PathSearchState& point = states[route.node];
        const PathSearchState& end = states[3 * route.bridge + route.end];
        if (point.mVisited == 0 || end.mVisited == 0)
            return false;
        return point.mDistance + route.bound <= end.mDistance || end.mDistance + route.bound <= point.mDistance;
    };
    bool any = false;
    for (const QueryRoute& route : mQueryRoutes)
        any = any || needed(route);
    if (!any)
        return false;

    // The routes on the way found first, which then gives L: one at a time, that of the point
    // whose region has the more corners first, as the likelier to be longer than its bound and
    // so to move the way elsewhere; the other is looked for if the way still holds it.
    QueryRoute* onWay = nullptr;
    int onWayCorners = -1;
    if (states[startNode].mVisited != 0) {
        int32_t steps = 0;
        for (int32_t v = startNode; states[v].mPrevious >= 0 && steps <= count; v = states[v].mPrevious, ++steps) {
            const int32_t u = states[v].mPrevious;
            for (QueryRoute& route : mQueryRoutes) {
                const int32_t end = 3 * route.bridge + route.end;
                if (route.found || !((route.node == u && end == v) || (route.node == v && end == u)))
                    continue;
                if (route.corners > onWayCorners) {
                    onWay = &route;
                    onWayCorners = route.corners;
                }
            }
        }
    }
    if (onWay != nullptr) {
        FindQueryRoute(*onWay, filtered);
        return true;
    }

    std::vector<double>& left = mLeftToStart.left;
    left.clear();
    if (states[startNode].mVisited != 0)
        LeastLeftToStart(filtered != nullptr ? filtered : mBridgeNodes.get(), count, startNode);
    const double length = double(states[startNode].mDistance);
    const double rounding = 1.0 - (double(count) + 4.0) * 0x1p-23;
    for (QueryRoute& route : mQueryRoutes) {
        if (!needed(route))
            continue;
        const int32_t end = 3 * route.bridge + route.end;
        if (route.node == goalNode && !left.empty() && (double(route.bound) + left[size_t(end)]) * rounding > length) {
            route.found = true;
            SetQueryLink(route.node, end, false, 0.0f, filtered);
            continue;
        }
        FindQueryRoute(route, filtered);
    }
    return true;
}

bool TerrainEngine::TraceBridgeWay(const Vector2& start, const Vector2& goal, Polygon& out, const PathNode* table,
                                   int32_t count)
{
    out.Clear();
    int32_t previousA = -1;
    int32_t previousB = -2;
    const int32_t startIndex = PathNodeTable{table, count}.Find(kStartKey);
    if (startIndex < 0)
        return false;
    const PathNode* node = &table[startIndex];
    // Every node is visited once at most on the way found.
    for (int32_t steps = 0; node != nullptr && steps <= count; ++steps) {
        const int32_t a = node->mKeyA;
        const int32_t b = node->mKeyB;
        if (a == -1 && b == 0) {
            out.AddPoint(start);
            previousA = -1;
            previousB = -1;
        } else if (a == -1 && b == 1) {
            if (previousA < 0)
                return false;
            const BridgeCrossing* from = mCrossings[size_t(previousA)];
            const Polygon* route =
                previousB == 0 || previousB == 1 ? from->FindStoredPath(-2 - 2 * previousB) : nullptr;
            if (route != nullptr)
                AppendAfterFirst(out, *route);
            else
                out.AddPoint(goal);
            previousA = -1;
            previousB = -2;
        } else {
            if (a < 0 || size_t(a) >= mCrossings.size() || mCrossings[size_t(a)] == nullptr || b < 0 || b > 2)
                return false;
            const BridgeCrossing* bridge = mCrossings[size_t(a)];
            const Vector2 point = b == 2 ? (bridge->GetEnd(0) + bridge->GetEnd(1)) * 0.5f : bridge->GetEnd(b);
            const Polygon* route = nullptr;
            if (previousA != a && b != 2) {
                if (previousA == -1 && previousB == -1)
                    route = bridge->FindStoredPath(previousB - 2 * b);
                else if (previousA >= 0 && (previousB == 0 || previousB == 1))
                    route = mCrossings[size_t(previousA)]->FindStoredPath(4 * a + 2 * previousB + b);
            }
            if (route != nullptr)
                AppendAfterFirst(out, *route);
            else
                out.AddPoint(point);
            previousA = a;
            previousB = b;
        }
        node = mBridgeSearch.FindPrevious(PathNodeKey{a, b});
    }
    out.ComputeLength();
    return true;
}

void TerrainEngine::ClearQueryNodes()
{
    for (int32_t i = 0; i < mBridgeNodeCount; ++i) {
        DynamicArray<PathCost>& edges = mBridgeNodes[i].mEdges;
        while (edges.GetSize() > 0 && edges[edges.GetSize() - 1].mTarget >= mBridgeNodeCount)
            edges.RemoveAt(edges.GetSize() - 1);
    }
    for (int32_t i = mBridgeNodeCount; i < mBridgeNodeCapacity; ++i)
        mBridgeNodes[i] = PathNode();
    for (BridgeCrossing* bridge : mCrossings)
        if (bridge != nullptr)
            for (int32_t key : kQueryKeys)
                bridge->ErasePath(key);
}

bool TerrainEngine::FindPath(const Vector2& start, const Vector2& goal, Polygon& path, bool air, int32_t force)
{
    path.Clear();
    // Orders come from the network: nothing is planned from or to a point that is not finite.
    if (!start.IsFinite() || !goal.IsFinite()) {
        path.AddPoint(start);
        return false;
    }
    if (air)
        return FindLegalAreaPath(start, goal, path, true);

    Vector2 target;
    AdjustPathPoint(goal, target);
    // The land path straight to the target. When the start lies in a region that does not hold
    // the target, the legal-area search cannot reach it and gives false; what it leaves is then
    // wanted only when no way across a bridge is found, and is looked for only then.
    bool searched = !SeparateRegions(GetLandContainment(), start, target);
    bool ok = searched && FindLegalAreaPath(start, target, path, false);
    auto leftByTheSearch = [&]() {
        if (!searched) {
            searched = true;
            ok = FindLegalAreaPath(start, target, path, false);
        }
    };

    bool anyBridge = false;
    for (const BridgeCrossing* bridge : mCrossings)
        anyBridge = anyBridge || bridge != nullptr;
    if (!anyBridge) {
        leftByTheSearch();
        if (ok)
            RefineAlongRoads(*mRoadGraph, path);
        return ok;
    }

    if (ok) {
        const float length = path.GetLength();
        const float straight = (goal - start).LengthSquared();
        if (length * length < kShortPathSquared || length * length < kDetourFactorSquared * straight)
            return true;
    }

    const BridgeCrossing* startBridge = FindCrossingAt(start.x, start.y);
    if (startBridge != nullptr && startBridge == FindCrossingAt(target.x, target.y)) {
        path.Clear();
        path.AddPoint(start);
        path.AddPoint(target);
        path.ComputeLength();
        return true;
    }

    if (mBridgeNodes == nullptr || mBridgeNodeCount != 3 * int32_t(mBridges.size()))
        RebuildBridgeGraph();
    if (mBridgeNodes == nullptr || !ReserveBridgeNodes()) {
        leftByTheSearch();
        if (ok)
            RefineAlongRoads(*mRoadGraph, path);
        return ok;
    }

    Vector2 from;
    AdjustPathPoint(start, from);

    const int32_t bridgeNodes = mBridgeNodeCount;
    mQueryRoutes.clear();
    mBridgeNodes[bridgeNodes] = PathNode(kStartKey.a, kStartKey.b);
    ConnectPointToBridges(from, force, kStartTag, from, target);
    ++mBridgeNodeCount;
    mBridgeNodes[bridgeNodes + 1] = PathNode(kGoalKey.a, kGoalKey.b);
    ConnectPointToBridges(target, force, kGoalTag, from, target);
    ++mBridgeNodeCount;

    // Bridges the force may not use keep their nodes but lose every edge to and from them.
    bool allUsable = true;
    for (size_t i = mBridges.size(); i-- > 0 && allUsable;)
        allUsable = IsBridgeUsable(int32_t(i), force, from, target);
    std::unique_ptr<PathNode[]> filtered;
    PathNode* table = mBridgeNodes.get();
    if (!allUsable) {
        filtered.reset(new (std::nothrow) PathNode[size_t(mBridgeNodeCount)]);
        if (filtered != nullptr) {
            std::vector<uint8_t> usable(size_t(mBridgeNodeCount), 1);
            for (size_t i = 0; i < mBridges.size(); ++i)
                if (!IsBridgeUsable(int32_t(i), force, from, target))
                    usable[3 * i] = usable[3 * i + 1] = usable[3 * i + 2] = 0;
            for (int32_t n = 0; n < mBridgeNodeCount; ++n) {
                const PathNode& node = mBridgeNodes[n];
                filtered[n] = PathNode(node.mKeyA, node.mKeyB);
                if (n >= bridgeNodes) {
                    for (int k = 0; k < node.EdgeCount(); ++k) {
                        const PathCost& edge = node.GetEdges().At(k);
                        if (edge.mTarget >= 0 && edge.mTarget < mBridgeNodeCount && usable[size_t(edge.mTarget)] != 0)
                            filtered[n].AddEdge(edge.mTarget, edge.mCost);
                    }
                } else if (usable[size_t(n)] != 0) {
                    for (int k = node.EdgeCount() - 1; k >= 0; --k) {
                        const PathCost& edge = node.GetEdges().At(k);
                        if (edge.mTarget >= 0 && edge.mTarget < mBridgeNodeCount && usable[size_t(edge.mTarget)] != 0)
                            filtered[n].AddEdge(edge.mTarget, edge.mCost);
                    }
                }
            }
        }
        table = filtered.get();
    }

    bool wayFound = false;
    if (table != nullptr) {
        // A search that settles the goal's node ends there when it has no edge: it gets one of
        // its routes, the likeliest first, unless it has another edge or none is left.
        const int32_t goalNode = bridgeNodes + 1;
        for (;;) {
            int pending = 0;
            QueryRoute* nearest = nullptr;
            for (QueryRoute& route : mQueryRoutes) {
                if (route.found || route.node != goalNode)
                    continue;
                ++pending;
                if (nearest == nullptr || route.bound < nearest->bound)
                    nearest = &route;
            }
            if (nearest == nullptr || table[goalNode].EdgeCount() > pending)
                break;
            FindQueryRoute(*nearest, filtered.get());
        }
        // Searched again with each route found that it may have needed, until none was: the last
        // search then gives the way. Between searches only the edges of the found routes change.
        if (mBridgeSearch.Reset(table, mBridgeNodeCount)) {
            do {
                wayFound = mBridgeSearch.ShortestPath(kGoalKey, kStartKey) >= 1;
            } while (FindNeededQueryRoutes(filtered.get()));
        }
    }

    Polygon candidate;
    if (wayFound && TraceBridgeWay(from, target, candidate, table, mBridgeNodeCount) &&
        (!ok || candidate.GetLength() < path.GetLength())) {
        path = candidate;
        ok = true;
        searched = true;
    }

    mBridgeSearch.Reset();
    mBridgeNodeCount = bridgeNodes;
    ClearQueryNodes();
    leftByTheSearch();
    if (ok)
        RefineAlongRoads(*mRoadGraph, path);
    return ok;
}
