// The host's game set-up: the mission scan, the Continue rule, the points levels, the message of
// every choice, the bounds of the player tables and what is shown of other machines' texts.
#include "tests/screens/MPSetupWorld.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "tests/renderer/ImageTestSupport.h"

namespace screentest {
namespace {

// Drives the host's set-up screen by clicks and delivered messages, then compares three things:
// what the controls show, what the rules engine holds and what the router recorded in mSent. The
// tests empty mSent or mLog just before the step under test where a count must cover that step
// alone. Controls are looked up through the current shell on each call, so the helpers also work
// after a test loads another shell. Slots are numbered from 1, network ids from 0, with id 0 for
// the host.
class MPHostSetupTest : public MPSetupWorld {
protected:
    VDropDownListBox* PlayerBox(int slot) const { return Host().GetPlayerDropDown(slot); }
    // The name is built from the slot number, so slot 2 gives "PtsSlot2DD". The temporary string
    // lives until the lookup returns, which is as long as c_str() is needed.
    VDropDownListBox* Points(int slot) const
    {
        return Part<VDropDownListBox>(Host(), ("PtsSlot" + std::to_string(slot) + "DD").c_str());
    }
    // Copies the matching messages in the order they were sent. The result keeps its entries when
    // mSent is cleared later, and callers may rely on the order, as the check of the four slot
    // resets does.
    std::vector<SentMessage> SentOf(int32_t symbol) const
    {
        std::vector<SentMessage> found;
        for (const SentMessage& message : mRouter->mSent)
            if (message.mSymbol == symbol)
                found.push_back(message);
        return found;
    }
};

TEST_F(MPHostSetupTest, OnlyVerifiedMissionsAreListedAndTheFirstIsLoadedWhenShown)
{
    // Checked before the screen is shown, so the scan must be complete by then. Of the five index
    // files two count as valid. cut.idx and bare.idx each leave their own log line, while
    // refused.idx is left out without its name being logged.
    EXPECT_EQ(Host().GetMissions().GetValidCount(), 2);
    EXPECT_TRUE(Logged("Unable to load mission file cut.idx\n"));
    EXPECT_TRUE(Logged("Mission bare.idx failed verification checks\n"));
    EXPECT_FALSE(Logged("refused.idx"));
    Screens().SwitchTo(ScreenManager::kMPSetupOptions);
    EXPECT_EQ(Text(Part(Host(), "MapBox")), "Alpha Bravo");
    // mSent has not been cleared in this test, so a count of one also shows that no mission was
    // loaded before the screen appeared.
    ASSERT_EQ(SentOf(GameSymbol::kLoadMission).size(), 1u);
    // The vector returned by SentOf is a temporary that dies at the end of this statement, so the
    // text is copied into a std::string within the same expression.
    EXPECT_EQ(std::string(SentOf(GameSymbol::kLoadMission)[0].mArg1.GetString()->GetText()), "alpha.kaz");
    // This reference is used again after the second mission is picked, so the test depends on a
    // load filling the same engine object instead of replacing it.
    const RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    ASSERT_TRUE(rules.mMission.IsValid());
    EXPECT_EQ(Label(Part(Host(), "MapSizeText")), "512 x 256");
    EXPECT_EQ(Label(Part(Host(), "PlayersText")), "1"); // without the custom flag only slot 1 is human
    EXPECT_EQ(Text(Part(Host(), "GameTypeBox")), "Alpha description");

    // Picking the mission already loaded loads nothing; the other one is loaded for every machine.
    auto* box = Part<VTextBtnBox>(Host(), "MapBox");
    mRouter->mSent.clear();
    ClickOn(Row(box, 0));
    EXPECT_TRUE(SentOf(GameSymbol::kLoadMission).empty());
    ClickOn(Row(box, 1));
    ASSERT_EQ(SentOf(GameSymbol::kLoadMission).size(), 1u);
    EXPECT_EQ(std::string(SentOf(GameSymbol::kLoadMission)[0].mArg1.GetString()->GetText()), "bravo.kaz");
    EXPECT_EQ(rules.mWorldFileName, "bravo.kaz");
}

TEST_F(MPHostSetupTest, WithoutMissionsTheListStaysEmptyAndNothingLoads)
{
    for (const char* index : {"alpha.idx", "bravo.idx", "bare.idx", "cut.idx", "refused.idx"})
        std::filesystem::remove(mFolder / "scenarios" / index);
    // The order matters: the files go first, then the log is emptied, then the shell is loaded
    // again. The count of exactly one "no missions" line then covers only the scan of the emptied
    // folder.
    mLog.clear();
    LoadShell(MPShellText());
    EXPECT_EQ(std::count(mLog.begin(), mLog.end(), std::string(MPSetupOptions::kNoMissionsLine)), 1);
    mRouter->mSent.clear();
    Screens().SwitchTo(ScreenManager::kMPSetupOptions);
    EXPECT_EQ(Text(Part(Host(), "MapBox")), "");
    EXPECT_TRUE(SentOf(GameSymbol::kLoadMission).empty());
    // No mission: every slot is reset with the "no player" id, as every receiver reads 109.
    const std::vector<SentMessage> resets = SentOf(GameSymbol::kAssignSide);
    ASSERT_EQ(resets.size(), 4u);
    for (int slot = 1; slot <= 4; ++slot) {
        // Slots count from 1 and the vector from 0, so slot 3 is checked against resets[2]. The
        // resets must therefore come in slot order.
        const SentMessage& reset = resets[size_t(slot - 1)];
        int8_t id = 0;
        ASSERT_TRUE(reset.mArg1.ReadNetworkId(id));
        // The id is a signed byte. 250 does not fit in it and reads as 250 - 256 = -6, so the cast
        // back to uint8_t is needed to compare with 250.
        EXPECT_EQ(uint8_t(id), 250);
        EXPECT_EQ(reset.mArg2.GetTag(), MessageArg::kInt);
        EXPECT_EQ(reset.mArg2.GetInt(), slot);
        EXPECT_FALSE(PlayerBox(slot)->TestAttributes(VComponent::kEnabled));
        EXPECT_EQ(Entries(Points(slot)), std::vector<std::string>{"--"});
    }
    EXPECT_FALSE(Part(Host(), "ContinueBtn")->TestAttributes(VComponent::kEnabled));
}

TEST_F(MPHostSetupTest, TheContinueRuleFollowsSlotsFlagsAndReadyStates)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.AddPlayer(1, "Guest");
    struct Case {
        const char* name;
        uint32_t slots;
        bool custom;
        // Both flag arrays count from 0, so {0, 1} sets the flag of slot 2 and leaves slot 1 at
        // zero.
        std::array<uint8_t, 4> flagsA;
        std::array<uint8_t, 4> flagsB;
        int8_t slot1, slot2; // network ids, -6 none
        // The guest's state matters only when the guest holds a slot: the first case is allowed
        // with guestState 0 because slot 2 is empty, while the custom case with id 1 in slot 2 and
        // guestState 1 is not.
        int32_t hostState, guestState;
        bool allowed;
    };
    // Neighbouring cases differ in little, so a failure points at one condition. With slot 2
    // empty, for example, the custom mission is refused, but setting flagsA for that slot allows
    // it; setting flagsB as well, with id 1 seated there, refuses it again.
    const Case cases[] = {
        {"two slots, no custom flag, host seated and ready", 2, false, {}, {}, 0, -6, 2, 0, true},
        {"the same with the host not ready", 2, false, {}, {}, 0, -6, 1, 2, false},
        {"a computer slot must stay empty", 2, false, {}, {}, 0, 1, 2, 2, false},
        {"no local force", 2, false, {}, {}, 1, -6, 2, 2, false},
        {"custom: two human slots, both seated", 2, true, {}, {}, 0, 1, 2, 2, true},
        {"custom: a seated guest not ready", 2, true, {}, {}, 0, 1, 2, 1, false},
        {"custom: an empty human slot", 2, true, {}, {}, 0, -6, 2, 2, false},
        {"custom: slot 2 may be a computer", 2, true, {0, 1}, {}, 0, -6, 2, 2, true},
        {"custom: a closed slot takes nobody", 2, true, {0, 1}, {0, 1}, 0, 1, 2, 2, false},
    };
    Screens().SwitchTo(ScreenManager::kMPSetupOptions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseMission(c.slots, c.custom, c.flagsA, c.flagsB);
        // All four slots are emptied first because the cases share one engine. Without this an id
        // seated by the case before, or one in slots 3 and 4, which no case sets, could decide the
        // result.
        for (int side = 1; side <= 4; ++side)
            rules.AssignSide(side, RulesEngine::kNoMachine);
        rules.AssignSide(1, c.slot1);
        rules.AssignSide(2, c.slot2);
        rules.GetPlayer(0)->mStatus = c.hostState;
        rules.GetPlayer(1)->mStatus = c.guestState;
        // The rule is asked directly first, since it reads only the engine. The button still shows
        // the previous case until a message makes the screen redraw. That message carries the host
        // state already stored, so it cannot change the answer.
        EXPECT_EQ(MPSetupOptions::ContinueAllowed(rules), c.allowed);
        Deliver(GameSymbol::kMissionStatus, Id(0), MessageArg(c.hostState)); // the screen redraws after a state change
        EXPECT_EQ(Part(Host(), "ContinueBtn")->TestAttributes(VComponent::kEnabled), c.allowed);
    }
}

TEST_F(MPHostSetupTest, PointsLevelsAreThePercentagesOfTheBasePoints)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    UseMission(2, true, {}, {}, 1000);
    Screens().SwitchTo(ScreenManager::kMPSetupOptions);
    Seat(0, 1);
    // With 1000 base points the five levels are 50, 75, 100, 150 and 200 percent. The field starts
    // on the third, 100 percent, which is the base value itself.
    EXPECT_EQ(Entries(Points(1)), (std::vector<std::string>{"500", "750", "1000", "1500", "2000"}));
    EXPECT_EQ(Shown(Points(1)), "1000");
    EXPECT_TRUE(Points(1)->TestAttributes(VComponent::kEnabled));
    // An empty human slot still has its points; the commander flag off takes them away.
    EXPECT_EQ(Entries(Points(2)).size(), 5u);
    Deliver(GameSymbol::kNetworkOptionA, MessageArg(int32_t(0)));
    EXPECT_EQ(rules.mNetworkOptionA, 0);
    EXPECT_EQ(Entries(Points(1)), std::vector<std::string>{"--"});
    EXPECT_FALSE(Points(1)->TestAttributes(VComponent::kEnabled));
    // The button works the other way round from the flag: it is on while mNetworkOptionA is 0.
    EXPECT_TRUE(Part<VButton>(Host(), "ChooseCommandersBtn")->IsOn());
}

