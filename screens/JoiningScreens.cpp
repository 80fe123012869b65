// The joining and network loading screens.
#include "screens/JoiningScreens.h"

#include "app/InputHandler.h"
#include "multiplayer/NetworkNode.h"
#include "objects/MessageSymbols.h"
#include "screens/BriefingScreen.h"
#include "screens/DialogOkPopup.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "screens/WidgetCalls.h"
#include "session/Campaign.h"
#include "session/Router.h"
#include "ui/VTextComponent.h"

// ---- JoiningMPGame ----

const String& JoiningMPGame::GetClassName() const
{
    // The static is built once and outlives the call, so the returned reference stays valid.
    static const String kName("JoiningMPGame");
    return kName;
}

// The dialog is looked up at each use instead of being stored, so no pointer to it can go stale.
// The result is null when the name is missing or is no container, and callers test for that.
VContainer* JoiningMPGame::Dialog() const
{
    return dynamic_cast<VContainer*>(screens::FindNamed(this, "PasswordDialog"));
}

VTextComponent* JoiningMPGame::Entry() const
{
    // The entry is searched for inside the dialog, so without a dialog there is no entry either.
    VContainer* dialog = Dialog();
    return dialog != nullptr ? dynamic_cast<VTextComponent*>(screens::FindNamed(dialog, "PassEntry")) : nullptr;
}

void JoiningMPGame::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    if (VContainer* dialog = Dialog())
        dialog->SetEventsToParentFirst(true);
    // A password is never drawn nor copied.
    if (VTextComponent* entry = Entry())
        entry->SetMasked(true);
}

void JoiningMPGame::Show(bool on)
{
    // The base call comes first, so whatever it does to the children, the dialog ends up hidden.
    // It then waits for the server's prompt in OnGameMessage.
    ProcessContainer::Show(on);
    if (on)
        if (VContainer* dialog = Dialog())
            dialog->Show(false);
}

void JoiningMPGame::SendPassword()
{
    VTextComponent* entry = Entry();
    // The text is copied before the entry is cleared, because the copy is what goes out below. A
    // missing entry sends an empty password.
    const String typed = entry != nullptr ? entry->GetText() : String("");
    if (entry != nullptr)
        entry->Clear();
    if (VContainer* dialog = Dialog())
        dialog->Show(false);
    // The network id travels as a signed byte, where 255 does not fit: 255 - 256 = -1, which has
    // the same bits.
    if (Router* router = screens::GameRouter())
        router->SendMessage(Router::kTargetNetworkId, MessageArg(int8_t(kServerId - 256)), GameSymbol::kPassword,
                            MessageArg(typed), MessageArg());
    if (NetworkNode* node = gGameApp.mBattle.mNetworkNode.get())
        node->SetConnectionState(-1, NetworkNode::kUserPendingEntry, MessageArg());
}

bool JoiningMPGame::HandleEvent(const ui::Event& event)
{
    // After the switch the event still goes to the base class, unlike the presses below, which end
    // here.
    if (DialogOkPopup::IsLostConnectionOk(event)) {
        screens::SwitchTo(kMultiplayerSetupId);
        return ProcessContainer::HandleEvent(event);
    }
    // Return in the entry is the OK button.
    if (event.mType == ui::kEventEditFinished && event.mSource != nullptr && event.mSource == Entry()) {
        SendPassword();
        return true;
    }
    if (event.mType == ui::kEventPressed && event.mSource != nullptr) {
        const String& name = event.mSource->GetName();
        if (name == "OkBtn") {
            SendPassword();
            return true;
        }
        // Cancel sends nothing and leaves the typed text in the entry; the next prompt clears it.
        if (name == "CancelBtn") {
            screens::SwitchTo(kMultiplayerSetupId);
            return true;
        }
    }
    return ProcessContainer::HandleEvent(event);
}

void JoiningMPGame::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                  const MessageArg& arg2)
{
    if (symbol == GameSymbol::kPasswordPrompt)
        if (VContainer* dialog = Dialog()) {
            // Text left from an earlier try is removed before the dialog appears.
            if (VTextComponent* entry = Entry())
                entry->Clear();
            dialog->Show(true);
        }
    // The prompt goes on to the base class like the other messages.
    ProcessContainer::OnGameMessage(kind, target, symbol, arg1, arg2);
}

// ---- EnterMPBriefing ----

const String& EnterMPBriefing::GetClassName() const
{
    static const String kName("EnterMPBriefing");
    return kName;
}

bool EnterMPBriefing::HandleEvent(const ui::Event& event)
{
    // There is no return here: the loading screen's own handling still sees the event after the
    // switch.
    if (DialogOkPopup::IsLostConnectionOk(event))
        screens::SwitchTo(JoiningMPGame::kMultiplayerSetupId);
    return EnterBriefing::HandleEvent(event);
}
