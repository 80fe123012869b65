// The battle's pop-up dialogs.
#include "screens/InGameDialogs.h"

#include "app/InputHandler.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "screens/ControlPanel.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "screens/SettingsControls.h"
#include "screens/UIManager.h"
#include "screens/WidgetCalls.h"
#include "session/Campaign.h"
#include "session/JournalManager.h"
#include "ui/VButton.h"
#include "ui/VSlider.h"
#include "ui/VTextBtnBox.h"
#include "battle/RunningBattle.h"

namespace {

using screens::SetSliderQuietly;
using screens::VolumeStep;

// The standard pop-up texts and button modes of the pause menu.
constexpr int kSavedText = 1;
constexpr int kLeaveText = 0;
// Used in place of kLeaveText when the local machine is a client in a network game.
constexpr int kLeaveNetworkText = 4;

// The input handler's pending requests the pause menu leaves.
constexpr int32_t kPendingSaved = 2;
// Set when the abort button is clicked, just before the yes/no box is shown; the dialog itself
// does not end the battle.
constexpr int32_t kPendingLeave = 3;

bool InBattle()
{
    return gGameApp.GetState() == GameApp::kStateGame;
}

int32_t GameType()
{
    // Without a rules engine this gives 0, which a caller cannot tell from a real type; code that
    // goes on to use the engine must test the pointer itself.
    return gGameApp.mBattle.mRulesEngine != nullptr ? gGameApp.mBattle.mRulesEngine->mGameType : 0;
}

// Shows another of the UI manager's dialogs unless it is already up.
void OpenDialog(int index)
{
    if (UIManager* ui = screens::Manager())
        if (VComponent* dialog = ui->GetDialog(index); dialog != nullptr && !dialog->IsVisible())
            dialog->Show(true);
}

void LogNotSaved(const char* why)
{
    gDebugLog << "ActionDialog::Save() -- the game was not saved: " << why << '\n';
    // Flushed at once so that the reason is written out even if the game stops soon after.
    gDebugLog.Flush();
}

} // namespace

// ---- Shared ----

void InGameDialog::Centre()
{
    const Viewport* view = gRenderer.GetCurrentViewport();
    const int64_t left = view != nullptr ? int64_t(view->GetX()) : 0;
    const int64_t top = view != nullptr ? int64_t(view->GetY()) : 0;
    // This is the offset plus half the spare width, worked out in one division. A view at 100, a
    // screen width of 800 and a dialog of 300 give (800 + 200 - 300) / 2 = 350. The 64-bit offsets
    // keep the doubling from overflowing, and without a viewport they are 0.
    SetPosition(int((gGameApp.GetScreenWidth() + 2 * left - GetWidth()) / 2),
                int((gGameApp.GetScreenHeight() + 2 * top - GetHeight()) / 2));
}

void InGameDialog::ShowPausing(bool on)
{
    // Must be read before Show changes the attribute. Only a step from hidden to shown takes the
    // pause, so showing an open dialog again does not take it twice.
    const bool wasShown = TestAttributes(kVisible);
    ProcessContainer::Show(on);
    if (on && !wasShown)
        mPause.Take();
}

void InGameDialog::FocusControlPanel(bool always)
{
    // Unless forced, the panel gets the focus only when there is no screen manager.
    if (!always && gGameApp.mScreenManager != nullptr)
        return;
    UIManager* ui = screens::Manager();
    if (ui == nullptr || gGameApp.mControlPanel == nullptr)
        return;
    ui->SetSlot(gGameApp.mControlPanel, WidgetManager::kSlotActive);
    ui->SetSlot(gGameApp.mControlPanel, WidgetManager::kSlotFocus);
}

bool InGameDialog::OnChar(const ui::Event& event)
{
    // Other characters are reported as not handled, so they can still be used elsewhere.
    if (event.mA != kCharEscape)
        return false;
    Show(false);
    return true;
}

// ---- ActionDialog ----

const String& ActionDialog::GetClassName() const
{
    static const String kName("ActionDialog");
    return kName;
}

