// TreadMark: marks that tracks leave on the ground; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/VisibleObject.h"

class TreadMark : public VisibleObject {
public:
    TreadMark() = default;
    GameObject* Clone() const override { return new (std::nothrow) TreadMark(*this); }
};
