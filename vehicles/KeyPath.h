// KeyPath: a scenario path; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/GameObject.h"

class KeyPath : public GameObject {
public:
    KeyPath() { mKindBits |= kKindKeyPath; }
    GameObject* Clone() const override { return new (std::nothrow) KeyPath(*this); }
};
