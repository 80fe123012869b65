// KeyRegion: a polygonal scenario marker of the position and five points.
#pragma once

#include <new>

#include "core/Polygon.h"
#include "objects/GameObject.h"

class KeyRegion : public GameObject {
public:
    KeyRegion() { mKindBits |= kKindKeyRegion; }
    GameObject* Clone() const override { return new (std::nothrow) KeyRegion(*this); }
    using GameObject::LoadFromKAZ;
    bool LoadFromKAZ(std::istream& in) override;
    bool Contains(const Vector2& point) const { return mRegion.GetPointCount() >= 4 && mRegion.ContainsPoint(point); }

    Polygon mRegion;
};
