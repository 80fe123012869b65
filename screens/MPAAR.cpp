// The multiplayer after-action report.
#include "screens/MPAAR.h"

#include <string>

#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "core/Clock.h"
#include "core/FileName.h"
#include "platform/Window.h"
#include "screens/AAR.h"
#include "screens/BriefingScreen.h"
#include "screens/DialogOkPopup.h"
#include "screens/GameLinks.h"
#include "screens/GameSetupScreen.h"
#include "screens/MPChatComponent.h"
#include "screens/ScreenManager.h"
#include "screens/WidgetCalls.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/ForceStructureRecord.h"
#include "session/Objective.h"
#include "session/RulesEngine.h"
#include "ui/VButton.h"
#include "battle/RunningBattle.h"

namespace {

constexpr int kMultiplayerSetupId = ScreenManager::kMultiplayerSetup;
// The phase that the Continue button asks the arbiter for.
constexpr int32_t kPhaseSetup = 1;
constexpr int32_t kFactionUs = 1;

// The order is the platoon's row: index 0 is A and index 15 is P. ShowPlatoon picks a toggle by
// this index, so the names must not be reordered.
const char* const kToggleNames[MPAAR::kPlatoons] = {
    "PlatoonToggleA", "PlatoonToggleB", "PlatoonToggleC", "PlatoonToggleD", "PlatoonToggleE", "PlatoonToggleF",
    "PlatoonToggleG", "PlatoonToggleH", "PlatoonToggleI", "PlatoonToggleJ", "PlatoonToggleK", "PlatoonToggleL",
    "PlatoonToggleM", "PlatoonToggleN", "PlatoonToggleO", "PlatoonToggleP"};
const char* const kTankNames[MPAAR::kVehicles] = {"Tank1", "Tank2", "Tank3", "Tank4", "Tank5"};
const char* const kPlayerButtonNames[MPAAR::kPlayers] = {"SelectPlayer1Btn", "SelectPlayer2Btn", "SelectPlayer3Btn",
                                                         "SelectPlayer4Btn"};
// An objective has two buttons, one for complete and one for incomplete. ShowPlayer shows the one
// that fits and hides the other.
const char* const kCompleteNames[MPAAR::kObjectives] = {"Obj1Complete", "Obj2Complete", "Obj3Complete"};
const char* const kIncNames[MPAAR::kObjectives] = {"Obj1Inc", "Obj2Inc", "Obj3Inc"};

using screens::Press;
using screens::ShowWidget;

// Visibility and enabling change together, so a hidden button is also a disabled one. A missing
// widget is ignored.
void ShowAndEnable(VComponent* widget, bool on)
{
    if (widget == nullptr)
        return;
    widget->Show(on);
    widget->Enable(on);
}

void SetNumber(VComponent* widget, int64_t value)
{
    screens::ShowText(widget, String(std::to_string(value).c_str()));
}

void PassEventsUp(VComponent* widget)
{
    // The cast gives null for a missing widget as well as for one that is no container; both are
    // left alone.
    if (auto* container = dynamic_cast<VContainer*>(widget))
        container->SetEventsToParentFirst(true);
}

} // namespace

// ColourRow checks against kColourRows, while PlayerColour uses its result to index the
// application's table. If the two sizes differed, an accepted row could lie outside that table.
static_assert(MPAAR::kColourRows == GameApp::kForceColourSets);

// The widgets are not owned here: the pointers are cleared and nothing is deleted.
MPAAR::~MPAAR()
{
    Forget();
    mCommanderFace = nullptr;
    mTanks.fill(nullptr);
    mToggles.fill(nullptr);
    mAtoH = nullptr;
    mItoP = nullptr;
    mPressedToggle = nullptr;
    mObjComplete.fill(nullptr);
    mObjInc.fill(nullptr);
    mObjectiveText = nullptr;
    mPlayerName = nullptr;
    mPlayerNameText = nullptr;
    mPlayerButtons.fill(nullptr);
    mContinue = nullptr;
    mDisconnect = nullptr;
    mChat = nullptr;
    mFlagUs = nullptr;
    mFlagCh = nullptr;
}

