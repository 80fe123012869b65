// The force's spotted map: binding, the masks that contact reports build, the sweep, the
// "enemy spotted" voices, and a seeded storm of reports with made-up and out-of-range ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PlatoonWorld.h"
#include "objects/MessageSymbols.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/support/AllocationCount.h"
#include "objects/CommanderProfiles.h"
#include "units/ForceController.h"
#include "vehicles/FixedWing.h"

namespace {

constexpr int32_t kGained = ForceSymbol::kContactGained;
constexpr int32_t kLost = ForceSymbol::kContactLost;

// Force 0 (faction 1, team 0) is the local player's; force 1 (faction 2, team 1) the enemy.
class ForceControllerTest : public PlatoonWorld {
protected:
    ForceController& Controller(int force = 0) { return *Rules().GetForce(force)->mController; }

    // A platoon of the force, entered in its platoon list, led by a commander of that kind.
    Unit* OwnPlatoon(int32_t force = 0, int32_t commanderKind = 1)
    {
        Unit* platoon = Platoon(force, Vector3(1000, 1000, 0), false);
        Rules().GetForce(force)->AddPlatoon(platoon->mId);
        SideRecord* side = Rules().GetSideRecord(Rules().GetForce(force)->mFaction);
        const int32_t index = commanderKind == 0 ? 3 : 4;
        side->mProfiles[size_t(index)].mKind = commanderKind;
        platoon->mCommanderIndex = index;
        return platoon;
    }

    template <typename T = Tracked>
    T* Enemy(uint32_t equipment = 0x1)
    {
        T* vehicle = Plain<T>(Vector3(2000, 2000, 0), 1);
        vehicle->mEquipment = equipment;
        return vehicle;
    }

    int Send(int force, int32_t symbol, ObjectId object, ObjectId platoon)
    {
        return Rules().GetForce(force)->HandleMessage(symbol, MessageArg(uint32_t(object)),
                                                      MessageArg(uint32_t(platoon)));
    }

    uint32_t Mask(ObjectId object, int force = 0)
    {
        uint32_t mask = 0xDEAD;
        return Controller(force).GetSpottedMask(object, mask) ? mask : 0xFFFFFFFFu;
    }

    // Past the next sweep.
    void Sweep(int force = 0)
    {
        mNow += ForceController::kSweepInterval + 0.5f;
        SetTime(mNow);
        Rules().GetForce(force)->Update(0.1f);
    }

    size_t Voices() const { return mVoices->mPlayed.size(); }

