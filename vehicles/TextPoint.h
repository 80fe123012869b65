// TextPoint: a scenario point with a text; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/KeyPoint.h"

class TextPoint : public KeyPoint {
public:
    TextPoint() { mKindBits |= kKindTextPoint; }
    GameObject* Clone() const override { return new (std::nothrow) TextPoint(*this); }
};