const String& MPAAR::GetClassName() const
{
    static const String kName("MPAAR");
    return kName;
}

// Values outside the table fall back to row 0, so -1 and kColourRows both give 0.
int MPAAR::ColourRow(int32_t value)
{
    return value >= 0 && value < kColourRows ? int(value) : 0;
}

// The table is flat, one row of columns after another: player 2 in row 3 reads cell 2 + 3 x
// kForceColourColumns. A player outside the columns uses column 0.
uint32_t MPAAR::PlayerColour(int32_t value, int player)
{
    const int column = player >= 0 && player < GameApp::kForceColourColumns ? player : 0;
    return gGameApp.mForceColours[size_t(column + GameApp::kForceColourColumns * ColourRow(value))];
}

int MPAAR::PlayerCount(const RulesEngine& rules)
{
    const uint32_t count = rules.mMission.mForceCount;
    // The comparison is unsigned on purpose of range: a count of 0xFFFFFFFF is cut to kPlayers,
    // whereas as an int it would be negative and slip under the limit.
    return count > uint32_t(kPlayers) ? kPlayers : int(count);
}

// Finds the widgets by name for the other methods. A name that is missing, or a button name that
// belongs to another type, leaves null, so code that uses these pointers directly has to test
// them.
void MPAAR::BindChildren()
{
    mCommanderFace = screens::FindNamed(this, "CommanderFace");
    for (int i = 0; i < kVehicles; ++i)
        mTanks[size_t(i)] = dynamic_cast<VButton*>(screens::FindNamed(this, kTankNames[i]));
    for (int i = 0; i < kPlatoons; ++i)
        mToggles[size_t(i)] = dynamic_cast<VButton*>(screens::FindNamed(this, kToggleNames[i]));
    mAtoH = screens::FindNamed(this, "AtoH");
    mItoP = screens::FindNamed(this, "ItoP");
    for (int i = 0; i < kObjectives; ++i) {
        mObjComplete[size_t(i)] = dynamic_cast<VButton*>(screens::FindNamed(this, kCompleteNames[i]));
        mObjInc[size_t(i)] = dynamic_cast<VButton*>(screens::FindNamed(this, kIncNames[i]));
    }
    mObjectiveText = screens::FindNamed(this, "ObjectiveText");
    mPlayerName = screens::FindNamed(this, "PlayerName");
    mPlayerNameText = screens::FindNamed(this, "PlayerNameText");
    for (int i = 0; i < kPlayers; ++i)
        mPlayerButtons[size_t(i)] = dynamic_cast<VButton*>(screens::FindNamed(this, kPlayerButtonNames[i]));
    mContinue = dynamic_cast<VButton*>(screens::FindNamed(this, "ContinueBtn"));
    mDisconnect = dynamic_cast<VButton*>(screens::FindNamed(this, "DisconnectBtn"));
    mChat = screens::FindNamed(this, "Chat");
    mFlagUs = screens::FindNamed(this, "FlagUs");
    mFlagCh = screens::FindNamed(this, "FlagCh");
    // These containers hand their children's events to the parent first, which lets HandleEvent
    // see presses made inside them.
    for (VComponent* widget : {screens::FindNamed(this, "PlatoonBar"), mAtoH, mItoP, mChat})
        PassEventsUp(widget);
}

void MPAAR::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    BindChildren();
}

// Drops what belongs to one showing of the report and keeps the widgets. Players count from 1, so
// a shown player of 0 matches none, and the next ShowPlayer is not skipped as a repeat.
void MPAAR::Forget()
{
    mLocalForce = nullptr;
    mShownForce = nullptr;
    mRecord = nullptr;
    mObjectives.fill(nullptr);
    mShownPlayer = 0;
    mShownPlatoon = -1;
}

// ---- Show ----

