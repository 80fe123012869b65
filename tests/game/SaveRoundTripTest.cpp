// A headless battle saved, loaded from the shell's load request in a fresh session, and saved
// again: the two files are the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Random.h"
#include "effects/Observer.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/Weapon.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/ForceStructureRecord.h"
#include "session/JournalManager.h"
#include "session/RulesEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/session/RecordingRouter.h"
#include "tests/session/ScriptTestSupport.h"
#include "tools/WorldFileWriter.h"
#include "world/TerrainEngine.h"

using scripttest::ReadAll;

namespace {

// The mission's script: an objective and two timers once it is loaded.
constexpr const char* kObjectiveAndTimers = "program MissionLoaded\n"
                                            "PushText \"take\"\nPushInt 1\nCallAction AddObjective\nPop\n"
                                            "PushInt 5000\nCallAction SetTimer\nPop\n"
                                            "PushInt 9000\nCallAction SetTimer\nPop\n";

// Fixture for battles that are saved in one session and loaded in another. The application is the
// global gGameApp, so a test writes the world file, calls StartSession, names the world file and
// calls StartGame. After ResetWorld and a second StartSession the tests fetch their pointers into
// mBattle again, and carry over plain values and copies for the comparisons.
class SaveRoundTripTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // A fatal failure here keeps the test body from running, so no test starts a mission
        // without its ground files.
        ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
    }

    // The returned router is borrowed: the arbiter owns it, so the pointer is good until the
    // arbiter gets another router or goes away.
    RecordingRouter* StartSession()
    {
        StartApp();
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        auto recording = std::make_unique<RecordingRouter>();
        // Taken before the move below, which leaves the unique_ptr empty.
        RecordingRouter* router = recording.get();
        gGameApp.mBattle.mArbiter->SetRouter(std::move(recording));
        // Succeeds as well when the folder is already there, as in a test's second session.
        std::filesystem::create_directories(mFolder / "save");
        return router;
    }

    // "m.kaz": two forces and the script, its group 0 bound to the mission; and the layer of
    // objects when one is given.
    void WriteWorld(uint32_t stamp, const std::string& script = kObjectiveAndTimers, const std::string& layer = "")
    {
        // The stamp is the mission's datestamp, which a load compares with the one in the saved
        // game. A world file written again with another stamp no longer fits an older save.
        WorldFileContents contents = WorldFileWriter::PlainContents(stamp);
        contents.mGameData.mTeams = {"", "1", "", "2"};
        contents.mScriptParameter = 0;
        contents.mScriptLayer = scripttest::Layer(script);
        // An empty text means no object layer at all, rather than a layer without objects.
        if (!layer.empty())
            contents.mLayers.emplace_back("Objects", layer);
        WriteFile(mFolder / "scenarios" / "m.kaz", WorldFileWriter::Write(contents));
    }

    // Runs the game in steps of 100 ms, so Frames(15) is one and a half seconds. The clock moves
    // before the tick, which then has that time to work with.
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            platform::AdvanceClock(100);
            gGameApp.Tick();
        }
    }

    // The ids of every object in the manager, in its order.
    static std::vector<ObjectId> ObjectIds()
    {
        // The order is kept on purpose: comparing two such lists also finds objects that came back
        // in another order.
        std::vector<ObjectId> ids;
        for (const auto* node = gGameApp.mBattle.mObjectManager->GetObjectRegistry().GetFirstNode(); node != nullptr;
             node = node->mNext)
            ids.push_back(node->mValue->mId);
        return ids;
    }
};

// Ids of the world file's objects in the battle below.
constexpr ObjectId kFlare = 40;
constexpr ObjectId kWreck = 41;
constexpr ObjectId kRemoved = 42;
constexpr ObjectId kIntact = 43;

// A layer of three tanks of the second force, with the ids above.
std::string ThreeEnemyTanks()
{
    WorldFileWriter layer;
    for (const ObjectId id : {kWreck, kRemoved, kIntact}) {
        WorldRecord vehicle;
        vehicle.mId = id;
        vehicle.mOwner = 2;
        // The id spreads the tanks along x, 20 units apart: 41, 42 and 43 stand at 820, 840 and
        // 860.
        vehicle.mPosition = Vector3(float(id) * 20.0f, 100.0f, 0.0f);
        vehicle.mVisible = vehicle.mPhysical = vehicle.mActor = true;
        layer.AddInstance("Tracked", vehicle);
    }
    return layer.InstanceLayer();
}

