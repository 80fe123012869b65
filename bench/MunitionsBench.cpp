// Munitions per frame, stepped by the object manager: 1,000 rounds counting down their flight, a
// wave of 100 rounds bursting in one frame among 500 bodies, 100 missiles guiding toward far
// points, and 200 bombs falling. Heap allocations counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <type_traits>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "bench/AllocationCounter.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/DebugLog.h"
#include "effects/MissileTrail.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Router.h"
#include "session/RulesEngine.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "vehicles/Bomb.h"
#include "vehicles/Missile.h"
#include "vehicles/Projectile.h"
#include "world/TerrainEngine.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;

// A world of flat ground with a router, and a small box kit for the bodies.
struct Range {
    ModelKitManager kits;
    // Objects point at this model without owning it. The destructor body drops the object manager
    // before members are destroyed, and the box goes before the kit manager declared above it.
    std::unique_ptr<ModelKit> box;
    uint32_t oldExtent = 0;

    Range()
    {
        gDebugLog.SetDebuggerOutput(false);
        oldExtent = WorldExtent;
        // Wide enough for the farthest aim point used here: a missile in the last column starts at
        // x = 4900 and aims at 64900.
        WorldExtent = 65536;
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mRulesEngine->mGameType = RulesEngine::kSinglePlayer;
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
        gGameApp.mBattle.mArbiter->SetRouter(std::make_unique<Router>());
        kitwriter::Kit kit;
        kit.materials.push_back(kitwriter::Material());
        kit.meshes = {kitwriter::BoxMesh("Hull", {0, 0, 0.5f}, {4, 2, 1}, 1, 1)};
        kit.hierarchy = {{"Hull", "*"}};
        const std::vector<uint8_t> bytes = kitwriter::Write(kit);
        box = std::make_unique<ModelKit>();
        // The same bytes are loaded once for each of the damage values 0 to 2. Every pass needs a
        // fresh stream, since loading reads the previous one through.
        for (int damage = 0; damage < 3; ++damage) {
            std::istringstream in(std::string(bytes.begin(), bytes.end()));
            kits.LoadKitStream(*box, in, "Models\\benchmunition.kit", 0, damage);
        }
    }

    ~Range()
    {
        // The arbiter with its router goes first, then the objects, and only then the terrain and
        // the rules.
        gGameApp.mBattle.mArbiter.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mBattle.mRulesEngine.reset();
        WorldExtent = oldExtent;
    }

    ObjectManager& Objects() { return *gGameApp.mBattle.mObjectManager; }

    template <typename T>
    T* Add(const Vector3& at)
    {
        // The prototype lives on the stack and dies with this call; only its clone is given an id,
        // registered and returned.
        T prototype;
        auto* object = static_cast<T*>(prototype.Clone());
        object->mId = Objects().NextObjectId(true);
        object->mPosition = at;
        // The test also holds for PhysicalObject itself, so plain bodies get the box model too.
        // They come out airborne like the rest, and a caller wanting them grounded must clear the
        // flag afterwards.
        if constexpr (std::is_base_of_v<PhysicalObject, T>) {
            object->mModel = box.get();
            object->BindModel(0, 0);
            object->mAirborne = true;
        }
        object->Register();
        return object;
    }

    Projectile* AddRound(const Vector3& at, const Vector3& aim)
    {
        // The round is already registered when its target is set, so this must happen before the
        // next update steps it.
        Projectile* round = Add<Projectile>(at);
        MessageArg point;
        point.SetVector3(aim);
        round->SetProperty(RoundSymbol::kTargetGround, point, MessageArg());
        return round;
    }
};

// Lays indices out in rows of 40. With i = 85 and step 25, column 5 and row 2 give x = 1125 and y
// = 1050.
Vector3 Spread(int i, float step, float z)
{
    return Vector3(1000.0f + float(i % 40) * step, 1000.0f + float(i / 40) * step, z);
}

