// The multiplayer after-action report: the player buttons, names, flags, sums, objectives and the
// platoon bar, what a client may press, and the bounds of what the network put into the rules.
#include "tests/screens/MPSetupWorld.h"

#include "core/Clock.h"
#include "session/Objective.h"

namespace screentest {
namespace {

// Checks the report against one known game: player 0 hosts on side 1, player 1 holds side 2, and
// SetUp puts vehicle counts, one platoon row and two objectives into the rules. The report takes
// its values when it is entered, so the tests change the rules first and then switch to it, going
// through the main menu when it may already be up. From there they read widgets by name and press
// them with mouse messages or direct events.
class MPAARTest : public MPSetupWorld {
protected:
    void SetUp() override
    {
        MPSetupWorld::SetUp();
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        // The name holds an ESC byte (0x1b); the report is expected to show it as Guest[31m, with
        // the control byte gone.
        rules.AddPlayer(1, "Guest\x1b[31m");
        UseMission(2, true);
        rules.SetForceCount(3);
        for (int index : {1, 2}) {
            Force* force = rules.CreateForce(index, index, "Force", false);
            ASSERT_NE(force, nullptr);
            force->mTeam = index;
        }
        rules.GetForce(1)->mOutcome = Force::kWon;
        rules.AssignSide(1, 0);
        rules.AssignSide(2, 1);
        rules.RecordForceStructure();
        ForceStructureRecord& record = *rules.GetForceStructureRecord();
        for (int slot : {1, 2}) {
            ForceStructureRecord::Block& block = record.GetBlock(slot);
            // Slot 1 gets 10 vehicles with 4 alive, slot 2 gets 20 with 8 alive, so the losses are
            // 6 and 12.
            block.mInitialVehicles = 10 * slot;
            block.mLiveVehicles = 4 * slot;
        }
        ForceStructureRecord::Row& row = record.GetBlock(1).mRows[2];
        row.mValue = 3; // commander 3 of the side
        row.mCategories = {1, 1, -1, -1, -1};
        // The first name matches the US-M1A1.bmp written below; the second is a path, which must
        // not be used as a picture's name.
        row.mNames = {"M1A1", "..\\..\\etc", "", "", ""};
        rules.ClearObjectives();
        rules.AddObjective("Hold the bridge", 1, 1);
        rules.AddObjective("Take the hill", 1, 2);
        rules.SetObjectiveStatus(2, true);
        const std::vector<imagetest::Rgba> pixels(16, imagetest::Rgba{10, 20, 30, 255});
        imagetest::WriteFile(mFolder / "US-M1A1.bmp", imagetest::MakeBmp(4, 4, pixels));
        imagetest::WriteFile(mFolder / "face3.bmp", imagetest::MakeBmp(4, 4, pixels));
    }
    VButton* PlayerButton(int n) const
    {
        return Part<VButton>(Report(), ("SelectPlayer" + std::to_string(n) + "Btn").c_str());
    }
    std::string Field(const char* name) const { return Label(Part(Report(), name)); }
    void Press(const char* name)
    {
        VComponent* widget = Part(Report(), name);
        ASSERT_NE(widget, nullptr);
        // The press is posted as mouse messages two pixels inside the widget's corner, so it takes
        // the path of a real click instead of calling the report's handler directly.
        Post(WM_LBUTTONDOWN, widget->GetX() + 2, widget->GetY() + 2);
        Post(WM_LBUTTONUP, widget->GetX() + 2, widget->GetY() + 2);
    }
};

TEST_F(MPAARTest, TheHostSeesEveryPlayerOfTheMissionAndItsOwnResultFirst)
{
    Screens().SwitchTo(ScreenManager::kMPAAR);
    EXPECT_TRUE(Part(Report(), "WonBanner")->IsVisible());
    EXPECT_FALSE(Part(Report(), "LostBanner")->IsVisible());
    EXPECT_TRUE(Part(Report(), "ContinueBtn")->IsVisible());
    for (int n : {1, 2})
        EXPECT_TRUE(PlayerButton(n)->IsVisible() && PlayerButton(n)->TestAttributes(VComponent::kEnabled)) << n;
    for (int n : {3, 4}) {
        EXPECT_FALSE(PlayerButton(n)->IsVisible()) << n;
        EXPECT_FALSE(PlayerButton(n)->TestAttributes(VComponent::kEnabled)) << n;
    }
    EXPECT_EQ(PlayerButton(2)->GetText(), "Force2");
    EXPECT_EQ(Report().GetShownPlayer(), 1);
    EXPECT_TRUE(PlayerButton(1)->IsOn());
    EXPECT_EQ(Field("PlayerNameText"), "Host");
    EXPECT_TRUE(Part(Report(), "FlagUs")->IsVisible());
    EXPECT_FALSE(Part(Report(), "FlagCh")->IsVisible());
    // Player 1 lost 10 - 4 = 6 and is credited with what the other side lost, 20 - 8 = 12. The
    // totals are the initial counts, 10 and 20.
    EXPECT_EQ(Field("NumberLostText"), "6");
    EXPECT_EQ(Field("NumberKilledText"), "12");
    EXPECT_EQ(Field("LostTotalText"), "10");
    EXPECT_EQ(Field("KilledTotalText"), "20");
    EXPECT_EQ(Text(Part(Report(), "ObjectiveText")), "Hold the bridge");
    EXPECT_TRUE(Part(Report(), "Obj1Inc")->IsVisible());
    EXPECT_TRUE(Part(Report(), "Obj2Complete")->IsVisible());
    EXPECT_FALSE(Part(Report(), "Obj3Complete")->IsVisible() || Part(Report(), "Obj3Inc")->IsVisible());
    // The first platoon row in use, with its commander and the pictures of bare vehicle names only.
    EXPECT_EQ(Report().GetShownPlatoon(), 2);
    EXPECT_TRUE(Part<VButton>(Report(), "PlatoonToggleC")->IsOn());
    EXPECT_NE(Part(Report(), "CommanderFace")->GetSurface(), nullptr);
    EXPECT_NE(Part(Report(), "Tank1")->GetSurface(), nullptr);
    EXPECT_EQ(Part(Report(), "Tank2")->GetSurface(), nullptr);

    Press("SelectPlayer2Btn");
    EXPECT_EQ(Report().GetShownPlayer(), 2);
    EXPECT_EQ(Field("PlayerNameText"), "Guest[31m");
    EXPECT_FALSE(PlayerButton(1)->IsOn());
    EXPECT_TRUE(Part(Report(), "FlagCh")->IsVisible());
    EXPECT_EQ(Field("NumberLostText"), "12");
    // No row of slot 2 was filled in by SetUp, so the bar falls back to the first platoon, index
    // 0.
    EXPECT_EQ(Report().GetShownPlatoon(), 0);
    Press("Obj2Complete"); // player 2 has no objectives: nothing to show
    Press("PlatoonToggleB");
    EXPECT_EQ(Report().GetShownPlatoon(), 1);
    Press("SwitchPlatoons");
    EXPECT_TRUE(Part(Report(), "ItoP")->IsVisible());
    Press("PlatoonToggleK");
    EXPECT_EQ(Report().GetShownPlatoon(), 10);
}

TEST_F(MPAARTest, TheHostsContinueTakesEveryoneBackToTheSetUp)
{
    SetupNode& node = UseNode(true);
    Screens().SwitchTo(ScreenManager::kMPAAR);
    Press("ContinueBtn");
    EXPECT_EQ(node.GetPhase(), 1);
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMPSetupOptions);
}

TEST_F(MPAARTest, ACommanderCellThatIsNoProfileOfTheSideShowsNoFace)
{
    ForceStructureRecord& record = *gGameApp.mBattle.mRulesEngine->GetForceStructureRecord();
    // -1 lies below any index and 0x7FFFFFFF is the largest int32_t, where adding an offset before
    // a range check would overflow.
    for (int32_t cell : {-1, 22, 99, 0x7FFFFFFF}) {
        SCOPED_TRACE(cell);
        record.GetBlock(1).mRows[2].mValue = cell;
        Screens().SwitchTo(ScreenManager::kMainMenu);
        Screens().SwitchTo(ScreenManager::kMPAAR);
        EXPECT_EQ(Part(Report(), "CommanderFace")->GetSurface(), nullptr);
    }
}

TEST_F(MPAARTest, AClientHasNoContinueAndItsDisconnectCaptionsAreSwappedWhileShown)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    // Set before the switch, since the report decides on entering whether Continue is shown.
    rules.mIsServer = 0;
    rules.GetForce(1)->mOutcome = Force::kLost;
    Screens().SwitchTo(ScreenManager::kMPAAR);
    EXPECT_TRUE(Part(Report(), "LostBanner")->IsVisible());
    EXPECT_FALSE(Part(Report(), "ContinueBtn")->IsVisible());
    EXPECT_FALSE(Part(Report(), "ContinueBtn")->TestAttributes(VComponent::kEnabled));
    EXPECT_EQ(Part<VButton>(Report(), "DisconnectBtn")->GetText(), "Leave");
    // Pressed anyway, it is taken and does nothing.
    EXPECT_TRUE(Report().HandleEvent(ui::Event(ui::kEventPressed, 0, 0, Part(Report(), "ContinueBtn"))));
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMPAAR);
    Press("DisconnectBtn");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMultiplayerSetup);
    // Leaving the report puts the old caption back, so the swap lasts just as long as the report
    // is up.
    EXPECT_EQ(Part<VButton>(Report(), "DisconnectBtn")->GetText(), "Disconnect");
}

