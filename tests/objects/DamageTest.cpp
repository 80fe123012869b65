// Damage: hit zones, armour and the damage factor, the fall-off of rounds and bombs, the damage
// states with their script events and voices, and the sounds and effects of hits and wrecks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "core/MathConstants.h"
#include "PhysicsWorld.h"
#include "tests/support/AllocationCount.h"
#include "mapobjects/Structure.h"
#include "objects/MessageSymbols.h"
#include "objects/Weapon.h"
#include "vehicles/Bomb.h"
#include "vehicles/FixedWing.h"
#include "vehicles/Missile.h"
#include "vehicles/Projectile.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"
#include "vehicles/Wheeled.h"

namespace {

// Builds bodies and sources of damage, lets one hit the other and checks what follows: hit points,
// damage states, messages, script tasks, sounds and effects. Attacker registers a source at a
// position; Hit sends the target a collision message with that source's id, from which the target
// finds the source and judges it by kind, settings and place. Some tests enter further along, with
// a damage message, a zone call or a question for a sound name. Tests of exact losses from hits
// fix the damage factor, while tests of drawn values seed the shared generator and repeat its
// draws beside it.
class DamageTest : public PhysicsWorld {
protected:
    // A hit by an attacker of class T standing at the place.
    template <typename T>
    T* Attacker(const Vector3& position)
    {
        T* attacker = new T;
        attacker->mId = Objects().NextObjectId(true);
        attacker->mPosition = position;
        // The id has to be set before this. Hit hands over nothing but the id, so a source that is
        // not registered under it would count as unknown and deal no damage.
        attacker->Register();
        return attacker;
    }
    static void Hit(GameObject* target, ObjectId attacker, const MessageArg& b = MessageArg())
    {
        // The second argument carries extra data of the hit. The sound table test passes a variant
        // in it; the other tests here leave it empty.
        target->SetProperty(ObjectSymbol::kCollision, MessageArg(uint32_t(attacker)), b);
    }
};

TEST_F(DamageTest, TheZoneFollowsTheBodyFrame)
{
    struct Case {
        const char* name;
        Quat orientation;
        Vector3 offset; // attacker minus target, world axes
        int zone;
    };
    // World x reads as east, y as north and z as up, and an unturned body faces +x. A half turn
    // about z therefore faces west and a quarter turn north.
    const Quat west = Quat::FromAxisAngle(Vector3(0, 0, 1), kPi);
    const Quat north = Quat::FromAxisAngle(Vector3(0, 0, 1), kPi / 2);
    // Turning by -90 degrees about y carries body x to world +z and body z to world -x, so the
    // floor of the body looks east.
    const Quat noseUp = Quat::FromAxisAngle(Vector3(0, 1, 0), -kPi / 2); // body x points up
    // The offset counts in the body's own axes. For the north-facing body, world (100, 0, 0)
    // becomes (0, -100, 0) in the body frame, and -y is its right side.
    const Case cases[] = {
        {"ahead", Quat(), Vector3(100, 0, 0), PhysicalObject::kZoneFront},
        {"ahead, a little above", Quat(), Vector3(100, 0, 10), PhysicalObject::kZoneFront},
        {"behind", Quat(), Vector3(-100, 5, 0), PhysicalObject::kZoneRear},
        {"right", Quat(), Vector3(0, -100, 0), PhysicalObject::kZoneRight},
        {"left", Quat(), Vector3(10, 100, 0), PhysicalObject::kZoneLeft},
        {"above, whatever the bearing", Quat(), Vector3(-30, 20, 100), PhysicalObject::kZoneTop},
        {"below", Quat(), Vector3(5, 5, -100), PhysicalObject::kZoneBottom},
        // Facing west, hit from the east: from behind.
        {"west-facing, from the east", west, Vector3(100, 0, 0), PhysicalObject::kZoneRear},
        {"west-facing, from the west", west, Vector3(-100, 0, 0), PhysicalObject::kZoneFront},
        {"north-facing, from the east", north, Vector3(100, 0, 0), PhysicalObject::kZoneRight},
        // Nose up: what comes from above comes from ahead, and a level shot from the east hits the floor.
        {"nose up, from above", noseUp, Vector3(0, 0, 100), PhysicalObject::kZoneFront},
        {"nose up, from the east", noseUp, Vector3(100, 0, 0), PhysicalObject::kZoneBottom},
    };
    auto* body = Place<PhysicalObject>(Vector3(1000, 1000, 0));
    for (const Case& c : cases) {
        // The inverse is a field of its own and does not follow the orientation by itself. Both
        // are set together, or a case could be judged by the turn of the one before.
        body->mOrientation = c.orientation;
        body->mInverseOrientation = c.orientation.Conjugate();
        EXPECT_EQ(body->HitZone(body->mPosition + c.offset), c.zone) << c.name;
    }
}

// ApplyZoneDamage is called directly, so neither attacker nor distance plays a part. With the
// factor fixed, the loss is the damage less the zone's armour, capped at 65535: 101 against 100
// costs 1 hit point, and 100 against 100 sends no message at all.
TEST_F(DamageTest, ArmourAndTheDamageFactorDecideTheLoss)
{
    struct Case {
        const char* name;
        bool fixedFactor;
        uint32_t armour;
        uint32_t damage;
        uint32_t expectedLoss; // 0: nothing sent
    };
    const Case cases[] = {
        {"armour equal to the damage", true, 100, 100, 0},
        {"one above the armour", true, 100, 101, 1},
        {"capped", true, 0, 70000, 65535},
        // 100 x 42,949,673 just passes 2^32: in 32 bits it would be 4.
        {"a world-file damage past 2^32 / 100", true, 10, 42949673, 65535},
        {"no damage", true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Rules().mFixedDamageFactor = c.fixedFactor ? 1 : 0;
        auto* body = Place<Watched<PhysicalObject>>(Vector3(500, 500, 0));
        // The armour index is the zone number handed to ApplyZoneDamage below; armour on another
        // side would not count.
        body->mArmour[2] = c.armour;
        // More hit points than the cap of 65535, so the largest loss still leaves 34465 and can be
        // read off exactly instead of ending at zero.
        body->mMaxHitPoints = body->mHitPoints = 100000;
        body->ApplyZoneDamage(2, c.damage);
        const auto sent = body->Of(ObjectSymbol::kDamage);
        if (c.expectedLoss == 0) {
            EXPECT_TRUE(sent.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].mA.GetTag(), MessageArg::kInt) << c.name;
        EXPECT_EQ(uint32_t(sent[0].mA.GetInt()), c.expectedLoss) << c.name;
        EXPECT_EQ(body->mHitPoints, 100000u - c.expectedLoss) << c.name;
    }
    // The drawn factor lies in 75..125 and comes from the application's generator.
    Rules().mFixedDamageFactor = 0;
    auto* body = Place<Watched<PhysicalObject>>(Vector3(500, 500, 0));
    body->mMaxHitPoints = body->mHitPoints = 100000;
    // Two generators with one seed: the test draws from this one, the code under test from the
    // application's. They agree only while each hit takes exactly one draw. Twenty hits cost at
    // most 25000 of 100000 hit points, so the body is never destroyed and no loss voice takes a
    // draw in between.
    LaggedFibonacciRandom same(kSeed);
    *gTestGame.mBattle.mRandom = LaggedFibonacciRandom(kSeed);
    for (int i = 0; i < 20; ++i) {
        // Keeps only this turn's message, so that index 0 below is the current hit and not the
        // first one.
        body->mMessages.clear();
        body->ApplyZoneDamage(0, 1000);
        // The draw includes both ends. A draw of 30 gives a factor of 105, and 105 * 1000 / 100
        // makes a loss of 1050.
        const uint32_t expected = uint32_t(75 + same.RangeInt(0, 50)) * 1000 / 100;
        ASSERT_EQ(body->Of(ObjectSymbol::kDamage).size(), 1u);
        EXPECT_EQ(uint32_t(body->Of(ObjectSymbol::kDamage)[0].mA.GetInt()), expected);
    }
    // Zones outside the six and a switched-off damage flag change nothing.
    body->mMessages.clear();
    // The two bad zones come before the flag is cleared. After that even a good zone sends
    // nothing, and these calls would prove nothing about the range check.
    body->ApplyZoneDamage(6, 1000);
    body->ApplyZoneDamage(-1, 1000);
    gTestGame.mFlags &= ~TestGame::kFlagDebug64;
    body->ApplyZoneDamage(0, 1000);
    EXPECT_TRUE(body->mMessages.empty());
}

// The fall-off counts from the surface, that is the distance between centres less the target's
// radius. The expected losses fit strength / d², with the full strength up to one unit out: radius
// 2 at distance 5 leaves d = 3, and 900 / 9 = 100.
TEST_F(DamageTest, RoundsAndBombsLoseStrengthWithDistanceFromTheSurface)
{
    Rules().mFixedDamageFactor = 1;
    struct Case {
        const char* name;
        float radius;
        float distance;
        uint32_t strength;
        uint32_t loss;
    };
    // At 0.05 units out a bare division by the square would multiply the strength by 400; the
    // second case holds it at 1000. In the last, 900 / 1000² rounds down to 0.
    const Case cases[] = {
        {"centre within the radius", 10.0f, 5.0f, 1000, 1000},
        {"just outside a large body", 10.0f, 10.05f, 1000, 1000},
        {"one unit out", 10.0f, 11.0f, 1000, 1000},
        {"three units out", 2.0f, 5.0f, 900, 100},
        {"far away", 2.0f, 1002.0f, 900, 0},
    };
    for (const Case& c : cases) {
        // Rounds and bombs share one table, so a change to the fall-off of one alone shows up
        // here.
        for (bool bomb : {false, true}) {
            auto* target = Place<PhysicalObject>(Vector3(2000, 2000, 0));
            target->mBoundingRadius = c.radius;
            // Ten times the strongest hit, so no case reaches zero and hides part of its loss.
            target->mMaxHitPoints = target->mHitPoints = 10000;
            GameObject* attacker = nullptr;
            if (bomb) {
                auto* b = Attacker<Bomb>(Vector3(2000 + c.distance, 2000, 0));
                b->mDamage = c.strength;
                attacker = b;
            } else {
                auto* round = Attacker<Projectile>(Vector3(2000 + c.distance, 2000, 0));
                round->mDamage = c.strength;
                attacker = round;
            }
            Hit(target, attacker->mId);
            EXPECT_EQ(target->mHitPoints, 10000u - c.loss) << c.name << (bomb ? " bomb" : " round");
        }
    }
    // A bomb does nothing to an aircraft; a missile does.
    auto* plane = Place<FixedWing>(Vector3(3000, 3000, 100));
    const uint32_t before = plane->mHitPoints;
    // Bomb and missile both stand at the plane's own position. Distance takes nothing off there,
    // so only the kind of source can explain the different results.
    auto* bomb = Attacker<Bomb>(plane->mPosition);
    bomb->mDamage = 50;
    Hit(plane, bomb->mId);
    EXPECT_EQ(plane->mHitPoints, before);
    auto* missile = Attacker<Missile>(plane->mPosition);
    missile->mDamage = 50;
    Hit(plane, missile->mId);
    EXPECT_EQ(plane->mHitPoints, before - 50);
    // An unknown attacker does nothing.
    Hit(plane, 0x7777);
    EXPECT_EQ(plane->mHitPoints, before - 50);
}

// What each kind of source deals to a ground body, a helicopter and a plane at a few distances
// from the body's surface: a direct hit its full damage wherever it stands, rounds, bombs and
// missiles less with distance, a bomb nothing to a plane, and anything else nothing.
TEST_F(DamageTest, EachSourceDealsItsDamageByItsKindAndDistance)
{
    Rules().mFixedDamageFactor = 1;
    enum Source { kGun, kRound, kBomb, kMissile, kVehicle };
    enum Body { kGround, kHelicopter, kPlane };
    struct Case {
        Source source;
        Body body;
        float beyond; // distance past the surface; below 0: inside
        uint32_t loss;
    };
    const Case cases[] = {
        {kGun, kGround, -2.0f, 900},    {kGun, kGround, 30.0f, 900},        {kGun, kPlane, 30.0f, 900},
        {kRound, kGround, -2.0f, 900},  {kRound, kGround, 1.0f, 900},       {kRound, kGround, 3.0f, 100},
        {kRound, kGround, 30.0f, 1},    {kRound, kPlane, 3.0f, 100},        {kBomb, kGround, -2.0f, 900},
        {kBomb, kGround, 3.0f, 100},    {kBomb, kGround, 30.0f, 1},         {kBomb, kHelicopter, 3.0f, 100},
        {kBomb, kPlane, -2.0f, 0},      {kBomb, kPlane, 3.0f, 0},           {kMissile, kGround, 1.0f, 900},
        {kMissile, kGround, 3.0f, 100}, {kMissile, kHelicopter, 3.0f, 100}, {kMissile, kPlane, -2.0f, 900},
        {kMissile, kPlane, 3.0f, 100},  {kVehicle, kGround, 1.0f, 0},       {kVehicle, kPlane, 1.0f, 0},
    };
    const char* const sources[] = {"gun", "round", "bomb", "missile", "vehicle"};
    const char* const bodies[] = {"ground body", "helicopter", "plane"};
    // 900 is 30², so the distances used give whole losses: 900 / 3² = 100 and 900 / 30² = 1, with
    // no rounding to argue about.
    constexpr uint32_t kStrength = 900;
    constexpr float kRadius = 4.0f;
    for (const Case& c : cases) {
        const Vector3 at(2000, 2000, c.body == kGround ? 0.0f : 100.0f);
        PhysicalObject* target = c.body == kGround       ? Place<PhysicalObject>(at)
                                 : c.body == kHelicopter ? static_cast<PhysicalObject*>(Place<RotaryWing>(at))
                                                         : static_cast<PhysicalObject*>(Place<FixedWing>(at));
        target->mBoundingRadius = kRadius;
        // With no armour in any zone, the loss shows the effect of kind and distance alone,
        // whichever side is hit.
        target->mArmour.fill(0);
        target->mMaxHitPoints = target->mHitPoints = 10000;
        // Offset along x only, at the target's own height, so the centre distance is exactly
        // radius plus beyond: 4 + 3 = 7 for three units out, and 4 - 2 = 2 for a source inside the
        // body.
        const Vector3 from = at + Vector3(kRadius + c.beyond, 0, 0);
        GameObject* attacker = nullptr;
        switch (c.source) {
        case kGun: {
            auto* gun = Attacker<Weapon>(from);
            gun->mKind = Weapon::kDirectFire;
            // For a direct hit the weapon itself is the attacker, and its round damage fields
            // supply the strength; rounds, bombs and missiles carry their own mDamage.
            gun->mRoundDamageClass = 1;
            gun->mRoundDamage = kStrength;
            attacker = gun;
            break;
        }
        case kRound: {
            auto* round = Attacker<Projectile>(from);
            round->mDamage = kStrength;
            attacker = round;
            break;
        }
        case kBomb:
        case kMissile: {
            // Both branches fit one pointer because a Missile is also a Bomb. Code that spares
            // aircraft from bombs must therefore tell the two apart, since a cast to Bomb succeeds
            // for either.
            Bomb* bomb = c.source == kBomb ? Attacker<Bomb>(from) : Attacker<Missile>(from);
            bomb->mDamage = kStrength;
            attacker = bomb;
            break;
        }
        // A vehicle that touches a body is an attacker too, but this kind of contact costs no hit
        // points, whatever the target.
        case kVehicle: attacker = Place<Tracked>(from); break;
        }
        Hit(target, attacker->mId);
        EXPECT_EQ(10000u - target->mHitPoints, c.loss)
            << sources[c.source] << " on a " << bodies[c.body] << ", " << c.beyond << " beyond";
    }
}

// The tank starts with 300 hit points. Dug in and hit from ahead it takes 300 / 5 = 60 and keeps
// 240; from above it takes two thirds, 200, and keeps 100. Without finished preparation it takes
// the full 300.
TEST_F(DamageTest, DugInVehiclesTakeAFifthOnTheSides)
{
    Rules().mFixedDamageFactor = 1;
    struct Case {
        Vector3 from;
        bool ready;
        uint32_t damage;
        uint32_t hitPointsLeft;
    };
    const Case cases[] = {
        {Vector3(100, 0, 0), true, 300, 240},
        {Vector3(0, 0, 100), true, 300, 100},
        {Vector3(100, 0, 0), false, 300, 0},
        // 2^31 x 2 does not fit in 32 bits: the roof still takes two thirds of it.
        {Vector3(0, 0, 100), true, 0x80000000u, 0},
    };
    for (const Case& c : cases) {
        auto* tank = Place<Tracked>(Vector3(5000, 5000, 0));
        tank->mFortified = true;
        // Being fortified is not enough: the cover counts only once the preparation timer has run
        // down to zero.
        tank->mPrepTimer = c.ready ? 0.0f : 2.0f;
        // The gun's place picks the zone. The tank is unturned, so +x hits its front and +z its
        // roof.
        auto* gun = Attacker<Weapon>(tank->mPosition + c.from);
        gun->mRoundDamageClass = 1;
        gun->mRoundDamage = c.damage;
        Hit(tank, gun->mId);
        EXPECT_EQ(tank->mHitPoints, c.hitPointsLeft) << c.damage;
    }
}

// Events belong to changes of state, not to hits. The first damage queues one task, the second
// leaves the state as it is and adds none, and destruction brings the queue from 1 to 3.
TEST_F(DamageTest, DamageStatesQueueTheirScriptEvents)
{
    auto* body = Place<PhysicalObject>(Vector3(700, 700, 0));
    // Starts from an empty set of entries, so the task counts below depend only on the two entries
    // set here.
    body->ClearScriptEntries();
    body->SetScriptEntry(5, 11);
    body->SetScriptEntry(6, 12);
    body->mUnitId = 44;
    body->mOwner = 3;
    ScriptEngine& scripts = gTestGame.mBattle.mArbiter->GetScriptEngine();
    // Sent as a finished damage message, so no armour, factor or distance changes the 100.
    body->SetProperty(ObjectSymbol::kDamage, MessageArg(uint32_t(100)), MessageArg());
    EXPECT_EQ(body->mDamageState, PhysicalObject::kDamaged);
    EXPECT_EQ(scripts.GetQueuedTaskCount(), 1u);
    body->SetProperty(ObjectSymbol::kDamage, MessageArg(uint32_t(50)), MessageArg());
    EXPECT_EQ(scripts.GetQueuedTaskCount(), 1u); // still damaged: no new event
    // 150 of the 300 hit points are left by now. The loss of 1000 has to stop at zero; a plain
    // unsigned subtraction would wrap to a huge value and keep the body alive.
    body->SetProperty(ObjectSymbol::kDamage, MessageArg(uint32_t(1000)), MessageArg());
    EXPECT_EQ(body->mHitPoints, 0u);
    EXPECT_EQ(body->mDamageState, PhysicalObject::kDestroyed);
    EXPECT_EQ(scripts.GetQueuedTaskCount(), 3u);
    // A negative signed damage and a wrong tag are refused with a log line.
    auto* other = Place<PhysicalObject>(Vector3(700, 700, 0));
    // Read as unsigned, -5 would be 4294967291 and destroy the body at once, so the sign has to be
    // checked before the value is used.
    other->SetProperty(ObjectSymbol::kDamage, MessageArg(int32_t(-5)), MessageArg());
    MessageArg wrong;
    wrong.SetFloat(10.0f);
    other->SetProperty(ObjectSymbol::kDamage, wrong, MessageArg());
    EXPECT_EQ(other->mHitPoints, 300u);
    EXPECT_TRUE(mLog.Contains("Float"));
}

// The voice depends on whose body is lost and on its kind, with the file number drawn. The test
// repeats the draws in the same order from an equal seed, so adding, dropping or reordering a draw
// in the game code changes the expected names.
TEST_F(DamageTest, LossVoicesComeFromSeededDraws)
{
    AddForce(1, 1, 1);
    AddForce(2, 2, 2);
    Rules().mLocalForce = 1;
    struct Case {
        const char* name;
        int owner;
        int kind; // 0 tracked with equipment bit 0, 1 helicopter, 2 plain body
    };
    const Case cases[] = {{"own tank", 1, 0}, {"enemy tank", 2, 0}, {"enemy helicopter", 2, 1}, {"enemy body", 2, 2}};
    for (const Case& c : cases) {
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            PhysicalObject* body = nullptr;
            if (c.kind == 0) {
                auto* tank = Place<Tracked>(Vector3(100, 100, 0));
                // This equipment bit is what makes a tracked vehicle eligible for the 't' voices.
                tank->mEquipment = 1;
                body = tank;
            } else if (c.kind == 1) {
                body = Place<RotaryWing>(Vector3(100, 100, 0));
            } else {
                body = Place<PhysicalObject>(Vector3(100, 100, 0));
            }
            body->mOwner = c.owner;
            // The names the same draws make.
            LaggedFibonacciRandom draws(seed);
            std::string expected;
            if (c.owner == 1) {
                expected = "\\va_fg" + std::to_string(1 + draws.RangeInt(0, 5)) + ".wav";
            } else {
                // The number is drawn first, and the coin toss follows only for a helicopter or an
                // equipped tank; a plain body takes no second draw. With n = 3 the kind voice is
                // number 4, while the general one is 1 + 3 / 2 = 2, as it has only two files.
                const int n = draws.RangeInt(0, 3);
                char kind = 0;
                if (c.kind == 1 && draws.Bool())
                    kind = 'h';
                if (c.kind == 0 && draws.Bool())
                    kind = 't';
                expected = kind == 0 ? "\\va_ekg" + std::to_string(1 + n / 2) + ".wav"
                                     : std::string("\\va_ek") + kind + std::to_string(1 + n) + ".wav";
            }
            *gTestGame.mBattle.mRandom = LaggedFibonacciRandom(seed);
            // The reseeding comes after the body is placed, so the first draw from the fresh
            // sequence belongs to the loss itself. The damage of 5000 is far above the hit points
            // and destroys in one blow.
            body->SetProperty(ObjectSymbol::kDamage, MessageArg(uint32_t(5000)), MessageArg());
            Sound* voice = Played(expected.c_str());
            ASSERT_NE(voice, nullptr) << c.name << " " << expected;
            EXPECT_TRUE(voice->IsPlaying()) << c.name;
            // Another seed can lead to the same file. Left playing, the old voice would satisfy
            // the check for the new loss.
            gTestGame.mSoundManager->StopSound(voice);
        }
    }
    // The other faction's voices start with 'c'.
    Rules().GetForce(1)->mFaction = 2;
    auto* own = Place<PhysicalObject>(Vector3(100, 100, 0));
    own->mOwner = 1;
    *gTestGame.mBattle.mRandom = LaggedFibonacciRandom(9);
    LaggedFibonacciRandom draws(9);
    const std::string expected = "\\ca_fg" + std::to_string(1 + draws.RangeInt(0, 5)) + ".wav";
    own->SetProperty(ObjectSymbol::kDamage, MessageArg(uint32_t(5000)), MessageArg());
    EXPECT_NE(Played(expected.c_str()), nullptr);
}

// A hit names one of the fixed sound files: it builds no text of its own, variant or not.
TEST_F(DamageTest, AHitsSoundNameIsNotBuilt)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    auto* target = Place<PhysicalObject>(Vector3(100, 100, 0));
    auto* weapon = Attacker<Weapon>(Vector3());
    weapon->mKind = Weapon::kDirectFire;
    auto* round = Attacker<Projectile>(Vector3(100, 100, 0));
    // The round leads to its weapon through this id, so the loop covers both ways to a name: from
    // the weapon directly and by way of the shooter.
    round->mShooterId = weapon->mId;
    // Without a sound manager only the name is made.
    auto sounds = std::move(gTestGame.mSoundManager);
    for (int variant = 0; variant <= 3; ++variant) {
        for (const GameObject* attacker : {static_cast<GameObject*>(weapon), static_cast<GameObject*>(round)}) {
            // Counts from here to the check, so nothing else that allocates may come between them.
            const AllocationCount allocations;
            target->PlayHitSound(attacker, variant);
            EXPECT_EQ(allocations.Count(), 0) << variant;
        }
    }
    // The manager has to go back for the code that runs after the test. The loop uses EXPECT, not
    // ASSERT, because a failed ASSERT would return before this line.
    gTestGame.mSoundManager = std::move(sounds);
}

