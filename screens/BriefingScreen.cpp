// The briefing screens' shared habits: tab bar, spoken briefing and platoon bar.
#include "screens/BriefingScreen.h"

#include <cstring>
#include <string>

#include "app/GameApp.h"
#include "core/GameSettings.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "objects/ObjectManager.h"
#include "common/renderer/Texture.h"
#include "objects/Actor.h"
#include "platform/Window.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "screens/VehicleGraphics.h"
#include "screens/WidgetCalls.h"
#include "session/Campaign.h"
#include "sound/TollamerSoundManager.h"
#include "ui/VButton.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"
#include "ui/WidgetManager.h"
#include "units/Unit.h"
#include "battle/RunningBattle.h"

// ---- BriefingScreen ----

BriefingScreen::~BriefingScreen()
{
    // StopSpeech checks that the sound manager still holds the speech, so this also works when the
    // manager went first.
    StopSpeech();
}

// Gives null without a rules engine or a campaign, so callers test the result.
const Scenario* BriefingScreen::CurrentScenario()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Campaign* campaign = rules != nullptr ? rules->GetCampaign() : nullptr;
    // The scenario chosen to play, which a replay or a saved game of an earlier mission leaves behind
    // the campaign's own progress.
    return campaign != nullptr ? campaign->GetScenario(rules->mCurrentScenario) : nullptr;
}

void BriefingScreen::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    BindChildren();
}

void BriefingScreen::BindChildren()
{
    mSpokenText = dynamic_cast<VTextBtnBox*>(screens::FindNamed(this, "SpokenText"));
    mFaceUS = screens::FindNamed(this, "SpeakersFaceUS");
    mFaceChina = screens::FindNamed(this, "SpeakersFaceChina");
    // An id other than those of the brief and the force configuration counts as the placement
    // screen, here and in IsOwnTab.
    const char* ownTab = GetScreenId() == kMissionBriefId  ? "MissionBriefBtn"
                         : GetScreenId() == kForceConfigId ? "ForceConfigBtn"
                                                           : "ForcePlacementBtn";
    if (auto* tab = dynamic_cast<VButton*>(screens::FindNamed(this, ownTab)))
        tab->SetPressed(true);
}

bool BriefingScreen::IsOwnTab(const String& name) const
{
    switch (GetScreenId()) {
    case kMissionBriefId: return name == "MissionBriefBtn";
    case kForceConfigId: return name == "ForceConfigBtn";
    default: return name == "ForcePlacementBtn";
    }
}

void BriefingScreen::Show(bool on)
{
    if (!on) {
        ProcessContainer::Show(false);
        StopSpeech();
        OnHidden();
        return;
    }
    ProcessContainer::Show(true);
    VComponent* nameUS = screens::FindNamed(this, "OfficerNameUS");
    VComponent* nameChina = screens::FindNamed(this, "OfficerNameChina");
    if (nameUS != nullptr && nameChina != nullptr && mFaceUS != nullptr && mFaceChina != nullptr) {
        // Faction 1 shows the US officer; another faction, or no rules engine, shows the Chinese
        // one. If one of the four widgets is missing, none is changed.
        const bool us =
            gGameApp.mBattle.mRulesEngine != nullptr && gGameApp.mBattle.mRulesEngine->GetLocalFaction() == 1;
        nameUS->Show(us);
        mFaceUS->Show(us);
        nameChina->Show(!us);
        mFaceChina->Show(!us);
    }
    OnShown();
    if (const Scenario* scenario = CurrentScenario())
        screens::ShowText(mSpokenText, GetSpokenText(*scenario));
    if (ScreenManager* screens = gGameApp.mScreenManager.get()) {
        // The speech is queued by itself only while the manager has not marked this screen as
        // heard; later the player clicks the face to hear it. Draw does the starting.
        if (!screens->WasBriefingHeard(GetScreenId()))
            mSpeechPending = true;
        screens->SetBriefingHeard(GetScreenId(), true);
    }
}

