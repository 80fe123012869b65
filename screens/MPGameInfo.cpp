// The game information and force placement screens of a network game.
#include "screens/MPGameInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/FrameCallbacks.h"
#include "common/renderer/Texture.h"
#include "objects/Actor.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "platform/Window.h"
#include "screens/BriefingScreen.h"
#include "screens/GameLinks.h"
#include "screens/StrategicView.h"
#include "screens/WidgetCalls.h"
#include "session/Objective.h"
#include "session/Router.h"
#include "ui/VButton.h"
#include "ui/VTextBtnBox.h"
#include "units/Unit.h"

namespace {

// Runs two screens before a network battle: one shows the mission's objectives, map name and time
// limit, the other lets the local player choose a platoon and place it on the map. Both look up
// their widgets by name in BindChildren, fill them in OnShown and leave other events to
// MPPreGameScreen. The placement screen does not change the force itself: it sends messages to it,
// and its selection follows when OnGameMessage sees kSelectForSetup. Both use the application's
// one StrategicView, which may be null.
const char* const kObjectiveNames[MPGameInfo::kObjectives] = {"Objective1Btn", "Objective2Btn", "Objective3Btn"};
const char* const kPlacementTankNames[MPForcePlacement::kVehicleSlots] = {"Tank1", "Tank2", "Tank3", "Tank4", "Tank5"};

StrategicView* Map()
{
    return gGameApp.mStrategicView.get();
}

// The index of a name among names; -1 when it is none of them.
template <size_t N>
int IndexOf(const String& name, const char* const (&names)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (name == names[i])
            return int(i);
    return -1;
}

} // namespace

// ---- MPGameInfo ----

const String& MPGameInfo::GetClassName() const
{
    static const String kName("MPGameInfo");
    return kName;
}

void MPGameInfo::BindChildren()
{
    MPPreGameScreen::BindChildren();
    for (int i = 0; i < kObjectives; ++i)
        mObjectiveBtns[size_t(i)] = FindAs<VButton>(kObjectiveNames[i]);
    mObjectiveText = FindAs<VTextBtnBox>("ObjectiveText");
    mMapText = Find("MapText");
    mTimeLimitText = Find("GameTimeLimitText");
}

String MPGameInfo::TimeLimitText()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    // The dashes stand for no limit: no rules, no multiplayer game, or the limit switched off.
    if (rules == nullptr || !rules->IsMultiplayer() || rules->mTimeLimitOn == 0)
        return String("--:--:--");
    // A limit from the network may be anything: clamped before it is cut into hours and minutes.
    const float limit = std::isnan(rules->mTimeLimit) ? 0.0f : std::clamp(rules->mTimeLimit, 0.0f, kMaxTimeLimit);
    return screens::HoursText(int64_t(limit));
}

void MPGameInfo::OnShown()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    // Emptied first, so that a mission with fewer objectives than the last one shown leaves no old
    // pointers behind.
    mObjectives.fill(nullptr);
    if (rules != nullptr && rules->mLocalForce >= 0 && rules->mLocalForce < RulesEngine::kForceCount) {
        const std::vector<Objective*>& list = rules->GetObjectiveList(rules->mLocalForce);
        for (size_t i = 0; i < list.size() && i < size_t(kObjectives); ++i)
            mObjectives[i] = list[i];
    }
    // ShowObjective(0) does nothing when the mission has no objectives, so the old text has to be
    // cleared here.
    if (mObjectiveText != nullptr)
        mObjectiveText->Clear();
    // A mission with two objectives shows the first two buttons and hides the third.
    for (int i = 0; i < kObjectives; ++i)
        if (VButton* button = mObjectiveBtns[size_t(i)])
            button->Show(mObjectives[size_t(i)] != nullptr);
    ShowObjective(0);
    if (rules != nullptr)
        screens::ShowText(mMapText, rules->mMission.GetDisplayName());
    screens::ShowText(mTimeLimitText, TimeLimitText());
    if (StrategicView* map = Map())
        map->ClearMarks();
}