// A wreck's sound is one of the fixed files too: playing it builds no text of its own.
TEST_F(DamageTest, ADestructionSoundNameIsNotBuilt)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    // One wreck of each class listed here, as the class decides the file name.
    PhysicalObject* wrecks[] = {Place<RotaryWing>(Vector3()), Place<FixedWing>(Vector3()), Place<Tracked>(Vector3()),
                                Place<Wheeled>(Vector3()), Place<PhysicalObject>(Vector3())};
    auto sounds = std::move(gTestGame.mSoundManager);
    for (PhysicalObject* wreck : wrecks) {
        const AllocationCount allocations;
        wreck->PlayDestructionSound();
        // The count is read before the failure text, and gtest evaluates the streamed part only on
        // failure, so a string made for it cannot disturb the result.
        EXPECT_EQ(allocations.Count(), 0) << wreck->DestructionSoundText();
    }
    gTestGame.mSoundManager = std::move(sounds);
}

// Hit names depend on the kind of attacker, the weapon's size and, for guns, whether a building is
// hit; wreck names depend on the class of the body. An empty name means no sound.
TEST_F(DamageTest, HitAndDestructionSoundsFollowTheirTables)
{
    auto* target = Place<PhysicalObject>(Vector3(100, 100, 0));
    auto* building = Place<Structure>(Vector3(100, 100, 0));
    struct Case {
        const char* name;
        int kind; // 0 missile, 1 round, 2 direct-fire weapon, 3 shell weapon, 4 other, 5 bomb
        float size;
        bool structure;
        const char* sound;
    };
    // Size limits differ by kind: a missile of 1.0 still has the middle sound, while a round of
    // 1.0 has already moved past the one for 0.5. The bomb has a launcher of size 1.5 and yet gets
    // no name, so a launcher id alone must not lead to a missile sound.
    const Case cases[] = {
        {"small missile", 0, 0.3f, false, "we_lme.wav"},
        {"missile", 0, 0.7f, false, "we_mme.wav"},
        {"missile 1.0", 0, 1.0f, false, "we_mme.wav"},
        {"large missile", 0, 1.5f, false, "we_hme.wav"},
        {"small round", 1, 0.3f, false, "we_lse.wav"},
        {"round", 1, 0.5f, false, "we_mse.wav"},
        {"round 1.0", 1, 1.0f, false, "we_emse.wav"},
        {"large round", 1, 2.0f, false, "we_hse.wav"},
        {"gun", 2, 0.2f, false, "we_lmgab.wav"},
        {"gun 1.0", 2, 1.0f, false, "we_mmgab.wav"},
        {"gun on a building", 2, 1.0f, true, "we_mmgcb.wav"},
        {"large gun on a building", 2, 3.0f, true, "we_hmgcb.wav"},
        {"shell weapon", 3, 1.0f, false, ""},
        {"a body", 4, 1.0f, false, ""},
        {"a bomb from a large gun", 5, 1.5f, false, ""},
    };
    for (const Case& c : cases) {
        auto* weapon = Attacker<Weapon>(Vector3());
        // The size is a property of the weapon. Missiles and rounds have to follow their launcher
        // or shooter id to reach it.
        weapon->mMuzzleFlashScale = c.size;
        weapon->mKind = c.kind == 2 ? Weapon::kDirectFire : Weapon::kShell;
        GameObject* attacker = weapon;
        if (c.kind == 0) {
            auto* missile = Attacker<Missile>(Vector3());
            missile->mLauncherId = weapon->mId;
            attacker = missile;
        } else if (c.kind == 1) {
            auto* round = Attacker<Projectile>(Vector3());
            round->mShooterId = weapon->mId;
            attacker = round;
        } else if (c.kind == 4) {
            attacker = Place<PhysicalObject>(Vector3());
        } else if (c.kind == 5) {
            auto* bomb = Attacker<Bomb>(Vector3());
            bomb->mLauncherId = weapon->mId;
            attacker = bomb;
        }
        const PhysicalObject* hit = c.structure ? static_cast<PhysicalObject*>(building) : target;
        EXPECT_EQ(hit->HitSoundName(attacker), c.sound) << c.name;
    }
    // Variants 1-3 replace the character before the extension; the hit plays at once.
    auto* round = Attacker<Projectile>(Vector3(100, 100, 0));
    round->mDamage = 1;
    // Of the two bytes in 0x0201 the higher one, 2, ends up in the name: we_emse.wav becomes
    // we_ems2.wav. This round has no shooter set and still gets the sound of size 1.0.
    Hit(target, round->mId, MessageArg(int32_t(0x0201)));
    ASSERT_NE(Played("we_ems2.wav"), nullptr);
    EXPECT_TRUE(Played("we_ems2.wav")->IsPlaying());
    EXPECT_NEAR(Played("we_ems2.wav")->mVolume, 95.0f, 1e-4f);
    gTestGame.mViewMode = 1;
    // Stopped first, so that the second hit starts the sound anew with its own volume. In view
    // mode 1 that is half: 95 becomes 47.5.
    gTestGame.mSoundManager->StopSound(Played("we_ems2.wav"));
    Hit(target, round->mId, MessageArg(int32_t(0x0201)));
    EXPECT_NEAR(Played("we_ems2.wav")->mVolume, 47.5f, 1e-4f);

    struct Wreck {
        PhysicalObject* body;
        const char* sound;
    };
    const Wreck wrecks[] = {
        {building, "Explosion.wav"},
        {Place<RotaryWing>(Vector3()), "we_hc.wav"},
        {Place<FixedWing>(Vector3()), "we_ac.wav"},
        {Place<Tracked>(Vector3()), "we_hvd.wav"},
        {Place<Wheeled>(Vector3()), "we_lvd.wav"},
        {target, "we_mvd.wav"},
    };
    for (const Wreck& w : wrecks)
        EXPECT_EQ(w.body->DestructionSoundName(), w.sound);
}

