/*
 * Each call looks up the current battle afresh, so after UseBattle or inside a SpareBattleScope
 * the same functions answer for another battle.
 */
#include "battle/RunningBattle.h"

#include "core/Random.h"
#include "effects/Observer.h"
#include "objects/BattleRules.h"
#include "objects/MessageHub.h"
#include "objects/Viewpoint.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"

LaggedFibonacciRandom& GameRandom()
{
    // Battle::Drop destroys a battle's generator, so a kept reference can dangle.
    return CurrentBattle().Random();
}

float GameTime()
{
    return CurrentBattle().Time();
}

float GameSurfaceHeight(const Vector3& point)
{
    return CurrentBattle().SurfaceHeight(point);
}

MessageHub* GameMessageHub()
{
    return MessageHubOf(CurrentBattle());
}

BattleRules* GameBattleRules()
{
    return BattleRulesOf(CurrentBattle());
}

Viewpoint* GameViewpoint()
{
    // It goes with the objects, before the terrain.
    return ViewpointOf(CurrentBattle());
}

Router* SessionRouter()
{
    return RouterOf(CurrentBattle());
}

Force* LocalForce()
{
    return LocalForceOf(CurrentBattle());
}
