// Weapons, minefields and bridges: a battle's weapon updates on the aiming path, one volley, the
// mine checks of many fields among many vehicles, and the drawing of a laid span.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "core/Random.h"
#include "effects/MuzzleFlash.h"
#include "objects/Bridge.h"
#include "objects/Minefield.h"
#include "objects/ObjectManager.h"
#include "objects/Weapon.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "vehicles/Projectile.h"
#include "vehicles/Tracked.h"
#include "world/TerrainEngine.h"

namespace {

// Measures weapon aiming, volley firing, mine checks and bridge drawing against one shared kind of
// battle. WeaponsBenchWorld installs random generators, rules, forces, terrain, objects and an
// arbiter in gGameApp and removes them when it goes out of scope. Its Tank method produces a
// registered tank with a weapon, and the benchmarks call it before the timed loop to build their
// scene. The loops then call the measured method directly rather than through the object manager.
// Where the work leaves objects behind or needs the world refreshed, the manager is updated now
// and then with the timer paused.
constexpr float kFrame = 1.0f / 30.0f;

// Reads one description into all three damage levels, with a new stream for each because reading
// consumes it. The returned pointer is the caller's own kit, so ownership does not move and the
// kit must outlive its users.
ModelKit* LoadKit(ModelKitManager& kits, ModelKit& kit, const kitwriter::Kit& description, const char* name)
{
    const std::vector<uint8_t> bytes = kitwriter::Write(description);
    for (int damage = 0; damage < 3; ++damage) {
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        kits.LoadKitStream(kit, in, name, 0, damage);
    }
    return &kit;
}

// An application with forces 1-4, an arbiter and the round and flash templates over flat ground.
class WeaponsBenchWorld {
public:
    WeaponsBenchWorld()
    {
        mOldExtent = WorldExtent;
        WorldExtent = 65536;
        // Fixed seeds for both generators make the random choices repeat from run to run.
        gGameApp.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(11);
        gRandom.Seed(12);
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        // Slot 0 is left as it is, so an owner number can index mForces directly. Factions
        // alternate, with forces 1 and 3 getting 2 and forces 2 and 4 getting 1, but each force
        // has a team of its own, which makes all four sides opponents.
        for (int i = 1; i <= 4; ++i) {
            auto force = std::make_unique<Force>("Force", i, false);
            force->SetIndex(i);
            force->mFaction = 1 + i % 2;
            force->mTeam = i;
            gGameApp.mBattle.mRulesEngine->mForces[size_t(i)] = std::move(force);
        }
        auto terrain = std::make_unique<TerrainEngine>();
        // Every point of the field counts as visible.
        terrain->SetCullingImage(
            terrain->GetImageOrigin(), 1.0f / 65536.0f,
            std::vector<uint8_t>(size_t(TerrainEngine::kImageSide) * TerrainEngine::kImageSide, 1));
        gGameApp.mBattle.mTerrain = std::move(terrain);
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
        for (const char* name : {"Projectile", "MuzzleFlash"}) {
            std::unique_ptr<GameObject> object;
            if (std::string(name) == "Projectile")
                object = std::make_unique<Projectile>();
            else
                object = std::make_unique<MuzzleFlash>();
            object->mTemplateName = name;
            // Gone at the next manager update.
            object->mLifetime = 0.0001f;
            Objects().AddTemplate(std::move(object));
        }
        kitwriter::Kit kit;
        kit.materials.push_back(kitwriter::Material());
        kitwriter::Mesh hull = kitwriter::BoxMesh("Hull", {0, 0, 1.0f}, {6, 3, 2}, 1, 1);
        hull.points.push_back(kitwriter::Point{0, "Turret", {0, 0, 2}, kitwriter::kIdentity});
        kitwriter::Mesh turret = kitwriter::BoxMesh("Turret", {0, 0, 0.1f}, {1, 1, 0.2f}, 1, 1);
        // All three tips share one position; they differ by name, for the volley that uses
        // numbered emitters.
        for (const char* point : {"Muzzle Tip", "Muzzle Tip1", "Muzzle Tip2"})
            turret.points.push_back(kitwriter::Point{0, point, {1.5f, 0, 0.25f}, kitwriter::kIdentity});
        kit.meshes = {hull, turret};
        kit.hierarchy = {{"Hull", "*"}, {"Turret", "Hull"}};
        // The tank kit is serialised once here, and Tank parses these bytes for every tank it
        // makes.
        mTankKit = kitwriter::Write(kit);
    }
    ~WeaponsBenchWorld()
    {
        // This body runs before the members are destroyed, so the object manager goes while
        // mKitStore still holds the kits that the tanks point to.
        gGameApp.mBattle.mArbiter.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mBattle.mRulesEngine.reset();
        gGameApp.mBattle.mRandom.reset();
        WorldExtent = mOldExtent;
    }

