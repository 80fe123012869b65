// Weapons: turret and barrel slewing, formation facing, aiming with lead, firing flashes, rounds
// and direct hits with their sounds, the accuracy factor and aim error, messages and records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/MathConstants.h"
#include "PhysicsWorld.h"
#include "objects/MessageSymbols.h"
#include "tools/WorldFileWriter.h"
#include "core/Clock.h"
#include "objects/Weapon.h"
#include "objects/CommanderProfiles.h"
#include "vehicles/FixedWing.h"
#include "effects/MachineGunMuzzleFlash.h"
#include "vehicles/Missile.h"
#include "effects/MuzzleFlash.h"
#include "vehicles/Projectile.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"

namespace {

// The Weapon part of a world-file record, in world-file units.
struct WeaponRecord {
    // Names are written with underscores for spaces; the loader turns them back, so Muzzle_Tip is
    // read as "Muzzle Tip" and Big_Turret as "Big Turret".
    std::string mEmittor = "Muzzle_Tip";
    std::string mRotator = "Big_Turret";
    // Minimum, maximum and rate, in degrees. Loading converts them to radians: -90 becomes -pi/2
    // and the rate of 45 becomes pi/4.
    float mTurret[3] = {-90.0f, 90.0f, 45.0f};
    // Two quote marks stand for an empty elevator name, which loads as "". The muzzle flash name
    // below uses the same two characters but keeps them as they are.
    std::string mElevator = "''";
    // Same layout as the turret values, in degrees: the middle 30 loads as a maximum of pi/6.
    float mBarrel[3] = {-10.0f, 30.0f, 15.0f};
    uint32_t mMinRange = 20;
    uint32_t mMaxRange = 900;
    uint32_t mRounds = 2;
    float mReload = 4.5f;
    uint32_t mSpare = 7;
    uint32_t mFlags[3] = {0, 1, 0};
    uint32_t mValues[2] = {11, 222};
    std::string mSound = "cannon_1.wav";
    uint32_t mKind = 1;
    std::string mFlash = "''";
    float mFlashScale = 2.0f;
    uint32_t mNumbered = 1;
    // The loaded weapon holds three times this number, so 40 here is checked as 120.
    float mSpeedLimit = 40.0f;

    // Writes the base object record first, then the weapon's fields back to back with no padding.
    // Names take 32 bytes and numbers 4, which adds up to 240 bytes for the weapon part. The order
    // must stay in step with the loader, and the cut offsets in the short read checks depend on
    // it.
    std::string Bytes() const
    {
        std::string out = WorldFileWriter::Record(WorldRecord());
        WorldFileWriter::PutName(out, mEmittor);
        WorldFileWriter::PutName(out, mRotator);
        for (float value : mTurret)
            WorldFileWriter::PutFloat(out, value);
        WorldFileWriter::PutName(out, mElevator);
        for (float value : mBarrel)
            WorldFileWriter::PutFloat(out, value);
        for (uint32_t value : {mMinRange, mMaxRange, mRounds})
            WorldFileWriter::PutU32(out, value);
        WorldFileWriter::PutFloat(out, mReload);
        WorldFileWriter::PutU32(out, mSpare);
        for (uint32_t value : mFlags)
            WorldFileWriter::PutU32(out, value);
        for (uint32_t value : mValues)
            WorldFileWriter::PutU32(out, value);
        WorldFileWriter::PutName(out, mSound);
        WorldFileWriter::PutU32(out, mKind);
        WorldFileWriter::PutName(out, mFlash);
        WorldFileWriter::PutFloat(out, mFlashScale);
        WorldFileWriter::PutU32(out, mNumbered);
        WorldFileWriter::PutFloat(out, mSpeedLimit);
        return out;
    }
};

// Draws a fixed list of values, as a generator rigged for the polar method.
struct RiggedRandom {
    // Ignores the requested range and hands out the listed values in order. Reading past the end
    // of the list throws from at(), so code that draws more often than planned fails the test
    // instead of going on with made-up values.
    float Range(float, float) { return mDraws.at(mNext++); }
    std::vector<float> mDraws;
    size_t mNext = 0;
};

// Lists the symbols of an object's recorded messages in order of arrival, so a test can compare a
// whole sequence at once. It works for any type that keeps an mMessages list, which here means the
// Watched wrappers.
template <typename T>
std::vector<int32_t> SymbolsOf(const T* object)
{
    std::vector<int32_t> symbols;
    for (const auto& message : object->mMessages)
        symbols.push_back(message.mSymbol);
    return symbols;
}

// Fixture with two opposing forces and a template for each round and flash a weapon may fire. The
// helpers build a gun on a vehicle in steps: Tank places the vehicle, Arm attaches a weapon to one
// of its slots, and Platoon puts the vehicle into a unit. The tests then call the weapon directly
// or send it messages, and read the results from the Watched objects it created.
class WeaponTest : public PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        // The clock belongs to the global test game, so each test gets a new one here and TearDown
        // releases it again. Tests about reloading move it by hand with SetGameTime.
        gTestGame.mBattle.mClock = std::make_unique<Clock>();
        gRandom.Seed(kSeed);
        AddForce(1, 1, 1);
        AddForce(2, 2, 2);
        // The Watched wrapper records the messages an object receives. The template names must
        // match what the weapon asks for when it fires, and Effects uses the same names to find
        // the objects created.
        AddTemplate<Watched<Projectile>>("Projectile");
        AddTemplate<Watched<Missile>>("Missile");
        AddTemplate<Watched<MuzzleFlash>>("MuzzleFlash");
        AddTemplate<Watched<MachineGunMuzzleFlash>>("MachineGunMuzzleFlash");
    }
    void TearDown() override
    {
        gTestGame.mBattle.mClock.reset();
        PhysicsWorld::TearDown();
    }

    template <typename T>
    void AddTemplate(const char* name)
    {
        // The object manager takes ownership of the template, so the name has to be set before the
        // move.
        auto object = std::make_unique<T>();
        object->mTemplateName = name;
        Objects().AddTemplate(std::move(object));
    }

    // A weapon attached to the vehicle's slot; its turret and barrel move freely.
    Weapon* Arm(Actor* owner, int slot = 0, uint32_t kind = Weapon::kShell)
    {
        auto* weapon = new Weapon;
        // AttachWeapon is given only an id, so the weapon needs its id and its registration before
        // it can be attached.
        weapon->mId = Objects().NextObjectId(true);
        weapon->mTemplateName = "Gun";
        weapon->mKind = kind;
        weapon->Register();
        EXPECT_TRUE(owner->AttachWeapon(weapon->mId, slot));
        // The locks and limits are opened after attaching, so tests start with a turret that turns
        // the full circle from -pi to pi and does not depend on another weapon. Tests that need a
        // limit or a lock set it again afterwards.
        weapon->mTurretLocked = false;
        weapon->mDependsOnMain = false;
        weapon->mFollowsMain = false;
        weapon->mTurretMin = -kPi;
        weapon->mTurretMax = kPi;
        return weapon;
    }
    // A platoon of the owner's force holding the vehicle in the slot.
    RecordingUnit* Platoon(Actor* vehicle, int slot = 0)
    {
        // The owner is copied from the vehicle at this moment, so a test must set the vehicle's
        // force before it calls this helper.
        auto* platoon = new RecordingUnit;
        platoon->mId = Objects().NextObjectId(true);
        platoon->mOwner = vehicle->mOwner;
        platoon->Register();
        // Membership is stored on both sides: the platoon's slot holds the vehicle's id and the
        // vehicle holds the platoon's id. The slot matters to the formation test, where it selects
        // the facing offset.
        platoon->mVehicles[size_t(slot)] = vehicle->mId;
        vehicle->mUnitId = platoon->mId;
        return platoon;
    }
    Tracked* Tank(const Vector3& position, int32_t owner = 1)
    {
        // The vehicle is a Watched one, so tests can cast it back and use Of to read the messages
        // it was sent.
        auto* tank = Place<Watched<Tracked>>(position);
        tank->mOwner = owner;
        return tank;
    }
    static int Send(GameObject* to, int32_t symbol, const MessageArg& a = MessageArg(),
                    const MessageArg& b = MessageArg())
    {
        // Messages go in through SetProperty, the symbol saying which one; arguments left out are
        // passed as default MessageArg values.
        return to->SetProperty(symbol, a, b);
    }
};