// Destruction has two results here: an entry in the owner's losses, and a fire at the wreck unless
// it is in the air. The game name picks the size of the fire.
TEST_F(DamageTest, ADestroyedVehicleSmokesAndTellsItsSide)
{
    Rules().mFixedDamageFactor = 1;
    AddForce(0, 0, 4);
    AddForce(1, 1, 1);
    struct Case {
        const char* name;
        const char* gameName;
        bool airborne;
        // 0 stands for no smoke and 20 for the large fire; the pool sizes are checked separately
        // below.
        int puffs;
        float lifetime;
    };
    for (const Case& c : {Case{"a tank", "M1", false, 10, 30.0f}, Case{"Olvanth1", "Olvanth1", false, 20, 60.0f},
                          Case{"in the air", "M1", true, 0, 0.0f}}) {
        auto* tank = Place<Tracked>(Vector3(4000, 4000, 0));
        tank->mOwner = 1;
        tank->mGameName = c.gameName;
        tank->mAirborne = c.airborne;
        auto* round = Attacker<Projectile>(tank->mPosition);
        round->mDamage = 1000;
        // Smoke from earlier cases stays in the list, so each case compares with the count just
        // before its own hit.
        const size_t smokeBefore = Effects<SmokeStack>("SmokeStack").size();
        Hit(tank, round->mId);
        EXPECT_EQ(tank->mDamageState, PhysicalObject::kDestroyed) << c.name;
        EXPECT_EQ(Rules().GetForce(1)->mLosses.GetSize(), 1) << c.name;
        // Emptied before the airborne case can leave the loop early, so that every case finds
        // exactly one loss of its own.
        Rules().GetForce(1)->mLosses.RemoveAll();
        const auto smoke = Effects<SmokeStack>("SmokeStack");
        if (c.puffs == 0) {
            EXPECT_EQ(smoke.size(), smokeBefore) << c.name;
            continue;
        }
        ASSERT_EQ(smoke.size(), smokeBefore + 1) << c.name;
        // The large fire of a big wreck, the small one else.
        const bool large = c.puffs == 20;
        EXPECT_EQ(smoke.back()->GetKind(), large ? SmokeStack::kLargeFire : SmokeStack::kSmallFire) << c.name;
        ASSERT_NE(smoke.back()->GetPuffs(), nullptr) << c.name;
        EXPECT_EQ(smoke.back()->GetPuffs()->GetPoolSize(), large ? 120 : 30) << c.name;
        EXPECT_FLOAT_EQ(smoke.back()->mLifetime, c.lifetime) << c.name;
        EXPECT_EQ(smoke.back()->mPosition, tank->mPosition);
    }
}