TEST_F(SaveRoundTripTest, ABattleSavedLoadedAndSavedAgainGivesTheSameBytes)
{
    WriteWorld(0);
    StartSession();
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    rules->mWorldFileName = "m.kaz";
    ASSERT_TRUE(gGameApp.StartGame());
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    ScriptEngine& scripts = gGameApp.mBattle.mArbiter->GetScriptEngine();
    ASSERT_NE(rules->GetObjective(0), nullptr);
    // Script time is in seconds while SetTimer takes milliseconds. Six seconds pass the timer of
    // 5000 and leave the one of 9000 waiting.
    scripts.Tick(6.0f); // the first timer fires; a third is set
    scripts.SetTimer(1000);
    rules->SetObjectiveStatus(0, true);
    // No frame runs between this message and the save, so the saved battle has a winner while the
    // session step has not yet decided the other force.
    gGameApp.mBattle.mArbiter->SendOutcomeWon(2);
    ASSERT_NE(gGameApp.mBattle.mTerrain, nullptr);
    // Both values are exact in binary, so the loaded ones can be compared without a tolerance.
    gGameApp.mBattle.mTerrain->SetCloudOffset(0.25f, 0.5f); // the sky's drift is the terrain's saved state
    // The id and the object count below are kept as values because they are compared after the
    // world has been reset.
    const ObjectId firstPlatoon = rules->GetForce(1)->GetUnitAt(0);
    const int32_t objects = gGameApp.mBattle.mObjectManager->GetObjectRegistry().GetCount();
    JournalManager journal;
    ASSERT_TRUE(journal.SaveGame("battle"));
    const std::string first = ReadAll(mFolder / "save" / "battle");

    ResetWorld();
    RecordingRouter* router = StartSession();
    // The shell's tick picks up the request and the file name. The new session is given no world
    // file name and no StartGame call: the name comes from the saved game.
    gGameApp.mLoadJournalRequest = 1;
    gGameApp.mJournalFileName = "battle";
    gGameApp.TickShell(0.0f);
    // The request is used up by the tick that served it, so a later shell tick finds nothing to
    // load.
    EXPECT_EQ(gGameApp.mLoadJournalRequest, 0);
    EXPECT_EQ(router->Count(GameSymbol::kStartBattle), 1);
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    rules = gGameApp.mBattle.mRulesEngine.get();
    EXPECT_EQ(rules->GetForce(1)->GetUnitAt(0), firstPlatoon);
    EXPECT_EQ(gGameApp.mBattle.mObjectManager->GetObjectRegistry().GetCount(), objects);
    EXPECT_EQ(rules->GetForceOutcome(2), Force::kWon);
    ASSERT_NE(rules->GetObjective(0), nullptr);
    EXPECT_EQ(rules->GetObjective(0)->mComplete, 1);
    const ScriptEngine& loaded = gGameApp.mBattle.mArbiter->GetScriptEngine();
    ASSERT_EQ(loaded.GetTimers().size(), 2u);
    // The timer set at 6 s for 1000 ms fires at 7 s. It stands before the older one of 9 s, so the
    // list is expected in order of firing and not of setting.
    EXPECT_EQ(loaded.GetTimers().front().mFireTime, 7.0f);
    EXPECT_EQ(loaded.GetTimers().back().mFireTime, 9.0f);
    // Three timers were set and the last has id 2, so ids count from 0. The counter has to survive
    // the load although one timer is gone, or a later timer could repeat an id in use.
    EXPECT_EQ(loaded.GetLastTimerId(), 2);
    ASSERT_NE(gGameApp.mBattle.mTerrain, nullptr);
    EXPECT_EQ(gGameApp.mBattle.mTerrain->GetCloudOffsetU(), 0.25f);
    EXPECT_EQ(gGameApp.mBattle.mTerrain->GetCloudOffsetV(), 0.5f);
    ASSERT_NE(gGameApp.mJournal, nullptr);
    // Saved under another name by the journal that the shell's load left behind. Comparing all
    // bytes also finds lost state that has no check of its own above.
    ASSERT_TRUE(gGameApp.mJournal->SaveGame("again"));
    EXPECT_EQ(ReadAll(mFolder / "save" / "again"), first);
}