// ---- Slewing ----

TEST_F(WeaponTest, TheTurretStepIsAroundFourFifthsOfItsRate)
{
    Actor* tank = Tank(Vector3(100, 100, 0));
    Weapon* gun = Arm(tank);
    gun->mTurretRate = 1.0f;
    // The third case marks the seam of the circle: a target of exactly pi could be reached either
    // way round, and the turret must choose the negative direction.
    struct Case {
        const char* name;
        float target;
        bool upper;
    } cases[] = {{"toward positive yaw", 1.0f, true},
                 {"toward negative yaw", -1.0f, false},
                 {"exactly pi ahead counts as -pi", kPi, false}};
    for (const Case& c : cases) {
        // The weapon keeps a pointer to its turret part. Clearing it and resetting the part's
        // orientation lets each case start again from yaw 0.
        gun->mRotatorPart = nullptr;
        tank->mModel->FindPart("Turret")->mOrientation = Quat();
        gun->mTurretTarget = c.target;
        // The game's generator and a local one start from the same seed, so the test can work out
        // the random step the turret is about to take.
        gTestGame.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(kSeed);
        LaggedFibonacciRandom same(kSeed);
        // One draw for the positive side of the step and a second for the negative side. The
        // negative cases match only if the weapon draws both each time, in this order, whichever
        // way it turns. Dropping or swapping a draw would shift every later random number as well.
        const float up = same.Around(0.8f, 0.2f) * 0.1f;
        const float down = same.Around(0.8f, 0.2f) * 0.1f;
        gun->Update(0.1f);
        EXPECT_NEAR(gun->GetTurretYaw(), c.upper ? up : -down, 1e-5f) << c.name;
        // The factor lies between 0.6 and 1.0, so at rate 1 a step of 0.1 s turns the turret by
        // 0.06 to 0.1.
        EXPECT_GE(std::fabs(gun->GetTurretYaw()), 0.06f - 1e-6f) << c.name;
        EXPECT_LE(std::fabs(gun->GetTurretYaw()), 0.1f + 1e-6f) << c.name;
        EXPECT_FALSE(gun->mTurretOnTarget) << c.name;
    }
    // A rate of 0 keeps the turret still; on target compares the unchanged yaw.
    gun->mTurretRate = 0.0f;
    const float yaw = gun->GetTurretYaw();
    // An error of 0.05 counts as on target for a shell gun, while the threshold test below shows
    // that 0.2 does not.
    gun->mTurretTarget = yaw + 0.05f;
    gun->Update(1.0f);
    EXPECT_EQ(gun->GetTurretYaw(), yaw);
    EXPECT_TRUE(gun->mTurretOnTarget);
}

// Each axis steps toward its own target at most its rate, stops at its limits, and leaves the
// other axis alone.
TEST_F(WeaponTest, TurretAndBarrelSlewTowardTheirTargetsWithinTheirLimits)
{
    Actor* tank = Tank(Vector3(100, 100, 0));
    Weapon* gun = Arm(tank);
    // The barrel gets a part of its own, separate from the turret's, so that yaw and pitch can be
    // read independently.
    gun->mElevatorName = "Hull";
    gun->mTurretRate = gun->mBarrelRate = 1.0f;
    // The barrel moves by exactly rate times time, with no random factor: three updates give 0.1,
    // 0.2 and then 0.25, stopping at the target without overshoot. The turret's steps vary, but
    // ten of them cover at least 0.6, enough for the target of 0.5. A limit short of the target
    // stops the axis there and leaves it off target, as with a top of 0.2 against a target of 0.9.
    struct Case {
        const char* name;
        bool barrel;
        float target;
        float min;
        float max;
        int updates;
        float angle;
        bool onTarget;
    } cases[] = {
        {"barrel, one step up", true, 0.25f, -0.5f, 0.5f, 1, 0.1f, false},
        {"barrel, one step down", true, -0.25f, -0.5f, 0.5f, 1, -0.1f, false},
        {"barrel, reaches its target", true, 0.25f, -0.5f, 0.5f, 3, 0.25f, true},
        {"barrel, stops at its top", true, 0.9f, -0.5f, 0.2f, 10, 0.2f, false},
        {"barrel, stops at its bottom", true, -0.9f, -0.15f, 0.5f, 10, -0.15f, false},
        {"turret, reaches its target", false, 0.5f, -1.0f, 1.0f, 10, 0.5f, true},
        {"turret, stops at its limit", false, -0.9f, -0.3f, 1.0f, 20, -0.3f, false},
    };
    for (const Case& c : cases) {
        gun->mRotatorPart = gun->mElevatorPart = nullptr;
        tank->mModel->FindPart("Turret")->mOrientation = Quat();
        tank->mModel->FindPart("Hull")->mOrientation = Quat();
        // The axis not under test aims at 0, where it already is, so it must stay still and report
        // that it is on target.
        gun->mTurretTarget = c.barrel ? 0.0f : c.target;
        gun->mBarrelTarget = c.barrel ? c.target : 0.0f;
        gun->mTurretMin = c.barrel ? -kPi : c.min;
        gun->mTurretMax = c.barrel ? kPi : c.max;
        gun->mBarrelMin = c.barrel ? c.min : -0.5f;
        gun->mBarrelMax = c.barrel ? c.max : 0.5f;
        for (int i = 0; i < c.updates; ++i) {
            gun->UpdateTurret(0.1f);
            gun->UpdateBarrel(0.1f);
        }
        const float moved = c.barrel ? gun->GetBarrelPitch() : gun->GetTurretYaw();
        const float still = c.barrel ? gun->GetTurretYaw() : gun->GetBarrelPitch();
        EXPECT_NEAR(moved, c.angle, 1e-5f) << c.name;
        EXPECT_NEAR(still, 0.0f, 1e-6f) << c.name;
        EXPECT_EQ(c.barrel ? gun->mBarrelOnTarget : gun->mTurretOnTarget, c.onTarget) << c.name;
        EXPECT_TRUE(c.barrel ? gun->mTurretOnTarget : gun->mBarrelOnTarget) << c.name;
    }
}

