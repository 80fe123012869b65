// The game's UI manager over the toolkit.
#include "screens/UIManager.h"

#include <cstring>
#include <fstream>
#include <new>

#include "app/Display.h"
#include "app/GameApp.h"
#include "core/GameSettings.h"
#include "app/InputHandler.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/TextTokenizer.h"
#include "platform/Files.h"
#include "screens/AAR.h"
#include "screens/ActionComponent.h"
#include "screens/ControlPanel.h"
#include "screens/CreditsScreen.h"
#include "screens/DialogOkPopup.h"
#include "screens/EnterBriefing.h"
#include "screens/ForceConfig.h"
#include "screens/ForcePlacement.h"
#include "screens/GameOptions.h"
#include "screens/InGameDialogs.h"
#include "screens/InGameButtons.h"
#include "screens/MPAAR.h"
#include "screens/MPSetupOptions.h"
#include "screens/JoiningScreens.h"
#include "screens/MPChatComponent.h"
#include "screens/MPGameInfo.h"
#include "screens/MPSetupForces.h"
#include "screens/LoadScreen.h"
#include "screens/MainMenu.h"
#include "screens/MapPanel.h"
#include "screens/MissionBrief.h"
#include "screens/MPServerDialog.h"
#include "screens/MultiplayerClient.h"
#include "screens/MPSetup.h"
#include "screens/PlatoonActions.h"
#include "screens/PlatoonPanel.h"
#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"
#include "screens/SinglePlayerSetup.h"
#include "sound/TollamerSoundManager.h"

// Builds the game's widgets by class name, filters window messages before the toolkit sees them,
// and runs the in-game dialogs and control panel. Each time a root is loaded, OnRootLoaded looks
// up the dialogs by name and keeps them in mDialogs; the message filter, the two message methods
// and IsDialogOpen all work from that array. Entry 0 is the root dialog, which carries the message
// texts and acts as modal while visible. The pointers are borrowed from the root, so they must be
// refreshed whenever the root changes. Init loads the dialog texts before the toolkit starts.
const char* const UIManager::kDialogNames[kDialogCount] = {"RootDialog",    "ActionDialog",   "Objectives",
                                                           "OptionsDialog", "MPServerDialog", "MissionEndDialog"};

