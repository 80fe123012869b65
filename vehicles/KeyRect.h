// KeyRect: a rectangular scenario marker; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/GameObject.h"

class KeyRect : public GameObject {
public:
    KeyRect() { mKindBits |= kKindKeyRect; }
    GameObject* Clone() const override { return new (std::nothrow) KeyRect(*this); }
};