TEST_F(WeaponTest, MainAndFollowingWeaponsShareTheMainTurret)
{
    Actor* tank = Tank(Vector3(100, 100, 0));
    Weapon* main = Arm(tank, 0);
    Weapon* coax = Arm(tank, 1);
    // The weapon in slot 0 is the main one and has nothing to follow, so updating its turret
    // clears both flags.
    main->mFollowsMain = main->mDependsOnMain = true;
    main->UpdateTurret(0.1f);
    EXPECT_FALSE(main->mFollowsMain);
    EXPECT_FALSE(main->mDependsOnMain);

    // The follower rides on the main turret: its own part (the hull) adds the main part's yaw.
    coax->mRotatorName = "Hull";
    coax->mFollowsMain = true;
    // Locked, the follower cannot turn by itself, so its yaw comes from the main turret alone: 0
    // for the hull plus 0.5. That puts it on the first target and 0.5 away from the second. The
    // on-target flag is still worked out while locked.
    coax->mTurretLocked = true;
    tank->mModel->FindPart("Turret")->mOrientation = Quat::FromAxisAngle(Vector3(0, 0, 1), 0.5f);
    for (float target : {0.5f, 0.0f}) {
        coax->mTurretTarget = target;
        coax->UpdateTurret(0.1f);
        EXPECT_EQ(coax->mTurretOnTarget, target == 0.5f) << target;
    }
}

TEST_F(WeaponTest, OnTargetThresholdsDependOnTheKind)
{
    struct Case {
        uint32_t kind;
        bool turret; // 0.2 off
        bool barrel; // 0.4 off
    } cases[] = {{Weapon::kShell, false, false},
                 {Weapon::kMissile, true, true},
                 {Weapon::kGuidedMissile, true, true},
                 {Weapon::kDirectFire, false, false}};
    for (const Case& c : cases) {
        Actor* tank = Tank(Vector3(100, 100, 0));
        Weapon* gun = Arm(tank, 0, c.kind);
        // With both rates at 0 nothing moves, so the errors stay at exactly 0.2 and 0.4 when the
        // thresholds are compared.
        gun->mTurretRate = gun->mBarrelRate = 0.0f;
        gun->mTurretTarget = 0.2f;
        gun->mBarrelTarget = 0.4f;
        gun->UpdateTurret(0.1f);
        gun->UpdateBarrel(0.1f);
        EXPECT_EQ(gun->mTurretOnTarget, c.turret) << c.kind;
        EXPECT_EQ(gun->mBarrelOnTarget, c.barrel) << c.kind;
    }
}

TEST_F(WeaponTest, IdleTurretsFaceOutByTheFormation)
{
    // The offset is added to the platoon's heading as seen from the vehicle: 1.0 - 0.25 = 0.75.
    // Formation 2 in slot 4 therefore aims at 0.75 - 1.2 = -0.45. Formation numbers without an
    // entry, such as -1 and 1000000, give an offset of 0.
    struct Case {
        int32_t formation;
        int slot;
        float offset;
    } cases[] = {{0, 3, 0.0f},  {1, 3, 0.3f}, {1, 4, -0.3f}, {2, 1, 0.6f},  {2, 4, -1.2f},
                 {3, 2, -0.9f}, {4, 4, 0.0f}, {5, 1, 0.0f},  {-1, 1, 0.0f}, {1000000, 3, 0.0f}};
    for (const Case& c : cases) {
        Actor* tank = Tank(Vector3(100, 100, 0));
        tank->mHeading = 0.25f;
        Weapon* gun = Arm(tank);
        // A locked turret still gets its idle target, so the value can be checked without the
        // turret moving.
        gun->mTurretLocked = true;
        RecordingUnit* platoon = Platoon(tank, c.slot);
        platoon->mHeading = 1.0f;
        platoon->mFormation = c.formation;
        gun->Update(0.1f);
        EXPECT_NEAR(gun->mTurretTarget, 0.75f + c.offset, 1e-6f) << c.formation << " " << c.slot;
    }
    // Formation 2 has offsets in slots 1 and 4, but a slot number of 5 or -1 gives 0.
    EXPECT_EQ(Weapon::FormationOffset(2, 5), 0.0f);
    EXPECT_EQ(Weapon::FormationOffset(2, -1), 0.0f);
}

// ---- Aiming ----