// CreateWidget compares these names with strcmp, so case matters and the first match wins. The row
// count must equal kClassCount: with fewer rows the rest would hold null names and reach strcmp.
// The makers use nothrow new, so a failed allocation gives null instead of an exception. The three
// credits names share one class and differ only in the constructor's argument.
const UIManager::WidgetClass UIManager::kClasses[kClassCount] = {
    {"MainMenu", []() -> VComponent* { return new (std::nothrow) MainMenu; }},
    {"AAR", []() -> VComponent* { return new (std::nothrow) AAR; }},
    {"MPAAR", []() -> VComponent* { return new (std::nothrow) MPAAR; }},
    {"ControlPanel", []() -> VComponent* { return new (std::nothrow) ControlPanel; }},
    {"LoadScreen", []() -> VComponent* { return new (std::nothrow) LoadScreen; }},
    {"EnterBriefing", []() -> VComponent* { return new (std::nothrow) EnterBriefing; }},
    {"MapPanel", []() -> VComponent* { return new (std::nothrow) MapPanel; }},
    {"MissionBrief", []() -> VComponent* { return new (std::nothrow) MissionBrief; }},
    {"ForceConfig", []() -> VComponent* { return new (std::nothrow) ForceConfig; }},
    {"ForcePlacement", []() -> VComponent* { return new (std::nothrow) ForcePlacement; }},
    {"SinglePlayerSetup", []() -> VComponent* { return new (std::nothrow) SinglePlayerSetup; }},
    {"MultiplayerSetup", []() -> VComponent* { return new (std::nothrow) MultiplayerSetup; }},
    {"MultiplayerClient", []() -> VComponent* { return new (std::nothrow) MultiplayerClient; }},
    {"MPSetupOptions", []() -> VComponent* { return new (std::nothrow) MPSetupOptions; }},
    {"MPSetupForces", []() -> VComponent* { return new (std::nothrow) MPSetupForces; }},
    {"Credits", []() -> VComponent* { return new (std::nothrow) CreditsScreen(0); }},
    {"Credits1", []() -> VComponent* { return new (std::nothrow) CreditsScreen(1); }},
    {"Credits2", []() -> VComponent* { return new (std::nothrow) CreditsScreen(2); }},
    {"GameOptions", []() -> VComponent* { return new (std::nothrow) GameOptions; }},
    {"MPChatComponent", []() -> VComponent* { return new (std::nothrow) MPChatComponent; }},
    {"DialogOkPopup", []() -> VComponent* { return new (std::nothrow) DialogOkPopup; }},
    {"ActionDialog", []() -> VComponent* { return new (std::nothrow) ActionDialog; }},
    {"OptionsDialog", []() -> VComponent* { return new (std::nothrow) OptionsDialog; }},
    {"MissionEndDialog", []() -> VComponent* { return new (std::nothrow) MissionEndDialog; }},
    {"MPServerDialog", []() -> VComponent* { return new (std::nothrow) MPServerDialog; }},
    {"ObjectivesDialog", []() -> VComponent* { return new (std::nothrow) ObjectivesDialog; }},
    {"PlatoonSelectors", []() -> VComponent* { return new (std::nothrow) PlatoonSelectors; }},
    {"PlatoonPanel", []() -> VComponent* { return new (std::nothrow) PlatoonPanel; }},
    {"PlatoonActions", []() -> VComponent* { return new (std::nothrow) PlatoonActions; }},
    {"VehicleBtn", []() -> VComponent* { return new (std::nothrow) VehicleBtn; }},
    {"SpecialActionBtn", []() -> VComponent* { return new (std::nothrow) SpecialActionBtn; }},
    {"StratTacBtn", []() -> VComponent* { return new (std::nothrow) StratTacBtn; }},
    {"ActionDropDown", []() -> VComponent* { return new (std::nothrow) ActionDropDown; }},
    {"ActionComponent", []() -> VComponent* { return new (std::nothrow) ActionComponent; }},
    {"HealthBtn", []() -> VComponent* { return new (std::nothrow) HealthBtn; }},
    {"PlatoonSelectorBtn", []() -> VComponent* { return new (std::nothrow) PlatoonSelectorBtn; }},
    {"ProcessContainer", []() -> VComponent* { return new (std::nothrow) ProcessContainer; }},
    {"JoiningMPGame", []() -> VComponent* { return new (std::nothrow) JoiningMPGame; }},
    {"EnterMPBriefing", []() -> VComponent* { return new (std::nothrow) EnterMPBriefing; }},
    {"MPGameInfo", []() -> VComponent* { return new (std::nothrow) MPGameInfo; }},
    {"MPForcePlacement", []() -> VComponent* { return new (std::nothrow) MPForcePlacement; }},
};

namespace {

bool IsButtonMessage(UINT message)
{
    // Only presses count; releases and double-click messages do not close drop-downs or end a map
    // order.
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN;
}

} // namespace

UIManager::~UIManager()
{
    // Nothing is deleted here, because the root owns the dialogs. The pointers are dropped before
    // the base destructor runs.
    mDialogs.fill(nullptr);
}

bool UIManager::Init()
{
    if (gGameApp.mSettings != nullptr)
        SetUISoundVolume(float(gGameApp.mSettings->mUISoundVolume));
    // A failed load has no effect on the result: the texts stay empty and start-up goes on.
    LoadDialogTexts();
    return WidgetManager::Init();
}