TEST_F(MPHostSetupTest, EverySelectionSendsExactlyItsMessage)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.AddPlayer(2, "Guest");
    UseMission(2, true);
    Screens().SwitchTo(ScreenManager::kMPSetupOptions);
    // An entry's position is not the player's id plus one. Id 1 is absent here, so the player with
    // id 2 follows the host directly at entry 2.
    ASSERT_EQ(Entries(PlayerBox(2)), (std::vector<std::string>{"Open", "Host", "Guest"}));
    struct Case {
        const char* name;
        // The lambdas run inside the loop, not when the table is built, so each looks up its
        // control in the state the earlier cases left behind.
        std::function<void()> act;
        int32_t symbol;
        int32_t tag1, value1, tag2, value2;
    };
    // The cases build on each other. The points choice must come before the commander flag is
    // switched off, because without the flag the points list is disabled and holds only "--".
    // Entry 3 of that list is 150 percent, and the limits are sent in seconds: 300 is five minutes
    // and 1800 is thirty.
    const Case cases[] = {
        {"a player for slot 2", [&] { Choose(PlayerBox(2), 2); }, GameSymbol::kAssignSide, MessageArg::kNetworkId, 2,
         MessageArg::kInt, 2},
        {"slot 1 at 150 percent", [&] { Choose(Points(1), 3); }, GameSymbol::kForcePercentage, MessageArg::kInt, 1,
         MessageArg::kUnsigned, 150},
        {"the commander flag", [&] { ClickOn(Part(Host(), "ChooseCommandersBtn")); }, GameSymbol::kNetworkOptionA,
         MessageArg::kInt, 0, MessageArg::kNone, 0},
        {"a briefing limit", [&] { Choose(Part<VDropDownListBox>(Host(), "BriefLimitDD"), 2); },
         GameSymbol::kNetworkOptionB, MessageArg::kInt, 1, MessageArg::kUnsigned, 300},
        {"no game limit", [&] { Choose(Part<VDropDownListBox>(Host(), "GameLimitDD"), 0); }, GameSymbol::kTimeLimit,
         MessageArg::kInt, 0, MessageArg::kUnsigned, 0},
        {"a game limit", [&] { Choose(Part<VDropDownListBox>(Host(), "GameLimitDD"), 3); }, GameSymbol::kTimeLimit,
         MessageArg::kInt, 1, MessageArg::kUnsigned, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mRouter->mSent.clear();
        c.act();
        ASSERT_FALSE(mRouter->mSent.empty());
        // The choice's own message must be the first one sent. Messages with other symbols may
        // follow it, but its own symbol may occur only once.
        const SentMessage& sent = mRouter->mSent.front();
        EXPECT_EQ(sent.mSymbol, c.symbol);
        EXPECT_EQ(sent.mTargetKind, Router::kTargetNone);
        EXPECT_EQ(sent.mArg1.GetTag(), c.tag1);
        // The first argument can be a network id, which is a signed byte, so it is narrowed before
        // the comparison. The second is compared at full width: 1800 narrowed to a byte would
        // become 8.
        EXPECT_EQ(int32_t(int8_t(sent.mArg1.GetInt())), c.value1);
        EXPECT_EQ(sent.mArg2.GetTag(), c.tag2);
        EXPECT_EQ(sent.mArg2.GetInt(), c.value2);
        EXPECT_EQ(mRouter->Count(c.symbol), 1);
    }
    // The choices must also have reached the engine, not just the router. mForcePercentages is
    // indexed by slot number, so element 1 belongs to slot 1.
    EXPECT_EQ(rules.GetSideMachine(2), 2);
    EXPECT_EQ(rules.mForcePercentages[1], 150);
    EXPECT_EQ(Shown(PlayerBox(2)), "Guest");
}

