// The UI manager: the game's component factory, the window-message filter, the dialog texts.
#include <fstream>

#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "screens/ActionComponent.h"
#include "tests/screens/ScreensWorld.h"
#include "ui/VTextBtnBox.h"
#include "battle/RunningBattle.h"

namespace screentest {
namespace {

class UIManagerTest : public ScreensWorld {};

TEST_F(UIManagerTest, TheFactoryMakesEachGameClassByItsExactName)
{
    UIManager& ui = Ui();
    for (const UIManager::WidgetClass& row : UIManager::kClasses) {
        const char* name = row.name;
        SCOPED_TRACE(name);
        std::unique_ptr<VComponent> widget(ui.CreateWidget(name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->GetClassName(), name);
    }
    // Each row makes its own class, of its kind.
    struct Case {
        const char* name;
        int kind;
    };
    const Case cases[] = {
        {"ControlPanel", 2},
        {"DialogOkPopup", 2},
        {"PlatoonActions", 2},
        {"ActionComponent", 0},
        {"ActionDropDown", 1},
        {"ProcessContainer", 2},
        {"VehicleBtn", 0},
        {"MapPanel", 2},
        {"MainMenu", 1},
        {"MissionBrief", 2},
        {"ForceConfig", 2},
        {"ForcePlacement", 2},
        {"ActionDialog", 2},
        {"ObjectivesDialog", 2},
        {"OptionsDialog", 2},
        {"MissionEndDialog", 2},
        {"MPServerDialog", 2},
        {"GameOptions", 2},
        {"Credits1", 2},
        {"MultiplayerSetup", 2},
        {"AAR", 2},
        {"SinglePlayerSetup", 2},
        {"EnterBriefing", 2},
        {"LoadScreen", 2},
        {"MPAAR", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VComponent> widget(ui.CreateWidget(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->GetKind(), c.kind);
    }
    // The toolkit's own classes come first; anything else, or another case, makes nothing.
    std::unique_ptr<VComponent> button(ui.CreateWidget("VButton"));
    EXPECT_EQ(button->GetClassName(), "VButton");
    for (const char* name : {"ForceStructureControl", "controlpanel", ""})
        EXPECT_EQ(ui.CreateWidget(name), nullptr) << name;
    EXPECT_EQ(ui.CreateWidget(nullptr), nullptr);
}

TEST_F(UIManagerTest, TheFilterGuardsTheWidgetsAsTheGameNeeds)
{
    ControlPanel& panel = EnterBattle();
    FakePlatoon* platoon = AddPlatoon();
    LocalForce().SetPlayerUnit(platoon);
    VButton* move = ActionButton("StMove");
    ASSERT_NE(move, nullptr);
    const int moveX = move->GetX() + 5, moveY = move->GetY() + 5;

    // While the game holds the mouse nothing reaches the widgets.
    Ui().SetMouseCaptured(true);
    EXPECT_FALSE(Ui().HandleWindowMessage(WM_LBUTTONDOWN, 0, MakeLParam(moveX, moveY)));
    Post(WM_LBUTTONDOWN, moveX, moveY);
    EXPECT_EQ(Input().GetCommandMode(), 0);
    EXPECT_FALSE(move->IsOn());
    Ui().SetMouseCaptured(false);

    // A press on the panels ends a pending map order even when a widget takes the press (here the
    // action panel between two buttons).
    Input().SetCommandMode(GameInputHandler::kModeRally, false);
    ASSERT_EQ(Input().GetCommandMode(), GameInputHandler::kModeRally);
    PlatoonActions& actions = *panel.GetPlatoonActions();
    EXPECT_TRUE(Ui().HandleWindowMessage(WM_RBUTTONDOWN, 0, MakeLParam(actions.GetX() + 49, actions.GetY() + 2)));
    EXPECT_EQ(Input().GetCommandMode(), 0);
    // A press inside the view leaves it.
    Input().SetCommandMode(GameInputHandler::kModeRally, false);
    Post(WM_RBUTTONDOWN, 100, 100);
    EXPECT_EQ(Input().GetCommandMode(), GameInputHandler::kModeRally);

    // The root dialog is modal: outside it the press is not the widgets'; inside it is.
    Ui().ShowStandardMessage(true, 0, 0);
    DialogOkPopup& popup = *Popup();
    ASSERT_TRUE(popup.IsVisible());
    EXPECT_FALSE(Ui().HandleWindowMessage(WM_LBUTTONDOWN, 0, MakeLParam(moveX, moveY)));
    Post(WM_LBUTTONDOWN, moveX, moveY);
    EXPECT_FALSE(move->IsOn());
    const VComponent* ok = popup.FindChild("OkBtn");
    Click(ok->GetX() + 2, ok->GetY() + 2);
    EXPECT_FALSE(popup.IsVisible());
}

TEST_F(UIManagerTest, DialogTextsComeFromTheLanguageFolderUpToAReadError)
{
    WriteLanguage();
    gGameApp.mLanguageManager->Load(gGameApp.mPathManager->GetTextFolder());
    gGameApp.mSettings->mLanguage = 0;
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> texts; // the first texts; the rest are empty
    };
    const Case cases[] = {
        {"ten of eleven", "a b \"c d\" e f g h i j k l\n", {"a", "b", "c d", "e", "f", "g", "h", "i", "j", "k"}},
        {"short", "// comment\nonly two\n", {"only", "two"}},
        // A line too long for the tokenizer ends the load; what came before stays.
        {"read error", "first\n" + std::string(2000, 'x') + "\nlast\n", {"first"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(mFolder / "text" / "English" / "DialogText.txt", c.file);
        UIManager& ui = Ui();
        ui.LoadDialogTexts();
        for (int i = 0; i < UIManager::kDialogTextCount; ++i)
            EXPECT_EQ(std::string(ui.GetDialogText(i).GetText()), i < int(c.texts.size()) ? c.texts[size_t(i)] : "")
                << i;
    }
    EXPECT_EQ(Ui().GetDialogText(10), "");
}

TEST_F(UIManagerTest, StandardMessagesSetUpTheRootDialogOnlyForTheTenTexts)
{
    EnterBattle();
    gGameApp.SetState(GameApp::kStateShell); // no pause involved
    DialogOkPopup& popup = *Popup();
    const VComponent* single = popup.FindChild("OkBtn2");
    // The caller's text comes with its mode's buttons.
    Ui().ShowMessage(true, "Hello", 1);
    EXPECT_TRUE(popup.IsVisible());
    EXPECT_TRUE(single->TestAttributes(VComponent::kVisible));
    Ui().ShowStandardMessage(false, 0, 0);
    EXPECT_FALSE(popup.IsVisible());
    EXPECT_FALSE(single->TestAttributes(VComponent::kVisible));
    // Index 10 only shows the dialog; a standard text sets it up.
    Ui().ShowMessage(true, "Hello", 1);
    Ui().ShowStandardMessage(true, 10, 0);
    EXPECT_TRUE(popup.IsVisible());
    EXPECT_TRUE(single->TestAttributes(VComponent::kVisible));
    Ui().ShowStandardMessage(true, 9, 0);
    EXPECT_FALSE(single->TestAttributes(VComponent::kVisible));
}

} // namespace
} // namespace screentest