TEST_F(SaveRoundTripTest, WhatWentInBattleStaysGoneAndAWreckStaysAWreck)
{
    // A flare whose time runs out, and three enemy vehicles: one destroyed where it stands, one
    // destroyed and taken away, one untouched.
    WorldFileWriter layer;
    WorldRecord flare;
    flare.mId = kFlare;
    // One second of life against the 1.5 seconds of frames below, so the flare is gone before the
    // save.
    flare.mLifetime = 1.0f;
    layer.AddInstance("GameObject", flare);
    for (const ObjectId id : {kWreck, kRemoved, kIntact}) {
        WorldRecord vehicle;
        vehicle.mId = id;
        vehicle.mOwner = 2;
        vehicle.mPosition = Vector3(float(id) * 20.0f, 100.0f, 0.0f);
        vehicle.mVisible = vehicle.mPhysical = vehicle.mActor = true;
        layer.AddInstance("Tracked", vehicle);
    }
    WriteWorld(0, kObjectiveAndTimers, layer.InstanceLayer());
    StartSession();
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "m.kaz";
    ASSERT_TRUE(gGameApp.StartGame());
    ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    for (const ObjectId id : {kWreck, kRemoved}) {
        GameObject* vehicle = objects->FindObject(id);
        ASSERT_NE(vehicle, nullptr);
        // A single message of 1000 damage is meant to finish a vehicle: the loaded wreck is
        // expected at zero hit points.
        gGameApp.mBattle.mArbiter->SendToObject(vehicle, ObjectSymbol::kDamage, MessageArg(uint32_t(1000)),
                                                MessageArg());
    }
    // Of the two damaged vehicles this one is also taken out of the world. The other stays in the
    // manager as a wreck, so the save holds both kinds of loss.
    gGameApp.mBattle.mArbiter->GetRouter()->DestroyObject(objects->FindObject(kRemoved));
    Frames(15); // the flare's second runs out
    ASSERT_EQ(objects->FindObject(kFlare), nullptr);
    ASSERT_EQ(objects->FindObject(kRemoved), nullptr);
    // Taken once the flare and the removed vehicle are gone. If the load brought back what the
    // world file places, these ids would show it.
    const std::vector<ObjectId> ids = ObjectIds();
    // The forces as the battle started: all three vehicles.
    const ForceStructureRecord structure = *gGameApp.mBattle.mRulesEngine->GetForceStructureRecord();
    // The record counts the start of the battle, so it says three although one vehicle has been
    // removed. It was copied because the rules engine it came from does not outlast the reset.
    ASSERT_EQ(structure.GetBlock(2).mInitialVehicles, 3);
    JournalManager journal;
    ASSERT_TRUE(journal.SaveGame("battle"));
    const std::string first = ReadAll(mFolder / "save" / "battle");

    ResetWorld();
    StartSession();
    // Loads straight through the journal, without the shell's request. The journal is a local of
    // the test and so lives on across the reset.
    ASSERT_TRUE(journal.LoadGame("battle"));
    objects = gGameApp.mBattle.mObjectManager.get();
    EXPECT_EQ(ObjectIds(), ids);
    // A dynamic_cast of null gives null, so the assertion below covers both a missing object and
    // one of the wrong type.
    const auto* wreck = dynamic_cast<const Actor*>(objects->FindObject(kWreck));
    ASSERT_NE(wreck, nullptr);
    EXPECT_EQ(wreck->mDamageState, PhysicalObject::kDestroyed);
    EXPECT_EQ(wreck->mHitPoints, 0u);
    const auto* intact = dynamic_cast<const Actor*>(objects->FindObject(kIntact));
    ASSERT_NE(intact, nullptr);
    EXPECT_EQ(intact->mDamageState, PhysicalObject::kIntact);
    EXPECT_TRUE(*gGameApp.mBattle.mRulesEngine->GetForceStructureRecord() == structure)
        << "the loaded battle counts its start again";
    ASSERT_TRUE(journal.SaveGame("again"));
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two whole binary
    // files.
    EXPECT_TRUE(ReadAll(mFolder / "save" / "again") == first) << "saved again, the bytes differ";
    Frames(3); // the loaded battle runs on with what it has
    EXPECT_EQ(ObjectIds(), ids);
    for (const std::string& line : mLog)
        EXPECT_EQ(line.find("OBJECT ERROR"), std::string::npos) << line;
}

