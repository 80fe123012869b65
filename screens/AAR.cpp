// The single-player after-action report.
#include "screens/AAR.h"

#include <cmath>
#include <cstring>
#include <string>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/InputHandler.h"
#include "common/renderer/Renderer.h"
#include "core/Clock.h"
#include "core/FileName.h"
#include "platform/Files.h"
#include "platform/Window.h"
#include "screens/BriefingScreen.h"
#include "screens/EnterBriefing.h"
#include "screens/GameLinks.h"
#include "screens/LoadProgress.h"
#include "screens/ScreenManager.h"
#include "screens/SinglePlayerSetup.h"
#include "screens/UIManager.h"
#include "screens/WidgetCalls.h"
#include "session/Campaign.h"
#include "session/ForceStructureRecord.h"
#include "session/RulesEngine.h"
#include "ui/VButton.h"
#include "ui/VTextBtnBox.h"
#include "objects/CommanderProfiles.h"

namespace {

// Seconds beyond which the hours would not fit the text (over a hundred thousand years).
constexpr double kLongestTime = 4.0e12;

using screens::EnableWidget;
using screens::ShowWidget;

void ShowNumber(VComponent* widget, int32_t value)
{
    screens::ShowText(widget, String(std::to_string(value).c_str()));
}

// A picture by a name from the data: only a bare file name is looked up.
Surface* Picture(const String& name)
{
    return FileName::IsBareFileName(name.GetText()) ? gRenderer.GetSurface(name.GetText(), 0) : nullptr;
}

// A missing widget is passed over, since a layout need not hold every child. A null picture is
// still handed to the widget: that is how callers clear a slot.
void SetPicture(VComponent* widget, Surface* picture)
{
    if (widget != nullptr) {
        widget->SetSurface(picture);
        widget->Invalidate();
    }
}

} // namespace

const String& AAR::GetClassName() const
{
    static const String kName("AAR");
    return kName;
}

void AAR::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    BindChildren();
}

void AAR::BindChildren()
{
    // A child that is missing or of another type ends up null here, so code that calls through
    // these pointers tests them first.
    auto find = [this](const char* name) { return screens::FindNamed(this, name); };
    mAtoHLost = dynamic_cast<VContainer*>(find("AtoHLost"));
    mItoPLost = dynamic_cast<VContainer*>(find("ItoPLost"));
    mAtoHKilled = dynamic_cast<VContainer*>(find("AtoHKilled"));
    mItoPKilled = dynamic_cast<VContainer*>(find("ItoPKilled"));
    // The toggles' presses reach this screen through their groups.
    for (VContainer* group : {mAtoHLost, mItoPLost, mAtoHKilled, mItoPKilled})
        if (group != nullptr)
            group->SetEventsToParentFirst(true);
    // The two A toggles start pressed and are remembered, because HandleEvent releases the
    // remembered toggle when another of the same view is pressed.
    mPressedLost = dynamic_cast<VButton*>(find("PlatoonToggleLostA"));
    mPressedKilled = dynamic_cast<VButton*>(find("PlatoonToggleKilledA"));
    for (VButton* toggle : {mPressedLost, mPressedKilled})
        if (toggle != nullptr)
            toggle->SetPressed(true);
    mCommanderLost = find("CommanderLost");
    mCommanderKilled = find("CommanderKilled");
    // Widget names count from 1 and the arrays from 0: index 0 binds TankLost1 and index 4 binds
    // TankLost5.
    for (int i = 0; i < kVehicleSlots; ++i) {
        mTanksLost[size_t(i)] = find(("TankLost" + std::to_string(i + 1)).c_str());
        mTanksKilled[size_t(i)] = find(("TankKilled" + std::to_string(i + 1)).c_str());
    }
    // This button serves as a store of words: ShowObjectives takes its first text for a completed
    // objective and its second text for one that is not.
    mCompletedWords = dynamic_cast<VButton*>(find("ComIncTextBtn"));
    for (int i = 0; i < kObjectiveCount; ++i)
        mObjectiveButtons[size_t(i)] = dynamic_cast<VButton*>(find(("ObjBtn" + std::to_string(i + 1)).c_str()));
    mObjectiveText = dynamic_cast<VTextBtnBox*>(find("ObjectiveText"));
}