bool BriefingScreen::HandleEvent(const ui::Event& event)
{
    // The tests below read the source's name, so an event without a source goes straight to the
    // base class.
    if (event.mSource == nullptr)
        return ProcessContainer::HandleEvent(event);
    const String& name = event.mSource->GetName();
    // A press on the tab of the screen already showing is no switch and falls through to the base
    // class.
    if (event.mType == ui::kEventPressed && !IsOwnTab(name)) {
        int target = -1;
        if (name == "MissionBriefBtn")
            target = kMissionBriefId;
        else if (name == "ForceConfigBtn")
            target = kForceConfigId;
        else if (name == "ForcePlacementBtn")
            target = kForcePlacementId;
        if (target >= 0) {
            // The pressed tab belongs to the other screen. It is released here so that this
            // screen, when shown again, has only its own tab down.
            if (auto* tab = dynamic_cast<VButton*>(event.mSource))
                tab->SetPressed(false);
            screens::SwitchTo(target);
            return ProcessContainer::HandleEvent(event);
        }
    }
    if (event.mType == ui::kEventClicked) {
        if (name == "EnterMission") {
            StopSpeech();
            // Only a request is raised; the game is not started from inside the event.
            gGameApp.mStartGameRequest = 1;
            return true;
        }
        if (name == "ReturnToMM") {
            screens::SwitchTo(ScreenManager::kMainMenu);
            return true;
        }
        if (name == "SpeakersFaceUS" || name == "SpeakersFaceChina") {
            // The face works as a switch: a playing speech stops, otherwise a start is queued for
            // the next Draw. IsSpeechAlive must be asked first, because mSpeech may point to a
            // sound that is gone.
            if (IsSpeechAlive() && mSpeech->IsPlaying())
                StopSpeech();
            else
                mSpeechPending = true;
            return true;
        }
    }
    return ProcessContainer::HandleEvent(event);
}

bool BriefingScreen::OnChar(const ui::Event& event)
{
    // Tab goes round the three screens: brief, force configuration, force placement and back to
    // the brief.
    if (event.mA == VK_TAB) {
        screens::SwitchTo(GetScreenId() == kMissionBriefId  ? kForceConfigId
                          : GetScreenId() == kForceConfigId ? kForcePlacementId
                                                            : kMissionBriefId);
        return true;
    }
    if (event.mA == VK_ESCAPE) {
        screens::SwitchTo(ScreenManager::kMainMenu);
        return true;
    }
    return false;
}

void BriefingScreen::Draw(Surface* target)
{
    // The screen is drawn before a queued speech starts, and a hidden screen starts none.
    ProcessContainer::Draw(target);
    if (TestAttributes(kVisible))
        StartPendingSpeech();
}

// mSpeech is a plain pointer to a sound the manager holds and may drop. It counts as alive only if
// the manager is the one that played it and a streaming slot still holds the same address. The
// pointer is only compared here, not followed.
bool BriefingScreen::IsSpeechAlive() const
{
    const SoundManager* sounds = gGameApp.mSoundManager.get();
    if (mSpeech == nullptr || sounds == nullptr || sounds != mSpeechOwner)
        return false;
    for (const StreamingSound* slot : sounds->mStreamingSlots)
        if (slot == mSpeech)
            return true;
    return false;
}

void BriefingScreen::StopSpeech()
{
    if (IsSpeechAlive())
        gGameApp.mSoundManager->StopSound(mSpeech);
    // Cleared also when the speech had already ended, so no old address is left behind.
    mSpeech = nullptr;
    mSpeechOwner = nullptr;
}

void BriefingScreen::StartPendingSpeech()
{
    if (!mSpeechPending)
        return;
    // Cleared before anything can fail: a missing scenario or a refused name would otherwise be
    // tried again at every Draw.
    mSpeechPending = false;
    const Scenario* scenario = CurrentScenario();
    SoundManager* sounds = gGameApp.mSoundManager.get();
    if (scenario == nullptr || sounds == nullptr) {
        mSpeech = nullptr;
        mSpeechOwner = nullptr;
        return;
    }
    // The name comes from the scenario list: a bare file name in the speech folder only.
    const String speech = GetSpeechName(*scenario);
    if (!FileName::IsBareFileName(speech.GetText())) {
        gDebugLog << "BriefingScreen: refused speech file name \"" << LogEscaped(speech) << "\"" << '\n';
        gDebugLog.Flush();
        mSpeech = nullptr;
        mSpeechOwner = nullptr;
        return;
    }
    // A speech named "brief.wav" is played as "English\brief.wav".
    const String name = String("English\\") + speech;
    mSpeech = sounds->Play(name.GetText(), 0, false, true, false);
    // The owner is remembered with the sound, so IsSpeechAlive can tell when the manager has been
    // replaced.
    mSpeechOwner = mSpeech != nullptr ? sounds : nullptr;
    if (mSpeech != nullptr) {
        // Without settings the volume counts as 100. The speech gets a fixed share of the
        // interface volume.
        const float volume = gGameApp.mSettings != nullptr ? float(gGameApp.mSettings->mUISoundVolume) : 100.0f;
        sounds->StartSound(mSpeech, volume * kSpeechVolumeShare, false);
    }
}

