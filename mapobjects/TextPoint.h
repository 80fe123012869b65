// TextPoint: a scenario point with a text, shown as a map label.
#pragma once

#include <new>

#include "mapobjects/KeyPoint.h"

class TextPoint : public KeyPoint {
public:
    TextPoint() { mKindBits |= kKindTextPoint; }
    GameObject* Clone() const override { return new (std::nothrow) TextPoint(*this); }
    using GameObject::LoadFromKAZ;
    // The 32-byte text: it may fill the field without a NUL.
    bool LoadFromKAZ(std::istream& in) override;

    String mText;
};
