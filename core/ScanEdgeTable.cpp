#include "core/ScanEdgeTable.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/DebugLog.h"

ScanEdgeTable::ScanEdgeTable(int capacity)
{
    if (capacity < 0)
        capacity = 0;
    mEdges = capacity <= kInlineCapacity ? mInline : new (std::nothrow) ScanEdge[capacity];
    mCapacity = mEdges != nullptr ? capacity : 0;
}

ScanEdgeTable::~ScanEdgeTable()
{
    if (mEdges != mInline)
        delete[] mEdges;
}

bool ScanEdgeTable::Add(const Vector2& p0, const Vector2& p1, int32_t id, int row)
{
    if (mEdges == nullptr || mCount >= mCapacity) {
        gDebugLog << "ScanEdgeTable: no room for edge " << id << " (capacity " << mCapacity << ")" << '\n';
        gDebugLog.Flush();
        return false;
    }
    const bool p0High = p0.y >= p1.y;
    const Vector2& hi = p0High ? p0 : p1;
    const Vector2& lo = p0High ? p1 : p0;
    const float dxdy = (hi.x - lo.x) / (hi.y - lo.y);
    const float x = lo.x + (float(row) + 0.5f - lo.y) * dxdy;
    // A flat edge never crosses a row centre; non-finite values would break the sort.
    if (!std::isfinite(dxdy) || !std::isfinite(x)) {
        gDebugLog << "ScanEdgeTable: edge " << id << " does not cross the rows" << '\n';
        gDebugLog.Flush();
        return false;
    }
    ScanEdge& edge = mEdges[mCount++];
    edge.x = x;
    edge.dxdy = dxdy;
    edge.id = id;
    return true;
}

bool ScanEdgeTable::Remove(int32_t id)
{
    for (int i = 0; i < mCount; ++i) {
        if (mEdges[i].id != id)
            continue;
        for (int j = i; j + 1 < mCount; ++j)
            mEdges[j] = mEdges[j + 1];
        --mCount;
        return true;
    }
    return false;
}

void ScanEdgeTable::SortByX()
{
    if (mEdges == nullptr)
        return;
    // An insertion sort: stable, in place (no buffer to allocate), and quick on the few edges of
    // a scan line, already almost in order from the line before.
    for (int i = 1; i < mCount; ++i) {
        const ScanEdge edge = mEdges[i];
        int j = i;
        for (; j > 0 && edge.x < mEdges[j - 1].x; --j)
            mEdges[j] = mEdges[j - 1];
        mEdges[j] = edge;
    }
}
