// The platoon controllers' frame: 20 platoons of 5 vehicles, each with an order and 5 targets, on a
// plain frame and on the frame where every platoon scans; and the move and attack symbols.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "app/GameApp.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/Random.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "units/MoveOrder.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchSession.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "vehicles/Tracked.h"
#include "world/TerrainEngine.h"

namespace {

// Times the platoon controllers through a small battle built inside the process-wide gGameApp.
// Every benchmark constructs its own PlatoonBenchWorld, whose constructor body relies on mSession
// being up already. The frame benchmarks set the game clock and then call Frame, which updates the
// platoons one by one; the clock decides what kind of frame it is. The symbol benchmarks bypass
// Frame and send messages to the first platoon, in pairs that undo each other so that iterations
// start alike.
constexpr float kFrame = 1.0f / 30.0f;
constexpr int kPlatoons = 20;

class PlatoonBenchWorld {
public:
    PlatoonBenchWorld()
    {
        WorldExtent = 65536;
        for (int index : {0, 1})
            BenchSession::AddForce(index, index == 1, index + 1);
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        LoadHullKit(mKits, mKit, "Models\\platoonbench.kit");

        for (int p = 0; p < kPlatoons; ++p) {
            // Platoons stand 300 apart, from x = 2000 to 7700, and each spreads its vehicles 10
            // apart, so the groups do not overlap.
            const Vector3 at(2000.0f + 300.0f * float(p), 2000.0f, 0.0f);
            auto* platoon = new Unit;
            platoon->mId = Objects().NextObjectId(true);
            platoon->mPosition = at;
            platoon->Register();
            // The controller has to exist before the targets and the order below, as
            // GetController() is dereferenced directly.
            platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
            for (int v = 0; v < Unit::kMaxVehicles; ++v)
                platoon->AddVehicle(Vehicle(at + Vector3(10.0f * float(v), 0, 0), 0)->mId);
            for (int t = 0; t < 5; ++t) {
                const ObjectId enemy = Vehicle(at + Vector3(10.0f * float(t), 400, 0), 1)->mId;
                platoon->SetProperty(PlatoonSymbol::kAddTarget, MessageArg(uint32_t(platoon->mId)),
                                     MessageArg(uint32_t(enemy)));
            }
            platoon->GetController()->AppendOrder(std::make_unique<MoveOrder>(platoon->mId, at + Vector3(500, 0, 0)));
            mPlatoons.push_back(platoon);
        }
    }

    Tracked* Vehicle(const Vector3& position, int32_t owner)
    {
        auto* body = new Tracked;
        body->mId = Objects().NextObjectId(true);
        body->mOwner = owner;
        body->mPosition = position;
        // The body keeps a pointer to the world's own kit, so the kit must outlive it and the
        // world must stay where it was built.
        body->mModel = &mKit;
        body->BindModel(0, 0);
        body->Register();
        return body;
    }

    void Frame()
    {
        for (Unit* platoon : mPlatoons)
            platoon->Update(kFrame);
    }

    ObjectManager& Objects() { return *gGameApp.mBattle.mObjectManager; }

    ModelKitManager mKits;
    ModelKit mKit;
    // Plain pointers for Frame to walk; this class does not delete them.
    std::vector<Unit*> mPlatoons;
    // Last, so that the objects go before the kit they use.
    BenchSession mSession{7, 0};
};

void PlatoonControllerPlainFrame(benchmark::State& state)
{
    PlatoonBenchWorld world;
    // Set once and left alone, so the timed frames all run at the same game time and no new scan
    // falls due.
    gGameApp.mBattle.mClock->SetGameTime(10.0f);
    world.Frame(); // every platoon scans once and sets up its walk
    world.Frame();
    // Counted from here, after the two warm-up frames, so their first-time allocations stay out of
    // the average.
    const uint64_t before = AllocationCount();
    for (auto _ : state)
        world.Frame();
    state.counters["allocations/frame"] =
        benchmark::Counter(double(AllocationCount() - before) / double(state.iterations()));
    state.counters["targets"] = double(world.mPlatoons[0]->GetController()->GetTargets().GetCount());
}
BENCHMARK(PlatoonControllerPlainFrame)->Unit(benchmark::kMicrosecond);

void PlatoonControllerScanFrame(benchmark::State& state)
{
    PlatoonBenchWorld world;
    float now = 10.0f;
    for (auto _ : state) {
        // The clock jumps 1.6 seconds per frame while Update is told 1/30, so game time runs 48
        // times faster than the step. The jump must cover the controllers' scan interval, or some
        // frames would be plain ones.
        now += 1.6f;
        gGameApp.mBattle.mClock->SetGameTime(now);
        world.Frame();
    }
}
BENCHMARK(PlatoonControllerScanFrame)->Unit(benchmark::kMicrosecond);

// A move to an idle platoon, then the cancel that empties its queue again.
void MoveThenCancel(benchmark::State& state)
{
    PlatoonBenchWorld world;
    Unit* platoon = world.mPlatoons[0];
    // Removes the move order the constructor queued, so the first timed move already meets an idle
    // platoon.
    platoon->SetProperty(PlatoonSymbol::kCancel, MessageArg(), MessageArg());
    MessageArg point;
    point.SetVector3(Vector3(2500, 2500, 0));
    for (auto _ : state) {
        platoon->SetProperty(PlatoonSymbol::kMove, point, MessageArg());
        platoon->SetProperty(PlatoonSymbol::kCancel, MessageArg(), MessageArg());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MoveThenCancel);

// An attack on an enemy, then the same symbol again, which lifts it.
void AttackTwice(benchmark::State& state)
{
    PlatoonBenchWorld world;
    Unit* platoon = world.mPlatoons[0];
    const MessageArg self(uint32_t(platoon->mId));
    // A sixth enemy, apart from the five the constructor made targets, so the first attack adds it
    // and the second lifts it.
    const MessageArg enemy(uint32_t(world.Vehicle(Vector3(2100, 2300, 0), 1)->mId));
    for (auto _ : state) {
        platoon->SetProperty(PlatoonSymbol::kAttack, self, enemy);
        platoon->SetProperty(PlatoonSymbol::kAttack, self, enemy);
    }
    // Two symbols are sent per iteration, so the rate is per symbol; MoveThenCancel counts its
    // pair as one item.
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(AttackTwice);

} // namespace
