/*
 * Checks the hash map behind the object registries, then the manager that loads, updates, draws,
 * picks, removes and saves objects. The map tests compare it with a plain list and count heap
 * allocations. The manager tests register small recording objects, drive the manager and read back
 * what reached them; removal is only queued, so an update must follow before an object is gone.
 * The saved-list tests swap the manager in the global game state, and after such a swap they must
 * reach it through gTestGame, with its templates added again before loading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CapturedLog.h"
#include "ObjectWorld.h"
#include "tools/WorldFileWriter.h"
#include "objects/GameObject.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "objects/IdHashMap.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "objects/VisibleObject.h"
#include "tests/support/AllocationCount.h"

namespace {

// Records the steps it is updated with.
class SteppedObject : public GameObject {
public:
    // Sets the id but doesn't register the object; that is left to Add. The steps vector belongs
    // to the test and must outlive the object.
    explicit SteppedObject(ObjectId id, std::vector<float>* steps = nullptr) : mSteps(steps) { mId = id; }
    void Update(float dt) override
    {
        // The step is noted before the callback runs, so an object that removes itself in the
        // callback still shows the step in which it did so.
        if (mSteps != nullptr)
            mSteps->push_back(dt);
        if (mOnUpdate)
            mOnUpdate(this);
    }
    std::vector<float>* mSteps;
    std::function<void(SteppedObject*)> mOnUpdate;
};

// Records the passes it is drawn in.
class DrawnObject : public VisibleObject {
public:
    DrawnObject(ObjectId id, const Vector3& position, std::vector<std::pair<ObjectId, int>>* draws) : mDraws(draws)
    {
        mId = id;
        mPosition = position;
    }
    // Notes id and pass together, so a test can check the order of the draws across objects as
    // well as which ones were made.
    void Draw(int pass) override { mDraws->emplace_back(mId, pass); }
    std::vector<std::pair<ObjectId, int>>* mDraws;
};

// A body of class T at a place; registering enters it in the physical-object array.
template <typename T>
T* Body(ObjectId id, const Vector3& position)
{
    T* body = new T;
    body->mId = id;
    body->mPosition = position;
    return body;
}

class ObjectManagerTest : public ::testing::Test {
protected:
    // Registers the object and hands it back with its own type, so a test can make, register and
    // keep it in one line.
    template <typename T>
    T* Add(T* object)
    {
        object->Register();
        return object;
    }

    ObjectWorld mWorld;
    CapturedLog mLog;
};

TEST(IdHashMapTest, WalksInInsertionOrderAndUnlinksDuringAWalk)
{
    // With 7 buckets, the ids 0, 7, 14 and 21 all leave remainder 0. The shared chain makes an
    // unlinking mistake show up in lookups as well as in the walk.
    IdHashMap<int> map(7);
    int values[5] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
        map.Insert(ObjectId(i * 7), &values[i]); // one bucket for all
    std::vector<int> seen;
    map.ForEach([&](int* value) {
        seen.push_back(*value);
        if (*value == 1) {
            map.Remove(&values[2]);      // the next one: must be stepped over
            map.Insert(100, &values[4]); // appended: must be visited
        }
    });
    // Value 2 was removed while the walk stood on value 1, so the walk must not hold on to a next
    // entry fetched earlier. Value 4 was appended during the walk and is still reached.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(map.Find(14), nullptr);
    // Four were inserted, one removed and one appended, which makes four again.
    EXPECT_EQ(map.GetCount(), 4);
    EXPECT_FALSE(map.Remove(&values[2]));
    EXPECT_EQ(map.Find(0xFFFFFFFFu), nullptr);
    // The newest entry of an id wins; removing it uncovers the older.
    map.Insert(0, &values[3]);
    EXPECT_EQ(map.Find(0), &values[3]);
    // Removal goes by value and takes each entry of that value: those under id 21 and id 0 both
    // go, and id 0 falls back to values[0].
    map.Remove(&values[3]);
    EXPECT_EQ(map.Find(0), &values[0]);
}

// Random insertions, removals and clears against a plain list of (id, value) in insertion order:
// lookups by id and by value, the count and the walk agree after every step, through the growth of
// the table by value and the reuse of removed entries.
TEST(IdHashMapTest, AgreesWithAPlainListThroughGrowthAndReuse)
{
    // Up to 500 ids share 13 buckets, so chains grow long and entries are unlinked from their
    // middle.
    IdHashMap<int> map(13);
    std::vector<int> values(300);
    std::vector<std::pair<ObjectId, int*>> model;
    // A fixed seed makes each run take the same steps, so the step number in a failure message can
    // be reached again.
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        // Of 100 rolls, 55 insert, 44 remove and one clears. Many removals miss, because the
        // chosen value isn't held, and since a removal can take several entries at once the map
        // shrinks as well as grows.
        const unsigned roll = random() % 100;
        int* value = &values[random() % values.size()];
        if (roll < 55) {
            const auto id = ObjectId(random() % 500);
            map.Insert(id, value);
            model.emplace_back(id, value);
        } else if (roll < 99) {
            // Whether the value is held must be worked out before the model erases it, or the
            // expected answer would be false each time.
            const bool held = std::any_of(model.begin(), model.end(), [&](const auto& e) { return e.second == value; });
            EXPECT_EQ(map.Remove(value), held) << step;
            std::erase_if(model, [&](const auto& e) { return e.second == value; });
        } else {
            map.Clear();
            model.clear();
        }
        ASSERT_EQ(map.GetCount(), int(model.size())) << step;
        std::vector<std::pair<ObjectId, int*>> walked;
        // Walks the nodes directly and compares the whole sequence, so a wrong order fails even
        // when the contents are right.
        for (const auto* node = map.GetFirstNode(); node != nullptr; node = node->mNext)
            walked.emplace_back(node->mId, node->mValue);
        ASSERT_EQ(walked, model) << step;
        const auto probe = ObjectId(random() % 500);
        // The loop doesn't stop at the first match: later entries overwrite earlier ones, which
        // leaves the newest, the one Find must return.
        int* newest = nullptr;
        for (const auto& entry : model)
            if (entry.first == probe)
                newest = entry.second;
        EXPECT_EQ(map.Find(probe), newest) << step;
        int* other = &values[random() % values.size()];
        EXPECT_EQ(map.Contains(other),
                  std::any_of(model.begin(), model.end(), [&](const auto& e) { return e.second == other; }))
            << step;
    }
}

// Objects made and deleted every frame pass through the registries: once the map has held as many
// entries at once, removing and inserting again, or clearing and filling again, takes nothing
// from the heap.
TEST(IdHashMapTest, RemovedAndClearedEntriesAreReusedWithoutAllocating)
{
    // Without the hooks the count would prove nothing, so the test is skipped and not passed.
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    IdHashMap<int> map(31);
    int values[100] = {};
    for (int i = 0; i < 100; ++i)
        map.Insert(ObjectId(i), &values[i]);
    {
        // The count starts after the first 100 insertions, which may allocate. From here on the
        // map never holds more than 100 entries, so the storage it has must be enough.
        const AllocationCount allocations;
        for (int round = 0; round < 3; ++round) {
            // Removing by value empties the map whichever ids hold the values; after the first
            // round they sit under 1000 to 1099 in reverse order.
            for (int i = 0; i < 100; ++i)
                map.Remove(&values[i]);
            for (int i = 0; i < 100; ++i)
                map.Insert(ObjectId(1000 + i), &values[99 - i]);
        }
        map.Clear();
        for (int i = 0; i < 100; ++i)
            map.Insert(ObjectId(i), &values[i]);
        EXPECT_EQ(allocations.Count(), 0);
    }
    EXPECT_EQ(map.GetCount(), 100);
    EXPECT_EQ(map.Find(42), &values[42]);
    // Id 1042 was in use until the clear, so finding nothing shows that reused entries keep no
    // trace of their old id.
    EXPECT_EQ(map.Find(1042), nullptr);
}

// A count that keeps rising to new highs (a battle that grows) makes its entries in blocks that
// grow with the map: a thousand insertions take a few blocks (and the table by value its
// doublings), not an allocation each.
TEST(IdHashMapTest, EntriesForANewHighAreMadeInGrowingBlocks)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    IdHashMap<int> map(31);
    std::vector<int> values(1000);
    // Declared outside the block so that the count can be checked after counting ends, when an
    // allocation made by the checks themselves no longer matters.
    long allocated = 0;
    {
        const AllocationCount allocations;
        for (int i = 0; i < 1000; ++i)
            map.Insert(ObjectId(i), &values[size_t(i)]);
        allocated = allocations.Count();
    }
    EXPECT_LE(allocated, 30);
    ASSERT_EQ(map.GetCount(), 1000);
    // Every 37th id is looked up again, to see that entries made early survive the later growth.
    for (int i = 0; i < 1000; i += 37)
        EXPECT_EQ(map.Find(ObjectId(i)), &values[size_t(i)]);
}

TEST_F(ObjectManagerTest, WorldFragmentLoadsWithIdsCountersKindsAndFlippedY)
{
    // Loading turns y over against this extent: 1000 becomes 16384 - 1000 = 15384, and 16384
    // becomes 0.
    WorldExtent = 16384;
    WorldFileWriter writer;
    WorldRecord tank;
    tank.mVisible = tank.mPhysical = tank.mActor = true;
    tank.mPosition = Vector3(10, 20, 0);
    writer.AddTemplate("HeavyTank", "Tracked", tank);
    WorldRecord marker;
    writer.AddTemplate("Flag", "GameObject", marker);

    WorldRecord a;
    a.mId = 500;
    a.mOwner = 2;
    a.mPosition = Vector3(100, 1000, 5);
    a.mVisible = a.mPhysical = a.mActor = true;
    // The dollar sign stands for a space in a stored name and is loaded as one, giving "Hill 203".
    a.mGameName = "Hill$203";
    WorldRecord b;
    b.mId = 0x80000010u;
    b.mPosition = Vector3(1, 16384, 0);
    WorldRecord c; // no id: counters untouched
    // Written in lower case on purpose: the class must still be found as Tracked, while
    // mTemplateName keeps the spelling of the record.
    writer.AddInstance("tracked", a);
    writer.AddInstance("GameObject", b);
    writer.AddInstance("GameObject", c);

    ObjectManager& manager = mWorld.Manager();
    auto templates = WorldFileWriter::AsFile(writer.TemplateSection());
    ASSERT_TRUE(manager.ReadTemplates(templates.get()));
    auto layer = WorldFileWriter::AsFile(writer.InstanceLayer());
    ASSERT_TRUE(manager.ReadInstanceLayer(layer.get()));

    ASSERT_EQ(manager.GetTemplateCount(), 2);
    EXPECT_EQ(manager.FindTemplate("heavytank"), manager.GetTemplate(0));
    EXPECT_EQ(manager.GetTemplate(0)->mClassName, "Tracked");
    EXPECT_EQ(manager.GetTemplate(2), nullptr);
    EXPECT_EQ(manager.GetTemplate(-1), nullptr);
    EXPECT_EQ(manager.FindTemplate("Nothing"), nullptr);
    // Templates are kept apart from objects, so the two of them don't add to the three instances.
    EXPECT_EQ(manager.GetObjectCount(), 3);

    GameObject* loaded = manager.FindObject(500);
    ASSERT_NE(loaded, nullptr);
    // An object carries the bit of its own class and of each base class, which lets a lookup by
    // kind accept derived classes.
    const uint32_t tracked = kKindTracked | kKindActor | kKindPhysicalObject | kKindVisibleObject | kKindGameObject;
    EXPECT_EQ(loaded->mKindBits, tracked);
    EXPECT_EQ(loaded->mTemplateName, "tracked");
    EXPECT_EQ(loaded->mOwner, 2);
    EXPECT_EQ(loaded->mGameName, "Hill 203");
    EXPECT_FLOAT_EQ(loaded->mPosition.y, 15384.0f);
    EXPECT_FLOAT_EQ(loaded->mScale.x, 1.5f);
    EXPECT_EQ(manager.FindActor(500), loaded);
    EXPECT_EQ(manager.FindPhysicalObject(500), loaded);
    EXPECT_EQ(manager.GetVisibleRegistry().GetCount(), 1);

    GameObject* local = manager.FindObject(0x80000010u);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->mKindBits, uint32_t(kKindGameObject));
    EXPECT_FLOAT_EQ(local->mPosition.y, 0.0f);
    // The id exists, but its object is a plain GameObject, so the lookups by kind must answer null
    // and not hand out a wrongly typed pointer.
    EXPECT_EQ(manager.FindActor(0x80000010u), nullptr);
    EXPECT_EQ(manager.FindPhysicalObject(0x80000010u), nullptr);

    // Each range has its own counter, which continues one past the id loaded into it: 500 gives
    // 501, and 0x80000010 gives 0x80000011.
    EXPECT_EQ(manager.NextObjectId(false), 501u);
    EXPECT_EQ(manager.NextObjectId(true), 0x80000011u);
}

TEST_F(ObjectManagerTest, UnknownClassesStopTheSections)
{
    ObjectManager& manager = mWorld.Manager();
    WorldFileWriter writer;
    writer.AddTemplate("Ghost", "NoSuchClass", WorldRecord{});
    writer.AddInstance("TERMINATOR", WorldRecord{});
    auto templates = WorldFileWriter::AsFile(writer.TemplateSection());
    EXPECT_FALSE(manager.ReadTemplates(templates.get()));
    EXPECT_TRUE(mLog.Contains("Template class name : NoSuchClass not recognized!"));
    auto layer = WorldFileWriter::AsFile(writer.InstanceLayer());
    EXPECT_FALSE(manager.ReadInstanceLayer(layer.get()));
    EXPECT_TRUE(mLog.Contains("Error reading instance information. Aborting with load incomplete! "));
    EXPECT_EQ(manager.GetTemplateCount(), 0);
    EXPECT_EQ(manager.GetObjectCount(), 0);

    // A record cut short is refused, at every length.
    WorldFileWriter one;
    WorldRecord record;
    record.mId = 7;
    one.AddInstance("GameObject", record);
    const std::string bytes = one.InstanceLayer();
    // Tries each shorter prefix, from the empty file to one byte missing. The manager is the same
    // throughout, so an object left behind by any attempt would show in the count after the loop.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        auto file = WorldFileWriter::AsFile(bytes.substr(0, cut));
        EXPECT_FALSE(manager.ReadInstanceLayer(file.get())) << cut;
    }
    EXPECT_EQ(manager.GetObjectCount(), 0);
}

TEST_F(ObjectManagerTest, UpdateRunsSubstepsOfAtMostThreeQuarters)
{
    struct Case {
        float dt;
        std::vector<float> steps;
    };
    // A step of 2.0 splits into 0.75, 0.75 and 0.5, and a step of zero still runs one update. 1.6
    // leaves a third step of about 0.1, which is not listed and is checked only through the number
    // of steps.
    const Case cases[] = {{2.0f, {0.75f, 0.75f, 0.5f}}, {0.75f, {0.75f}}, {0.0f, {0.0f}}, {1.6f, {0.75f, 0.75f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        std::vector<float> steps;
        auto* object = Add(new SteppedObject(1, &steps));
        mWorld.Manager().Update(c.dt);
        // Fatal when too few steps came, because the loop below indexes by the expected length.
        ASSERT_GE(steps.size(), c.steps.size());
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_NEAR(steps[i], c.steps[i], 1e-6f);
        EXPECT_EQ(steps.size(), c.steps.size() + (c.dt == 1.6f ? 1 : 0));
        mWorld.Manager().RemoveObject(object);
        // The removal takes effect in an update. It has to happen here, before steps goes out of
        // scope, because the object still points to it; it also frees id 1 for the next case.
        mWorld.Manager().Update(0.0f);
    }
    EXPECT_EQ(mWorld.Manager().GetObjectCount(), 0);
}

TEST_F(ObjectManagerTest, RemovalIsDeferredQueuedOnceAndStopsUpdates)
{
    ObjectManager& manager = mWorld.Manager();
    std::vector<float> firstSteps;
    std::vector<float> secondSteps;
    auto* first = Add(new SteppedObject(1, &firstSteps));
    // Registered after the first object, so the walk comes to it second, when it is already queued
    // for removal.
    auto* second = Add(new SteppedObject(2, &secondSteps));
    // The first removes the second (twice) and itself during the walk.
    first->mOnUpdate = [&](SteppedObject* self) {
        manager.RemoveObject(second);
        manager.RemoveObject(second);
        // The object is removing itself from inside its own callback. Deferring the deletion keeps
        // the object and the running function alive until the call returns.
        manager.RemoveObject(self);
    };
    manager.Update(2.0f);
    // A step of 2.0 has three substeps, so a single entry shows that the removal stopped the
    // object's updates from the next substep on.
    EXPECT_EQ(firstSteps.size(), 1u);
    EXPECT_TRUE(secondSteps.empty());
    EXPECT_EQ(manager.GetObjectCount(), 0);
    EXPECT_EQ(manager.FindObject(1), nullptr);
    EXPECT_FALSE(manager.IsQueuedForRemoval(2));

    auto* third = Add(new SteppedObject(3));
    manager.RemoveObject(third);
    manager.RemoveObject(third);
    EXPECT_TRUE(manager.IsQueuedForRemoval(3));
    // Reading the object is still valid here: it goes inactive at once, but is deleted only by the
    // next update.
    EXPECT_FALSE(third->mActive);
    manager.Update(0.1f);
    EXPECT_EQ(manager.FindObject(3), nullptr);
    // Null is accepted, so callers need no check of their own.
    manager.RemoveObject(nullptr);
}

// The removal queue keeps its storage from one update to the next: a battle's removals, once as
// many have been queued at once before, take nothing from the heap.
TEST_F(ObjectManagerTest, RemovalsReuseTheQueuesStorage)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    ObjectManager& manager = mWorld.Manager();
    constexpr ObjectId kPerRound = 150;
    std::vector<SteppedObject*> objects;
    // Ids run from 1 to 300 and sit at index id - 1. Round 0 removes ids 1 to 150 and round 1
    // removes 151 to 300.
    for (ObjectId id = 1; id <= 2 * kPerRound; ++id)
        objects.push_back(Add(new SteppedObject(id)));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        long made = 0;
        {
            const AllocationCount allocations;
            for (ObjectId i = 0; i < kPerRound; ++i)
                manager.RemoveObject(objects[size_t(round) * kPerRound + i]);
            made = allocations.Count();
        }
        // The first round may allocate while the queue grows to 150; the second queues no more
        // than that and must fit in the same storage.
        if (round > 0) {
            EXPECT_EQ(made, 0);
        }
        EXPECT_TRUE(manager.IsQueuedForRemoval(ObjectId(round) * kPerRound + 1));
        manager.Update(0.1f);
        EXPECT_FALSE(manager.IsQueuedForRemoval(ObjectId(round) * kPerRound + 1));
        // Leaves 150 objects after the first round and none after the second.
        EXPECT_EQ(manager.GetObjectCount(), int(2 - round - 1) * int(kPerRound));
    }
}

TEST_F(ObjectManagerTest, StripsRebinFirstThenEveryThreeSecondsOfRemainders)
{
    ObjectManager& manager = mWorld.Manager();
    manager.Update(1.0f);
    EXPECT_EQ(manager.GetStripRebinCount(), 1);
    // A steady 1.0 s frame leaves 0.25 s: more than 3.0 after 13 frames.
    for (int frame = 1; frame <= 12; ++frame)
        manager.Update(1.0f);
    // Twelve remainders add up to exactly 3.0, which is not yet more than 3.0. The thirteenth
    // makes 3.25 and triggers the rebin.
    EXPECT_EQ(manager.GetStripRebinCount(), 1);
    manager.Update(1.0f);
    EXPECT_EQ(manager.GetStripRebinCount(), 2);
}

TEST_F(ObjectManagerTest, DrawCullsAtTheDistanceButNeverBridgesAndSkipsForestsUnlessAsked)
{
    std::vector<std::pair<ObjectId, int>> draws;
    // With the observer at the origin, an object's x is its distance. The limit itself is
    // excluded: 1023 is drawn and 1024 is not.
    gTestGame.mBattle.mObserver->mPosition = Vector3(0, 0, 0);
    Add(new DrawnObject(1, Vector3(1023, 0, 0), &draws));
    Add(new DrawnObject(2, Vector3(1024, 0, 0), &draws));
    auto* bridge = Add(new DrawnObject(3, Vector3(9000, 0, 0), &draws));
    // Setting the kind bit is enough to make the manager treat this object as a bridge, so no real
    // bridge is needed; the forest is made in the same way.
    bridge->mKindBits |= kKindBridge;
    auto* forest = Add(new DrawnObject(4, Vector3(10, 0, 0), &draws));
    forest->mKindBits |= kKindForest;
    auto* inactive = Add(new DrawnObject(5, Vector3(10, 0, 0), &draws));
    // It stands as near as the forest, so only being inactive can keep it out of the draws.
    inactive->mActive = false;

    const uint32_t flags = gTestGame.mFlags;
    gTestGame.mFlags &= ~TestGame::kFlagDebug32;
    mWorld.Manager().Draw();
    using Draws = std::vector<std::pair<ObjectId, int>>;
    // Pass 2 runs over all the objects before pass 1 starts; the passes are not paired up object
    // by object.
    EXPECT_EQ(draws, (Draws{{1, 2}, {3, 2}, {1, 1}, {3, 1}}));
    draws.clear();
    gTestGame.mFlags |= TestGame::kFlagDebug32;
    mWorld.Manager().Draw();
    EXPECT_EQ(draws, (Draws{{1, 2}, {3, 2}, {4, 2}, {1, 1}, {3, 1}, {4, 1}}));
    // The flags belong to the global game state, so they are put back for the tests that follow.
    gTestGame.mFlags = flags;

    // No observer, no camera: nothing is drawn.
    draws.clear();
    gTestGame.mBattle.mObserver = nullptr;
    mWorld.Manager().Draw();
    EXPECT_TRUE(draws.empty());
}

TEST_F(ObjectManagerTest, PickingChoosesTheNearestHitByMode)
{
    ObjectManager& manager = mWorld.Manager();
    auto* far = Add(Body<PhysicalObject>(1, Vector3(50, 0, 0)));
    auto* actor = Add(Body<Actor>(2, Vector3(30, 0, 0)));
    auto* bridge = Add(Body<Bridge>(3, Vector3(10, 0, 0)));
    auto* distant = Add(Body<PhysicalObject>(4, Vector3(2000, 0, 0)));
    const Vector3 origin(0, 0, 0);
    const Vector3 along(1, 0, 0);
    float distance = 0.0f;
    // Mode 0 passes over the bridge, although at 10 it is the nearest, and takes the actor at 30.
    // The distance is to the surface that is hit, about 0.5 short of the centre.
    EXPECT_EQ(manager.PickObject(origin, along, &distance, 0, nullptr, false), actor);
    EXPECT_NEAR(distance, 29.5f, 0.1f);
    // The last argument leaves out actors, and the fifth leaves out one given object; either way
    // the next hit is the body at 50.
    EXPECT_EQ(manager.PickObject(origin, along, &distance, 0, nullptr, true), far);
    EXPECT_EQ(manager.PickObject(origin, along, &distance, 0, actor, false), far);
    // Hover picks bridges but nothing at 1024 or more.
    EXPECT_EQ(manager.PickObject(origin, along, &distance, 1, nullptr, false), bridge);
    bridge->mUnpickableByOwner = true;
    // The flag hides the bridge from its owner, so it needs the local force as owner to take
    // effect. The hover pick then goes on to the actor behind it.
    bridge->mOwner = gTestGame.mBattle.mRulesEngine->mLocalForce;
    EXPECT_EQ(manager.PickObject(origin, along, &distance, 1, nullptr, false), actor);
    actor->mActive = false;
    far->mActive = false;
    EXPECT_EQ(manager.PickObject(origin, along, &distance, 1, nullptr, false), nullptr);
    // A miss also resets the distance, so the value of an earlier hit can't be mistaken for a new
    // one.
    EXPECT_EQ(distance, ObjectManager::kNoPick);
    // Mode 0 has no limit at 1024, so it reaches the body at 2000 that hovering just refused.
    EXPECT_EQ(manager.PickObject(origin, along, &distance, 0, nullptr, false), distant);
    EXPECT_EQ(manager.PickObject(origin, Vector3(0, 1, 0), &distance, 0, nullptr, false), nullptr);
}

TEST_F(ObjectManagerTest, PlacementMaskHoldsEachOwnersSideAndSkipsBadOwners)
{
    ObjectManager& manager = mWorld.Manager();
    for (int i : {2, 4})
        gTestGame.mBattle.mRulesEngine->mForces[size_t(i)] = std::make_unique<Force>("Force", i, false);
    gTestGame.mBattle.mRulesEngine->SetForceTeam(2, 1);
    gTestGame.mBattle.mRulesEngine->SetForceTeam(4, 2);
    manager.AddPlacementCircle(PlacementCircle{0, 0, 100, 2});
    manager.AddPlacementCircle(PlacementCircle{0, 0, 100, 4});
    manager.AddPlacementCircle(PlacementCircle{0, 0, 100, 0});
    manager.AddPlacementCircle(PlacementCircle{0, 0, 100, 5});
    // Owners 0, 5 and -30 have no place in the mask and must add nothing to it, though their
    // circles cover the same ground as the valid ones.
    manager.AddPlacementCircle(PlacementCircle{0, 0, 100, -30});
    manager.AddPlacementCircle(PlacementCircle{500, 0, 100, 1});
    // Each owner n has the hex digit n - 1, holding its team plus one. Owner 2 on team 1 gives
    // 0x20 and owner 4 on team 2 gives 0x3000, together 0x3020.
    EXPECT_EQ(manager.PlacementMaskAt(Vector2(3, 4)), 0x3020u);
    EXPECT_EQ(manager.PlacementMaskAt(Vector2(10, 0)), 0x3020u); // on the rim
    // The third number of a circle is the radius squared: 100 reaches 10 units, so a point at 11
    // is outside.
    EXPECT_EQ(manager.PlacementMaskAt(Vector2(11, 0)), 0u);
    EXPECT_EQ(manager.PlacementMaskAt(Vector2(500, 0)), 0x1u);
}

TEST_F(ObjectManagerTest, ActorsInRadiusComeLatestFirst)
{
    ObjectManager& manager = mWorld.Manager();
    // The test owns these actors; they enter the manager through AddActor alone and are not
    // registered.
    std::vector<std::unique_ptr<Actor>> actors;
    for (int i = 0; i < 4; ++i) {
        actors.push_back(std::make_unique<Actor>());
        actors.back()->mPosition = Vector3(float(i) * 10.0f, 0, 500.0f); // height does not count
        manager.AddActor(actors.back().get());
    }
    DynamicArray<Actor*> found;
    // An entry put in beforehand must be gone afterwards: the size is 3 and not 4, so collecting
    // replaces the contents.
    found.Append(nullptr);
    // The actors stand at 0, 10, 20 and 30. The one at exactly 20 counts as inside, which leaves
    // the last one out.
    manager.CollectActorsInRadius(found, Vector2(0, 0), 20.0f);
    ASSERT_EQ(found.GetSize(), 3);
    EXPECT_EQ(found.At(0), actors[2].get());
    EXPECT_EQ(found.At(2), actors[0].get());
}

// Saves and loads through gTestGame's manager, because the tests replace it to start from an empty
// one.
class SavedListTest : public ObjectManagerTest {
protected:
    // The same two templates in whichever manager the application holds.
    static void AddTemplates()
    {
        auto marker = std::make_unique<VisibleObject>();
        marker->mTemplateName = "Marker";
        gTestGame.mBattle.mObjectManager->AddTemplate(std::move(marker));
        auto thing = std::make_unique<GameObject>();
        thing->mTemplateName = "Thing";
        gTestGame.mBattle.mObjectManager->AddTemplate(std::move(thing));
    }

    std::string SaveAll()
    {
        std::ostringstream out;
        EXPECT_TRUE(gTestGame.mBattle.mObjectManager->SaveObjects(out));
        return out.str();
    }

    std::string SavedWorld()
    {
        AddTemplates();
        ObjectManager& manager = mWorld.Manager();
        // Makes a marker with id 1, a thing with id 2 and a marker with the first local id, owned
        // by 1, 2 and 3. The list thus holds both id ranges and both visible and plain objects.
        for (int i = 0; i < 3; ++i) {
            const bool visible = i != 1;
            GameObject* parent = manager.FindTemplate(visible ? "marker" : "THING");
            const Vector3 at(float(i) * 100.0f, 50.0f, 2.0f);
            GameObject* object = manager.CreateFromTemplate(parent, i + 1, &at, manager.NextObjectId(i == 2));
            EXPECT_NE(object, nullptr);
        }
        return SaveAll();
    }
};

TEST_F(SavedListTest, LoadIntoAnEmptyManagerRecreatesTheObjectsAndSavesTheSameBytes)
{
    const std::string saved = SavedWorld();
    gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    // Saved records name their template, so the templates must be there before the list is read.
    AddTemplates();
    std::istringstream in(saved);
    ASSERT_TRUE(gTestGame.mBattle.mObjectManager->LoadObjects(in));
    ObjectManager& loaded = *gTestGame.mBattle.mObjectManager;
    EXPECT_EQ(loaded.GetObjectCount(), 3);
    GameObject* visible = loaded.FindObject(1);
    ASSERT_NE(visible, nullptr);
    EXPECT_TRUE(visible->HasKind(kKindVisibleObject));
    EXPECT_EQ(visible->mOwner, 1);
    // The template's own spelling is saved, not the "marker" it was looked up by.
    EXPECT_EQ(visible->mTemplateName, "Marker");
    ASSERT_NE(loaded.FindObject(2), nullptr);
    EXPECT_FALSE(loaded.FindObject(2)->HasKind(kKindVisibleObject));
    ASSERT_NE(loaded.FindObject(0x80000001u), nullptr);
    EXPECT_FLOAT_EQ(loaded.FindObject(0x80000001u)->mPosition.x, 200.0f);
    EXPECT_EQ(loaded.GetVisibleRegistry().GetCount(), 2);
    EXPECT_EQ(SaveAll(), saved);
    // The id counters travel with the list, so new objects don't take ids that loaded ones already
    // have.
    EXPECT_EQ(loaded.NextObjectId(false), 3u);
    EXPECT_EQ(loaded.NextObjectId(true), 0x80000002u);

    // Loaded again into the same manager: the records go into the objects already there.
    std::istringstream again(saved);
    ASSERT_TRUE(loaded.LoadObjects(again));
    EXPECT_EQ(loaded.GetObjectCount(), 3);
}

TEST_F(SavedListTest, LoadingDeletesTheObjectsTheListDoesNotHold)
{
    const std::string saved = SavedWorld(); // ids 1, 2 and the first local id
    ObjectManager& manager = *gTestGame.mBattle.mObjectManager;
    // Made after the save, so not in the list; one of them already waits to be removed.
    const ObjectId later =
        manager.CreateFromTemplate(manager.FindTemplate("Thing"), 1, nullptr, manager.NextObjectId(false))->mId;
    GameObject* queued =
        manager.CreateFromTemplate(manager.FindTemplate("Marker"), 2, nullptr, manager.NextObjectId(true));
    // The id is copied while the object is alive, since the pointer must not be used once the
    // update below has run.
    const ObjectId queuedId = queued->mId;
    manager.RemoveObject(queued);
    // One of the list went in the meantime: loading brings it back.
    manager.RemoveObject(manager.FindObject(2));
    manager.Update(0.0f);
    ASSERT_EQ(manager.FindObject(2), nullptr);

    std::istringstream in(saved);
    ASSERT_TRUE(manager.LoadObjects(in));
    // Ids 1 and the first local one were still there, 2 is made anew, and the later object is
    // deleted, which leaves the three of the list.
    EXPECT_EQ(manager.GetObjectCount(), 3);
    EXPECT_EQ(manager.FindObject(later), nullptr);
    EXPECT_EQ(manager.FindObject(queuedId), nullptr);
    EXPECT_FALSE(manager.IsQueuedForRemoval(queuedId));
    EXPECT_NE(manager.FindObject(2), nullptr);
    EXPECT_EQ(manager.GetVisibleRegistry().GetCount(), 2);
    manager.Update(0.0f); // nothing is deleted twice
    EXPECT_EQ(manager.GetObjectCount(), 3);

    // A list cut short stops where it is and deletes nothing.
    manager.CreateFromTemplate(manager.FindTemplate("Thing"), 1, nullptr, later);
    // The cut falls at the very end, after the object records, so this shows that objects are
    // deleted only once the whole list has been read.
    std::istringstream cut(saved.substr(0, saved.size() - 4));
    EXPECT_FALSE(manager.LoadObjects(cut));
    EXPECT_NE(manager.FindObject(later), nullptr);
}

TEST_F(SavedListTest, BadListsAreRefusedWithoutHarm)
{
    const std::string saved = SavedWorld();
    // Cut anywhere: refused, and nothing half-made is left behind.
    for (size_t cut = 0; cut + 1 < saved.size(); cut += 3) {
        // Each attempt gets a fresh manager, so nothing loaded by one can help or disturb the
        // next.
        gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        AddTemplates();
        std::istringstream in(saved.substr(0, cut));
        EXPECT_FALSE(gTestGame.mBattle.mObjectManager->LoadObjects(in)) << cut;
        EXPECT_TRUE(in.fail());
    }
    // No template of that name.
    gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    // The new manager has no templates, so the first record, a Marker, already fails.
    std::istringstream unknown(saved);
    EXPECT_FALSE(gTestGame.mBattle.mObjectManager->LoadObjects(unknown));
    EXPECT_TRUE(mLog.Contains("Unknown parent name: Marker"));
    // A label without its NUL in 40 bytes.
    std::istringstream label(std::string(64, 'x'));
    EXPECT_FALSE(gTestGame.mBattle.mObjectManager->LoadObjects(label));
    // Counters that cross into the other range.
    std::string badCounters = saved;
    // The list ends with the local id counter, 0x80000002, whose last byte holds the top bit.
    // Zeroing it gives 2, a value of the other range, which must be refused.
    badCounters[badCounters.size() - 1] = 0;
    gTestGame.mBattle.mObjectManager = std::make_unique<ObjectManager>();
    AddTemplates();
    std::istringstream counters(badCounters);
    EXPECT_FALSE(gTestGame.mBattle.mObjectManager->LoadObjects(counters));
}

// A saved game is checked in a manager of the check's own, which holds no object of the world file:
// a map's bridge saved with the hit points the map gave it, more than a bare bridge has, passes.
TEST_F(ObjectManagerTest, TheSavedGameCheckTakesAWorldObjectWithTheHitPointsItsMapGaveIt)
{
    auto* bridge = Add(Body<Bridge>(4, Vector3(100.0f, 100.0f, 0.0f)));
    bridge->mTemplateName = "Bridge";
    bridge->mMaxHitPoints = 5000;
    bridge->mHitPoints = 5000;
    // Makes sure that 5000 really is above what a bare bridge starts with; otherwise the check
    // would pass without proving anything.
    ASSERT_GT(bridge->mHitPoints, Bridge().mMaxHitPoints);
    std::ostringstream saved;
    ASSERT_TRUE(gTestGame.mBattle.mObjectManager->SaveObjects(saved));
    // This manager is const and holds no objects, so the check must do its work without adding to
    // or changing the manager it is called on.
    const ObjectManager apart;
    std::istringstream in(saved.str());
    EXPECT_TRUE(apart.CheckObjects(in));
}

} // namespace
