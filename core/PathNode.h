// Graph node records shared by every path search: keys, weighted edges and their binary form.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/DynamicArray.h"

struct PathCost {
    int32_t mTarget = 0;
    float mCost = 1e10f;
};

// Keys are per graph: for a legal polygon's corner graph they are the polygon index within its
// containment set and the corner index within that polygon; -1 means unset.
class PathNode {
public:
    static constexpr float kNoEdge = 1e10f;
    // A node never links to more nodes than this; larger counts in a file are refused.
    static constexpr int kMaxEdges = 1 << 20;

    PathNode();
    PathNode(int keyA, int keyB);

    void AddEdge(int target, float cost);
    int EdgeCount() const { return mEdges.GetSize(); }
    // 0 when k is out of range.
    int EdgeTarget(int k) const;
    // Cost of the edge to target, searched from the last edge backwards; kNoEdge when none.
    float EdgeCost(int target) const;
    const DynamicArray<PathCost>& GetEdges() const { return mEdges; }

    // Edge targets must lie below nodeCount, the size of the table the node belongs to. On
    // failure the node is left as it was.
    bool ReadBinary(std::istream& in, int nodeCount);
    void WriteBinary(std::ostream& out) const;

    int32_t mKeyA;
    int32_t mKeyB;
    DynamicArray<PathCost> mEdges;
};
