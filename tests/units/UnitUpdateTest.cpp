// The platoon's update: the wipe-out, the height report and the platoon engine sound.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "PlatoonWorld.h"
#include "tests/simsupport/TestGame.h"
#include "core/MessageList.h"
#include "session/Campaign.h"
#include "objects/CommanderProfiles.h"
#include "tests/support/AllocationCount.h"
#include "vehicles/Wheeled.h"

namespace {

// Runs a platoon's Update and UpdateEngineSound by hand on small, known set-ups and checks what
// they leave behind: flags, messages, played voice files, and the names and volumes of sounds. The
// helpers build a platoon from kind letters and reach its members by slot, so a test can set
// damage, height or motion directly and then run one step. Much of the state lies outside the
// platoon, in the rules, the terrain, the router and the global gTestGame. Several tests therefore
// put back what they change there, or compare against a count taken beforehand.
class UnitUpdateTest : public PlatoonWorld {
protected:
    void SetUp() override
    {
        PlatoonWorld::SetUp();
        EnterMission();
    }

    // A platoon of the vehicles of the kinds, in slot order.
    WatchedUnit* PlatoonOfKinds(const std::vector<char>& kinds, int32_t owner = 0)
    {
        WatchedUnit* platoon = Platoon(owner);
        float x = 1000.0f;
        for (char kind : kinds) {
            // x grows before it is used, so the first vehicle stands at 1010, the second at 1020,
            // and no two share a spot.
            const Vector3 at(x += 10.0f, 1000.0f, 0.0f);
            // Any letter but w and r gives a tracked vehicle. The casts bring branches of
            // different pointer types to one common type.
            Actor* vehicle = kind == 'w'   ? static_cast<Actor*>(Vehicle<Wheeled>(at, owner))
                             : kind == 'r' ? static_cast<Actor*>(Vehicle<RotaryWing>(at, owner))
                                           : Vehicle<Tracked>(at, owner);
            EXPECT_TRUE(platoon->AddVehicle(vehicle->mId));
        }
        // Drops whatever the joins recorded, so a test counts just the messages of its own steps.
        platoon->mMessages.clear();
        return platoon;
    }
    // The cast is unchecked: the slot must hold a vehicle.
    static Actor& Member(Unit& platoon, int slot) { return *static_cast<Actor*>(platoon.GetVehicle(slot)); }
    // A null sound becomes an empty name, so a table can write "" for no sound.
    static std::string Name(const Sound* sound) { return sound != nullptr ? sound->mName.GetText() : ""; }
};

TEST_F(UnitUpdateTest, TheWipeOutRunsOnceAndMarksOnlyARealCommanderOfTheLocalForce)
{
    // marked tells whether the commander at that index must be entered as lost. Index 21 still
    // counts and 22 does not, which pins the upper bound; -1 pins the lower one.
    struct Case {
        int32_t commander;
        int32_t owner;
        bool marked;
    };
    // Force 1 is the local player's; force 0's platoons are the enemy's, and their commander
    // indices name none of the local side's commanders.
    const Case cases[] = {{5, 1, true}, {21, 1, true}, {22, 1, false}, {-1, 1, false}, {5, 0, false}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "commander " << c.commander << " of force " << c.owner);
        Rules().mLocalForce = 1;
        Rules().GetForce(1)->mFaction = 2;
        auto campaign = std::make_unique<Campaign>(String("Test"));
        campaign->mCommanderStatus.fill(Campaign::kNotLost);
        // The number 3 given here and to the rules is also the status expected below for a lost
        // commander.
        campaign->mCurrentScenario = 3;
        Rules().SetCampaign(std::move(campaign));
        Rules().mCurrentScenario = 3;
        SideRecord& side = *Rules().GetSideRecord(1);
        for (CommanderProfile& profile : side.mProfiles)
            profile.mLost = false;
        WatchedUnit* platoon = PlatoonOf(2, c.owner);
        platoon->mCommanderIndex = c.commander;
        platoon->ClearScriptEntries();
        // One script entry is left after the clearing, which is why exactly one more queued task
        // is expected after the wipe-out.
        platoon->SetScriptEntry(6, 4);
        platoon->mContacts = {{71, 1}, {72, 2}};
        Bridge bridge;
        bridge.SetReservation(platoon->mId);
        mTerrain->AddBridge(&bridge);
        mVoices->mPlayed.clear();
        // The script queue and the router's count carry over from case to case, so both are read
        // first and compared as differences.
        const size_t tasks = gTestGame.mBattle.mArbiter->GetScriptEngine().GetQueuedTaskCount();
        const int lostBefore = mRouter->Count(ForceSymbol::kContactLost);

        // One update with both vehicles alive shows that it is their destruction, not the update
        // itself, that sets off the wipe-out.
        platoon->Update(0.1f);
        EXPECT_FALSE(platoon->mWipedOut) << "a live platoon is not wiped out";
        for (int slot = 0; slot < 2; ++slot)
            Member(*platoon, slot).mDamageState = PhysicalObject::kDestroyed;
        // Three updates follow the loss. A wipe-out that ran on each of them would queue three
        // tasks and send three kClearTargets instead of one.
        for (int i = 0; i < 3; ++i)
            platoon->Update(0.1f);

        EXPECT_TRUE(platoon->mWipedOut);
        EXPECT_EQ(gTestGame.mBattle.mArbiter->GetScriptEngine().GetQueuedTaskCount(), tasks + 1);
        // Stops the test here if the message is missing, since the next line reads element 0.
        ASSERT_EQ(platoon->Of(PlatoonSymbol::kClearTargets).size(), 1u);
        EXPECT_EQ(platoon->Of(PlatoonSymbol::kClearTargets)[0].mA.GetUnsigned(), platoon->mId);
        EXPECT_TRUE(platoon->mContacts.empty());
        // One message for each of the two contacts set above.
        EXPECT_EQ(mRouter->Count(ForceSymbol::kContactLost) - lostBefore, 2);
        // The loss is spoken for force 1, the local one, and stays silent for force 0.
        EXPECT_EQ(mVoices->mPlayed, c.owner == 1 ? std::vector<std::string>{"ca_pd.wav"} : std::vector<std::string>{});
        EXPECT_EQ(bridge.GetReservation(), kNoObjectId);
        // The index goes back to 0 in every case, also for 22 and -1, which mark nobody.
        EXPECT_EQ(platoon->mCommanderIndex, 0);
        const Campaign& kept = *Rules().GetCampaign();
        // Walks the whole list, so a mark on a wrong commander fails as surely as a missing one.
        for (int32_t i = 0; i < Campaign::kCommanderCount; ++i)
            EXPECT_EQ(kept.mCommanderStatus[size_t(i)], c.marked && i == c.commander ? 3 : Campaign::kNotLost)
                << c.commander << " " << i;
        for (int32_t i = 0; i < SideRecord::kProfileCount; ++i)
            EXPECT_EQ(side.mProfiles[size_t(i)].mLost, c.marked && i == c.commander) << c.commander << " " << i;
        // The bridge is a local of this pass and the terrain was given its address, so it must be
        // taken out before the pass ends.
        mTerrain->RemoveBridge(&bridge);
    }
    // A platoon that never had vehicles is never wiped out.
    WatchedUnit* empty = Platoon();
    empty->Update(0.1f);
    EXPECT_FALSE(empty->mWipedOut);
}