// Each vehicle's weapons by slot, for every vehicle of the manager.
std::map<ObjectId, std::vector<ObjectId>> WeaponsByVehicle()
{
    // An entry appears with a vehicle's first weapon, so unarmed vehicles are absent and the map's
    // size counts the armed ones. Empty slots are skipped: weapons in slots 0 and 2 give the same
    // list as weapons in slots 0 and 1.
    std::map<ObjectId, std::vector<ObjectId>> held;
    for (const auto* node = gGameApp.mBattle.mObjectManager->GetObjectRegistry().GetFirstNode(); node != nullptr;
         node = node->mNext)
        if (const auto* vehicle = dynamic_cast<const Actor*>(node->mValue))
            for (int slot = 0; slot < Actor::kWeaponSlots; ++slot)
                if (const Weapon* weapon = vehicle->GetWeapon(slot))
                    held[vehicle->mId].push_back(weapon->mId);
    return held;
}

// Every weapon of the manager is in a slot of the vehicle it names as its owner.
void ExpectEveryWeaponOnItsVehicle()
{
    // Counted so that a manager without weapons fails at the end instead of passing with nothing
    // checked.
    int weapons = 0;
    for (const auto* node = gGameApp.mBattle.mObjectManager->GetObjectRegistry().GetFirstNode(); node != nullptr;
         node = node->mNext) {
        auto* weapon = dynamic_cast<Weapon*>(node->mValue);
        if (weapon == nullptr)
            continue;
        ++weapons;
        const Actor* owner = weapon->GetOwnerActor();
        // A fatal assertion leaves this helper but not the test that called it, so the caller's
        // later checks still run.
        ASSERT_NE(owner, nullptr) << "weapon " << weapon->mId << " has no vehicle";
        bool held = false;
        // The link is checked from both ends: the weapon names its owner, and that owner must hold
        // this very object in a slot.
        for (int slot = 0; slot < Actor::kWeaponSlots; ++slot)
            held = held || owner->GetWeapon(slot) == weapon;
        EXPECT_TRUE(held) << "weapon " << weapon->mId << " is not on vehicle " << owner->mId;
    }
    EXPECT_GT(weapons, 0);
}