    // A tank of the force with its own kit (each turret turns by itself) and one weapon.
    Tracked* Tank(const Vector3& position, int32_t owner)
    {
        // A raw allocation that is handed over by Register; callers use the pointer but do not
        // delete it.
        auto* tank = new Tracked;
        tank->mId = Objects().NextObjectId(true);
        tank->mOwner = owner;
        tank->mPosition = position;
        // The store holds pointers to kits, so growing the vector does not move a kit that a tank
        // already uses. The size after this push also gives each kit a distinct name, starting
        // with tank1.
        mKitStore.push_back(std::make_unique<ModelKit>());
        for (int damage = 0; damage < 3; ++damage) {
            std::istringstream in(std::string(mTankKit.begin(), mTankKit.end()));
            mKits.LoadKitStream(*mKitStore.back(), in,
                                ("Models\\tank" + std::to_string(mKitStore.size()) + ".kit").c_str(), 0, damage);
        }
        tank->mModel = mKitStore.back().get();
        tank->BindModel(0, 0);
        tank->Register();
        auto* weapon = new Weapon;
        weapon->mId = Objects().NextObjectId(true);
        weapon->Register();
        // The tank refers to its weapon by id, so the weapon needs its id and its registration
        // before it is attached to slot 0.
        tank->AttachWeapon(weapon->mId, 0);
        // These three flags free the turret and make the weapon independent of a main weapon, so
        // its own aiming code runs.
        weapon->mTurretLocked = false;
        weapon->mDependsOnMain = false;
        weapon->mFollowsMain = false;
        weapon->mTurretRate = 0.8f;
        return tank;
    }
    ObjectManager& Objects() { return *gGameApp.mBattle.mObjectManager; }

