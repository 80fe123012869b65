// Bridgelayer: the tracked vehicle that lays and lifts bridges; so far its place in the class tree
// and the bridge flag its actions depend on.
#pragma once

#include <new>

#include "vehicles/Tracked.h"

class Bridgelayer : public Tracked {
public:
    Bridgelayer() { mKindBits |= kKindBridgelayer; }
    GameObject* Clone() const override { return new (std::nothrow) Bridgelayer(*this); }

    // The bridge flag: action 54 is offered while it is set, action 53 while it is clear.
    bool mCarryingBridge = true;
};