TEST_F(SaveRoundTripTest, ArmedVehiclesKeepTheirOwnWeaponsWhenOneWentAndOneCameAfterTheStart)
{
    // Three armed vehicles of the world file and, after the start, a fourth made as a battle makes
    // them; the first goes before the save.
    WorldFileWriter templates;
    WorldRecord plain;
    // This template section replaces the plain one, so it has to bring the Platoon template
    // itself: without it the forces cannot be set up and the mission does not start.
    templates.AddTemplate("Platoon", "Unit", plain);
    templates.AddTemplate("Marker", "GameObject", plain);
    WeaponFields cannon;
    cannon.mMaxRange = 900;
    WorldRecord gun;
    gun.mTail = WorldFileWriter::WeaponTail(cannon);
    templates.AddTemplate("Cannon", "Weapon", gun);
    WeaponFields machineGun;
    machineGun.mMaxRange = 400;
    machineGun.mRounds = 5;
    // The record is used again for the second weapon, with just its tail replaced.
    gun.mTail = WorldFileWriter::WeaponTail(machineGun);
    templates.AddTemplate("MG", "Weapon", gun);
    WorldRecord armed;
    armed.mVisible = armed.mPhysical = armed.mActor = true;
    // Slots name weapon templates by text, so these strings must match the template names given
    // above.
    armed.mVehicle.mWeapons[0] = "Cannon";
    armed.mVehicle.mWeapons[1] = "MG";
    templates.AddTemplate("ArmedTank", "Tracked", armed);
    WorldFileWriter layer;
    for (const ObjectId id : {kWreck, kRemoved, kIntact}) {
        WorldRecord vehicle = armed;
        vehicle.mId = id;
        vehicle.mOwner = 2;
        vehicle.mPosition = Vector3(float(id) * 20.0f, 100.0f, 0.0f);
        layer.AddInstance("Tracked", vehicle);
    }
    // Built here and not by WriteWorld, which has no way to pass a template section. This mission
    // therefore has neither the objective nor the timers.
    WorldFileContents contents = WorldFileWriter::PlainContents(0);
    contents.mGameData.mTeams = {"", "1", "", "2"};
    contents.mTemplates = templates.TemplateSection();
    contents.mLayers.emplace_back("Objects", layer.InstanceLayer());
    WriteFile(mFolder / "scenarios" / "m.kaz", WorldFileWriter::Write(contents));
    StartSession();
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "m.kaz";
    ASSERT_TRUE(gGameApp.StartGame());
    ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    ASSERT_EQ(WeaponsByVehicle().size(), 3u);
    gGameApp.mBattle.mArbiter->GetRouter()->DestroyObject(objects->FindObject(kRemoved));
    GameObject* added =
        gGameApp.mBattle.mArbiter->CreateNetworkObject(String("ArmedTank"), 2, Vector3(300.0f, 100.0f, 0.0f));
    ASSERT_NE(added, nullptr);
    // A vehicle made during the battle is asked for its weapons by a message of its own. The
    // checks below want two on it, as its template names a cannon and a machine gun.
    gGameApp.mBattle.mArbiter->SendToObject(added, VehicleSymbol::kCreateWeapons, MessageArg(), MessageArg());
    Frames(3);
    ASSERT_EQ(objects->FindObject(kRemoved), nullptr);
    const std::map<ObjectId, std::vector<ObjectId>> held = WeaponsByVehicle();
    // Three at the start, less one, plus one is three again, so the count alone proves little. The
    // next line makes sure the added vehicle is among them.
    ASSERT_EQ(held.size(), 3u);
    ASSERT_EQ(held.count(added->mId), 1u);
    ASSERT_EQ(held.at(added->mId).size(), 2u);
    JournalManager journal;
    ASSERT_TRUE(journal.SaveGame("battle"));
    const std::string first = ReadAll(mFolder / "save" / "battle");

    ResetWorld();
    StartSession();
    ASSERT_TRUE(journal.LoadGame("battle"));
    EXPECT_EQ(WeaponsByVehicle(), held);
    // The map is built from the vehicles and cannot show a weapon that lies in no slot. This walk
    // starts from the weapons and finds such a one.
    ExpectEveryWeaponOnItsVehicle();
    ASSERT_TRUE(journal.SaveGame("again"));
    EXPECT_TRUE(ReadAll(mFolder / "save" / "again") == first) << "saved again, the bytes differ";
    Frames(3);
    EXPECT_EQ(WeaponsByVehicle(), held);
}

// Where a section's tag with its NUL begins in a saved game.
size_t TagAt(const std::string& bytes, const char* tag)
{
    // The NUL is added as a character of the string, since a plain C string would end before it. A
    // tag that is absent gives npos.
    return bytes.find(std::string(tag) + '\0');
}

// What a refused load must leave as it was: the battle's objects, ground and camera, the script
// machine and the rules as they would be saved, and the state.
struct RunningGame {
    // These initialisers read the running game, so making an object takes the snapshot. The
    // pointers are compared as addresses and not followed.
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    const TerrainEngine* terrain = gGameApp.mBattle.mTerrain.get();
    const GameObject* observer = gGameApp.mBattle.mObserver;
    int32_t state = gGameApp.GetState();
    std::string arbiter;
    std::string rules;
    std::vector<ObjectId> ids;

