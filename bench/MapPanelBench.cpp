// The minimap's frame: 100 platoons of five vehicles and 20 aircraft under fog of war, drawn
// into an 800x600 16-bit surface; the surface locks of one frame are counted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/GameApp.h"
#include "bench/AllocationCounter.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "tests/support/CallRecorder.h"
#include "platform/DirectDraw.h"
#include "platform/Window.h"
#include "screens/MapPanel.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "units/ForceController.h"
#include "units/Unit.h"
#include "vehicles/FixedWing.h"
#include "world/TerrainEngine.h"

namespace {

// Owners alternate by index parity below, so each force gets 50 platoons (250 vehicles) and 10
// aircraft.
constexpr int kPlatoons = 100;
constexpr int kAircraft = 20;

// Two forces on two teams; every enemy vehicle known to the local force, so that the fog rule
// runs for each and every mark is drawn.
class MapWorld {
public:
    MapWorld()
    {
        platform::SetHeadless(true);
        platform::ResetDisplayDevice();
        // The extent is a global, so its old value is kept for the destructor to put back.
        mOldExtent = WorldExtent;
        // Every position set below fits inside this extent: vehicles stay between 1100 and 7099 on
        // both axes, and aircraft never pass 6499.
        WorldExtent = 8192;
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.SetGameType(RulesEngine::kSinglePlayer, false);
        rules.SetForceCount(2);
        Force* forces[2] = {rules.CreateForce(1, 1, "Ours", false), rules.CreateForce(2, 2, "Theirs", true)};
        forces[0]->mTeam = 1;
        forces[1]->mTeam = 2;
        rules.mLocalForce = 1;
        rules.mFogOfWar = 1;
        forces[0]->mController = std::make_unique<ForceController>();
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
        for (int i = 0; i < kPlatoons; ++i) {
            // Even indices go to force 1, the local one, and odd indices to force 2.
            const int owner = 1 + i % 2;
            // No pointer is kept past the loop and nothing here deletes the object; resetting the
            // object manager is the only teardown the fixture does for it.
            auto* platoon = new Unit;
            platoon->mId = objects.NextObjectId(false);
            platoon->mOwner = owner;
            platoon->Register();
            for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
                auto* vehicle = new Actor;
                vehicle->mId = objects.NextObjectId(false);
                vehicle->mOwner = owner;
                vehicle->mUnitId = platoon->mId;
                // The slot takes no part in the position, so the five vehicles of a platoon share
                // one point. For i = 70, x is 1100 + 4130 = 5230 and y is 1100 + 6790 % 6000 =
                // 1890.
                vehicle->mPosition = Vector3(1100.0f + float(i * 59 % 6000), 1100.0f + float(i * 97 % 6000), 0.0f);
                vehicle->Register();
                // Membership is written from both sides: the vehicle holds the platoon's id and
                // the platoon's slot holds the vehicle's.
                platoon->mVehicles[size_t(slot)] = vehicle->mId;
                if (owner == 2)
                    forces[0]->mController->mSpotted.Insert(vehicle->mId, 0u);
            }
        }
        for (int i = 0; i < kAircraft; ++i) {
            auto* plane = new FixedWing;
            plane->mId = objects.NextObjectId(false);
            plane->mOwner = 1 + i % 2;
            plane->mPosition = Vector3(1500.0f + float(i * 271 % 5000), 2000.0f + float(i * 113 % 4000), 300.0f);
            plane->Register();
            if (plane->mOwner == 2)
                forces[0]->mController->mSpotted.Insert(plane->mId, 0u);
        }
        mObserver = std::make_unique<Observer>();
        mObserver->mPosition = Vector3(4000.0f, 3000.0f, 50.0f);
        // The battle gets a plain pointer while the fixture keeps ownership, so it must be cleared
        // before the observer is freed.
        gGameApp.mBattle.mObserver = mObserver.get();
        mPanel.Init();
        mPanel.SetPosition(645, 5);
        mPanel.SetSize(150, 150);
        mPanel.SetMapImage(nullptr);
    }
    ~MapWorld()
    {
        // The shared pointer is nulled before its owner lets go, so it never dangles. The objects
        // then go before the rules and the terrain they were set up with.
        gGameApp.mBattle.mObserver = nullptr;
        mObserver.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mRulesEngine.reset();
        gGameApp.mBattle.mTerrain.reset();
        WorldExtent = mOldExtent;
    }

    MapPanel mPanel;
    std::unique_ptr<Observer> mObserver;
    uint32_t mOldExtent = 0;
};

void MapPanelWith100PlatoonsAnd20Aircraft(benchmark::State& state)
{
    MapWorld world;
    Surface target(800, 600);
    // This check comes before the timing loop; on another pixel size the run is reported as an
    // error and nothing is measured.
    if (target.GetBytesPerPixel() != 2) {
        state.SkipWithError("no 16-bit surface");
        return;
    }
    // The side colours are built from this surface's own pixel format, so the surface must exist
    // first and the build must precede the first draw.
    gRenderer.mSideColors.Build(target.GetDescription().ddpfPixelFormat);
    // One frame recorded for its locks, one to warm up.
    platform::ClearRecordedCalls();
    platform::SetCallRecording(true);
    world.mPanel.DrawSurface(&target);
    platform::SetCallRecording(false);
    // The names are counted before the record is cleared, and recording is already off, so the
    // timed frames don't pay for it.
    const auto locks = double(platform::RecordedCallNames("Surface::Lock").size());
    platform::ClearRecordedCalls();
    world.mPanel.DrawSurface(&target);
    // Read after the two untimed draws, so that what they allocate stays out of the average.
    const uint64_t allocations = AllocationCount();
    for (auto _ : state)
        world.mPanel.DrawSurface(&target);
    state.counters["locks"] = locks;
    state.counters["allocs/frame"] =
        benchmark::Counter(double(AllocationCount() - allocations) / double(state.iterations()));
}
BENCHMARK(MapPanelWith100PlatoonsAnd20Aircraft)->Unit(benchmark::kMicrosecond);

} // namespace