String AAR::MissionTimeText(float seconds)
{
    // Casting a non-finite or far too large float to an integer is undefined, so such values leave
    // here, before the cast. Zero reads "00:00:00" as well.
    if (!std::isfinite(seconds) || seconds <= 0.0f || double(seconds) >= kLongestTime)
        return String("00:00:00");
    // The cast drops the fraction: 59.9 seconds count as 59.
    return screens::HoursText(static_cast<int64_t>(seconds));
}

// ---- Show ----

void AAR::Show(bool on)
{
    if (!on) {
        ProcessContainer::Show(false);
        return;
    }
    // Must come before ShowResult below, which may note a new failure for this showing.
    mNotSaved.clear();
    // Only the groups already visible are shown again, so the half of each platoon bar that is
    // switched away stays hidden.
    for (VContainer* group : {mAtoHLost, mItoPLost, mAtoHKilled, mItoPKilled})
        if (group != nullptr && group->TestAttributes(kVisible))
            group->Show(true);
    // The mission time is the game clock now less its value at the mission's start: 3825 less 100
    // gives 3725, shown as "01:02:05".
    const float now = gGameApp.mBattle.mClock != nullptr ? gGameApp.mBattle.mClock->GetGameTime() : 0.0f;
    screens::ShowText(screens::FindNamed(this, "TimeText"), MissionTimeText(now - gGameApp.mMissionStartTime));
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    // The mission's own display name is the fallback; a campaign scenario, when there is one,
    // replaces it with its first text.
    String map = rules != nullptr ? rules->mMission.GetDisplayName() : String("");
    if (const Scenario* scenario = BriefingScreen::CurrentScenario())
        map = scenario->mTexts[0];
    screens::ShowText(screens::FindNamed(this, "MapName"), map);
    // For faction 2, FlagUs takes the height of FlagBottom and FlagCh that of FlagTop. The heights
    // are read from the two marker widgets and not swapped between the flags, so a second showing
    // leaves them in the same places.
    if (rules != nullptr && rules->GetLocalFaction() == 2) {
        VComponent* top = screens::FindNamed(this, "FlagTop");
        VComponent* bottom = screens::FindNamed(this, "FlagBottom");
        if (VComponent* us = screens::FindNamed(this, "FlagUs"); us != nullptr && bottom != nullptr)
            us->SetPosition(us->GetX(), bottom->GetY());
        if (VComponent* china = screens::FindNamed(this, "FlagCh"); china != nullptr && top != nullptr)
            china->SetPosition(china->GetX(), top->GetY());
    }
    ShowResult();
    ShowObjectives();
    ShowStatistics();
    // The two briefing screens with a platoon bar go back to their first platoon, so the next
    // briefing does not open on a choice made for this mission.
    if (ScreenManager* screens = gGameApp.mScreenManager.get())
        for (int id : {ScreenManager::kForcePlacement, ScreenManager::kForceConfig})
            if (auto* bar = dynamic_cast<PlatoonBarScreen*>(screens->GetScreen(id)))
                bar->Reset();
    // Made visible last, once the widgets hold this mission's results.
    ProcessContainer::Show(true);
}