void ActionDialog::ApplyColorKey()
{
    InGameDialog::ApplyColorKey();
    // The buttons are looked up by name once the base class is done. A child that is missing or of
    // another type leaves a null pointer, so each use must test for it.
    mResume = dynamic_cast<VButton*>(FindChild("ResumeBtn"));
    mSave = dynamic_cast<VButton*>(FindChild("SaveBtn"));
    mAbort = dynamic_cast<VButton*>(FindChild("AbortBtn"));
    mOptions = dynamic_cast<VButton*>(FindChild("OptionsBtn"));
    mObjectives = dynamic_cast<VButton*>(FindChild("ObjectivesBtn"));
}

void ActionDialog::Show(bool on)
{
    if (on) {
        // Outside a battle the request is ignored before any pause is taken.
        if (!InBattle())
            return;
        ShowPausing(true);
        Centre();
        // Only a single-player battle can be saved.
        if (mSave != nullptr)
            mSave->Enable(GameType() == RulesEngine::kSinglePlayer);
        return;
    }
    // Hiding comes first, then the focus is passed on, and the pause taken by ShowPausing is given
    // back last.
    InGameDialog::Show(false);
    FocusControlPanel(false);
    mPause.Release();
}

// Builds the save's name from the campaign and the bare world name: campaign "A" with world file
// "maps\Hill.v2.wld" gives "A\Hill.v2.Sav". An empty result means that no name could be made, and
// SaveGame takes it as a failure.
String ActionDialog::SaveNameFor(const String& campaign, const String& worldFile)
{
    std::string name = worldFile.GetText() != nullptr ? worldFile.GetText() : "";
    // The folder part goes before the extension is looked for, so a dot in a folder's name cannot
    // cut the name short. Both kinds of slash are accepted.
    if (const size_t slash = name.find_last_of("\\/"); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos)
        name.erase(dot);
    // Reached with no world file, with a path ending in a slash, or with a name that is only an
    // extension, such as ".wld".
    if (name.empty())
        return String("");
    return campaign + "\\" + (name + ".Sav").c_str();
}

// Each condition is tested in turn and logs its own reason, so the log tells which one stopped the
// save. Nothing is written until all have passed.
bool ActionDialog::SaveGame()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (rules == nullptr || rules->mGameType != RulesEngine::kSinglePlayer) {
        LogNotSaved("not a single-player game");
        return false;
    }
    const Campaign* campaign = rules->GetCampaign();
    if (campaign == nullptr || campaign->GetFolder().Length() == 0) {
        LogNotSaved("no campaign folder");
        return false;
    }
    const String name = SaveNameFor(campaign->GetName(), rules->mWorldFileName);
    if (name.Length() == 0) {
        LogNotSaved("no world file name");
        return false;
    }
    if (gGameApp.mJournal == nullptr) {
        LogNotSaved("no journal");
        return false;
    }
    if (!gGameApp.mJournal->SaveGame(name.GetText())) {
        LogNotSaved("the file could not be written");
        return false;
    }
    return true;
}

bool ActionDialog::HandleEvent(const ui::Event& event)
{
    // Only clicks with a source are matched by name; the rest goes straight to the base class.
    if (event.mType != ui::kEventClicked || event.mSource == nullptr)
        return InGameDialog::HandleEvent(event);
    UIManager* ui = screens::Manager();
    InputHandler* input = gGameApp.mInputHandler.get();
    if (screens::Named(event, "ResumeBtn")) {
        Show(false);
    } else if (screens::Named(event, "SaveBtn")) {
        // The menu closes before the save is made, which also gives up its pause; the result is
        // shown in a message box afterwards.
        Show(false);
        const bool saved = SaveGame();
        // The pending action is set whether or not the save worked; only the text of the box
        // differs.
        if (input != nullptr)
            input->mPendingAction = kPendingSaved;
        if (ui != nullptr) {
            if (saved)
                ui->ShowStandardMessage(true, kSavedText, UIManager::kModeSingleOk);
            else
                ui->ShowMessage(true, kNotSavedText, UIManager::kModeSingleOk);
        }
    } else if (screens::Named(event, "AbortBtn")) {
        Show(false);
        if (input != nullptr)
            input->mPendingAction = kPendingLeave;
        // The engine is tested as well as the type, since GameType gives 0 without one and
        // mIsServer is read next. A server gets the same text as a single player.
        const bool networkClient = GameType() != RulesEngine::kSinglePlayer &&
                                   gGameApp.mBattle.mRulesEngine != nullptr &&
                                   gGameApp.mBattle.mRulesEngine->mIsServer == 0;
        if (ui != nullptr)
            ui->ShowStandardMessage(true, networkClient ? kLeaveNetworkText : kLeaveText, UIManager::kModeYesNo);
    } else if (screens::Named(event, "ObjectivesBtn")) {
        // This dialog gives back its own pause before the next one opens and takes another.
        Show(false);
        OpenDialog(UIManager::kObjectivesDialog);
    } else if (screens::Named(event, "OptionsBtn")) {
        Show(false);
        OpenDialog(UIManager::kOptionsDialog);
    } else {
        return InGameDialog::HandleEvent(event);
    }
    return true;
}

