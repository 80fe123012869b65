// The force placement screen.
#include "screens/ForcePlacement.h"

#include "app/FrameCallbacks.h"
#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "core/FileName.h"
#include "core/DebugLog.h"
#include "screens/StrategicView.h"
#include "session/Campaign.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "ui/VButton.h"
#include "objects/CommanderProfiles.h"
#include "units/Unit.h"

// Lets the player steer the strategic map and shows the face and vehicles of the selected platoon.
// Mouse and key events go to the base screen first and then to the map in gGameApp.mStrategicView,
// which is tested for null at each use. Selecting a platoon leads to ShowPlatoon, which also makes
// it the force's player unit. Hiding the screen stops the map's movement.
const String& ForcePlacement::GetClassName() const
{
    static const String kName("ForcePlacement");
    return kName;
}

String ForcePlacement::GetSpokenText(const Scenario& scenario) const
{
    return scenario.GetForcePlacementText();
}

String ForcePlacement::GetSpeechName(const Scenario& scenario) const
{
    return scenario.GetForcePlacementSpeech();
}

bool ForcePlacement::OnMouseButton(const ui::Event& event)
{
    // The map only turns and tilts here: a click ends with the screen, placing nothing.
    PlatoonBarScreen::OnMouseButton(event);
    return true;
}

void ForcePlacement::OnMouseMove(const ui::Event& event)
{
    PlatoonBarScreen::OnMouseMove(event);
    if (StrategicView* map = gGameApp.mStrategicView.get())
        map->SteerByPointerMove(event.mA);
}

bool ForcePlacement::OnKeyDown(const ui::Event& event)
{
    PlatoonBarScreen::OnKeyDown(event);
    if (StrategicView* map = gGameApp.mStrategicView.get())
        map->SteerByKey(event.mA, true);
    return true;
}

// The release of an arrow key tells the map that the key is up and counts as handled even without
// a map. Other keys return false, whatever the base class answered, while OnKeyDown returns true
// for every key.
bool ForcePlacement::OnKeyUp(const ui::Event& event)
{
    PlatoonBarScreen::OnKeyUp(event);
    StrategicView* map = gGameApp.mStrategicView.get();
    switch (event.mA) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        if (map != nullptr)
            map->SteerByKey(event.mA, false);
        return true;
    default: return false;
    }
}

void ForcePlacement::Draw(Surface* target)
{
    // Tested here as well because the panel callback below is called directly and should not run
    // for a hidden screen.
    if (!TestAttributes(kVisible))
        return;
    PlatoonBarScreen::Draw(target);
    StrategicPanelFrameCallback(0);
}

void ForcePlacement::OnHidden()
{
    // A key may still be down when the screen goes, and its release may then not reach OnKeyUp;
    // without these stops the map could go on turning.
    if (StrategicView* map = gGameApp.mStrategicView.get()) {
        map->StopRotation();
        map->StopTilt();
    }
}

// The vehicle buttons are emptied and disabled but not hidden, unlike those of ForceConfig.
void ForcePlacement::ShowEmptyPlatoon()
{
    if (mCommanderFace != nullptr) {
        mCommanderFace->SetSurface(nullptr);
        mCommanderFace->Invalidate();
    }
    for (VButton* tank : mTanks)
        if (tank != nullptr) {
            tank->SetSurface(nullptr);
            tank->SetPressed(false);
            tank->Enable(false);
        }
}

void ForcePlacement::ShowPlatoon(Unit& platoon)
{
    // From here on GetPlayerUnit gives this platoon, which is also what screens::LocalPlatoon
    // returns for the local force.
    if (mForce != nullptr)
        mForce->SetPlayerUnit(&platoon);
    // The face of the platoon's commander, a bare bitmap name from the side's profiles.
    if (mCommanderFace != nullptr) {
        // Stays null without a side record or with a refused name, which clears the old face.
        Surface* face = nullptr;
        const SideRecord* side = gGameApp.mBattle.mRulesEngine != nullptr && mForce != nullptr
                                     ? gGameApp.mBattle.mRulesEngine->GetSideRecord(mForce->GetIndex())
                                     : nullptr;
        if (side != nullptr) {
            const String& name = CommanderProfiles::GetProfile(*side, mCommanderIndex).mListText;
            if (FileName::IsBareFileName(name.GetText()))
                face = gRenderer.GetSurface(name.GetText(), 0);
            else {
                gDebugLog << "ForcePlacement: refused commander face \"" << LogEscaped(name) << "\"" << '\n';
                gDebugLog.Flush();
            }
        }
        mCommanderFace->SetSurface(face);
        mCommanderFace->Invalidate();
    }
    for (int slot = 0; slot < kVehicleSlots; ++slot) {
        const bool exists = ShowVehicleIcon(slot);
        if (VButton* tank = TankButton(slot)) {
            tank->SetPressed(false);
            tank->Enable(exists);
        }
    }
    SelectVehicle(mVehicleSlot);
}

// Only stores the slot and sets its button. The button is released again at once, so no vehicle
// looks pressed on this screen, and it is enabled only if the slot has a vehicle.
void ForcePlacement::SelectVehicle(int slot)
{
    if (slot < 0 || slot >= kVehicleSlots || GetSelectedUnit() == nullptr)
        return;
    mVehicleSlot = slot;
    if (VButton* tank = TankButton(slot)) {
        tank->SetPressed(false);
        tank->Enable(GetPlatoonVehicle(slot) != nullptr);
    }
}
