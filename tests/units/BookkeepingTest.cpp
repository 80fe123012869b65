// A platoon's target bookkeeping: which contacts its scan takes as targets and in what order it
// tells itself, and how the engagement pass spreads the members over the targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "PlatoonWorld.h"
#include "tests/support/AllocationCount.h"
#include "objects/MessageSymbols.h"
#include "objects/Weapon.h"
#include "units/ArtilleryOrder.h"
#include "units/VehicleController.h"

namespace {

// Tests how a platoon's controller picks targets and shares its members among them. Member and
// Enemy place armed tanks and opponents, and a test enters the enemies in mContacts for
// ScanForTargets, or fills the TargetList by hand for AssignTargets. Results are read from the
// target list, from the add and remove messages the platoon sent, and from the target messages its
// tanks received. Two tests use the list itself, for the reuse of removed entries and for the
// storage made ahead.
class BookkeepingTest : public PlatoonWorld {
protected:
    // A member tank with a gun of 1000 units' reach and a bound controller; equipment bits 0-1
    // make it a primary user.
    Watched<Tracked>* Member(Unit& platoon, const Vector3& at, uint32_t equipment = 1)
    {
        auto* tank = Vehicle<Watched<Tracked>>(at, platoon.mOwner);
        tank->mPosition = at;
        tank->mEquipment = equipment;
        // EXPECT and not ASSERT, because the helper returns a value and an ASSERT would need a
        // void function.
        EXPECT_TRUE(platoon.AddVehicle(tank->mId));
        auto* gun = new Weapon;
        // The id comes before Register, and the weapon is attached by id, so it must be registered
        // by then.
        gun->mId = Objects().NextObjectId(true);
        gun->mKind = Weapon::kShell;
        gun->Register();
        EXPECT_TRUE(tank->AttachWeapon(gun->mId, 0));
        tank->mController = std::make_unique<VehicleController>(tank->mId, 1000.0f);
        tank->mController->BindVehicle(tank->mId);
        // Drops the messages of the set-up, so that tests count only what the tank is told later.
        tank->mMessages.clear();
        return tank;
    }

    // Places the tank but tells no platoon of it: a test must enter its id in mContacts for a scan
    // to consider it.
    Tracked* Enemy(const Vector3& at, int32_t owner = 1)
    {
        Tracked* enemy = Vehicle(at, owner);
        enemy->mPosition = at;
        return enemy;
    }

    // The object ids (second argument) of the platoon's messages, as (symbol, id) pairs.
    static std::vector<std::pair<int32_t, ObjectId>> TargetMessages(const WatchedUnit& platoon)
    {
        // Keeps the order of sending, since a target that is removed and then added ends up
        // differently from one added and then removed.
        std::vector<std::pair<int32_t, ObjectId>> sent;
        for (const auto& message : platoon.mMessages)
            if (message.mSymbol == PlatoonSymbol::kAddTarget || message.mSymbol == PlatoonSymbol::kRemoveTarget) {
                uint32_t id = 0;
                EXPECT_TRUE(message.mB.ReadUnsigned(id));
                sent.emplace_back(message.mSymbol, id);
            }
        return sent;
    }

    // Where the vehicle's id stands among the targets' users.
    static int Occurrences(const TargetList& targets, ObjectId vehicle)
    {
        // Counts both user lists of all targets. A member moved properly gives 1; one left behind
        // on its old target gives 2.
        int count = 0;
        for (ObjectId id : targets.GetOrder()) {
            const Target* target = targets.Find(id);
            count += int(std::count(target->mPrimaryUsers.begin(), target->mPrimaryUsers.end(), vehicle));
            count += int(std::count(target->mSecondaryUsers.begin(), target->mSecondaryUsers.end(), vehicle));
        }
        return count;
    }