void MPGameInfo::OnHidden()
{
    // The pointers are borrowed from the rules' list, so none is held while the screen is hidden;
    // OnShown fetches them again.
    mObjectives.fill(nullptr);
}

void MPGameInfo::ShowObjective(int index)
{
    // An index without an objective leaves both the text and the pressed button as they were.
    if (index < 0 || index >= kObjectives || mObjectives[size_t(index)] == nullptr || mObjectiveText == nullptr)
        return;
    screens::ShowText(mObjectiveText, mObjectives[size_t(index)]->GetText());
    // Exactly the chosen button ends up pressed, including when the same one is clicked twice.
    for (int i = 0; i < kObjectives; ++i)
        if (VButton* button = mObjectiveBtns[size_t(i)])
            button->SetPressed(i == index);
}

bool MPGameInfo::HandleEvent(const ui::Event& event)
{
    if (event.mType == ui::kEventPressed && event.mSource != nullptr) {
        const int objective = IndexOf(event.mSource->GetName(), kObjectiveNames);
        if (objective >= 0) {
            ShowObjective(objective);
            return true;
        }
    }
    return MPPreGameScreen::HandleEvent(event);
}

void MPGameInfo::Draw(Surface* target)
{
    // Without this test the map's frame callback below would run for a hidden screen too.
    if (!TestAttributes(kVisible))
        return;
    MPPreGameScreen::Draw(target);
    StrategicFullScreenFrameCallback();
}

// ---- MPForcePlacement ----

const String& MPForcePlacement::GetClassName() const
{
    static const String kName("MPForcePlacement");
    return kName;
}

void MPForcePlacement::BindChildren()
{
    MPPreGameScreen::BindChildren();
    mAtoH = FindAs<VContainer>("AtoH");
    mItoP = FindAs<VContainer>("ItoP");
    mCommanderFace = Find("CommanderFace");
    // The toggles in these bars are handled by this screen's HandleEvent, so the bars let their
    // parent have events first.
    for (const char* bar : {"PlatoonBar", "AtoH", "ItoP"})
        if (auto* container = FindAs<VContainer>(bar))
            container->SetEventsToParentFirst(true);
    for (int i = 0; i < kVehicleSlots; ++i)
        mTanks[size_t(i)] = FindAs<VButton>(kPlacementTankNames[i]);
    for (int i = 0; i < kPlatoonCount; ++i) {
        // Builds the names from PlatoonToggleA for slot 0 to PlatoonToggleP for slot 15.
        const char name[] = {'P', 'l', 'a', 't', 'o', 'o', 'n', 'T', 'o', 'g', 'g', 'l', 'e', char('A' + i), '\0'};
        mToggles[size_t(i)] = FindAs<VButton>(name);
    }
    // The first vehicle and platoon start as the current ones, so that the first selection has a
    // button to release.
    mPressedVehicle = mTanks[0];
    mPressedToggle = mToggles[0];
    if (mPressedToggle != nullptr)
        mPressedToggle->SetPressed(true);
    ShowPage(true);
}

void MPForcePlacement::ShowPage(bool firstPage)
{
    if (mAtoH != nullptr)
        mAtoH->Show(firstPage);
    if (mItoP != nullptr)
        mItoP->Show(!firstPage);
}

Unit* MPForcePlacement::CurrentPlatoon() const
{
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    if (mForce == nullptr || objects == nullptr)
        return nullptr;
    // Read only: a slot past the force's list names no platoon and does not grow the list.
    const ObjectId id = mForce->GetUnitAt(mPlatoonIndex);
    return id != kNoObjectId ? objects->FindUnit(id) : nullptr;
}

int MPForcePlacement::CurrentPlatoonIndex() const
{
    // Slot 0 is the fallback: no force, no player unit, or a unit in a slot past 15.
    if (mForce == nullptr || mForce->GetPlayerUnit() == nullptr)
        return 0;
    const uint16_t slot = mForce->FindUnitSlot(mForce->GetPlayerUnitId());
    return slot < kPlatoonCount ? int(slot) : 0;
}

