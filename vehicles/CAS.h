// CAS: close air support strikes; so far its place in the class tree and the sorties that a
// force's multiplayer set-up buys and sells.
#pragma once

#include <cstdint>
#include <new>

#include "objects/GameObject.h"

class CAS : public GameObject {
public:
    CAS() { mKindBits |= kKindCAS; }
    GameObject* Clone() const override { return new (std::nothrow) CAS(*this); }

    // Strikes this object can still fly.
    int32_t mSortiesLeft = 0;
    // Set-up points one wave of sorties costs.
    int32_t mCost = 0;
};
