// EdgeGrid: the edges of a region and its holes sorted into a uniform grid of cells, so that a
// segment test looks only at the edges near the segment, and the holes' bounds, so that a point
// test looks only at the holes whose bounds hold the point.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Vector2.h"

class Polygon;

// Parameter along a-b of its crossing with the line through q0-q1; false for parallel lines.
inline bool CrossingParameter(const Vector2& a, const Vector2& b, const Vector2& q0, const Vector2& q1, float& t)
{
    const Vector2 edge = q1 - q0;
    const float den = (b - a).Cross(edge);
    if (den == 0.0f)
        return false;
    t = (q0 - a).Cross(edge) / den;
    return true;
}

// The answers are those of asking every edge of the rings in turn (Polygon::IntersectSegment
// and Polygon::IsCrossedBySegment), bit for bit: each edge met is tested by the same code, and
// the grid only leaves out edges that provably fail that test or lose to the answer.
//
// Why that holds. An edge that passes the crossing test and is not nearly parallel to the
// segment (the sine of the angle between them at least kParallelSine) has a point within
// Reach() of the segment's point at the crossing parameter the test computed: the rounding of
// the test's cross products moves that point by far less. A segment test so visits every cell
// within Reach() of the segment, band by band along its longer axis, and the nearest crossing
// stops once the best parameter found lies before every point of the bands still to come.
// Edges nearly parallel to a segment can be met anywhere along it, rounding aside, so they are
// kept in lists by direction and the lists near the segment's direction are asked in full.
// Edges that run exactly along an axis meet no segment exactly along the same axis (the cross
// product is then zero), so those lists are asked only when the segment is off the axis.
class EdgeGrid {
public:
    struct Ring {
        int index = -1;
        const Polygon* polygon = nullptr;
    };

    // Builds the grid of the rings' edges, the first ring listed winning ties; false, leaving
    // the grid empty, when a point is not finite or very large, or the edges would fill more
    // cells than the grid is worth.
    bool Build(const std::vector<Ring>& rings);
    bool IsBuilt() const { return mBuilt; }

    // Each query returns false when the grid cannot answer for this segment (an end not finite,
    // or the segment far larger than the cells); the caller then asks the rings themselves.
    // The nearest crossing, as ContainmentInfo::IntersectSegment: outputs are set on a hit only.
    bool FirstCrossing(const Vector2& a, const Vector2& b, bool& hit, int& polygon, int& edge, Vector2& point) const;
    // Whether an edge of a ring other than skipA and skipB crosses a-b away from its ends, as
    // Polygon::IsCrossedBySegment counts a crossing.
    bool AnyCrossing(const Vector2& a, const Vector2& b, int skipA, int skipB, bool& crossed) const;

    // The first hole (a ring after the first, in list order) that accepts p among those whose
    // bounds hold it; -1 when none does. Polygon::ContainsPoint holds no point outside the
    // bounds, so a containment test accepts no other hole. False when the grid keeps no index
    // of the holes' bounds (one spans too many cells).
    template <typename Accepts>
    bool FirstHoleAt(const Vector2& p, Accepts accepts, int& hole) const
    {
        if (mHoleCellStart.empty())
            return false;
        const size_t cell = size_t(CellOf(1, p.y)) * size_t(mCount[0]) + size_t(CellOf(0, p.x));
        hole = -1;
        for (uint32_t k = mHoleCellStart[cell]; k < mHoleCellStart[cell + 1]; ++k) {
            if (accepts(mHoleCellHoles[k])) {
                hole = mHoleCellHoles[k];
                break;
            }
        }
        return true;
    }

    // The stamps of the rings at build time, and the set's size then.
    struct Source {
        int index = -1;
        uint64_t stamp = 0;
    };
    const std::vector<Source>& GetSources() const { return mSources; }

    // The last Polygon::IndexedChangeCount at which the sources were found unchanged.
    uint64_t GetCheckedAt() const { return mCheckedAt.value.load(std::memory_order_relaxed); }
    void SetCheckedAt(uint64_t count) const { mCheckedAt.value.store(count, std::memory_order_relaxed); }

    static constexpr float kParallelSine = 1.0f / 32.0f;

private:
    struct Edge {
        Vector2 q0;
        Vector2 q1;
        int polygon;
        int edge;
    };
    // Direction lists: kAngleLists by angle, then edges exactly along x, then exactly along y.
    static constexpr int kAngleLists = 64;
    static constexpr int kAlongX = kAngleLists;
    static constexpr int kAlongY = kAngleLists + 1;
    static constexpr int kLists = kAngleLists + 2;

    // Checks and shared values of a query.
    struct Query {
        float reach = 0.0f;
        uint64_t lists = 0;
        bool alongX = false;
        bool alongY = false;
    };
    bool Prepare(const Vector2& a, const Vector2& b, Query& query) const;
    int CellOf(int axis, float value) const;
    // Calls visit(cell) for every cell within reach of a-b, band by band along the longer axis,
    // and between bands bandDone(parameter along a-b before which no point of the bands left
    // lies, less reach); either returning true stops the walk, and the walk then returns true.
    template <typename Visit, typename BandDone>
    bool Walk(const Vector2& a, const Vector2& b, float reach, Visit visit, BandDone bandDone) const;
    template <typename Visit>
    bool VisitParallel(const Query& query, Visit visit) const;
    void BuildHoleCells(const std::vector<const Polygon*>& holes, const std::vector<int>& indices);

    bool mBuilt = false;
    std::vector<Edge> mEdges;
    std::vector<uint32_t> mCellStart;
    std::vector<uint32_t> mCellEdges;
    std::vector<uint32_t> mListStart;
    std::vector<uint32_t> mListEdges;
    // The holes whose bounds meet each cell, in list order.
    std::vector<uint32_t> mHoleCellStart;
    std::vector<int> mHoleCellHoles;
    float mOrigin[2] = {0.0f, 0.0f};
    float mEnd[2] = {0.0f, 0.0f};
    int mCount[2] = {0, 0};
    float mCell = 1.0f;
    float mInverse = 1.0f;
    // The largest coordinate magnitude, and the largest extent of an edge along an axis.
    float mScale = 0.0f;
    float mLongest = 0.0f;
    std::vector<Source> mSources;

    // Copies of the grid start from the source's check.
    struct CheckedAt {
        CheckedAt() = default;
        CheckedAt(const CheckedAt& other) : value(other.value.load(std::memory_order_relaxed)) {}
        CheckedAt& operator=(const CheckedAt& other)
        {
            value.store(other.value.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
        std::atomic<uint64_t> value{~uint64_t(0)};
    };
    mutable CheckedAt mCheckedAt;
};
