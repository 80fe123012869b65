// The loading screens: the status bar's columns, the loading steps of LoadScreen, its background,
// what the screens do while another screen is current, and what a network player is told when taken
// back from a mission that did not load.
#include <cmath>

#include "common/renderer/Surface.h"
#include "core/ResourceFileList.h"
#include "objects/MessageArg.h"
#include "objects/MessageSymbols.h"
#include "platform/Files.h"
#include "session/Router.h"
#include "tests/screens/CampaignWorld.h"

namespace screentest {
namespace {

class LoadScreensTest : public CampaignWorld {
protected:
    // Columns of the bar's first row that hold a pixel.
    static int FilledColumns(Surface& target, int y)
    {
        auto* bytes = static_cast<uint8_t*>(target.Lock());
        int filled = 0;
        for (int x = 0; x < target.GetWidth(); ++x)
            filled += Surface::ReadPixelValue(bytes + std::ptrdiff_t(y) * target.GetPitch() + x * 2, 2) != 0 ? 1 : 0;
        target.Unlock();
        return filled;
    }
    LoadScreen& Loading() const { return *ScreenOf<LoadScreen>(ScreenManager::kLoadScreen); }
    EnterBriefing& Entering() const { return *ScreenOf<EnterBriefing>(ScreenManager::kEnterBriefing); }
    void Hear(ProcessContainer& screen, int32_t symbol)
    {
        screen.OnGameMessage(4, MessageArg(), symbol, MessageArg(), MessageArg());
    }
};

// A network game's mission that does not load takes the player from the loading screen back to the
// set-up, saying why: the host, that the mission could not be started; a client, the reason its own
// load stopped (told by the fatal-error message while the loading screen was up). A client whose
// host went while it loaded is told so.
TEST_F(LoadScreensTest, ANetworkMissionThatDoesNotLoadIsSaidWhenThePlayerIsTakenBack)
{
    // The way back loads the shell again from its file.
    WriteFile(platform::HostPath(gGameApp.mResourceList->GetPath(0)), PopupFontShellText());
    LoadShellWithPopupFont();
    WriteDialogTexts();
    gGameApp.mMiscTexts[7] = "The map is missing on this machine.";
    gGameApp.mNetworkDisconnectTexts[1] = "The host stopped answering.";
    const struct {
        bool server;
        bool loadFailed;
        const char* said;
    } cases[] = {
        {true, true, "The mission could not be started."},
        {false, true, "The map is missing on this machine."},
        {false, false, "The host stopped answering."},
    };
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    Router router(gGameApp.mBattle);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        rules.SetGameType(RulesEngine::kMultiplayer, c.server);
        Screens().SwitchTo(ScreenManager::kLoadScreen);
        rules.mLoadFailed = c.loadFailed ? 1 : 0;
        if (c.loadFailed)
            router.HandleGameMessage(GameSymbol::kFatalError, MessageArg(int32_t(7)), MessageArg());
        EXPECT_FALSE(Popup()->IsVisible()) << "said before the player is taken back";
        ASSERT_TRUE(gGameApp.LeaveForLoadScreen());
        EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kMultiplayerSetup);
        ASSERT_TRUE(Popup()->IsVisible());
        EXPECT_EQ(PopupText(), c.said);
        Popup()->Show(false);
    }
}

TEST_F(LoadScreensTest, TheBarIsAsWideAsTheShareDoneAndNeverWiderThanItsFrame)
{
    struct Case {
        float done;
        int32_t total;
        int columns;
    };
    const Case cases[] = {{3.0f, 3, 422}, {0.0f, 0, 0},   {1.0f, 0, 0},  {2.0f, -3, 0},
                          {9.0f, 3, 422}, {1.0f, 3, 140}, {-1.0f, 3, 0}, {std::nanf(""), 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.done);
        EXPECT_EQ(EnterBriefing::BarColumns(c.done, c.total), c.columns);
        Surface target(800, 600);
        LoadProgress progress;
        progress.mStepsDone = c.done;
        progress.mTotalSteps = c.total;
        // Without a status bar widget the bar is centred at 63 % of the height.
        EnterBriefing::DrawStatusBar(&target, nullptr, progress, 800, 600);
        EXPECT_EQ(FilledColumns(target, int(600 * 0.6328125f)), c.columns);
        EXPECT_EQ(FilledColumns(target, int(600 * 0.6328125f) + EnterBriefing::kBarHeight), 0);
    }
}

