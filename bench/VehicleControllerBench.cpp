// The vehicle controllers' frame: 20 platoons of 5 vehicles driving to their goals along planned
// paths on a 3 x 3 quadrant map with legal areas (one land region with holes, and an island no
// bridge reaches). Steady driving, the frame after a new goal reaches all 100, and 10 goals on the
// island; plans per frame are counted. The vehicles are moved by their drive vectors alone, so that
// the figure is the controllers', not the physics'.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchSession.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/Clock.h"
#include "core/DebugLog.h"
#include "core/Random.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "tools/QuadrantFileWriter.h"
#include "units/Unit.h"
#include "units/VehicleController.h"
#include "vehicles/Tracked.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 30.0f;
constexpr int kPlatoons = 20;
// The vehicles cover ground this many times faster than their drive vectors say, so that a run
// sees many legs driven.
constexpr float kPace = 10.0f;
constexpr float kWorld = 3072.0f;
// The island no bridge reaches.
constexpr float kIslandX0 = 2700.0f;
constexpr float kIslandY0 = 2700.0f;

class VehicleBenchWorld {
public:
    VehicleBenchWorld()
    {
        gDebugLog.SetDebuggerOutput(false);
        char pattern[] = "/tmp/quendril_vehicle_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        mFolder = pattern;
        fs::create_directories(mFolder / "terrain");
        mOldFolder = fs::current_path();
        fs::current_path(mFolder);
        quadrantwriter::Options options;
        options.air.AddPolygon(quadrantwriter::Square(10, 10, kWorld - 10, kWorld - 10));
        options.air.Compute();
        options.land.AddPolygon(quadrantwriter::Square(100, 100, 2500, 2500));
        options.land.AddPolygon(quadrantwriter::Square(600, 600, 800, 800));
        options.land.AddPolygon(quadrantwriter::Square(1200, 400, 1400, 900));
        options.land.AddPolygon(quadrantwriter::Square(1800, 1500, 2000, 1700));
        options.land.AddPolygon(quadrantwriter::Square(kIslandX0, kIslandY0, kWorld - 50, kWorld - 50));
        options.land.Compute();
        if (!quadrantwriter::WriteFile((mFolder / "terrain" / "bench.tgf").string(), quadrantwriter::Write(options)))
            std::abort();

        WorldExtent = 65536;
        for (int index : {0, 1})
            BenchSession::AddForce(index, false, index + 1);
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        if (!gGameApp.mBattle.mTerrain->Load(".\\terrain\\bench.tgf", {}, 0, 0))
            std::abort();
        LoadHullKit(mKits, mKit, "Models\\vehiclebench.kit");

        for (int p = 0; p < kPlatoons; ++p) {
            const Vector3 at(300.0f + 100.0f * float(p % 10), 300.0f + 1000.0f * float(p / 10), 0.0f);
            auto* platoon = new Unit;
            platoon->mId = gGameApp.mBattle.mObjectManager->NextObjectId(true);
            platoon->mPosition = at;
            platoon->Register();
            for (int v = 0; v < Unit::kMaxVehicles; ++v) {
                Tracked* vehicle = Vehicle(at + Vector3(0, 12.0f * float(v), 0));
                platoon->AddVehicle(vehicle->mId);
                mVehicles.push_back(vehicle);
            }
        }
    }
    ~VehicleBenchWorld()
    {
        mVehicles.clear();
        fs::current_path(mOldFolder);
        std::error_code error;
        fs::remove_all(mFolder, error);
    }

    Tracked* Vehicle(const Vector3& position)
    {
        auto* body = new Tracked;
        body->mId = gGameApp.mBattle.mObjectManager->NextObjectId(true);
        body->mPosition = position;
        body->mModel = &mKit;
        body->BindModel(0, 0);
        body->Register();
        body->mController = std::make_unique<VehicleController>(body->mId, 1.0e6f);
        body->mController->BindVehicle(body->mId);
        body->mMaxSpeed = 20.0f;
        return body;
    }