TEST_F(MPAARTest, PlayerIdsCountsAndColoursFromTheNetworkStayInBounds)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    struct Case {
        const char* name;
        uint32_t players;
        int8_t slot2;
        int32_t colour;
        const char* shownName;
        int buttons;
        // Row of mForceColours the caption must use: colours 0 to 4 are their own row, anything
        // else gives row 0.
        int row;
    };
    const Case cases[] = {
        {"no player in slot 2", 2, RulesEngine::kNoMachine, 1, MPAAR::kNoPlayerName, 2, 1},
        {"player id 7", 2, 7, 4, MPAAR::kNoPlayerName, 2, 4},
        {"five players", 5, 1, 9, "Guest[31m", 4, 0},
        {"a negative colour", 3, 1, -1, "Guest[31m", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The values go straight into the fields before the report is entered. Five players still
        // give four buttons, and the id 7, which belongs to no player, gives kNoPlayerName.
        rules.mMission.mForceCount = c.players;
        rules.mSideMachines[2] = c.slot2;
        rules.mColourSets[2] = c.colour;
        Screens().SwitchTo(ScreenManager::kMainMenu);
        Screens().SwitchTo(ScreenManager::kMPAAR);
        int shown = 0;
        for (int n = 1; n <= 4; ++n)
            shown += PlayerButton(n)->IsVisible() ? 1 : 0;
        EXPECT_EQ(shown, c.buttons);
        // A row is five entries long and this player's is at offset 2: colour 4 reads index 2 + 5
        // * 4 = 22, while colour 9 falls back to row 0 and reads index 2.
        EXPECT_EQ(PlayerButton(2)->GetTextColor(), gGameApp.mForceColours[size_t(2 + 5 * c.row)]);
        Report().ShowPlayer(2);
        EXPECT_EQ(Field("PlayerNameText"), c.shownName);
        Report().ShowPlayer(5);
        Report().ShowPlayer(-6);
        EXPECT_EQ(Report().GetShownPlayer(), 2);
    }
    // Platoons run from 0 to 15 and two objectives exist, so these calls have nothing to show and
    // must not index past the tables.
    Report().ShowPlatoon(16);
    Report().ShowPlatoon(-1);
    Report().ShowObjective(3);
    EXPECT_EQ(MPAAR::ColourRow(5), 0);
    EXPECT_EQ(MPAAR::ColourRow(4), 4);
}