TEST_F(WeaponTest, AimingReachesStillTargetsAndLeadsCrossingOnes)
{
    Actor* tank = Tank(Vector3(100, 100, 0));
    Weapon* gun = Arm(tank);
    float pitch = 0.0f;
    float yaw = 0.0f;
    // The target is given relative to the gun: the tank stands at (100, 100), yet a point on the x
    // axis gives a yaw of 0. The pitch must be above 0 even for a target at the same height,
    // because the round drops on its way.
    for (float distance : {200.0f, 300.0f, 400.0f, 500.0f, 600.0f, 700.0f, 800.0f}) {
        EXPECT_TRUE(gun->SolveAim(Vector3(distance, 0, 0), Vector3(), false, pitch, yaw)) << distance;
        EXPECT_GT(pitch, 0.0f) << distance;
        EXPECT_NEAR(yaw, 0.0f, 1e-6f) << distance;
    }
    for (float distance : {200.0f, 300.0f, 400.0f, 500.0f})
        EXPECT_TRUE(gun->SolveAim(Vector3(distance, 0, 0), Vector3(), true, pitch, yaw)) << distance;

    // A target crossing to the left is led: the turret points ahead of it.
    EXPECT_TRUE(gun->SolveAim(Vector3(400, 0, 0), Vector3(0, 30, 0), false, pitch, yaw));
    // The bounds on the lead stand for a plausible flight time. At 400 units, 0.1 rad is about 40
    // units sideways, or 1.3 s at a speed of 30, while 0.5 rad is about 218 units, or 7.3 s.
    EXPECT_GT(yaw, 0.1f);
    EXPECT_LT(yaw, 0.5f);
    // Aiming at a vehicle sets both targets from the solution.
    Actor* enemy = Tank(Vector3(500, 100, 0), 2);
    // The enemy is 400 units ahead and moves toward negative y, so the lead must be negative too;
    // -0.05 rad is about 20 units, one second of its travel.
    enemy->mVelocity = Vector3(0, -20, 0);
    Send(tank, VehicleSymbol::kSetTarget, MessageArg(uint32_t(enemy->mId)), MessageArg(int32_t(1)));
    gun->AimAtTarget();
    EXPECT_LT(gun->mTurretTarget, -0.05f);
    EXPECT_GT(gun->mBarrelTarget, 0.0f);
}

// ---- Firing ----

TEST_F(WeaponTest, FiringSetsTheRoundsPropertiesInOrder)
{
    // The expected lists hold the symbols a round must receive, in sending order. A missile gets
    // one more than a shell, 3, between 2 and 38. Direct fire creates no round at all and sends
    // its hit straight to the target.
    struct Case {
        const char* name;
        uint32_t kind;
        const char* round;
        std::vector<int32_t> properties;
    } cases[] = {
        {"shell", Weapon::kShell, "Projectile", {22, 0, 2, 38, 21}},
        {"missile", Weapon::kMissile, "Missile", {22, 0, 2, 3, 38, 21}},
        {"direct fire", Weapon::kDirectFire, nullptr, {}},
    };
    for (const Case& c : cases) {
        Actor* tank = Tank(Vector3(1000, 1000, 0));
        Actor* enemy = Tank(Vector3(1400, 1000, 0), 2);
        Weapon* gun = Arm(tank, 0, c.kind);
        gun->mRoundDamageClass = 5;
        gun->mRoundDamage = 600;
        gun->mFiringSoundName = "gun1.wav";
        Send(tank, VehicleSymbol::kSetTarget, MessageArg(uint32_t(enemy->mId)), MessageArg(int32_t(1)));
        gRandom.Seed(kSeed);
        // Sets a known firing time, so the reload checks further down can be worked out from 50.
        gTestGame.mBattle.mClock->SetGameTime(50.0f);
        gun->Fire();

        // Direct fire also shows a muzzle flash, although it has no round.
        const auto flashes = Effects<Watched<MuzzleFlash>>("MuzzleFlash");
        ASSERT_EQ(flashes.size(), 1u) << c.name;
        EXPECT_EQ(SymbolsOf(flashes[0]), (std::vector<int32_t>{ObjectSymbol::kScale, ObjectSymbol::kPosition,
                                                               ObjectSymbol::kOrientation, RoundSymbol::kShooter}))
            << c.name;
        EXPECT_EQ(flashes[0]->mWeaponId, gun->mId) << c.name;
        const auto shells = Effects<Watched<Projectile>>("Projectile");
        const auto missiles = Effects<Watched<Missile>>("Missile");
        if (c.round == nullptr) {
            EXPECT_TRUE(shells.empty() && missiles.empty()) << c.name;
            // Message 10 carries the variant and the rounds; the sound is that variant.
            const auto hits = static_cast<Watched<Tracked>*>(enemy)->Of(ObjectSymbol::kCollision);
            ASSERT_EQ(hits.size(), 1u) << c.name;
            EXPECT_EQ(hits[0].mA.GetUnsigned(), gun->mId);
            // The low byte holds the number of rounds and the bits above it the sound variant,
            // from 1 to 3. One round with variant 3 would be 3 * 256 + 1 = 769.
            const uint32_t packed = hits[0].mB.GetUnsigned();
            EXPECT_EQ(packed & 0xFF, 1u);
            const uint32_t variant = packed >> 8;
            ASSERT_GE(variant, 1u);
            ASSERT_LE(variant, 3u);
            EXPECT_NE(Played(("gun" + std::to_string(variant) + ".wav").c_str()), nullptr);
            // Choosing a variant must not change the weapon's stored sound name, which every later
            // shot starts from.
            EXPECT_EQ(gun->mFiringSoundName, "gun1.wav");
        } else if (c.kind == Weapon::kShell) {
            ASSERT_EQ(shells.size(), 1u) << c.name;
            EXPECT_EQ(SymbolsOf(shells[0]), c.properties) << c.name;
            EXPECT_EQ(shells[0]->mShooterId, gun->mId);
            EXPECT_EQ(shells[0]->GetTargetId(), enemy->mId);
            EXPECT_EQ(shells[0]->mDamage, 600u);
            EXPECT_NE(Played("gun1.wav"), nullptr);
        } else {
            ASSERT_EQ(missiles.size(), 1u) << c.name;
            EXPECT_EQ(SymbolsOf(missiles[0]), c.properties) << c.name;
            EXPECT_EQ(missiles[0]->mLauncherId, gun->mId);
            EXPECT_EQ(missiles[0]->mDamage, 600u);
        }
        // The reload clock restarts within 0.2 s of now.
        EXPECT_NEAR(gun->mLastShotTime, 50.0f, 0.2f) << c.name;
        EXPECT_FALSE(gun->IsReadyToFire());
        // The recorded shot time may be up to 0.2 s late, so the earliest moment that is sure to
        // be ready is 50.2 plus the reload time. An extra 0.25 s gets past that.
        gTestGame.mBattle.mClock->SetGameTime(50.0f + gun->mReloadTime + 0.25f);
        EXPECT_TRUE(gun->IsReadyToFire());
        // Effects collects every matching object in the world, so what this case created must go
        // before the next one, or the check for a single flash would count the old one too.
        for (auto* flash : flashes)
            delete flash;
        for (auto* shell : shells)
            delete shell;
        for (auto* missile : missiles)
            delete missile;
        delete gun;
        delete tank;
        delete enemy;
    }
}

