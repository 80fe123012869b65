// Bridgelayer: the tracked vehicle that lays and lifts bridges; so far its place in the class tree
// and whether it carries its bridge.
#pragma once

#include <new>

#include "vehicles/Tracked.h"

class Bridgelayer : public Tracked {
public:
    Bridgelayer() { mKindBits |= kKindBridgelayer; }
    GameObject* Clone() const override { return new (std::nothrow) Bridgelayer(*this); }

    // Set while the bridge rides on the vehicle (it can be laid), clear once laid (it can be lifted).
    bool mCarryingBridge = true;
};