// The news takes two ways: the platoon hears which target fell and who felled it, and the killer
// is told to drop its target. The ram itself costs nothing, so only the empty hit points make this
// a kill.
TEST_F(DamageTest, AVehicleThatFinishesABodyDropsItsTargetAndItsPlatoonIsTold)
{
    // A body of no hit points counts as destroyed at the next hit, even a ram that does no damage.
    auto* victim = Place<Tracked>(Vector3(100, 100, 0));
    victim->mMaxHitPoints = victim->mHitPoints = 0;
    auto* killer = Place<Watched<Tracked>>(Vector3(200, 100, 0));
    auto* platoon = new RecordingUnit;
    platoon->mId = Objects().NextObjectId(true);
    platoon->Register();
    killer->mUnitId = platoon->mId;
    // The target is set before the hit; otherwise the last check would hold for a vehicle that
    // never had one.
    killer->SetTarget(victim->mId);
    Hit(victim, killer->mId);
    ASSERT_EQ(platoon->mMessages.size(), 1u);
    EXPECT_EQ(platoon->mMessages[0].mSymbol, PlatoonSymbol::kTargetLost);
    EXPECT_EQ(platoon->mMessages[0].mA.GetUnsigned(), victim->mId);
    EXPECT_EQ(platoon->mMessages[0].mB.GetUnsigned(), killer->mId);
    EXPECT_EQ(killer->Of(VehicleSymbol::kDropTarget).size(), 1u);
    EXPECT_EQ(killer->GetTargetId(), kNoObjectId);
}

