// Tracked: tracked vehicles; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/Actor.h"

class Tracked : public Actor {
public:
    Tracked() { mKindBits |= kKindTracked; }
    GameObject* Clone() const override { return new (std::nothrow) Tracked(*this); }
};
