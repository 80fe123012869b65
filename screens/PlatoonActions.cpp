/*
 * Turns presses on the order buttons into command modes or immediate orders for the input handler.
 * HandleEvent looks up the source's name in a table that says which of the two applies, and a
 * press found there stops here. Other events go on to the base class. The control panel, when
 * there is one, refreshes its action buttons after every event, whether or not it was a press.
 */
#include "screens/PlatoonActions.h"

#include <cstring>

#include "app/GameApp.h"
#include "app/GameInputHandler.h"
#include "screens/ControlPanel.h"
#include "ui/VButton.h"

namespace {

// Button names in the order they are compared, with their command index; a mode waits for the
// map click, the others are issued at once.
struct Action {
    const char* mName;
    int32_t mCommand;
    bool mIsMode;
};
// Names must match the buttons' names exactly, and the first match wins. Hold is issued as an
// order here, yet its index also serves as the mode set for a press the table does not know.
constexpr Action kActions[] = {
    {"StMove", GameInputHandler::kModeMove, true},
    {"StPatrol", GameInputHandler::kModePatrol, true},
    {"StRally", GameInputHandler::kModeRally, true},
    {"StHold", GameInputHandler::kModeHold, false},
    {"StCamo", GameInputHandler::kModeCamouflage, false},
    {"StFortify", GameInputHandler::kModeFortify, false},
    {"StArtillery", GameInputHandler::kModeArtillery, true},
    {"StHeliHeight", GameInputHandler::kModeHeliHeight, false},
    {"StEWMode", GameInputHandler::kModeElectronicWarfare, false},
    {"StBridge", GameInputHandler::kModeBridge, true},
    {"StMinefield", GameInputHandler::kModeMinefield, true},
    {"StAirstrike", GameInputHandler::kModeAirStrike, true},
};

} // namespace

const String& PlatoonActions::GetClassName() const
{
    static const String kName("PlatoonActions");
    return kName;
}

bool PlatoonActions::Init()
{
    return VComponent::Init();
}

bool PlatoonActions::HandleEvent(const ui::Event& event)
{
    bool handled = false;
    if (event.mType == ui::kEventPressed && event.mSource != nullptr) {
        VComponent* source = event.mSource;
        auto* button = dynamic_cast<VButton*>(source);
        // The cast also accepts classes derived from VButton; the class name test leaves out those
        // that report a name of their own.
        if (button != nullptr && source->GetClassName() == "VButton")
            button->SetPressed(true);
        InputHandler* input = gGameApp.mInputHandler.get();
        const Action* action = nullptr;
        for (const Action& candidate : kActions)
            if (source->GetName() == candidate.mName) {
                action = &candidate;
                break;
            }
        // A named source outside the table puts the input handler in hold mode, but the event
        // stays unhandled and still reaches the base class.
        if (action == nullptr) {
            if (input != nullptr && source->GetName().Length() > 0)
                input->SetCommandMode(GameInputHandler::kModeHold, true);
        } else {
            handled = true;
            if (action->mIsMode) {
                if (input != nullptr)
                    input->SetCommandMode(action->mCommand, true);
            } else if (auto* game = dynamic_cast<GameInputHandler*>(input)) {
                // Orders need a GameInputHandler. With another handler, or none, nothing is
                // issued, though the press still counts as handled.
                game->IssueOrder(action->mCommand);
            }
            // Hold is an order, not a state: its button comes back up.
            if (action->mCommand == GameInputHandler::kModeHold && button != nullptr)
                button->SetPressed(false);
        }
    }
    // Runs after the button states above are set, so whatever the panel's refresh sets is what
    // remains.
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->UpdateActionButtons();
    return handled ? true : ProcessContainer::HandleEvent(event);
}

bool PlatoonActions::OnMouseButton(const ui::Event& event)
{
    VComponent::OnMouseButton(event);
    return true;
}
