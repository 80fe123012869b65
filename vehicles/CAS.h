// CAS: close air support strikes; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/GameObject.h"

class CAS : public GameObject {
public:
    CAS() { mKindBits |= kKindCAS; }
    GameObject* Clone() const override { return new (std::nothrow) CAS(*this); }
};
