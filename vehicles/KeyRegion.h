// KeyRegion: a polygonal scenario marker; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/GameObject.h"

class KeyRegion : public GameObject {
public:
    KeyRegion() { mKindBits |= kKindKeyRegion; }
    GameObject* Clone() const override { return new (std::nothrow) KeyRegion(*this); }
};
