// The road network graph: every registered road's densified centre line, with nodes joined along
// each road at half cost and across roads where they come close; paths are re-routed through it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "core/Vector2.h"
#include "core/PathGraph.h"

class PathNode;

class RoadGraph {
public:
    // The node pool never grows: road nodes and a refinement's path nodes share it.
    static constexpr int32_t kPoolSize = 650;
    static constexpr float kDensifyStep = 16.0f;
    static constexpr float kPathStep = 50.0f;
    static constexpr float kLinkDistance = 50.0f;
    // A turn sharper than this (cosine) makes a node; a slighter one is dropped from a route.
    static constexpr float kTurnCosine = 0.95f;

    RoadGraph();
    virtual ~RoadGraph();
    RoadGraph(const RoadGraph&) = delete;
    RoadGraph& operator=(const RoadGraph&) = delete;

    // Densifies the centre line in place and enters a copy of it; false (one log line) when its nodes do
    // not fit in what is left of the pool: the road then stays out of the graph as a whole.
    bool AddRoad(std::vector<Vector2>& centreLine);
    // Re-routes the path through the roads. False, the path unchanged, when there are no road
    // nodes, the path's points do not fit in the pool beside them, or no route is found.
    bool RefinePath(std::vector<Vector2>& path);
    void WriteRoads(std::ostream& out) const;

    // Points every 16 units along segments longer than 32; the last piece is 16 to 32 long.
    static void DensifyRoad(std::vector<Vector2>& line);
    // Points every 50 units along every segment.
    static std::vector<Vector2> DensifyPath(const std::vector<Vector2>& path);

    int32_t GetNodeCount() const { return mNodeCount; }
    const PathNode& GetNode(int32_t index) const { return mPool[size_t(index)]; }
    int32_t GetRoadCount() const { return int32_t(mRoads.size()); }

private:
    const Vector2& NodePoint(const PathNode& node, const std::vector<Vector2>& pathPoints) const;
    bool FindRoute(int32_t pathPoints);

    // Own copies: a road deleted by the object manager leaves nothing dangling here.
    std::vector<std::vector<Vector2>> mRoads;
    PathGraph mSearch;
    int32_t mNodeCount = 0;
    std::unique_ptr<PathNode[]> mPool;
};