    // The ids are handed in because ObjectIds is a protected member of the fixture, out of this
    // struct's reach.
    explicit RunningGame(std::vector<ObjectId> held) : ids(std::move(held))
    {
        std::ostringstream a;
        // The arbiter and the rules are compared through the bytes they would write to a save,
        // which spares a list of their fields here.
        gGameApp.mBattle.mArbiter->WriteBinary(a);
        arbiter = a.str();
        std::ostringstream r;
        gGameApp.mBattle.mRulesEngine->WriteBinary(r);
        rules = r.str();
    }
    bool operator==(const RunningGame&) const = default;
};

TEST_F(SaveRoundTripTest, ADamagedSavedGameIsRefusedWholeAndTheBattleGoesOnAsItWas)
{
    // The battle of the wreck test, with a platoon's orders and timers in the script.
    WriteWorld(0, kObjectiveAndTimers, ThreeEnemyTanks());
    RecordingRouter* router = StartSession();
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "m.kaz";
    ASSERT_TRUE(gGameApp.StartGame());
    gGameApp.mBattle.mArbiter->GetRouter()->DestroyObject(gGameApp.mBattle.mObjectManager->FindObject(kRemoved));
    // A third of a second at most, well before the first timer at 5 s, so both timers are still
    // waiting in the saved script.
    Frames(3);
    JournalManager journal;
    ASSERT_TRUE(journal.SaveGame("battle"));
    const std::string good = ReadAll(mFolder / "save" / "battle");
    const char* const tags[] = {"[KAZFilename]", "[Arbiter]",           "[RulesEngine]", "[Observer]",
                                "[EnvironInfo]", "[Number Of Objects]", "[Objects]"};
    std::vector<size_t> at;
    for (const char* tag : tags) {
        at.push_back(TagAt(good, tag));
        ASSERT_NE(at.back(), std::string::npos) << tag;
    }
    // Ten is the nine characters of the tag and its NUL, which makes this the first byte of the
    // first object's record.
    const size_t objects = at[6] + 10;
    // Fourteen is the tag's thirteen characters and its NUL. The fixed offset used below for the
    // first force counts on an empty description here; a longer one would shift it onto another
    // field.
    ASSERT_EQ(good[at[2] + 14], '\0') << "the rules start without a mission description";
    struct Case {
        std::string what;
        std::string bytes;
    };
    std::vector<Case> cases;
    auto cut = [&](const std::string& what, size_t length) {
        cases.push_back({what + " (cut at " + std::to_string(length) + ")", good.substr(0, length)});
    };
    auto flip = [&](const std::string& what, size_t offset) {
        std::string bytes = good;
        // Inverting all eight bits changes the byte whatever it was, and the file keeps its
        // length.
        bytes[offset] = char(~bytes[offset]);
        cases.push_back({what + " (byte " + std::to_string(offset) + " flipped)", bytes});
    };
    // Cut at each section's start and right behind its tag, and inside its records.
    for (size_t i = 1; i < 5; ++i) {
        cut(std::string("before ") + tags[i], at[i]);
        cut(std::string("behind ") + tags[i], at[i] + std::strlen(tags[i]) + 1);
        // Half way between two tags: with tags at 100 and 200 the file ends after 150 bytes.
        cut(std::string("inside ") + tags[i - 1], (at[i - 1] + at[i]) / 2);
    }
    cut("inside [EnvironInfo]", at[5] - 3);
    cut("before the object list", at[5]);
    for (size_t length = objects; length < good.size() - 8; length += (good.size() - objects) / 9)
        cut("inside the objects", length);
    // The file ends in two counters of four bytes. The three cuts leave none of them, just the
    // first, and all but the last byte of the second.
    cut("before the id counters", good.size() - 8);
    cut("between the id counters", good.size() - 4);
    cut("in the last counter", good.size() - 1);
    // A flipped byte in each section.
    flip("the world file's name", at[0] + 18);
    // The tag and its NUL take ten bytes, so this is the fourth byte behind them, the top one of a
    // little-endian 32-bit number. A count of 2 would become 0xFF000002.
    flip("the script's timer count", at[1] + 13);
    flip("the first force's name length", at[2] + 20);
    flip("the camera's record", at[3] + 11);
    flip("the environment's tag", at[4] + 1);
    flip("the object count", at[5] + 23);
    // The record begins with a text that ends in a NUL. The search finds that end, so the offset
    // holds for a name of any length.
    flip("the first object's record", good.find('\0', objects) + 1 + 8); // its magic
    flip("the local id counter", good.size() - 1);
    // Here all the data is intact, so the load has to notice that the file does not end where its
    // contents do.
    cases.push_back({"a byte too many", good + '\0'});

    // One snapshot serves all cases: no frame runs between them, so whatever a refused load
    // changed would remain and show.
    const RunningGame before(ObjectIds());
    router->mSent.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(mFolder / "save" / "damaged", c.bytes);
        // Cleared for each case, so that the count of stops below belongs to this load alone.
        mLog.clear();
        EXPECT_FALSE(journal.LoadGame("damaged"));
        EXPECT_TRUE(RunningGame(ObjectIds()) == before) << "the running battle changed";
        EXPECT_TRUE(router->mSent.empty()) << "the load sent " << router->mSent.size() << " messages";
        int stops = 0;
        for (const std::string& line : mLog)
            stops += line.find("JournalManager::ReadSavedGame: reading stopped at ") != std::string::npos ? 1 : 0;
        // Exactly one: none would be a refusal without a reason in the log, and more would mean
        // reading went on after the first stop.
        EXPECT_EQ(stops, 1);
    }
    Frames(2);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    // The whole file still loads.
    EXPECT_TRUE(journal.LoadGame("battle"));
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
}