TEST_F(WeaponTest, AGroundTargetTakesProperty39)
{
    Actor* tank = Tank(Vector3(1000, 1000, 0));
    Weapon* gun = Arm(tank);
    // The target is set directly on the tank as a position instead of through a message with a
    // vehicle id, so the round gets a ground target in place of an object.
    tank->mTarget = Target(Vector3(1300, 1000, 0));
    gun->Fire();
    const auto shells = Effects<Watched<Projectile>>("Projectile");
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_EQ(SymbolsOf(shells[0]),
              (std::vector<int32_t>{RoundSymbol::kShooter, ObjectSymbol::kPosition, ObjectSymbol::kOrientation,
                                    RoundSymbol::kTargetGround, RoundSymbol::kValues}));
    EXPECT_TRUE(shells[0]->HasGroundTarget());
    EXPECT_EQ(shells[0]->mTarget.mPosition, Vector3(1300, 1000, 0));
    // Spread 100 when no platoon of the local force sees the point.
    EXPECT_GT(shells[0]->mAimOffset.LengthSquared(), 0.0f);
    // The spread shifts the aim point only in the horizontal plane; its height stays the same.
    EXPECT_EQ(shells[0]->mAimOffset.z, 0.0f);
}

TEST_F(WeaponTest, NumberedEmittorsStartAgainWhenTheNextPointIsMissing)
{
    kitwriter::Kit description = BoxKit({4, 2, 1});
    // Adds Muzzle Tip1 and Muzzle Tip2 to the kit, at different places, so that each flash
    // position shows which point was used.
    for (int i = 1; i <= 2; ++i)
        description.meshes[1].points.push_back(kitwriter::Point{
            0, "Muzzle Tip" + std::to_string(i), {1.5f, 0.5f * float(i), 0.25f}, kitwriter::kIdentity});
    Actor* tank = Tank(Vector3(0, 0, 0));
    // The model is replaced before the gun is attached and fired, so its lookups find the added
    // points.
    tank->mModel = LoadKit(description);
    Actor* enemy = Tank(Vector3(400, 0, 0), 2);
    Weapon* gun = Arm(tank);
    gun->mNumberedEmittors = true;
    gun->mRoundsPerShot = 3;
    Send(tank, VehicleSymbol::kSetTarget, MessageArg(uint32_t(enemy->mId)), MessageArg(int32_t(1)));
    gun->Fire();
    gun->Fire();
    const auto flashes = Effects<Watched<MuzzleFlash>>("MuzzleFlash");
    ASSERT_EQ(flashes.size(), 6u);
    // The first shot uses the plain name, and each later one adds the next number. There is no
    // Muzzle Tip3, so the fourth shot starts again at the plain name. Here that falls between the
    // two calls to Fire, which shows that the count carries over from one to the next.
    const char* expected[] = {"Muzzle Tip", "Muzzle Tip1", "Muzzle Tip2", "Muzzle Tip", "Muzzle Tip1", "Muzzle Tip2"};
    for (size_t i = 0; i < 6; ++i) {
        const Vector3 point = tank->mModel->GetPointPosition(expected[i], 0, 0);
        EXPECT_EQ(flashes[i]->mPosition, point) << i;
    }
    // The counter stands at 3 after six rounds, not 0, because it starts again only when the next
    // shot fails to find its point.
    EXPECT_EQ(gun->mEmittorCounter, 3u);
    EXPECT_EQ(Effects<Watched<Projectile>>("Projectile").size(), 6u);

    // A missing emittor altogether ends the firing: no rounds, no sound, no reload.
    gun->mEmittorName = "Nozzle";
    // A time that no real shot would leave behind, so an unchanged value proves that the reload
    // clock was not touched.
    gun->mLastShotTime = -100.0f;
    gun->Fire();
    EXPECT_EQ(Effects<Watched<MuzzleFlash>>("MuzzleFlash").size(), 6u);
    EXPECT_EQ(gun->mLastShotTime, -100.0f);
}

TEST_F(WeaponTest, OnlyBareSoundNamesAreHandedToTheSoundManager)
{
    // The variant replaces the one character before the four-character extension. "1.wav" is the
    // shortest name that has such a character; "abcd" and the empty name do not, and come back
    // unchanged.
    EXPECT_EQ(Weapon::VariantName(String("gun1.wav"), 3), "gun3.wav");
    EXPECT_EQ(Weapon::VariantName(String("1.wav"), 2), "2.wav");
    EXPECT_EQ(Weapon::VariantName(String("abcd"), 2), "abcd");
    EXPECT_EQ(Weapon::VariantName(String(""), 2), "");
    // A name longer than a shot's stack room goes through the heap alike.
    EXPECT_EQ(Weapon::VariantName(String(std::string(300, 'g').append("1.wav").c_str()), 3),
              std::string(300, 'g').append("3.wav").c_str());
    // The first three names contain a backslash, a slash or a drive colon, which would lead out of
    // the sound folder, so they must not be played.
    const char* names[] = {"..\\gun.wav", "sounds/gun.wav", "c:gun.wav", "gun.wav"};
    for (const char* name : names) {
        Actor* tank = Tank(Vector3(1000, 1000, 0));
        Weapon* gun = Arm(tank);
        gun->mFiringSoundName = name;
        tank->mTarget = Target(Vector3(1300, 1000, 0));
        gun->Fire();
        EXPECT_EQ(Played(name) != nullptr, std::string(name) == "gun.wav") << name;
    }
}