TEST_F(DamageTest, HitsOnWrecksEndInTheDestructionEffect)
{
    auto* tank = Place<Tracked>(Vector3(100, 100, 0));
    tank->mGameName = "Truck";
    auto* helicopter = Place<RotaryWing>(Vector3(200, 100, 50));
    auto* other = Place<Tracked>(Vector3(300, 100, 0));
    for (PhysicalObject* body : {static_cast<PhysicalObject*>(tank), static_cast<PhysicalObject*>(helicopter),
                                 static_cast<PhysicalObject*>(other)})
        body->SetProperty(ObjectSymbol::kDamage, MessageArg(uint32_t(5000)), MessageArg());
    auto* round = Attacker<Projectile>(Vector3(100, 100, 0));
    // The truck lies on the ground, so a round finishes its wreck. The helicopter's wreck hangs at
    // height 50, and the same round leaves it active until the ground is reported.
    Hit(tank, round->mId);
    EXPECT_FALSE(tank->mActive);
    // A truck scatters debris.
    const auto gibs = Effects<Gibs>("Gibs");
    ASSERT_EQ(gibs.size(), 1u);
    EXPECT_EQ(gibs[0]->GetDebrisCount(), 5);
    EXPECT_EQ(gibs[0]->GetStartVelocity(), Vector3(0, 0, 1.0f));
    EXPECT_FLOAT_EQ(gibs[0]->GetSize(), 3.0f);
    EXPECT_EQ(gibs[0]->GetFlags(), 3);
    EXPECT_NE(Played("we_hvd.wav"), nullptr);
    Hit(helicopter, round->mId);
    EXPECT_TRUE(helicopter->mActive);
    // The ground (no attacker) ends a wreck whatever its height, with smoke.
    const size_t smoke = Effects<SmokeStack>("SmokeStack").size();
    other->SetProperty(ObjectSymbol::kCollision, MessageArg(uint32_t(kNoObjectId)), MessageArg());
    EXPECT_FALSE(other->mActive);
    EXPECT_EQ(Effects<SmokeStack>("SmokeStack").size(), smoke + 1);
    // Ground contact may arrive as the unsigned no-object id or, as here, as a signed -1. Both
    // forms have to be recognised.
    helicopter->SetProperty(ObjectSymbol::kCollision, MessageArg(int32_t(-1)), MessageArg());
    EXPECT_FALSE(helicopter->mActive);
    EXPECT_EQ(Effects<Gibs>("Gibs").size(), 2u);
}

// The gun stands 100 units along +x from an unturned tank, so the front is hit. The dust appears
// there, at 100 + 1, and takes over the tank's velocity, so it moves along with the vehicle.
TEST_F(DamageTest, ADirectHitRaisesDustOnTheSideHit)
{
    auto* tank = Place<Tracked>(Vector3(100, 100, 0));
    tank->mVelocity = Vector3(3, 0, 0);
    auto* gun = Attacker<Weapon>(Vector3(200, 100, 0));
    gun->mRoundDamageClass = 0;
    gun->mRoundDamage = 1;
    Hit(tank, gun->mId);
    const auto dust = Effects<ImpactEffect>("ImpactEffect");
    ASSERT_EQ(dust.size(), 1u);
    // Front zone: a quarter of the box's length ahead of the centre.
    EXPECT_NEAR(dust[0]->mPosition.x, 101.0f, 1e-4f);
    EXPECT_EQ(dust[0]->GetVelocity(), Vector3(3, 0, 0));
}

} // namespace
