// Joining a network game (the password prompt) and the network loading screen.
#include <fstream>

#include "screens/DialogOkPopup.h"
#include "tests/screens/MPScreensWorld.h"
#include "battle/RunningBattle.h"

namespace screentest {
namespace {

// Drives the password prompt and the network loading screen with messages, clicks and typed
// characters. A heard prompt opens the dialog; OK then turns the entry's text into one router
// message and one node state change, which the tests read back from mRouter->mSent and
// mNode->mChanges. The helpers look up the screen and its widgets again at each call, so they hold
// no pointer that a newly loaded shell would leave behind.
class JoiningTest : public MPScreensWorld {
protected:
    JoiningMPGame& Joining() { return *ScreenOf<JoiningMPGame>(ScreenManager::kJoiningMPGame); }
    VComponent* Dialog() { return Child(Joining(), "PasswordDialog"); }
    VTextComponent* Entry() { return Child<VTextComponent>(Joining(), "PassEntry"); }
    void Prompt()
    {
        Hear(Router::kTargetNetworkId, MessageArg(int8_t(0)), GameSymbol::kPasswordPrompt, MessageArg(), MessageArg());
    }
};

TEST_F(JoiningTest, OkSendsWhatWasTypedEvenNothingAndWaitsForEntry)
{
    Shown<JoiningMPGame>(ScreenManager::kJoiningMPGame);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_FALSE(Dialog()->TestAttributes(VComponent::kVisible));
    Prompt();
    EXPECT_TRUE(Dialog()->TestAttributes(VComponent::kVisible));
    ClickOn(Joining(), "OkBtn");
    ASSERT_EQ(mRouter->mSent.size(), 1u);
    // An untouched entry goes out as an empty string, which is not the same as no argument; the
    // second argument does stay empty. 3 and 94 are literals, so renumbering the constants behind
    // them fails here.
    EXPECT_EQ(Describe(mRouter->mSent[0]),
              Describe(3, MessageArg(int8_t(-1)), 94, MessageArg(String("")), MessageArg()));
    // -1 as an int8_t is 0xFF, so the low byte must read 255; the mask drops the upper bits, where
    // sign extension could differ.
    EXPECT_EQ(mRouter->mSent[0].mTarget.GetValueWord() & 0xFFu, 255u);
    ASSERT_EQ(mNode->mChanges.size(), 1u);
    EXPECT_EQ(mNode->mChanges[0].mUser, -1);
    EXPECT_EQ(mNode->mChanges[0].mState, NetworkNode::kUserPendingEntry);
    EXPECT_EQ(mNode->mChanges[0].mInfoTag, MessageArg::kNone);
    EXPECT_FALSE(Dialog()->TestAttributes(VComponent::kVisible));
}

TEST_F(JoiningTest, APasswordIsMaskedSentOnceAndNeverLogged)
{
    Shown<JoiningMPGame>(ScreenManager::kJoiningMPGame);
    Prompt();
    ASSERT_NE(Entry(), nullptr);
    EXPECT_TRUE(Entry()->IsMasked());
    // Typed characters go to the widget in the focus slot, so the entry has to be there before
    // Type.
    Ui().SetSlot(Entry(), WidgetManager::kSlotFocus);
    Type("Secret42");
    // Masking does not touch the stored text: GetText still gives it in full, and that text is
    // what OK sends.
    EXPECT_EQ(Entry()->GetText(), "Secret42");
    ClickOn(Joining(), "OkBtn");
    ASSERT_EQ(mRouter->mSent.size(), 1u);
    EXPECT_EQ(*mRouter->mSent[0].mArg1.GetString(), "Secret42");
    // A second prompt shows the dialog again with an empty entry.
    Prompt();
    EXPECT_TRUE(Dialog()->TestAttributes(VComponent::kVisible));
    EXPECT_EQ(Entry()->GetText(), "");
    // Whatever the router ignored and logged, the password is not in it.
    Hear(Router::kTargetNone, MessageArg(), GameSymbol::kPassword, MessageArg(String("Secret42")), MessageArg());
    // Without the flush, lines still held in the log's buffer could be absent from Debug.txt and
    // the search below would miss them.
    gDebugLog.Flush();
    for (const std::string& line : mLog)
        EXPECT_EQ(line.find("Secret42"), std::string::npos) << line;
    std::ifstream file(mFolder / "Debug.txt");
    // The extra parentheses around the first iterator keep this line from being parsed as the
    // declaration of a function.
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.find("Secret42"), std::string::npos);
}

TEST_F(JoiningTest, CancelAndALostConnectionLeadBackToTheNetworkSetUp)
{
    Shown<JoiningMPGame>(ScreenManager::kJoiningMPGame);
    Prompt();
    ClickOn(Joining(), "CancelBtn");
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMultiplayerSetup);
    // The network set-up leaves the network game: the recording router is gone with it.
    mRouter = nullptr;
    for (int screen : {ScreenManager::kJoiningMPGame, ScreenManager::kEnterMPBriefing, ScreenManager::kMPGameInfo}) {
        SCOPED_TRACE(screen);
        Screens().SwitchTo(screen);
        DialogOkPopup popup;
        // The event is the same both times and the choice comes from mPendingAction, so it must be
        // set before HandleEvent. With 4 the screen stays; with 5 it gives way to the network
        // set-up.
        gGameApp.mInputHandler->mPendingAction = 4;
        Screens().GetCurrent()->HandleEvent(ui::Event(ui::kEventClicked, 0, 0, &popup));
        EXPECT_EQ(Screens().GetCurrentScreen(), screen);
        gGameApp.mInputHandler->mPendingAction = 5;
        Screens().GetCurrent()->HandleEvent(ui::Event(ui::kEventClicked, 0, 0, &popup));
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMultiplayerSetup);
    }
}

