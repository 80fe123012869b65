// Swamp: a swamp area of the map; its outline shapes the terrain's ground queries.
#pragma once

#include <new>

#include "core/Polygon.h"
#include "objects/GameObject.h"

class Swamp : public GameObject {
public:
    Swamp() { mKindBits |= kKindSwamp; }
    Swamp(const Swamp& other) : GameObject(other), mOutline(other.mOutline) {}
    // Leaves the terrain's swamp list (its entry emptied in place).
    ~Swamp() override;
    GameObject* Clone() const override { return new (std::nothrow) Swamp(*this); }
    // Joins the terrain's swamp list once the terrain exists (message 12 comes after its load).
    void ReadResources(std::istream* file) override;

    bool ContainsPoint(const Vector2& point) const { return mOutline.GetPointCount() >= 3 && mOutline.ContainsPoint(point); }

    Polygon mOutline;
};
