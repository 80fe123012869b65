/*
 * Shows the server settings of a network game in a centred dialog and leaves the game itself
 * unchanged. ApplyColorKey looks up the child widgets by name, and the other methods work on those
 * pointers, which may be null. Show(true) sets the controls afresh from the rules engine;
 * Show(false) hands the active and focus slots to the control panel in a running game, otherwise
 * to the shell's current screen. Ok, Cancel, Esc and F12 all end in Close, while events of the
 * display-only controls are consumed in HandleEvent.
 */
#include "screens/MPServerDialog.h"

#include <algorithm>

#include "screens/ControlPanel.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "ui/VButton.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"

namespace {

// Accepts null, so a caller can pass the result of CurrentShellScreen unchecked; the slots then
// stay as they are.
void FocusOn(VComponent* widget)
{
    UIManager* ui = screens::Manager();
    if (ui == nullptr || widget == nullptr)
        return;
    ui->SetSlot(widget, WidgetManager::kSlotActive);
    ui->SetSlot(widget, WidgetManager::kSlotFocus);
}

VComponent* CurrentShellScreen()
{
    return gGameApp.mScreenManager != nullptr ? gGameApp.mScreenManager->GetCurrent() : nullptr;
}

} // namespace

const String& MPServerDialog::GetClassName() const
{
    static const String kName("MPServerDialog");
    return kName;
}

void MPServerDialog::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    mLock = dynamic_cast<VButton*>(FindChild("LockServerBtn"));
    mMaxPlayers[0] = dynamic_cast<VButton*>(FindChild("MaxPlayerBtn2"));
    mMaxPlayers[1] = dynamic_cast<VButton*>(FindChild("MaxPlayerBtn3"));
    mMaxPlayers[2] = dynamic_cast<VButton*>(FindChild("MaxPlayerBtn4"));
    mRemove = dynamic_cast<VButton*>(FindChild("RemoveBtn"));
    mInactive = dynamic_cast<VButton*>(FindChild("InactiveBtn"));
    mOk = dynamic_cast<VButton*>(FindChild("OkBtn"));
    mCancel = dynamic_cast<VButton*>(FindChild("CancelBtn"));
    mRemovePlayers = dynamic_cast<VTextBtnBox*>(FindChild("RemovePlayerBox"));
    mPassword = dynamic_cast<VTextComponent*>(FindChild("PasswordEntry"));
}

bool MPServerDialog::PasswordRequired()
{
    return gGameApp.mBattle.mRulesEngine != nullptr && gGameApp.mBattle.mRulesEngine->mPasswordRequired != 0;
}

void MPServerDialog::Show(bool on)
{
    ProcessContainer::Show(on);
    if (!on) {
        if (gGameApp.GetState() == GameApp::kStateGame) {
            if (gGameApp.mControlPanel != nullptr)
                FocusOn(gGameApp.mControlPanel);
        } else {
            FocusOn(CurrentShellScreen());
        }
        return;
    }
    // Worked out at each showing, so a changed screen size is followed: a dialog 400 wide on a
    // screen 1024 wide stands at x 312.
    SetPosition((gGameApp.GetScreenWidth() - GetWidth()) / 2, (gGameApp.GetScreenHeight() - GetHeight()) / 2);
    if (mRemovePlayers != nullptr) {
        mRemovePlayers->Clear();
        const int32_t players =
            gGameApp.mBattle.mRulesEngine != nullptr ? gGameApp.mBattle.mRulesEngine->mPlayerCount : 0;
        // The list was cleared first, so reopening does not add up entries. The clamp keeps a
        // count outside the range from running the loop too far; a negative one adds nothing.
        for (int32_t i = 0; i < std::clamp<int32_t>(players, 0, RulesEngine::kPlayerCount); ++i)
            mRemovePlayers->AddEntry("");
        mRemovePlayers->Enable(false);
    }
    // None of these is applied: a lock or a limit the host could set would not be there.
    if (mLock != nullptr) {
        mLock->SetPressed(false);
        mLock->Enable(false);
    }
    for (VButton* button : mMaxPlayers)
        if (button != nullptr) {
            button->SetPressed(false);
            button->Enable(false);
        }
    if (mRemove != nullptr)
        mRemove->Enable(false);
    // Unlike the controls around it, this button is not disabled here, so HandleEvent has to put
    // its state back after a press.
    if (mInactive != nullptr)
        mInactive->SetPressed(PasswordRequired());
    if (mPassword != nullptr) {
        mPassword->SetText("");
        mPassword->Enable(false);
    }
}

void MPServerDialog::Close()
{
    Show(false);
    FocusOn(CurrentShellScreen());
}

bool MPServerDialog::HandleEvent(const ui::Event& event)
{
    const VComponent* source = event.mSource;
    if (source != nullptr && event.mType == ui::kEventClicked) {
        // The lock and the remove button are caught as clicks, the player limits and the password
        // switch as presses, so each pair is tested under its own event type.
        if (source == mLock || source == mRemove)
            return true;
        if (source == mOk || source == mCancel) {
            Close();
            return true;
        }
    }
    if (source != nullptr && event.mType == ui::kEventPressed) {
        if (source == mMaxPlayers[0] || source == mMaxPlayers[1] || source == mMaxPlayers[2])
            return true;
        if (source == mInactive) {
            // It shows the game's setting, which cannot be changed from here.
            mInactive->SetPressed(PasswordRequired());
            return true;
        }
    }
    return ProcessContainer::HandleEvent(event);
}

bool MPServerDialog::OnChar(const ui::Event& event)
{
    // Other characters are reported as unhandled without asking ProcessContainer; OnKeyDown does
    // the same for keys other than F12.
    if (event.mA != kCharEscape)
        return false;
    Close();
    return true;
}

bool MPServerDialog::OnKeyDown(const ui::Event& event)
{
    if (event.mA != kKeyF12)
        return false;
    Close();
    return true;
}
