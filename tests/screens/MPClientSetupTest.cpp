// The client's game set-up: the host's times, points and slots as this machine's rules engine holds
// them, and the one choice a client makes.
#include <limits>

#include "tests/screens/MPSetupWorld.h"

namespace screentest {
namespace {

// Checks the client's set-up screen by feeding it messages, clicking its lists and reading the
// texts back. The shared rules engine is first turned into a client whose own player is "Me"; a
// test then loads a mission, shows the screen and delivers messages as if from the host. What the
// screen itself sends lands in the router's record, which tests clear before the action they
// examine. Some values are written straight into the engine, so a message has to follow before the
// texts are read.
class MPClientSetupTest : public MPSetupWorld {
protected:
    void SetUp() override
    {
        MPSetupWorld::SetUp();
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.mIsServer = 0;
        // The same id goes to AddPlayer, which makes "Me" the local player; the slot tests expect
        // this 1 as the first argument of the message they record.
        rules.mLocalNetworkId = 1;
        rules.AddPlayer(1, "Me");
    }
    std::string Field(const char* name) const { return Label(Part(Client(), name)); }
};

// Dashes mean that no limit applies, while zeros mean a limit that is on but has an unusable
// value. The cases keep the two apart.
TEST_F(MPClientSetupTest, TimesFollowTheLimitsAndTheCommanderFlag)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    UseMission(2, true);
    Screens().SwitchTo(ScreenManager::kMultiplayerClient);
    struct Case {
        const char* name;
        int32_t commanders, briefOn, briefSeconds, gameOn;
        float gameSeconds;
        const char* brief;
        const char* game;
    };
    // 3725 seconds are 3600 + 120 + 5, hence 01:02:05. In that row the briefing limit is on with
    // 180 seconds, yet the cleared commander flag alone turns its text to dashes.
    const Case cases[] = {
        {"both limits", 1, 1, 180, 1, 1800.0f, "03:00", "00:30:00"},
        {"no commanders: no briefing time", 0, 1, 180, 1, 3725.0f, "--:--", "01:02:05"},
        {"limits off", 1, 0, 600, 0, 900.0f, "--:--", "--:--:--"},
        {"a limit that is no number", 1, 1, -5, 1, std::numeric_limits<float>::quiet_NaN(), "00:00", "00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deliver(GameSymbol::kNetworkOptionA, MessageArg(c.commanders));
        Deliver(GameSymbol::kNetworkOptionB, MessageArg(c.briefOn), MessageArg(c.briefSeconds));
        Deliver(GameSymbol::kTimeLimit, MessageArg(c.gameOn));
        // kTimeLimit carries just the on flag, so the seconds are put into the engine by hand. The
        // percentage message after it is the last event before the texts are read; setting the
        // seconds later would leave the previous case's time on show.
        rules.mTimeLimit = c.gameSeconds;
        Deliver(GameSymbol::kForcePercentage, MessageArg(int32_t(1)), MessageArg(uint32_t(100)));
        EXPECT_EQ(Field("ClientBriefTimeText"), c.brief);
        EXPECT_EQ(Field("ClientGameTimeText"), c.game);
        // The button is the inverse of the flag: it is on when commanders are off.
        EXPECT_EQ(Part<VButton>(Client(), "ClientChooseCommandersBtn")->IsOn(), c.commanders == 0);
    }
}

TEST_F(MPClientSetupTest, PointsAreWorkedOutIn64Bits)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    // The largest 32-bit point total. Times 0x7FFFFFFF it gives 9223372030412324865, just under
    // the signed 64-bit maximum, so the product must be formed in 64 bits before the division by
    // 100.
    UseMission(3, true, {0, 0, 1}, {0, 0, 0}, 0xFFFFFFFFu);
    Screens().SwitchTo(ScreenManager::kMultiplayerClient);
    Seat(1, 1);
    Deliver(GameSymbol::kForcePercentage, MessageArg(int32_t(1)), MessageArg(uint32_t(0x7FFFFFFF)));
    EXPECT_EQ(rules.mForcePercentages[1], 0x7FFFFFFF);
    EXPECT_EQ(Field("PtsText1"), std::to_string(int64_t(0xFFFFFFFFu) * 0x7FFFFFFF / 100));
    Deliver(GameSymbol::kForcePercentage, MessageArg(int32_t(2)), MessageArg(uint32_t(150)));
    // 4294967295 * 150 / 100 is 6442450942 after truncation, already too large for 32 bits, so an
    // ordinary percentage overflows too.
    EXPECT_EQ(Field("PtsText2"), std::to_string(int64_t(0xFFFFFFFFu) * 150 / 100));
    // An empty computer slot shows no points; neither does a slot beyond the mission's.
    EXPECT_EQ(Field("PtsText3"), "--");
    EXPECT_EQ(Field("PtsText4"), "--");
}

TEST_F(MPClientSetupTest, TheMissionIsShownAndAClosedSlotCannotBeChanged)
{
    // Both lists run by slot: the first gives slots 2 and 3 to the computer, the second closes
    // slot 3. Slot 4 does not exist in this mission and shows a lone "--".
    UseMission(3, true, {0, 1, 1}, {0, 0, 1});
    // The control character must be dropped from the displayed name. The space after \x07 also
    // ends the hex escape, which would otherwise swallow following hex digits.
    gGameApp.mBattle.mRulesEngine->mMission.mNameKey = "Far\x07 hills";
    gGameApp.mBattle.mRulesEngine->mMission.mMapSizeX = 1024;
    Screens().SwitchTo(ScreenManager::kMultiplayerClient);
    EXPECT_EQ(Field("MapText"), "Far hills");
    EXPECT_EQ(Field("ClientMapSizeText"), "1024 x 256");
    // One of the three slots is not the computer's, although two players, Host and Me, are in the
    // game.
    EXPECT_EQ(Field("ClientPlayersText"), "1");
    EXPECT_EQ(Field("ForceSlot2Text"), "Force2");
    EXPECT_EQ(Field("ForceSlot4Text"), "");
    VDropDownListBox* closed = Client().GetPlayerDropDown(3);
    EXPECT_EQ(Entries(closed), std::vector<std::string>{"Computer"});
    EXPECT_FALSE(closed->TestAttributes(VComponent::kEnabled));
    EXPECT_EQ(Entries(Client().GetPlayerDropDown(2)), (std::vector<std::string>{"Computer", "Host", "Me"}));
    EXPECT_EQ(Entries(Client().GetPlayerDropDown(4)), std::vector<std::string>{"--"});
}

TEST_F(MPClientSetupTest, ChoosingASlotSendsTheHostsMessageAndTheScreenFollows)
{
    UseMission(2, true);
    Screens().SwitchTo(ScreenManager::kMultiplayerClient);
    // Cleared after the screen is shown, so that front() below is the message caused by the
    // choice.
    mRouter->mSent.clear();
    // Rows count from 0: "Open", "Host", "Me". Row 2 is therefore the local player, and the force
    // number 2 in the message comes from the list's slot, not from the row.
    Choose(Client().GetPlayerDropDown(2), 2);
    ASSERT_EQ(mRouter->Count(GameSymbol::kAssignSide), 1);
    const SentMessage& sent = mRouter->mSent.front();
    EXPECT_EQ(sent.mSymbol, GameSymbol::kAssignSide);
    EXPECT_EQ(sent.mArg1.GetTag(), MessageArg::kNetworkId);
    EXPECT_EQ(sent.mArg1.GetInt(), 1);
    EXPECT_EQ(sent.mArg2.GetTag(), MessageArg::kInt);
    EXPECT_EQ(sent.mArg2.GetInt(), 2);
    EXPECT_EQ(gGameApp.mBattle.mRulesEngine->mLocalForce, 2);
    EXPECT_EQ(Shown(Client().GetPlayerDropDown(2)), "Me");
    // The host moves this player elsewhere: the screen follows the message.
    Seat(1, 1);
    EXPECT_EQ(Shown(Client().GetPlayerDropDown(2)), "Open");
    EXPECT_EQ(Shown(Client().GetPlayerDropDown(1)), "Me");
    // Nothing is shown while the screen is hidden (behind the main menu: the network set-up would
    // leave the network game).
    Screens().SwitchTo(ScreenManager::kMainMenu);
    Seat(1, 2);
    // Slot 1 still reads "Me" although the player has just been seated in slot 2: the hidden
    // screen keeps its old rows.
    EXPECT_EQ(Shown(Client().GetPlayerDropDown(1)), "Me");
}

// The host's messages refresh a joining player's seat list while he holds it open: it stays open
// with the rows as they are now, and his click on a row takes that seat.
TEST_F(MPClientSetupTest, AnOpenSeatListStaysOpenWhenTheHostsMessagesRefreshIt)
{
    UseMission(2, true);
    Screens().SwitchTo(ScreenManager::kMultiplayerClient);
    VDropDownListBox* seat = Client().GetPlayerDropDown(2);
    ASSERT_NE(seat, nullptr);
    ClickOn(seat->GetArrow());
    ASSERT_TRUE(seat->IsOpen());
    Deliver(GameSymbol::kAddPlayer, Id(3), MessageArg(String("Late")));
    Seat(3, 1);
    EXPECT_TRUE(seat->IsOpen());
    EXPECT_TRUE(seat->GetBox()->TestAttributes(VComponent::kVisible));
    // The newcomer is appended, so "Me" remains row 2 and the click below still means the same
    // player.
    EXPECT_EQ(Entries(seat), (std::vector<std::string>{"Open", "Host", "Me", "Late"}));
    EXPECT_EQ(Shown(Client().GetPlayerDropDown(1)), "Late");
    mRouter->mSent.clear();
    ClickOn(Row(seat->GetBox(), 2));
    EXPECT_FALSE(seat->IsOpen());
    ASSERT_EQ(mRouter->Count(GameSymbol::kAssignSide), 1);
    EXPECT_EQ(mRouter->mSent.front().mArg1.GetInt(), 1);
    EXPECT_EQ(mRouter->mSent.front().mArg2.GetInt(), 2);
    EXPECT_EQ(Shown(seat), "Me");
}

TEST_F(MPClientSetupTest, AMapPictureNamedByTheHostOpensOnlyInsideTheMissionsFolder)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    const std::vector<imagetest::Rgba> pixels(16, imagetest::Rgba{10, 20, 30, 255});
    imagetest::WriteFile(mFolder / "scenarios" / "map.bmp", imagetest::MakeBmp(4, 4, pixels));
    // A valid picture outside the folder. Were it missing or broken, the refused names would fail
    // to load anyway and the test would prove nothing.
    imagetest::WriteFile(mFolder / "secret.bmp", imagetest::MakeBmp(4, 4, pixels));
    Screens().SwitchTo(ScreenManager::kMultiplayerClient);
    // Parent steps with either slash and a drive prefix must all be refused. The plain name comes
    // last and shows that loading works at all.
    for (const char* picture : {"..\\secret.bmp", "../secret.bmp", "c:secret.bmp", "map.bmp"}) {
        SCOPED_TRACE(picture);
        // The mission is set again for each name, before the picture is written into it and
        // kLoadMission makes the screen take it up.
        UseMission(2, false);
        rules.mMission.mMapPicture = picture;
        Deliver(GameSymbol::kLoadMission);
        EXPECT_EQ(Part(Client(), "MiniMapBmp")->GetSurface() != nullptr, std::string(picture) == "map.bmp");
    }
}

} // namespace
} // namespace screentest
