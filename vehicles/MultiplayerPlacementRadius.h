// MultiplayerPlacementRadius: a circle where a force may set up in a network game; so far only its place in the class tree.
#pragma once

#include <new>

#include "vehicles/KeyRadius.h"

class MultiplayerPlacementRadius : public KeyRadius {
public:
    MultiplayerPlacementRadius() { mKindBits |= kKindMultiplayerPlacementRadius; }
    GameObject* Clone() const override { return new (std::nothrow) MultiplayerPlacementRadius(*this); }
};
