// Bridge: a span that platoons cross and bridge layers lay and lift; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/PhysicalObject.h"

class Bridge : public PhysicalObject {
public:
    Bridge() { mKindBits |= kKindBridge; }
    GameObject* Clone() const override { return new (std::nothrow) Bridge(*this); }
};
