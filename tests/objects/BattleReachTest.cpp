// Two battles side by side: what an object, or a part that serves one, does while another battle
// runs reaches the battle it was made in (its manager, clock, numbers and rules), never the
// running one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "battle/Battle.h"
#include "core/Clock.h"
#include "core/Random.h"
#include "objects/ForceState.h"
#include "objects/GameObject.h"
#include "objects/Minefield.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "objects/PlatoonVoice.h"
#include "objects/Target.h"
#include "objects/Weapon.h"
#include "session/RulesEngine.h"
#include "tests/simsupport/TestGame.h"

namespace {

// Builds two complete battles that differ in random seed, clock time and local force, then makes
// objects while the first runs and exercises them while the second runs. The fixture switches the
// running battle around construction, and a single test walks a table of checks over the same pair
// of battles. Since the two battles differ in these values, a result taken from the wrong one
// shows up as a different number, owner or lookup.
constexpr uint32_t kFirstSeed = 11;
constexpr uint32_t kSecondSeed = 12;
constexpr float kFirstTime = 10.0f;
constexpr float kSecondTime = 100.0f;

// A force with no controller: only what the objects read of it.
class PlainForce : public ForceState {
public:
    PlainForce() : ForceState(1, false) {}
    int HandleMessage(int32_t, const MessageArg&, const MessageArg&) override { return 0; }
    bool FindUnitWith(Unit*&, const Vector3&, bool) const override { return false; }
    bool HasUnitWithProperty63() const override { return false; }
    bool HasUsableStrike() const override { return false; }
    bool GetSpottedMask(ObjectId, uint32_t&) const override { return false; }
};

class BattleReachTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto [battle, seed, time, localForce] :
             {std::tuple{&mFirst, kFirstSeed, kFirstTime, 2}, std::tuple{&mSecond, kSecondSeed, kSecondTime, 3}}) {
            // Made current before its parts are built, because the clock, the generator and the
            // rules are constructed without being handed a battle.
            UseBattle(*battle);
            battle->mObjectManager = std::make_unique<ObjectManager>(*battle);
            battle->mClock = std::make_unique<Clock>();
            battle->mClock->SetGameTime(time);
            battle->mRandom = std::make_unique<LaggedFibonacciRandom>(seed);
            battle->mRulesEngine = std::make_unique<RulesEngine>();
            battle->mRulesEngine->mLocalForce = localForce;
        }
        UseBattle(mSecond);
    }
    // The running battle is global state, so it is pointed back at the shared test battle before
    // this fixture's two battles are destroyed.
    void TearDown() override { UseBattle(gTestGame.mBattle); }

    // Made while the first battle runs; the second runs again after.
    template <typename T>
    std::unique_ptr<T> MadeInFirst()
    {
        // T's constructor takes no battle, so the one running at this moment is the only one it
        // can pick up. Switching back before returning means that whatever the caller does next
        // happens under the second battle.
        UseBattle(mFirst);
        auto made = std::make_unique<T>();
        UseBattle(mSecond);
        return made;
    }
    // The same, registered with the first battle's manager (which owns it then) under the id.
    template <typename T>
    T* RegisteredInFirst(ObjectId id, const Vector3& position = Vector3())
    {
        std::unique_ptr<T> made = MadeInFirst<T>();
        made->mId = id;
        made->mPosition = position;
        // Called with the second battle running again, so the registration itself is under test.
        // The id and position are set beforehand because a new object has neither.
        made->Register();
        EXPECT_TRUE(made->mRegistered);
        // Ownership passes to the manager here; keeping the unique_ptr would delete the object
        // twice.
        return made.release();
    }

    Battle mFirst;
    Battle mSecond;
};

