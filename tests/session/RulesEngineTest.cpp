/*
 * Checks how the rules engine decides outcomes, hands out sides, loads missions, draws quotes,
 * tracks objectives and writes and reads its part of a saved game. A test builds forces through
 * Rules(), acts on them and then looks at the engine's fields, at the messages kept by mRouter or
 * at the lines in mLog. Setup has a fixed order: the game type comes first because setting it
 * clears the session, then the force count, then the forces and their teams. The saved bytes are
 * compared with strings that the fixture puts together field by field, so a change of the format
 * has to be made in both places.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/BinaryStream.h"
#include "core/Random.h"
#include "objects/BattleRules.h"
#include "objects/ForceState.h"
#include "platform/Time.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/ForceStructureRecord.h"
#include "session/RulesEngine.h"
#include "sound/WaveFile.h"
#include "tests/session/SessionWorld.h"
#include "tests/support/SavedRecordChecks.h"
#include "tools/MissionFileWriter.h"
#include "battle/RunningBattle.h"

namespace {

// Adds to the session world a standard pair of forces and small builders for the saved format,
// which the tests join into the bytes they expect.
class RulesEngineTest : public SessionWorld {
protected:
    // A single-player mission with forces 1 (local, faction 1) and 2 (faction 2).
    void SinglePlayerPair()
    {
        // Setting the game type drops the forces of the session before. That is why this helper
        // can be called again in a loop or in the middle of a test to start over.
        Rules().SetGameType(RulesEngine::kSinglePlayer, false);
        Rules().SetForceCount(2);
        Rules().CreateForce(1, 1, "Force", false);
        Rules().CreateForce(2, 2, "Force", true);
        // Teams are set after the forces are made, since SetForceTeam on a missing force only logs
        // and changes nothing.
        Rules().SetForceTeam(1, 1);
        Rules().SetForceTeam(2, 2);
    }

    static std::string Bytes(std::initializer_list<int> values)
    {
        // The bytes are appended one at a time, so zeros are kept. A string made from a C literal
        // would end at the first of them.
        std::string bytes;
        for (int value : values)
            bytes.push_back(char(value));
        return bytes;
    }
    static std::string Word(uint32_t value)
    {
        // The word goes through the engine's own stream writer, so its byte order always agrees
        // with that of the section.
        std::ostringstream out;
        BinaryStream::WriteU32(out, value);
        return out.str();
    }
    static std::string Text(const char* text)
    {
        // The length includes the closing zero, which is written too. "Force" takes 4 + 6 = 10
        // bytes, and an empty text still takes 4 + 1 = 5.
        return Word(uint32_t(std::strlen(text) + 1)) + std::string(text, std::strlen(text) + 1);
    }
    // A force record as the section holds it.
    static std::string ForceBytes(const char* name, int32_t index, int32_t team, int32_t outcome, uint32_t unit,
                                  uint32_t timerBits = 0)
    {
        // A record is its name and five words, so that of "Force" has 10 + 20 = 30 bytes. The
        // timer is given as the raw bits of a float, which lets the test state it exactly.
        return Text(name) + Word(uint32_t(index)) + Word(uint32_t(team)) + Word(uint32_t(outcome)) + Word(unit) +
               Word(timerBits);
    }
    // A cleared force-structure record.
    static std::string EmptyStructure()
    {
        // A row is two words and five members of a word and an empty text: 8 + 5 * 9 = 53 bytes. A
        // block is 16 rows and two words, 856 bytes, and the five blocks make 4280.
        std::string row = Word(0) + Word(0);
        for (int member = 0; member < 5; ++member)
            row += Word(0xFFFFFFFFu) + Text("");
        std::string block;
        for (int i = 0; i < 16; ++i)
            block += row;
        block += Word(0) + Word(0);
        return block + block + block + block + block;
    }
    std::string Section() const
    {
        std::ostringstream out;
        // A failed write is reported but the bytes written so far are still returned, so the
        // caller's own comparison runs as well.
        EXPECT_TRUE(gTestGame.mBattle.mRulesEngine->WriteBinary(out));
        return out.str();
    }
};

TEST_F(RulesEngineTest, TheLocalForceLosesOnceTheOtherHasWon)
{
    struct Case {
        const char* name;
        int32_t other;
        bool victoryCheckDisabled;
        int32_t local;
        uint8_t allDecided;
    };
    // Outcome 1 is won, 2 is lost and 0 is undecided. The local force gets the opposite of its
    // only rival's result, and with the checks off it stays at 0 even though the rival has won.
    const Case cases[] = {
        {"the other won", 1, false, 2, 1},
        {"the other lost", 2, false, 1, 1},
        {"undecided", 0, false, 0, 0},
        {"checks off", 1, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pair is built anew for each case, because an outcome left from the last one would
        // count as already decided.
        SinglePlayerPair();
        Rules().mVictoryCheckDisabled = c.victoryCheckDisabled ? 1 : 0;
        // The outcome arrives as a message to the force, the way the game delivers it, and is not
        // written into the field.
        Rules().GetForce(2)->HandleMessage(ForceSymbol::kOutcome, MessageArg(c.other), MessageArg());
        Rules().UpdateOutcome();
        EXPECT_EQ(Rules().GetForceOutcome(1), c.local);
        EXPECT_EQ(Rules().mAllDecided, c.allDecided);
    }
    // A mission of the local force alone is decided by nobody.
    Rules().SetGameType(RulesEngine::kSinglePlayer, false);
    Rules().SetForceCount(1);
    Rules().CreateForce(1, 1, "Force", false);
    Rules().UpdateOutcome();
    EXPECT_EQ(Rules().GetForceOutcome(1), 0);
    EXPECT_FALSE(Rules().IsAllDecided());
}

TEST_F(RulesEngineTest, WithTwoEnemiesThePlayerWinsOnlyWhenBothLost)
{
    struct Case {
        const char* name;
        int32_t second;
        int32_t third;
        int32_t local;
        uint8_t allDecided;
    };
    // Nothing is decided until both enemies have an outcome: 0 and 1 leave the local force at 0
    // although one enemy has already won. Once both are decided, a single winner among them makes
    // the player lose, so only 2 and 2 give a win.
    const Case cases[] = {
        {"won, then lost", 1, 2, 2, 1}, {"lost, then won", 2, 1, 2, 1},       {"both won", 1, 1, 2, 1},
        {"both lost", 2, 2, 1, 1},      {"lost, then undecided", 2, 0, 0, 0}, {"undecided, then won", 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rules().SetGameType(RulesEngine::kSinglePlayer, false);
        Rules().SetForceCount(3);
        Rules().CreateForce(1, 1, "Force", false);
        Rules().CreateForce(2, 2, "Force", true);
        Rules().CreateForce(3, 2, "Force", true);
        Rules().GetForce(2)->HandleMessage(ForceSymbol::kOutcome, MessageArg(c.second), MessageArg());
        Rules().GetForce(3)->HandleMessage(ForceSymbol::kOutcome, MessageArg(c.third), MessageArg());
        Rules().UpdateOutcome();
        EXPECT_EQ(Rules().GetForceOutcome(1), c.local);
        EXPECT_EQ(Rules().mAllDecided, c.allDecided);
    }
}

TEST_F(RulesEngineTest, CompletedObjectivesWinTheirForceAndThenDecideTheLocalOne)
{
    SinglePlayerPair();
    // Both objectives belong to force 2, the rival, so completing them has to end in a loss for
    // the local force 1.
    ASSERT_TRUE(Rules().AddObjective("Take", 2, 10));
    ASSERT_TRUE(Rules().AddObjective("Hold", 2, 11));
    Rules().SetObjectiveStatus(10, true);
    Rules().UpdateOutcome();
    // One of the two objectives is still open, so no outcome may be sent yet.
    EXPECT_EQ(mRouter->Count(ForceSymbol::kOutcome), 0);
    Rules().SetObjectiveStatus(11, true);
    // Now both are complete, but the disabled check holds the message back. The completion is not
    // lost, as the next update with the check on sends it.
    Rules().mVictoryCheckDisabled = 1;
    Rules().UpdateOutcome();
    EXPECT_EQ(mRouter->Count(ForceSymbol::kOutcome), 0);
    Rules().mVictoryCheckDisabled = 0;
    Rules().UpdateOutcome();
    ASSERT_EQ(mRouter->Count(ForceSymbol::kOutcome), 1);
    // The message is addressed to force 2 and carries 1, a win.
    EXPECT_EQ(mRouter->mSent.back().mTarget.GetInt(), 2);
    EXPECT_EQ(mRouter->mSent.back().mArg1.GetInt(), 1);
    EXPECT_EQ(Rules().GetForceOutcome(2), 1);
    // The update that sends the win does not yet judge the local force. It takes the next update,
    // which finds force 2 decided, to give force 1 its loss.
    EXPECT_EQ(Rules().GetForceOutcome(1), 0);
    Rules().UpdateOutcome();
    EXPECT_EQ(Rules().GetForceOutcome(1), 2);
    EXPECT_TRUE(Rules().IsAllDecided());
}

TEST_F(RulesEngineTest, ANetworkGameIsDecidedWhenEveryForceHasAnOutcome)
{
    Rules().SetGameType(RulesEngine::kMultiplayer, true);
    Rules().SetForceCount(2);
    Rules().CreateForce(1, 1, "Force", false);
    Rules().CreateForce(2, 2, "Force", false);
    // The outcomes are written directly because in a network game the update does not work out one
    // force's result from the other's.
    Rules().GetForce(1)->mOutcome = 2;
    Rules().UpdateOutcome();
    EXPECT_FALSE(Rules().IsAllDecided());
    EXPECT_EQ(Rules().GetForceOutcome(2), 0); // nobody decides for a network force
    Rules().GetForce(2)->mOutcome = 1;
    Rules().UpdateOutcome();
    EXPECT_TRUE(Rules().IsAllDecided());
}

TEST_F(RulesEngineTest, GameTypeSetsTheMachineAndClearsTheSession)
{
    struct Case {
        int32_t type;
        bool server;
        int8_t networkId;
        int32_t localForce;
        uint8_t serverFlag;
    };
    gTestGame.mSettings->mGameName = "Host game";
    gTestGame.mSettings->mPassword = "Secret";
    // Type 1 ignores the server argument: its flag stays 0 and force 1 becomes the local one. For
    // type 2 the argument chooses between network id 0 with the flag set and id -3 without it.
    // Type 0 has no local force and reads -6, the id written beforehand.
    for (const Case& c :
         {Case{1, true, -6, 1, 0}, Case{2, true, 0, -1, 1}, Case{2, false, -3, -1, 0}, Case{0, true, -6, -1, 0}}) {
        SCOPED_TRACE(c.type);
        // Every field checked below is first given another value, so that a cleared one is the
        // work of SetGameType and not a leftover.
        Rules().mLocalForce = -1;
        Rules().mLocalNetworkId = -6;
        Rules().SetForceCount(2);
        Rules().AddPlayer(1, "Ann");
        Rules().mSideMachines[2] = 1;
        Rules().mForcePercentages[2] = 50;
        Rules().mAllDecided = 1;
        Rules().SetGameType(c.type, c.server);
        EXPECT_EQ(Rules().mLocalNetworkId, c.networkId);
        EXPECT_EQ(Rules().mLocalForce, c.localForce);
        EXPECT_EQ(Rules().mIsServer, c.serverFlag);
        EXPECT_EQ(Rules().GetForce(0), nullptr);
        EXPECT_EQ(Rules().GetPlayer(1), nullptr);
        EXPECT_EQ(Rules().mPlayerCount, 0);
        EXPECT_EQ(Rules().GetSideMachine(2), RulesEngine::kNoMachine);
        EXPECT_EQ(Rules().mForcePercentages[2], 100);
        EXPECT_EQ(Rules().mAllDecided, 0);
    }
    // These were only written to the settings, so the engine must have copied them when the game
    // type was set.
    EXPECT_EQ(Rules().mGameName, "Host game");
    EXPECT_EQ(Rules().mPassword, "Secret");
}

// The objects, vehicles and platoons see the running rules through their base: the same forces,
// teams and factions, and where the rules run.
TEST_F(RulesEngineTest, TheLowerFoldersReadTheRunningRulesThroughTheirBase)
{
    SinglePlayerPair();
    // Team 3 differs from both the index and the faction of force 2, so an answer that mixed up
    // the three would be noticed.
    Rules().SetForceTeam(2, 3);
    const BattleRules* seen = GameBattleRules();
    ASSERT_EQ(seen, static_cast<const BattleRules*>(&Rules()));
    // Forces -1 to 5: the neutral force keeps team 4, slots without a force answer 0.
    const int32_t teams[] = {0, 4, 1, 3, 0, 0, 0};
    // The table starts at index -1, hence the shift by one: force 2 is looked up at teams[3],
    // which is 3. Both ends lie outside the slots and have to answer null and 0, not read beyond
    // them.
    for (int index = -1; index <= RulesEngine::kForceCount; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(seen->GetForce(index), static_cast<ForceState*>(Rules().GetForce(index)));
        EXPECT_EQ(seen->GetForceTeam(index), teams[index + 1]);
    }
    struct LocalCase {
        int32_t localForce;
        int32_t team;
        int32_t faction;
    };
    // A local force of -1, 3 or 5 names no existing force and answers 0 for both. Force 0 is the
    // neutral one, with team 4 and faction 0.
    for (const LocalCase& c : {LocalCase{-1, 0, 0}, LocalCase{0, 4, 0}, LocalCase{1, 1, 1}, LocalCase{2, 3, 2},
                               LocalCase{3, 0, 0}, LocalCase{5, 0, 0}}) {
        SCOPED_TRACE(c.localForce);
        Rules().mLocalForce = c.localForce;
        EXPECT_EQ(seen->GetLocalTeam(), c.team);
        EXPECT_EQ(seen->GetLocalFaction(), c.faction);
    }
    struct GameCase {
        int32_t type;
        bool server;
        bool here;
    };
    for (const GameCase& c :
         {GameCase{RulesEngine::kSinglePlayer, false, true}, GameCase{RulesEngine::kMultiplayer, true, true},
          GameCase{RulesEngine::kMultiplayer, false, false}, GameCase{RulesEngine::kNoGame, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.server);
        // This drops the forces used above, so these cases have to come last. The rules run here
        // in a single-player game and on a server, but not on a client or without a game.
        Rules().SetGameType(c.type, c.server);
        EXPECT_EQ(seen->RunsRulesHere(), c.here);
        EXPECT_EQ(seen->IsMultiplayer(), c.type == RulesEngine::kMultiplayer);
    }
    // Moving the engine out leaves the battle's pointer null without destroying the engine. It has
    // to go back afterwards, because the fixture goes on using it.
    std::unique_ptr<RulesEngine> running = std::move(gTestGame.mBattle.mRulesEngine);
    EXPECT_EQ(GameBattleRules(), nullptr);
    gTestGame.mBattle.mRulesEngine = std::move(running);
}

TEST_F(RulesEngineTest, ASideTakenByAMachineIsFreedFirst)
{
    Rules().SetGameType(RulesEngine::kMultiplayer, false);
    // This makes network id 1 the local machine, so giving a side to id 1 also sets the local
    // force.
    Rules().mLocalNetworkId = 1;
    Rules().AssignSide(3, 1);
    EXPECT_EQ(Rules().mLocalForce, 3);
    Rules().AssignSide(3, 2);
    EXPECT_EQ(Rules().mLocalForce, -1); // the side went to another machine
    // A machine holds one side at a time. Machine 2 had side 3, so taking side 2 frees side 3
    // without a separate call.
    Rules().AssignSide(2, 2);
    EXPECT_EQ(Rules().GetSideMachine(3), RulesEngine::kNoMachine);
    EXPECT_EQ(Rules().GetSideMachine(2), 2);
    // Two sides are freed in a row because "no machine" must not be treated as a machine that can
    // hold only one side. If it were, the second call would look for its earlier side and could
    // free a wrong one.
    Rules().AssignSide(4, RulesEngine::kNoMachine);
    Rules().AssignSide(1, RulesEngine::kNoMachine); // freeing never frees another side
    EXPECT_EQ(Rules().GetSideMachine(2), 2);
    Rules().AddPlayer(2, "Bo");
    // Removing the player also has to free the side, or it would stay with a machine that has
    // left.
    Rules().RemovePlayer(2);
    EXPECT_EQ(Rules().GetSideMachine(2), RulesEngine::kNoMachine);
    EXPECT_EQ(Rules().mPlayerCount, 0);
}

TEST_F(RulesEngineTest, IndicesOutsideTheirRangesOnlyLog)
{
    Rules().SetGameType(RulesEngine::kMultiplayer, true);
    // With a count of 1, force 3 is an index within the range whose force does not exist. That is
    // the case "team of a missing force" below.
    Rules().SetForceCount(1);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* logged;
    };
    const Case cases[] = {
        {"side 0", [this] { Rules().AssignSide(0, 1); }, "AssignSide: side 0"},
        {"side 5", [this] { Rules().AssignSide(5, 1); }, "AssignSide: side 5"},
        {"network id 4", [this] { Rules().AssignSide(1, 4); }, "AssignSide: network id 4"},
        {"network id -1", [this] { Rules().AssignSide(1, -1); }, "AssignSide: network id -1"},
        {"player 4", [this] { Rules().AddPlayer(4, "X"); }, "AddPlayer: network id 4"},
        {"player -1", [this] { Rules().AddPlayer(-1, "X"); }, "AddPlayer: network id -1"},
        {"remove 4", [this] { Rules().RemovePlayer(4); }, "RemovePlayer: network id 4"},
        {"team of 5", [this] { Rules().SetForceTeam(5, 1); }, "SetForceTeam: force 5"},
        {"team of a missing force", [this] { Rules().SetForceTeam(3, 1); }, "SetForceTeam: force 3"},
        {"force 5", [this] { Rules().CreateForce(5, 1, "X", false); }, "CreateForce: force 5"},
        {"force -1", [this] { Rules().CreateForce(-1, 1, "X", false); }, "CreateForce: force -1"},
        {"side record 0", [this] { EXPECT_EQ(Rules().GetSideRecord(0), nullptr); }, "GetSideRecord: side 0"},
        {"side record 5", [this] { EXPECT_EQ(Rules().GetSideRecord(5), nullptr); }, "GetSideRecord: side 5"},
        {"force count 5", [this] { Rules().SetForceCount(5); }, "SetForceCount: count 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied for each case, as a line from an earlier one could otherwise satisfy
        // the check.
        mLog.clear();
        c.call();
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_TRUE(Logged("out of range"));
    }
    // None of the refused calls may have changed anything: no players, no sides taken and the old
    // force count.
    EXPECT_EQ(Rules().mPlayerCount, 0);
    for (int side = 1; side <= 4; ++side)
        EXPECT_EQ(Rules().GetSideMachine(side), RulesEngine::kNoMachine);
    EXPECT_EQ(Rules().mForceCount, 1);
    // The ends of the ranges still work: index 0 is the neutral force and side 4 is the last side.
    EXPECT_NE(Rules().GetForce(0), nullptr);
    EXPECT_NE(Rules().GetSideRecord(4), nullptr);
}

TEST_F(RulesEngineTest, ASectionWithoutAMissionStartsWithZeroThenTheDecision)
{
    SinglePlayerPair();
    Rules().mAllDecided = 1;
    const std::string section = Section();
    // This must hold before the two bytes are indexed, so that a section that is too short ends
    // the test here.
    ASSERT_GE(section.size(), 2u);
    EXPECT_EQ(section[0], 0);
    EXPECT_EQ(section[1], 1);
}

TEST_F(RulesEngineTest, TheSectionBytesOfTwoForcesAndTwoObjectives)
{
    SinglePlayerPair();
    // The platoon's id is taken from the object itself when the expected bytes are built, so the
    // test does not depend on which id it was given.
    Unit* platoon = AddPlatoon(1, 1);
    Rules().GetForce(1)->SetPlayerUnit(platoon);
    Rules().GetForce(2)->mOutcome = 1;
    // As a float, 2.0 has the bits 0x40000000, which is the timer word expected in the record of
    // force 2.
    Rules().GetForce(2)->mReselectTimer = 2.0f;
    // The objectives are added with id 9 before id 4. The section holds their states in order of
    // id, so the expected bytes are 0 for the open objective 4 and then 1 for the completed 9.
    ASSERT_TRUE(Rules().AddObjective("B", 1, 9));
    ASSERT_TRUE(Rules().AddObjective("A", 2, 4));
    Rules().SetObjectiveStatus(9, true);
    Rules().mVictoryCheckDisabled = 1;
    const std::string expected =
        Bytes({0, 0, 1}) + ForceBytes("Neutral", 0, 4, 0, 0xFFFFFFFFu) + ForceBytes("Force", 1, 1, 0, platoon->mId) +
        ForceBytes("Force", 2, 2, 1, 0xFFFFFFFFu, 0x40000000u) + Bytes({0, 1}) + EmptyStructure() + Bytes({1});
    EXPECT_EQ(Section(), expected);
}

TEST_F(RulesEngineTest, TheSectionReadsBackOrNotAtAll)
{
    SinglePlayerPair();
    Rules().AddObjective("A", 1, 1);
    Rules().AddObjective("B", 2, 2);
    Rules().SetObjectiveStatus(2, true);
    Rules().GetForce(2)->mOutcome = 2;
    Rules().mAllDecided = 1;
    Rules().mFlag = 0;
    const std::string saved = Section();

    // The engine starts over with the same forces and objectives but with the opposite flag and no
    // outcomes, so whatever is read in can be seen.
    SinglePlayerPair();
    Rules().mFlag = 1;
    Rules().AddObjective("A", 1, 1);
    Rules().AddObjective("B", 2, 2);
    // Cut anywhere: refused, and nothing changed.
    for (size_t cut = 0; cut < saved.size(); cut += cut < 300 ? 1 : 97) {
        // Each length below 300 is tried, which covers the 97 bytes of the leading flags, three
        // forces and two objectives and the start of the structure. The long, repetitive rest is
        // sampled every 97 bytes to keep the test short.
        std::istringstream in(saved.substr(0, cut));
        ASSERT_FALSE(Rules().ReadBinary(in)) << cut;
        // The outcome and the flag lie early in the section, so a reader that stored values as it
        // went would already have changed them when the data ran out.
        ASSERT_EQ(Rules().GetForceOutcome(2), 0) << cut;
        ASSERT_EQ(Rules().mFlag, 1) << cut;
    }
    std::istringstream in(saved);
    ASSERT_TRUE(Rules().ReadBinary(in));
    EXPECT_EQ(Rules().GetForceOutcome(2), 2);
    EXPECT_EQ(Rules().mAllDecided, 1);
    EXPECT_EQ(Rules().mFlag, 0);
    EXPECT_FALSE(Rules().GetObjective(1)->IsComplete());
    EXPECT_TRUE(Rules().GetObjective(2)->IsComplete());
    // Writing again has to give the same bytes, which also covers fields that are not checked one
    // by one.
    EXPECT_EQ(Section(), saved);

    // A record that names a force other than the one it is read for is refused.
    std::string foreign = saved;
    // The sum skips the 3 leading bytes, the neutral record of 32, the record of force 1 with 30
    // and the name of force 2 with 10. It gives 75, the low byte of the index of force 2.
    const size_t force2Index = 3 + (4 + 8 + 20) + (4 + 6 + 20) + (4 + 6);
    // This stops the test if the layout has moved, before some other byte is changed by mistake.
    ASSERT_EQ(foreign[force2Index], 2);
    foreign[force2Index] = 5;
    std::istringstream other(foreign);
    EXPECT_FALSE(Rules().ReadBinary(other));
    EXPECT_TRUE(Logged("saved record of index 5"));
}

// The saved game's binary records of the session, each read into one holding other values: a
// force (of the same index), the force structure, the arbiter's section (the same scripts, with
// the other fire flag: its script state is read in place) and a rules section of an engine
// without forces or objectives. Each is taken whole, or, cut short, not at all.
TEST_F(RulesEngineTest, EverySessionRecordIsTakenWholeOrNotAtAll)
{
    using testsupport::Saved;
    const testsupport::SavedRecordRow rows[] = {
        {"force",
         [](bool filled) {
             // The index is 2 in both, since a force refuses a record of another index. The name
             // and the last argument differ, so the reading has to replace them.
             auto force = std::make_unique<Force>(filled ? "Force" : "Other", 2, !filled);
             if (filled) {
                 force->mTeam = 3;
                 force->mOutcome = Force::kLost;
                 force->mPlayerUnit = 1234;
                 force->mReselectTimer = 2.5f;
             }
             return Saved(std::move(force));
         }},
        {"force structure",
         [](bool filled) {
             auto structure = std::make_unique<ForceStructureRecord>();
             if (filled) {
                 ForceStructureRecord::Block& block = structure->GetBlock(1);
                 block.mInitialVehicles = 5;
                 block.mLiveVehicles = 3;
                 block.mRows[2].mValue = 4;
                 block.mRows[2].mPlatoonId = 77;
                 block.mRows[2].mCategories[0] = 2;
                 block.mRows[2].mNames[0] = "Tank";
                 // This is the last name of the last row in the last of the five blocks, so a
                 // reader that stops short of the end would lose it.
                 structure->GetBlock(4).mRows[15].mNames[4] = "Scout";
             }
             return Saved(std::move(structure));
         }},
        {"arbiter",
         [](bool filled) {
             // The globals' types as a script layer: int, text, float; no programs.
             const char layer[] = {3, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
             auto arbiter = std::make_unique<Arbiter>();
             // The length is passed because the array is full of zero bytes, and the first would
             // end a C string. All 24 bytes are needed: the count 3, the types 1, 3 and 2, and two
             // zero words.
             std::istringstream in(std::string(layer, sizeof layer));
             EXPECT_TRUE(arbiter->GetScriptEngine().Load(in, -1));
             arbiter->mFireEnabled = filled ? 0 : 1;
             return Saved(std::move(arbiter));
         }},
        {"rules",
         [](bool filled) {
             auto rules = std::make_unique<RulesEngine>();
             if (filled) {
                 rules->mAllDecided = 1;
                 rules->mFlag = 0;
                 rules->mVictoryCheckDisabled = 1;
                 rules->GetForceStructureRecord()->GetBlock(0).mInitialVehicles = 4;
             }
             return Saved(std::move(rules));
         }},
    };
    for (const testsupport::SavedRecordRow& row : rows)
        testsupport::CheckSavedRecord(row);
}

TEST_F(RulesEngineTest, ASavedMissionNameMustEndInTimeAndBeAKnownBareName)
{
    // A name counts as known once its file lies in the scenarios folder. The case "known" spells
    // it in capitals, so the comparison has to ignore case.
    WriteFile(mFolder / "scenarios" / "m.kaz", "world");
    // Everything after the name is the same valid rest in the cases that have one, so only the
    // name can be the reason for a refusal.
    const std::string rest = Bytes({0, 1}) + EmptyStructure() + Bytes({0});
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
    };
    // The leading 1 announces a name. With its closing zero, 1023 letters just fit into 1024
    // bytes, and that name is refused only for not being on the list. With 1024 letters the zero
    // comes one byte too late, and the name is refused for its length.
    const Case cases[] = {
        {"known", Bytes({1}) + "M.KAZ" + Bytes({0}) + rest, true},
        {"longest name", Bytes({1}) + std::string(1023, 'a') + Bytes({0}) + rest, false},
        {"no end within 1024", Bytes({1}) + std::string(1024, 'a') + Bytes({0}) + rest, false},
        {"no end at all", Bytes({1}) + std::string(40, 'a'), false},
        {"a path", Bytes({1}) + "..\\m.kaz" + Bytes({0}) + rest, false},
        {"not on the list", Bytes({1}) + "x.kaz" + Bytes({0}) + rest, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker is set anew for each case to show that a refused section leaves the old name
        // in place. An accepted one keeps the spelling of the section, not that of the file.
        Rules().mWorldFileName = "before";
        std::istringstream in(c.bytes);
        EXPECT_EQ(Rules().ReadBinary(in), c.read);
        EXPECT_EQ(Rules().mWorldFileName, c.read ? "M.KAZ" : "before");
    }
    EXPECT_TRUE(Logged("the mission name is too long"));
    // The log doubles the backslash. The pattern in the source has four of them, which stand for
    // the two that appear in the line.
    EXPECT_TRUE(Logged("Refused mission name \"..\\\\m.kaz\""));
}

TEST_F(RulesEngineTest, ThePasswordStaysOutOfTheSectionAndTheLog)
{
    gTestGame.mSettings->mPassword = "Hunter2pass";
    Rules().SetGameType(RulesEngine::kMultiplayer, true);
    Rules().SetForceCount(1);
    // The password has to be in the engine at this point, or its absence from the section and the
    // log would prove nothing.
    ASSERT_EQ(Rules().mPassword, "Hunter2pass");
    EXPECT_EQ(Section().find("Hunter2pass"), std::string::npos);
    for (const std::string& line : mLog)
        EXPECT_EQ(line.find("Hunter2pass"), std::string::npos) << line;
}

TEST_F(RulesEngineTest, AQuoteIsDrawnFromThoseTheFileHolds)
{
    gTestGame.mBattle.mRandom = std::make_unique<LaggedFibonacciRandom>(1234u);
    struct Case {
        const char* name;
        const char* file;
        int announced; // the draw among these; 0: no draw
        std::vector<const char*> quotes;
        const char* logged;
    };
    // In "fewer than announced" the draw covers 0 to 4, but only three quotes follow. A draw of 3
    // or 4 is held at the last one, "c". A count that is not a number reads as 0 and is refused
    // like one.
    const Case cases[] = {
        {"one", "1 \"First words\" Ann", 1, {"First words"}, nullptr},
        {"fewer than announced", "5 a A b B c C", 5, {"a", "b", "c"}, nullptr},
        {"none announced", "0 a A", 0, {}, "announces 0 quotes"},
        {"negative", "-3 a A", 0, {}, "announces -3 quotes"},
        {"no number", "many a A", 0, {}, "announces 0 quotes"},
        {"empty", "", 0, {}, "no quote count"},
        {"an author missing", "1 lonely", 0, {}, "a quote without its author in quotes.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.clear();
        Rules().mQuoteText = "previous";
        Rules().mQuoteAttribution = "someone";
        // The prediction is drawn from a copy, so the battle's generator stays where it was and
        // makes the same draw when the quotes are read.
        LaggedFibonacciRandom next = *gTestGame.mBattle.mRandom;
        const int draw = c.announced > 0 ? next.RangeInt(0, c.announced - 1) : 0;
        std::istringstream in(c.file);
        Rules().ReadScreenQuotes(in, "quotes.txt");
        if (c.quotes.empty()) {
            // A refused file leaves both the text and its author as they were, so a quote is never
            // shown with another one's author.
            EXPECT_EQ(Rules().mQuoteText, "previous");
            EXPECT_EQ(Rules().mQuoteAttribution, "someone");
        } else {
            EXPECT_EQ(Rules().mQuoteText, c.quotes[std::min(size_t(draw), c.quotes.size() - 1)]);
        }
        if (c.logged != nullptr)
            EXPECT_TRUE(Logged(c.logged));
    }
    // The file itself, in the data folder; without one nothing changes.
    Rules().PickScreenQuote();
    // The text is still the marker of the last case above, which was refused as well.
    EXPECT_EQ(Rules().mQuoteText, "previous");
    WriteFile(mFolder / "ScreenQuotes.txt", "1 Words Author\n");
    Rules().PickScreenQuote();
    EXPECT_EQ(Rules().mQuoteText, "Words");
    EXPECT_EQ(Rules().mQuoteAttribution, "Author");
    // The generator was made for this test alone, so it is dropped again.
    gTestGame.mBattle.mRandom.reset();
}

TEST_F(RulesEngineTest, MissionsLoadOnlyByKnownBareNames)
{
    WriteFile(mFolder / "scenarios" / "hills.kaz", "world");
    Rules().SetGameType(RulesEngine::kMultiplayer, true);
    // These two values serve as markers. A refused name has to leave them alone, while a mission
    // that loads resets them, as the end of the test checks.
    Rules().mSideMachines[2] = 1;
    Rules().mForcePercentages[2] = 50;
    for (const char* name : {"../hills.kaz", "scenarios\\hills.kaz", "c:hills.kaz", "other.kaz", ""}) {
        EXPECT_FALSE(Rules().LoadMission(name)) << name;
        EXPECT_EQ(Rules().GetSideMachine(2), 1) << name;
    }
    ASSERT_TRUE(Rules().LoadMission("Hills.KAZ"));
    EXPECT_EQ(Rules().mWorldFileName, "Hills.KAZ");
    // A world file loaded by its own name has no description, so the mission is not valid and the
    // expected stamp is 0.
    EXPECT_FALSE(Rules().mMission.IsValid());
    EXPECT_EQ(Rules().mExpectedDatestamp, 0u);
    // A description is known only when it reads; it names its world file.
    MissionFileSpec broken;
    // A force count of 5 makes the description unreadable. The file exists in the folder, yet its
    // name is not accepted.
    broken.mForceCount = 5;
    ASSERT_TRUE(missionfile::Write((mFolder / "scenarios" / "broken.idx").string(), broken));
    EXPECT_FALSE(Rules().LoadMission("broken.idx"));
    MissionFileSpec good;
    good.mWorldFile = "hills.kaz";
    good.mTimeStamp = 4101;
    ASSERT_TRUE(missionfile::Write((mFolder / "scenarios" / "good.idx").string(), good));
    ASSERT_TRUE(Rules().LoadMission("GOOD.IDX"));
    EXPECT_TRUE(Rules().mMission.IsValid());
    // The engine keeps the name of the world file found inside the description, not the name
    // good.idx that was asked for.
    EXPECT_EQ(Rules().mWorldFileName, "hills.kaz");
    // The world file must then carry the stamp the description states, whichever way it came.
    EXPECT_EQ(Rules().mExpectedDatestamp, 4101u);
    // Loading the plain world file again has to set the stamp back to 0. If 4101 stayed, it would
    // be demanded of a mission that never stated it.
    ASSERT_TRUE(Rules().LoadMission("Hills.KAZ"));
    EXPECT_EQ(Rules().mExpectedDatestamp, 0u);
    MissionDescription taken;
    ASSERT_TRUE(taken.ReadFile("good.idx"));
    Rules().SetMissionDescription(taken);
    EXPECT_EQ(Rules().mExpectedDatestamp, 4101u);
    ASSERT_TRUE(Rules().LoadMission("GOOD.IDX"));
    EXPECT_EQ(Rules().GetSideMachine(2), RulesEngine::kNoMachine);
    EXPECT_EQ(Rules().mForcePercentages[2], 100);
}

// ---- Objectives ----

class ObjectiveTest : public RulesEngineTest {
protected:
    void SetUp() override
    {
        // The base comes first, as it provides the folder, the settings and the managers used
        // below.
        RulesEngineTest::SetUp();
        SinglePlayerPair();
        // The text is quoted so that its spaces stay part of one entry, found under the key Take.
        std::istringstream texts("Take \"Take the bridge\"");
        Rules().mStringTable.Load(texts, "texts");
        // The voices of both factions in the language's folder, heard through a sound manager on
        // the driven clock, so that a voice plays until it is stopped.
        platform::UseManualClock(true);
        std::istringstream languages("1\nEnglish\n");
        gTestGame.mLanguageManager->ReadList(languages);
        std::filesystem::create_directories(mFolder / "English");
        // The format is mono with 16 bits at 22050 samples a second, so a block has 2 bytes and a
        // second has 44100. The 2000 bytes of silence last about 45 ms, and only the driven clock
        // keeps them playing through a test.
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
        const std::vector<char> silence(2000, 0);
        for (const char* name : {"va_o1.wav", "ca_o1.wav"}) {
            WaveFile file;
            ASSERT_EQ(file.OpenWrite((mFolder / "English" / name).c_str(), format), 0);
            ASSERT_EQ(file.Write(silence.data(), int32_t(silence.size())), int32_t(silence.size()));
            // Each file has to be closed before the sound manager reads it.
            ASSERT_TRUE(file.Close());
        }
        gTestGame.mSoundManager->SetSoundFolder((mFolder.string() + "/").c_str());
        ASSERT_TRUE(gTestGame.mSoundManager->Initialize(reinterpret_cast<HWND>(1), true, 613, 0));
    }
    void TearDown() override
    {
        // The sound manager goes while the driven clock is still in use. Then the ordinary clock
        // returns, and the base is torn down last, the reverse of SetUp.
        gTestGame.mSoundManager.reset();
        platform::UseManualClock(false);
        RulesEngineTest::TearDown();
    }
    Sound* Voice(const char* name)
    {
        // The argument starts with a backslash and is joined to the language's folder, so the key
        // looks like English\va_o1.wav. Null means that the sound manager has no such sound, which
        // the tests read as a voice that was never asked for.
        const SoundList* voices = gTestGame.mSoundManager->FindSounds((std::string("English") + name).c_str());
        return voices != nullptr && voices->mHead != nullptr ? voices->mHead->sound : nullptr;
    }
};

TEST_F(ObjectiveTest, OnlyTheLocalForcesObjectiveSpeaks)
{
    // Objective 1 belongs to force 2 and objective 2 to the local force 1. Both are completed in
    // turn, but only the second may be heard.
    ASSERT_TRUE(Rules().AddObjective("Take", 2, 1));
    ASSERT_TRUE(Rules().AddObjective("Take", 1, 2));
    Rules().SetObjectiveStatus(1, true);
    EXPECT_TRUE(Rules().GetObjective(1)->IsComplete());
    EXPECT_EQ(Voice("\\va_o1.wav"), nullptr);

    Rules().SetObjectiveStatus(2, true);
    ASSERT_NE(Voice("\\va_o1.wav"), nullptr);
    EXPECT_TRUE(Voice("\\va_o1.wav")->IsPlaying());
    // Once the first has ended, a second completion speaks again.
    gTestGame.mSoundManager->StopSound(Voice("\\va_o1.wav"));
    // Taking the completion back is silent. It is checked before the next completion, so that the
    // voice heard there is known to be a new start.
    Rules().SetObjectiveStatus(2, false);
    EXPECT_FALSE(Rules().GetObjective(2)->IsComplete());
    EXPECT_FALSE(Voice("\\va_o1.wav")->IsPlaying());
    Rules().SetObjectiveStatus(2, true);
    EXPECT_TRUE(Voice("\\va_o1.wav")->IsPlaying());

    // The second faction hears its own voice.
    Rules().GetForce(1)->mFaction = 2;
    // The objective is already complete here. Setting it again still speaks, and the voice follows
    // the faction that the force has now.
    Rules().SetObjectiveStatus(2, true);
    EXPECT_NE(Voice("\\ca_o1.wav"), nullptr);
    // An id nobody holds changes nothing.
    Rules().SetObjectiveStatus(99, true);
    EXPECT_EQ(Rules().GetObjective(99), nullptr);
}

TEST_F(ObjectiveTest, TextsComeFromTheTableOrShowTheirKey)
{
    ASSERT_TRUE(Rules().AddObjective("Take", 1, 1));
    ASSERT_TRUE(Rules().AddObjective("Missing_key", 1, 2));
    EXPECT_EQ(Rules().GetObjective(1)->GetText(), "Take the bridge");
    EXPECT_EQ(Rules().GetObjective(2)->GetText(), "Missing_key");
    EXPECT_EQ(Rules().GetObjectiveList(1).size(), 2u);
    // An objective made without a key or a force has a fixed text of its own, so showing one never
    // needs the table.
    EXPECT_EQ(Objective().GetText(), "Objective not set.");
}

TEST_F(ObjectiveTest, AForceOutsideTheListsOrAnIdHeldAlreadyIsRefused)
{
    ASSERT_TRUE(Rules().AddObjective("Take", 1, 5));
    for (int32_t force : {-1, 5, 1000})
        EXPECT_FALSE(Rules().AddObjective("Take", force, 6)) << force;
    EXPECT_TRUE(Logged("force 5 out of range"));
    // Ids are unique across all forces. Force 1 holds id 5, so force 2 cannot use it either, and
    // the first objective keeps its text.
    EXPECT_FALSE(Rules().AddObjective("Other", 2, 5));
    EXPECT_TRUE(Logged("objective 5 already exists"));
    EXPECT_EQ(Rules().GetObjective(5)->GetText(), "Take the bridge");
    // A refused objective must not leave an entry behind in the force's list, where it would point
    // to nothing. Asking for a list outside the range, such as 7, gives an empty one.
    EXPECT_TRUE(Rules().GetObjectiveList(2).empty());
    EXPECT_EQ(Rules().GetObjective(6), nullptr);
    EXPECT_TRUE(Rules().GetObjectiveList(7).empty());
    // Every list entry still names a live objective.
    Rules().SetObjectiveStatus(5, true);
    for (const Objective* objective : Rules().GetObjectiveList(1))
        EXPECT_TRUE(objective->IsComplete());
    // Clearing has to empty the lists and the lookup by id together, as either one left filled
    // would lead to objectives that are gone.
    Rules().ClearObjectives();
    EXPECT_TRUE(Rules().GetObjectiveList(1).empty());
    EXPECT_EQ(Rules().GetObjective(5), nullptr);
}

} // namespace