void UIManager::LoadDialogTexts()
{
    // Emptying comes first, so that every early return below leaves blank texts and not those of a
    // language loaded earlier.
    for (String& text : mDialogTexts)
        text = "";
    const GameApp& app = gGameApp;
    if (app.mPathManager == nullptr || app.mLanguageManager == nullptr || app.mSettings == nullptr)
        return;
    // The language's folder name comes from a data file: it must not lead elsewhere.
    const String& language = app.mLanguageManager->GetLanguageName(app.mSettings->mLanguage);
    if (!FileName::IsBareFileName(language.GetText())) {
        gDebugLog << "UIManager::LoadDialogTexts() bad language folder " << LogEscaped(language) << '\n';
        gDebugLog.Flush();
        return;
    }
    const String path =
        app.mPathManager->GetLanguageFolder(*app.mLanguageManager, app.mSettings->mLanguage) + "\\DialogText.txt";
    std::ifstream file;
    // A file that cannot be opened is passed over without a log entry, unlike a bad folder name.
    if (!platform::OpenInput(file, path.GetText(), false))
        return;
    TextTokenizer tokens(file);
    // A read error (a line too long) ends the load; the texts read so far stay.
    for (String& text : mDialogTexts) {
        // Tokens fill the slots in file order, so the third token becomes index 2, the one
        // kTextMissionNotStarted names. With seven tokens, slots 7 to 9 stay empty; an eleventh
        // token is not read.
        if (!tokens.NextToken())
            break;
        text = tokens.GetToken();
    }
}

const String& UIManager::GetDialogText(int index) const
{
    // Static because the method returns a reference, which must outlive the call for an index out
    // of range.
    static const String kNone("");
    return index >= 0 && index < kDialogTextCount ? mDialogTexts[size_t(index)] : kNone;
}

bool UIManager::HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Key messages leave here because their lParam holds a repeat count and flags, not a point;
    // the position tests below would misread it. They reach the toolkit even while the mouse is
    // captured or the root dialog is up.
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return WidgetManager::HandleWindowMessage(message, wParam, lParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        // False reports the message as not handled, so neither the toolkit nor the drop-down and
        // order handling below sees the mouse while it is held.
        if (mMouseCaptured)
            return false;
        break;
    default: break;
    }
    const int x = ui::PointX(lParam);
    const int y = ui::PointY(lParam);
    // Both steps are side effects that do not consume the press; it still goes on to the dialog
    // test and the toolkit. The panels begin at the screen width and height themselves, since
    // positions count from 0: with a width of 800, x = 799 is still on the map and x = 800 is on a
    // panel.
    if (IsButtonMessage(message) && gGameApp.GetState() == GameApp::kStateGame) {
        if (gGameApp.mControlPanel != nullptr)
            gGameApp.mControlPanel->CloseDropDownsAt(x, y);
        // A press on the panels abandons a pending map order, whoever takes the press.
        if ((x >= gGameApp.GetScreenWidth() || y >= gGameApp.GetScreenHeight()) && gGameApp.mInputHandler != nullptr)
            gGameApp.mInputHandler->SetCommandMode(0, true);
    }
    // The root dialog is modal: what lies outside it belongs to the input handler.
    if (const VComponent* dialog = mDialogs[0]; dialog != nullptr && dialog->IsVisible()) {
        // The offset is taken from the dialog's corner, with the right and bottom edges excluded.
        // A dialog at x = 100 with a width of 200 takes x from 100 to 299; at 300, dx is 200 and
        // the message is left unhandled.
        const int dx = x - dialog->GetX();
        const int dy = y - dialog->GetY();
        if (dx < 0 || dy < 0 || dx >= dialog->GetWidth() || dy >= dialog->GetHeight())
            return false;
    }
    return WidgetManager::HandleWindowMessage(message, wParam, lParam);
}

VComponent* UIManager::CreateWidget(const char* className)
{
    // The toolkit is asked first, so its own class wins if a name is in both sets.
    if (VComponent* widget = WidgetManager::CreateWidget(className))
        return widget;
    // The name must be tested before the loop, because strcmp needs a real string.
    if (className == nullptr)
        return nullptr;
    for (const WidgetClass& row : kClasses)
        if (std::strcmp(className, row.name) == 0)
            return row.make();
    // An unknown name gives null, as does a matching row whose allocation failed, so callers
    // cannot tell the two apart.
    return nullptr;
}