TEST_F(BattleReachTest, WhatAnObjectDoesReachesTheBattleItWasMadeIn)
{
    // The rows share one fixture, so registered objects and random draws carry over from row to
    // row. That is why the registered objects have distinct ids.
    const struct {
        const char* what;
        std::function<void()> check;
    } rows[] = {
        {"registers with its battle's manager",
         [&] {
             GameObject* object = RegisteredInFirst<GameObject>(0x80000001u);
             EXPECT_EQ(mFirst.Objects()->FindObject(object->mId), object);
             EXPECT_EQ(mSecond.Objects()->FindObject(object->mId), nullptr);
         }},
        {"runs out into its battle's removal queue",
         [&] {
             GameObject* object = RegisteredInFirst<GameObject>(0x80000002u);
             object->mLifetime = 1.0f;
             // A step of 2 outlasts the lifetime of 1, so a single update is enough to expire the
             // object.
             object->Update(2.0f);
             EXPECT_TRUE(mFirst.Objects()->IsQueuedForRemoval(object->mId));
             EXPECT_FALSE(mSecond.Objects()->IsQueuedForRemoval(object->mId));
         }},
        {"checks its mines at its battle's time with its battle's numbers",
         [&] {
             const LaggedFibonacciRandom second = mSecond.Random();
             // Both copies are taken before the minefield exists, so a draw made while
             // constructing it would also upset the comparisons below.
             LaggedFibonacciRandom first = mFirst.Random();
             const std::unique_ptr<Minefield> field = MadeInFirst<Minefield>();
             field->mArmed = true;
             field->mNextCheck = 0.0f;
             field->Update(0.0f);
             // With the first clock at 10 the next check falls between 10.5 and 11.5; the second
             // clock would put it past 100.
             EXPECT_FLOAT_EQ(field->mNextCheck, kFirstTime + first.Range(0.0f, 1.0f) + 0.5f);
             // Equal next values show that the update took exactly one draw from the first
             // generator.
             EXPECT_EQ(mFirst.Random().Next(), first.Next());
             EXPECT_EQ(mSecond.Random().Next(), LaggedFibonacciRandom(second).Next()) << "the running battle drew";
         }},
        {"reloads by its battle's clock",
         [&] {
             const std::unique_ptr<Weapon> gun = MadeInFirst<Weapon>();
             // Fired at 8 with a reload of 3, the gun is ready at 11, so not yet at 10. By the
             // second clock, at 100, it would be ready, which makes this the telling case; a shot
             // at 6 is ready at 9.
             gun->mLastShotTime = kFirstTime - 2.0f;
             gun->mReloadTime = 3.0f;
             EXPECT_FALSE(gun->IsReadyToFire());
             gun->mLastShotTime = kFirstTime - 4.0f;
             EXPECT_TRUE(gun->IsReadyToFire());
         }},
        {"is the local player's platoon by its battle's rules",
         [&] {
             const std::unique_ptr<GameObject> platoon = MadeInFirst<GameObject>();
             // Force 2 is local in the first battle and force 3 in the second, so reading the
             // running battle's rules would reverse both answers.
             platoon->mOwner = 2;
             EXPECT_TRUE(PlatoonVoice::IsLocalPlatoon(*platoon));
             platoon->mOwner = 3;
             EXPECT_FALSE(PlatoonVoice::IsLocalPlatoon(*platoon));
         }},
        {"names its muzzle flash in the battle given",
         [&] {
             Weapon* gun = RegisteredInFirst<Weapon>(0x80000003u);
             gun->mMuzzleFlashScale = 2.5f;
             EXPECT_EQ(Weapon::FlashSizeOf(mFirst, gun->mId), 2.5f);
             // A weapon id that the given battle cannot find yields a scale of 1.
             EXPECT_EQ(Weapon::FlashSizeOf(CurrentBattle(), gun->mId), 1.0f) << "the running battle has no such weapon";
         }},
        {"a target list finds the objects of its battle",
         [&] {
             const Vector3 where(300.0f, 400.0f, 5.0f);
             PhysicalObject* body = RegisteredInFirst<PhysicalObject>(0x80000004u, where);
             const std::unique_ptr<TargetList> targets = MadeInFirst<TargetList>();
             EXPECT_TRUE(targets->AddObject(body->mId));
             ASSERT_NE(targets->Find(body->mId), nullptr);
             EXPECT_TRUE(targets->Find(body->mId)->IsValid());
             EXPECT_EQ(targets->Find(body->mId)->GetPosition(), where);
         }},
        {"a force collects the objects of its battle at its battle's time",
         [&] {
             const Vector3 where(500.0f, 500.0f, 0.0f);
             PhysicalObject* body = RegisteredInFirst<PhysicalObject>(0x80000005u, where);
             const std::unique_ptr<PlainForce> force = MadeInFirst<PlainForce>();
             force->AddKnownObject(body);
             std::vector<std::pair<ObjectId, float>> near;
             force->CollectObjectsNear(near, where, 100.0f);
             // The body sits at the search centre, and its entry carries the time it became known:
             // 10 by the first clock, where the running one would give 100.
             const std::vector<std::pair<ObjectId, float>> expected = {{body->mId, kFirstTime}};
             EXPECT_EQ(near, expected);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.check();
        // A row that left the first battle running would let later rows pass without proving
        // anything.
        EXPECT_EQ(&CurrentBattle(), &mSecond);
    }
}

} // namespace
