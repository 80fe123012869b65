// Each mission of the demo data set started as the direct start does it, in a copy of the set: the
// templates, placed platoons, vehicles, weapons, kits and mission scripts come up with the game's
// own readers, without an error line and without a file that failed to open; each map's pictures
// show its ground.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/Weapon.h"
#include "platform/Files.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/Objective.h"
#include "session/RulesEngine.h"
#include "session/ScriptEngine.h"
#include "tests/app/AppTestSupport.h"
#include "tests/tools/DemoDataSupport.h"
#include "tests/tools/MapPictureChecks.h"
#include "tools/ScriptAssembler.h"
#include "tools/WorldFileWriter.h"
#include "units/Unit.h"

namespace {

namespace fs = std::filesystem;

class MissionDataTest : public AppTest {};

struct MapCase {
    const char* world;
    const char* mission;
    int forces;
    bool scripted;
    // The base name of the map's pictures (<map>_map.bmp, <map>_strat.bmp) and what they show;
    // null where another mission of the map shows them.
    const char* map = nullptr;
    unsigned shows = mappictures::kNothing;
};

// The names a template gives: its weapons are weapon templates, its resource file exists in both
// seasons' forms.
void CheckTemplateNames(const ObjectManager& objects, const fs::path& base)
{
    for (int i = 0; i < objects.GetTemplateCount(); ++i) {
        const GameObject* object = objects.GetTemplate(i);
        ASSERT_NE(object, nullptr);
        SCOPED_TRACE(object->mTemplateName.GetText());
        const std::string resource = GameObject::NameFromField(object->mResourceName).GetText();
        if (object->HasKind(kKindVisibleObject) && !resource.empty() && resource != "failhere")
            for (const char* season : {"-Fall.rsc", "-Winter.rsc"})
                EXPECT_TRUE(fs::exists(base / (resource + season))) << resource << season;
        if (!object->HasKind(kKindActor))
            continue;
        const auto* vehicle = static_cast<const Actor*>(object);
        // Every vehicle is for sale in the network force set-up, to one side; but the strike
        // aircraft, which come only as a force's air strikes.
        EXPECT_EQ(vehicle->GetCost() > 0, !vehicle->HasKind(kKindFixedWing));
        EXPECT_TRUE(vehicle->GetFaction() == 1 || vehicle->GetFaction() == 2) << vehicle->GetFaction();
        int weapons = 0;
        for (const String& name : vehicle->mWeaponNames) {
            if (name.Length() == 0 || name == "''")
                continue;
            ++weapons;
            const GameObject* weapon = objects.FindTemplate(name);
            EXPECT_TRUE(weapon != nullptr && weapon->HasKind(kKindWeapon)) << name.GetText();
        }
        EXPECT_GT(weapons, 0);
    }
}

// Every force has platoons with vehicles; every vehicle has its kit and every weapon it names.
void CheckForces(const RulesEngine& rules, const ObjectManager& objects, int forces)
{
    ASSERT_EQ(rules.mForceCount, forces);
    for (int index = 1; index <= forces; ++index) {
        SCOPED_TRACE("force " + std::to_string(index));
        const Force* force = rules.GetForce(index);
        ASSERT_NE(force, nullptr);
        int manned = 0;
        for (int slot = 0; slot < force->GetPlatoonCount(); ++slot) {
            const Unit* platoon = objects.FindUnit(force->GetUnitAt(slot));
            ASSERT_NE(platoon, nullptr) << slot;
            EXPECT_EQ(platoon->mOwner, index);
            if (platoon->GetVehicleCount() == 0)
                continue;
            ++manned;
            EXPECT_EQ(platoon->CountLiveVehicles(), int(platoon->GetVehicleCount()));
            for (int v = 0; v < int(platoon->GetVehicleCount()); ++v) {
                const GameObject* object = platoon->GetVehicle(v);
                ASSERT_TRUE(object != nullptr && object->HasKind(kKindActor)) << slot << " " << v;
                const auto* vehicle = static_cast<const Actor*>(object);
                SCOPED_TRACE(vehicle->mTemplateName.GetText());
                EXPECT_EQ(vehicle->mOwner, index);
                EXPECT_NE(vehicle->mModel, nullptr);
                for (int w = 0; w < Actor::kWeaponSlots; ++w) {
                    const String& name = vehicle->mWeaponNames[size_t(w)];
                    if (name.Length() > 0 && name != "''")
                        EXPECT_NE(vehicle->GetWeapon(w), nullptr) << name.GetText();
                }
            }
        }
        EXPECT_GT(manned, 0);
    }
}

TEST_F(MissionDataTest, EveryMapComesUpWithItsForcesWeaponsKitsAndScript)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    ASSERT_TRUE(demodatatest::UseBenchMissions(mFolder.string(), error)) << error;
    fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    // Every world file the set holds is a case here.
    std::set<std::string> worlds;
    for (const demodata::WrittenFile& file : report.files)
        if (file.kind == demodata::FileKind::World)
            worlds.insert(fs::path(file.path).filename().string());
    const MapCase cases[] = {
        {"ridge.KAZ", "ridge.IDX", 2, true, "ridge"},
        {"pass.KAZ", "pass.IDX", 2, true, "pass"},
        {"ridge_cn.KAZ", "ridge_cn.IDX", 2, true},
        {"pass_cn.KAZ", "pass_cn.IDX", 2, true},
        {"skirmish.KAZ", "skirmish.IDX", 4, true, "skirmish",
         mappictures::kWater | mappictures::kRoads | mappictures::kWoods},
        {"bench.KAZ", "bench.IDX", 2, false},
        {"valley.KAZ", "valley.IDX", 2, true, "valley",
         mappictures::kWater | mappictures::kRoads | mappictures::kWoods},
        {"valley_cn.KAZ", "valley_cn.IDX", 2, true},
        {"valley_bench.KAZ", "valley_bench.IDX", 2, false},
        {"bench_10.KAZ", "bench_10.IDX", 2, false},
        {"bench_25.KAZ", "bench_25.IDX", 2, false},
        {"bench_50.KAZ", "bench_50.IDX", 2, false},
        {"bench_100.KAZ", "bench_100.IDX", 2, false},
        {"bench_200.KAZ", "bench_200.IDX", 2, false},
    };
    ASSERT_EQ(worlds.size(), std::size(cases));
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.world);
        EXPECT_EQ(worlds.count(c.world), 1u);
        ResetWorld();
        mLog.clear();
        platform::ClearOpenFailures();
        StartApp((std::string("window gogogo kazfile=") + c.mission).c_str());
        if (gGameApp.GetState() != GameApp::kStateGame)
            for (const std::string& line : mLog)
                ADD_FAILURE() << line;
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        ASSERT_NE(gGameApp.mBattle.mObjectManager, nullptr);
        ASSERT_NE(gGameApp.mBattle.mRulesEngine, nullptr);
        // A few ticks: the scripts' first events run.
        for (int i = 0; i < 10; ++i) {
            platform::AdvanceClock(20);
            gGameApp.Tick();
        }
        CheckTemplateNames(*gGameApp.mBattle.mObjectManager, mFolder);
        CheckForces(*gGameApp.mBattle.mRulesEngine, *gGameApp.mBattle.mObjectManager, c.forces);
        // Its maps, on the device (ValleyMapOnDemoDataTest draws the valley's in the software mode).
        if (c.map != nullptr)
            mappictures::CheckMaps(std::string(c.map) + "-device", (std::string(c.map) + "_map.bmp").c_str(),
                                   (std::string(c.map) + "_strat.bmp").c_str(), c.shows);
        ScriptEngine& scripts = gGameApp.mBattle.mArbiter->GetScriptEngine();
        EXPECT_EQ(scripts.GetProgramCount() > 0, c.scripted);
        EXPECT_EQ(scripts.GetEventEntry(ScriptEngine::MissionLoaded) >= 0, c.scripted);
        // Nobody has won or lost yet, and every side of a mission a player can choose has its
        // objectives to read on the briefing and in the battle.
        for (int index = 1; index <= c.forces; ++index) {
            EXPECT_EQ(gGameApp.mBattle.mRulesEngine->GetForceOutcome(index), 0) << index;
            if (c.scripted)
                EXPECT_FALSE(gGameApp.mBattle.mRulesEngine->GetObjectiveList(index).empty()) << "force " << index;
        }
        for (const std::string& line : mLog)
            if (demodatatest::IsErrorLine(line))
                ADD_FAILURE() << line;
        for (const std::string& name : platform::OpenFailures())
            EXPECT_EQ(name, "cdaudio");
    }
}

