// The platoon panel.
#include "screens/PlatoonPanel.h"

#include <string>

#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "screens/GameLinks.h"
#include "screens/InGameButtons.h"
#include "screens/VehicleGraphics.h"
#include "session/Arbiter.h"
#include "objects/MessageArg.h"
#include "ui/Parser.h"
#include "ui/VButton.h"
#include "objects/CommanderProfiles.h"
#include "units/Unit.h"
#include "battle/RunningBattle.h"

// Accepts a vehicle only when two links agree: its unit gives a place in a force's list, and the
// local force holds that same unit at that place. The place alone proves nothing, since another
// force's unit may also have place 2; the local force's place 2 then holds a different id and the
// result is null. The platoon is nulled first, so every failure leaves it null.
const GameObject* PlatoonPanel::FindLocalVehicle(const MessageArg& target, Unit*& platoon)
{
    platoon = nullptr;
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    if (objects == nullptr)
        return nullptr;
    const GameObject* vehicle = target.GetObject();
    // The target may carry the object itself or just its id; a target with neither ends in null
    // below.
    if (vehicle == nullptr && target.GetTag() == MessageArg::kUnsigned)
        vehicle = objects->FindObject(target.GetUnsigned());
    if (vehicle == nullptr || !vehicle->HasKind(kKindActor))
        return nullptr;
    const Force* force = screens::LocalForce();
    Unit* owner = objects->FindUnit(vehicle->mUnitId);
    // The range test must come before GetUnitAt, which is given the index as it stands.
    if (force == nullptr || owner == nullptr || owner->mListIndex < 0 || owner->mListIndex >= Force::kUnitSlots ||
        force->GetUnitAt(owner->mListIndex) != owner->mId)
        return nullptr;
    platoon = owner;
    return vehicle;
}

const String& PlatoonPanel::GetClassName() const
{
    static const String kName("PlatoonPanel");
    return kName;
}

const String& PlatoonPanel::GetVehicleGraphic(int index) const
{
    // Static, because the method returns a reference that has to outlive the call.
    static const String kNone("");
    return index >= 0 && index < kVehicleGraphics && mVehicleGraphics[size_t(index)].GetText() != nullptr
               ? mVehicleGraphics[size_t(index)]
               : kNone;
}

VehicleBtn* PlatoonPanel::GetVehicleButton(int slot) const
{
    return slot >= 0 && slot < kSlots ? mVehicles[size_t(slot)] : nullptr;
}

VButton* PlatoonPanel::GetDamageIndicator(int slot) const
{
    return slot >= 0 && slot < kSlots ? mDamage[size_t(slot)] : nullptr;
}

// Slots count from 0 but the children's names from 1: slot 0 is "Tank1" with "TankDam1", slot 4 is
// "Tank5" with "TankDam5". A child that is absent or of another class leaves a null pointer, which
// the other methods test for before use.
void PlatoonPanel::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    mFace = FindChild("Face");
    for (int i = 0; i < kSlots; ++i) {
        const std::string number = std::to_string(i + 1);
        mVehicles[size_t(i)] = dynamic_cast<VehicleBtn*>(FindChild(("Tank" + number).c_str()));
        mDamage[size_t(i)] = dynamic_cast<VButton*>(FindChild(("TankDam" + number).c_str()));
    }
    Clear();
}

// Resets the widgets only; the remembered platoon id stays, and ShowPlatoon replaces it straight
// after its own call.
void PlatoonPanel::Clear()
{
    for (int i = 0; i < kSlots; ++i) {
        if (VButton* indicator = mDamage[size_t(i)])
            indicator->Show(false);
        if (VehicleBtn* button = mVehicles[size_t(i)]) {
            button->SetAttributes(kDraggable, false);
            button->SetSurface(nullptr);
            button->Show(false);
        }
    }
    if (mFace != nullptr)
        mFace->SetSurface(nullptr);
}

// Clearing first is what hides unused slots: a platoon with vehicles in slots 0 and 2 leaves 1, 3
// and 4 hidden. The id is remembered instead of the pointer, so RefreshVehicles looks the unit up
// afresh and does not rely on it still existing.
void PlatoonPanel::ShowPlatoon(const Unit* platoon)
{
    Clear();
    mPlatoonId = platoon != nullptr ? platoon->mId : kNoObjectId;
    if (platoon == nullptr)
        return;
    for (int i = 0; i < kSlots; ++i)
        if (const GameObject* vehicle = platoon->GetVehicle(i))
            ShowVehicle(i, *vehicle);
    ShowFace(*platoon);
}

// If the unit is no longer found, the null passed on empties the panel and resets the remembered
// id as well.
void PlatoonPanel::RefreshVehicles()
{
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    ShowPlatoon(objects != nullptr ? objects->FindUnit(mPlatoonId) : nullptr);
}

