// The game session a battle benchmark runs in, and the one-box kit its vehicles share.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/Clock.h"
#include "core/Random.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "world/TerrainEngine.h"

// Loads a kit of one 6 x 3 x 2 box named "Hull" under the given kit name.
inline void LoadHullKit(ModelKitManager& kits, ModelKit& kit, const char* name)
{
    kitwriter::Kit description;
    description.materials.push_back(kitwriter::Material());
    description.meshes.push_back(kitwriter::BoxMesh("Hull", {0, 0, 1.0f}, {6, 3, 2}, 1, 1));
    description.hierarchy = {{"Hull", "*"}};
    const std::vector<uint8_t> bytes = kitwriter::Write(description);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    kits.LoadKitStream(kit, in, name, 0, 0);
}

// A seeded generator, single-player rules, an object manager, an arbiter and a clock; the terrain
// and the world's extent are the caller's to set. All of it, and the extent, go with the session.
class BenchSession {
public:
    BenchSession(uint32_t seed, int32_t localForce)
    {
        mOldExtent = WorldExtent;
        gGameApp.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(seed);
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mRulesEngine->mGameType = RulesEngine::kSinglePlayer;
        gGameApp.mBattle.mRulesEngine->mLocalForce = localForce;
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
        gGameApp.mBattle.mClock = std::make_unique<Clock>();
    }
    ~BenchSession()
    {
        gGameApp.mBattle.mArbiter.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mBattle.mClock.reset();
        gGameApp.mBattle.mRulesEngine.reset();
        gGameApp.mBattle.mRandom.reset();
        WorldExtent = mOldExtent;
    }
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // A force of the rules at the given index, on the team of that index.
    static Force& AddForce(int index, bool computer, int32_t faction)
    {
        auto force = std::make_unique<Force>("Force", index, computer);
        force->SetIndex(index);
        force->mFaction = faction;
        force->mTeam = index;
        Force& added = *force;
        gGameApp.mBattle.mRulesEngine->mForces[size_t(index)] = std::move(force);
        return added;
    }

private:
    uint32_t mOldExtent = 0;
};
