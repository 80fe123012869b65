// R_Road: a road of the map; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/VisibleObject.h"

class R_Road : public VisibleObject {
public:
    R_Road() { mKindBits |= kKindRoad; }
    GameObject* Clone() const override { return new (std::nothrow) R_Road(*this); }
};