void PlatoonPanel::ShowVehicle(int slot, const GameObject& vehicle)
{
    if (VehicleBtn* button = mVehicles[size_t(slot)]) {
        // The vehicle's side icon (the texture manager's); none leaves the plain button.
        const auto* actor = dynamic_cast<const Actor*>(&vehicle);
        // A vehicle that is not an Actor has no icon to give, so its button gets a null surface
        // but is still shown and draggable.
        button->SetSurface(actor != nullptr ? actor->mIconTexture : nullptr);
        button->SetAttributes(kDraggable, true);
        button->Show(true);
    }
    // The indicator is read from the arbiter's selected platoon, not from the vehicle passed in.
    // With nothing selected it stays hidden, as Clear left it.
    RefreshDamage(slot);
}

void PlatoonPanel::RefreshDamage(int slot)
{
    VButton* indicator = GetDamageIndicator(slot);
    const Unit* selected = gGameApp.mBattle.mArbiter != nullptr ? gGameApp.mBattle.mArbiter->mSelectedPlatoon : nullptr;
    if (indicator == nullptr || selected == nullptr)
        return;
    // An empty slot, or a vehicle that is not a PhysicalObject, has no damage state to show, so
    // its indicator is hidden.
    const auto* vehicle = dynamic_cast<const PhysicalObject*>(selected->GetVehicle(slot));
    if (vehicle == nullptr) {
        indicator->Show(false);
        return;
    }
    indicator->Show(true);
    // Only a destroyed vehicle has its indicator pressed. The other cases release it explicitly,
    // because the same indicator may have shown a destroyed vehicle before.
    switch (vehicle->mDamageState) {
    case PhysicalObject::kDamaged:
        indicator->SetAttributes(kPressed, false);
        indicator->SetAttributes(kHighlighted, true);
        break;
    case PhysicalObject::kDestroyed: indicator->SetAttributes(kPressed, true); break;
    default:
        indicator->SetAttributes(kPressed, false);
        indicator->SetAttributes(kEnabled, true);
        break;
    }
}

String PlatoonPanel::GetFaceName(const Unit& platoon)
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Force* local = screens::LocalForce();
    const int32_t ownerIndex = platoon.GetOwner();
    // A non-null owner also proves that the rules engine exists, which the calls below depend on.
    const Force* owner = rules != nullptr && ownerIndex >= 0 && ownerIndex <= 4 ? rules->GetForce(ownerIndex) : nullptr;
    if (owner == nullptr || local == nullptr)
        return String("");
    // Teams matter only outside multiplayer. If the owner's team differs from the local one there,
    // the picture is profile 21 of the local force's own side. In multiplayer the same platoon
    // gets its own commander's profile from its owner's side.
    const bool enemy = !rules->IsMultiplayer() && owner->mTeam != local->mTeam;
    const SideRecord* side = rules->GetSideRecord(enemy ? local->mFaction : owner->mFaction);
    if (side == nullptr)
        return String("");
    return CommanderProfiles::GetProfile(*side, enemy ? kEnemyFace : platoon.mCommanderIndex).mListText;
}

void PlatoonPanel::ShowFace(const Unit& platoon)
{
    if (mFace == nullptr)
        return;
    const String name = GetFaceName(platoon);
    const char* picture = name.GetText();
    // The name is about to be used to load a picture, so an empty or refused one returns early and
    // the face stays blank, as ShowPlatoon's Clear left it.
    if (picture == nullptr || picture[0] == '\0' || !Parser::IsSafeDataName(picture, "commander face"))
        return;
    mFace->SetSurface(gRenderer.GetSurface(picture, 0));
}

bool PlatoonPanel::HandleEvent(const ui::Event& event)
{
    if (event.mType == ui::kEventClicked && event.mSource != nullptr)
        return true;
    return ProcessContainer::HandleEvent(event);
}

void PlatoonPanel::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                 const MessageArg& arg2)
{
    // Every indicator is read again whichever vehicle was hit, but only a vehicle of the selected
    // platoon makes its button flash. A slot outside 0 to 4 yields no button, so a failed slot
    // search does no harm.
    if (symbol == ObjectSymbol::kDamage) {
        for (int i = 0; i < kSlots; ++i)
            RefreshDamage(i);
        Unit* platoon = nullptr;
        const GameObject* vehicle = FindLocalVehicle(target, platoon);
        if (vehicle != nullptr && gGameApp.mBattle.mArbiter != nullptr &&
            gGameApp.mBattle.mArbiter->mSelectedPlatoon == platoon)
            if (VehicleBtn* button = GetVehicleButton(platoon->FindVehicleSlot(vehicle->mId)))
                button->SetFlash(true);
    }
    ProcessContainer::OnGameMessage(kind, target, symbol, arg1, arg2);
}

bool PlatoonPanel::ParseProperty(const char* line, int index, int extra)
{
    // The base class tries the line first; the vehicle graphics parser sees only what it turns
    // down.
    return ProcessContainer::ParseProperty(line, index, extra) ||
           screens::ParseVehicleGraphics(line, mVehicleGraphics.data(), kVehicleGraphics);
}