// Other machines' messages refresh the host's lists while the player holds one open: a player
// joins, a peer's state changes. The list stays open showing its rows as they are now, and the
// player's click on a row chooses what that row shows. A list whose choice a message takes away
// (the points without the commander flag) shuts, and a list left open when the screen is left by
// its key is shut when the screen shows again.
TEST_F(MPHostSetupTest, AnOpenListStaysOpenWhenOtherMachinesMessagesRefreshIt)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.AddPlayer(2, "Guest");
    UseMission(2, true);
    Screens().SwitchTo(ScreenManager::kMPSetupOptions);
    struct Case {
        const char* what;
        // The pointers are taken when the table is built, before any message arrives, so a refresh
        // has to refill the same list objects.
        VDropDownListBox* list;
        std::function<void()> message;
        std::vector<std::string> rows; // what the open list shows after the message
        std::string shown;             // and its field
        int clicked;
        int32_t symbol;
        int32_t value1, value2; // the choice sent
    };
    // In the first case the row clicked does not exist until the message arrives: "Late" becomes
    // row 3, and choosing it sends id 3 for slot 2. In the second the rows stay the same, and row
    // 4 sends 200 percent for slot 1.
    const Case cases[] = {
        {"a player joins",
         PlayerBox(2),
         [&] { Deliver(GameSymbol::kAddPlayer, Id(3), MessageArg(String("Late"))); },
         {"Open", "Host", "Guest", "Late"},
         "Open",
         3,
         GameSymbol::kAssignSide,
         3,
         2},
        {"a peer's state",
         Points(1),
         [&] { Deliver(GameSymbol::kMissionStatus, Id(2), MessageArg(int32_t(2))); },
         {"500", "750", "1000", "1500", "2000"},
         "1000",
         4,
         GameSymbol::kForcePercentage,
         1,
         200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.list, nullptr);
        ClickOn(c.list->GetArrow());
        ASSERT_TRUE(c.list->IsOpen());
        c.message();
        EXPECT_TRUE(c.list->IsOpen());
        EXPECT_TRUE(c.list->GetBox()->TestAttributes(VComponent::kVisible));
        EXPECT_EQ(Entries(c.list), c.rows);
        EXPECT_EQ(Shown(c.list), c.shown);
        // Cleared between the refresh and the click, so the single message counted below can only
        // come from the player's choice.
        mRouter->mSent.clear();
        ClickOn(Row(c.list->GetBox(), c.clicked));
        EXPECT_FALSE(c.list->IsOpen());
        // This has to be a fatal check: the search below dereferences its result at once, and with
        // no such message that would be the end iterator.
        ASSERT_EQ(mRouter->Count(c.symbol), 1);
        const SentMessage& sent = *std::find_if(mRouter->mSent.begin(), mRouter->mSent.end(),
                                                [&](const SentMessage& m) { return m.mSymbol == c.symbol; });
        EXPECT_EQ(int32_t(int8_t(sent.mArg1.GetInt())), c.value1);
        EXPECT_EQ(int32_t(sent.mArg2.GetInt()), c.value2);
        EXPECT_EQ(Shown(c.list), c.rows[size_t(c.clicked)]);
    }

    ClickOn(Points(1)->GetArrow());
    ASSERT_TRUE(Points(1)->IsOpen());
    Deliver(GameSymbol::kNetworkOptionA, MessageArg(int32_t(0)));
    EXPECT_FALSE(Points(1)->TestAttributes(VComponent::kEnabled));
    EXPECT_FALSE(Points(1)->IsOpen());
    EXPECT_FALSE(Points(1)->GetBox()->TestAttributes(VComponent::kVisible));

    auto* limit = Part<VDropDownListBox>(Host(), "GameLimitDD");
    ClickOn(limit->GetArrow());
    ASSERT_TRUE(limit->IsOpen());
    Host().OnChar(ui::Event(ui::kEventChar, 27));
    ASSERT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMultiplayerSetup);
    Screens().SwitchTo(ScreenManager::kMPSetupOptions);
    EXPECT_FALSE(limit->IsOpen());
    EXPECT_FALSE(limit->GetBox()->TestAttributes(VComponent::kVisible));
}

