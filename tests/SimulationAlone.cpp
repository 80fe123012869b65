// The simulation on its own: a battle made, reached through the game's services and dropped,
// in a program that holds nothing of the shell (no application, screens or interface).
#include <cstdio>

#include "battle/Battle.h"
#include "world/GameServices.h"
#include "session/MissionFlow.h"
#include "battle/RunningBattle.h"

int main()
{
    Battle battle;
    UseBattle(battle);
    if (GameObjects() != nullptr || GameTerrain() != nullptr || GameArbiter() != nullptr) {
        std::fputs("a battle just made has parts\n", stderr);
        return 1;
    }
    if (GameMissionFlow().LoadMission("Valley.kaz")) {
        std::fputs("a program without a mission flow loaded a mission\n", stderr);
        return 1;
    }
    return 0;
}