    ModelKitManager mKits;
    std::vector<uint8_t> mTankKit;
    std::vector<std::unique_ptr<ModelKit>> mKitStore;
    uint32_t mOldExtent = 0;
};

// 4 sides x 200 weapons, each aiming at a moving enemy.
void WeaponUpdateAiming(benchmark::State& state)
{
    WeaponsBenchWorld world;
    std::vector<Tracked*> tanks;
    for (int side = 1; side <= 4; ++side)
        for (int i = 0; i < 200; ++i)
            tanks.push_back(world.Tank(Vector3(2000.0f + 600.0f * float(side), 1000.0f + 10.0f * float(i), 0), side));
    for (size_t i = 0; i < tanks.size(); ++i) {
        // Tanks are stored side by side in blocks of 200, so adding 200 gives the same place in
        // the next side. Tank 0 aims at tank 200, 600 units away along x, and tank 799 wraps round
        // to tank 199. As each tank is the enemy of exactly one other, all of them receive the
        // velocity.
        Tracked* enemy = tanks[(i + 200) % tanks.size()];
        enemy->mVelocity = Vector3(10, 0, 0);
        tanks[i]->SetTarget(enemy->mId);
    }
    for (auto _ : state)
        for (Tracked* tank : tanks)
            tank->GetWeapon(0)->Update(kFrame);
    // One item is one weapon update, 800 per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(tanks.size()));
}
BENCHMARK(WeaponUpdateAiming)->Unit(benchmark::kMicrosecond);

// One firing of a three-round volley: three flashes and three rounds with their properties.
void WeaponFireVolley(benchmark::State& state)
{
    WeaponsBenchWorld world;
    Tracked* tank = world.Tank(Vector3(1000, 1000, 0), 1);
    Tracked* enemy = world.Tank(Vector3(1400, 1000, 0), 2);
    Weapon* gun = tank->GetWeapon(0);
    gun->mRoundsPerShot = 3;
    gun->mNumberedEmittors = true;
    tank->SetTarget(enemy->mId);
    int fired = 0;
    for (auto _ : state) {
        gun->Fire();
        // Each firing leaves new objects behind, so every 64th one is followed by an untimed
        // update that clears the expired ones. Without it the registry would keep growing and
        // later firings would run in a fuller world.
        if (++fired % 64 == 0) {
            state.PauseTiming();
            world.Objects().Update(kFrame);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WeaponFireVolley);

// 50 fields among 300 vehicles of four sides, a tenth of them moving.
void MinefieldChecks(benchmark::State& state)
{
    WeaponsBenchWorld world;
    // A separate generator with its own seed, so the vehicle layout does not depend on what else
    // draws random numbers.
    LaggedFibonacciRandom random(5);
    std::vector<Minefield*> fields;
    for (int i = 0; i < 50; ++i) {
        auto* field = new Minefield;
        field->mId = world.Objects().NextObjectId(true);
        field->mOwner = 1 + i % 4;
        // The fields form a grid of ten by five, 300 apart: field 49 lies at x = 3700, y = 2200.
        // The vehicles are scattered over a slightly larger area, so some stand outside the grid.
        field->mPosition = Vector3(1000.0f + 300.0f * float(i % 10), 1000.0f + 300.0f * float(i / 10), 0);
        field->Register();
        fields.push_back(field);
    }
    for (int i = 0; i < 300; ++i) {
        Tracked* tank = world.Tank(Vector3(random.Range(900, 4100), random.Range(900, 2600), 0), 1 + i % 4);
        // Every tenth index gives 30 moving tanks. These indices are even, so by 1 + i % 4 the
        // movers belong to sides 1 and 3.
        if (i % 10 == 0)
            tank->mDriveVector = Vector3(1, 0, 0);
    }
    int passes = 0;
    for (auto _ : state) {
        for (Minefield* field : fields)
            field->CheckMines();
        // Every 16th pass the manager runs with the clock stopped, so its cost stays out of the
        // mine-check time.
        if (++passes % 16 == 0) {
            state.PauseTiming();
            world.Objects().Update(kFrame);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(fields.size()));
}
BENCHMARK(MinefieldChecks)->Unit(benchmark::kMicrosecond);

// A laid bridge of a 60-unit span: its body, its leaves and its end.
void BridgeDrawSpan(benchmark::State& state)
{
    WeaponsBenchWorld world;
    kitwriter::Kit description;
    description.materials.push_back(kitwriter::Material());
    description.meshes = {kitwriter::BoxMesh("Body", {0, 0, 1}, {12, 6, 2}, 1, 1),
                          kitwriter::BoxMesh("Bridge End", {0, 0, 1}, {10, 6, 1}, 1, 1),
                          kitwriter::BoxMesh("Bridge Leaf", {0, 0, 1}, {10, 6, 1}, 1, 1)};
    // All three meshes hang from the root rather than from each other, so the leaf and the end are
    // not tied to the body's place.
    description.hierarchy = {{"Body", "*"}, {"Bridge End", "*"}, {"Bridge Leaf", "*"}};
    // Declared after the world and before the bridge is made; the bridge keeps a plain pointer to
    // it and is deleted below while the kit still exists.
    ModelKit kit;
    auto* bridge = new Bridge;
    bridge->mId = world.Objects().NextObjectId(true);
    bridge->mSegmented = true;
    bridge->mScale = Vector3(0.1f, 0.1f, 0.1f);
    bridge->mModel = LoadKit(world.mKits, kit, description, "Models\\bridge.kit");
    bridge->Register();
    bridge->mSpanLength = 60.0f;
    for (auto _ : state)
        bridge->Draw(2);
    // The rate is per leaf, not per draw call. The arguments repeat the span of 60 and the scale
    // of 0.1 set above and have to change with them.
    state.SetItemsProcessed(state.iterations() * Bridge::LeafCount(60.0f, 0.1f, 0.0f));
    delete bridge;
}
BENCHMARK(BridgeDrawSpan);

} // namespace