bool ActionDialog::OnChar(const ui::Event& event)
{
    if (event.mA != kCharEscape)
        return false;
    Show(false);
    if (gGameApp.mScreenManager != nullptr)
        if (VComponent* screen = gGameApp.mScreenManager->GetCurrent()) {
            // The current screen is told of the Escape by a click event that names this dialog as
            // its source.
            screen->HandleEvent(ui::Event(ui::kEventClicked, 1, 0, this));
            if (UIManager* ui = screens::Manager()) {
                // Show(false) leaves the focus alone while a screen manager exists, so the screen
                // is made active and focused here.
                ui->SetSlot(screen, WidgetManager::kSlotActive);
                ui->SetSlot(screen, WidgetManager::kSlotFocus);
            }
        }
    return true;
}

// ---- ObjectivesDialog ----

const String& ObjectivesDialog::GetClassName() const
{
    static const String kName("ObjectivesDialog");
    return kName;
}

void ObjectivesDialog::ApplyColorKey()
{
    InGameDialog::ApplyColorKey();
    // The three buttons and the text box are handed over together; any of them may be null when
    // the child is missing or of another type.
    mObjectives.Bind({dynamic_cast<VButton*>(FindChild("ObjBtn1")), dynamic_cast<VButton*>(FindChild("ObjBtn2")),
                      dynamic_cast<VButton*>(FindChild("ObjBtn3"))},
                     dynamic_cast<VTextBtnBox*>(FindChild("ObjectiveText")));
}

void ObjectivesDialog::Show(bool on)
{
    if (on) {
        ShowPausing(true);
        Centre();
        // Filled at every showing, so the list is brought up to date each time the dialog opens.
        mObjectives.Fill();
        return;
    }
    InGameDialog::Show(false);
    FocusControlPanel(false);
    mPause.Release();
}

bool ObjectivesDialog::HandleEvent(const ui::Event& event)
{
    if (event.mType == ui::kEventClicked && screens::Named(event, "OkBtn")) {
        Show(false);
        return true;
    }
    // A press is offered to the objective buttons first; one they do not take goes on to the base
    // class.
    if (event.mType == ui::kEventPressed && mObjectives.OnPressed(event.mSource))
        return true;
    return InGameDialog::HandleEvent(event);
}

// ---- OptionsDialog ----

const String& OptionsDialog::GetClassName() const
{
    static const String kName("OptionsDialog");
    return kName;
}

void OptionsDialog::Show(bool on)
{
    if (on) {
        if (!InBattle())
            return;
        ShowPausing(true);
        Centre();
        const GameSettings* settings = gGameApp.mSettings.get();
        // The dialog is already up and paused by now; without settings its controls just keep
        // their present state.
        if (settings == nullptr)
            return;
        if (auto* clouds = dynamic_cast<VButton*>(FindChild("CloudBtn")))
            clouds->SetPressed(settings->mCloudsOn != 0);
        if (auto* fog = dynamic_cast<VButton*>(FindChild("FogBtn")))
            fog->SetPressed(settings->mFogOn != 0);
        SetSliderQuietly(dynamic_cast<VSlider*>(FindChild("UIVolume")), VolumeStep(settings->mUISoundVolume));
        SetSliderQuietly(dynamic_cast<VSlider*>(FindChild("EnviroVolume")), VolumeStep(settings->m2DSoundVolume));
        SetSliderQuietly(dynamic_cast<VSlider*>(FindChild("ActionVolume")), VolumeStep(settings->m3DSoundVolume));
        SetSliderQuietly(dynamic_cast<VSlider*>(FindChild("ScreenSizeSlider")), settings->mScreenSize);
        return;
    }
    InGameDialog::Show(false);
    // Forced, unlike in the other dialogs here: the control panel gets the focus even when a
    // screen manager exists.
    FocusControlPanel(true);
    mPause.Release();
}

