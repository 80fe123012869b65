/*
 * Drives a force mostly through its messages and checks the state that results: outcome, points
 * and waves, platoon selection, spotted objects, placement, strikes, minefields and the saved
 * form. The fixtures build a small world in which objects are registered first and then collected
 * or added to the force, since the force looks them up there. Messages that the force sends on end
 * up in a recording router, whose list the tests compare. The selection tests share one set of
 * three forces and revive or kill vehicles between cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "objects/Bridge.h"
#include "objects/MessageSymbols.h"
#include "objects/Minefield.h"
#include "session/Force.h"
#include "tests/support/AllocationCount.h"
#include "tests/session/SessionWorld.h"
#include "units/ForceController.h"
#include "vehicles/CAS.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"
#include "world/TerrainEngine.h"

namespace {

class ForceTest : public SessionWorld {
protected:
    // Hands the message straight to the force without passing the router, so what the router has
    // recorded was sent by the code under test.
    int Send(Force& force, int32_t symbol, const MessageArg& a = MessageArg(), const MessageArg& b = MessageArg())
    {
        return force.HandleMessage(symbol, a, b);
    }
    static MessageArg Text(const char* text)
    {
        MessageArg arg;
        arg.SetString(text);
        return arg;
    }

    // A network game in which force 1 is in its set-up: 30 points, a placement circle round the
    // origin and one close-air-support object whose wave costs `waveCost`.
    Force& SetupForce(int32_t waveCost)
    {
        // The set-up phase needs several things together: a network game, points to spend and a
        // set-up not yet closed. Tests take one of them away to see the phase end.
        Rules().mGameType = RulesEngine::kMultiplayer;
        Force& force = AddForce(1, 1, 1);
        force.mReinforcementFactor = 30;
        force.mSetupClosed = 0;
        // The third value is the radius squared, so the circle reaches 100 from the origin: (30,
        // 40) at distance 50 lies inside and (300, 0) outside.
        Objects().AddPlacementCircle(PlacementCircle{0, 0, 100.0f * 100.0f, 1});
        auto* strike = new CAS;
        strike->mId = Objects().NextObjectId(false);
        strike->mOwner = 1;
        strike->SetSortieCost(waveCost);
        strike->SetSortiesLeft(2);
        strike->Register();
        mStrike = strike;
        // Must come after Register and after the sorties are set: collecting finds the strike in
        // the registry and notes its stock of 2, which closing the set-up later restores.
        force.CollectReinforcements();
        return force;
    }

    // Takes ownership of the vehicle, which must be an Actor because the cast is not checked. For
    // a template the two world values carry the cost and the faction.
    void AddTemplate(GameObject* vehicle, const char* name, int32_t faction, int32_t cost)
    {
        auto* actor = dynamic_cast<Actor*>(vehicle);
        actor->mTemplateName = name;
        actor->mWorldValue1 = cost;
        actor->mWorldValue2 = faction;
        Objects().AddTemplate(std::unique_ptr<GameObject>(vehicle));
    }

    // Set by SetupForce and null before it; the force's tests read the sorties through it.
    CAS* mStrike = nullptr;
};

TEST_F(ForceTest, TheFirstOutcomeStandsUntilCleared)
{
    struct Case {
        std::vector<int32_t> sent;
        int32_t outcome;
    };
    // The first of 1 or 2 stands and 0 clears it, so {1, 0, 2} ends at 2. Values out of range are
    // dropped without taking the place: in {3, -1, 1} the 1 still counts as the first.
    const Case cases[] = {
        {{1, 2}, 1}, {{2, 1}, 2}, {{1, 2, 0}, 0}, {{1, 0, 2}, 2}, {{0}, 0}, {{3, -1, 1}, 1},
    };
    for (const Case& c : cases) {
        Force force("Force", 2, true);
        for (int32_t outcome : c.sent)
            Send(force, ForceSymbol::kOutcome, MessageArg(outcome));
        EXPECT_EQ(force.mOutcome, c.outcome) << testing::PrintToString(c.sent);
    }
    EXPECT_TRUE(Logged("outcome 3 out of range"));
}

// A battle's destructions are recorded for both sides as they come: the first sixty take nothing
// from the heap.
TEST_F(ForceTest, KillsAndLossesAreRecordedWithoutTheHeapForEach)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    Force force("Force", 2, true);
    // The counter lives only inside this lambda, so that allocations made by the checks further
    // down are not counted.
    const long made = [&] {
        const AllocationCount allocations;
        // Four separate number ranges, so that a swap of destroyed and attacker, or of losses and
        // kills, would show in the comparison below.
        for (uint32_t i = 0; i < 60; ++i) {
            force.RecordLoss(100 + i, 200 + i);
            force.RecordKill(300 + i, 400 + i);
        }
        return allocations.Count();
    }();
    EXPECT_EQ(made, 0);
    ASSERT_EQ(force.mLosses.GetSize(), 60);
    ASSERT_EQ(force.mKills.GetSize(), 60);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(force.mLosses.At(i).mDestroyed, 100u + uint32_t(i));
        EXPECT_EQ(force.mLosses.At(i).mAttacker, 200u + uint32_t(i));
        EXPECT_EQ(force.mKills.At(i).mDestroyed, 300u + uint32_t(i));
        EXPECT_EQ(force.mKills.At(i).mAttacker, 400u + uint32_t(i));
    }
}

TEST_F(ForceTest, WavesAreBoughtWithinThePointsAndSoldBackNotBelowZero)
{
    // One wave costs the whole budget of 30, which tests the limit itself: a cost equal to the
    // points left is still allowed.
    Force& force = SetupForce(30);
    ASSERT_TRUE(force.HasSetupPhase());
    EXPECT_EQ(force.GetScaledRulesValue(), 30);
    EXPECT_EQ(force.GetWaveCost(), 30);
    EXPECT_TRUE(force.HasLiveUnits());

    Send(force, ForceSymbol::kBuyWave); // exactly the cost available
    EXPECT_EQ(force.GetCounter(), 1);
    EXPECT_EQ(force.mPointsSpent, 30);
    // During the set-up the sorties follow the waves bought and not the 2 of the world file: one
    // after the purchase, none after the sale.
    EXPECT_EQ(mStrike->GetSortiesLeft(), 1);
    Send(force, ForceSymbol::kBuyWave); // nothing left
    EXPECT_EQ(force.GetCounter(), 1);
    EXPECT_EQ(force.mPointsSpent, 30);

    // The second sale finds no wave and must change nothing; otherwise the count would go to -1
    // and the points to -30.
    Send(force, ForceSymbol::kSellWave);
    Send(force, ForceSymbol::kSellWave); // none to sell
    EXPECT_EQ(force.GetCounter(), 0);
    EXPECT_EQ(force.mPointsSpent, 0);
    EXPECT_EQ(mStrike->GetSortiesLeft(), 0);
    // With no platoon in this force the strike's sorties are all that can count as live, so none
    // left means no live units.
    EXPECT_FALSE(force.HasLiveUnits());

    force.mWaves = 1;
    // Selling gives back 30 of only 10 spent; the result stops at 0 instead of -20.
    force.mPointsSpent = 10; // below one wave's cost
    Send(force, ForceSymbol::kSellWave);
    EXPECT_EQ(force.mPointsSpent, 0);

    // Closing the set-up restores the world file's sorties and stops the purchases.
    Send(force, ForceSymbol::kCloseSetup, MessageArg(int32_t(1)));
    EXPECT_EQ(mStrike->GetSortiesLeft(), 2);
    EXPECT_TRUE(force.IsSetupClosed());
    Send(force, ForceSymbol::kBuyWave);
    EXPECT_EQ(force.GetCounter(), 0);
    // Without the set-up option there is no set-up phase at all.
    Rules().mNetworkOptionA = 0;
    EXPECT_FALSE(force.HasSetupPhase());
    // No platoon was added, so both figures come from the strike: its wave cost, and a vehicle
    // count that matches its two restored sorties.
    EXPECT_EQ(force.SumUnitValue(), force.GetWaveCost());
    EXPECT_EQ(force.CountVehicles(), 2);
    // Percentages and factors from the network never overflow the budget.
    Rules().mForcePercentages[1] = INT32_MAX;
    // The product of both factors does not fit in 32 bits; the result is held at the end of the
    // range that the factor's sign points to.
    force.mReinforcementFactor = INT32_MAX;
    EXPECT_EQ(force.GetScaledRulesValue(), INT32_MAX);
    force.mReinforcementFactor = INT32_MIN;
    EXPECT_EQ(force.GetScaledRulesValue(), INT32_MIN);
}

TEST_F(ForceTest, VehiclesJoinAPlatoonOnlyWithinItsRules)
{
    // A wave cost of 0 leaves all 30 points for vehicles, so the template costing 31 fails by a
    // single point.
    Force& force = SetupForce(0);
    AddForce(2, 2, 2);
    AddTemplate(new Tracked, "Abrams", 1, 10);
    AddTemplate(new Tracked, "Type 99", 2, 10);
    AddTemplate(new RotaryWing, "Apache", 1, 10);
    AddTemplate(new Tracked, "Costly", 1, 31);
    struct Case {
        const char* name;
        int owner;
        int vehicles;
        const char* vehicle;
        bool joins;
    };
    const Case cases[] = {
        {"a fifth vehicle", 1, 4, "Abrams", true},       {"a sixth vehicle", 1, 5, "Abrams", false},
        {"the other faction's", 1, 1, "Type 99", false}, {"a helicopter among tanks", 1, 1, "Apache", false},
        {"more than the points", 1, 1, "Costly", false}, {"another force's platoon", 2, 1, "Abrams", false},
        {"no such template", 1, 1, "Nothing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupPlatoon* platoon = AddPlatoon<SetupPlatoon>(c.owner, 0);
        // These vehicles go directly to the platoon and bypass the force's checks, so the platoon
        // can be filled to any starting size without spending points.
        for (int i = 0; i < c.vehicles; ++i)
            platoon->SetProperty(PlatoonSymbol::kAddPending, MessageArg(platoon->mId), Text("Abrams"));
        // The cases share one force; without this reset the points of an accepted vehicle would
        // weigh on the cases after it.
        force.mPointsSpent = 0;
        Send(force, ForceSymbol::kAddVehicle, MessageArg(platoon->mId), Text(c.vehicle));
        // A platoon takes five vehicles: from 4 the purchase leads to 5 and costs 10 points, from
        // 5 it is refused and costs nothing.
        EXPECT_EQ(platoon->CountVehicles(), c.vehicles + (c.joins ? 1 : 0));
        EXPECT_EQ(force.mPointsSpent, c.joins ? 10 : 0);
    }
}

// Force 1 is local (team 1), force 2 its ally, force 3 the enemy (team 2).
class SelectNextTest : public ForceTest {
protected:
    void SetUp() override
    {
        ForceTest::SetUp();
        Rules().mLocalForce = 1;
        AddForce(1, 1, 1);
        AddForce(2, 1, 1);
        AddForce(3, 2, 2);
        // The middle platoon of force 1 serves as the dead one that walks must pass over.
        mPlatoons = {
            {AddPlatoon(1, 2), AddPlatoon(1, 0, 2), AddPlatoon(1, 1)},
            {AddPlatoon(2, 1), AddPlatoon(2, 1), AddPlatoon(2, 1)},
            {AddPlatoon(3, 1), AddPlatoon(3, 1)},
        };
        // A live but hidden platoon of the ally: walks from force 1 must pass over it although its
        // vehicle is in play.
        At(2, 1)->mVisible = 0;
    }
    // Forces count from 1 and slots from 0, in the order in which SetUp added the platoons.
    Unit* At(int force, int slot) { return mPlatoons[size_t(force - 1)][size_t(slot)]; }
    // Takes the vehicles out of play but leaves the platoon in its force's list, so a walk has to
    // notice by itself that nothing in it is alive. Empty slots find no object and are passed
    // over.
    void Kill(Unit* platoon)
    {
        for (ObjectId id : platoon->mVehicles)
            if (GameObject* vehicle = Objects().FindObject(id))
                vehicle->mActive = false;
    }

    // Outer index is the force less one, inner index the slot; read through At.
    std::vector<std::vector<Unit*>> mPlatoons;
};

TEST_F(SelectNextTest, WalksOwnPlatoonsThenTheTeamThenEveryone)
{
    struct Place {
        int force;
        int slot;
    };
    struct Case {
        const char* name;
        Place start;
        bool following; // the observer follows the start, else it is the selected platoon
        std::vector<Place> killed;
        int step;
        Place expected;
    };
    // The walk tries the own list, then the team, then everyone. From {1, 0} forwards it passes
    // the dead slot 1 and takes slot 2. With slots 0 and 2 killed as well, the own list offers
    // nothing and the ally's first platoon is chosen.
    const Case cases[] = {
        {"own list, a dead platoon skipped", {1, 0}, false, {}, 1, {1, 2}},
        {"own list wraps round", {1, 2}, false, {}, 1, {1, 0}},
        {"own list backwards", {1, 0}, false, {}, -1, {1, 2}},
        {"own list dead: the ally next", {1, 0}, false, {{1, 0}, {1, 2}}, 1, {2, 0}},
        {"ally: after the start, the hidden one skipped", {2, 0}, true, {}, 1, {2, 2}},
        {"ally backwards wraps to its last", {2, 0}, true, {}, -1, {2, 2}},
        {"enemy start: the team comes first", {3, 0}, true, {}, 1, {2, 0}},
        {"team all dead: the enemy after the start", {3, 0}, true, {{1, 0}, {1, 2}, {2, 0}, {2, 2}}, 1, {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in the same world, so each begins by reviving what the one before killed,
        // except the platoon that is meant to stay dead.
        for (auto& list : mPlatoons)
            for (Unit* platoon : list)
                for (int i = 0; i < 2; ++i)
                    if (GameObject* vehicle = platoon->GetVehicle(i))
                        vehicle->mActive = platoon != At(1, 1);
        for (const Place& place : c.killed)
            Kill(At(place.force, place.slot));
        Force& local = *Rules().GetForce(1);
        Unit* start = At(c.start.force, c.start.slot);
        // Only one of the two possible starts is set: either the observer follows the platoon or
        // the force has it selected. The other is cleared so that the previous case's choice
        // cannot act as a start.
        gTestGame.mBattle.mObserver->Follow(c.following ? start : nullptr);
        local.mPlayerUnit = c.following ? kNoObjectId : start->mId;
        Unit* chosen = c.step > 0 ? local.SelectNextUnit() : local.SelectPreviousUnit();
        EXPECT_EQ(chosen, At(c.expected.force, c.expected.slot));
    }
}

TEST_F(SelectNextTest, AForceOutsideTheWalkStillEndsIt)
{
    // Force 0 has no platoons and plays on team 4, so neither its own list nor a team can supply
    // the answer.
    Force& neutral = AddForce(0, 0, 4);
    gTestGame.mBattle.mObserver->Follow(At(3, 0));
    EXPECT_EQ(neutral.SelectNextUnit(), At(3, 1));
    // The platoon before the first of force 3 is the last of force 2. The answer also shows that
    // the start is still At(3, 0) after the call above.
    EXPECT_EQ(neutral.SelectPreviousUnit(), At(2, 2));
}

TEST_F(SelectNextTest, WithoutAStartTheFirstPlatoonSetUpIsChosen)
{
    Force& local = *Rules().GetForce(1);
    Kill(At(1, 0));
    EXPECT_EQ(local.SelectNextUnit(), At(1, 0)); // dead, but set up
    // Only this force's list is emptied. The other two still have live platoons, yet without a
    // start none of them is chosen.
    local.ClearUnitLists();
    EXPECT_EQ(local.SelectNextUnit(), nullptr);
    EXPECT_EQ(local.GetPlatoonCount(), 0);
}

TEST_F(SelectNextTest, ADestroyedSelectionMovesOnFiveSecondsLater)
{
    Force& local = *Rules().GetForce(1);
    local.HandleMessage(ForceSymbol::kSelect, MessageArg(At(1, 0)->mId), MessageArg());
    ASSERT_EQ(local.GetPlayerUnit(), At(1, 0));
    EXPECT_EQ(gTestGame.mBattle.mArbiter->mSelectedPlatoon, At(1, 0));
    EXPECT_EQ(At(1, 0)->mSelected, 1);
    Kill(At(1, 0));
    // The steps add up to 4.75 seconds, then to exactly 5.0. All are exact binary fractions, so
    // the limit is met without rounding error.
    local.Update(2.5f);
    local.Update(2.25f);
    EXPECT_EQ(local.GetPlayerUnit(), At(1, 0));
    local.Update(0.25f);
    EXPECT_EQ(local.GetPlayerUnit(), At(1, 2));
    EXPECT_EQ(At(1, 0)->mSelected, 0);
    // The first selection was handed straight to HandleMessage, so the one message counted here is
    // the automatic change of selection.
    EXPECT_EQ(mRouter->Count(ForceSymbol::kSelect), 1);
    EXPECT_EQ(gTestGame.mBattle.mObserver->GetFollowedId(), At(1, 2)->mId);

    // A decided battle leaves the selection alone.
    Kill(At(1, 2));
    // Twenty seconds follow, four times the delay, and the dead platoon stays selected.
    Rules().mAllDecided = 1;
    for (int i = 0; i < 20; ++i)
        local.Update(1.0f);
    EXPECT_EQ(local.GetPlayerUnit(), At(1, 2));
}

TEST_F(SelectNextTest, WalksOfTheFirstSixteenNeverGrowTheList)
{
    Force& local = *Rules().GetForce(1);
    // An open set-up, so that the placement walk runs too.
    Rules().mGameType = RulesEngine::kMultiplayer;
    local.mReinforcementFactor = 10;
    local.mSetupClosed = 0;
    Objects().AddPlacementCircle(PlacementCircle{0, 0, 1, 1});
    ASSERT_FALSE(local.IsSetupClosed());
    EXPECT_TRUE(local.CheckUnitPositions());
    // The lookups below should only read the list. A missing id or an index beyond the end must
    // not make it grow, so size and capacity are compared afterwards.
    const int capacity = local.mPlatoons.GetCapacity();
    EXPECT_EQ(local.FindUnitSlot(At(2, 0)->mId), Force::kNoSlot);
    local.HasUnitWithProperty63();
    local.HasUnitOfClass6();
    local.SelectNextUnit();
    local.SelectPreviousUnit();
    EXPECT_EQ(local.GetPlatoonCount(), 3);
    EXPECT_EQ(local.mPlatoons.GetCapacity(), capacity);
    // Entries past 16 are never looked at.
    for (int i = 0; i < 14; ++i)
        local.AddPlatoon(At(3, 1)->mId);
    // The same id was added 14 times, filling places 3 to 16; the search returns the first of
    // them. The list itself holds all 17, as duplicates are not refused.
    EXPECT_EQ(local.FindUnitSlot(At(3, 1)->mId), 3);
    EXPECT_EQ(local.GetPlatoonCount(), 17);
}

TEST_F(ForceTest, SpottedMinefieldsAreMarkedForTheSpottingForceOnly)
{
    Force& force = AddForce(2, 1, 1);
    auto* field = new Minefield;
    field->mId = 40;
    field->mPosition = Vector3(5, 6, 0);
    field->Register();
    Send(force, ForceSymbol::kSpotted, MessageArg(uint32_t(40)));
    // The field moves between the two sightings, so the stored x tells which one was kept: 5 from
    // the first, 50 from the second.
    field->mPosition = Vector3(50, 60, 0);
    Send(force, ForceSymbol::kSpotted, MessageArg(uint32_t(40))); // the first sighting's place stays
    Send(force, ForceSymbol::kSpotted, MessageArg(uint32_t(41))); // no such object
    ASSERT_NE(force.mSpotted.Find(40), nullptr);
    EXPECT_EQ(force.mSpotted.Find(40)->GetValue().x, 5.0f);
    EXPECT_EQ(force.mSpotted.GetCount(), 1);
    // Each force from 1 on has its own byte at its number less one, so force 2 changes only the
    // second.
    EXPECT_EQ(field->ForceFlags(), (std::array<uint8_t, 4>{0, 3, 0, 0}));
    EXPECT_TRUE(field->IsRevealedTo(2));
    Send(force, ForceSymbol::kLost, MessageArg(uint32_t(40)));
    EXPECT_EQ(force.mSpotted.GetCount(), 0);
    EXPECT_FALSE(field->IsRevealedTo(2));
    // The neutral force has no byte of its own.
    Force& neutral = AddForce(0, 0, 4);
    Send(neutral, ForceSymbol::kSpotted, MessageArg(uint32_t(40)));
    // The sighting still enters the neutral force's map; only the minefield's bytes stay
    // untouched.
    EXPECT_EQ(neutral.mSpotted.GetCount(), 1);
    EXPECT_EQ(field->ForceFlags(), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(ForceTest, ObjectsNearAreThoseStrictlyWithinTheRadiusIn3D)
{
    Force& force = AddForce(1, 1, 1);
    struct Case {
        Vector3 position;
        bool active;
        bool bridge;
        bool near;
    };
    // The limit of 25 is compared with the squared distance. (3, 3, 0) gives 18 and is near; (0,
    // 0, 5) gives exactly 25 and is not; (0, 3, 4.1) gives 25.81, though on the ground alone it
    // would be 9.
    const Case cases[] = {
        {{3, 3, 0}, true, false, true},     {{0, 0, 5}, true, false, false}, // on the rim
        {{0, 3, 4.1f}, true, false, false},                                  // near on the ground, not in 3-D
        {{1, 1, 1}, false, false, false},                                    // gone from play
        {{1, 1, 1}, false, true, true},                                      // bridges count all the same
    };
    std::vector<ObjectId> expected;
    for (const Case& c : cases) {
        GameObject* object = c.bridge ? new Bridge : new GameObject;
        object->mId = Objects().NextObjectId(false);
        object->mPosition = c.position;
        object->mActive = c.active;
        object->Register();
        force.AddKnownObject(object);
        if (c.near)
            expected.push_back(object->mId);
    }
    // A null object must be ignored; it adds nothing to the results below.
    force.AddKnownObject(nullptr);
    RBTree<ObjectId, float> near;
    force.CollectObjectsNear(near, Vector3(0, 0, 0), 25.0f);
    std::vector<ObjectId> found;
    for (const auto& entry : near)
        found.push_back(entry.GetKey());
    // The tree yields its keys in order while the expected ids are in order of creation, so this
    // comparison relies on ids that rise.
    EXPECT_EQ(found, expected);
    // An object that has gone is skipped, not read.
    Objects().GetObjectRegistry().ForEach([&](GameObject* object) {
        if (object->mId == expected[0])
            delete object;
    });
    // Emptied first so that entries of the earlier collection cannot be counted. Of the two near
    // objects only the bridge remains.
    near.Clear();
    force.CollectObjectsNear(near, Vector3(0, 0, 0), 25.0f);
    EXPECT_EQ(near.GetCount(), 1);
}

TEST_F(ForceTest, TheSavedRecordComesBackAndAForeignOneIsRefused)
{
    Force& force = AddForce(2, 1, 3);
    Unit* platoon = AddPlatoon(2, 1);
    force.SetPlayerUnit(platoon);
    force.mOutcome = 1;
    force.mReselectTimer = 2.5f;
    std::stringstream bytes;
    ASSERT_TRUE(force.WriteBinary(bytes));

    // The number must match the saved one, 2, while name and team come from the record and replace
    // what the constructor set.
    Force copy("Other", 2, true);
    ASSERT_TRUE(copy.ReadBinary(bytes));
    EXPECT_EQ(copy.mName, "Force");
    EXPECT_EQ(copy.mTeam, 3);
    EXPECT_EQ(copy.mOutcome, 1);
    // The same platoon comes back because it is still registered in this world.
    EXPECT_EQ(copy.GetPlayerUnit(), platoon);
    EXPECT_EQ(copy.mReselectTimer, 2.5f);

    const std::string saved = bytes.str();
    Force other("Other", 3, true);
    std::stringstream again(saved);
    EXPECT_FALSE(other.ReadBinary(again));
    EXPECT_EQ(other.mName, "Other");
    // Every proper prefix is tried, from no bytes up to one short of the whole, so a cut inside
    // any field has to be noticed.
    for (size_t cut = 0; cut < saved.size(); ++cut) {
        std::stringstream shorter(saved.substr(0, cut));
        EXPECT_FALSE(copy.ReadBinary(shorter)) << cut;
    }
}

TEST_F(ForceTest, SetupPlacesPlatoonsInsideTheAreaAndResetsThem)
{
    Force& force = SetupForce(0);
    gTestGame.mBattle.mTerrain = std::make_unique<TerrainEngine>();
    // World extent and terrain outlive a single test, so both are put back at the end.
    const uint32_t oldExtent = WorldExtent;
    WorldExtent = 1000;
    Unit* platoon = AddPlatoon(1, 1);
    // The place to which a reset returns the platoon, different from its position after the order.
    platoon->mPlacement = Vector3(7, 8, 0);
    Unit* stranger = AddPlatoon(2, 1);
    MessageArg inside;
    inside.SetVector2(Vector2(30, 40));
    MessageArg outside;
    outside.SetVector2(Vector2(300, 0));
    Send(force, ForceSymbol::kPlace, MessageArg(platoon->mId), outside);
    Send(force, ForceSymbol::kPlace, MessageArg(stranger->mId), inside);
    // Both orders are refused without any message: the first for its point outside the circle, the
    // second because the platoon belongs to another force.
    EXPECT_EQ(mRouter->mSent.size(), 0u);
    Send(force, ForceSymbol::kPlace, MessageArg(platoon->mId), inside);
    // Placed and turned; the platoon then gives its vehicle its place (45).
    ASSERT_EQ(mRouter->Symbols(),
              (std::vector<int32_t>{ObjectSymbol::kPosition, ObjectSymbol::kHeading, VehicleSymbol::kGoal}));
    EXPECT_EQ(platoon->mPosition, Vector3(30, 40, 0));
    // A placed platoon turns towards the middle of the map, which is (500, 500) for an extent of
    // 1000: atan2(460, 470), about 0.775 radians.
    EXPECT_FLOAT_EQ(platoon->mHeading, std::atan2(500.0f - 40.0f, 500.0f - 30.0f));

    force.mWaves = 2;
    force.mPointsSpent = 20;
    // One message undoes the waves, the points and the placement together.
    Send(force, ForceSymbol::kResetPurchases);
    EXPECT_EQ(force.GetCounter(), 0);
    EXPECT_EQ(force.mPointsSpent, 0);
    EXPECT_EQ(mStrike->GetSortiesLeft(), 0);
    EXPECT_EQ(platoon->mPosition, Vector3(7, 8, 0));
    WorldExtent = oldExtent;
    gTestGame.mBattle.mTerrain.reset();
}

// Placing is a set-up's order: with the set-up closed (a campaign, a network game whose force has
// none) a platoon stays where the world file put it, inside its circle or not, its vehicles made or
// still only their names.
TEST_F(ForceTest, PlacingWorksOnlyWhileTheSetupIsOpen)
{
    struct Case {
        const char* what;
        int32_t gameType;
        int vehicles;
    };
    const Case cases[] = {
        {"campaign, before the battle", RulesEngine::kSinglePlayer, 0},
        {"campaign, vehicles made", RulesEngine::kSinglePlayer, 1},
        {"network game without a set-up", RulesEngine::kMultiplayer, 0},
    };
    Force& force = AddForce(1, 1, 1);
    // The point (30, 40) lies inside this circle, so the area cannot be the reason for a refusal;
    // only the closed set-up can.
    Objects().AddPlacementCircle(PlacementCircle{0, 0, 100.0f * 100.0f, 1});
    MessageArg inside;
    inside.SetVector2(Vector2(30, 40));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rules().mGameType = c.gameType;
        Unit* platoon = AddPlatoon(1, c.vehicles);
        platoon->mPendingTemplates = {String("M1A1"), String("M1A1")};
        platoon->mPosition = Vector3(5, 6, 0);
        platoon->mHeading = 1.25f;
        // The router is shared by the cases; clearing it leaves only what this order might send.
        mRouter->mSent.clear();
        ASSERT_TRUE(force.IsSetupClosed());
        Send(force, ForceSymbol::kPlace, MessageArg(platoon->mId), inside);
        EXPECT_EQ(platoon->mPosition, Vector3(5, 6, 0));
        EXPECT_TRUE(mRouter->mSent.empty());
        EXPECT_FLOAT_EQ(platoon->mHeading, 1.25f);
    }
}

// An air strike that keeps the strike requests it is sent.
class RequestedStrike : public CAS {
public:
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override
    {
        // A request without a point is recorded as (-1, -1, -1), so it is still counted but cannot
        // pass for the right place. The message then goes on to the normal handling.
        if (symbol == AircraftSymbol::kRequest)
            mRequests.push_back(a.GetVector3() != nullptr ? *a.GetVector3() : Vector3(-1, -1, -1));
        return CAS::SetProperty(symbol, a, b);
    }
    std::vector<Vector3> mRequests;
};

TEST_F(ForceTest, AStrikeRequestGoesToTheFirstStrikeThatCanFly)
{
    Force& force = AddForce(1, 1, 1);
    // The first is out of play and the second has no sorties, so index 2 is the first able to fly.
    // Index 3 could fly too and shows that only one strike gets the request.
    const struct {
        bool active;
        int32_t sorties;
    } strikes[] = {{false, 3}, {true, 0}, {true, 2}, {true, 1}};
    std::vector<RequestedStrike*> made;
    for (const auto& s : strikes) {
        auto* strike = new RequestedStrike;
        strike->mId = Objects().NextObjectId(false);
        strike->mOwner = 1;
        strike->mActive = s.active;
        strike->SetSortiesLeft(s.sorties);
        strike->Register();
        made.push_back(strike);
    }
    force.CollectReinforcements();
    EXPECT_TRUE(force.HasUsableStrike());
    MessageArg point;
    point.SetVector3(Vector3(300, 400, 0));
    Send(force, ForceSymbol::kRequestStrike, point);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i]->mRequests.size(), i == 2 ? 1u : 0u) << i;
    EXPECT_EQ(made[2]->mRequests[0], Vector3(300, 400, 0));
    // Without a strike that can fly the request goes nowhere and the button has nothing to offer.
    made[2]->SetSortiesLeft(0);
    // A negative number of sorties is stored as 0, so it cannot make the strike look usable.
    made[3]->SetSortiesLeft(-5);
    EXPECT_EQ(made[3]->GetSortiesLeft(), 0);
    EXPECT_FALSE(force.HasUsableStrike());
    Send(force, ForceSymbol::kRequestStrike, point);
    // The third strike keeps its one earlier request; a second entry would mean that the last
    // message had reached it.
    for (const RequestedStrike* strike : made)
        EXPECT_LE(strike->mRequests.size(), 1u);
}

TEST_F(ForceTest, CollectingFindsOwnPlatoonsAndStrikesAndSelectsForAPlayer)
{
    Force& force = AddForce(1, 1, 1);
    Rules().mLocalForce = 1;
    AddForce(2, 2, 2, true);
    Unit* first = AddPlatoon(1, 1);
    Unit* second = AddPlatoon(1, 1);
    AddPlatoon(2, 1);
    auto* strike = new CAS;
    strike->mId = Objects().NextObjectId(false);
    strike->mOwner = 1;
    strike->SetSortiesLeft(3);
    strike->Register();
    // AddPlatoon has already entered the platoons in the lists. They are emptied here so that the
    // counts below come from collecting alone.
    for (int i : {1, 2})
        Rules().GetForce(i)->ClearUnitLists();
    force.CollectPlatoons();
    force.CollectReinforcements();
    Rules().GetForce(2)->CollectPlatoons();
    EXPECT_EQ(force.GetPlatoonCount(), 2);
    EXPECT_EQ(second->mListIndex, 1);
    // The local player's force selects its first platoon while collecting.
    EXPECT_EQ(force.GetPlayerUnit(), first);
    EXPECT_EQ(force.mReinforcements.GetSize(), 1);
    EXPECT_EQ(force.mReinforcementStock.At(0), 3);
    EXPECT_EQ(Rules().GetForce(2)->GetPlatoonCount(), 1);
    EXPECT_EQ(Rules().GetForce(2)->GetPlayerUnit(), nullptr); // the computer selects nothing
    EXPECT_EQ(force.CountLiveVehicles(), 2);
    EXPECT_EQ(force.CountLivePlatoons(), 2);
}

TEST_F(ForceTest, AMinefieldThatCannotBeMadeIsReported)
{
    Force& force = AddForce(3, 1, 1);
    MessageArg point;
    point.SetVector2(Vector2(5, 6));
    MessageArg angle;
    angle.SetFloat(0.5f);
    Rules().mGameType = RulesEngine::kMultiplayer; // a client makes no shared objects
    Send(force, ForceSymbol::kMinefield, point, angle);
    // The order carries a point in the plane, and the height is filled in as 0. The failed attempt
    // leaves no object behind.
    EXPECT_TRUE(Logged("[ERROR] Unable to create minefield at <5, 6, 0> for Force 3\n"));
    EXPECT_EQ(Objects().GetObjectCount(), 0);

    auto field = std::make_unique<Minefield>();
    // The object is made from a template looked up by this name, so it has to exist before the
    // second attempt.
    field->mTemplateName = "Minefield";
    Objects().AddTemplate(std::move(field));
    Rules().mGameType = RulesEngine::kSinglePlayer;
    Send(force, ForceSymbol::kMinefield, point, angle);
    ASSERT_EQ(Objects().GetObjectCount(), 1);
    // The angle of the order reaches the new minefield as an orientation message.
    EXPECT_EQ(mRouter->Symbols(), (std::vector<int32_t>{ObjectSymbol::kOrientation}));
    EXPECT_EQ(mRouter->GetPendingCount(), 0u); // marked made
}

TEST_F(ForceTest, SpottedMaskAndCommanderEffectComeFromTheSpottedMap)
{
    Force& force = AddForce(1, 1, 1);
    force.mController->mSpotted.Insert(7, 0x5);
    // An entry with an empty mask: being in the map is what gives the commander effect, not the
    // mask's value.
    force.mController->mSpotted.Insert(9, 0);
    uint32_t mask = 0;
    EXPECT_TRUE(force.GetSpottedMask(7, mask));
    EXPECT_EQ(mask, 0x5u);
    // The variable still holds 0x5 from the call before, so the function has to write 0 itself
    // when it finds nothing.
    EXPECT_FALSE(force.GetSpottedMask(8, mask));
    EXPECT_EQ(mask, 0u);                      // not the last object's
    EXPECT_TRUE(force.HasCommanderEffect(9)); // spotted by another force's platoon
    EXPECT_TRUE(force.HasCommanderEffect(7));
    EXPECT_FALSE(force.HasCommanderEffect(8));
}

} // namespace
