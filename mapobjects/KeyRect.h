// KeyRect: a rectangular scenario marker that scripts test objects against.
#pragma once

#include <new>

#include "core/Vector2.h"
#include "objects/GameObject.h"

class KeyRect : public GameObject {
public:
    KeyRect() { mKindBits |= kKindKeyRect; }
    GameObject* Clone() const override { return new (std::nothrow) KeyRect(*this); }
    using GameObject::LoadFromKAZ;
    // The position and the second corner, in either order.
    bool LoadFromKAZ(std::istream& in) override;
    // Bounds included; a rectangle never loaded holds no point.
    bool Contains(const Vector2& point) const
    {
        return mMinX <= point.x && point.x <= mMaxX && mMinY <= point.y && point.y <= mMaxY;
    }

    float mMinX = 100000.0f;
    float mMinY = 100000.0f;
    float mMaxX = -1.0f;
    float mMaxY = -1.0f;
};
