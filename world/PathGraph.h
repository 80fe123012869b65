// Search state of a shortest-path query over one table of graph nodes.
#pragma once

#include <cstdint>
#include <memory>

class PathNode;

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

private:
    int32_t mNodeCount = 0;
    std::unique_ptr<PathSearchState[]> mStates;
    PathNode* mNodes = nullptr;
};
