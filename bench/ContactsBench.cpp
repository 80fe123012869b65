// A vehicle's senses and its platoon's targets: the contact update of 160 vehicles, two sides of
// 16 platoons of 5 facing each other with every enemy in sight range (per vehicle, with the line
// of sight tests and with long-range sensors, which make none); the collision avoidance of 160
// vehicles in a crowd; and one platoon's target scan and engagement pass over 80 contacts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/BenchSession.h"
#include "core/MathConstants.h"
#include "core/RBTree.h"
#include "objects/MessageSymbols.h"
#include "objects/Weapon.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "units/VehicleController.h"
#include "vehicles/Tracked.h"

namespace {

constexpr int kPlatoonsPerSide = 16;
constexpr int kPerSide = kPlatoonsPerSide * Unit::kMaxVehicles;

class ContactsBenchWorld {
public:
    ContactsBenchWorld()
    {
        WorldExtent = 65536;
        for (int index : {0, 1})
            BenchSession::AddForce(index, false, index + 1).mCommanderEffects = 0;
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        LoadHullKit(mKits, mKit, "Models\\contactsbench.kit");
    }

    // Two blocks of 80 facing each other: side 0 x 2000-2105 facing +x, side 1 x 2250-2355
    // facing -x, rows 15 apart. Every enemy lies within the wide cone and sight ring of every
    // vehicle, so each of its candidates reaches the line of sight test.
    void FacingSides(bool longRange)
    {
        for (int side = 0; side < 2; ++side)
            for (int p = 0; p < kPlatoonsPerSide; ++p) {
                Unit* platoon = Platoon(side);
                for (int v = 0; v < Unit::kMaxVehicles; ++v) {
                    const int i = p * Unit::kMaxVehicles + v;
                    const Vector3 at(2000.0f + 250.0f * float(side) + 15.0f * float(i % 8),
                                     2000.0f + 15.0f * float(i / 8), 0.0f);
                    Tracked* vehicle = Vehicle(at, side);
                    vehicle->mHeading = side == 0 ? 0.0f : kPi;
                    if (longRange)
                        vehicle->mEquipment |= Actor::kEquipRadar;
                    platoon->AddVehicle(vehicle->mId);
                }
            }
    }

    Unit* Platoon(int32_t owner)
    {
        auto* platoon = new Unit;
        platoon->mId = gGameApp.mBattle.mObjectManager->NextObjectId(true);
        platoon->mOwner = owner;
        platoon->Register();
        platoon->SetProperty(PlatoonSymbol::kCreateController, MessageArg(), MessageArg());
        gGameApp.mBattle.mRulesEngine->GetForce(owner)->AddPlatoon(platoon->mId);
        mPlatoons.push_back(platoon);
        return platoon;
    }

    // A registered vehicle of the force with its controller; known to the other force.
    Tracked* Vehicle(const Vector3& at, int32_t owner)
    {
        auto* body = new Tracked;
        body->mId = gGameApp.mBattle.mObjectManager->NextObjectId(true);
        body->mOwner = owner;
        body->mPosition = at;
        body->mModel = &mKit;
        body->BindModel(0, 0);
        body->Register();
        body->mPosition = at;
        body->mController = std::make_unique<VehicleController>(body->mId, 1.0e6f);
        body->mController->BindVehicle(body->mId);
        body->mMaxSpeed = 20.0f;
        mVehicles.push_back(body);
        return body;
    }