// ---- PlatoonBarScreen ----

void PlatoonBarScreen::BindChildren()
{
    BriefingScreen::BindChildren();
    mPlatoonBar = dynamic_cast<VContainer*>(screens::FindNamed(this, "PlatoonBar"));
    mGroupAtoH = dynamic_cast<VContainer*>(screens::FindNamed(this, "AtoH"));
    mGroupItoP = dynamic_cast<VContainer*>(screens::FindNamed(this, "ItoP"));
    mCommanderFace = screens::FindNamed(this, "CommanderFace");
    // Slots count from 0 and names from 1: slot 0 is "Tank1".
    for (int i = 0; i < kVehicleSlots; ++i) {
        const String name = String("Tank") + String(std::to_string(i + 1).c_str());
        mTanks[size_t(i)] = dynamic_cast<VButton*>(screens::FindNamed(this, name.GetText()));
    }
    // The bars pass their events to this screen first, since HandleEvent here deals with the
    // toggles and the tank buttons.
    for (VContainer* bar : {mPlatoonBar, mGroupAtoH, mGroupItoP})
        if (bar != nullptr)
            bar->SetEventsToParentFirst(true);
    mPressedToggle = dynamic_cast<VButton*>(screens::FindNamed(mGroupAtoH, "PlatoonToggleA"));
    if (mPressedToggle != nullptr)
        mPressedToggle->SetPressed(true);
    ShowPlatoonGroup(true);
}

// A slot outside the range gives null, so callers need no check of their own before asking.
VButton* PlatoonBarScreen::TankButton(int slot) const
{
    return slot >= 0 && slot < kVehicleSlots ? mTanks[size_t(slot)] : nullptr;
}

// The platoon is kept by id and looked up at each call, so no pointer to a unit is held between
// calls.
Unit* PlatoonBarScreen::GetSelectedUnit() const
{
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    return objects != nullptr && mUnitId != kNoObjectId ? objects->FindUnit(mUnitId) : nullptr;
}

void PlatoonBarScreen::ShowPlatoonGroup(bool firstGroup)
{
    if (mGroupAtoH != nullptr)
        mGroupAtoH->Show(firstGroup);
    if (mGroupItoP != nullptr)
        mGroupItoP->Show(!firstGroup);
}

void PlatoonBarScreen::OnShown()
{
    // Fetched again at each showing, because the battle may have changed since. Selecting the same
    // index again then refreshes the view.
    mForce = screens::LocalForce();
    SelectPlatoon(mPlatoonIndex);
    // The group that was visible stays so; without a first group this asks for the first.
    ShowPlatoonGroup(mGroupAtoH == nullptr || mGroupAtoH->TestAttributes(kVisible));
}

// Sets only the index, the visible group and the toggles; the platoon itself is selected by
// OnShown at the next showing. The after-action report calls this between missions.
void PlatoonBarScreen::Reset()
{
    mPlatoonIndex = 0;
    ShowPlatoonGroup(true);
    // Releasing comes before pressing: when the old toggle is the A toggle itself, it must end up
    // pressed.
    if (mPressedToggle != nullptr)
        mPressedToggle->SetPressed(false);
    mPressedToggle = dynamic_cast<VButton*>(screens::FindNamed(mGroupAtoH, "PlatoonToggleA"));
    if (mPressedToggle != nullptr)
        mPressedToggle->SetPressed(true);
}

GameObject* PlatoonBarScreen::GetPlatoonVehicle(int slot) const
{
    const Unit* platoon = GetSelectedUnit();
    if (platoon == nullptr || slot < 0)
        return nullptr;
    if (GameObject* vehicle = platoon->GetVehicle(slot))
        return vehicle;
    // Before the battle starts a platoon's vehicles are only the names of their templates: the
    // template stands for the vehicle (its type, resources and picture).
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    const auto index = size_t(slot);
    // The slot may lie past the pending names, for a platoon with fewer vehicles than the screen
    // has buttons.
    if (objects == nullptr || index >= platoon->mPendingTemplates.size())
        return nullptr;
    return objects->FindTemplate(platoon->mPendingTemplates[index]);
}