TEST_F(WeaponTest, AccuracyFollowsTheCommanderAndFallsAgainstAircraft)
{
    // The commander's rating sets the base: 2.5 gives 0.9, and 4.0 gives 1.2. A matching
    // speciality multiplies it by 1.3, so 0.9 becomes 1.17 for a tank with speciality 1, while
    // speciality 2 adds nothing there. With commander effects off the base is 1. Shells from a
    // tank at a helicopter are cut to a ninth, but missiles and shells from a helicopter are not.
    // A fixed-wing owner stays at 1 whatever its commander.
    struct Case {
        const char* name;
        // Held as a function, so each vehicle is placed only when its own case runs.
        std::function<Actor*()> owner;
        float skill;
        int32_t speciality;
        bool effects;
        uint32_t kind;
        bool aircraftTarget;
        float factor;
    } cases[] = {
        {"neutral commander", [this] { return Tank(Vector3(100, 100, 0)); }, 2.5f, 0, true, 0, false, 0.9f},
        {"armour commander on a tank", [this] { return Tank(Vector3(100, 100, 0)); }, 2.5f, 1, true, 0, false,
         0.9f * 1.3f},
        {"skilled commander", [this] { return Tank(Vector3(100, 100, 0)); }, 4.0f, 2, true, 0, false, 1.2f},
        {"without commander effects", [this] { return Tank(Vector3(100, 100, 0)); }, 4.0f, 1, false, 0, false, 1.0f},
        {"shells at a helicopter", [this] { return Tank(Vector3(100, 100, 0)); }, 2.5f, 0, false, 0, true, 1.0f / 9.0f},
        {"missiles at a helicopter", [this] { return Tank(Vector3(100, 100, 0)); }, 2.5f, 0, false, 1, true, 1.0f},
        {"a helicopter's shells at a helicopter", [this] { return Place<RotaryWing>(Vector3(100, 100, 0)); }, 2.5f, 0,
         false, 0, true, 1.0f},
        {"an aircraft", [this] { return Place<FixedWing>(Vector3(100, 100, 0)); }, 4.0f, 1, true, 0, true, 1.0f},
    };
    for (const Case& c : cases) {
        Actor* owner = c.owner();
        // Must come before the platoon is made, since the platoon copies its force from the
        // vehicle.
        owner->mOwner = 1;
        Weapon* gun = Arm(owner, 0, c.kind);
        RecordingUnit* platoon = Platoon(owner);
        platoon->mCommanderIndex = 4;
        Force* force = Rules().GetForce(1);
        force->mCommanderEffects = c.effects ? 1 : 0;
        // The commander is found in two steps: the force's faction selects the side record, and
        // the platoon's commander index, 4, selects the profile in it. Both must point to the
        // profile changed here, or the factor would come from another commander.
        CommanderProfile& profile = Rules().GetSideRecord(force->mFaction)->mProfiles[4];
        profile.mRating1 = c.skill;
        profile.mKind = c.speciality;
        Actor* target = c.aircraftTarget ? static_cast<Actor*>(Place<RotaryWing>(Vector3(400, 100, 50)))
                                         : static_cast<Actor*>(Tank(Vector3(400, 100, 0), 2));
        EXPECT_NEAR(gun->ComputeAccuracyFactor(Target(target->mId)), c.factor, 1e-5f) << c.name;
    }
}

TEST_F(WeaponTest, AimErrorsStayFiniteWhateverTheRecordAndTheDraws)
{
    // Two draws on the origin are drawn again.
    RiggedRandom rigged;
    // Three pairs for the polar method. (0, 0) has a squared length of 0, which would mean a
    // logarithm of 0 and a division by 0. (1.0, 0.5) gives 1.25, outside the unit circle. (0.6, 0)
    // gives 0.36 and is accepted, so all six values are used.
    rigged.mDraws = {0.0f, 0.0f, 1.0f, 0.5f, 0.6f, 0.0f};
    const Vector2 pair = Weapon::GaussianPair(40.0f, rigged);
    EXPECT_TRUE(std::isfinite(pair.x) && std::isfinite(pair.y));
    EXPECT_EQ(rigged.mNext, 6u);
    // With the accepted pair this is 0.6 * 2.382 * 40, or about 57.2.
    EXPECT_NEAR(pair.x, 0.6f * std::sqrt(-2.0f * std::log(0.36f) / 0.36f) * 40.0f, 1e-3f);

    // The enemy stands 300 units away. The first three records have a zero or reversed limit that
    // could upset a division, and must give an error of exactly zero. The last one puts the target
    // right at its maximum range, where every shot must miss by some amount.
    struct Case {
        const char* name;
        uint32_t minRange;
        uint32_t maxRange;
        float speedLimit;
        bool hit;
    } cases[] = {
        {"no maximum range", 0, 0, 150.0f, true},
        {"no speed limit", 300, 1000, 0.0f, true},
        {"minimum above maximum", 800, 200, 150.0f, true},
        {"at the far end of the range", 0, 300, 150.0f, false},
    };
    for (const Case& c : cases) {
        Actor* tank = Tank(Vector3(100, 100, 0));
        Actor* enemy = Tank(Vector3(400, 100, 0), 2);
        Weapon* gun = Arm(tank);
        gun->mMinRange = c.minRange;
        gun->mMaxRange = c.maxRange;
        gun->mSpeedLimit = c.speedLimit;
        // The error is random, so each record is tried many times instead of trusting one draw.
        for (int i = 0; i < 20; ++i) {
            Target target = Target(enemy->mId);
            const Vector3 error = gun->ComputeAimError(target, 1.0f);
            ASSERT_TRUE(std::isfinite(error.x) && std::isfinite(error.y)) << c.name;
            if (c.hit)
                EXPECT_EQ(error, Vector3()) << c.name;
            else
                EXPECT_NE(error, Vector3()) << c.name;
        }
    }
}

TEST_F(WeaponTest, FireAtMessagesNeedALiveTargetAndReportTheEngagement)
{
    Actor* tank = Tank(Vector3(1000, 1000, 0));
    RecordingUnit* platoon = Platoon(tank);
    Weapon* gun = Arm(tank);
    Actor* enemy = Tank(Vector3(1300, 1000, 0), 2);
    Actor* inactive = Tank(Vector3(1300, 1200, 0), 2);
    inactive->mActive = false;
    // A target must be an id that leads to an active vehicle. The platoon's id exists but belongs
    // to a unit, and the float is not an id at all.
    struct Case {
        const char* name;
        MessageArg id;
    } refused[] = {
        {"an unknown id", MessageArg(uint32_t(123456))},
        {"a platoon", MessageArg(uint32_t(platoon->mId))},
        {"an inactive vehicle", MessageArg(uint32_t(inactive->mId))},
        {"a float", MessageArg().SetFloat(1.0f)},
    };
    for (const Case& c : refused) {
        Send(gun, WeaponSymbol::kFireAt, c.id);
        EXPECT_TRUE(Effects<Watched<MuzzleFlash>>("MuzzleFlash").empty()) << c.name;
    }
    // A refused order must have no side effects either: the platoon hears nothing until a valid
    // target arrives.
    EXPECT_TRUE(platoon->mMessages.empty());

    // A valid order does more than fire: the tank takes the enemy as its target and is sent the
    // disengage message, and the platoon is told to undesignate that same enemy.
    Send(gun, WeaponSymbol::kFireAt, MessageArg(uint32_t(enemy->mId)));
    EXPECT_EQ(tank->GetTargetId(), enemy->mId);
    EXPECT_EQ(Effects<Watched<MuzzleFlash>>("MuzzleFlash").size(), 1u);
    ASSERT_EQ(platoon->mMessages.size(), 1u);
    EXPECT_EQ(platoon->mMessages[0].mSymbol, PlatoonSymbol::kUndesignate);
    EXPECT_EQ(platoon->mMessages[0].mA.GetUnsigned(), enemy->mId);
    EXPECT_EQ(static_cast<Watched<Tracked>*>(tank)->Of(VehicleSymbol::kDisengage).size(), 1u);

    // 42 fires at the current target; a template (not attached) never fires.
    Send(gun, WeaponSymbol::kFire);
    EXPECT_EQ(Effects<Watched<MuzzleFlash>>("MuzzleFlash").size(), 2u);
    gun->mInitialized = false;
    Send(gun, WeaponSymbol::kFire);
    EXPECT_EQ(Effects<Watched<MuzzleFlash>>("MuzzleFlash").size(), 2u);
}