// Works in two steps: the outcome sets mWon, opens or closes the ways on and hides the other
// outcome's banner and text; then a win that counts advances the campaign. Replay and Next later
// act on the mWon left here.
void AAR::ShowResult()
{
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    Campaign* campaign = rules != nullptr ? rules->GetCampaign() : nullptr;
    VComponent* next = screens::FindNamed(this, "NextBtn");
    VComponent* replay = screens::FindNamed(this, "ReplayBtn");
    // Each report decides afresh.
    EnableWidget(next, true);
    EnableWidget(replay, true);
    mLastMission = false;
    const int32_t result = rules != nullptr ? rules->GetForceOutcome(rules->mLocalForce) : 0;
    if (result == Force::kWon) {
        mWon = true;
        ShowWidget(screens::FindNamed(this, "LostBanner"), false);
        ShowWidget(screens::FindNamed(this, "FailureText"), false);
        if (campaign != nullptr) {
            // The campaign was reached through the rules engine, so a campaign that is not null
            // means rules is not null either. The tests below rely on this.
            const int32_t current = campaign->GetCurrentScenario();
            if (current != rules->mCurrentScenario)
                EnableWidget(next, false);
            // Scenarios count from 0: in a campaign of 8 the last one is 7. Nothing follows it, so
            // Next is closed and the advance at the end is skipped.
            if (current == campaign->GetScenarioCount() - 1) {
                mLastMission = true;
                EnableWidget(next, false);
            }
        } else {
            // Outside a campaign both buttons are disabled, which leaves the return to the main
            // menu.
            EnableWidget(next, false);
            EnableWidget(replay, false);
        }
    } else if (result == Force::kLost) {
        mWon = false;
        if (campaign != nullptr) {
            // Replay sets mReplay after a win, so losing a replay still leaves Next open. A loss
            // without that flag leaves only another try or the menu.
            if (campaign->mReplay == 0)
                EnableWidget(next, false);
        } else {
            EnableWidget(next, false);
            EnableWidget(replay, false);
        }
        ShowWidget(screens::FindNamed(this, "WonBanner"), false);
        ShowWidget(screens::FindNamed(this, "SuccessText"), false);
    }
    // A win counts once. A replay is left out because its mission was won before, the last
    // scenario because none follows it, and the final test turns away a mission other than the one
    // the campaign stands at.
    if (mWon && !mLastMission && campaign != nullptr && campaign->mReplay == 0 &&
        rules->mCurrentScenario == campaign->GetCurrentScenario()) {
        // The win stays in this run's campaign: Next goes on from it; the player hears that the
        // disk does not hold it.
        Campaign::SaveFailure failure;
        if (!campaign->AdvanceScenario(&failure))
            NoteNotSaved(failure);
    }
}

std::string AAR::NotSavedText(const char* path, const std::string& reason)
{
    return std::string("The campaign's progress could not be saved: ") + path + " could not be written (" + reason +
           ").";
}

void AAR::NoteNotSaved(const Campaign::SaveFailure& failure)
{
    // The path is kept beside the sentence because the pop-up, which opens later, takes both. A
    // second failure before then replaces the first.
    mNotSavedPath = platform::HostPath(failure.path);
    mNotSaved = NotSavedText(mNotSavedPath.c_str(), platform::WriteFailureReason(failure.error));
}

void AAR::TellNotSaved()
{
    if (mNotSaved.empty())
        return;
    // A notice, not a question: no answer waits on it.
    if (gGameApp.mInputHandler != nullptr)
        gGameApp.mInputHandler->mPendingAction = 0;
    if (UIManager* ui = screens::Manager())
        ui->ShowMessage(true, mNotSaved.c_str(), UIManager::kModeSingleOk, mNotSavedPath.c_str());
    // Cleared even when there was no UI manager to show the words, so Tick does not try again on
    // every call.
    mNotSaved.clear();
}

// Runs on every tick but costs little: TellNotSaved returns at once while no words are kept, and
// empties them after telling.
void AAR::Tick(float dt)
{
    ProcessContainer::Tick(dt);
    // The report comes up while the battle is still being left: its pop-up waits for the shell.
    if (TestAttributes(kVisible) && gGameApp.GetState() == GameApp::kStateShell)
        TellNotSaved();
}

