// SpecialFX: the base of the short-lived visual effects; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/VisibleObject.h"

class SpecialFX : public VisibleObject {
public:
    SpecialFX() { mKindBits |= kKindSpecialFX; }
    GameObject* Clone() const override { return new (std::nothrow) SpecialFX(*this); }
};