void MPForcePlacement::OnShown()
{
    SelectPlatoon(CurrentPlatoonIndex());
}

void MPForcePlacement::OnHidden()
{
    // The release of a steering key may not reach a hidden screen, so a turn or tilt still under
    // way is stopped here.
    if (StrategicView* map = Map()) {
        map->StopRotation();
        map->StopTilt();
    }
}

// Moves the pressed toggle, turns to the page that holds it and then fills the vehicle buttons and
// the commander's face. An index outside 0-15 changes nothing.
void MPForcePlacement::SelectPlatoon(int index)
{
    if (index < 0 || index >= kPlatoonCount)
        return;
    mPlatoonIndex = index;
    VButton* toggle = mToggles[size_t(index)];
    // The old toggle is released only when the choice really moves; choosing the same platoon
    // again still refreshes its vehicles.
    if (toggle != mPressedToggle) {
        if (mPressedToggle != nullptr)
            mPressedToggle->SetPressed(false);
        if (toggle != nullptr)
            toggle->SetPressed(true);
        mPressedToggle = toggle;
    }
    // Slots 0-7 are on the first page and 8-15 on the second: index 9, toggle J, brings up ItoP.
    ShowPage(index < 8);
    if (mForce == nullptr)
        return;
    Unit* platoon = CurrentPlatoon();
    // An empty slot clears and disables the vehicle buttons and removes the face, so nothing of
    // the platoon shown before remains.
    if (platoon == nullptr) {
        for (VButton* tank : mTanks)
            if (tank != nullptr) {
                tank->SetSurface(nullptr);
                tank->SetPressed(false);
                tank->Enable(false);
            }
        if (mCommanderFace != nullptr) {
            mCommanderFace->SetSurface(nullptr);
            mCommanderFace->Invalidate();
        }
        return;
    }
    // The vehicle slot carries over from the previous platoon. The loop below then sets every
    // button again from this platoon's vehicles.
    SelectVehicle(mVehicleSlot);
    mCommander = platoon->mCommanderIndex;
    if (mCommanderFace != nullptr) {
        mCommanderFace->SetSurface(CommanderFace(mCommander));
        mCommanderFace->Invalidate();
    }
    for (int slot = 0; slot < kVehicleSlots; ++slot) {
        auto* vehicle = dynamic_cast<Actor*>(platoon->GetVehicle(slot));
        // Icons are made on demand, the first time a vehicle without one is shown.
        if (vehicle != nullptr && vehicle->mIconTexture == nullptr)
            vehicle->UpdateIconTexture();
        if (VButton* tank = mTanks[size_t(slot)]) {
            tank->SetSurface(vehicle != nullptr ? vehicle->mIconTexture : nullptr);
            tank->SetPressed(false);
            // Tests the vehicle itself and not the cast result, so one that is no Actor has no
            // picture but can still be chosen.
            tank->Enable(platoon->GetVehicle(slot) != nullptr);
            tank->Invalidate();
        }
    }
}

void MPForcePlacement::SelectVehicle(int slot)
{
    if (slot < 0 || slot >= kVehicleSlots)
        return;
    VButton* button = mTanks[size_t(slot)];
    if (mPressedVehicle != nullptr && mPressedVehicle != button)
        mPressedVehicle->SetPressed(false);
    mPressedVehicle = button;
    // The slot is stored even when there is no platoon or button, and SelectPlatoon uses it for
    // the next platoon.
    mVehicleSlot = slot;
    const Unit* platoon = CurrentPlatoon();
    if (platoon == nullptr || button == nullptr)
        return;
    // The chosen button is released as well: mVehicleSlot and mPressedVehicle hold the choice, not
    // the button's look.
    button->SetPressed(false);
    button->Enable(platoon->GetVehicle(slot) != nullptr);
}