void AAR::ShowObjectives()
{
    // All slots are emptied first, because a mission may have fewer objectives than the last one
    // and the old texts would stay.
    for (int i = 0; i < kObjectiveCount; ++i) {
        mObjectives[size_t(i)] = "";
        mCompleted[size_t(i)] = false;
    }
    if (const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get()) {
        const std::vector<Objective*>& list = rules->GetObjectiveList(rules->mLocalForce);
        // Objectives past the third are left out, and a null entry leaves its slot empty. Texts
        // and states are copied, so ShowObjective needs no rules engine.
        for (size_t i = 0; i < list.size() && i < size_t(kObjectiveCount); ++i)
            if (list[i] != nullptr) {
                mObjectives[i] = list[i]->GetText();
                mCompleted[i] = list[i]->IsComplete();
            }
    }
    screens::ShowText(mObjectiveText, mObjectives[0]);
    // Enabling all the buttons undoes what an earlier report disabled; the next loop then disables
    // those without an objective.
    for (int i = 0; i < kObjectiveCount; ++i)
        if (VButton* button = mObjectiveButtons[size_t(i)]) {
            button->Enable(true);
            button->SetPressed(i == 0);
        }
    for (int i = 0; i < kObjectiveCount; ++i) {
        VButton* button = mObjectiveButtons[size_t(i)];
        if (button == nullptr)
            continue;
        // An empty text marks a slot without an objective. Its button is released too, which
        // matters for the first one, pressed just above.
        if (mObjectives[size_t(i)].Length() == 0) {
            button->SetPressed(false);
            button->Enable(false);
        } else if (mCompletedWords != nullptr) {
            const std::string caption(button->GetText().GetText() != nullptr ? button->GetText().GetText() : "");
            // The caption keeps its first three characters and gets the word after them, so a new
            // report replaces the old word and does not add to it: "1. Incomplete" with the word
            // "Completed" becomes "1. Completed".
            const String& word = mCompleted[size_t(i)] ? mCompletedWords->GetText() : mCompletedWords->GetText2();
            button->SetText((caption.substr(0, 3) + (word.GetText() != nullptr ? word.GetText() : "")).c_str());
        }
    }
}

// The index is used unchecked and must be 0 to 2; HandleEvent passes its loop counter. The chosen
// button is left as it is and the other enabled ones are released, so one stays down.
void AAR::ShowObjective(int i)
{
    screens::ShowText(mObjectiveText, mObjectives[size_t(i)]);
    for (int other = 0; other < kObjectiveCount; ++other) {
        VButton* button = mObjectiveButtons[size_t(other)];
        if (other != i && button != nullptr && button->TestAttributes(kEnabled))
            button->SetPressed(false);
    }
}

void AAR::ShowStatistics()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    // Borrowed from the rules engine, not owned, and fetched again at each showing.
    mRecord = rules != nullptr ? rules->GetForceStructureRecord() : nullptr;
    mLocalSlot = -1;
    mEnemySlot = -1;
    const Force* local = rules != nullptr ? rules->GetForce(rules->mLocalForce) : nullptr;
    if (local != nullptr)
        mLocalSlot = rules->mLocalForce;
    const int32_t localFaction = rules != nullptr ? rules->GetLocalFaction() : 0;
    // The first force with a nonzero faction other than the local one is the enemy, and the search
    // stops there. With factions 1 and 2 in slots 0 and 1 and a local faction of 1, the enemy slot
    // is 1.
    for (int slot = 0; rules != nullptr && slot < RulesEngine::kForceCount && mEnemySlot < 0; ++slot)
        if (const Force* force = rules->GetForce(slot);
            force != nullptr && force->mFaction != 0 && force->mFaction != localFaction)
            mEnemySlot = slot;
    // ShowPlatoon tests mRecord too, so these calls clear both views whatever platoon they name.
    if (mRecord == nullptr) {
        ShowLostPlatoon(0);
        ShowKilledPlatoon(0);
        return;
    }
    // Each view opens on the side's first occupied row. A record can only come from a rules
    // engine, so rules is not null from here on.
    ShowLostPlatoon(mLocalSlot >= 0 ? mRecord->FirstOccupiedRow(mLocalSlot) : 0);
    ShowKilledPlatoon(mEnemySlot >= 0 ? mRecord->FirstOccupiedRow(mEnemySlot) : 0);
    // A side without a force counts nothing.
    const int32_t team = rules->GetLocalTeam();
    ShowNumber(screens::FindNamed(this, "NumberLostText"), local != nullptr ? mRecord->ForceLosses(local) : 0);
    ShowNumber(screens::FindNamed(this, "LostTotalText"), local != nullptr ? mRecord->ForceInitial(local) : 0);
    // Own numbers are asked for by force, but the enemy's by the local team; the enemy slot only
    // tells whether there is an enemy to count.
    ShowNumber(screens::FindNamed(this, "NumberKilledText"), mEnemySlot >= 0 ? mRecord->EnemyLosses(team) : 0);
    ShowNumber(screens::FindNamed(this, "KilledTotalText"), mEnemySlot >= 0 ? mRecord->EnemyInitial(team) : 0);
}

