// ContainmentInfo: a set of polygons describing where units may go, regions and their holes.
#pragma once

#include <iosfwd>
#include <vector>

#include "core/DynamicArray.h"
#include "core/EdgeGrid.h"
#include "core/Polygon.h"
#include "core/Vector2.h"

// Top-level polygons are legal regions; a polygon lying wholly inside a region is one of its
// holes. Compute turns a freshly loaded set into that structure and builds each region's corner
// graph for path planning.
//
// Compute and ReadBinary also sort each region's edges and its holes' into a grid (EdgeGrid) for
// the segment tests. A polygon changed through GetPolygon, or a set grown or shrunk, is seen by
// its stamps and size, and until the next Compute those tests then ask every ring as before.
class ContainmentInfo {
public:
    // Larger counts in a file are refused.
    static constexpr int kMaxPolygons = 1 << 16;

    ContainmentInfo() = default;

    int GetPolygonCount() const { return mPolygons.GetSize(); }
    Polygon& GetPolygon(int index) { return mPolygons.GetData()[index]; }
    const Polygon& GetPolygon(int index) const { return mPolygons.At(index); }
    void AddPolygon(const Polygon& polygon) { mPolygons.Append(polygon); }
    void Clear();
    const DynamicArray<int>& GetRegions() const { return mRegions; }
    int GetRegionCount() const { return mRegions.GetSize(); }
    int GetRegion(int k) const { return mRegions.At(k); }

    // Merges overlapping polygons, fills the hole lists, classifies regions and builds their
    // corner graphs; false when polygons still overlap after merging.
    bool Compute();
    void ClearRecords();

    // Corners of region i and of all its holes, closing points not counted.
    int VertexCount(int region) const;
    // Nearest crossing of a-b with region i or one of its holes.
    bool IntersectSegment(int region, const Vector2& a, const Vector2& b, int& polygon, int& edge,
                          Vector2& point) const;
    bool IsSegmentClear(int region, const Vector2& a, const Vector2& b) const;
    bool IsCrossedByHoles(int region, const Vector2& a, const Vector2& b) const;
    // As IsSegmentClear's test, negated, leaving out the polygon skip.
    bool IsCrossedExcept(int region, int skip, const Vector2& a, const Vector2& b) const;

    // First region containing the point; on failure index holds the last region tried.
    bool FindPolygon(const Vector2& point, int& index) const;
    bool ContainsPoint(int index, const Vector2& point) const;
    // The hole of polygon index (level 0 or below) that contains the point.
    bool FindNeighbourPolygon(const Vector2& point, int index, int& neighbour) const;

    // Where from-to first enters a region (a crossing at its very end counts), moved on by
    // distance towards to; index is left alone when it enters none.
    bool MovePointInside(const Vector2& from, const Vector2& to, int& index, Vector2& point, float distance) const;
    // The same for polygon index alone, whatever the crossing's place along from-to.
    bool StepAcrossPolygonEdge(const Vector2& from, const Vector2& to, int index, Vector2& point, float distance) const;
    // The point of the regions' outlines nearest to point, moved offset into the region and kept
    // 16 units from the ends of its edge (the middle of an edge shorter than 32).
    bool FindNearestEdgePoint(const Vector2& point, int& index, Vector2& result, float offset) const;
    // The same on polygon index alone (a hole's point is moved out of the hole); the point itself
    // when the polygon has no edge.
    Vector2 NearestPointOnPolygon(const Vector2& point, int index, float offset, Vector2& result) const;

    // Keeps the first count polygons (a negative count is 0); new places hold empty polygons.
    // False, with nothing changed, when the storage cannot be had.
    bool SetPolygonCount(int count);

    // A reader that fails logs why and leaves the set as it was.
    bool ReadBinary(std::istream& in);
    void WriteBinary(std::ostream& out) const;

private:
    bool IsValid(int index) const { return index >= 0 && index < mPolygons.GetSize(); }
    void BuildGrids();
    // The region's grid while it still describes the set, else null.
    const EdgeGrid* CurrentGrid(int region) const;
    bool IntersectSegmentByRings(int region, const Vector2& a, const Vector2& b, int& polygon, int& edge,
                                 Vector2& point) const;
    void RemovePolygon(int index);
    void Combine(int keep, int other, bool cut);
    void BuildCornerGraph(int region);
    Vector2 PointNearEdge(const Polygon& polygon, int edge, const Vector2& point, float offset) const;
    bool IsBlocked(int region, int polygonA, int cornerA, int polygonB, int cornerB) const;

    DynamicArray<Polygon> mPolygons;
    DynamicArray<int> mRegions;
    // Grids of the regions, the grid of each polygon (-1 for none), and the set's size they
    // were built at.
    std::vector<EdgeGrid> mGrids;
    std::vector<int> mGridOf;
    int mGridSetSize = 0;
};

bool ReadBinary(std::istream& in, ContainmentInfo& info);
void WriteBinary(std::ostream& out, const ContainmentInfo& info);