TEST_F(MPHostSetupTest, PlayerTablesKeepFourPlayersOfIdsUpToFour)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    // The literal is split after \x1b because a hex escape takes every hex digit that follows, and
    // the letter b is one: written together it would read as \x1bb.
    rules.AddPlayer(1, ("A\x01\x1b"
                        "b\x7f" +
                        std::string(100, 'n'))
                           .c_str());
    rules.AddPlayer(2, "Two");
    rules.AddPlayer(3, "Three");
    AddRawPlayer(4, "Four");
    AddRawPlayer(7, "Seven");
    UseMission(4, true);
    rules.mSideMachines[3] = 7; // a slot byte naming an id beyond the tables
    Screens().SwitchTo(ScreenManager::kMPSetupOptions);
    const std::vector<std::string> entries = Entries(PlayerBox(1));
    // "Open" plus the players with ids 0 to 3 make five entries. Ids 4 and 7 are in the engine's
    // table but get no entry, and asking for theirs gives 0, the "Open" entry.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1], "Host");
    // The name has 102 printable characters, A, b and 100 times n. Cut to 64 it keeps the two
    // letters and 62 of the n.
    EXPECT_EQ(entries[2], "Ab" + std::string(62, 'n')); // controls dropped, 64 characters
    EXPECT_EQ(entries[4], "Three");
    EXPECT_EQ(Host().EntryOfPlayer(7), 0);
    EXPECT_EQ(Host().EntryOfPlayer(4), 0);
    // Valid entries run from 0 to 4, so 5 is the first one past the end and -1 lies before the
    // start. Both give 250, the "no player" id.
    EXPECT_EQ(Host().PlayerOfEntry(5), 250);
    EXPECT_EQ(Host().PlayerOfEntry(-1), 250);
    EXPECT_EQ(Shown(PlayerBox(3)), "Open");
}

