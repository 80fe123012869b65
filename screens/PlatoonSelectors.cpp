// The platoon selector banks.
#include "screens/PlatoonSelectors.h"

#include "effects/Observer.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "screens/ControlPanel.h"
#include "screens/GameLinks.h"
#include "screens/InGameButtons.h"
#include "screens/PlatoonPanel.h"
#include "session/Arbiter.h"
#include "objects/MessageArg.h"
#include "session/Router.h"
#include "units/Unit.h"
#include "battle/RunningBattle.h"

const String& PlatoonSelectors::GetClassName() const
{
    static const String kName("PlatoonSelectors");
    return kName;
}

// Children of other classes are skipped, and a bank need not hold every place, so callers must
// expect null.
PlatoonSelectorBtn* PlatoonSelectors::FindSelector(int place) const
{
    for (int i = 0; i < GetChildCount(); ++i)
        if (auto* selector = dynamic_cast<PlatoonSelectorBtn*>(GetChild(i)))
            if (selector->GetPlatoonIndex() == place)
                return selector;
    return nullptr;
}

void PlatoonSelectors::SetAll(bool pressed)
{
    for (int i = 0; i < GetChildCount(); ++i)
        if (auto* selector = dynamic_cast<PlatoonSelectorBtn*>(GetChild(i)))
            selector->SetAttributes(kPressed, pressed);
}

void PlatoonSelectors::SetOne(int place, bool pressed)
{
    if (PlatoonSelectorBtn* selector = FindSelector(place))
        selector->SetAttributes(kPressed, pressed);
}

void PlatoonSelectors::ClearMarks()
{
    SetAll(false);
    mMarked = -1;
}

// Does not release a place marked earlier; ClearMarks does that. The place is remembered even when
// this bank has no selector for it.
void PlatoonSelectors::Mark(int place)
{
    if (place < 0 || place >= kPlaces)
        return;
    SetOne(place, true);
    mMarked = place;
}

bool PlatoonSelectors::HandleEvent(const ui::Event& event)
{
    auto* button = dynamic_cast<VButton*>(event.mSource);
    const String& name = button != nullptr ? button->GetName() : String();
    // Only a one-letter name can stand for a place; presses from other buttons go to the base
    // class.
    if (event.mType != ui::kEventPressed || button == nullptr || name.Length() != 1)
        return ProcessContainer::HandleEvent(event);
    // "A" gives 0 and "P" gives 15, while "Q" gives 16 and is turned away below, as is a
    // lower-case letter.
    const int place = name[0] - 'A';
    // Only the sixteen letters name a place.
    if (place < 0 || place >= kPlaces)
        return ProcessContainer::HandleEvent(event);
    Force* force = screens::LocalForce();
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    Unit* platoon = force != nullptr && objects != nullptr ? objects->FindUnit(force->GetUnitAt(place)) : nullptr;
    // An empty place or a platoon with no live vehicle cannot be selected: the button is set
    // pressed, the event ends here and the current selection is untouched.
    if (platoon == nullptr || platoon->CountLiveVehicles() == 0) {
        button->SetAttributes(kPressed, true);
        return true;
    }
    ControlPanel* panel = gGameApp.mControlPanel;
    // A button that is not on selects its platoon; one that is already on is merely released, with
    // no message sent.
    if (!button->IsOn()) {
        // Marks are cleared before the message goes out; the other way round, any mark made while
        // it is handled would be lost.
        if (panel != nullptr)
            panel->ClearSelectorMarks();
        // The selection is not written here but requested through the router, addressed to the
        // local force. The platoon's id travels as an unsigned argument and the force's index as a
        // signed one.
        if (gGameApp.mBattle.mArbiter != nullptr)
            if (Router* router = gGameApp.mBattle.mArbiter->GetRouter())
                router->SendMessage(Router::kTargetForce, MessageArg(int32_t(force->GetIndex())), ForceSymbol::kSelect,
                                    MessageArg(uint32_t(platoon->mId)), MessageArg(int32_t(force->GetIndex())));
        // The view goes to the force's player unit, read after the message was sent, and not to
        // the pressed platoon as such. A player unit without vehicles leaves the view where it is.
        Unit* player = force->GetPlayerUnit();
        if (player != nullptr && player->CountVehicles() > 0 && gGameApp.mBattle.mObserver != nullptr) {
            gGameApp.mBattle.mObserver->LookAt(player);
            gGameApp.mBattle.mObserver->Follow(player);
        }
        if (panel != nullptr) {
            panel->UpdateOrderDropDowns();
            panel->UpdateActionButtons();
        }
    } else {
        button->SetAttributes(kPressed, false);
    }
    // Done for both branches. The panel is given the arbiter's selection instead of the platoon
    // found above, so it shows what is really selected, or nothing when there is no arbiter.
    if (panel != nullptr) {
        panel->UpdateOrderDropDowns();
        if (PlatoonPanel* platoonPanel = panel->GetPlatoonPanel())
            platoonPanel->ShowPlatoon(gGameApp.mBattle.mArbiter != nullptr ? gGameApp.mBattle.mArbiter->mSelectedPlatoon
                                                                           : nullptr);
    }
    return true;
}

void PlatoonSelectors::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                     const MessageArg& arg2)
{
    Unit* platoon = nullptr;
    // A vehicle returned means the platoon was set too, so its list index can be used. Unlike the
    // platoon panel's flash, this does not depend on the platoon being selected.
    if (symbol == ObjectSymbol::kDamage && PlatoonPanel::FindLocalVehicle(target, platoon) != nullptr)
        if (PlatoonSelectorBtn* selector = FindSelector(platoon->mListIndex))
            selector->SetAttention(true);
    ProcessContainer::OnGameMessage(kind, target, symbol, arg1, arg2);
}