// Each side's objectives say what wins the mission, and a script's decision decides every side:
// when it decides the battle for a side (the others' platoons all destroyed, or the mission's time
// run out), that side has won and its objectives are the ones complete, and every other side has
// lost (a network battle ends only once every side has its outcome). The check that gives the
// player's side its outcome from the others' is off here, as the console's NoVictory sets it: the
// outcomes are the script's alone.
TEST_F(MissionDataTest, TheSideTheScriptDecidesForHasWonWithItsObjectivesCompleteAndEveryOtherHasLost)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    enum How { kPlatoonsGone, kTimeRunsOut };
    struct Case {
        const char* mission;
        int forces;
        int winner;
        How how;
    };
    // Longer than any mission's time limit.
    constexpr float kLongerThanEveryLimit = 3600.0f;
    for (const Case& c : {Case{"ridge.IDX", 2, 1, kPlatoonsGone}, Case{"ridge.IDX", 2, 2, kPlatoonsGone},
                          Case{"ridge.IDX", 2, 2, kTimeRunsOut}, Case{"pass.IDX", 2, 1, kPlatoonsGone},
                          Case{"pass.IDX", 2, 2, kPlatoonsGone}, Case{"pass.IDX", 2, 2, kTimeRunsOut},
                          Case{"valley.IDX", 2, 1, kPlatoonsGone}, Case{"valley.IDX", 2, 2, kPlatoonsGone},
                          Case{"valley.IDX", 2, 2, kTimeRunsOut}, Case{"skirmish.IDX", 4, 3, kPlatoonsGone}}) {
        SCOPED_TRACE(std::string(c.mission) + " won by force " + std::to_string(c.winner) +
                     (c.how == kPlatoonsGone ? ", the others' platoons gone" : ", the time run out"));
        ResetWorld();
        StartApp((std::string("window gogogo kazfile=") + c.mission).c_str());
        ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.mVictoryCheckDisabled = 1;
        if (c.how == kPlatoonsGone) {
            for (int index = 1; index <= c.forces; ++index)
                if (index != c.winner)
                    for (Actor* vehicle : demodatatest::ForceVehicles(index))
                        vehicle->SetProperty(ObjectSymbol::kDamage, MessageArg(uint32_t(1) << 30), MessageArg());
        } else {
            gGameApp.mBattle.mArbiter->GetScriptEngine().Tick(kLongerThanEveryLimit);
        }
        // The script looks every three seconds.
        for (int i = 0; i < 500 && rules.GetForceOutcome(c.winner) == 0; ++i) {
            platform::AdvanceClock(20);
            gGameApp.Tick();
        }
        ASSERT_EQ(rules.GetForceOutcome(c.winner), Force::kWon);
        for (int i = 0; i < 10; ++i) {
            platform::AdvanceClock(20);
            gGameApp.Tick();
        }
        for (int index = 1; index <= c.forces; ++index) {
            EXPECT_EQ(rules.GetForceOutcome(index), index == c.winner ? Force::kWon : Force::kLost) << index;
            const std::vector<Objective*>& objectives = rules.GetObjectiveList(index);
            ASSERT_FALSE(objectives.empty()) << index;
            for (const Objective* objective : objectives)
                EXPECT_EQ(objective->mComplete != 0, index == c.winner)
                    << "force " << index << ": " << objective->GetText().GetText();
        }
    }
}