void UIManager::PlayInterfaceSound(const char* name, float volume)
{
    // Without a sound manager the sound is dropped silently.
    if (gGameApp.mSoundManager != nullptr)
        gGameApp.mSoundManager->PlayAt(name, volume, false);
}

FontManager* UIManager::GetFontManager()
{
    // The application keeps ownership; callers only borrow the pointer.
    return gGameApp.mFontManager.get();
}

void UIManager::OnRootLoaded()
{
    WidgetManager::OnRootLoaded();
    // Cleared before the root is tested, so that a missing root leaves nulls and not pointers into
    // the previous one.
    mDialogs.fill(nullptr);
    // The lookup uses the names of the children, not their classes: the child "Objectives" is
    // found by that name, while the factory's class is "ObjectivesDialog". A dialog the root lacks
    // stays null, which is why users of the array test each entry.
    if (VContainer* root = GetRoot())
        for (int i = 0; i < kDialogCount; ++i)
            mDialogs[size_t(i)] = root->FindChild(kDialogNames[i]);
}

void UIManager::ShowStandardMessage(bool show, int index, int mode)
{
    VComponent* dialog = mDialogs[0];
    if (dialog == nullptr)
        return;
    // Visibility changes whatever the index is. An index outside 0-9 therefore shows or hides the
    // dialog and leaves its text and buttons as they were.
    dialog->Show(show);
    if (index >= 0 && index < kDialogTextCount)
        if (auto* popup = dynamic_cast<DialogOkPopup*>(dialog))
            popup->SetUp(show, mDialogTexts[size_t(index)], mode);
}

void UIManager::ShowMessage(bool show, const char* text, int mode, const char* shortenable)
{
    VComponent* dialog = mDialogs[0];
    if (dialog == nullptr)
        return;
    dialog->Show(show);
    // A null text changes only the visibility. The cast is needed because the child is found by
    // name alone; one of another class is shown without a text.
    if (text != nullptr)
        if (auto* popup = dynamic_cast<DialogOkPopup*>(dialog))
            popup->SetUp(show, String(text), mode, shortenable);
}

bool UIManager::IsDialogOpen() const
{
    for (const VComponent* dialog : mDialogs)
        if (dialog != nullptr && dialog->IsVisible())
            return true;
    return false;
}

VComponent* UIManager::GetDialog(int index) const
{
    // The range test comes before the conversion to size_t, which would turn -1 into a huge index.
    return index >= 0 && index < kDialogCount ? mDialogs[size_t(index)] : nullptr;
}

void UIManager::EnterGameInterface()
{
    VContainer* root = GetRoot();
    if (root == nullptr)
        return;
    // Without a display the root keeps the size it already has.
    if (gGameApp.mDisplay != nullptr)
        root->SetSize(gGameApp.mDisplay->GetWidth(), gGameApp.mDisplay->GetHeight());
    auto* panel = dynamic_cast<ControlPanel*>(root->FindChild("ControlPanel"));
    // Assigned even when the cast gives null, so the application does not keep a panel from an
    // earlier root. HandleWindowMessage closes drop-downs through this same pointer.
    gGameApp.mControlPanel = panel;
    // The panel is reset while the shell's screen is still up and shown only after that screen is
    // hidden, so it does not appear with its earlier state.
    if (panel != nullptr)
        panel->Reset();
    if (gGameApp.mScreenManager != nullptr)
        if (VComponent* screen = gGameApp.mScreenManager->GetCurrent())
            screen->Show(false);
    if (panel != nullptr)
        panel->Show(true);
}

ProcessContainer* UIManager::GetRootScreen() const
{
    return ProcessContainer::Of(GetRoot());
}
