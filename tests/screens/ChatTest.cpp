// The chat panel of the pre-game screens: sending, what peers' lines look like, the player notice,
// the player buttons and the keys the entry passes on.
#include "tests/screens/MPScreensWorld.h"

namespace screentest {
namespace {

class ChatTest : public MPScreensWorld {
protected:
    MPChatComponent& Chat(int screen = 17)
    {
        auto* chat = dynamic_cast<MPChatComponent*>(Child(*ScreenOf<VContainer>(screen), "Chat"));
        EXPECT_NE(chat, nullptr);
        return *chat;
    }
    VTextComponent* Entry(int screen = 17) { return Child<VTextComponent>(Chat(screen), "MPChatEntry"); }
    VButton* PlayerButton(int slot) { return Child<VButton>(Chat(), ("PlayerBtn" + std::to_string(slot + 1)).c_str()); }
};

TEST_F(ChatTest, ReturnSendsTheTypedLineToAllOrFramedToTheTeam)
{
    Shown<MPGameInfo>(ScreenManager::kMPGameInfo);
    ASSERT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), Entry());
    Type("\r");
    EXPECT_TRUE(mRouter->mSent.empty());
    EXPECT_EQ(Chat().GetLineCount(), 0);

    Type("hello\r");
    ASSERT_EQ(mRouter->mSent.size(), 1u);
    const SentMessage& all = mRouter->mSent[0];
    EXPECT_EQ(all.mTargetKind, Router::kTargetNone);
    EXPECT_EQ(all.mSymbol, GameSymbol::kChat);
    EXPECT_EQ(all.mArg1.GetTag(), MessageArg::kNetworkId);
    int8_t sender = -1;
    ASSERT_TRUE(all.mArg1.ReadNetworkId(sender));
    EXPECT_EQ(sender, 0);
    ASSERT_NE(all.mArg2.GetString(), nullptr);
    EXPECT_EQ(*all.mArg2.GetString(), "hello");
    EXPECT_EQ(Entry()->GetText(), "");
    // The base router hands the line back: shown with the sender's name.
    ASSERT_EQ(Chat().GetLineCount(), 1);
    EXPECT_EQ(Chat().GetLine(0), "Alice: hello");

    // In the planning phase a human force of the own team makes it team chat.
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.SetForceTeam(1, 3);
    rules.SetForceTeam(2, 3);
    mNode->SetTestPhase(2);
    Screens().SwitchTo(ScreenManager::kMPSetupForces);
    Screens().SwitchTo(ScreenManager::kMPGameInfo);
    ASSERT_TRUE(Chat().IsTeamChat());
    mRouter->mSent.clear();
    Type("plan\r");
    ASSERT_EQ(mRouter->mSent.size(), 1u);
    EXPECT_EQ(mRouter->mSent[0].mTargetKind, Router::kTargetTeam);
    uint32_t team = 0;
    ASSERT_TRUE(mRouter->mSent[0].mTarget.ReadUnsigned(team));
    EXPECT_EQ(team, 3u);
    EXPECT_EQ(*mRouter->mSent[0].mArg2.GetString(), "[plan]");
    // A computer-controlled team-mate is no one to talk to.
    rules.GetForce(2)->mComputerControlled = 1;
    Screens().SwitchTo(ScreenManager::kMPSetupForces);
    Screens().SwitchTo(ScreenManager::kMPGameInfo);
    EXPECT_FALSE(Chat().IsTeamChat());
}