// ---- Platoon views ----

void AAR::ShowPlatoon(int slot, int platoon, int faction, bool local)
{
    // The local side fills the Lost widgets and the enemy the Killed ones. Only the local view has
    // a killed text, so that pointer is null for the enemy.
    VComponent* face = local ? mCommanderLost : mCommanderKilled;
    std::array<VComponent*, kVehicleSlots>& tanks = local ? mTanksLost : mTanksKilled;
    VComponent* killedText = local ? screens::FindNamed(this, "CommanderKIAText") : nullptr;
    // Slot and platoon index the record below, so both ranges are checked here for all callers. A
    // slot of -1 (no such force) or a platoon of 16 clears the view.
    const bool known = mRecord != nullptr && slot >= 0 && slot < ForceStructureRecord::kSlots && platoon >= 0 &&
                       platoon < kPlatoonCount;
    if (!known) {
        SetPicture(face, nullptr);
        for (VComponent* tank : tanks)
            SetPicture(tank, nullptr);
        ShowWidget(killedText, false);
        return;
    }
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (local) {
        SideRecord* side = rules != nullptr ? rules->GetSideRecord(rules->mLocalForce) : nullptr;
        if (side != nullptr) {
            // The record's cell for this row says which of the side's commander profiles to show.
            const CommanderProfile& profile = CommanderProfiles::GetProfile(*side, mRecord->GetCell(slot, platoon));
            SetPicture(face, Picture(profile.mListText));
            // The profile with index 0 does not get the killed text, even when it is marked lost.
            ShowWidget(killedText, profile.mIndex != 0 && profile.mLost);
        } else {
            SetPicture(face, nullptr);
            ShowWidget(killedText, false);
        }
    } else {
        // No profile is read for an enemy commander: one portrait for the faction serves all its
        // platoons.
        SetPicture(face, Picture(String(faction == 2 ? "chinaguy22.bmp" : "usguy22.BMP")));
    }
    const char* prefix = faction == 1 ? "US-" : "China-";
    for (int column = 0; column < kVehicleSlots; ++column) {
        String cell("");
        Surface* picture = nullptr;
        // The file name is the prefix, the cell's text and the extension: for faction 1 a cell
        // "Tank" gives "US-Tank.bmp". A column without text keeps the null picture, which wipes
        // the vehicle of the platoon shown before.
        if (mRecord->GetText(cell, slot, platoon, column) && cell.Length() > 0)
            picture = Picture(String(prefix) + cell + ".bmp");
        SetPicture(tanks[size_t(column)], picture);
    }
}

void AAR::ShowLostPlatoon(int platoon)
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    // The slot is the one ShowStatistics found; -1 makes ShowPlatoon clear the view.
    ShowPlatoon(mLocalSlot, platoon, rules != nullptr ? rules->GetLocalFaction() : 0, true);
}

void AAR::ShowKilledPlatoon(int platoon)
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Force* enemy = rules != nullptr ? rules->GetForce(mEnemySlot) : nullptr;
    ShowPlatoon(mEnemySlot, platoon, enemy != nullptr ? enemy->mFaction : 0, false);
}

// ---- The way on ----

void AAR::MarkCommanders(bool revive) const
{
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    Campaign* campaign = rules != nullptr ? rules->GetCampaign() : nullptr;
    SideRecord* side = rules != nullptr ? rules->GetSideRecord(rules->mLocalForce) : nullptr;
    if (campaign == nullptr || side == nullptr)
        return;
    const int32_t current = rules->mCurrentScenario;
    for (int i = 0; i < Campaign::kCommanderCount; ++i) {
        // The method is const for the report only: these two references reach into the campaign
        // and the side's record, and both are written.
        int32_t& status = campaign->mCommanderStatus[size_t(i)];
        CommanderProfile& profile = CommanderProfiles::GetProfile(*side, i);
        // A status holds the scenario in which the commander was lost. With scenario 3 current, a
        // status of 2 marks him lost; a status of 3 does not, and reviving resets it. The test
        // needs kNotLost to be no lower than any scenario index, or living commanders would be
        // marked.
        profile.mLost = status < current;
        if (revive && status == current)
            status = Campaign::kNotLost;
    }
}