void OptionsDialog::OnSlider(VSlider& slider)
{
    GameSettings* settings = gGameApp.mSettings.get();
    if (settings == nullptr)
        return;
    const int32_t value = slider.GetValue();
    const String& name = slider.GetName();
    // The slider's range comes from a file: a value that does not fit a volume stores nothing.
    const bool volume = value >= 0 && value <= 10;
    if (name == "UIVolume") {
        // The comparison is made in slider steps, so a stored volume that is no multiple of ten is
        // not rounded merely because its own step is reported. A move to step 7 sets 70.
        if (volume && value != VolumeStep(settings->mUISoundVolume))
            gGameApp.SetUISoundVolume(float(value * 10));
    } else if (name == "EnviroVolume") {
        if (volume && value != VolumeStep(settings->m2DSoundVolume))
            settings->m2DSoundVolume = value * 10;
    } else if (name == "ActionVolume") {
        if (volume && value != VolumeStep(settings->m3DSoundVolume))
            settings->m3DSoundVolume = value * 10;
    } else if (name == "ScreenSizeSlider") {
        // The size is stored as the slider gives it, without the volume's limits. The view is laid
        // out again only on a change and only in battle.
        if (value != settings->mScreenSize) {
            settings->mScreenSize = value;
            if (InBattle())
                gGameApp.LayoutGameView();
        }
    }
}

void OptionsDialog::OnToggle(VButton& button)
{
    GameSettings* settings = gGameApp.mSettings.get();
    if (settings == nullptr)
        return;
    // Any button not named FogBtn counts as the cloud button; HandleEvent lets only these two
    // through.
    uint8_t* setting = button.GetName() == "FogBtn" ? &settings->mFogOn : &settings->mCloudsOn;
    const uint8_t on = button.IsOn() ? 1 : 0;
    if (*setting == on)
        return;
    *setting = on;
    // Reached only when a switch really changed, so a press that leaves the setting as it was
    // keeps the chosen detail level.
    settings->mDetailLevel = -1; // custom
}

bool OptionsDialog::HandleEvent(const ui::Event& event)
{
    // Only sliders that are direct children count. The event is not used up here: it still goes on
    // to the base class below.
    if (event.mType == ui::kEventValueChanged)
        if (auto* slider = dynamic_cast<VSlider*>(event.mSource); slider != nullptr && slider->GetParent() == this)
            OnSlider(*slider);
    if (event.mType == ui::kEventClicked && screens::Named(event, "OkBtn")) {
        Show(false);
        return true;
    }
    if (event.mType == ui::kEventPressed && (screens::Named(event, "CloudBtn") || screens::Named(event, "FogBtn")))
        if (auto* button = dynamic_cast<VButton*>(event.mSource)) {
            OnToggle(*button);
            return true;
        }
    return InGameDialog::HandleEvent(event);
}

// ---- MissionEndDialog ----

const String& MissionEndDialog::GetClassName() const
{
    static const String kName("MissionEndDialog");
    return kName;
}

void MissionEndDialog::ApplyColorKey()
{
    InGameDialog::ApplyColorKey();
    mWonText = FindChild("WonText");
    mLostText = FindChild("LostText");
}

void MissionEndDialog::Show(bool on)
{
    // Shown without ShowPausing, so unlike the other dialogs here this one takes no pause. Hiding
    // leaves the two texts as they are.
    ProcessContainer::Show(on);
    if (!on)
        return;
    Centre();
    const Force* force = screens::LocalForce();
    // Anything but a recorded win, a missing local force included, shows the lost text, so exactly
    // one of the two texts is chosen.
    const bool won = force != nullptr && force->mOutcome == Force::kWon;
    if (mWonText != nullptr)
        mWonText->Show(won);
    if (mLostText != nullptr)
        mLostText->Show(!won);
}