void MPAAR::Show(bool on)
{
    // Read before the base call at the end changes it; both branches and the chat depend on the
    // old state.
    const bool wasVisible = TestAttributes(kVisible);
    RulesEngine* rules = GameRules();
    // The report is filled when it goes from hidden to shown. A second Show(true) leaves the
    // chosen player and platoon as they are.
    if (on && !wasVisible && rules != nullptr) {
        Forget();
        mLocalForce = rules->GetForce(rules->mLocalForce);
        screens::ShowText(screens::FindNamed(this, "MapName"),
                          GameSetupScreen::PeerText(rules->mMission.GetDisplayName()));
        // This machine's own game time, as the single-player report writes it: peers started their
        // clocks apart and may differ by a second.
        const float now = gGameApp.mBattle.mClock != nullptr ? gGameApp.mBattle.mClock->GetGameTime() : 0.0f;
        screens::ShowText(screens::FindNamed(this, "TimeText"), AAR::MissionTimeText(now - gGameApp.mMissionStartTime));
        mRecord = rules->GetForceStructureRecord();
        // An outcome other than kWon, or a missing local force, shows the lost banner and text.
        const bool won = mLocalForce != nullptr && mLocalForce->mOutcome == Force::kWon;
        ShowWidget(screens::FindNamed(this, "WonBanner"), won);
        ShowWidget(screens::FindNamed(this, "SuccessText"), won);
        ShowWidget(screens::FindNamed(this, "LostBanner"), !won);
        ShowWidget(screens::FindNamed(this, "FailureText"), !won);
        // A joined machine cannot move the game on, so it gets no Continue button. HandleEvent
        // repeats this condition when the button is pressed.
        const bool continues = rules->mGameType == RulesEngine::kSinglePlayer || rules->mIsServer != 0;
        ShowAndEnable(mContinue, continues);
        // Swapping is a toggle: a second swap would bring the first caption back. The flag records
        // that one was made, so that hiding the report undoes it once.
        if (!continues && mDisconnect != nullptr && !mCaptionsSwapped) {
            mDisconnect->SwapTexts();
            mCaptionsSwapped = true;
        }
        const int count = PlayerCount(*rules);
        for (int i = 0; i < kPlayers; ++i) {
            VButton* button = mPlayerButtons[size_t(i)];
            if (button == nullptr)
                continue;
            // Buttons count from 0 and players from 1, so button 0 stands for player 1. With two
            // players, buttons 0 and 1 are shown and the rest hidden and disabled.
            ShowAndEnable(button, i < count);
            if (i >= count)
                continue;
            const uint32_t colour = PlayerColour(rules->mColourSets[size_t(i + 1)], i + 1);
            button->SetTextColor(colour);
            button->SetHighlightColor(colour);
            button->SetText(GameSetupScreen::PeerText(rules->mMission.GetForceName(i + 1)).GetText());
        }
        // This works for the same player as last time because Forget has reset mShownPlayer.
        ShowPlayer(rules->mLocalForce);
    } else if (!on && wasVisible) {
        // A hidden report keeps no pointers to the forces, the record or the objectives of the
        // game.
        Forget();
        if (mCaptionsSwapped && mDisconnect != nullptr)
            mDisconnect->SwapTexts();
        mCaptionsSwapped = false;
    }
    ProcessContainer::Show(on);
    // The chat is told just on a real change of visibility, while the base class gets each call.
    if (mChat != nullptr && wasVisible != on)
        mChat->Show(on);
}

