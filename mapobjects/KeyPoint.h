// KeyPoint: a named scenario point; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/GameObject.h"

class KeyPoint : public GameObject {
public:
    KeyPoint() { mKindBits |= kKindKeyPoint; }
    GameObject* Clone() const override { return new (std::nothrow) KeyPoint(*this); }
};