TEST_F(MPHostSetupTest, TheMapPictureOpensOnlyAsABareNameInTheMissionsFolder)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    const std::vector<imagetest::Rgba> pixels(16, imagetest::Rgba{10, 20, 30, 255});
    imagetest::WriteFile(mFolder / "scenarios" / "map.bmp", imagetest::MakeBmp(4, 4, pixels));
    // A readable picture really lies one folder up, so the "../outside.bmp" case can fail only
    // because of the name and not because the file is missing or broken.
    imagetest::WriteFile(mFolder / "outside.bmp", imagetest::MakeBmp(4, 4, pixels));
    Screens().SwitchTo(ScreenManager::kMPSetupOptions);
    struct Case {
        const char* picture;
        bool shown;
    };
    // The good name comes first, so a picture is already on show when the next case runs; a
    // refused name must also take the old picture away.
    for (const Case& c : {Case{"map.bmp", true}, Case{"..\\outside.bmp", false}, Case{"../outside.bmp", false},
                          Case{"/etc/passwd", false}, Case{"nothere.bmp", false}, Case{"", false}}) {
        SCOPED_TRACE(c.picture);
        UseMission(2, false);
        // Set after UseMission, which puts the case's mission in place, and before the load
        // message, which makes the screen read the picture's name.
        rules.mMission.mMapPicture = c.picture;
        Deliver(GameSymbol::kLoadMission);
        EXPECT_EQ(Part(Host(), "MiniMapBmp")->GetSurface() != nullptr, c.shown);
    }
}