// The running battle's parts a saved game's check could reach: the object manager and its
// objects, the terrain and the sky's drift it saves, the viewpoint, the clock and the state of the
// battle's random numbers.
struct RunningBattleState {
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    const TerrainEngine* terrain = gGameApp.mBattle.mTerrain.get();
    const GameObject* observer = gGameApp.mBattle.mObserver;
    const Clock* clock = gGameApp.mBattle.mClock.get();
    const LaggedFibonacciRandom* random = gGameApp.mBattle.mRandom.get();
    std::vector<ObjectId> ids;
    // Members are initialised in the order they are declared, so the terrain and clock pointers
    // must stay above the values read through them.
    float cloudU = terrain != nullptr ? terrain->GetCloudOffsetU() : 0.0f;
    float cloudV = terrain != nullptr ? terrain->GetCloudOffsetV() : 0.0f;
    uint64_t gameTime = clock != nullptr ? clock->GetGameTimeMilliseconds() : 0;
    bool paused = clock != nullptr && clock->IsPaused();
    float rate = clock != nullptr ? clock->GetRate() : 0.0f;
    std::vector<uint32_t> numbers;

    explicit RunningBattleState(std::vector<ObjectId> held) : ids(std::move(held))
    {
        if (random == nullptr)
            return;
        // The generator's whole state is its index and its ring. Both are read without drawing a
        // number, which would itself change what is being compared.
        numbers.push_back(random->GetIndex());
        for (int i = 0; i < LaggedFibonacciRandom::kRingSize; ++i)
            numbers.push_back(random->GetState(i));
    }
    bool operator==(const RunningBattleState&) const = default;
};

// A recording router that calls back as the first message goes: the load's first message follows
// the check of the whole file.
class FirstMessageRouter : public RecordingRouter {
public:
    bool SendMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                     const MessageArg& arg2) override
    {
        // An empty record is the sign of the first message, so clearing mSent arms the callback
        // again. It runs before the message is recorded or passed on.
        if (mSent.empty() && mOnFirst)
            mOnFirst();
        return RecordingRouter::SendMessage(targetKind, target, symbol, arg1, arg2);
    }

    std::function<void()> mOnFirst;
};

