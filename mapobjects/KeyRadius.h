// KeyRadius: a circular scenario marker that scripts test objects against.
#pragma once

#include <new>

#include "core/Vector2.h"
#include "objects/GameObject.h"

class KeyRadius : public GameObject {
public:
    KeyRadius() { mKindBits |= kKindKeyRadius; }
    GameObject* Clone() const override { return new (std::nothrow) KeyRadius(*this); }
    using GameObject::LoadFromKAZ;
    // A point on the circle gives the radius.
    bool LoadFromKAZ(std::istream& in) override;
    bool Contains(const Vector2& point) const
    {
        const float dx = point.x - mPosition.x;
        const float dy = point.y - mPosition.y;
        return dx * dx + dy * dy <= mRadiusSquared;
    }

    float mRadius = 1.0f;
    float mRadiusSquared = 1.0f;
};