    // Here the id is the message's first argument, where the platoon's add and remove messages
    // carry it as the second.
    static std::vector<ObjectId> TargetsSet(const Watched<Tracked>& vehicle)
    {
        std::vector<ObjectId> ids;
        for (const auto& message : vehicle.Of(VehicleSymbol::kSetTarget)) {
            uint32_t id = 0;
            EXPECT_TRUE(message.mA.ReadUnsigned(id));
            ids.push_back(id);
        }
        return ids;
    }
};

TEST_F(BookkeepingTest, TheScanTakesOnlyLiveReachableEnemiesAndHonoursTheRules)
{
    AddForce(2, 0, 2); // a force without faction
    WatchedUnit* platoon = Platoon(0, Vector3(1000, 1000, 0));
    // Five members leave room for five targets. At most two rows qualify under either rule, so no
    // row is refused for want of a place.
    for (int i = 0; i < 5; ++i)
        Member(*platoon, Vector3(1000, 1000 + 10.0f * float(i), 0));
    // The mask says who sees the object: 0x0001 a member, 0x8000 a spotter outside the platoon.
    // The rows to be refused under both rules have 0x8001, seen by both, so the refusal has to
    // come from the other columns. Under rule 2 an enemy seen by a member alone is not taken.
    struct Row {
        const char* name;
        Vector3 at;
        int32_t owner;
        bool destroyed;
        bool active;
        uint16_t mask;
        bool takenRoe1;
        bool takenRoe2;
    };
    const Row rows[] = {
        {"enemy seen by a member", {1300, 900, 0}, 1, false, true, 0x0001, true, false},
        {"enemy seen by an outside spotter", {1300, 1300, 0}, 1, false, true, 0x8000, true, true},
        {"destroyed", {1300, 800, 0}, 1, true, true, 0x8001, false, false},
        {"inactive", {1300, 700, 0}, 1, false, false, 0x8001, false, false},
        {"own side", {1300, 600, 0}, 0, false, true, 0x8001, false, false},
        {"of a force without faction", {1300, 500, 0}, 2, false, true, 0x8001, false, false},
        {"out of every weapon's reach", {2500, 1000, 0}, 1, false, true, 0x8001, false, false},
    };
    std::vector<ObjectId> ids;
    for (const Row& row : rows) {
        Tracked* object = Enemy(row.at, row.owner);
        object->mDamageState = row.destroyed ? PhysicalObject::kDestroyed : PhysicalObject::kIntact;
        object->mActive = row.active;
        platoon->mContacts[object->mId] = row.mask;
        ids.push_back(object->mId);
    }
    platoon->mContacts[platoon->mId] = 0x8001; // no actor
    platoon->mContacts[0x7000] = 0x8001;       // nothing at all
    for (int32_t roe : {1, 2}) {
        SCOPED_TRACE(roe);
        platoon->mRulesOfEngagement = roe;
        // Targets taken under rule 1 must go first, or they would be found again under rule 2
        // without having been chosen.
        Controller(*platoon).GetTargets().Clear();
        Controller(*platoon).ScanForTargets();
        for (size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(Controller(*platoon).GetTargets().Find(ids[i]) != nullptr,
                      roe == 1 ? rows[i].takenRoe1 : rows[i].takenRoe2)
                << rows[i].name;
    }

    // A platoon of a force without faction never scans.
    Controller(*platoon).GetTargets().Clear();
    // Cleared so that an add message found below could come only from the scan of the platoon
    // without faction.
    platoon->mMessages.clear();
    Rules().GetForce(0)->mFaction = 0;
    Controller(*platoon).ScanForTargets();
    EXPECT_TRUE(platoon->Of(PlatoonSymbol::kAddTarget).empty());
}

TEST_F(BookkeepingTest, TheScanRenewsHeldTargetsDropsInvalidOnesAndStopsAtOnePerMember)
{
    WatchedUnit* platoon = Platoon(0, Vector3(1000, 1000, 0));
    // Two members set the limit at two targets, and four enemies compete for them.
    Member(*platoon, Vector3(1000, 1000, 0));
    Member(*platoon, Vector3(1000, 1010, 0));
    Tracked* held = Enemy(Vector3(1300, 900, 0));
    Tracked* leaving = Enemy(Vector3(1300, 1000, 0));
    Tracked* fresh = Enemy(Vector3(1300, 1100, 0));
    Tracked* beyondCount = Enemy(Vector3(1300, 1200, 0));
    for (const Tracked* enemy : {held, leaving, fresh, beyondCount})
        platoon->mContacts[enemy->mId] = 0x0001;
    // Queued for removal while still active: a candidate whose target is not valid.
    Objects().RemoveObject(leaving);
    // Set back to active so that the enemy passes the activity test and is dropped only because
    // its target is not valid.
    leaving->mActive = true;
    auto designated = std::make_unique<Target>(held->mId);
    // The held target starts as designated, so the last check can tell an entry that was renewed
    // from one merely kept.
    designated->mDesignated = true;
    TargetList& targets = Controller(*platoon).GetTargets();
    ASSERT_TRUE(targets.Add(std::move(designated)));
    platoon->mMessages.clear();

    Controller(*platoon).ScanForTargets();
    using Sent = std::vector<std::pair<int32_t, ObjectId>>;
    // The held target is removed and added again. The leaving one is added, found invalid and
    // removed, which frees its place, so the fresh one still fits as the second target. With two
    // targets for two members the scan stops, and beyondCount is never mentioned.
    EXPECT_EQ(TargetMessages(*platoon),
              (Sent{{86, held->mId}, {85, held->mId}, {85, leaving->mId}, {86, leaving->mId}, {85, fresh->mId}}));
    EXPECT_EQ(targets.GetOrder(), (std::vector<ObjectId>{held->mId, fresh->mId}));
    EXPECT_FALSE(targets.Find(held->mId)->mDesignated);
}

// The scan removes and adds its targets every few seconds: an entry a removal left is made again
// for the next target, which starts as a new one would, without the users of the last.
TEST_F(BookkeepingTest, ATargetMadeInARemovedEntryStartsAsANewOne)
{
    Tracked* first = Enemy(Vector3(1300, 900, 0));
    Tracked* second = Enemy(Vector3(1300, 1000, 0));
    // A list of its own, without a platoon or controller, so nothing but the calls here changes
    // it.
    TargetList targets;
    ASSERT_TRUE(targets.AddObject(first->mId));
    Target* entry = targets.Find(first->mId);
    // Users and the designated flag are filled in so that anything a reused entry kept from its
    // last target would show.
    entry->mPrimaryUsers = {0x7001, 0x7002};
    entry->mSecondaryUsers = {0x7003};
    entry->mDesignated = true;
    ASSERT_TRUE(targets.Remove(first->mId));
    EXPECT_EQ(targets.Find(first->mId), nullptr);
    // The cases build on one another in a single list. The second needs the target added by the
    // first, and the refused one must come before the designated one, which leaves an entry under
    // kNoObjectId.
    struct Case {
        const char* name;
        ObjectId object;
        bool designated;
        bool added;
        ObjectId key; // the id it is held under
        bool held;    // after the call
    };
    const Case cases[] = {
        {"a live object", second->mId, false, true, second->mId, true},
        {"held already: kept", second->mId, true, false, second->mId, true},
        {"no such object: refused", 0x6FFF, false, false, kNoObjectId, false},
        {"no such object, designated: held under no id", 0x6FFF, true, true, kNoObjectId, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The yardstick: the same target made by the constructor and added to an empty list. The
        // entry filled by AddObject must match it.
        TargetList made;
        auto target = std::make_unique<Target>(c.object);
        target->mDesignated = c.designated;
        made.Add(std::move(target));
        // False means that nothing was added, either because the id is held already or because no
        // such object exists and the target is not designated.
        EXPECT_EQ(targets.AddObject(c.object, c.designated), c.added);
        ASSERT_EQ(targets.Find(c.key) != nullptr, c.held);
        if (c.added) {
            const Target& taken = *targets.Find(c.key);
            const Target& fresh = *made.Find(c.key);
            EXPECT_EQ(taken.mObjectId, fresh.mObjectId);
            EXPECT_EQ(taken.mValid, fresh.mValid);
            EXPECT_EQ(taken.mDesignated, c.designated);
            EXPECT_TRUE(taken.mPrimaryUsers.empty());
            EXPECT_TRUE(taken.mSecondaryUsers.empty());
        }
    }
    // The second target is listed once in spite of the repeated call, and the first has left no
    // trace in the order.
    EXPECT_EQ(targets.GetOrder(), (std::vector<ObjectId>{second->mId, kNoObjectId}));
}

// A platoon's controller takes ahead the entries of the targets it engages and room for their
// users: its first scans and assignments in a battle, and the removals and additions after them,
// take nothing from the heap.
TEST_F(BookkeepingTest, APlatoonsTargetsAndTheirUsersAreMadeAhead)
{
    // Without the hooks nothing would be counted and the test would prove nothing, so it is
    // skipped.
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    PlatoonController controller;
    TargetList& targets = controller.GetTargets();
    // Twice the largest platoon: the number of targets a controller is expected to have room for
    // from the start.
    constexpr int kTargets = 2 * Unit::kMaxVehicles;
    std::vector<ObjectId> enemies;
    // Created before counting starts, since making vehicles takes memory that is not under test.
    for (int i = 0; i < kTargets; ++i)
        enemies.push_back(Enemy(Vector3(1300, 900 + 10 * float(i), 0))->mId);
    {
        const AllocationCount allocations;
        // The first round uses the entries made ahead, the later ones those left by the removals.
        // The middle round adds designated targets, so that path is measured too.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < kTargets; ++i) {
                const ObjectId id = enemies[size_t(i)];
                ASSERT_TRUE(targets.AddObject(id, round == 1));
                Target* target = targets.Find(id);
                ASSERT_NE(target, nullptr);
                // Fills both lists to a full platoon, the most the room made ahead has to hold;
                // one list short of room would show up as an allocation.
                for (int user = 0; user < Unit::kMaxVehicles; ++user) {
                    target->mPrimaryUsers.push_back(ObjectId(0x7000 + user));
                    target->mSecondaryUsers.push_back(ObjectId(0x7100 + user));
                }
            }
            // Released as a platoon releases them: the users' lists keep their storage.
            for (int i = 0; i < kTargets; ++i) {
                const ObjectId id = enemies[size_t(i)];
                // The users are released before the target is removed, while the entry can still
                // be found by its id.
                targets.Find(id)->ReleaseUsers();
                EXPECT_TRUE(targets.Find(id)->mPrimaryUsers.empty());
                ASSERT_TRUE(targets.Remove(id));
            }
        }
        EXPECT_EQ(allocations.Count(), 0);
    }
    EXPECT_EQ(targets.GetCount(), 0);
    // Reserving again makes no more than the count asked for: the entries kept count.
    targets.Reserve(kTargets, Unit::kMaxVehicles);
    // Counting starts after the first Reserve, which may still allocate, so the repeated call
    // alone is measured.
    const AllocationCount allocations;
    targets.Reserve(kTargets, Unit::kMaxVehicles);
    EXPECT_EQ(allocations.Count(), 0);
}

TEST_F(BookkeepingTest, IdleMembersTakeTheLeastUsedTargetInTheirOwnUserList)
{
    // The expected lists are those of the free target. Equipment 2 sets bit 1 and makes a primary
    // user; 4 sets bit 2, outside bits 0-1, and makes a secondary one.
    struct Case {
        const char* name;
        uint32_t equipment;
        bool ordered;
        bool hasTarget;
        bool primary;
        bool secondary;
    };
    const Case cases[] = {
        {"weapon class bits: primary", 2, false, false, true, false},
        {"no weapon class bits: secondary", 4, false, false, false, true},
        {"vehicle orders queued: left alone", 1, true, false, false, false},
        {"a target already: left alone", 1, false, true, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Each case gets a place of its own, since the platoons and enemies of earlier cases stay
        // in the world.
        const Vector3 at = CasePlace(i);
        WatchedUnit* platoon = Platoon(0, at);
        auto* tank = Member(*platoon, at, c.equipment);
        Tracked* busy = Enemy(at + Vector3(300, -100, 0));
        Tracked* free = Enemy(at + Vector3(300, 100, 0));
        TargetList& targets = Controller(*platoon).GetTargets();
        targets.Add(std::make_unique<Target>(busy->mId));
        targets.Add(std::make_unique<Target>(free->mId));
        // One user in each list makes the busy target the fuller one, 1 against 0, whichever list
        // the member belongs to.
        targets.Find(busy->mId)->mPrimaryUsers = {0x7001};
        targets.Find(busy->mId)->mSecondaryUsers = {0x7002};
        if (c.ordered)
            tank->GetController()->AppendOrder(
                std::make_unique<VehicleFireOrder>(tank->GetBattle(), tank->mId, busy->mPosition));
        // The tank is given its target directly, without entry in a user list: having a target is
        // enough for it to be left alone.
        if (c.hasTarget)
            tank->SetTarget(busy->mId);
        Controller(*platoon).AssignTargets();
        const Target& taken = *targets.Find(free->mId);
        // The exact list is compared, so a member entered twice, or in the wrong list, fails as
        // well. When the member is left alone both lists must be empty.
        EXPECT_EQ(taken.mPrimaryUsers, c.primary ? std::vector<ObjectId>{tank->mId} : std::vector<ObjectId>{});
        EXPECT_EQ(taken.mSecondaryUsers, c.secondary ? std::vector<ObjectId>{tank->mId} : std::vector<ObjectId>{});
        EXPECT_EQ(TargetsSet(*tank).size(), c.primary || c.secondary ? 1u : 0u);
    }
}

TEST_F(BookkeepingTest, RebalancingMovesAMemberOnceFromACrowdedTarget)
{
    // The member itself comes on top of the others on the first target. With {2, 1} that is 3
    // against 1, and a move gives 2 and 2. With {1, 1} it is 2 against 1, where a move would
    // merely swap the counts, so the member stays.
    struct Case {
        const char* name;
        std::vector<size_t> users; // others on each target; the member is on the first
        bool primary;
        int movedTo; // -1: stays
    };
    const Case cases[] = {
        {"3 and 1 users: moves", {2, 1}, true, 1},
        {"2 and 1 users: stays", {1, 1}, true, -1},
        // Moving to the second, it must not go on to the third against the old count.
        {"4, 1 and 1 users: moves to the first emptier only", {3, 1, 1}, true, 1},
        {"secondary users, 4, 1 and 1: the same", {3, 1, 1}, false, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Vector3 at = CasePlace(i);
        WatchedUnit* platoon = Platoon(0, at);
        // Equipment 0 has neither of the weapon class bits, so the member counts as a secondary
        // user.
        auto* tank = Member(*platoon, at, c.primary ? 1 : 0);
        TargetList& targets = Controller(*platoon).GetTargets();
        std::vector<ObjectId> enemies;
        ObjectId dummy = 0x7000;
        for (size_t t = 0; t < c.users.size(); ++t) {
            const ObjectId id = Enemy(at + Vector3(300, 100.0f * float(t), 0))->mId;
            enemies.push_back(id);
            ASSERT_TRUE(targets.Add(std::make_unique<Target>(id)));
            std::vector<ObjectId>& users =
                c.primary ? targets.Find(id)->mPrimaryUsers : targets.Find(id)->mSecondaryUsers;
            for (size_t u = 0; u < c.users[t]; ++u)
                users.push_back(++dummy);
        }
        (c.primary ? targets.Find(enemies[0])->mPrimaryUsers : targets.Find(enemies[0])->mSecondaryUsers)
            .push_back(tank->mId);
        // The tank's own target must agree with the user list. Setting it directly records no
        // kSetTarget message, so the counts below come from AssignTargets alone.
        tank->SetTarget(enemies[0]);
        Controller(*platoon).AssignTargets();

        // With 4, 1 and 1 users the move makes 3, 2 and 1. Compared with the old count of 4, the
        // third target would draw the member a second time and leave it in two lists.
        EXPECT_EQ(Occurrences(targets, tank->mId), 1);
        const ObjectId now = c.movedTo < 0 ? enemies[0] : enemies[size_t(c.movedTo)];
        const Target& holder = *targets.Find(now);
        const auto& list = c.primary ? holder.mPrimaryUsers : holder.mSecondaryUsers;
        EXPECT_NE(std::find(list.begin(), list.end(), tank->mId), list.end());
        EXPECT_EQ(tank->GetTargetId(), now);
        // A move is one drop and one new target; a member that stays gets neither message.
        EXPECT_EQ(tank->Of(VehicleSymbol::kDropTarget).size(), c.movedTo < 0 ? 0u : 1u);
        EXPECT_EQ(TargetsSet(*tank).size(), c.movedTo < 0 ? 0u : 1u);
    }
}

} // namespace
