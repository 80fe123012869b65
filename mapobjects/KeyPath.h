// KeyPath: a scenario path of up to five points, with a link the scripts interpret.
#pragma once

#include <array>
#include <new>

#include "core/Vector2.h"
#include "objects/GameObject.h"

class KeyPath : public GameObject {
public:
    static constexpr int kPointCount = 5;

    KeyPath() { mKindBits |= kKindKeyPath; }
    GameObject* Clone() const override { return new (std::nothrow) KeyPath(*this); }
    using GameObject::LoadFromKAZ;
    bool LoadFromKAZ(std::istream& in) override;
    // A point whose x is -1 is not in use.
    bool IsPointUsed(int index) const { return index >= 0 && index < kPointCount && mPoints[size_t(index)].x != -1.0f; }

    std::array<Vector2, kPointCount> mPoints{
        {{-1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, -1.0f}}};
    int32_t mLink = -1;
};
