// One battle's parts: the objects, the rules and the forces, the arbiter with its router and
// scripts, the terrain, the clock, the battle's random numbers, the network node and the
// viewpoint. The application holds the battle it runs; each part is made and dropped as the
// mission flow goes (null while it is not made).
#pragma once

#include <memory>

class Arbiter;
class Clock;
class LaggedFibonacciRandom;
class NetworkNode;
class ObjectManager;
class Observer;
class RulesEngine;
class TerrainEngine;

class Battle {
public:
    Battle();
    Battle(Battle&&) noexcept;
    Battle& operator=(Battle&&) noexcept;
    ~Battle();

    std::unique_ptr<TerrainEngine> mTerrain;
    // The object manager owns it; cleared before the manager goes and by its destructor.
    Observer* mObserver = nullptr;
    std::unique_ptr<Clock> mClock;
    std::unique_ptr<ObjectManager> mObjectManager;
    std::unique_ptr<Arbiter> mArbiter;
    std::unique_ptr<RulesEngine> mRulesEngine;
    std::unique_ptr<NetworkNode> mNetworkNode;
    std::unique_ptr<LaggedFibonacciRandom> mRandom;

private:
    void Drop();
};

// Points the simulation's reach (GameObjects(), GameTerrain() and the rest of
// world/GameServices.h) at this battle's parts; the program's own parts stay as installed.
void UseBattle(Battle& battle);
