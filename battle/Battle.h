// One battle: it makes and drops the parts of BattleParts as the mission flow goes (null while a
// part is not made). The application holds the battle it runs.
#pragma once

#include "world/BattleParts.h"

class Battle : public BattleParts {
public:
    Battle();
    Battle(Battle&&) noexcept;
    Battle& operator=(Battle&&) noexcept;
    ~Battle();

private:
    void Drop();
};

// Makes this the battle the program runs: the simulation's reach (GameObjects(), GameTerrain()
// and the rest of world/GameServices.h) points at its parts; the program's own parts stay as
// installed.
void UseBattle(Battle& battle);