    // Each vehicle a goal across the map; the first `unreachable` on the island. A vehicle that
    // arrives turns back for where it started, so that the vehicles keep following paths.
    void SendGoals(int unreachable, float shift)
    {
        mGoals.resize(mVehicles.size());
        for (size_t i = 0; i < mVehicles.size(); ++i) {
            const Vector3& at = mVehicles[i]->mPosition;
            const Vector2 far = int(i) < unreachable ? Vector2(kIslandX0 + 150.0f, kIslandY0 + 150.0f)
                                                     : Vector2(2400.0f - at.x * 0.3f + shift, 2300.0f - at.y * 0.5f);
            mGoals[i] = {far, Vector2(at.x, at.y), false};
            Send(*mVehicles[i], far);
        }
    }

    static void Send(Tracked& vehicle, const Vector2& goal)
    {
        MessageArg arg;
        arg.SetVector2(goal);
        vehicle.SetProperty(VehicleSymbol::kGoal, arg, MessageArg());
    }

    // One controller update per vehicle, then each moves by its drive vector; the plans made.
    int Frame()
    {
        int plans = 0;
        for (size_t i = 0; i < mVehicles.size(); ++i) {
            Tracked* vehicle = mVehicles[i];
            const Polygon& path = vehicle->GetController()->mPath;
            const Vector2 start = path.GetPointCount() > 0 ? path.GetPoint(0) : Vector2(-1, -1);
            vehicle->mController->Update(kFrame);
            plans += path.GetPointCount() > 0 && path.GetPoint(0) != start ? 1 : 0;
            vehicle->mPosition += vehicle->mDriveVector * (kFrame * kPace);
            Leg& leg = mGoals[i];
            const Vector2 goal = leg.back ? leg.home : leg.far;
            if ((Vector2(vehicle->mPosition.x, vehicle->mPosition.y) - goal).LengthSquared() < 400.0f) {
                leg.back = !leg.back;
                Send(*vehicle, leg.back ? leg.home : leg.far);
            }
        }
        return plans;
    }

    struct Leg {
        Vector2 far;
        Vector2 home;
        bool back;
    };
    std::vector<Leg> mGoals;
    ModelKitManager mKits;
    ModelKit mKit;
    std::vector<Tracked*> mVehicles;
    fs::path mFolder;
    fs::path mOldFolder;
    // Last, so that the objects go before the kit they use.
    BenchSession mSession{7, 0};
};

void Report(benchmark::State& state, int64_t plans, uint64_t allocations)
{
    const double frames = double(state.iterations());
    state.counters["FindPath/frame"] = benchmark::Counter(double(plans) / frames);
    state.counters["allocations/frame"] = benchmark::Counter(double(allocations) / frames);
}

// Goals out (the first `unreachable` on the island), a warm-up, then the frames measured.
void DriveSteadily(benchmark::State& state, int unreachable)
{
    VehicleBenchWorld world;
    world.SendGoals(unreachable, 0.0f);
    for (int i = 0; i < 60; ++i)
        world.Frame();
    int64_t plans = 0;
    const uint64_t before = AllocationCount();
    for (auto _ : state)
        plans += world.Frame();
    Report(state, plans, AllocationCount() - before);
}

void VehicleControllerSteadyFrame(benchmark::State& state)
{
    DriveSteadily(state, 0);
}
BENCHMARK(VehicleControllerSteadyFrame)->Unit(benchmark::kMicrosecond);

void VehicleControllerFrameAfterNewGoals(benchmark::State& state)
{
    VehicleBenchWorld world;
    world.SendGoals(0, 0.0f);
    world.Frame();
    int64_t plans = 0;
    uint64_t allocations = 0;
    float shift = 0.0f;
    for (auto _ : state) {
        state.PauseTiming();
        shift = shift > 100.0f ? 0.0f : shift + 10.0f;
        world.SendGoals(0, shift);
        const uint64_t before = AllocationCount();
        state.ResumeTiming();
        plans += world.Frame();
        allocations += AllocationCount() - before;
    }
    Report(state, plans, allocations);
}
BENCHMARK(VehicleControllerFrameAfterNewGoals)->Unit(benchmark::kMicrosecond);

void VehicleControllerTenUnreachableGoals(benchmark::State& state)
{
    DriveSteadily(state, 10);
}
BENCHMARK(VehicleControllerTenUnreachableGoals)->Unit(benchmark::kMicrosecond);

} // namespace