bool PlatoonBarScreen::ShowVehicleIcon(int slot)
{
    GameObject* vehicle = GetPlatoonVehicle(slot);
    VButton* button = TankButton(slot);
    auto* actor = dynamic_cast<Actor*>(vehicle);
    // The icon is made only when first needed, as the actor keeps it.
    if (actor != nullptr && actor->mIconTexture == nullptr)
        actor->UpdateIconTexture();
    if (button != nullptr) {
        // A slot without an actor gets a null picture, which removes the icon of the platoon shown
        // before.
        button->SetSurface(actor != nullptr ? actor->mIconTexture : nullptr);
        button->Invalidate();
    }
    // Tells whether the slot has a vehicle or template at all, even if it has no icon or button.
    return vehicle != nullptr;
}

void PlatoonBarScreen::SelectPlatoon(int index)
{
    // An index out of range leaves the selection as it is, while a valid index without a platoon
    // empties the view.
    if (index < 0 || index >= kPlatoonCount)
        return;
    // Kept even when no platoon is found, so OnShown tries the same place again later.
    mPlatoonIndex = index;
    mForce = screens::LocalForce();
    // Read only: a slot past the force's list names no platoon and does not grow the list.
    const ObjectId id = mForce != nullptr ? mForce->GetUnitAt(index) : kNoObjectId;
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    Unit* platoon = objects != nullptr && id != kNoObjectId ? objects->FindUnit(id) : nullptr;
    if (platoon == nullptr) {
        mUnitId = kNoObjectId;
        ShowEmptyPlatoon();
        return;
    }
    mUnitId = platoon->mId;
    mCommanderIndex = platoon->mCommanderIndex;
    ShowPlatoon(*platoon);
}

bool PlatoonBarScreen::HandleEvent(const ui::Event& event)
{
    if (event.mSource == nullptr)
        return BriefingScreen::HandleEvent(event);
    const String& name = event.mSource->GetName();
    const char* text = name.GetText() != nullptr ? name.GetText() : "";
    // The names are compared by bytes, so PlatoonToggleA to PlatoonToggleP all match; each
    // toggle's value gives the platoon index.
    if (event.mType == ui::kEventPressed && std::strcmp(text, "PlatoonToggleA") >= 0 &&
        std::strcmp(text, "PlatoonToggleP") <= 0) {
        auto* toggle = dynamic_cast<VButton*>(event.mSource);
        if (mPressedToggle != nullptr && mPressedToggle != toggle)
            mPressedToggle->SetPressed(false);
        mPressedToggle = toggle;
        const int32_t value = event.mSource->GetValue();
        // Pressing the toggle of the current platoon does nothing more unless ReselectsSamePlatoon
        // asks for a fresh selection.
        if (ReselectsSamePlatoon() || value != mPlatoonIndex)
            SelectPlatoon(value);
        return BriefingScreen::HandleEvent(event);
    }
    if (event.mType == ui::kEventClicked && name == "SwitchPlatoons") {
        // Shows the first group when it is hidden or missing, and otherwise the second.
        ShowPlatoonGroup(mGroupAtoH == nullptr || !mGroupAtoH->TestAttributes(kVisible));
        return true;
    }
    if (event.mType == ui::kEventPressed) {
        for (int slot = 0; slot < kVehicleSlots; ++slot) {
            if (mTanks[size_t(slot)] == nullptr || event.mSource != mTanks[size_t(slot)])
                continue;
            // Only one tank button stays down: the one pressed before is released unless it is the
            // same.
            if (mPressedVehicle != nullptr && mPressedVehicle != mTanks[size_t(slot)])
                mPressedVehicle->SetPressed(false);
            mPressedVehicle = mTanks[size_t(slot)];
            SelectVehicle(slot);
            return true;
        }
    }
    return BriefingScreen::HandleEvent(event);
}

bool PlatoonBarScreen::ParseProperty(const char* line, int index, int extra)
{
    // The base class sees the line first. Only a line it does not take is tried as a vehicle
    // graphics name for mGraphicsNames.
    return BriefingScreen::ParseProperty(line, index, extra) ||
           screens::ParseVehicleGraphics(line, mGraphicsNames.data(), kGraphicsNames);
}