TEST_F(ChatTest, PeersLinesAreTextOnly)
{
    Shown<MPGameInfo>(ScreenManager::kMPGameInfo);
    struct Case {
        MessageArg sender;
        std::string text;
        std::string shown;
    };
    const std::string longText(400, 'x');
    const Case cases[] = {
        {MessageArg(int8_t(1)), "hi\nAlice: forged", "Bob: hi Alice: forged"},
        {MessageArg(int8_t(1)), "%s%n%x\t\x7f\x01", "Bob: %s%n%x   "},
        {MessageArg(int8_t(3)), "nobody", " : nobody"}, // a slot without a player
        {MessageArg(int8_t(-6)), "none", " : none"},    // no slot at all
        {MessageArg(int32_t(1)), "as integer", "Bob: as integer"},
        {MessageArg(int8_t(1)), longText, "Bob: " + std::string(250, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Hear(GameSymbol::kChat, c.sender, MessageArg(String(c.text.c_str())));
        ASSERT_GT(Chat().GetLineCount(), 0);
        EXPECT_EQ(Chat().GetLine(Chat().GetLineCount() - 1), c.shown);
    }
    // Not a text: the sender alone.
    Hear(GameSymbol::kChat, MessageArg(int8_t(1)), MessageArg(int32_t(5)));
    EXPECT_EQ(Chat().GetLine(Chat().GetLineCount() - 1), "Bob: ");
    // The display keeps the last hundred lines; 96 empties it.
    for (int i = 0; i < 130; ++i)
        Hear(GameSymbol::kChat, MessageArg(int8_t(1)), MessageArg(String(std::to_string(i).c_str())));
    ASSERT_EQ(Chat().GetLineCount(), MPChatComponent::kKeptLines);
    EXPECT_EQ(Chat().GetLine(0), "Bob: 30");
    EXPECT_EQ(Chat().GetLine(99), "Bob: 129");
    // The display shows one line to a row, the newest in its last row inside its box.
    const auto* display = Child<VTextComponent>(Chat(), "MPChatDisplay");
    ASSERT_NE(display->GetFont(), nullptr);
    const std::string shown = display->GetText().GetText();
    const std::vector<int32_t>& starts = display->GetLineStarts();
    ASSERT_GE(starts.size(), 3u);
    const size_t rows = starts.size() - 1;
    EXPECT_LE(display->GetInsetTop() + int(rows - 1) * display->GetLineHeight() + display->GetFont()->GetCellHeight(),
              display->GetHeight());
    EXPECT_EQ(shown.substr(size_t(starts[rows - 1])), "Bob: 129");
    EXPECT_EQ(shown.substr(size_t(starts[rows - 2]), size_t(starts[rows - 1] - starts[rows - 2])), "Bob: 128\n");
    Hear(GameSymbol::kClearChat, MessageArg(), MessageArg());
    EXPECT_EQ(Chat().GetLineCount(), 0);
    EXPECT_EQ(Child<VTextComponent>(Chat(), "MPChatDisplay")->GetText(), "");
}

TEST_F(ChatTest, ThePlayerNoticeTakesTheNameInItsOnePlaceholder)
{
    Shown<MPGameInfo>(ScreenManager::kMPGameInfo);
    gGameApp.mNetworkDisconnectTexts[4] = "%n%s%x left %s";
    Hear(GameSymbol::kRemovePlayer, MessageArg(int8_t(1)), MessageArg(String("Bo%sb\n")));
    ASSERT_EQ(Chat().GetLineCount(), 1);
    EXPECT_EQ(Chat().GetLine(0), "%nBo%sb %x left %s");
    // Without a name the placeholder goes; without a text the line is empty.
    Hear(GameSymbol::kRemovePlayer, MessageArg(int8_t(9)), MessageArg());
    EXPECT_EQ(Chat().GetLine(1), "%n%x left %s");
}

TEST_F(ChatTest, PlayerButtonsShowWhoIsInTheGame)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    rules.GetPlayer(0)->mStatus = 2;
    rules.GetPlayer(1)->mStatus = 7;
    rules.AddPlayer(2, String(("Carol\x01" + std::string(40, 'c')).c_str()));
    rules.mColourSets[1] = 2;
    rules.mColourSets[2] = 9; // past the table
    Shown<MPGameInfo>(ScreenManager::kMPGameInfo);
    struct Case {
        int slot;
        int32_t state;
        std::string caption;
        uint32_t colour;
    };
    const Case lobby[] = {
        {0, 0, "Alice", gGameApp.mForceColours[1 + 5 * 2]},
        {1, 3, "Bob", gGameApp.mNoPlayerColour},
        {2, 1, "Carol " + std::string(25, 'c'), gGameApp.mForceColours[20]}, // plays no force
        {3, 3, "", gGameApp.mNoPlayerColour},
    };
    for (const Case& c : lobby) {
        SCOPED_TRACE(c.slot);
        VButton* button = PlayerButton(c.slot);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetState(), c.state);
        EXPECT_EQ(Caption(button), c.caption);
        EXPECT_EQ(button->GetTextColor(), c.colour);
    }
    // In the planning phase: ready and placed 0, placed but not ready 2, not placed 1.
    mNode->SetTestPhase(2);
    rules.GetPlayer(0)->mReady = 1;
    Hear(GameSymbol::kLoadMission, MessageArg(), MessageArg());
    EXPECT_EQ(PlayerButton(0)->GetState(), 0); // default units: the force is placed
    EXPECT_EQ(PlayerButton(2)->GetState(), 1); // no force
    rules.GetPlayer(0)->mReady = 0;
    Hear(GameSymbol::kPlayerReady, MessageArg(int8_t(0)), MessageArg(int32_t(0)));
    EXPECT_EQ(PlayerButton(0)->GetState(), 2);
    // Slots from the network outside 0-3 touch nothing.
    for (int32_t slot : {-1, 4, 250, 1 << 30})
        Hear(GameSymbol::kMissionStatus, MessageArg(slot), MessageArg());
    Hear(Router::kTargetForce, MessageArg(int32_t(77)), ForceSymbol::kAddVehicle, MessageArg(), MessageArg());
    // Without a network node every button is empty.
    std::unique_ptr<NetworkNode> node = std::move(gGameApp.mBattle.mNetworkNode);
    Chat().RefreshPlayerButtons();
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(PlayerButton(slot)->GetState(), 3);
        EXPECT_EQ(Caption(PlayerButton(slot)), "");
    }
    gGameApp.mBattle.mNetworkNode = std::move(node);
}

TEST_F(ChatTest, TheHalfTypedLineFollowsAndArrowsReachOnlyThePlacementMap)
{
    gGameApp.mStrategicView = std::make_unique<StrategicView>();
    Shown<MPGameInfo>(ScreenManager::kMPGameInfo);
    Type("half");
    Shown<MPForcePlacement>(ScreenManager::kMPForcePlacement);
    EXPECT_EQ(Entry(18)->GetText(), "half");
    ASSERT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), Entry(18));
    Key(VK_LEFT);
    // Down turned it, up stopped it: the screen heard both through the entry.
    EXPECT_EQ(gGameApp.mStrategicView->GetRotationRate(), 0.0f);
    HWND window = gGameApp.GetMainWindow();
    gGameApp.HandleWindowMessage(window, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(gGameApp.mStrategicView->GetRotationRate(), 2.5f);
    gGameApp.HandleWindowMessage(window, WM_KEYUP, VK_RIGHT, 0);
    EXPECT_EQ(gGameApp.mStrategicView->GetRotationRate(), 0.0f);
    // On the information screen the arrows stay in the entry.
    Shown<MPGameInfo>(ScreenManager::kMPGameInfo);
    gGameApp.HandleWindowMessage(window, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(gGameApp.mStrategicView->GetRotationRate(), 0.0f);
    gGameApp.HandleWindowMessage(window, WM_KEYUP, VK_RIGHT, 0);
    EXPECT_EQ(Entry()->GetText(), "half");
    gGameApp.mStrategicView.reset();
}

} // namespace
} // namespace screentest