TEST_F(UnitUpdateTest, AHelicopterPlatoonReportsItsHeightOnce)
{
    WatchedUnit* platoon = PlatoonOfKinds({'r', 'r'});
    platoon->mHeightHigh = true;
    // Clearing the flag arms the report; once it is set, further updates stay silent.
    platoon->mHeightReached = false;
    Member(*platoon, 0).mPosition.z = 80.0f;
    Member(*platoon, 1).mPosition.z = 100.0f;
    platoon->Update(0.1f);
    EXPECT_FALSE(platoon->mHeightReached);
    EXPECT_TRUE(mVoices->mPlayed.empty());
    // The flight height is the bottom of the helicopter's box over the ground.
    Member(*platoon, 1).mBoxMin.z = -5.0f;
    // With the box bottom at -5 the height is 119 - 5 = 114, just short. At 120 it is 115 and the
    // report comes, although the other helicopter is still at 80: one member is enough.
    Member(*platoon, 1).mPosition.z = 119.0f;
    platoon->Update(0.1f);
    EXPECT_FALSE(platoon->mHeightReached);
    Member(*platoon, 1).mPosition.z = 120.0f;
    platoon->Update(0.1f);
    platoon->Update(0.1f);
    EXPECT_TRUE(platoon->mHeightReached);
    ASSERT_EQ(mVoices->mPlayed.size(), 1u);
    EXPECT_TRUE(std::regex_match(mVoices->mPlayed[0], std::regex("va_(hud[1-3]|gd[12])\\.wav"))) << mVoices->mPlayed[0];
    // Going low: reached at 35 or below.
    platoon->mHeightHigh = false;
    platoon->mHeightReached = false;
    // The members are now at 80 and 115, both too high for the low report.
    platoon->Update(0.1f);
    EXPECT_FALSE(platoon->mHeightReached);
    // Again one member decides: slot 0 comes down to 35 while slot 1 stays at 115.
    Member(*platoon, 0).mPosition.z = 35.0f;
    platoon->Update(0.1f);
    EXPECT_TRUE(platoon->mHeightReached);
    ASSERT_EQ(mVoices->mPlayed.size(), 2u);
    EXPECT_TRUE(std::regex_match(mVoices->mPlayed[1], std::regex("va_(hdd[1-3]|gd[12])\\.wav"))) << mVoices->mPlayed[1];
}

