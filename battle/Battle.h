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

// Makes this the battle the program runs: the accessors of world/GameServices.h read its parts;
// the program's own parts stay as installed.
void UseBattle(Battle& battle);