TEST_F(MPHostSetupTest, ContinueSendsUnseatedPlayersAwayAndStartsTheBriefingOrTheLoading)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.AddPlayer(1, "Seated");
    rules.AddPlayer(2, "Watcher");
    UseMission(2, true);
    Screens().SwitchTo(ScreenManager::kMPSetupOptions);
    Seat(0, 1);
    Seat(1, 2);
    for (int8_t id : {0, 1, 2})
        Deliver(GameSymbol::kMissionStatus, Id(id), MessageArg(int32_t(2)));
    for (bool commanders : {true, false}) {
        SCOPED_TRACE(commanders ? "commanders: the briefing" : "no commanders: the loading");
        // Each pass takes a node of its own. The check below wants exactly one disconnection, so
        // one recorded in the first pass must not show up in the second.
        SetupNode& node = UseNode(true);
        // The first pass ends on a briefing screen, so the set-up has to be brought back before
        // its Continue can be clicked again.
        Screens().SwitchTo(ScreenManager::kMPSetupOptions);
        Deliver(GameSymbol::kNetworkOptionA, MessageArg(int32_t(commanders ? 1 : 0)));
        ASSERT_TRUE(Part(Host(), "ContinueBtn")->TestAttributes(VComponent::kEnabled));
        ClickOn(Host(), "ContinueBtn");
        // Ids 0 and 1 hold slots and stay. Id 2 is ready too but has no slot, so it is the only
        // one sent away.
        EXPECT_EQ(node.mDisconnected, (std::vector<std::pair<NetworkID, int32_t>>{{2, 6}}));
        EXPECT_EQ(node.GetPhase(), commanders ? 2 : 3);
        if (commanders) // the briefing's screens: EnterMPBriefing, then MPGameInfo
            EXPECT_TRUE(Screens().GetCurrentScreen() == ScreenManager::kEnterMPBriefing ||
                        Screens().GetCurrentScreen() == ScreenManager::kMPGameInfo);
    }
}

