// The collision pass and the body step: movers among obstacles spread over the map and crowded
// into three strips, and the motion step of moving and resting bodies.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "bench/BenchSession.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/Random.h"
#include "objects/Collision.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "session/RulesEngine.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "world/TerrainEngine.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;
constexpr float kMapSize = 65536.0f;
constexpr float kStripWidth = 256.0f;

// An application with a manager over flat ground, and one box kit shared by every body.
class PhysicsBenchWorld {
public:
    PhysicsBenchWorld()
    {
        mOldExtent = WorldExtent;
        WorldExtent = 65536;
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        LoadHullKit(mKits, mKit, "Models\\bench.kit");
    }
    ~PhysicsBenchWorld()
    {
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mBattle.mRulesEngine.reset();
        WorldExtent = mOldExtent;
    }

    PhysicalObject* Add(const Vector3& position, uint32_t flags)
    {
        auto* body = new PhysicalObject;
        body->mId = Objects().NextObjectId(true);
        body->mPosition = position;
        body->mCollisionFlags = flags;
        body->mModel = &mKit;
        body->BindModel(0, 0);
        body->Register();
        return body;
    }
    ObjectManager& Objects() { return *gGameApp.mBattle.mObjectManager; }

    ModelKitManager mKits;
    ModelKit mKit;
    uint32_t mOldExtent = 0;
};

constexpr uint32_t kObstacle = PhysicalObject::kCollidable | PhysicalObject::kObstacle;
constexpr uint32_t kMover = kObstacle | PhysicalObject::kMover;

// 200 movers among 2,000 obstacles; crowded: every y within three strips, x over the whole map.
void CollisionPass(benchmark::State& state)
{
    const bool crowded = state.range(0) != 0;
    PhysicsBenchWorld world;
    LaggedFibonacciRandom random(7);
    const float yLow = crowded ? 20.0f * kStripWidth : 0.0f;
    const float yHigh = crowded ? 23.0f * kStripWidth : kMapSize;
    for (int i = 0; i < 2000; ++i)
        world.Add(Vector3(random.Range(0.0f, kMapSize), random.Range(yLow, yHigh), 0.0f), kObstacle);
    for (int i = 0; i < 200; ++i) {
        PhysicalObject* mover =
            world.Add(Vector3(random.Range(0.0f, kMapSize), random.Range(yLow, yHigh), 0.0f), kMover);
        mover->mVelocity = Vector3(random.Range(-20.0f, 20.0f), random.Range(-20.0f, 20.0f), 0.0f);
    }
    CollisionGrid& grid = world.Objects().GetCollisionGrid();
    grid.mPairsTested = grid.mBoxTests = 0;
    for (auto _ : state)
        world.Objects().CollisionPass(kFrame);
    const double passes = double(state.iterations());
    state.counters["pairs/pass"] = double(grid.mPairsTested) / passes;
    state.counters["box tests/pass"] = double(grid.mBoxTests) / passes;
    state.counters["box share %"] =
        grid.mPairsTested != 0 ? 100.0 * double(grid.mBoxTests) / double(grid.mPairsTested) : 0.0;
}
BENCHMARK(CollisionPass)->Arg(0)->Arg(1)->ArgNames({"crowded"})->Unit(benchmark::kMillisecond);

// One substep of 500 bodies: driving over the ground, or at rest.
void PhysicalObjectUpdate(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    PhysicsBenchWorld world;
    LaggedFibonacciRandom random(11);
    std::vector<PhysicalObject*> bodies;
    for (int i = 0; i < 500; ++i) {
        PhysicalObject* body = world.Add(Vector3(random.Range(0.0f, 4000.0f), random.Range(0.0f, 4000.0f), 0.0f), 0);
        bodies.push_back(body);
    }
    for (auto _ : state) {
        // Kept moving (the ground would stop them): the few stores count in the time.
        if (moving)
            for (PhysicalObject* body : bodies) {
                body->mAtRest = false;
                body->mVelocity = Vector3(10.0f, 2.0f, 0.0f);
                body->mAngularMomentum = Vector3(0.0f, 0.0f, 5.0f);
            }
        for (PhysicalObject* body : bodies)
            body->Update(kFrame);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(bodies.size()));
}
BENCHMARK(PhysicalObjectUpdate)->Arg(1)->Arg(0)->ArgNames({"moving"})->Unit(benchmark::kMicrosecond);

} // namespace