// ---- Records ----

TEST_F(WeaponTest, WorldRecordsConvertAndCapWhatTheyRead)
{
    WeaponRecord record;
    // Larger than a signed 32-bit number can hold, so the count must be read and capped as
    // unsigned; read as signed, it would turn negative and slip under the cap.
    record.mRounds = 4000000000u;
    const std::string bytes = record.Bytes();
    EXPECT_EQ(bytes.size(), size_t(GameObject::kWorldRecordSize + Weapon::kWorldRecordSize));
    Weapon gun;
    std::istringstream in(bytes);
    // Cleared so that the count of cap warnings below covers this load alone.
    mLog.Clear();
    ASSERT_TRUE(gun.LoadFromKAZ(in));
    EXPECT_EQ(gun.mEmittorName, "Muzzle Tip");
    EXPECT_EQ(gun.mRotatorName, "Big Turret");
    EXPECT_EQ(gun.mElevatorName, "");
    EXPECT_NEAR(gun.mTurretMin, -kPi / 2, 1e-6f);
    EXPECT_NEAR(gun.mTurretRate, kPi / 4, 1e-6f);
    EXPECT_NEAR(gun.mBarrelMax, kPi / 6, 1e-6f);
    EXPECT_EQ(gun.mMaxRange, 900u);
    EXPECT_EQ(gun.mRoundsPerShot, Weapon::kMostRounds);
    int capped = 0;
    for (const std::string& line : mLog.Lines())
        capped += line.find("rounds per shot") != std::string::npos ? 1 : 0;
    EXPECT_EQ(capped, 1);
    EXPECT_EQ(gun.mSpareCount, 7u);
    EXPECT_FALSE(gun.mTurretLocked);
    EXPECT_TRUE(gun.mDependsOnMain);
    EXPECT_EQ(gun.mRoundDamage, 222u);
    EXPECT_EQ(gun.mFiringSoundName, "cannon_1.wav");
    EXPECT_EQ(gun.mKind, 1u);
    EXPECT_EQ(gun.mMuzzleFlashTemplate, "''");
    EXPECT_TRUE(gun.mNumberedEmittors);
    EXPECT_EQ(gun.mSpeedLimit, 120.0f);

    // A name may fill all 32 bytes.
    WeaponRecord full;
    // A name of the full width leaves no room for a closing zero, so the reader must not depend on
    // finding one.
    full.mEmittor = std::string(32, 'E');
    std::istringstream fullIn(full.Bytes());
    Weapon fullGun;
    ASSERT_TRUE(fullGun.LoadFromKAZ(fullIn));
    EXPECT_EQ(fullGun.mEmittorName, std::string(32, 'E').c_str());

    // Short reads: names say which, numbers fail quietly.
    const size_t base = size_t(GameObject::kWorldRecordSize);
    // Offsets count from the start of the weapon part, and each cut falls inside one field:
    // Emittor at 0 to 32, Rotator at 32 to 64, Elevator at 76 to 108, FiringSound at 160 to 192,
    // the flash name at 196 to 228. The two without a message fall in numbers: 130 in the round
    // count at 128 to 132, and 238 in the speed limit at 236 to 240.
    struct Cut {
        size_t keep;
        const char* line;
    } cuts[] = {{base + 10, "Error reading Emittor"},
                {base + 40, "Error reading Rotator"},
                {base + 80, "Error reading Elevator"},
                {base + 170, "Error reading FiringSound"},
                {base + 200, "Error reading Muzzle Flash Template name"},
                {base + 130, nullptr},
                {base + 238, nullptr}};
    for (const Cut& cut : cuts) {
        std::istringstream cutIn(bytes.substr(0, cut.keep));
        Weapon cutGun;
        mLog.Clear();
        EXPECT_FALSE(cutGun.LoadFromKAZ(cutIn)) << cut.keep;
        if (cut.line != nullptr)
            EXPECT_TRUE(mLog.Contains(cut.line)) << cut.keep;
        else
            EXPECT_FALSE(mLog.Contains("Error reading")) << cut.keep;
    }
}

TEST_F(WeaponTest, SavesRoundTripAndClonesStartAfresh)
{
    Actor* tank = Tank(Vector3(100, 100, 0));
    Weapon* gun = Arm(tank, 0, Weapon::kMissile);
    gun->mEmittorName = "Left Pod";
    gun->mRotatorName = "";
    gun->mFiringSoundName = "rocket.wav";
    gun->mMuzzleFlashTemplate = "''";
    gun->mTurretRate = 0.7f;
    gun->mRoundsPerShot = 4;
    // The largest unsigned value, to show that neither the text nor the binary form passes it
    // through a signed number.
    gun->mRoundDamageClass = 0xFFFFFFFFu;
    gun->mLastShotTime = 12.0f;
    gun->mNumberedEmittors = true;
    gun->mEmittorCounter = 5;
    gun->mSpeedLimit = 99.0f;
    gun->UpdateTurret(0.1f);
    std::ostringstream binary;
    ASSERT_TRUE(gun->WriteBinary(binary));
    // The base part is written alone, so that the difference in size is the weapon's own share of
    // the record.
    std::ostringstream base;
    gun->GameObject::WriteBinary(base);
    EXPECT_EQ(binary.str().size(), base.str().size() + size_t(Weapon::kBinaryRecordSize));
    std::ostringstream text;
    ASSERT_TRUE(gun->WriteText(text));
    for (bool asText : {false, true}) {
        Weapon copy;
        std::istringstream in(asText ? text.str() : binary.str());
        ASSERT_TRUE(asText ? copy.ReadText(in) : copy.ReadBinary(in)) << asText;
        EXPECT_EQ(copy.mEmittorName, "Left Pod") << asText;
        EXPECT_EQ(copy.mRotatorName, "") << asText;
        EXPECT_EQ(copy.mFiringSoundName, "rocket.wav") << asText;
        EXPECT_EQ(copy.mMuzzleFlashTemplate, "''") << asText;
        EXPECT_EQ(copy.mTurretRate, 0.7f) << asText;
        EXPECT_EQ(copy.mRoundsPerShot, 4u) << asText;
        EXPECT_EQ(copy.mRoundDamageClass, 0xFFFFFFFFu) << asText;
        EXPECT_EQ(copy.mKind, Weapon::kMissile) << asText;
        EXPECT_FALSE(copy.mTurretLocked) << asText;
        // Not saved: the template's values stay.
        EXPECT_FALSE(copy.mNumberedEmittors) << asText;
        EXPECT_EQ(copy.mSpeedLimit, 150.0f) << asText;
        // Writing the binary copy out again must give the same bytes, which also covers saved
        // fields that are not compared one by one above.
        std::ostringstream again;
        copy.WriteBinary(again);
        if (!asText)
            EXPECT_EQ(again.str(), binary.str());
    }
    // A text name longer than 31 characters fails the record.
    std::string longName = text.str();
    longName.replace(longName.find("Left Pod"), 8, std::string(40, 'L'));
    std::istringstream longIn(longName);
    EXPECT_FALSE(Weapon().ReadText(longIn));

    // A clone keeps more than a save does: the numbered emittors and the speed limit come along,
    // and so do the owner and the last shot time. What belongs to the running weapon starts empty:
    // the emittor counter, the sound, the cached turret part, the platoon pointer and the
    // on-target flag.
    std::unique_ptr<GameObject> clone(gun->Clone());
    auto* copy = static_cast<Weapon*>(clone.get());
    EXPECT_EQ(copy->mOwnerId, tank->mId);
    EXPECT_EQ(copy->mLastShotTime, 12.0f);
    EXPECT_TRUE(copy->mNumberedEmittors);
    EXPECT_EQ(copy->mSpeedLimit, 99.0f);
    EXPECT_EQ(copy->mEmittorCounter, 0u);
    EXPECT_EQ(copy->mFiringSound, nullptr);
    EXPECT_EQ(copy->mRotatorPart, nullptr);
    EXPECT_FALSE(copy->mTurretOnTarget);
    EXPECT_EQ(copy->mPlatoon, nullptr);
}

