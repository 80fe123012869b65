// Bridge: a span that carries ground traffic between two land polygons of the terrain; map
// bridges find their ends, segmented bridges are laid and lifted by bridge layers, and a
// destroyed bridge destroys its traffic.
#pragma once

#include <array>
#include <cstdint>
#include <new>

#include "core/Polygon.h"
#include "core/RBTree.h"
#include "core/Vector2.h"
#include "objects/PhysicalObject.h"
#include "world/BridgeCrossing.h"

class Bridge : public PhysicalObject, public BridgeCrossing {
public:
    // Damage sent to each vehicle on a destroyed bridge.
    static constexpr uint32_t kTrafficDamage = 50000;
    // The search for land from the middle, then the step beyond it.
    static constexpr int kSearchSteps = 125;
    static constexpr float kEndBeyond = 10.0f;
    // A segmented span grows by a leaf every so often.
    static constexpr float kSpanStep = 10.0f;
    static constexpr float kSpanStepTime = 0.2f;
    // Leaves drawn for one span at most.
    static constexpr int32_t kMaxLeaves = 1000;

    // The region polygons by the terrain's own keys; each entry owned by the bridge. The path
    // planner keeps its routes from this bridge's ends here (StorePath).
    using RegionMap = RBTree<int32_t, Polygon*>;

    Bridge();
    // The settings without the ends, the centre, lifting and the regions.
    Bridge(const Bridge& other);
    // Deletes the regions and leaves the terrain's bridge list.
    ~Bridge() override;

    GameObject* Clone() const override { return new (std::nothrow) Bridge(*this); }
    void ReadResources(std::istream* file) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;
    bool LoadFromKAZ(std::istream& in) override;
    void Draw(int pass) override;
    void Update(float dt) override;
    void Animate(float dt) override;

    // On the span: within the circle and inside the box turned by the heading (bounds included).
    bool CoversPoint(float x, float y) const override;
    // Finds the ends, the centre and the end polygons and joins the terrain when both ends lie on land.
    void PlaceOnTerrain();
    // The nearest point of the span box's outline (its sides shortened by 1 at each corner) to
    // the ground point, lifted onto the deck plane. With an inset, the outline of the box shrunk
    // by that much on every side: a point the box is sure to cover.
    void ClosestEdgePoint(const Vector2& point, Vector3& out, float inset = 0.0f) const;
    // The height of the deck's plane over the ground point.
    float DeckHeightAt(float x, float y) const;
    // Off the span box to one side of it, level with some part of the span: beside the deck
    // rather than beyond one of its ends.
    bool LiesBesideSpan(float x, float y) const;
    // Damage and a collision from the bridge to every ground vehicle on the deck, and to the
    // crossing platoon's vehicles behind the first one on it.
    void DestroyTraffic();
    // Takes the region (owned from then on) under the key; false, and the polygon deleted, when
    // the key is taken.
    bool InsertRegion(int32_t key, Polygon* polygon);
    void ClearRegions();
    const RegionMap& GetRegions() const { return mRegions; }
    // The planner's path store: a copy of the route under the key, replacing one stored before.
    void StorePath(int32_t key, const Polygon& path) override;
    // The route under the key, or null.
    const Polygon* FindStoredPath(int32_t key) const override;
    // False when nothing was stored under the key.
    bool ErasePath(int32_t key) override;
    // The planner's view of the ends.
    Bridge* GetBridge() override { return this; }
    const Vector2& GetEnd(int end) const override { return end == 0 ? mEndA : mEndB; }
    int32_t GetEndRegion(int end) const override { return end == 0 ? mPolygonA : mPolygonB; }

    // Laid and standing: active and not lifted.
    bool IsDeployed() const { return mActive && !mLifting; }
    // The platoon holding the crossing, or kNoObjectId while the bridge is free.
    ObjectId GetReservation() const { return mCrossingPlatoon; }
    void SetReservation(ObjectId platoon) { mCrossingPlatoon = platoon; }
    void ReleaseReservation(uint32_t platoon) override
    {
        if (mCrossingPlatoon == platoon)
            mCrossingPlatoon = kNoObjectId;
    }
    // The deck's plane: the position and the orientation's up.
    void GetDeck(Vector3& origin, Vector3& normal) const override;
    // Force numbers 1 to 4; any other is known to nobody.
    bool IsKnownTo(int32_t force) const override
    {
        return force >= 1 && force <= 4 && mKnownToForce[size_t(force - 1)] != 0;
    }
    // Sets or clears the force's usability; any force outside 1 to 4 changes nothing.
    void SetKnownTo(int32_t force, bool known)
    {
        if (force >= 1 && force <= 4)
            mKnownToForce[size_t(force - 1)] = known ? 1 : 0;
    }
    // The span box's ground rectangle in the bridge frame, once placed.
    bool HasFootprint() const { return mPlaced; }
    void GetFootprint(float& x0, float& y0, float& x1, float& y1) const
    {
        x0 = mBoxMin.x;
        y0 = mBoxMin.y;
        x1 = mBoxMax.x;
        y1 = mBoxMax.y;
    }
    // Leaves a span of that length draws past the first one at x0; 0 for a scale that is not
    // positive and finite, at most kMaxLeaves.
    static int32_t LeafCount(float spanLength, float scaleX, float x0);

    Vector2 mEndA;
    Vector2 mEndB;
    Vector2 mCentre;
    float mRadiusSquared = 0.0f;
    int32_t mPolygonA = -1;
    int32_t mPolygonB = -1;
    ObjectId mCrossingPlatoon = kNoObjectId;
    std::array<uint8_t, 4> mKnownToForce{};
    bool mSegmented = false;
    float mSine = 0.0f;
    float mCosine = 1.0f;
    float mStepTimer = 0.0f;
    float mSpanLength = 0.0f;
    float mTargetLength = 1.0f;
    bool mLifting = false;

private:
    bool IsLaidByVehicle() const;
    void Lift();
    void SetSpan(const MessageArg& length);
    bool ReadRegionsBinary(std::istream& in, RegionMap& out) const;
    bool ReadRegionsText(std::istream& in, RegionMap& out) const;
    void TakeRegions(RegionMap& from);
    void ApplyRecord(uint32_t unitId, const uint8_t (&known)[4], const Vector2& endA, const Vector2& endB,
                     int32_t polygonA, int32_t polygonB, bool segmented, RegionMap& regions, const float (&tail)[5]);

    RegionMap mRegions;
    bool mPlaced = false;
};