    float mNow = 0.0f;
};

TEST_F(ForceControllerTest, OneSetForceCallBindsTheSlotAndStartsTheController)
{
    struct Case {
        int32_t index;
        bool active;
    };
    for (const Case c : {Case{0, true}, Case{4, true}, Case{-1, false}, Case{5, false}, Case{7, false}}) {
        ForceController controller;
        controller.SetForce(c.index);
        EXPECT_EQ(controller.IsActive(), c.active) << c.index;
        EXPECT_EQ(controller.GetForce(), c.active ? c.index : -1) << c.index;
    }
    // A force that learns its index once is working: a contact is kept from the first report.
    Force& force = AddForce(2, 1, 0);
    EXPECT_TRUE(force.mController->IsActive());
    EXPECT_EQ(force.mControllerActive, 1);
    Unit* platoon = OwnPlatoon(2);
    Tracked* enemy = Enemy();
    EXPECT_EQ(Send(2, kGained, enemy->mId, platoon->mId), 1);
    EXPECT_TRUE(force.HasCommanderEffect(enemy->mId));
    // A controller of a force that was never given a valid slot takes nothing.
    ForceController unbound;
    EXPECT_FALSE(unbound.HandleMessage(ForceSymbol::kStartController, MessageArg(), MessageArg()));
    EXPECT_TRUE(unbound.HandleMessage(kGained, MessageArg(uint32_t(enemy->mId)), MessageArg(uint32_t(platoon->mId))));
    EXPECT_FALSE(unbound.IsSpotted(enemy->mId));
}

TEST_F(ForceControllerTest, OwnPlatoonsSetAndClearTheirSlotBits)
{
    AddForce(2, 1, 0); // an ally on the local team
    Unit* first = OwnPlatoon(0, 0);
    OwnPlatoon(0);
    Unit* third = OwnPlatoon(0);
    Unit* ally = OwnPlatoon(2);
    Unit* theirs = OwnPlatoon(1);
    Tracked* enemy = Enemy();
    Tracked* other = Enemy();

    Send(0, kGained, enemy->mId, first->mId);
    EXPECT_EQ(Mask(enemy->mId), 0x1u);
    ASSERT_EQ(Voices(), 1u); // the recon commander's platoon always reports
    EXPECT_EQ(mVoices->mPlayed[0], "va_est1.wav");
    Send(0, kGained, enemy->mId, third->mId);
    EXPECT_EQ(Mask(enemy->mId), 0x5u);
    EXPECT_EQ(Voices(), 1u); // a second platoon adds its bit silently
    Send(0, kGained, enemy->mId, ally->mId);
    EXPECT_EQ(Mask(enemy->mId), 0x5u);

    // Reported by another force's platoon: kept with mask 0.
    Send(0, kGained, other->mId, ally->mId);
    EXPECT_EQ(Mask(other->mId), 0u);

    struct Loss {
        const char* what;
        ObjectId platoon;
        uint32_t after;
    };
    const Loss losses[] = {
        {"another force's platoon", ally->mId, 0x5u},
        {"an enemy platoon", theirs->mId, 0x5u},
        {"a vehicle, not a platoon", other->mId, 0x5u},
        {"no object", 0x7777u, 0x5u},
        {"the first", first->mId, 0x4u},
        {"the first again", first->mId, 0x4u},
        {"the last holder: gone at once", third->mId, 0xFFFFFFFFu},
    };
    for (const Loss& l : losses) {
        Send(0, kLost, enemy->mId, l.platoon);
        EXPECT_EQ(Mask(enemy->mId), l.after) << l.what;
    }
    EXPECT_FALSE(Controller().IsSpotted(enemy->mId));
}

TEST_F(ForceControllerTest, IdsThatNameNothingOrNoSlotGiveNoBit)
{
    Unit* own = OwnPlatoon();
    for (int i = 1; i < Force::kUnitSlots; ++i)
        OwnPlatoon();
    Unit* beyond = OwnPlatoon();                // slot 16: FindUnitSlot has none for it
    Unit* stray = Platoon(0, Vector3(), false); // not in the platoon list
    Tracked* enemy = Enemy();
    Tracked* second = Enemy();
    Tracked* third = Enemy();

    // Made-up objects are not kept; an unknown platoon reports nothing.
    Send(0, kGained, 0x7777u, own->mId);
    Send(0, kGained, kNoObjectId, own->mId);
    Send(0, kGained, enemy->mId, 0x7777u);
    EXPECT_EQ(Controller().mSpotted.GetCount(), 0);

    Send(0, kGained, enemy->mId, beyond->mId);
    Send(0, kGained, second->mId, stray->mId);
    Send(0, kGained, third->mId, kNoObjectId); // an unnamed spotter
    EXPECT_EQ(Mask(enemy->mId), 0u);
    EXPECT_EQ(Mask(second->mId), 0u);
    EXPECT_EQ(Mask(third->mId), 0u);
    Send(0, kGained, enemy->mId, own->mId);
    EXPECT_EQ(Mask(enemy->mId), 0x1u);
    Send(0, kLost, enemy->mId, beyond->mId);
    EXPECT_EQ(Mask(enemy->mId), 0x1u);
}

TEST_F(ForceControllerTest, TheSweepDropsUnheldEntriesOnceItsIntervalHasPassed)
{
    AddForce(2, 1, 0);
    Unit* own = OwnPlatoon(0, 0);
    Unit* ally = OwnPlatoon(2, 0);
    std::vector<Tracked*> enemies;
    for (int i = 0; i < 5; ++i)
        enemies.push_back(Enemy());
    // Three unheld entries in a row between two held ones.
    Send(0, kGained, enemies[0]->mId, own->mId);
    for (int i = 1; i <= 3; ++i)
        Send(0, kGained, enemies[size_t(i)]->mId, ally->mId);
    Send(0, kGained, enemies[4]->mId, own->mId);
    ASSERT_EQ(Controller().mSpotted.GetCount(), 5);
    const size_t reported = Voices();

    SetTime(ForceController::kSweepInterval); // not strictly later
    Rules().GetForce(0)->Update(0.1f);
    EXPECT_EQ(Controller().mSpotted.GetCount(), 5);
    mNow = ForceController::kSweepInterval + 0.01f;
    SetTime(mNow);
    Rules().GetForce(0)->Update(0.1f);
    EXPECT_EQ(Controller().mSpotted.GetCount(), 2);
    EXPECT_TRUE(Controller().IsSpotted(enemies[0]->mId));
    EXPECT_TRUE(Controller().IsSpotted(enemies[4]->mId));

    // The next sweep waits for its own interval; a forgotten object is new again.
    Send(0, kGained, enemies[1]->mId, ally->mId);
    Rules().GetForce(0)->Update(0.1f);
    EXPECT_TRUE(Controller().IsSpotted(enemies[1]->mId));
    EXPECT_EQ(Voices(), reported + 1);
    Sweep();
    EXPECT_FALSE(Controller().IsSpotted(enemies[1]->mId));

    // A clock started again (a new mission) does not hold the sweep back until the old time.
    Send(0, kGained, enemies[2]->mId, ally->mId);
    SetTime(1.0f);
    Rules().GetForce(0)->Update(0.1f);
    EXPECT_TRUE(Controller().IsSpotted(enemies[2]->mId));
    SetTime(1.0f + ForceController::kSweepInterval + 0.5f);
    Rules().GetForce(0)->Update(0.1f);
    EXPECT_FALSE(Controller().IsSpotted(enemies[2]->mId));
}

TEST_F(ForceControllerTest, TheReportNamesWhatWasSpotted)
{
    AddForce(3, 0, 1); // a force without a faction
    struct Case {
        const char* what;
        GameObject* object;
        const char* voice; // null: silent
    };
    Unit* recon = OwnPlatoon(0, 0);
    auto* jammer = Enemy(0x10);
    auto* gun = Enemy(0x40);
    auto* both = Enemy(0x51); // a tank with both flags: the category wins
    auto* helicopter = Enemy<RotaryWing>(0);
    auto* plane = Enemy<FixedWing>(0);
    auto* ewPlane = Enemy<FixedWing>(0x10);
    auto* factionless = Plain<Tracked>(Vector3(), 3);
    auto* bridge = Plain<Bridge>(Vector3(), 1);
    const Case cases[] = {
        {"tank", Enemy(0x1), "va_est1.wav"},
        {"electronic warfare", jammer, "va_esew1.wav"},
        {"artillery", gun, "va_esa1.wav"},
        {"last match wins", both, "va_est1.wav"},
        {"helicopter", helicopter, "va_esh1.wav"},
        {"aircraft", plane, "va_esp1.wav"},
        {"aircraft with a vehicle's equipment", ewPlane, "va_esew1.wav"},
        {"owner force without faction", factionless, nullptr},
        {"not a vehicle", bridge, nullptr},
    };
    for (const Case& c : cases) {
        mVoices->mPlayed.clear();
        Send(0, kGained, c.object->mId, recon->mId);
        if (c.voice == nullptr)
            EXPECT_TRUE(mVoices->mPlayed.empty()) << c.what;
        else
            EXPECT_EQ(mVoices->mPlayed, std::vector<std::string>{c.voice}) << c.what;
    }
    // The plain name with its digit, and the other faction's prefix.
    Rules().GetForce(0)->mFaction = 2;
    OwnPlatoon(0, 0);
    mVoices->mPlayed.clear();
    Send(0, kGained, Enemy(0)->mId, recon->mId);
    ASSERT_EQ(mVoices->mPlayed.size(), 1u);
    const std::string& name = mVoices->mPlayed[0];
    EXPECT_EQ(name.substr(0, 5), "ca_es");
    EXPECT_TRUE(name == "ca_es1.wav" || name == "ca_es2.wav" || name == "ca_es3.wav") << name;
    // A force of another team than the local player's says nothing.
    Unit* enemyPlatoon = OwnPlatoon(1, 0);
    mVoices->mPlayed.clear();
    Send(1, kGained, Plain<Tracked>(Vector3(), 0)->mId, enemyPlatoon->mId);
    EXPECT_TRUE(mVoices->mPlayed.empty());
}

// Without a recon commander a vehicle is reported when the game generator's 1-3 gives 1; a
// helicopter is named when its 1-2, drawn first, gives 1. A copy of the generator, drawn in the
// same order, counts what the controller must say.
TEST_F(ForceControllerTest, OtherCommandersReportAVehicleOneTimeInThreeAndAHelicopterByNameOneInTwo)
{
    constexpr int kReports = 3000;
    Unit* platoon = OwnPlatoon(0, 1);
    Tracked* tank = Enemy();
    RotaryWing* helicopter = Enemy<RotaryWing>(0);
    LaggedFibonacciRandom mirror = *gTestGame.mBattle.mRandom;
    // The rest of the game draws from the same generator between two reports.
    LaggedFibonacciRandom others(29);
    int expectedReports = 0;
    int expectedNames = 0;
    const auto report = [&](ObjectId object, bool isHelicopter) {
        for (uint32_t n = others.Next() % 4; n > 0; --n) {
            gTestGame.mBattle.mRandom->Next();
            mirror.Next();
        }
        const bool named = isHelicopter && mirror.RangeInt(1, 2) == 1;
        if (mirror.RangeInt(1, 3) == 1) {
            ++expectedReports;
            expectedNames += named ? 1 : 0;
        }
        Send(0, kGained, object, platoon->mId);
        Send(0, kLost, object, platoon->mId);
    };
    for (int i = 0; i < kReports; ++i)
        report(tank->mId, false);
    const size_t tanks = Voices();
    EXPECT_EQ(int(tanks), expectedReports);
    EXPECT_NEAR(double(tanks), kReports / 3.0, 120.0);
    EXPECT_EQ(std::count(mVoices->mPlayed.begin(), mVoices->mPlayed.end(), "va_est1.wav"), long(tanks));

    expectedReports = 0;
    for (int i = 0; i < kReports; ++i)
        report(helicopter->mId, true);
    const size_t helicopters = Voices() - tanks;
    EXPECT_EQ(int(helicopters), expectedReports);
    EXPECT_NEAR(double(helicopters), kReports / 3.0, 120.0);
    const auto named = std::count(mVoices->mPlayed.begin() + long(tanks), mVoices->mPlayed.end(), "va_esh1.wav");
    EXPECT_EQ(int(named), expectedNames);
    EXPECT_GT(named, 0);
    EXPECT_LT(size_t(named), helicopters);
}

TEST_F(ForceControllerTest, ASeededStormOfReportsKeepsValidMasksAndEmptiesAfterAllLosses)
{
    AddForce(2, 1, 0);
    std::vector<Unit*> own;
    for (int i = 0; i < Force::kUnitSlots + 2; ++i)
        own.push_back(OwnPlatoon(0, i % 3 == 0 ? 0 : 1));
    std::vector<ObjectId> platoons;
    for (Unit* platoon : own)
        platoons.push_back(platoon->mId);
    platoons.push_back(OwnPlatoon(2)->mId);
    platoons.push_back(OwnPlatoon(1)->mId);
    for (int32_t owner : {7, -1})
        platoons.push_back(Platoon(owner, Vector3(), false)->mId);
    platoons.insert(platoons.end(), {kNoObjectId, 0x7777u, 0x80001234u});
    std::vector<ObjectId> objects;
    for (int i = 0; i < 12; ++i)
        objects.push_back(i % 4 == 0 ? Enemy<RotaryWing>(0)->mId : Enemy(uint32_t(i))->mId);
    objects.push_back(own[0]->mId);
    platoons.push_back(objects[1]); // a vehicle posing as a platoon
    objects.insert(objects.end(), {kNoObjectId, 0x7777u});

    const uint32_t validBits = (1u << Force::kUnitSlots) - 1;
    LaggedFibonacciRandom random(29);
    for (int step = 0; step < 100000; ++step) {
        const uint32_t roll = random.Next() % 16;
        const ObjectId object = objects[random.Next() % objects.size()];
        const ObjectId platoon = platoons[random.Next() % platoons.size()];
        if (roll == 0)
            Sweep();
        else
            Send(0, roll < 9 ? kGained : kLost, object, platoon);
        if (step % 97 == 0)
            for (const auto& node : Controller().mSpotted) {
                ASSERT_NE(Objects().FindObject(node.GetKey()), nullptr);
                ASSERT_EQ(node.GetValue() & ~validBits, 0u);
            }
    }
    for (ObjectId object : objects)
        for (Unit* platoon : own)
            Send(0, kLost, object, platoon->mId);
    Sweep();
    EXPECT_EQ(Controller().mSpotted.GetCount(), 0);
    EXPECT_GT(Voices(), 0u);
}

// The spotted map has room for every object its force tracks, made when the controller starts
// and at its updates as more come: spotting each takes nothing from the heap, and an object that
// comes after the last update is still kept.
TEST_F(ForceControllerTest, TrackedObjectsAreSpottedWithoutTheHeap)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    Unit* platoon = OwnPlatoon(1); // the enemy's: its reports are not spoken
    Force& force = *Rules().GetForce(1);
    const auto enemies = [&](int count) {
        std::vector<ObjectId> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(Plain<Tracked>(Vector3(2000.0f + float(i), 2000, 0), 0)->mId);
        return ids;
    };
    const auto spotAll = [&](const std::vector<ObjectId>& ids) {
        const AllocationCount allocations;
        for (ObjectId id : ids)
            Send(1, kGained, id, platoon->mId);
        return allocations.Count();
    };
    const std::vector<ObjectId> atStart = enemies(60);
    force.HandleMessage(ForceSymbol::kStartController, MessageArg(), MessageArg());
    EXPECT_EQ(spotAll(atStart), 0) << "known when the controller started";
    const std::vector<ObjectId> later = enemies(60);
    force.Update(0.1f);
    EXPECT_EQ(spotAll(later), 0) << "known at the last update";
    EXPECT_EQ(Controller(1).mSpotted.GetCount(), 120);
    const ObjectId latest = enemies(1)[0];
    Send(1, kGained, latest, platoon->mId);
    EXPECT_TRUE(Controller(1).IsSpotted(latest));
    EXPECT_EQ(Controller(1).mSpotted.GetCount(), 121);
}

} // namespace
