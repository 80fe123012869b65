// Collision: the coarse bins of all objects, the strips of obstacles that movers are tested
// against each frame, the overlap tests, and the impulses that push colliding bodies apart.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/DynamicArray.h"
#include "core/Quat.h"
#include "core/Vector3.h"
#include "objects/IdHashMap.h"

class BoundingBox;
class GameObject;
class PhysicalObject;

// 64 x 64 bins of object ids by map cell (1024 units), rebuilt every few seconds.
class SpatialStrips {
public:
    static constexpr int kSide = 64;
    static constexpr float kCellSize = 1024.0f;

    // Every object of the registry, in registry order, into the bin of its cell; each bin then
    // lists its objects latest first. A map of cellsPerSide cells (0: no terrain) bins nothing
    // outside it.
    void Rebuild(IdHashMap<GameObject>& registry, int cellsPerSide);
    void Clear();
    // The bin's ids, latest registered first; empty outside the grid.
    const std::vector<ObjectId>& GetBin(int column, int row) const;
    // The cell of a coordinate on a map of cellsPerSide cells; -1 off the map, for a NaN, or
    // without a map.
    static int CellOf(float coordinate, int cellsPerSide);

private:
    std::array<std::vector<ObjectId>, kSide * kSide> mBins;
};

// Strips 256 units wide along y holding the obstacles; every mover is tested against its own
// strip and at most one neighbour.
class CollisionGrid {
public:
    static constexpr float kStripWidth = 256.0f;

    explicit CollisionGrid(float worldSize);

    // Empties the strips and marks the grid for rebuilding.
    void Clear();
    void MarkStale() { mBuilt = false; }
    // The world has been stepped on by dt since the strips were built.
    void AddStepped(float dt) { mStepped += dt; }
    bool IsBuilt() const { return mBuilt; }
    // The obstacles of the registry, in registry order, into the strips of their y.
    void Rebuild(IdHashMap<GameObject>& registry);
    // The collision pass over the movers, in list order.
    void TestMovers(float dt, const std::vector<PhysicalObject*>& movers);
    // Empties out, then appends every active obstacle within the ground radius of the point;
    // true when any was found.
    bool CollectInRadius(DynamicArray<PhysicalObject*>& out, const Vector3& point, float radius) const;
    // The first obstacle of the strips about the stretch that the mover, its position running from
    // `from` to `to` (fromAgo and toAgo seconds before now) at that world velocity, would collide
    // with: one the pass would test it against (but skip), whose box its own box meets on the way
    // and which it approaches there. share is how much of the stretch it ran until then. Null
    // when there is none.
    PhysicalObject* FirstAlong(const PhysicalObject& mover, const Vector3& from, const Vector3& to,
                               const Vector3& velocity, float fromAgo, float toAgo, ObjectId skip, float& share) const;

    int GetStripCount() const { return int(mStrips.size()); }
    const std::vector<PhysicalObject*>& GetStrip(int index) const { return mStrips[size_t(index)]; }
    float GetLastDt() const { return mLastDt; }
    // RoundToInt (y) shifted right by 8: negative for negative or unusable y.
    static int32_t StripIndex(float y);

    // Pairs tested (and near-miss tests) and those that reached the 15-axis box test.
    uint64_t mPairsTested = 0;
    uint64_t mBoxTests = 0;

private:
    void TestStrip(PhysicalObject* mover, int32_t strip);
    // The neighbouring strip the mover reaches into, or -1.
    int32_t FurtherStrip(const PhysicalObject* mover, int32_t strip) const;

    std::vector<std::vector<PhysicalObject*>> mStrips;
    // The largest bounding radius of an obstacle in the strips, for the neighbour test.
    float mLargestRadius = 0.0f;
    // The highest speed of an obstacle when the strips were built, and the time stepped since:
    // how far an obstacle may have left the strip it was binned in.
    float mFastest = 0.0f;
    float mStepped = 0.0f;
    bool mBuilt = false;
    float mLastDt = 0.0f;
};

// Collidable objects whose spheres overlap and whose boxes touch; the penetration depth.
bool ObjectsIntersect(const PhysicalObject* a, const PhysicalObject* b, float& depth);
// The same, counting the pairs that reach the box test.
bool ObjectsIntersect(const PhysicalObject* a, const PhysicalObject* b, float& depth, uint64_t& boxTests);
// Separating-axis test of two placed boxes over 15 axes; apart when any axis separates them by
// more than 0.01. depth is the smallest penetration.
bool BoxesIntersect(const BoundingBox& boxA, const Vector3& positionA, const Quat& orientationA, const Vector3& scaleA,
                    const BoundingBox& boxB, const Vector3& positionB, const Quat& orientationB, const Vector3& scaleB,
                    float& depth);
// The two bodies move towards each other at the midpoint of their positions.
bool AreApproaching(const PhysicalObject* a, const PhysicalObject* b);
// The same with a at that place and that world velocity (its spin its own).
bool AreApproaching(const PhysicalObject* a, const Vector3& positionA, const Vector3& velocityA,
                    const PhysicalObject* b);
// Whether the stretch from a to b, both in the body's frame, meets its box (scaled per axis and
// grown by grow on each side), bounds included; enter is how much of the stretch lies before it.
bool StretchMeetsBox(const PhysicalObject& body, const Vector3& a, const Vector3& b, const Vector3& grow, float& enter);

// The inverse of a mass that is positive and finite; 0 (immovable) for any other.
float InverseMass(float mass);
// The response of a colliding pair (a is the mover): impulses, separation and message 10 to both.
void CollisionResponse(PhysicalObject* a, PhysicalObject* b, float depth);
// The impulse of a pair in world axes (every output starts at zero); false when nothing changes.
bool ComputeContactImpulse(PhysicalObject* a, Vector3& velocityA, Vector3& spinA, PhysicalObject* b, Vector3& velocityB,
                           Vector3& spinB, float depth);
// The impulse against the ground at the contact point; false when the body leaves the ground.
bool ComputeGroundImpulse(PhysicalObject* object, const Vector3& point, float depth, Vector3& velocity, Vector3& spin);
// The ground test and response of a mover; message 10 from no object.
void GroundContact(PhysicalObject* object);
