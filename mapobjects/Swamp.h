// Swamp: a swamp area of the map; its outline shapes the terrain's ground queries.
#pragma once

#include <new>

#include "core/Polygon.h"
#include "objects/GameObject.h"
#include "world/GroundFeature.h"

class Swamp : public GameObject, public GroundFeature {
public:
    // The outline has a point at least this often along its boundary.
    static constexpr float kPointSpacing = 100.0f;

    Swamp() { mKindBits |= kKindSwamp; }
    Swamp(const Swamp& other) : GameObject(other), mOutline(other.mOutline) {}
    // Leaves the terrain's swamp list (its entry emptied in place).
    ~Swamp() override;
    GameObject* Clone() const override { return new (std::nothrow) Swamp(*this); }
    // Enters the terrain's swamp list (once, however often resources are read).
    void ReadResources(std::istream* file) override;
    using GameObject::LoadFromKAZ;
    bool LoadFromKAZ(std::istream& in) override;

    bool ContainsPoint(const Vector2& point) const
    {
        return mOutline.GetPointCount() >= 3 && mOutline.ContainsPoint(point);
    }
    bool Covers(const Vector2& point) const override { return ContainsPoint(point); }
    // The surface level of the record.
    float GetLevel() const { return mOutline.GetLevel(); }

    // Closed, in world coordinates; its level value holds the record's level.
    Polygon mOutline;
};
