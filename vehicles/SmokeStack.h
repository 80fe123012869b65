// SmokeStack: rising smoke; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/SpecialFX.h"

class SmokeStack : public SpecialFX {
public:
    SmokeStack() = default;
    GameObject* Clone() const override { return new (std::nothrow) SmokeStack(*this); }
};