TEST_F(JoiningTest, TheLoadingScreenPlacesItsTextsByTheDisplaySize)
{
    ASSERT_EQ(gGameApp.GetScreenWidth(), 640);
    ASSERT_EQ(gGameApp.GetScreenHeight(), 480);
    auto& loading = Shown<EnterMPBriefing>(ScreenManager::kEnterMPBriefing);
    EXPECT_EQ(loading.GetClassName(), "EnterMPBriefing");
    EXPECT_NE(dynamic_cast<EnterBriefing*>(&loading), nullptr);
    VComponent* text = Child(loading, "LoadingText");
    VComponent* bar = Child(loading, "StatusBar");
    VComponent* name = Child(loading, "ScreenNameText");
    EXPECT_EQ(text->GetY(), 337);
    EXPECT_EQ(text->GetX(), 0);
    EXPECT_EQ(text->GetWidth(), 640);
    EXPECT_EQ(bar->GetY(), 270);
    EXPECT_EQ(bar->GetX(), 220);
    EXPECT_EQ(name->GetWidth(), 640);
    EXPECT_EQ(Label(name), gGameApp.mBattle.mRulesEngine->mMission.GetDisplayName().GetText());
    // Outside a network game the campaign's scenario gives the title.
    gGameApp.mBattle.mRulesEngine->mGameType = RulesEngine::kSinglePlayer;
    // The loading screen is left and entered again so that it picks up the changed game type; the
    // widget pointer taken above stays in use across the switch.
    Screens().SwitchTo(ScreenManager::kMainMenu);
    Screens().SwitchTo(ScreenManager::kEnterMPBriefing);
    EXPECT_EQ(Label(name), "Title");
}

TEST_F(JoiningTest, EveryScreenWorksWithoutItsChildren)
{
    // Builds a shell whose screens are bare containers, so the handlers below run with their child
    // widgets missing.
    std::string shell = "ProcessContainer Shell 0 0 640 480\n{\n";
    for (const char* screen : {"MainMenu", "MultiplayerSetup", "MPSetupForces", "JoiningMPGame", "EnterMPBriefing",
                               "MPGameInfo", "MPForcePlacement"})
        shell += std::string(screen) + " " + screen + " 0 0 640 480\n{\n.set_attributes -VISIBLE KEY_TARGET\n}\n";
    LoadShell(shell + "}\n");
    LocalForce().SetPlayerUnit(mTanks);
    for (int id : {ScreenManager::kMPSetupForces, ScreenManager::kJoiningMPGame, ScreenManager::kEnterMPBriefing,
                   ScreenManager::kMPGameInfo, ScreenManager::kMPForcePlacement}) {
        SCOPED_TRACE(id);
        Screens().SwitchTo(id);
        ASSERT_EQ(Screens().GetCurrentScreen(), id);
        for (int32_t symbol :
             {GameSymbol::kChat, GameSymbol::kPasswordPrompt, GameSymbol::kClearChat, ForceSymbol::kPlace,
              ForceSymbol::kAddVehicle, ForceSymbol::kCloseSetup, ForceSymbol::kSelectForSetup,
              PlatoonSymbol::kCommander, GameSymbol::kPlayerReady, GameSymbol::kRemovePlayer, GameSymbol::kAssignSide})
            Hear(Router::kTargetForce, MessageArg(int32_t(1)), symbol, MessageArg(int8_t(0)), MessageArg(String("x")));
        Ui().GetRootScreen()->Tick(0.1f);
        Click(300, 200);
        Post(WM_MOUSEMOVE, 1, 1);
    }
    if (auto* joining = ScreenOf<JoiningMPGame>(ScreenManager::kJoiningMPGame))
        joining->SendPassword();
    // SendPassword without an entry widget still sends one message. The count of 1 also proves
    // that the prompts heard in the loop sent none by themselves.
    EXPECT_EQ(mRouter->Count(GameSymbol::kPassword), 1);
    EXPECT_EQ(mRouter->Count(ForceSymbol::kPlace), 0);
}

} // namespace
} // namespace screentest