// Each machine shows its own game time since the battle began, as the single-player report writes
// it; whatever a peer's outcome carries in its second argument is no time.
TEST_F(MPAARTest, TheTimeIsThisMachinesOwnGameTime)
{
    ASSERT_NE(gGameApp.mBattle.mClock, nullptr);
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    struct Case {
        float now;
        float start;
        MessageArg second;
        const char* shown;
    };
    // The time is now minus start, cut to whole seconds: 3730 - 5 = 3725 gives 01:02:05 and 59.5
    // gives 00:00:59. A start later than now gives zero. The second argument 3725.4 would read
    // 01:02:05 if it were used.
    const Case cases[] = {
        {125.9f, 0.0f, MessageArg(), "00:02:05"},     {125.9f, 0.0f, FloatArg(3725.4f), "00:02:05"},
        {3730.0f, 5.0f, FloatArg(10.0f), "01:02:05"}, {59.5f, 0.0f, MessageArg(int32_t(7)), "00:00:59"},
        {0.0f, 12.0f, MessageArg(), "00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        gGameApp.mBattle.mClock->SetGameTime(c.now);
        gGameApp.mMissionStartTime = c.start;
        // Both outcomes go back to undecided, so the Won and Lost messages have something to
        // change in each pass.
        for (int index : {1, 2})
            rules.GetForce(index)->HandleMessage(ForceSymbol::kOutcome, MessageArg(int32_t(Force::kUndecided)),
                                                 MessageArg());
        rules.GetForce(1)->HandleMessage(ForceSymbol::kOutcome, MessageArg(int32_t(Force::kWon)), c.second);
        rules.GetForce(2)->HandleMessage(ForceSymbol::kOutcome, MessageArg(int32_t(Force::kLost)), c.second);
        EXPECT_EQ(rules.GetForceOutcome(1), Force::kWon);
        Screens().SwitchTo(ScreenManager::kMainMenu);
        Screens().SwitchTo(ScreenManager::kMPAAR);
        EXPECT_EQ(Field("TimeText"), c.shown);
    }
    // gGameApp outlives the fixture, and the last case leaves the start time at 12.
    gGameApp.mMissionStartTime = 0.0f;
}

TEST_F(MPAARTest, EnterAndEscAreTakenAndChangeNothing)
{
    Screens().SwitchTo(ScreenManager::kMPAAR);
    // True means the event was taken. Enter is tried as a character and Esc as a key press, and
    // neither leaves the report.
    EXPECT_TRUE(Report().OnChar(ui::Event(ui::kEventChar, 13)));
    EXPECT_TRUE(Report().OnKeyDown(ui::Event(ui::kEventKeyDown, 27)));
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMPAAR);
}

} // namespace
} // namespace screentest