    ModelKitManager mKits;
    ModelKit mKit;
    std::vector<Tracked*> mVehicles;
    std::vector<Unit*> mPlatoons;
    // Last, so that the objects go before the kit they use.
    BenchSession mSession{7, 0};
};

double Percentile(std::vector<double> samples, double share)
{
    if (samples.empty())
        return 0.0;
    const size_t at = std::min(samples.size() - 1, size_t(share * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + std::ptrdiff_t(at), samples.end());
    return samples[at];
}

// One vehicle's contact update per iteration, the vehicles in turn; p50 and p99 of one update,
// the line of sight tests it makes, and its allocations.
void UpdateContactsPerVehicle(benchmark::State& state, bool longRange)
{
    ContactsBenchWorld world;
    world.FacingSides(longRange);
    gGameApp.mBattle.mClock->SetGameTime(1.0f);
    // Every vehicle gains its contacts once; the measured updates find them all again.
    for (Tracked* vehicle : world.mVehicles)
        vehicle->GetController()->UpdateContacts(*gGameApp.mBattle.mRulesEngine->GetForce(vehicle->mOwner));
    std::vector<double> samples;
    samples.reserve(1 << 20);
    size_t next = 0;
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        Tracked* vehicle = world.mVehicles[next];
        next = (next + 1) % world.mVehicles.size();
        const auto start = std::chrono::steady_clock::now();
        vehicle->GetController()->UpdateContacts(*gGameApp.mBattle.mRulesEngine->GetForce(vehicle->mOwner));
        const auto end = std::chrono::steady_clock::now();
        if (samples.size() < samples.capacity())
            samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    const double updates = double(state.iterations());
    // Each candidate of this layout reaches the sight test unless the long-range sensor settles it.
    RBTree<ObjectId, float> candidates;
    gGameApp.mBattle.mRulesEngine->GetForce(0)->CollectObjectsNear(candidates, world.mVehicles[0]->mPosition,
                                                                   VehicleController::kCandidateRange *
                                                                       VehicleController::kCandidateRange);
    state.counters["p50_us"] = Percentile(samples, 0.5);
    state.counters["p99_us"] = Percentile(samples, 0.99);
    state.counters["LOS/update"] = longRange ? 0.0 : double(candidates.GetCount());
    state.counters["contacts"] = double(world.mVehicles[0]->GetController()->mContacts.size());
    state.counters["allocations/update"] = double(AllocationCount() - before) / updates;
}

void UpdateContactsWithSight(benchmark::State& state)
{
    UpdateContactsPerVehicle(state, false);
}
BENCHMARK(UpdateContactsWithSight)->Unit(benchmark::kMicrosecond);

void UpdateContactsLongRange(benchmark::State& state)
{
    UpdateContactsPerVehicle(state, true);
}
BENCHMARK(UpdateContactsLongRange)->Unit(benchmark::kMicrosecond);

// 160 vehicles in a 16 x 10 block 8 apart, each driving in its own direction: one frame is every
// vehicle's avoidance of its steering vector.
void AvoidCollisionsCrowdFrame(benchmark::State& state)
{
    ContactsBenchWorld world;
    for (int i = 0; i < 2 * kPerSide; ++i) {
        Tracked* vehicle =
            world.Vehicle(Vector3(2000.0f + 8.0f * float(i % 16), 2000.0f + 8.0f * float(i / 16), 0.0f), i % 2);
        const float angle = 0.7f * float(i);
        vehicle->mVelocity = Vector3(8.0f * std::cos(angle), 8.0f * std::sin(angle), 0.0f);
    }
    int64_t changed = 0;
    const uint64_t before = AllocationCount();
    for (auto _ : state) {
        for (size_t i = 0; i < world.mVehicles.size(); ++i) {
            Tracked* vehicle = world.mVehicles[i];
            Vector2 steer(vehicle->mVelocity.x + 1.0f, vehicle->mVelocity.y);
            changed += vehicle->GetController()->AvoidCollisions(steer) ? 1 : 0;
            benchmark::DoNotOptimize(steer);
        }
    }
    const double frames = double(state.iterations());
    state.counters["changed/frame"] = double(changed) / frames;
    state.counters["allocations/frame"] = double(AllocationCount() - before) / frames;
}
BENCHMARK(AvoidCollisionsCrowdFrame)->Unit(benchmark::kMicrosecond);

// One platoon of 5 armed tanks with 80 enemy contacts in reach: each iteration empties its
// targets, then scans and assigns.
void ScanAndAssign80Contacts(benchmark::State& state)
{
    ContactsBenchWorld world;
    Unit* platoon = world.Platoon(0);
    for (int v = 0; v < Unit::kMaxVehicles; ++v) {
        Tracked* tank = world.Vehicle(Vector3(2000.0f, 2000.0f + 12.0f * float(v), 0.0f), 0);
        tank->mEquipment |= 1;
        auto* gun = new Weapon;
        gun->mId = gGameApp.mBattle.mObjectManager->NextObjectId(true);
        gun->mKind = Weapon::kShell;
        gun->Register();
        tank->AttachWeapon(gun->mId, 0);
        platoon->AddVehicle(tank->mId);
    }
    for (int i = 0; i < kPerSide; ++i) {
        const Tracked* enemy =
            world.Vehicle(Vector3(2400.0f + 12.0f * float(i % 10), 1950.0f + 12.0f * float(i / 10), 0.0f), 1);
        platoon->mContacts[enemy->mId] = 0x0001;
    }
    PlatoonController& controller = *platoon->GetController();
    int64_t targets = 0;
    for (auto _ : state) {
        controller.GetTargets().Clear();
        controller.ScanForTargets();
        controller.AssignTargets();
        targets += controller.GetTargets().GetCount();
    }
    state.counters["targets"] = double(targets) / double(state.iterations());
}
BENCHMARK(ScanAndAssign80Contacts)->Unit(benchmark::kMicrosecond);

} // namespace
