// R_Road: a road of the map. It attaches its ends to nearby junctions, enters the terrain's road
// list, builds its ground-hugging strip and draws it chunk by chunk.
#pragma once

#include <array>
#include <new>
#include <vector>

#include "core/String.h"
#include "core/Vector2.h"
#include "mapobjects/R_RoadGeometry.h"
#include "objects/VisibleObject.h"
#include "world/GroundFeature.h"

class Material;

class R_Road : public VisibleObject, public GroundFeature {
public:
    // Closer than this to the centre line is on the road.
    static constexpr float kNearDistance = 80.0f;
    static constexpr int kStoredPointCount = 5;
    // An end this close (squared) to a junction centre attaches to one of its sides: the first
    // point to the turned sides, the last to the unturned ones.
    static constexpr float kStartAttachSquared = 10000.0f;
    static constexpr float kEndAttachSquared = 40000.0f;
    // Side points lie this fraction of the junction's size from its centre.
    static constexpr float kSideFraction = 0.49f;
    // Chunks are tested against the view with their boxes scaled by these.
    static constexpr float kCullLow = 0.75f;
    static constexpr float kCullHigh = 1.25f;

    R_Road() { mKindBits |= kKindRoad; }
    // A copy is a new object: it attaches, registers and builds on its own.
    R_Road(const R_Road& other)
        : VisibleObject(other), mCentreLine(other.mCentreLine), mMaterialName(other.mMaterialName),
          mWidth(other.mWidth), mStoredPoints(other.mStoredPoints)
    {
    }
    // Leaves the terrain's road list (its entry emptied in place).
    ~R_Road() override;
    GameObject* Clone() const override { return new (std::nothrow) R_Road(*this); }
    void ReadResources(std::istream* file) override;
    using GameObject::LoadFromKAZ;
    bool LoadFromKAZ(std::istream& in) override;
    void Draw(int pass) override;

    // Closer than kNearDistance to a segment from the position through the stored points, up to
    // the first absent one; a road with no stored points has no segments.
    bool IsPointNear(const Vector2& point) const;
    bool Covers(const Vector2& point) const override { return IsPointNear(point); }
    // Attaches the ends to the junctions of the object manager's list.
    void AttachToJunctions();

    const RoadChunks& GetChunks() const { return mChunks; }
    float GetWidth() const { return mWidth; }
    Material* GetMaterial() const { return mMaterial; }
    const Vector2& GetStoredPoint(int index) const { return mStoredPoints[size_t(index)]; }

    // The drawn line, its ends attached to junctions; the road owns it and the terrain's road
    // graph keeps a copy.
    std::vector<Vector2> mCentreLine;

private:
    String mMaterialName;
    RoadChunks mChunks;
    float mWidth = 64.0f;
    Material* mMaterial = nullptr;
    // As read, y turned over up to the first absent pair; (-1, -1) until read.
    std::array<Vector2, kStoredPointCount> mStoredPoints{
        {{-1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, -1.0f}}};
    // Resources are read again on every reload: attaching, registering and building happen once.
    bool mBuilt = false;
};
