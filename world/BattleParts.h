// One battle's parts as the simulation reaches them: the terrain, the viewpoint, the clock, the
// object manager, the arbiter, the rules engine, the network node and the battle's random
// numbers. battle/Battle derives from it and makes and drops the parts as the mission flow goes;
// the parts are declared here, below every folder of the simulation, so that an object reaches
// the battle it was made for without knowing the folder that holds it.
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
struct Vector3;

class BattleParts {
public:
    BattleParts(const BattleParts&) = delete;
    BattleParts& operator=(const BattleParts&) = delete;

    // Each part; null while it is not made.
    ObjectManager* Objects() const { return mObjectManager.get(); }
    RulesEngine* Rules() const { return mRulesEngine.get(); }
    TerrainEngine* Terrain() const { return mTerrain.get(); }
    Arbiter* GetArbiter() const { return mArbiter.get(); }
    Clock* GetClock() const { return mClock.get(); }
    NetworkNode* Network() const { return mNetworkNode.get(); }
    Observer* GetObserver() const { return mObserver; }

    // The battle's random numbers; the process's own before the battle makes them.
    LaggedFibonacciRandom& Random() const;
    // Seconds of the battle's time; 0 before the clock is made.
    float Time() const;
    // The terrain's surface height under the point; 0 without terrain.
    float SurfaceHeight(const Vector3& point) const;
    // A viewpoint that goes stops being the battle's.
    void ForgetObserver(const Observer* observer)
    {
        if (mObserver == observer)
            mObserver = nullptr;
    }

    std::unique_ptr<TerrainEngine> mTerrain;
    // The object manager owns it; cleared before the manager goes and by its destructor.
    Observer* mObserver = nullptr;
    std::unique_ptr<Clock> mClock;
    std::unique_ptr<ObjectManager> mObjectManager;
    std::unique_ptr<Arbiter> mArbiter;
    std::unique_ptr<RulesEngine> mRulesEngine;
    std::unique_ptr<NetworkNode> mNetworkNode;
    std::unique_ptr<LaggedFibonacciRandom> mRandom;

protected:
    // Made and dropped only as a Battle (battle/Battle.cpp, where every part is whole).
    BattleParts();
    BattleParts(BattleParts&&) noexcept;
    BattleParts& operator=(BattleParts&&) noexcept;
    ~BattleParts();
};