TEST_F(MPHostSetupTest, OnlyAReleaseOverThePressedButtonStartsOrLeavesTheGame)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.AddPlayer(1, "Seated");
    UseMission(2, true);
    Screens().SwitchTo(ScreenManager::kMPSetupOptions);
    Seat(0, 1);
    Seat(1, 2);
    for (int8_t id : {0, 1})
        Deliver(GameSymbol::kMissionStatus, Id(id), MessageArg(int32_t(2)));
    SetupNode& node = UseNode(true);
    // The report's Continue brings this screen up on its press, with this screen's Continue under
    // the pointer: the release that follows is no click on it.
    Screens().SwitchTo(ScreenManager::kMPAAR);
    const VComponent* reportContinue = Part(Report(), "ContinueBtn");
    ASSERT_TRUE(reportContinue->IsVisible());
    // Two pixels inside the button's corner keep the point off its edge. The same point is used
    // for the press and the release, as the pointer does not move between them.
    const int x = reportContinue->GetX() + 2, y = reportContinue->GetY() + 2;
    Post(WM_LBUTTONDOWN, x, y);
    ASSERT_EQ(node.GetPhase(), 1);
    ASSERT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMPSetupOptions);
    // Without this overlap the release would land on nothing and the test would pass without
    // proving anything.
    ASSERT_EQ(Ui().GetRootScreen()->HitTest(x, y), Part(Host(), "ContinueBtn"));
    ASSERT_TRUE(Part(Host(), "ContinueBtn")->TestAttributes(VComponent::kEnabled));
    Post(WM_LBUTTONUP, x, y);
    EXPECT_EQ(node.GetPhase(), 1);
    // Nor does a release alone leave the game.
    const VComponent* disconnect = Part(Host(), "DisconnectBtn");
    Post(WM_LBUTTONUP, disconnect->GetX() + 2, disconnect->GetY() + 2);
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMPSetupOptions);
    // A full press and release on the same button still works, so the stray releases before it
    // left the button usable.
    ClickOn(Host(), "ContinueBtn");
    EXPECT_EQ(node.GetPhase(), 2);
}

TEST_F(MPHostSetupTest, ALimitMatchingNoEntryIsResetWhenTheScreenIsShown)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    struct Case {
        const char* name;
        float gameSeconds;
        int32_t briefSeconds;
        // resets115 counts the kTimeLimit messages and resets114 the kNetworkOptionB messages
        // expected when the screen is shown.
        int resets115, resets114;
        const char* game;
    };
    // 900 seconds is an entry and shows as 15:00, while 901 and 301 each miss by one second. NaN
    // equals nothing, not even itself, and neither it nor 7.2e22 can be converted to an integer
    // with a defined result, so the match must not depend on such a conversion.
    const Case cases[] = {
        {"both in the tables", 900.0f, 300, 0, 0, "15:00"},
        {"other values", 901.0f, 301, 1, 1, "--:--"},
        {"a game limit that is no number", std::numeric_limits<float>::quiet_NaN(), 600, 1, 0, "--:--"},
        {"a game limit beyond any clock", 7.2e22f, 180, 1, 0, "--:--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Away and back (the main menu: the network set-up would leave the network game).
        Screens().SwitchTo(ScreenManager::kMainMenu);
        // The values are written straight into the engine while another screen is up, so the
        // set-up screen first meets them when it is shown.
        rules.mNetworkOptionA = 1;
        rules.mNetworkOptionB = 1;
        rules.mNetworkOptionValue = c.briefSeconds;
        rules.mTimeLimitOn = 1;
        rules.mTimeLimit = c.gameSeconds;
        mRouter->mSent.clear();
        Screens().SwitchTo(ScreenManager::kMPSetupOptions);
        EXPECT_EQ(mRouter->Count(GameSymbol::kTimeLimit), c.resets115);
        EXPECT_EQ(mRouter->Count(GameSymbol::kNetworkOptionB), c.resets114);
        EXPECT_EQ(Shown(Part<VDropDownListBox>(Host(), "GameLimitDD")), c.game);
        if (c.resets115 > 0)
            EXPECT_EQ(rules.mTimeLimitOn, 0);
    }
}

