/*
 * Two in-game widgets run their base class's button-up handling first and then bring the selection
 * back into step. The shared helper compares the local platoon with the one the arbiter holds and,
 * when they differ, updates the arbiter and then the control panel. The base class's answer is
 * returned unchanged.
 */
#include "screens/ActionComponent.h"

#include "screens/ControlPanel.h"
#include "screens/GameLinks.h"
#include "session/Arbiter.h"

namespace {

// The force may have changed its selection on its own (a platoon lost): the arbiter and the
// panel follow it.
void SyncSelection(const ui::Event& event)
{
    if (event.mB != 0)
        return;
    Unit* platoon = screens::LocalPlatoon();
    Arbiter* arbiter = gGameApp.mBattle.mArbiter.get();
    // Without a local platoon the arbiter keeps the selection it has.
    if (platoon == nullptr || arbiter == nullptr || arbiter->mSelectedPlatoon == platoon)
        return;
    arbiter->mSelectedPlatoon = platoon;
    if (gGameApp.mControlPanel != nullptr)
        gGameApp.mControlPanel->SetSelectedPlatoon(platoon);
}

} // namespace

const String& ActionComponent::GetClassName() const
{
    static const String kName("ActionComponent");
    return kName;
}

bool ActionComponent::OnMouseButtonUp(const ui::Event& event)
{
    const bool handled = VComponent::OnMouseButtonUp(event);
    SyncSelection(event);
    return handled;
}

const String& ActionDropDown::GetClassName() const
{
    static const String kName("ActionDropDown");
    return kName;
}

bool ActionDropDown::OnMouseButtonUp(const ui::Event& event)
{
    const bool handled = VDropDownListBox::OnMouseButtonUp(event);
    SyncSelection(event);
    return handled;
}
