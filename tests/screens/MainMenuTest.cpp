// The main menu: where each button leads, the version text, Esc and the focus it takes.
#include <typeinfo>

#include "tests/screens/BriefingWorld.h"

namespace screentest {
namespace {

class MainMenuTest : public BriefingWorld {
protected:
    MainMenu& Menu() const { return *ScreenOf<MainMenu>(ScreenManager::kMainMenu); }
};

TEST_F(MainMenuTest, EachButtonLeadsToItsScreenAndSinglePlayerResetsTheGameMode)
{
    ASSERT_NE(ScreenOf<MainMenu>(ScreenManager::kMainMenu), nullptr);
    EXPECT_EQ(Label(Child(Menu(), "VersionNum")), "v001.00a");
    struct Case {
        const char* button;
        int screen;
    };
    const Case cases[] = {{"MultiPlayer", ScreenManager::kMultiplayerSetup},
                          {"GameOptions", ScreenManager::kGameOptions},
                          {"Credits", ScreenManager::kCredits},
                          {"SinglePlayer", ScreenManager::kSinglePlayerSetup}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // A network game's router before: single player always starts over with a plain one.
        gGameApp.mBattle.mArbiter->SetRouter(std::make_unique<RecordingRouter>());
        Screens().SwitchTo(ScreenManager::kMainMenu);
        ClickOn(Menu(), c.button);
        EXPECT_EQ(Screens().GetCurrentScreen(), c.screen);
        Router* router = gGameApp.mBattle.mArbiter->GetRouter();
        // The multiplayer set-up screen starts from no game mode at all.
        if (c.screen == ScreenManager::kMultiplayerSetup) {
            EXPECT_EQ(router, nullptr);
        } else {
            ASSERT_NE(router, nullptr);
            EXPECT_EQ(typeid(*router) == typeid(Router), c.screen == ScreenManager::kSinglePlayerSetup);
        }
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
    }
}

TEST_F(MainMenuTest, ExitAndEscEndTheProgramAlike)
{
    for (bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc" : "Exit");
        gGameApp.SetState(GameApp::kStateShell);
        Screens().SwitchTo(ScreenManager::kMainMenu);
        ASSERT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), &Menu());
        Key(VK_RETURN);
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
        if (esc)
            Key(VK_ESCAPE);
        else
            ClickOn(Menu(), "Exit");
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateQuit);
    }
}

TEST_F(MainMenuTest, AMenuTakesTheFocusWhenMadeAndNeedsNoManager)
{
    {
        MainMenu menu;
        EXPECT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), &menu);
    }
    EXPECT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), nullptr);
    WidgetManager* manager = gWidgetManager;
    gWidgetManager = nullptr;
    {
        MainMenu alone;
        alone.ApplyColorKey(); // no version widget, no manager: nothing to do
        EXPECT_FALSE(alone.OnKeyDown(ui::Event(ui::kEventKeyDown, 'A')));
    }
    gWidgetManager = manager;
}

} // namespace
} // namespace screentest