bool MPForcePlacement::HandleEvent(const ui::Event& event)
{
    if (event.mType == ui::kEventPressed && event.mSource != nullptr) {
        const String& name = event.mSource->GetName();
        const int tank = IndexOf(name, kPlacementTankNames);
        if (tank >= 0) {
            SelectVehicle(tank);
            return true;
        }
        // A click only asks the force to select the platoon. The toggles and vehicles change when
        // the message arrives in OnGameMessage.
        if (screens::IsPlatoonToggle(name)) {
            const int32_t index = event.mSource->GetValue();
            // The toggle's value comes from the screen file: only 0-15 names a platoon.
            if (mForce != nullptr && index >= 0 && index < kPlatoonCount)
                SendToForce(ForceSymbol::kSelectForSetup, MessageArg(uint32_t(mForce->GetUnitAt(index))), MessageArg());
            return true;
        }
        if (name == "SwitchPlatoons") {
            // Turns to the other page without changing the platoon; if AtoH is missing it always
            // asks for the first page.
            ShowPage(mAtoH == nullptr || !mAtoH->TestAttributes(kVisible));
            return true;
        }
    }
    return MPPreGameScreen::HandleEvent(event);
}

bool MPForcePlacement::Place(int x, int y)
{
    StrategicView* map = Map();
    if (mForce == nullptr || map == nullptr)
        return false;
    Vector3 world;
    // A click that gives no map position sends nothing and returns false.
    if (!map->GetPanelPositionFromClick(x, y, world))
        return false;
    MessageArg point;
    // Only x and y are sent; the height found under the click is left out.
    point.SetVector2(Vector2(world.x, world.y));
    SendToForce(ForceSymbol::kPlace, MessageArg(uint32_t(mForce->GetUnitAt(mPlatoonIndex))), point);
    return true;
}

bool MPForcePlacement::OnMouseButton(const ui::Event& event)
{
    // The pointer position is packed in mA, x in the low 16 bits and y in the high: 0x00C80140 is
    // x 320, y 200. The unsigned cast keeps a set top bit from spreading in the shift. The base
    // handles the button whether or not a platoon was placed.
    Place(int(uint32_t(event.mA) & 0xFFFF), int(uint32_t(event.mA) >> 16));
    return MPPreGameScreen::OnMouseButton(event);
}

void MPForcePlacement::OnMouseMove(const ui::Event& event)
{
    MPPreGameScreen::OnMouseMove(event);
    if (StrategicView* map = Map())
        map->SteerByPointerMove(event.mA);
}

bool MPForcePlacement::OnKeyDown(const ui::Event& event)
{
    switch (event.mA) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        // True marks the key as down; OnKeyUp passes false for the same key to end the steering.
        // Arrow keys count as handled even without a map.
        if (StrategicView* map = Map())
            map->SteerByKey(event.mA, true);
        return true;
    default: return MPPreGameScreen::OnKeyDown(event);
    }
}

bool MPForcePlacement::OnKeyUp(const ui::Event& event)
{
    switch (event.mA) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        // Must cover the same keys as OnKeyDown, or the map would never hear of the release.
        if (StrategicView* map = Map())
            map->SteerByKey(event.mA, false);
        return true;
    default: return MPPreGameScreen::OnKeyUp(event);
    }
}

void MPForcePlacement::Draw(Surface* target)
{
    if (!TestAttributes(kVisible))
        return;
    MPPreGameScreen::Draw(target);
    StrategicPanelFrameCallback(1);
}

void MPForcePlacement::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                     const MessageArg& arg2)
{
    // The index is read back from the force's player unit, so the force must have taken the
    // selection before this runs, or the old platoon is shown. A hidden screen can skip it, since
    // OnShown selects again.
    if (symbol == ForceSymbol::kSelectForSetup && TestAttributes(kVisible))
        SelectPlatoon(CurrentPlatoonIndex());
    MPPreGameScreen::OnGameMessage(kind, target, symbol, arg1, arg2);
}
