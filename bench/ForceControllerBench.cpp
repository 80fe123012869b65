// The forces' spotted maps with 2 sides x 16 platoons x 5 vehicles: a burst of 12,800 contact
// reports (every vehicle sees every enemy) with the matching losses, the frame's update with a
// sweep, and one spotted-mask lookup.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/GameApp.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchSession.h"
#include "core/Clock.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "session/Force.h"
#include "objects/MessageArg.h"
#include "units/ForceController.h"
#include "units/Unit.h"
#include "vehicles/Tracked.h"

namespace {

// Sets up two opposing forces and times how they take in contact reports, sweep their maps and
// answer lookups. ForceBenchWorld creates the platoons and vehicles, registers them and keeps
// their ids by side. Burst sends one message symbol for each pair of spotter and enemy, and Frame
// advances the clock and updates both forces. The benchmarks combine the two: gain and loss with a
// frame, a frame over full maps, or lookups in full maps. The clock and object manager are the
// global battle's, so the session must outlive their use here.
constexpr int kSides = 2;
constexpr int kPlatoons = 16;

class ForceBenchWorld {
public:
    // For each side, makes a force, its platoons and their vehicles. The platoon is registered
    // before its id goes to the force, and each vehicle before its id is stored in the platoon's
    // slot.
    ForceBenchWorld()
    {
        for (int side = 0; side < kSides; ++side) {
            Force& force = BenchSession::AddForce(side + 1, side == 1, side + 1);
            mForces.push_back(&force);
            for (int p = 0; p < kPlatoons; ++p) {
                auto* platoon = new Unit;
                platoon->mId = Objects().NextObjectId(false);
                platoon->mOwner = side + 1;
                platoon->Register();
                force.AddPlatoon(platoon->mId);
                for (int v = 0; v < Unit::kMaxVehicles; ++v) {
                    auto* vehicle = new Tracked;
                    vehicle->mId = Objects().NextObjectId(false);
                    vehicle->mOwner = side + 1;
                    vehicle->mUnitId = platoon->mId;
                    vehicle->mEquipment = uint32_t(v);
                    vehicle->Register();
                    platoon->mVehicles[size_t(v)] = vehicle->mId;
                    mVehicles[side].push_back(vehicle->mId);
                    // One entry per vehicle, not per platoon, so a platoon's id appears five times
                    // in a row. That gives 80 spotters a side, and 2 x 80 x 80 = 12,800 reports.
                    mSpotters[side].push_back(platoon->mId);
                }
            }
        }
    }

    // Every vehicle of each side reports every enemy vehicle to its force (12,800 reports).
    void Burst(int32_t symbol)
    {
        for (int side = 0; side < kSides; ++side) {
            Force& force = *mForces[size_t(side)];
            for (const ObjectId spotter : mSpotters[side])
                for (const ObjectId enemy : mVehicles[1 - side])
                    force.HandleMessage(symbol, MessageArg(uint32_t(enemy)), MessageArg(uint32_t(spotter)));
        }
    }

    // Game time past the sweep interval, then each force's update.
    void Frame()
    {
        // The extra 0.1 s takes each call clearly past the sweep interval, so a sweep falls due in
        // each frame. The time keeps growing across calls and is never reset.
        mNow += ForceController::kSweepInterval + 0.1f;
        gGameApp.mBattle.mClock->SetGameTime(mNow);
        for (Force* force : mForces)
            force->Update(1.0f / 30.0f);
    }

    static ObjectManager& Objects() { return *gGameApp.mBattle.mObjectManager; }

    // As a member it's constructed before the constructor's body, which already adds forces and
    // asks for ids. Being declared first, it's also destroyed last.
    BenchSession mSession{29, 1};
    // Borrowed pointers to the forces AddForce returned; nothing here deletes them.
    std::vector<Force*> mForces;
    std::vector<ObjectId> mVehicles[kSides];
    std::vector<ObjectId> mSpotters[kSides];
    float mNow = 0.0f;
};

void ForceControllerReportBurst(benchmark::State& state)
{
    ForceBenchWorld world;
    for (auto _ : state) {
        // Each gain is matched by a loss before the frame, so an iteration doesn't start with the
        // contacts of the one before. The "left" counter shows what remains in the first force's
        // map at the end.
        world.Burst(ForceSymbol::kContactGained);
        world.Burst(ForceSymbol::kContactLost);
        world.Frame();
    }
    // Two bursts make 25,600 reports per iteration; the flag turns that into reports per second.
    // The time of the frame is included in the rate.
    state.counters["reports"] = benchmark::Counter(double(2 * 12800), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["left"] = double(world.mForces[0]->mController->mSpotted.GetCount());
}
BENCHMARK(ForceControllerReportBurst)->Unit(benchmark::kMicrosecond);

// The frame with a sweep over full maps (80 held entries a force) that also drops 8 entries a
// force that unnamed spotters reported.
void ForceControllerFrameWithSweep(benchmark::State& state)
{
    ForceBenchWorld world;
    // Fills the maps, and the first frame runs untimed so that the loop starts from maps that have
    // already been swept once.
    world.Burst(ForceSymbol::kContactGained);
    world.Frame();
    uint64_t allocations = 0;
    for (auto _ : state) {
        // The entries to be dropped have to be put back before each frame, and this is kept out of
        // the timing.
        state.PauseTiming();
        for (int side = 0; side < kSides; ++side)
            for (int i = 0; i < 8; ++i)
                world.mForces[size_t(side)]->mController->ContactGained(world.mSpotters[side][size_t(i)], kNoObjectId);
        // Read after the entries are added, so the allocations made for them aren't counted as the
        // frame's.
        const uint64_t before = AllocationCount();
        state.ResumeTiming();
        world.Frame();
        allocations += AllocationCount() - before;
    }
    state.counters["allocations/frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.counters["entries"] = double(world.mForces[0]->mController->mSpotted.GetCount());
}
BENCHMARK(ForceControllerFrameWithSweep)->Unit(benchmark::kMicrosecond);

void ForceControllerSpottedMaskLookup(benchmark::State& state)
{
    ForceBenchWorld world;
    world.Burst(ForceSymbol::kContactGained);
    const Force& force = *world.mForces[0];
    // The first force looks up the second side's vehicles, all of which were reported to it, so
    // this times hits.
    const std::vector<ObjectId>& enemies = world.mVehicles[1];
    size_t i = 0;
    uint32_t mask = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(force.GetSpottedMask(enemies[i], mask));
        benchmark::DoNotOptimize(mask);
        // Steps through the 80 enemies in turn and wraps from 79 to 0 with a comparison, which
        // spares the short loop a division.
        i = i + 1 == enemies.size() ? 0 : i + 1;
    }
}
BENCHMARK(ForceControllerSpottedMaskLookup);

} // namespace