TEST_F(MPHostSetupTest, EscAndDisconnectLeaveForTheMultiplayerSetUp)
{
    for (bool esc : {false, true}) {
        // The second pass comes back after the first has left, so it also checks that showing the
        // screen makes the chat visible again.
        Screens().SwitchTo(ScreenManager::kMPSetupOptions);
        EXPECT_TRUE(Part(Host(), "Chat")->TestAttributes(VComponent::kVisible));
        if (esc)
            Host().OnChar(ui::Event(ui::kEventChar, 27));
        else
            ClickOn(Host(), "DisconnectBtn");
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMultiplayerSetup);
        EXPECT_FALSE(Part(Host(), "Chat")->TestAttributes(VComponent::kVisible));
    }
}

// Each of these screens binds every child by name and must take a description without any.
TEST_F(MPHostSetupTest, EveryScreenSurvivesADescriptionThatLacksAllOfItsChildren)
{
    // The shell holds the five screens and nothing inside them, so every lookup of a child by name
    // comes back without a control.
    std::string bare = "ProcessContainer Shell 0 0 640 480\n{\n";
    for (const char* screen : {"MainMenu", "MultiplayerSetup", "MultiplayerClient", "MPSetupOptions", "MPAAR"})
        bare += std::string(screen) + " " + screen + " 0 0 640 480\n{\n.set_attributes -VISIBLE\n}\n";
    bare += "}\n";
    LoadShell(bare);
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    // A four-slot mission with the host seated gives the screens something to display, so their
    // updates have a reason to reach for the controls that are not there.
    UseMission(4, true);
    rules.AssignSide(1, 0);
    for (int id : {ScreenManager::kMPSetupOptions, ScreenManager::kMultiplayerClient, ScreenManager::kMPAAR}) {
        SCOPED_TRACE(id);
        Screens().SwitchTo(id);
        VComponent* screen = Screens().GetScreen(id);
        ASSERT_NE(screen, nullptr);
        // The range takes in the set-up's messages, among them kNetworkOptionB (114) and
        // kTimeLimit (115). The arguments are default-made, so the handlers meet missing values
        // and missing controls together.
        for (int32_t symbol = 107; symbol <= 116; ++symbol)
            ProcessContainer::Of(screen)->OnGameMessage(4, MessageArg(), symbol, MessageArg(), MessageArg());
        // The screen names itself as the source of the event, as there is no child that could be
        // clicked.
        for (int32_t type : {ui::kEventClicked, ui::kEventPressed})
            screen->HandleEvent(ui::Event(type, 0, 0, screen));
        Click(300, 300);
        Frame();
    }
    // Called directly because this shell has no buttons that could lead to them. They pass by
    // returning at all, as nothing can be read from the screen.
    Report().ShowPlayer(1);
    Report().ShowPlatoon(3);
    Report().ShowObjective(0);
    Screens().SwitchTo(ScreenManager::kMainMenu);
}

} // namespace
} // namespace screentest
