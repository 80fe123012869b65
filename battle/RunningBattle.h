// The battle the program runs, as the shell, the tests and the benches read it: each of its parts
// by name. The simulation's own folders never read it this way: an object reaches the battle it
// belongs to (GameObject::GetBattle), a battle's part the battle it was made for; this header sits
// at the top of the simulation, so none of the folders below may include it.
#pragma once

#include <memory>

#include "world/BattleParts.h"
#include "world/GameServices.h"

class BattleRules;
class Force;
class MessageHub;
class Router;
class Viewpoint;

// Each part; null while it is not made.
inline ObjectManager* GameObjects()
{
    return CurrentBattle().Objects();
}

inline RulesEngine* GameRules()
{
    return CurrentBattle().Rules();
}

inline TerrainEngine* GameTerrain()
{
    return CurrentBattle().Terrain();
}

inline Arbiter* GameArbiter()
{
    return CurrentBattle().GetArbiter();
}

inline Clock* GameClock()
{
    return CurrentBattle().GetClock();
}

inline NetworkNode* GameNetworkNode()
{
    return CurrentBattle().Network();
}

inline Observer* GameObserver()
{
    return CurrentBattle().GetObserver();
}

// The slots a part is made into.
inline std::unique_ptr<ObjectManager>& GameObjectsSlot()
{
    return CurrentBattle().mObjectManager;
}

inline std::unique_ptr<TerrainEngine>& GameTerrainSlot()
{
    return CurrentBattle().mTerrain;
}

inline std::unique_ptr<NetworkNode>& GameNetworkNodeSlot()
{
    return CurrentBattle().mNetworkNode;
}

inline void SetGameObserver(Observer* observer)
{
    CurrentBattle().mObserver = observer;
}

// A viewpoint that goes stops being the game's.
inline void ForgetGameObserver(const Observer* observer)
{
    CurrentBattle().ForgetObserver(observer);
}

// The game's random numbers; the process's own before the game makes them.
LaggedFibonacciRandom& GameRandom();
// Seconds of game time; 0 before the clock is made.
float GameTime();
// The terrain's surface height under the point; 0 without terrain.
float GameSurfaceHeight(const Vector3& point);

// The running battle's hub (its arbiter), rules, viewpoint, router and local force; null while
// there is none.
MessageHub* GameMessageHub();
BattleRules* GameBattleRules();
Viewpoint* GameViewpoint();
Router* SessionRouter();
Force* LocalForce();