void AAR::StartLoading()
{
    if (gGameApp.mDisplay != nullptr) {
        gGameApp.mDisplay->mShellRedraw = 0;
        gGameApp.mDisplay->mMissionReady = 0;
    }
    screens::SwitchTo(ScreenManager::kEnterBriefing);
}

void AAR::ShowLoadedBrief()
{
    if (gGameApp.mDisplay != nullptr) {
        gGameApp.mDisplay->mShellRedraw = 1;
        gGameApp.mDisplay->mMissionReady = 1;
    }
    screens::SwitchTo(ScreenManager::kMissionBrief);
}

void AAR::BackToCampaign()
{
    if (gGameApp.mDisplay != nullptr)
        gGameApp.mDisplay->mShellRedraw = 1;
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Campaign* campaign = rules != nullptr ? rules->GetCampaign() : nullptr;
    // Copied before the screen changes, for use once the set-up screen is up.
    const String name = campaign != nullptr ? campaign->GetName() : String("");
    screens::SwitchTo(SinglePlayerSetup::kScreenId);
    if (ScreenManager* screens = gGameApp.mScreenManager.get())
        if (auto* setup = dynamic_cast<SinglePlayerSetup*>(screens->GetScreen(SinglePlayerSetup::kScreenId)))
            setup->ShowCampaignNamed(name);
    // Only a mission that did not load brings the player back here.
    EnterBriefing::SayMissionNotStarted();
}

// Settles the campaign's flags and commanders first, then puts up the loading screen, unloads the
// old mission and loads again. The chosen scenario is not touched, so the same mission comes back.
void AAR::Replay()
{
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (rules == nullptr)
        return;
    if (Campaign* campaign = rules->GetCampaign()) {
        // Only a won mission becomes a replay, whose win must not advance the campaign again.
        // After a loss the flag keeps its value, so a first win on the next try still counts.
        if (mWon) {
            campaign->mReplay = 1;
            Campaign::SaveFailure failure;
            // With saving suppressed the write is skipped, and that is not noted as a failure.
            if (rules->mSaveSuppress == 0 && !campaign->SaveCampaignStatus(&failure))
                NoteNotSaved(failure);
        }
        MarkCommanders(true);
    }
    StartLoading();
    if (gGameApp.mLoadProgress != nullptr)
        gGameApp.mLoadProgress->mStepsDone += 1.0f;
    EnterBriefing::AdvanceAndDraw();
    gGameApp.UnloadMission();
    // The old mission is already unloaded here, so a failed load cannot go back to this report and
    // leads to the set-up screen.
    if (!EnterBriefing::LoadCampaignMission()) {
        BackToCampaign();
        return;
    }
    EnterBriefing::AdvanceAndDraw();
    ShowLoadedBrief();
    // Said over the brief, once the mission it replays has loaded.
    TellNotSaved();
}

void AAR::Next()
{
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (rules == nullptr)
        return;
    rules->mSaveSuppress = 0;
    // A first choice, which holds when there is no campaign; otherwise the campaign's own current
    // scenario replaces it below.
    rules->SelectScenario(rules->mCurrentScenario + 1);
    StartLoading();
    EnterBriefing::AdvanceAndDraw();
    if (Campaign* campaign = rules->GetCampaign()) {
        // A lost attempt's changes to the progress are dropped.
        if (!mWon)
            campaign->ReadCampaignStatus();
        // ShowResult does not advance the campaign while this flag is set. Clearing it after the
        // read above makes it 0 whatever the read brought back.
        campaign->mReplay = 0;
        // The campaign's progress decides, not the mission just played: if that was scenario 2
        // while the campaign stands at 5, the choice goes from 3 to 5.
        rules->SelectScenario(campaign->GetCurrentScenario());
    }
    EnterBriefing::AdvanceAndDraw();
    gGameApp.UnloadMission();
    if (!EnterBriefing::LoadCampaignMission()) {
        BackToCampaign();
        return;
    }
    EnterBriefing::AdvanceAndDraw();
    // Here the losses stand. A commander lost in scenario 2 has a status below the new scenario 3
    // and is now marked lost.
    MarkCommanders(false);
    ShowLoadedBrief();
}

