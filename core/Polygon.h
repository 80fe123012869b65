// Polygon: a closed ring (or open polyline) of 2D points with bounds, convex hull and length.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "core/DynamicArray.h"
#include "core/PathNode.h"
#include "core/Vector2.h"

class PathGraph;

// A ring of n corners holds n + 1 points, the last repeating the first. The derived data
// (bounds, hull, length) is recomputed by assignment and the stream readers; after editing the
// points directly the caller recomputes (ComputeBounds, ComputeConvexHull, ComputeLength).
class Polygon {
public:
    // Larger counts in a file are refused.
    static constexpr int kMaxPoints = 1 << 20;
    static constexpr int kMaxHoles = 1 << 16;
    static constexpr int kMaxNodes = 1 << 20;

    Polygon();
    ~Polygon();
    // Polygons are values: the copy has its own points, holes and corner graph.
    Polygon(const Polygon& other);
    Polygon& operator=(const Polygon& other);

    // Points.
    int GetPointCount() const { return mPoints.GetSize(); }
    const Vector2& GetPoint(int index) const { return mPoints.At(index); }
    const DynamicArray<Vector2>& GetPoints() const { return mPoints; }
    void SetPoint(int index, const Vector2& point);
    void AddPoint(const Vector2& point);
    // The points' storage grows by this many at a time (one by default): a line that is built point
    // by point sets it to the points it usually ends with.
    void SetPointGrowth(int points) { mPoints.SetGrowBy(points); }
    // Makes room for count points; the points and the size stay.
    void ReservePoints(int count) { mPoints.Reserve(count); }
    // Replaces the points; the caller recomputes.
    void SetPoints(const DynamicArray<Vector2>& points);
    // Exchanges the points, with their storage and growth step, with the array; the caller
    // recomputes. A line built point by point so takes the storage of one that is done with it.
    void SwapPoints(DynamicArray<Vector2>& points);
    // Moves the points from index on up by one; index is kept within 0 and the point count.
    void InsertPoint(int index, const Vector2& point);
    void Clear();
    void Reverse();
    // Reverses the ring unless it runs counter-clockwise; rings of fewer than 4 points are kept.
    void EnsureWinding();
    bool IsCounterClockwise() const;
    // From the last point down to the third, drops points within 0.0001 of their predecessor.
    void RemoveDuplicatePoints();

    // Derived data.
    void Recompute();
    void ComputeBounds();
    void ComputeConvexHull();
    void ComputeLength();
    const Vector2& GetMin() const { return mMin; }
    const Vector2& GetMax() const { return mMax; }
    float GetLength() const { return mLength; }
    const DynamicArray<int>& GetHull() const { return mHull; }
    bool IsConvex() const { return mHull.GetSize() == mPoints.GetSize(); }

    // Queries.
    bool BoundsContain(const Vector2& p) const;
    bool HullContains(const Vector2& p) const;
    bool ContainsPoint(const Vector2& p) const;
    // Nearest crossing of a-b with an edge: t along a-b (1.1 when none), the edge index and the
    // crossing point. Collinear overlaps do not count.
    bool IntersectSegment(const Vector2& a, const Vector2& b, float& t, int& edge, Vector2& point) const;
    // A crossing counts only away from the ends of a-b, by one over the edge's length.
    bool IsCrossedBySegment(const Vector2& a, const Vector2& b) const;
    // True when no edge can meet a-b: the segment's extent, taken as the edge test takes it,
    // misses a box around every point the polygon has held since its last reset.
    bool EdgeBoxMisses(const Vector2& a, const Vector2& b) const;
    bool PointsInward(int corner, const Vector2& direction) const;
    // Corner moved along the bisector of its edge normals: inward for a region, outward else.
    void GetOffsetVertex(int corner, float distance, Vector2& point) const;

    // Region flag and level value share one float: regions hold 1, holes and plain outlines 0,
    // and a swamp outline its surface height.
    float GetLevel() const { return mLevel; }
    void SetLevel(float level)
    {
        mLevel = level;
        Changed();
    }
    int GetRegionFlag() const { return mLevel > 0.0f ? 1 : 0; }
    void SetRegionFlag(int flag) { SetLevel(flag != 0 ? 1.0f : 0.0f); }

    // Holes: indices of polygons of the owning set lying wholly inside this one.
    const DynamicArray<int>& GetHoles() const { return mHoles; }
    int GetHoleCount() const { return mHoles.GetSize(); }
    int GetHole(int k) const { return mHoles.At(k); }
    void ClearHoles()
    {
        mHoles.RemoveAll();
        Changed();
    }
    bool HasHole(int index) const;
    // True, recording index as a hole, when every point of other lies inside; true when none
    // does; false on a partial overlap.
    bool AddIfContained(int index, const Polygon& other);

    float GetCostFactor() const { return mCostFactor; }
    void SetCostFactor(float factor)
    {
        mCostFactor = factor;
        Changed();
    }

    // Every change of the points, holes, level, cost or derived data gives the polygon a stamp
    // that no polygon had before; a copy takes its source's. Equal stamps so mean equal contents,
    // which lets an index built from a polygon tell whether it still describes it.
    uint64_t GetStamp() const { return mStamp; }
    // Marks a polygon that an index was built from. From then on every change of it, or of a
    // polygon assigned from or to it, also moves IndexedChangeCount on, so that an index sees
    // in one read that none of its polygons can have changed.
    void MarkIndexed() { mIndexed = true; }
    static uint64_t IndexedChangeCount();

    // Corner graph of a region.
    int GetNodeCount() const { return mNodeCount; }
    PathNode* GetNodes() { return mNodes.get(); }
    const PathNode* GetNodes() const { return mNodes.get(); }
    PathGraph* GetGraph() { return mGraph.get(); }
    const PathGraph* GetGraph() const { return mGraph.get(); }
    // Replaces the records by count unset ones (a search graph over them from 3 on).
    bool CreateNodes(int count);
    void ClearRecords();

    // Stream forms. A reader that fails logs why and leaves the polygon as it was.
    bool ReadBinary(std::istream& in);
    void WriteBinary(std::ostream& out) const;
    bool ReadText(std::istream& in);
    void WriteText(std::ostream& out) const;

private:
    bool AttachNodes(std::unique_ptr<PathNode[]> nodes, int count);
    void CopyRecordsFrom(const Polygon& other);
    void ResetEdgeBox();
    void GrowEdgeBox(const Vector2& point);
    void Changed();

    DynamicArray<Vector2> mPoints;
    DynamicArray<int> mHull;
    float mLevel = 0.0f;
    DynamicArray<int> mHoles;
    Vector2 mMin;
    Vector2 mMax;
    // The edge box: kept current by every change of the points (unlike the bounds, which the
    // caller recomputes), growing as points come and reset when all are replaced. A point that
    // is not a number leaves it unusable until then.
    Vector2 mEdgeMin;
    Vector2 mEdgeMax;
    bool mEdgeBoxUsable = true;
    float mLength = 0.0f;
    float mCostFactor = 0.0f;
    std::unique_ptr<PathGraph> mGraph;
    int mNodeCount = 0;
    std::unique_ptr<PathNode[]> mNodes;
    uint64_t mStamp = 0;
    bool mIndexed = false;
};

bool ReadBinary(std::istream& in, Polygon& polygon);
void WriteBinary(std::ostream& out, const Polygon& polygon);
std::istream& operator>>(std::istream& in, Polygon& polygon);
std::ostream& operator<<(std::ostream& out, const Polygon& polygon);