TEST_F(LoadScreensTest, TheScreenDrawsItsBarIntoTheBackBufferAtItsStatusBar)
{
    Screens().SwitchTo(ScreenManager::kEnterBriefing);
    gGameApp.mLoadProgress->mStepsDone = 3.0f;
    Surface target(640, 480);
    Entering().Draw(&target);
    const VComponent* bar = Entering().GetStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetX(), (gGameApp.mDisplay->GetWidth() - bar->GetWidth()) / 2);
    EXPECT_EQ(FilledColumns(target, bar->GetY() + 6), EnterBriefing::kBarWidth);
    Screens().SwitchTo(ScreenManager::kMainMenu);
    EXPECT_EQ(Done(), 0.0f);
}

TEST_F(LoadScreensTest, LoadScreenWritesEachStepsTextAndAdvancesOnlyWhileCurrent)
{
    gGameApp.mBattle.mRulesEngine->mQuoteText = "%s%n quoted";
    gGameApp.mBattle.mRulesEngine->mQuoteAttribution = "Someone";
    Screens().SwitchTo(ScreenManager::kLoadScreen);
    EXPECT_EQ(Text(Loading().GetQuoteText()), "%s%n quoted");
    EXPECT_EQ(Label(Loading().GetQuoteName()), "Someone");
    struct Step {
        int32_t symbol;
        const char* text;
    };
    const Step steps[] = {{GameSymbol::kStartLoad, "one"},
                          {GameSymbol::kLoadObjects, "two"},
                          {GameSymbol::kLoadTerrain, "three"},
                          {GameSymbol::kLoadInterface, "four"},
                          {PlatoonSymbol::kCreateController, "five"},
                          {GameSymbol::kPreparePathfinding, "six"},
                          {PlatoonSymbol::kCreateVehicles, "seven"},
                          {VehicleSymbol::kCreateWeapons, "eight"},
                          {GameSymbol::kStartBattle, "eight"}};
    float done = 0.0f;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.symbol);
        Hear(Loading(), step.symbol);
        done += 1.0f;
        EXPECT_EQ(Label(Loading().GetLoadingText()), step.text);
        EXPECT_EQ(Done(), done);
    }
    // Any other message changes nothing.
    Hear(Loading(), 9);
    EXPECT_EQ(Done(), done);
    EXPECT_EQ(DrawnFrames().size(), 9u);

    // While another screen is current neither screen changes anything.
    Screens().SwitchTo(ScreenManager::kSinglePlayerSetup);
    gGameApp.mLoadProgress->mStepsDone = 1.0f;
    for (ProcessContainer* screen :
         {static_cast<ProcessContainer*>(&Loading()), static_cast<ProcessContainer*>(&Entering())}) {
        Hear(*screen, GameSymbol::kStartLoad);
        Hear(*screen, GameSymbol::kStartBattle);
    }
    EXPECT_EQ(Label(Loading().GetLoadingText()), "eight");
    EXPECT_EQ(Done(), 1.0f);
    EXPECT_EQ(DrawnFrames().size(), 9u);
}

TEST_F(LoadScreensTest, TheBackgroundFollowsTheGameTypeTheLocalForceAndTheSideValue)
{
    RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
    EXPECT_EQ(std::string(LoadScreen::BackgroundName()), "LoadMission-US.RSB"); // local force of faction 1
    rules.GetForce(1)->mFaction = 2;
    EXPECT_EQ(std::string(LoadScreen::BackgroundName()), "LoadMission-CH.RSB");
    rules.mLocalForce = -1;
    for (const int side : {1, 2}) {
        Screens().mFaction = side;
        EXPECT_EQ(std::string(LoadScreen::BackgroundName()), side == 1 ? "LoadMission-US.RSB" : "LoadMission-CH.RSB");
    }
    rules.mGameType = RulesEngine::kMultiplayer;
    EXPECT_EQ(std::string(LoadScreen::BackgroundName()), "LoadMission-Multi.RSB");
}

TEST_F(LoadScreensTest, ButtonsAndEscDoNothingWhileLoading)
{
    Screens().SwitchTo(ScreenManager::kEnterBriefing);
    EXPECT_TRUE(Entering().HandleEvent(ui::Event(ui::kEventClicked, 0, 0, &Entering())));
    EXPECT_TRUE(Entering().OnChar(ui::Event(ui::kEventChar, 27)));
    EXPECT_FALSE(Entering().OnChar(ui::Event(ui::kEventChar, 'a')));
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kEnterBriefing);
    // The message box's button on the loading screen is taken; without a node nothing shuts down.
    Screens().SwitchTo(ScreenManager::kLoadScreen);
    gGameApp.mInputHandler->mPendingAction = 5;
    EXPECT_TRUE(Loading().HandleEvent(ui::Event(ui::kEventClicked, 0, 0, Ui().GetDialog(0))));
    EXPECT_EQ(Screens().GetCurrentScreen(), ScreenManager::kLoadScreen);
}

} // namespace
} // namespace screentest