TEST_F(SaveRoundTripTest, CheckingASavedGameLeavesTheRunningBattleAsItWas)
{
    // Armed vehicles under way, with their controllers, in a battle that has run a while.
    WriteWorld(0, kObjectiveAndTimers, ThreeEnemyTanks());
    StartSession();
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "m.kaz";
    ASSERT_TRUE(gGameApp.StartGame());
    Frames(5);
    gGameApp.mBattle.mTerrain->SetCloudOffset(0.25f, 0.5f);
    JournalManager journal;
    ASSERT_TRUE(journal.SaveGame("battle"));
    const std::string good = ReadAll(mFolder / "save" / "battle");
    auto watching = std::make_unique<FirstMessageRouter>();
    FirstMessageRouter* router = watching.get();
    // Replaces the router of StartSession after the save, so the battle's start and the save
    // itself do not reach the callback.
    gGameApp.mBattle.mArbiter->SetRouter(std::move(watching));

    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    };
    // The good file last: its load goes on to replace the battle.
    const Case cases[] = {
        {"refused behind its every object (a byte too many)", good + '\0', false},
        {"refused after its objects (no id counters)", good.substr(0, good.size() - 8), false},
        {"a good file", good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(mFolder / "save" / "checked", c.bytes);
        // The battle's numbers move on between the cases, so each compares with its own start.
        gGameApp.mBattle.mRandom->Next();
        const RunningBattleState before(ObjectIds());
        // Stays empty until a snapshot is taken, which tells a load that sent no message from one
        // that did.
        std::optional<RunningBattleState> checked;
        router->mSent.clear();
        // For the good file the battle is looked at from inside the load, at its first message;
        // after the load it would be another battle.
        router->mOnFirst = [&] { checked.emplace(ObjectIds()); };
        EXPECT_EQ(journal.LoadGame("checked"), c.loads);
        // The callback refers to locals of this pass of the loop, so it is removed before they go.
        router->mOnFirst = nullptr;
        if (!c.loads) {
            EXPECT_TRUE(router->mSent.empty());
            checked.emplace(ObjectIds());
        }
        ASSERT_TRUE(checked.has_value());
        EXPECT_TRUE(*checked == before) << "the check changed the running battle";
    }
}

TEST_F(SaveRoundTripTest, AWorldFileWhoseDatestampChangedStopsAfterTheStartOfLoading)
{
    WriteWorld(0);
    StartSession();
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "m.kaz";
    ASSERT_TRUE(gGameApp.StartGame());
    JournalManager journal;
    ASSERT_TRUE(journal.SaveGame("battle"));

    ResetWorld();
    // The same mission under the same name, with 77 in place of the stamp 0 that the save expects.
    WriteWorld(77);
    RecordingRouter* router = StartSession();
    mLog.clear();
    ASSERT_TRUE(!journal.LoadGame("battle"));
    // Unlike a damaged file, which is refused before a message goes out, this one is found out
    // after these two, and the list must end there.
    EXPECT_EQ(router->Symbols(), (std::vector<int32_t>{GameSymbol::kLoadMission, GameSymbol::kStartLoad}));
    bool logged = false;
    for (const std::string& line : mLog)
        logged = logged || line.find("Mission datestamp (77) does not match expected value (0)") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(SaveRoundTripTest, AMissionScriptsTimerEndsTheBattleInTheLocalForcesDefeat)
{
    std::ifstream source(std::string(QUENDRIL_FIXTURES) + "/scripts/timer_defeat.txt");
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    WriteWorld(0, text);
    StartSession();
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.mWorldFileName = "m.kaz";
    ASSERT_TRUE(gGameApp.StartGame());
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    auto logged = [this](const std::string& part) {
        return std::any_of(mLog.begin(), mLog.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    // At most 40 frames of 100 ms, four seconds of game time. The loop ends early once the
    // script's timer has made force 2 the winner.
    for (int frame = 0; frame < 40 && rules.GetForceOutcome(2) != Force::kWon; ++frame) {
        platform::AdvanceClock(100);
        gGameApp.Tick();
    }
    EXPECT_TRUE(logged("Assert called in a script:\nthe timer expired\n"));
    EXPECT_EQ(rules.GetForceOutcome(2), Force::kWon);
    platform::AdvanceClock(100);
    gGameApp.Tick(); // the session step decides the battle
    EXPECT_EQ(rules.GetForceOutcome(rules.mLocalForce), Force::kLost);
}

} // namespace
