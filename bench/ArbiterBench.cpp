// The arbiter's sight test among the physical objects of a busy map.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/GameApp.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "world/TerrainEngine.h"

namespace {

constexpr int kObjects = 2000;

// kObjects vehicles on a 2000-unit square of a flat 2048-unit map, every one a possible blocker.
class SightWorld {
public:
    SightWorld()
    {
        mOldExtent = WorldExtent;
        WorldExtent = 2048;
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
        for (int i = 0; i < kObjects; ++i) {
            auto* actor = new Actor;
            actor->mId = ObjectId(i + 1);
            actor->mPosition = Vector3(float(i % 45) * 44.0f + 10.0f, float(i / 45) * 44.0f + 10.0f, 0.0f);
            actor->Register();
            mActors.push_back(actor);
        }
    }
    ~SightWorld()
    {
        gGameApp.mBattle.mArbiter.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mBattle.mRulesEngine.reset();
        WorldExtent = mOldExtent;
    }

    std::vector<Actor*> mActors;
    uint32_t mOldExtent = 0;
};

// One viewer looking at each of the others in turn: near and far, clear and blocked lines.
void ArbiterHasLineOfSight(benchmark::State& state)
{
    SightWorld world;
    const Arbiter& arbiter = *gGameApp.mBattle.mArbiter;
    const Actor* viewer = world.mActors[kObjects / 2 + 22];
    size_t next = 0;
    int64_t seen = 0;
    for (auto _ : state) {
        seen += arbiter.HasLineOfSight(viewer, world.mActors[next]->mId) ? 1 : 0;
        next = (next + 7) % world.mActors.size();
    }
    state.counters["seen"] = benchmark::Counter(double(seen) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ArbiterHasLineOfSight)->Unit(benchmark::kMicrosecond);

} // namespace
