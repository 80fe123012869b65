// MultiplayerPlacementRadius: a circle where a force may set up in a network game.
#pragma once

#include <new>

#include "mapobjects/KeyRadius.h"

class MultiplayerPlacementRadius : public KeyRadius {
public:
    MultiplayerPlacementRadius() { mKindBits |= kKindMultiplayerPlacementRadius; }
    GameObject* Clone() const override { return new (std::nothrow) MultiplayerPlacementRadius(*this); }
    // Enters the object manager's placement list once, with the centre as it stands now.
    void Register() override;
};
