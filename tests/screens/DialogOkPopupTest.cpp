// The OK pop-up: its pause in a single-player battle, its answers in the battle and in the shell,
// and its button modes.
#include "core/Clock.h"
#include "multiplayer/NetworkNode.h"
#include "tests/screens/ScreensWorld.h"

namespace screentest {
namespace {

class DialogOkPopupTest : public ScreensWorld {
protected:
    // The shell with a recording main menu as its current screen.
    RecordingScreen& EnterShell()
    {
        gGameApp.SetState(GameApp::kStateShell);
        EXPECT_TRUE(Ui().LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/ui/shell_screens.txt").c_str()));
        auto* menu = new RecordingScreen;
        menu->Init();
        menu->SetName("MainMenu");
        Ui().GetRoot()->AddChild(menu); // found before the fixture's own
        gGameApp.mScreenManager = std::make_unique<ScreenManager>();
        gGameApp.mScreenManager->SwitchTo(ScreenManager::kMainMenu);
        EXPECT_EQ(gGameApp.mScreenManager->GetCurrent(), menu);
        return *menu;
    }
};

TEST_F(DialogOkPopupTest, ASinglePlayerBattlePausesWhileThePopupIsUp)
{
    struct Case {
        const char* what;
        int32_t gameType;
        int shows; // Show(true) calls before the answer
    };
    const Case cases[] = {
        {"single player", RulesEngine::kSinglePlayer, 1},
        {"single player, shown twice", RulesEngine::kSinglePlayer, 2},
        {"network game", RulesEngine::kMultiplayer, 1},
    };
    EnterBattle();
    DialogOkPopup& popup = *Popup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gGameApp.mBattle.mRulesEngine->SetGameType(c.gameType, false);
        Input().mPendingAction = 0;
        for (int i = 0; i < c.shows; ++i)
            Ui().ShowStandardMessage(true, 0, 0);
        const bool pauses = c.gameType == RulesEngine::kSinglePlayer;
        EXPECT_EQ(gGameApp.mPauseCount, pauses ? 1 : 0);
        EXPECT_EQ(gGameApp.mPaused, pauses ? 1 : 0);
        EXPECT_EQ(gGameApp.mBattle.mClock->IsPaused(), pauses);
        // The answer goes to the input handler and the game runs again.
        const VComponent* ok = popup.FindChild("OkBtn");
        Click(ok->GetX() + 2, ok->GetY() + 2);
        EXPECT_FALSE(popup.IsVisible());
        EXPECT_EQ(gGameApp.mPauseCount, 0);
        EXPECT_EQ(gGameApp.mPaused, 0);
        EXPECT_FALSE(gGameApp.mBattle.mClock->IsPaused());
    }
}

TEST_F(DialogOkPopupTest, AHideGivesBackOnlyThePauseThePopupTook)
{
    EnterBattle();
    // Another dialog's pause.
    gGameApp.mPauseCount = 1;
    gGameApp.Pause();
    // Hidden without ever being shown: the other pause stays.
    Ui().ShowStandardMessage(false, 0, 0);
    EXPECT_EQ(gGameApp.mPauseCount, 1);
    EXPECT_EQ(gGameApp.mPaused, 1);
    // Shown over the shell and hidden again: no pause taken, none given back.
    gGameApp.SetState(GameApp::kStateShell);
    Ui().ShowStandardMessage(true, 0, 0);
    Ui().ShowStandardMessage(false, 0, 0);
    EXPECT_EQ(gGameApp.mPauseCount, 1);
    EXPECT_FALSE(Popup()->HoldsPause());
}

TEST_F(DialogOkPopupTest, AnswersInTheShellGoToTheCurrentScreen)
{
    RecordingScreen& menu = EnterShell();
    DialogOkPopup& popup = *Popup();
    struct Case {
        const char* what;
        int mode;
        UINT message;
        WPARAM key;
        const char* button; // clicked instead of a key when set
        int32_t answer;
    };
    const Case cases[] = {
        {"OK", 0, 0, 0, "OkBtn", 0},
        {"Cancel", 0, 0, 0, "CancelBtn", 1},
        {"single OK", 1, 0, 0, "OkBtn2", 0},
        {"Return with Cancel shown", 0, WM_CHAR, 13, nullptr, 0},
        {"Return in mode 1", 1, WM_CHAR, 13, nullptr, 1},
        {"Escape", 0, WM_KEYUP, VK_ESCAPE, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        menu.mEvents.clear();
        Ui().ShowStandardMessage(true, 1, c.mode);
        Ui().SetSlot(&popup, WidgetManager::kSlotFocus);
        if (c.button != nullptr) {
            const VComponent* button = popup.FindChild(c.button);
            Click(button->GetX() + 2, button->GetY() + 2);
        } else {
            Post(c.message, 0, 0, c.key);
        }
        EXPECT_FALSE(popup.IsVisible());
        ASSERT_EQ(menu.mEvents.size(), 1u);
        EXPECT_EQ(menu.mEvents[0].mType, ui::kEventClicked);
        EXPECT_EQ(menu.mEvents[0].mA, c.answer);
        EXPECT_EQ(menu.mEvents[0].mSource, &popup);
        // The keyboard focus goes with the answer.
        EXPECT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), &menu);
    }
}

// OK on the notice that a connection ended (pending action 5) leaves the network game before the
// screen takes the answer; another answer or another notice keeps the node.
TEST_F(DialogOkPopupTest, OkOnAConnectionNoticeLeavesTheNetworkGame)
{
    RecordingScreen& menu = EnterShell();
    DialogOkPopup& popup = *Popup();
    struct Case {
        int32_t pending;
        int mode;
        const char* button;
        bool leaves;
    };
    const Case cases[] = {
        {DialogOkPopup::kLostConnection, 1, "OkBtn2", true},
        {DialogOkPopup::kLostConnection, 0, "OkBtn", true},
        {DialogOkPopup::kLostConnection, 0, "CancelBtn", false},
        {4, 1, "OkBtn2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pending) + c.button);
        gGameApp.mBattle.mNetworkNode = std::make_unique<ClientNode>("", true);
        menu.mEvents.clear();
        gGameApp.mInputHandler->mPendingAction = c.pending;
        Ui().ShowStandardMessage(true, 1, c.mode);
        const VComponent* button = popup.FindChild(c.button);
        Click(button->GetX() + 2, button->GetY() + 2);
        EXPECT_EQ(gGameApp.mBattle.mNetworkNode->IsClosing(), c.leaves);
        EXPECT_EQ(menu.mEvents.size(), 1u);
    }
    gGameApp.mBattle.mNetworkNode.reset();
}

TEST_F(DialogOkPopupTest, EscapeDoesNothingInABattle)
{
    EnterBattle();
    Ui().ShowStandardMessage(true, 0, 0);
    Ui().SetSlot(Popup(), WidgetManager::kSlotFocus);
    Post(WM_KEYUP, 0, 0, VK_ESCAPE);
    EXPECT_TRUE(Popup()->IsVisible());
    EXPECT_EQ(gGameApp.mPauseCount, 1);
}

TEST_F(DialogOkPopupTest, ModesChooseTheButtonsAndTheirCaptions)
{
    EnterShell();
    DialogOkPopup& popup = *Popup();
    auto* ok = dynamic_cast<VButton*>(popup.FindChild("OkBtn"));
    auto* cancel = dynamic_cast<VButton*>(popup.FindChild("CancelBtn"));
    auto* single = dynamic_cast<VButton*>(popup.FindChild("OkBtn2"));
    struct Case {
        int mode;
        bool pair; // OK and Cancel shown (else the single OK)
        const char* okText;
        const char* cancelText;
    };
    const Case cases[] = {{2, true, "Yes", "No"}, {0, true, "OK", "Cancel"}, {1, false, "OK", "Cancel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        popup.SetUp(true, String("text"), c.mode);
        EXPECT_EQ(ok->TestAttributes(VComponent::kVisible), c.pair);
        EXPECT_EQ(cancel->TestAttributes(VComponent::kVisible), c.pair);
        EXPECT_EQ(single->TestAttributes(VComponent::kVisible), !c.pair);
        EXPECT_EQ(ok->GetText(), c.okText);
        EXPECT_EQ(cancel->GetText(), c.cancelText);
    }
    // Any other mode leaves the buttons.
    popup.SetUp(true, String("text"), 7);
    EXPECT_TRUE(single->TestAttributes(VComponent::kVisible));
}

} // namespace
} // namespace screentest