// ---- A fight ----

// Two platoons of four vehicles, two weapons each, fire at each other for 60 s; the messages
// every round and flash received and the save afterwards. Only the game's generator decides the
// fight: the process-wide ones, started elsewhere or drawn from by anything else, change nothing.
struct FightResult {
    // One line per message received by a round: the object's id, the symbol and both arguments.
    std::string mLog;
    std::string mSave;
};

TEST_F(WeaponTest, ASeededFightPlaysTheSameTwiceWhateverTheProcessWideGenerators)
{
    // Plays the whole fight from a clean start. Everything the outcome may depend on is set up
    // again here, while processSeed reaches only the generators that must not matter.
    const auto fight = [this](uint32_t processSeed) {
        // A new manager drops all objects of the previous run, which would otherwise show up in
        // the log and the save. It also drops the templates, so the ones this fight needs are
        // added again.
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        AddTemplate<Watched<Projectile>>("Projectile");
        AddTemplate<Watched<MuzzleFlash>>("MuzzleFlash");
        gTestGame.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(kSeed);
        gRandom.Seed(processSeed);
        FastRandom::Seed(processSeed);
        gTestGame.mBattle.mClock->SetGameTime(0.0f);
        std::vector<Actor*> tanks;
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 4; ++i) {
                // The sides face each other 500 units apart along x, with the tanks of each side
                // 40 units apart along y.
                Actor* tank = Tank(Vector3(1000.0f + 500.0f * float(side), 1000.0f + 40.0f * float(i), 0), side + 1);
                tank->mTemplateName = "Tank";
                tank->mHeading = side == 0 ? 0.0f : kPi;
                tank->mOrientation = Quat::FromAxisAngle(Vector3(0, 0, 1), tank->mHeading);
                tank->mDriveVector = Vector3(1, 0, 0);
                for (int slot = 0; slot < 2; ++slot) {
                    Weapon* gun = Arm(tank, slot);
                    gun->mTurretRate = 0.8f;
                    // Reload times of 2 and 3 s keep the two guns of a tank from firing together
                    // all the time, which mixes the order of random draws between them.
                    gun->mReloadTime = 2.0f + float(slot);
                }
                tanks.push_back(tank);
            }
        // Needs a loop of its own because every tank must exist before its id can be used: tank i
        // and tank i + 4 aim at each other.
        for (int i = 0; i < 4; ++i) {
            Send(tanks[size_t(i)], VehicleSymbol::kSetTarget, MessageArg(uint32_t(tanks[size_t(4 + i)]->mId)),
                 MessageArg(int32_t(1)));
            Send(tanks[size_t(4 + i)], VehicleSymbol::kSetTarget, MessageArg(uint32_t(tanks[size_t(i)]->mId)),
                 MessageArg(int32_t(1)));
        }
        const float frame = 0.1f;
        for (int step = 1; step <= 600; ++step) {
            // The time is worked out from the step number instead of added up, so rounding errors
            // do not build up over the 600 frames.
            gTestGame.mBattle.mClock->SetGameTime(float(step) * frame);
            for (Actor* tank : tanks)
                for (int slot = 0; slot < 2; ++slot) {
                    Weapon* gun = tank->GetWeapon(slot);
                    gun->Update(frame);
                    // The fire message does not check the reload itself, so without this test each
                    // gun would fire in every frame.
                    if (gun->IsReadyToFire())
                        Send(gun, WeaponSymbol::kFire);
                }
        }
        FightResult result;
        std::ostringstream log;
        // The order in which the registry visits its objects is part of the compared text, so it
        // has to be repeatable as well. Only watched rounds add lines.
        Objects().GetObjectRegistry().ForEach([&](GameObject* object) {
            const auto* round = dynamic_cast<Watched<Projectile>*>(object);
            if (round == nullptr)
                return;
            for (const auto& message : round->mMessages) {
                log << object->mId << ' ' << message.mSymbol << ' ' << message.mA << ' ' << message.mB << '\n';
            }
        });
        result.mLog = log.str();
        std::ostringstream save;
        EXPECT_TRUE(Objects().SaveObjects(save));
        result.mSave = save.str();
        return result;
    };
    const FightResult first = fight(kSeed + 1);
    // Two empty logs would also be equal, so this makes sure that shots were fired before the runs
    // are compared.
    EXPECT_GT(first.mLog.size(), 1000u);
    // The first seed repeats the same run exactly; the second changes only the process-wide
    // generators. If just the second fails, something in the fight draws from one of them.
    for (const uint32_t processSeed : {kSeed + 1, kSeed + 2}) {
        SCOPED_TRACE(processSeed);
        const FightResult again = fight(processSeed);
        EXPECT_EQ(first.mLog, again.mLog);
        EXPECT_EQ(first.mSave, again.mSave);
    }
}

} // namespace
