// KeyRadius: a circular scenario marker; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/GameObject.h"

class KeyRadius : public GameObject {
public:
    KeyRadius() { mKindBits |= kKindKeyRadius; }
    GameObject* Clone() const override { return new (std::nothrow) KeyRadius(*this); }
};