// The ridge mission with a script of its own: its MissionLoaded program, which runs while the
// mission's objects are read, sends the computer's second platoon to a marker west of it.
TEST_F(MissionDataTest, AMissionLoadedProgramSendsAComputerPlatoonToAMarkerAndItArrives)
{
    demodata::Report report;
    std::string error;
    ASSERT_TRUE(demodatatest::MakeSet(mFolder.string(), report, error)) << error;
    fs::remove(mFolder / "tollamer.rsf"); // the set names its own screen files
    fs::path world;
    for (const demodata::WrittenFile& file : report.files)
        if (file.kind == demodata::FileKind::World && fs::path(file.path).filename() == "ridge.KAZ")
            world = mFolder / file.path;
    ASSERT_FALSE(world.empty());

    const fs::path maps = fs::path(QUENDRIL_FIXTURES) / ".." / ".." / "data" / "maps";
    const auto read = [&maps](const std::string& name, std::string& text) {
        std::ifstream in(maps / name, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return bool(in) || in.eof();
    };
    std::string source;
    ASSERT_TRUE(read("ridge.txt", source));
    std::string expanded;
    ASSERT_TRUE(WorldFileWriter::ExpandIncludes(source, read, expanded, error)) << error;
    // 300 east of the platoon, away from the other side.
    expanded += "place KeyRadius id 4 at 3150 980 radius 60 name Rally\n";
    WorldFileContents contents;
    ASSERT_TRUE(WorldFileWriter::ParseSource(expanded, contents, error)) << error;
    // Every platoon holds its fire (rules of engagement 3), so that no loss cuts the way short.
    std::string script = "group\nprogram MissionLoaded\n";
    for (int platoon : {11, 12, 13, 21, 22})
        script += "  PushInt " + std::to_string(platoon) + "\n  PushInt 3\n  CallAction Set ROE\n";
    script += "  PushInt 22\n  PushInt 4\n  PushFloat -1\n  CallAction MoveLocation\n";
    ASSERT_TRUE(scriptassembler::Assemble(script, contents.mScriptLayer, error)) << error;
    ASSERT_TRUE(WorldFileWriter::WriteFile(world.string(), WorldFileWriter::Write(contents)));

    mLog.clear();
    demodatatest::StartAlike();
    StartApp("window gogogo kazfile=ridge.IDX");
    ASSERT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    const Force* computer = gGameApp.mBattle.mRulesEngine->GetForce(2);
    ASSERT_TRUE(computer != nullptr && computer->mComputerControlled != 0);
    const Unit* platoon = gGameApp.mBattle.mObjectManager->FindUnit(22);
    ASSERT_NE(platoon, nullptr);
    ASSERT_EQ(platoon->mOwner, 2);
    const GameObject* marker = gGameApp.mBattle.mObjectManager->FindObject(4);
    ASSERT_NE(marker, nullptr);
    const auto distance = [&] {
        return std::hypot(platoon->mPosition.x - marker->mPosition.x, platoon->mPosition.y - marker->mPosition.y);
    };
    const float start = distance();
    ASSERT_GT(start, 250.0f);
    // The move starts with the battle; 300 units at the tanks' speed take well under a minute.
    EXPECT_EQ(platoon->GetCurrentOrderType(), 13) << "the platoon has no order at the battle's start";
    // Once there, the computer's platoon waits where it is (a roam about its place).
    for (int i = 0; i < 2400 && platoon->GetCurrentOrderType() == 13; ++i) {
        platform::AdvanceClock(50);
        gGameApp.Tick();
    }
    EXPECT_NE(platoon->GetCurrentOrderType(), 13) << "the move did not finish";
    EXPECT_EQ(platoon->CountLiveVehicles(), 2);
    EXPECT_LT(distance(), 60.0f) << "not inside the marker's circle; from " << start;
    for (const std::string& line : mLog)
        if (demodatatest::IsErrorLine(line))
            ADD_FAILURE() << line;
}

} // namespace
