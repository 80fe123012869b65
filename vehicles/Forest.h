// Forest: a wooded area of the map; so far only its place in the class tree.
#pragma once

#include <new>

#include "objects/VisibleObject.h"

class Forest : public VisibleObject {
public:
    Forest() { mKindBits |= kKindForest; }
    GameObject* Clone() const override { return new (std::nothrow) Forest(*this); }
};
