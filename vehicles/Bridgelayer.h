// Bridgelayer: the tracked vehicle that lays and lifts bridges; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/Tracked.h"

class Bridgelayer : public Tracked {
public:
    Bridgelayer() { mKindBits |= kKindBridgelayer; }
    GameObject* Clone() const override { return new (std::nothrow) Bridgelayer(*this); }
};
