// The active-edge list of a scanline polygon fill, with a fixed capacity.
#pragma once

#include <cstdint>

#include "core/Vector2.h"

// One edge crossing the current row: x at the row's centre, the change of x per unit of y,
// and the caller's id (the index of its first vertex).
struct ScanEdge {
    float x = 0.0f;
    float dxdy = 0.0f;
    int32_t id = 0;
};

class ScanEdgeTable {
public:
    // Capacity is the most edges active at once (the polygon's vertex count). Up to
    // kInlineCapacity the edges live in the table itself: a fill per frame takes no heap.
    static constexpr int kInlineCapacity = 32;
    explicit ScanEdgeTable(int capacity);
    ScanEdgeTable(const ScanEdgeTable&) = delete;
    ScanEdgeTable& operator=(const ScanEdgeTable&) = delete;
    virtual ~ScanEdgeTable();

    // Appends the edge from p0 to p1 evaluated at row + 0.5. Refused (false, logged) when the
    // table is full or unusable, or when the points lie on one row (no crossing).
    bool Add(const Vector2& p0, const Vector2& p1, int32_t id, int row);
    // Removes the first edge with this id, keeping the order of the rest; false when none.
    bool Remove(int32_t id);
    // Ascending x; edges with equal x keep their order.
    void SortByX();

    int GetCount() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    bool IsValid() const { return mEdges != nullptr; }
    // The caller moves x on by dxdy for each row.
    ScanEdge& GetEdge(int index) { return mEdges[index]; }
    const ScanEdge& GetEdge(int index) const { return mEdges[index]; }

private:
    ScanEdge mInline[kInlineCapacity];
    ScanEdge* mEdges = nullptr;
    int mCapacity = 0;
    int mCount = 0;
};