void MPAAR::ShowPlayer(int player)
{
    // A player outside 1 to PlayerCount, or the one already shown, changes nothing.
    const RulesEngine* rules = GameRules();
    if (rules == nullptr || player < 1 || player > PlayerCount(*rules) || player == mShownPlayer)
        return;
    mShownPlayer = player;
    for (int i = 0; i < kPlayers; ++i)
        Press(mPlayerButtons[size_t(i)], i + 1 == player);
    // A slot byte of no player (or one naming no player record) shows the no-player text.
    const int8_t machine = rules->GetSideMachine(player);
    const Player* record = machine >= 0 ? rules->GetPlayer(machine) : nullptr;
    const String name = record != nullptr ? GameSetupScreen::PeerText(record->mName) : String(kNoPlayerName);
    // The name goes to PlayerNameText when the layout has it, otherwise to PlayerName.
    screens::ShowText(mPlayerNameText != nullptr ? mPlayerNameText : mPlayerName, name);
    mShownForce = player < RulesEngine::kForceCount ? rules->GetForce(player) : nullptr;
    const bool us = mShownForce != nullptr && mShownForce->mFaction == kFactionUs;
    ShowWidget(mFlagUs, us);
    ShowWidget(mFlagCh, !us);
    if (mRecord != nullptr) {
        // Own losses are counted by force, but kills are the losses of the team's enemies, so that
        // lookup needs the team.
        const int32_t team = rules->GetForceTeam(player);
        SetNumber(screens::FindNamed(this, "NumberLostText"), mRecord->ForceLosses(mShownForce));
        SetNumber(screens::FindNamed(this, "NumberKilledText"), mRecord->EnemyLosses(team));
        SetNumber(screens::FindNamed(this, "LostTotalText"), mRecord->ForceInitial(mShownForce));
        SetNumber(screens::FindNamed(this, "KilledTotalText"), mRecord->EnemyInitial(team));
    }
    // The list may hold fewer than kObjectives entries; without this the previous player's
    // objectives would stay in the remaining slots.
    mObjectives.fill(nullptr);
    const auto& objectives = rules->GetObjectiveList(player);
    for (size_t i = 0; i < objectives.size() && i < size_t(kObjectives); ++i)
        mObjectives[i] = objectives[i];
    // Cleared first because ShowObjective(0) returns without touching the text when the player has
    // no objective.
    screens::ShowText(mObjectiveText, String(""));
    for (int i = 0; i < kObjectives; ++i) {
        const Objective* objective = mObjectives[size_t(i)];
        // An empty slot fails both tests, so both of its buttons are hidden.
        ShowWidget(mObjComplete[size_t(i)], objective != nullptr && objective->mComplete != 0);
        ShowWidget(mObjInc[size_t(i)], objective != nullptr && objective->mComplete == 0);
    }
    ShowObjective(0);
    mShownPlatoon = -1;
    // Opens on the first row the record reports as occupied for this player, or on row 0 when
    // there is no record.
    ShowPlatoon(mRecord != nullptr ? mRecord->FirstOccupiedRow(player) : 0);
}

void MPAAR::ShowObjective(int index)
{
    if (index < 0 || index >= kObjectives || mObjectives[size_t(index)] == nullptr || mObjectiveText == nullptr)
        return;
    // Shows the text and presses the button in use for this objective, complete or incomplete. The
    // other objectives' buttons are released, so one stands out.
    screens::ShowText(mObjectiveText, mObjectives[size_t(index)]->GetText());
    for (int i = 0; i < kObjectives; ++i) {
        const Objective* objective = mObjectives[size_t(i)];
        if (objective == nullptr)
            continue;
        Press(objective->mComplete != 0 ? mObjComplete[size_t(i)] : mObjInc[size_t(i)], i == index);
    }
}

Surface* MPAAR::VehiclePicture(int32_t faction, const String& vehicle)
{
    // The vehicles' pictures lie on the image search path, as on the single-player report.
    const String name = String(faction == kFactionUs ? "US-" : "China-") + vehicle + ".bmp";
    // Faction 1 with the vehicle "Tank" gives "US-Tank.bmp". A name that is not a bare file name,
    // such as one with a folder in it, gives no picture.
    return FileName::IsBareFileName(name.GetText()) ? gRenderer.GetSurface(name.GetText(), 0) : nullptr;
}