void Report(benchmark::State& state, uint64_t allocations, int frames, int count, const char* perName)
{
    // The lower bound of 1 keeps the division defined when no frame ran.
    state.counters["allocations_per_frame"] = double(allocations) / double(std::max(frames, 1));
    // Rate and invert together turn the item total into time per item: 100 frames of 1,000 rounds
    // in 0.2 seconds show as 2 microseconds.
    state.counters[perName] =
        benchmark::Counter(double(frames) * double(count), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Steady frames of the object manager over count munitions, their allocations counted; the world
// must still hold the same objects afterwards.
void TimeFrames(benchmark::State& state, Range& range, int count, const char* perName, const char* lost)
{
    // One untimed update comes first, so that first-frame work is neither timed nor counted, and
    // the object count is taken after it.
    range.Objects().Update(kFrame);
    const int objects = range.Objects().GetObjectCount();
    uint64_t allocations = 0;
    int frames = 0;
    for (auto _ : state) {
        const uint64_t before = AllocationCount();
        range.Objects().Update(kFrame);
        allocations += AllocationCount() - before;
        ++frames;
    }
    // A munition that ended early would make later frames cheaper, so a changed count turns the
    // result into an error.
    if (range.Objects().GetObjectCount() != objects)
        state.SkipWithError(lost);
    Report(state, allocations, frames, count, perName);
}

// 1,000 rounds whose targets are a minute of flight away.
void MunitionsRoundsInFlight(benchmark::State& state)
{
    Range range;
    for (int i = 0; i < 1000; ++i)
        range.AddRound(Spread(i, 50.0f, 0.0f), Spread(i, 50.0f, 0.0f) + Vector3(20000.0f, 0.0f, 0.0f));
    TimeFrames(state, range, 1000, "round_step", "a round burst");
}
BENCHMARK(MunitionsRoundsInFlight)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// 100 rounds bursting in one frame over 500 bodies 25 apart: each blast finds about 50.
void MunitionsImpactWave(benchmark::State& state)
{
    Range range;
    for (int i = 0; i < 500; ++i) {
        PhysicalObject* body = range.Add<PhysicalObject>(Spread(i, 25.0f, 0.0f));
        // The largest 32-bit value lets the bodies outlast the 5,000 bursts of a run, so the
        // closing count can expect all 500.
        body->mMaxHitPoints = body->mHitPoints = 0xFFFFFFFu;
        body->mAirborne = false;
    }
    range.Objects().Update(kFrame);
    uint64_t allocations = 0;
    int frames = 0;
    for (auto _ : state) {
        // Adding the wave is kept out of the timing, and the allocation count is read only after
        // it. Each round starts at its own aim point, on every fifth body from 0 to 495, so it has
        // no distance to fly.
        state.PauseTiming();
        for (int i = 0; i < 100; ++i)
            range.AddRound(Spread(i * 5, 25.0f, 0.0f), Spread(i * 5, 25.0f, 0.0f));
        state.ResumeTiming();
        const uint64_t before = AllocationCount();
        range.Objects().Update(kFrame);
        allocations += AllocationCount() - before;
        ++frames;
    }
    // Just the bodies may remain: a higher count means unburst rounds, a lower one lost bodies.
    if (range.Objects().GetObjectCount() != 500)
        state.SkipWithError("rounds were left over");
    Report(state, allocations, frames, 100, "burst");
}
BENCHMARK(MunitionsImpactWave)->Iterations(50)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// 100 missiles guiding toward points far ahead with their trails, one frame being one substep.
void MunitionsMissilesGuiding(benchmark::State& state)
{
    Range range;
    auto trail = std::make_unique<MissileTrail>();
    trail->mTemplateName = "MissileTrail";
    // The manager takes over the trail template, which is in place before any missile is added or
    // stepped.
    range.Objects().AddTemplate(std::move(trail));
    for (int i = 0; i < 100; ++i) {
        Missile* missile = range.Add<Missile>(Spread(i, 100.0f, 3000.0f));
        MessageArg point;
        // The aim lies 60,000 ahead, 2,000 to the side and 3,000 below the start, so the missiles
        // have to turn while they fly.
        point.SetVector3(Spread(i, 100.0f, 0.0f) + Vector3(60000.0f, 2000.0f, 0.0f));
        missile->SetProperty(RoundSymbol::kTargetGround, point, MessageArg());
    }
    TimeFrames(state, range, 100, "missile_step", "a missile came down");
}
BENCHMARK(MunitionsMissilesGuiding)->Iterations(60)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// 200 bombs falling from high up, noses along their paths.
void MunitionsBombsFalling(benchmark::State& state)
{
    Range range;
    for (int i = 0; i < 200; ++i) {
        Bomb* bomb = range.Add<Bomb>(Spread(i, 60.0f, 5000.0f));
        bomb->mVelocity = Vector3(80.0f, 0.0f, 0.0f);
    }
    TimeFrames(state, range, 200, "bomb_step", "a bomb came down");
}
// With the warm-up that makes 61 updates, about 2 seconds of falling from a height of 5,000.
BENCHMARK(MunitionsBombsFalling)->Iterations(60)->Repetitions(5)->Unit(benchmark::kMicrosecond);

} // namespace