TEST_F(UnitUpdateTest, MajorityPrefersThreesThenTwosThenOnesInTheOrderOneTwoThreeZero)
{
    struct Case {
        // Code 0 stands last in the counts, in the same order as the arguments of Majority.
        int32_t counts[4]; // of codes 1, 2, 3, 0
        int32_t majority;
    };
    // {0, 0, 1, 4} gives 0, because four still counts as a three and beats the single code 3. {1,
    // 0, 2, 2} has no threes; codes 3 and 0 both have two, and 3 comes first. With no counts at
    // all the answer is 0.
    const Case cases[] = {
        {{1, 0, 0, 1}, 1}, {{0, 0, 1, 4}, 0}, {{0, 1, 1, 3}, 0}, {{3, 0, 0, 3}, 1},
        {{0, 2, 2, 1}, 2}, {{1, 0, 2, 2}, 3}, {{0, 0, 0, 0}, 0}, {{0, 0, 1, 0}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Unit::Majority(c.counts[0], c.counts[1], c.counts[2], c.counts[3]), c.majority)
            << c.counts[0] << c.counts[1] << c.counts[2] << c.counts[3];
}

TEST_F(UnitUpdateTest, ThePlatoonPlaysOneEngineSoundChosenByItsKindsAndMotion)
{
    // stateA is the members' present motion state and stateB the one before it. An empty ramp name
    // means that no ramp may play.
    struct Case {
        std::vector<char> kinds;
        std::vector<int32_t> stateA;
        std::vector<int32_t> stateB;
        const char* loop;
        const char* ramp;
    };
    // A change of state does not by itself bring a ramp: the tanks going from 0 to 1 get one, the
    // helicopters going from 1 to 3 do not.
    const Case cases[] = {
        {{'t', 't'}, {1, 0}, {0, 0}, "vm_mti.wav", "vm_mtu.wav"},
        {{'t', 't', 't'}, {3, 3, 0}, {3, 3, 0}, "vm_mtmg.wav", ""},
        {{'w', 'w'}, {0, 0}, {0, 0}, "vm_mwi.wav", ""},
        {{'t', 'w'}, {0, 0}, {3, 3}, "vm_mtwmg.wav", "vm_mtwd.wav"},
        {{'r', 'r'}, {3, 3}, {1, 1}, "vm_mhm.wav", ""},
    };
    for (const Case& c : cases) {
        WatchedUnit* platoon = PlatoonOfKinds(c.kinds);
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            Member(*platoon, int(i)).mMotionState = c.stateA[i];
            Member(*platoon, int(i)).mPrevMotionState = c.stateB[i];
            // Each member starts its own engine first, so that the platoon's sound has something
            // to silence.
            Member(*platoon, int(i)).SetEngineSoundNames();
            Member(*platoon, int(i)).UpdateEngineSound();
        }
        platoon->UpdateEngineSound();
        EXPECT_EQ(Name(platoon->mLoopSound), c.loop);
        ASSERT_NE(platoon->mLoopSound, nullptr);
        EXPECT_TRUE(platoon->mLoopSound->IsPlaying());
        EXPECT_EQ(Name(platoon->mRampSound), c.ramp);
        // The timer starts at 0.5 with a ramp and stays at 0 without one.
        EXPECT_FLOAT_EQ(platoon->mRampTimer, *c.ramp != 0 ? 0.5f : 0.0f) << c.loop;
        // The members' own engines are silenced.
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(Member(*platoon, int(i)).mEngineSound, nullptr) << c.loop;
        platoon->UpdateEngineSound();
        EXPECT_EQ(Name(platoon->mLoopSound), c.loop) << "the same state keeps its loop";
    }
}