void MPAAR::ShowPlatoon(int platoon)
{
    if (platoon < 0 || platoon >= kPlatoons)
        return;
    mShownPlatoon = platoon;
    // The old toggle is released before the new one is pressed; in the other order, choosing the
    // same platoon again would leave its toggle released.
    Press(mPressedToggle, false);
    mPressedToggle = mToggles[size_t(platoon)];
    Press(mPressedToggle, true);
    ShowWidget(mAtoH, platoon < kPlatoons / 2);
    ShowWidget(mItoP, platoon >= kPlatoons / 2);
    const RulesEngine* rules = GameRules();
    const int slot = mShownPlayer;
    const int32_t faction = mShownForce != nullptr ? mShownForce->mFaction : 0;
    // The row's first cell is a commander only when it indexes the side's commanders.
    Surface* face = nullptr;
    if (mRecord != nullptr && rules != nullptr && mShownForce != nullptr) {
        const int32_t cell = mRecord->GetCell(slot, platoon);
        const SideRecord* side = rules->GetSideRecord(slot);
        // Two upper limits apply: the side's own count of profiles and the fixed kProfileCount, so
        // a count that is too large does not carry the index past the latter.
        if (side != nullptr && cell >= 0 && cell < side->mProfileCount && cell < SideRecord::kProfileCount) {
            const String& bitmap = side->mProfiles[size_t(cell)].mListText;
            if (bitmap.Length() > 0)
                face = gRenderer.GetSurface(bitmap.GetText(), 0);
        }
    }
    if (mCommanderFace != nullptr) {
        // Set even when no face was found, so the previous platoon's commander does not stay on
        // show.
        mCommanderFace->SetSurface(face);
        mCommanderFace->Invalidate();
    }
    for (int column = 0; column < kVehicles; ++column) {
        VButton* tank = mTanks[size_t(column)];
        if (tank == nullptr)
            continue;
        String vehicle("");
        Surface* picture = nullptr;
        // A column without a vehicle name keeps a null picture, which clears what the last platoon
        // left on that button.
        if (mRecord != nullptr && mRecord->GetText(vehicle, slot, platoon, column) && vehicle.Length() > 0)
            picture = VehiclePicture(faction, vehicle);
        tank->SetSurface(picture);
        tank->Invalidate();
    }
}

// ---- Input ----

bool MPAAR::HandleEvent(const ui::Event& event)
{
    VComponent* source = event.mSource;
    // The switch does not end the handling; the event still passes the checks below.
    if (DialogOkPopup::IsLostConnectionOk(event))
        screens::SwitchTo(kMultiplayerSetupId);
    if (event.mType == ui::kEventPressed && source != nullptr) {
        const String& name = source->GetName();
        const RulesEngine* rules = GameRules();
        if (source == mContinue || name == "ContinueBtn") {
            // Where the condition fails the press has no effect, but it is still taken.
            if (rules != nullptr && (rules->mGameType == RulesEngine::kSinglePlayer || rules->mIsServer != 0) &&
                gGameApp.mBattle.mArbiter != nullptr)
                gGameApp.mBattle.mArbiter->NetworkNodeRequest(kPhaseSetup);
            return true;
        }
        if (name == "DisconnectBtn") {
            screens::SwitchTo(kMultiplayerSetupId);
            return true;
        }
        for (int i = 0; i < kPlayers; ++i)
            if (source == mPlayerButtons[size_t(i)]) {
                ShowPlayer(i + 1);
                return true;
            }
        if (name == "SwitchPlatoons") {
            // Flips the visible half of the toggles without changing the shown platoon or its
            // pressed toggle. A missing first half counts as hidden.
            const bool first = mAtoH != nullptr && mAtoH->IsVisible();
            ShowWidget(mAtoH, !first);
            ShowWidget(mItoP, first);
            return true;
        }
        for (int i = 0; i < kObjectives; ++i)
            if (source == mObjComplete[size_t(i)] || source == mObjInc[size_t(i)]) {
                ShowObjective(i);
                return true;
            }
        for (int i = 0; i < kPlatoons; ++i)
            if (source == mToggles[size_t(i)]) {
                // The row comes from the toggle's own value, not from its place in the list, so
                // the layout's values must follow the rows from 0. ShowPlatoon ignores a value
                // outside them.
                ShowPlatoon(source->GetValue());
                return true;
            }
    }
    return ProcessContainer::HandleEvent(event);
}

bool MPAAR::OnChar(const ui::Event& event)
{
    // Return is taken here and does nothing; the chat's entry sends its line itself.
    if (event.mA == VK_RETURN)
        return true;
    return ProcessContainer::OnChar(event);
}

bool MPAAR::OnKeyDown(const ui::Event& event)
{
    // Escape is taken here without any effect, so the base class does not see the key.
    if (event.mA == VK_ESCAPE)
        return true;
    return ProcessContainer::OnKeyDown(event);
}
