// Shortest paths over a table of graph nodes, and the path query inside a legal-area set.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/Vector2.h"

class ContainmentInfo;
class PathNode;
class Polygon;

// A node's key pair; what the two halves mean depends on the graph (see PathNode).
struct PathNodeKey {
    int32_t a = -1;
    int32_t b = -1;

    static bool Equals(const PathNodeKey& x, const PathNodeKey& y) { return x.a == y.a && x.b == y.b; }
};

// A table of node records, not owned.
struct PathNodeTable {
    const PathNode* mNodes = nullptr;
    int mCount = 0;

    // Index of the first record with the key, searched from the first; -1 when none.
    int Find(const PathNodeKey& key) const;
};

struct PathSearchState {
    float mDistance = 1e10f;
    int32_t mPrevious = -1;
    uint8_t mVisited = 0;
};

class PathGraph {
public:
    static constexpr float kUnreached = 1e10f;

    PathGraph() = default;
    PathGraph(const PathGraph&) = delete;
    PathGraph& operator=(const PathGraph&) = delete;

    // Detaches the table and frees the search state.
    void Reset();
    // Attaches a table of count nodes (not owned) with every state unreached; a table that
    // cannot be had leaves the graph detached and returns false.
    bool Reset(PathNode* nodes, int count);

    int GetNodeCount() const { return mNodeCount; }
    PathNode* GetNodes() const { return mNodes; }
    PathSearchState* GetStates() { return mStates.get(); }
    const PathSearchState* GetStates() const { return mStates.get(); }

    // Settles nodes from the source in order of distance, ties to the lower index, until the
    // target is settled, and returns how many were settled. 0 when no node has the source key,
    // the target cannot be reached, or a node without edges is settled before it. Callers
    // search from their goal, then walk FindPrevious from their start.
    int ShortestPath(const PathNodeKey& source, const PathNodeKey& target);
    // The node before the (first) node with this key on the last path found; null when there
    // is no such node or it has no previous node.
    const PathNode* FindPrevious(const PathNodeKey& key) const;

private:
    int32_t mNodeCount = 0;
    std::unique_ptr<PathSearchState[]> mStates;
    PathNode* mNodes = nullptr;
    // Kept between searches so that a search allocates nothing: open nodes keyed (distance,
    // index), and the settle round that last relaxed each target.
    std::vector<std::pair<float, int32_t>> mOpen;
    std::vector<int32_t> mSeen;
};

// The path from start to goal inside info's regions, around their holes: start, then the
// points where the path turns, then the goal or, when the goal cannot be reached, the point
// aimed at instead. False in that case, with the polyline still usable; on success the path's
// length is recomputed. An empty set, or one without regions, gives the straight path.
bool FindLegalAreaPath(ContainmentInfo& info, const Vector2& start, const Vector2& goal, Polygon& path);