TEST_F(UnitUpdateTest, TheLoopFollowsThePlatoonFadesInWithTheRampAndHalvesOnTheMap)
{
    WatchedUnit* platoon = PlatoonOfKinds({'t', 't'});
    Member(*platoon, 0).mMotionState = Actor::kStarting;
    // The lines go to the report lines the game view shows; this world has none of its own.
    ASSERT_EQ(gTestGame.mReportLines, nullptr);
    gTestGame.mReportLines = std::make_unique<MessageList>();
    // Takes the global list away again on every way out of the test, also when an ASSERT returns
    // early.
    struct DropLines {
        ~DropLines() { gTestGame.mReportLines.reset(); }
    } dropLines;
    MessageList& lines = *gTestGame.mReportLines;
    lines.Clear();
    lines.SetFilter(MessageList::kFilterAtMost, 100);
    platoon->UpdateEngineSound();
    Sound* loop = platoon->mLoopSound;
    ASSERT_NE(loop, nullptr);
    ASSERT_NE(platoon->mRampSound, nullptr);
    // Both starts are named in the message list, once each.
    std::vector<std::string> shown;
    for (int i = 0; i < lines.GetLineCount(); ++i)
        shown.push_back(lines.GetLine(i).GetText());
    // The loop is announced before the ramp.
    EXPECT_EQ(shown, (std::vector<std::string>{"Playing Unit Engine Sound: " + Name(loop),
                                               "Playing Unit Ramping Sound: " + Name(platoon->mRampSound)}));
    lines.Clear();
    const float early = loop->mVolume;
    // The ramp timer starts at 0.5, so 0.2 leaves the loop part of the way up. The next 0.4 makes
    // 0.6 in all and runs past the end of the ramp.
    platoon->Update(0.2f);
    const float later = loop->mVolume;
    EXPECT_GT(later, early);
    EXPECT_TRUE(std::isfinite(later));
    platoon->Update(0.4f);
    EXPECT_EQ(platoon->mRampSound, nullptr) << "the ramp is forgotten once played";
    const float full = loop->mVolume;
    gTestGame.mViewMode = 1;
    platoon->Update(0.1f);
    EXPECT_FLOAT_EQ(loop->mVolume, full / 2.0f);
    gTestGame.mViewMode = 0;
    // A ramp of no length is no ramp.
    Sound silent;
    // This sound has no length, so a fade worked out as a share of it would divide by zero. The
    // loop must simply be at full volume.
    platoon->mRampSound = &silent;
    platoon->mRampTimer = 1.0f;
    // A step of zero leaves the timer at 1, so the full volume cannot come from the ramp having
    // run out.
    platoon->Update(0.0f);
    EXPECT_FLOAT_EQ(loop->mVolume, full);
    // The sound is a local; the platoon must not keep its address after the test.
    platoon->mRampSound = nullptr;
}

// The platoon's engine sounds are asked for by the names in its tables: without a sound manager
// nothing at all is made, ramping or not.
TEST_F(UnitUpdateTest, AnEngineSoundsNameIsNotBuilt)
{
    if (!AllocationCount::Available())
        GTEST_SKIP() << "no allocation hooks in this build";
    WatchedUnit* platoon = PlatoonOfKinds({'t', 't'});
    // Moving the manager out leaves the global without one while the local keeps it alive for the
    // end of the test.
    auto sounds = std::move(gTestGame.mSoundManager);
    for (int32_t state : {Actor::kStarting, Actor::kMoving, Actor::kIdle}) {
        for (int i = 0; i < 2; ++i)
            Member(*platoon, i).mMotionState = state;
        // The counter starts after the states are set, so it sees nothing but the update.
        const AllocationCount allocations;
        platoon->UpdateEngineSound();
        EXPECT_EQ(allocations.Count(), 0) << state;
    }
    gTestGame.mSoundManager = std::move(sounds);
}

TEST_F(UnitUpdateTest, OneMemberPlaysItsOwnEngineAndNoneStopsTheSound)
{
    WatchedUnit* platoon = PlatoonOfKinds({'t', 't'});
    Member(*platoon, 0).SetEngineSoundNames();
    Member(*platoon, 1).SetEngineSoundNames();
    platoon->UpdateEngineSound();
    // The pointer is kept because the platoon forgets its loop, and the test must still see that
    // the sound was stopped.
    Sound* loop = platoon->mLoopSound;
    ASSERT_NE(loop, nullptr);
    // With one vehicle left the platoon's loop gives way to that vehicle's own engine.
    Member(*platoon, 1).mDamageState = PhysicalObject::kDestroyed;
    platoon->UpdateEngineSound();
    EXPECT_EQ(platoon->mLoopSound, nullptr);
    EXPECT_FALSE(loop->IsPlaying());
    EXPECT_NE(Member(*platoon, 0).mEngineSound, nullptr);
    Member(*platoon, 0).mDamageState = PhysicalObject::kDestroyed;
    platoon->UpdateEngineSound();
    EXPECT_EQ(platoon->mLoopSound, nullptr);
    // Outside a mission nothing changes.
    gTestGame.mState = TestGame::kStateShell;
    // Two intact members would start a loop, as they did at the top of this test; here the game
    // state alone prevents it.
    Member(*platoon, 0).mDamageState = PhysicalObject::kIntact;
    Member(*platoon, 1).mDamageState = PhysicalObject::kIntact;
    platoon->UpdateEngineSound();
    EXPECT_EQ(platoon->mLoopSound, nullptr);
}

} // namespace
