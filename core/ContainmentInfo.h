// ContainmentInfo: a set of polygons describing where units may go, regions and their holes.
#pragma once

#include <iosfwd>

#include "core/DynamicArray.h"
#include "core/Polygon.h"
#include "core/Vector2.h"

// Top-level polygons are legal regions; a polygon lying wholly inside a region is one of its
// holes. Compute turns a freshly loaded set into that structure and builds each region's corner
// graph for path planning.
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

    // A reader that fails logs why and leaves the set as it was.
    bool ReadBinary(std::istream& in);
    void WriteBinary(std::ostream& out) const;

private:
    bool IsValid(int index) const { return index >= 0 && index < mPolygons.GetSize(); }
    void RemovePolygon(int index);
    void Combine(int keep, int other, bool cut);
    void BuildCornerGraph(int region);
    bool IsBlocked(int region, int polygonA, int cornerA, int polygonB, int cornerB) const;

    DynamicArray<Polygon> mPolygons;
    DynamicArray<int> mRegions;
};

bool ReadBinary(std::istream& in, ContainmentInfo& info);
void WriteBinary(std::ostream& out, const ContainmentInfo& info);