void AAR::ReturnToMenu()
{
    // Left set, the flag would keep a later win in this campaign from counting.
    if (gGameApp.mBattle.mRulesEngine != nullptr)
        if (Campaign* campaign = gGameApp.mBattle.mRulesEngine->GetCampaign())
            campaign->mReplay = 0;
    screens::SwitchTo(ScreenManager::kMainMenu);
}

// ---- Events ----

bool AAR::IsToggleOf(const ui::Event& event, const char* first, const char* last)
{
    // HandleEvent's static_cast to VButton rests on this cast having succeeded.
    if (event.mSource == nullptr || dynamic_cast<VButton*>(event.mSource) == nullptr)
        return false;
    const String& name = event.mSource->GetName();
    const char* text = name.GetText() != nullptr ? name.GetText() : "";
    // PlatoonToggleLostC sorts between PlatoonToggleLostA and PlatoonToggleLostP and so belongs to
    // the group. No other button may have a name that sorts inside such a range.
    return std::strcmp(text, first) >= 0 && std::strcmp(text, last) <= 0;
}

// Clicks lead away from the report, while presses change what it shows. What matches neither goes
// to the base class.
bool AAR::HandleEvent(const ui::Event& event)
{
    if (event.mType == ui::kEventClicked) {
        if (screens::Named(event, "ReplayBtn")) {
            Replay();
            return true;
        }
        if (screens::Named(event, "NextBtn")) {
            Next();
            return true;
        }
        if (screens::Named(event, "ReturnMMBtn")) {
            ReturnToMenu();
            return true;
        }
    }
    if (event.mType == ui::kEventPressed && event.mSource != nullptr) {
        for (const bool lost : {true, false}) {
            if (!IsToggleOf(event, lost ? "PlatoonToggleLostA" : "PlatoonToggleKilledA",
                            lost ? "PlatoonToggleLostP" : "PlatoonToggleKilledP"))
                continue;
            // A reference to the member pointer, so the assignment below updates the remembered
            // toggle of the right view.
            VButton*& pressed = lost ? mPressedLost : mPressedKilled;
            auto* toggle = static_cast<VButton*>(event.mSource);
            // A press on the toggle already down changes nothing but is still taken. The toggle's
            // value is the platoon it stands for.
            if (pressed != nullptr && pressed != toggle) {
                pressed->SetPressed(false);
                pressed = toggle;
                if (lost)
                    ShowLostPlatoon(toggle->GetValue());
                else
                    ShowKilledPlatoon(toggle->GetValue());
            }
            return true;
        }
        for (const bool lost : {true, false}) {
            if (!screens::Named(event, lost ? "NextPlatoonLost" : "NextPlatoonKills"))
                continue;
            VContainer* first = lost ? mAtoHLost : mAtoHKilled;
            VContainer* second = lost ? mItoPLost : mItoPKilled;
            // Read before either group changes: the second group shows exactly when the first was
            // visible, so each press swaps the halves.
            const bool firstShown = first != nullptr && first->TestAttributes(kVisible);
            ShowWidget(second, firstShown);
            ShowWidget(first, !firstShown);
            return true;
        }
        for (int i = 0; i < kObjectiveCount; ++i)
            if (mObjectiveButtons[size_t(i)] != nullptr && event.mSource == mObjectiveButtons[size_t(i)]) {
                ShowObjective(i);
                return true;
            }
    }
    return ProcessContainer::HandleEvent(event);
}

bool AAR::OnChar(const ui::Event& event)
{
    return event.mA == VK_RETURN;
}

bool AAR::OnKeyDown(const ui::Event& event)
{
    if (event.mA != VK_ESCAPE)
        return false;
    ReturnToMenu();
    return true;
}
