// The move orders' frame: 20 platoons of 5 vehicles driving their routes on a map with legal areas
// (each order's update with its member goals), and the goals alone. The allocations are the
// messages' own copies of their vectors and the routes planned on arrival.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/GameApp.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchSession.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/Clock.h"
#include "core/MathConstants.h"
#include "core/Random.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "tools/QuadrantFileWriter.h"
#include "units/MoveOrder.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "units/VehicleController.h"
#include "vehicles/Tracked.h"
#include "world/TerrainEngine.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;
constexpr int kPlatoons = 20;

class MoveBenchWorld {
public:
    MoveBenchWorld()
    {
        // The platoons are the local player's (force 1): they get their controllers.
        BenchSession::AddForce(1, false, 1).mTeam = 4;

        // The tiny map's size, one legal region with a hole in its middle.
        quadrantwriter::Options options;
        options.land = quadrantwriter::RegionWithHoles(3072.0f, 100.0f, {{1400, 1400, 1700, 1700}});
        options.air = quadrantwriter::RegionWithHoles(3072.0f, 10.0f, {});
        mFile = (std::filesystem::temp_directory_path() / ("quendril-movebench-" + std::to_string(getpid()) + ".tgf"))
                    .string();
        quadrantwriter::WriteFile(mFile, quadrantwriter::Write(options));
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        gGameApp.mBattle.mTerrain->Load(mFile.c_str(), {}, 0, 0);

        LoadHullKit(mKits, mKit, "Models\\movebench.kit");

        for (int p = 0; p < kPlatoons; ++p) {
            const Vector3 at(300.0f + 120.0f * float(p), 400.0f + 40.0f * float(p % 3), 0.0f);
            auto* platoon = new Unit;
            platoon->mId = Objects().NextObjectId(true);
            platoon->mOwner = 1;
            platoon->mPosition = at;
            platoon->mHeading = kHalfPi;
            platoon->mFormation = p % 2 == 0 ? 3 : 2;
            platoon->Register();
            platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
            for (int v = 0; v < Unit::kMaxVehicles; ++v) {
                Tracked* vehicle = Vehicle(at + Vector3(0, -30.0f * float(v), 0));
                platoon->AddVehicle(vehicle->mId);
            }
            mPlatoons.push_back(platoon);
        }
    }
    ~MoveBenchWorld()
    {
        std::error_code ignored;
        std::filesystem::remove(mFile, ignored);
    }

    Tracked* Vehicle(const Vector3& position)
    {
        auto* body = new Tracked;
        body->mId = Objects().NextObjectId(true);
        body->mOwner = 1;
        body->mPosition = position;
        body->mModel = &mKit;
        body->BindModel(0, 0);
        body->mBaseMaxSpeed = 30.0f;
        body->mController = std::make_unique<VehicleController>(body->mId);
        body->Register();
        return body;
    }

    // Every platoon without an order is sent to the far side of the map, past the hole.
    void OrderIdle()
    {
        for (Unit* platoon : mPlatoons)
            if (platoon->GetController()->GetOrderCount() == 0) {
                const float y = platoon->mPosition.y < 1500.0f ? 2700.0f : 400.0f;
                platoon->GetController()->AppendOrder(
                    std::make_unique<MoveOrder>(platoon->mId, Vector3(platoon->mPosition.x, y, 0.0f)));
            }
    }

    // The platoons' updates; the members are put on their goals as if they drove there.
    void Frame()
    {
        for (Unit* platoon : mPlatoons) {
            platoon->Update(kFrame);
            for (int slot = 0; slot < Unit::kMaxVehicles; ++slot)
                if (auto* vehicle = static_cast<Actor*>(platoon->GetVehicle(slot))) {
                    Vector2 goal;
                    vehicle->mController->GetGoal(goal);
                    vehicle->mPosition = Vector3(goal.x, goal.y, 0.0f);
                }
        }
    }

    MoveOrder* Front(const Unit& platoon) const
    {
        return static_cast<MoveOrder*>(platoon.GetController()->GetFrontOrder());
    }

    ObjectManager& Objects() { return *gGameApp.mBattle.mObjectManager; }

    ModelKitManager mKits;
    ModelKit mKit;
    std::vector<Unit*> mPlatoons;
    std::string mFile;
    // Last, so that the objects go before the kit they use.
    BenchSession mSession{11, 1};
};

// A frame of 20 platoons under way: each order's update, its goals included.
void MoveOrderUpdate(benchmark::State& state)
{
    MoveBenchWorld world;
    world.OrderIdle();
    for (int i = 0; i < 30; ++i)
        world.Frame();
    const uint64_t before = AllocationCount();
    int frames = 0;
    for (auto _ : state) {
        // Platoons that arrived are sent back, so that every frame drives.
        if (++frames % 50 == 0) {
            state.PauseTiming();
            world.OrderIdle();
            state.ResumeTiming();
        }
        world.Frame();
    }
    state.counters["allocations/frame"] =
        benchmark::Counter(double(AllocationCount() - before) / double(state.iterations()));
    int running = 0;
    for (const Unit* platoon : world.mPlatoons)
        running += world.Front(*platoon) != nullptr ? 1 : 0;
    state.counters["orders"] = double(running);
    state.counters["y0"] = double(world.mPlatoons[0]->mPosition.y);
}
BENCHMARK(MoveOrderUpdate)->Unit(benchmark::kMicrosecond);

// The member goals alone for the 20 platoons.
void UpdateVehicleGoals(benchmark::State& state)
{
    MoveBenchWorld world;
    world.OrderIdle();
    for (int i = 0; i < 30; ++i)
        world.Frame();
    for (auto _ : state)
        for (Unit* platoon : world.mPlatoons)
            if (MoveOrder* order = world.Front(*platoon))
                order->UpdateVehicleGoals(false);
}
BENCHMARK(UpdateVehicleGoals)->Unit(benchmark::kMicrosecond);

} // namespace
