// The single-player campaign set-up screen.
#include "screens/SinglePlayerSetup.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/InputHandler.h"
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "core/PathManager.h"
#include "platform/Files.h"
#include "platform/Window.h"
#include "screens/BriefingScreen.h"
#include "screens/EnterBriefing.h"
#include "screens/GameLinks.h"
#include "screens/InGameDialogs.h"
#include "screens/LoadProgress.h"
#include "screens/ScreenManager.h"
#include "screens/WidgetCalls.h"
#include "session/Campaign.h"
#include "session/RulesEngine.h"
#include "sound/TollamerSoundManager.h"
#include "ui/VButton.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"
#include "objects/CommanderProfiles.h"
#include "battle/RunningBattle.h"

namespace {

// The pop-up's texts and its two-button style.
constexpr int kTextLoadSavedGame = 3;
constexpr int kTextDelete = 6;
constexpr int kTextOverwrite = 7;
constexpr int kStyleTwoButtons = 2;

// Tested by range and not with isalnum, so the result does not depend on the locale.
bool IsAsciiLetterOrDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

using screens::EnableWidget;
using screens::IsOn;
using screens::ShowWidget;

void SetFocus(VComponent* widget, std::initializer_list<int> slots)
{
    // Without a UI manager nothing happens; otherwise the widget is put into each slot in the
    // order given.
    if (UIManager* ui = screens::Manager())
        for (int slot : slots)
            ui->SetSlot(widget, slot);
}

// The text of the selected entry, "" for none or an empty row.
String SelectedEntry(const VTextBtnBox* box)
{
    if (box == nullptr)
        return String("");
    const int index = box->GetSelectedEntry();
    return index >= 0 && index < box->GetEntryCount() ? box->GetEntry(index) : String("");
}

// Selects the last entry (scrolled into view); its index, -1 for an empty list.
int SelectLast(VTextBtnBox* box)
{
    if (box == nullptr)
        return -1;
    const int count = box->GetEntryCount();
    if (count == 0) {
        box->ClearSelection();
        return -1;
    }
    box->ScrollTo(count - 1);
    // Select takes a row counted from the top visible one, while the return value and
    // GetSelectedEntry are indexes into the whole list. The scroll therefore comes first and
    // GetTop is subtracted after it. With 12 entries and a top of 4 after the scroll, row 7 is
    // selected and 11 is returned.
    box->Select(count - 1 - box->GetTop());
    return count - 1;
}

// A click on a row past the entries selects the last entry instead.
void KeepSelectionOnAnEntry(VTextBtnBox* box)
{
    if (box == nullptr)
        return;
    const int index = box->GetSelectedEntry();
    if (index < 0 || index >= box->GetEntryCount())
        SelectLast(box);
}

} // namespace

const String& SinglePlayerSetup::GetClassName() const
{
    static const String kName("SinglePlayerSetup");
    return kName;
}

void SinglePlayerSetup::ApplyColorKey()
{
    // The base class runs first, then the child pointers are looked up again, so each call
    // replaces the ones kept from the call before.
    ProcessContainer::ApplyColorKey();
    BindChildren();
}

void SinglePlayerSetup::BindChildren()
{
    // A dynamic_cast gives null when the named child is of another class, so these pointers are
    // tested before use throughout the screen. The lists and texts are searched for in
    // CampaignInfo, the name field, side buttons, Ok and Cancel in NewCampaign, and the four main
    // buttons from the screen itself.
    mCampaignInfo = dynamic_cast<VContainer*>(screens::FindNamed(this, "CampaignInfo"));
    mNewCampaign = dynamic_cast<VContainer*>(screens::FindNamed(this, "NewCampaign"));
    const VContainer* info = mCampaignInfo;
    const VContainer* fresh = mNewCampaign;
    mDisabledSurface = screens::FindNamed(info, "DisabledSurface");
    mSideText = screens::FindNamed(info, "AllUSChina");
    mDifficulty = screens::FindNamed(info, "CampDiff");
    mMissionList = dynamic_cast<VTextBtnBox*>(screens::FindNamed(info, "CurrMission"));
    mCampaignList = dynamic_cast<VTextBtnBox*>(screens::FindNamed(info, "AvailCamps"));
    mNameEntry = dynamic_cast<VTextComponent*>(screens::FindNamed(fresh, "CampNameEntry"));
    mUSAll = dynamic_cast<VButton*>(screens::FindNamed(fresh, "USAll"));
    mChinaAll = dynamic_cast<VButton*>(screens::FindNamed(fresh, "ChinaAll"));
    mOk = screens::FindNamed(fresh, "Ok");
    mCancel = screens::FindNamed(fresh, "Cancel");
    mFlagUs = screens::FindNamed(fresh, "FlagUs");
    mFlagCh = screens::FindNamed(fresh, "FlagCh");
    mNewButton = dynamic_cast<VButton*>(screens::FindNamed(this, "New Campaign"));
    mResumeButton = dynamic_cast<VButton*>(screens::FindNamed(this, "Resume Campaign"));
    mDeleteButton = dynamic_cast<VButton*>(screens::FindNamed(this, "Delete Campaign"));
    mBriefingButton = dynamic_cast<VButton*>(screens::FindNamed(this, "Mission Briefing"));
    if (mCampaignInfo != nullptr)
        mCampaignInfo->SetEventsToParentFirst(true);
    if (mNewCampaign != nullptr)
        mNewCampaign->SetEventsToParentFirst(true);
    if (mNameEntry != nullptr) {
        mNameEntry->SetReportKeys(true);
        // The field takes no more than a name may hold.
        mNameEntry->SetMaxChars(Campaign::kMaxNameLength);
    }
    screens::ShowText(mDifficulty, String(""));
    // The US side starts out chosen. CreateCampaign reads this button alone for the faction: 1
    // when it is on, 2 otherwise.
    if (mUSAll != nullptr)
        mUSAll->SetPressed(true);
}

// The visibility of the NewCampaign container is the only record of which mode the screen is in.
// Hiding the container by itself makes CreateCampaign and CancelNewCampaign do nothing.
bool SinglePlayerSetup::IsNewCampaignOpen() const
{
    return mNewCampaign != nullptr && mNewCampaign->TestAttributes(kVisible);
}

Campaign* SinglePlayerSetup::ShownCampaign() const
{
    // The pointer is borrowed. The rules engine is handed its campaign as a unique_ptr, so do not
    // keep this result across a SetCampaign, which ShowCampaign, DeleteCampaign and Show can all
    // cause.
    return gGameApp.mBattle.mRulesEngine != nullptr ? gGameApp.mBattle.mRulesEngine->GetCampaign() : nullptr;
}

// ---- Show ----

void SinglePlayerSetup::Show(bool on)
{
    if (!on) {
        ProcessContainer::Show(false);
        if (gGameApp.mLoadProgress != nullptr)
            gGameApp.mLoadProgress->mStepsDone = 0.0f;
        return;
    }
    ProcessContainer::Show(true);
    if (gGameApp.mSoundManager != nullptr)
        gGameApp.mSoundManager->StopEnvironmentSounds();
    // The campaign is let go before the list is rebuilt; SetMode below then reads the selected one
    // afresh from its files.
    if (gGameApp.mBattle.mRulesEngine != nullptr)
        gGameApp.mBattle.mRulesEngine->SetCampaign(nullptr);
    // The field must be empty before SetMode. ShowCampaign prefers a typed name to the list's
    // selection and would build a campaign from leftover text.
    if (mNameEntry != nullptr)
        mNameEntry->Clear();
    FillList();
    SetMode(false);
    if (ScreenManager* screens = gGameApp.mScreenManager.get())
        for (int id : {ScreenManager::kForcePlacement, ScreenManager::kForceConfig})
            if (auto* bar = dynamic_cast<PlatoonBarScreen*>(screens->GetScreen(id)))
                bar->Reset();
}

// ---- Steps ----

void SinglePlayerSetup::FillList()
{
    // Both lists are emptied before the checks that can end the method, so a missing path manager
    // or folder leaves them empty instead of stale.
    if (mMissionList != nullptr)
        mMissionList->Clear();
    if (mCampaignList != nullptr)
        mCampaignList->Clear();
    const PathManager* paths = gGameApp.mPathManager.get();
    if (paths == nullptr || mCampaignList == nullptr)
        return;
    const String folder = paths->GetSaveFolder();
    WIN32_FIND_DATAA found;
    // Entries keep the order in which the file search returns them; nothing is sorted. The last
    // entry, which SetMode selects, is thus the last one found and not necessarily the newest.
    HANDLE search = FindFirstFileA(folder + "*.*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // The folder's own entry comes first: a plain folder, not a link. The campaigns are counted,
    // not the entries: "." and "..", files and folders that are no campaigns take no place in the
    // list, and stop no campaign from showing in it.
    if (found.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY) {
        // In a do-while loop, continue jumps to the condition, so a skipped entry still moves the
        // search on to the next one.
        do {
            const char* name = found.cFileName;
            // A link to a folder has more bits than the folder's; names the rule refuses are no campaigns.
            if (found.dwFileAttributes != FILE_ATTRIBUTE_DIRECTORY || std::strcmp(name, ".") == 0 ||
                std::strcmp(name, "..") == 0 || !Campaign::IsValidName(name))
                continue;
            // Only the presence of the status file is tested. A folder with an unreadable one is
            // still listed, and the player hears of it when ShowCampaign tries to read it.
            if (GetFileAttributesA(folder + name + "\\campaign.svc") != INVALID_FILE_ATTRIBUTES)
                mCampaignList->AddEntry(name);
        } while (mCampaignList->GetEntryCount() < kMaxListed && FindNextFileA(search, &found));
    }
    FindClose(search);
}

// Switches between the campaign list and the new-campaign panel. Without flip the list decides:
// entries show the list, an empty list opens the panel. With flip the outcome is reversed, which
// is how the panel opens while campaigns exist: 3 entries with flip give show = false, so the
// list's widgets are disabled and the panel is shown.
void SinglePlayerSetup::SetMode(bool flip)
{
    const bool any = mCampaignList != nullptr && mCampaignList->GetEntryCount() > 0;
    const bool show = flip ? !any : any;
    for (VComponent* widget : {static_cast<VComponent*>(mNewButton), static_cast<VComponent*>(mDeleteButton),
                               static_cast<VComponent*>(mResumeButton), static_cast<VComponent*>(mBriefingButton),
                               static_cast<VComponent*>(mMissionList), static_cast<VComponent*>(mCampaignList)})
        EnableWidget(widget, show);
    ShowWidget(mDisabledSurface, !show);
    if (!show) {
        ShowWidget(mNewCampaign, true);
        if (mNameEntry != nullptr)
            SetFocus(mNameEntry, {WidgetManager::kSlotFocus});
        screens::ShowText(mSideText, String(""));
        screens::ShowText(mDifficulty, String(""));
        if (mMissionList != nullptr)
            mMissionList->Clear();
    } else {
        ShowWidget(mNewCampaign, false);
        // This text comes from the pressed side button and stands only until ShowCampaign below
        // replaces it with the side of the campaign it shows.
        const VButton* side = IsOn(mUSAll) ? mUSAll : mChinaAll;
        screens::ShowText(mSideText, side != nullptr ? side->GetText() : String(""));
        // The selection has to be made before ShowCampaign, which takes its campaign from the
        // selected entry.
        SelectLast(mCampaignList);
        ShowCampaign();
    }
    if (mUSAll != nullptr) {
        // The flags follow the side buttons of the panel, not the faction of the campaign shown.
        ShowWidget(mFlagUs, IsOn(mUSAll));
        ShowWidget(mFlagCh, !IsOn(mUSAll));
    }
}

// Makes a campaign from one of two sources, hands it to the rules engine and lists the missions
// reached. Text in the name field wins and gives a new campaign without reading a status;
// otherwise the selected entry is read from its files. With neither, or without a rules engine,
// the method returns and what was shown before stays.
void SinglePlayerSetup::ShowCampaign()
{
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const String selected = SelectedEntry(mCampaignList);
    const bool typed = mNameEntry != nullptr && mNameEntry->GetText().Length() > 0;
    if (rules == nullptr || (selected.Length() == 0 && !typed))
        return;
    std::unique_ptr<Campaign> campaign;
    if (!typed) {
        campaign = std::make_unique<Campaign>(selected);
        if (!campaign->ReadCampaignStatus()) {
            // Nothing is shown as though it had been read, and nothing can be started from it: the
            // player is told (the log says why).
            rules->SetCampaign(nullptr);
            screens::ShowText(mSideText, String(""));
            if (mMissionList != nullptr) {
                mMissionList->Clear();
                mMissionList->ClearSelection();
            }
            // This message asks nothing. With 0 here, a click on its OK falls to the default case
            // in AnswerPopup instead of answering an earlier question, such as the one about
            // deleting.
            if (gGameApp.mInputHandler != nullptr)
                gGameApp.mInputHandler->mPendingAction = 0;
            if (UIManager* ui = screens::Manager())
                ui->ShowMessage(true, kNotReadText, UIManager::kModeSingleOk);
            return;
        }
    } else {
        campaign = std::make_unique<Campaign>(mNameEntry->GetText());
        // Emptied once the name is used, so that the next call goes by the list's selection again.
        mNameEntry->Clear();
    }
    // The faction picks the list, so this has to follow ReadCampaignStatus for a campaign that
    // comes from disk.
    campaign->ReadScenarioList(campaign->mFaction);
    // Taken before the move, which leaves the unique_ptr null. The object itself lives on in the
    // rules engine.
    Campaign* shown = campaign.get();
    rules->SetCampaign(std::move(campaign));
    const VButton* side = shown->mFaction == 1 ? mUSAll : mChinaAll;
    screens::ShowText(mSideText, side != nullptr ? side->GetText() : String(""));
    if (mMissionList == nullptr)
        return;
    mMissionList->Clear();
    mMissionList->ClearSelection();
    // Only the scenarios the list holds: a missing or short list names fewer than were reached.
    for (int32_t i = 0; i <= shown->mCurrentScenario && i < shown->GetScenarioCount(); ++i) {
        // A row's number is also its scenario's index, and Briefing and HandleEvent rely on that.
        // With mCurrentScenario 2 and 5 scenarios, rows 0, 1 and 2 are added. Skipping or sorting
        // rows here would start the wrong mission.
        String entry = shown->GetScenario(i)->mTexts[0];
        const String save = SavedGamePath(*shown, i);
        // The star marks a mission whose saved game exists on disk.
        if (save.Length() > 0 && GetFileAttributesA(save) != INVALID_FILE_ATTRIBUTES)
            entry += " *";
        mMissionList->AddEntry(entry);
    }
    // The last row is the latest mission reached. For an empty list SelectLast returns -1, and
    // scenario 0 is selected instead.
    const int last = SelectLast(mMissionList);
    rules->SelectScenario(last >= 0 ? last : 0);
}

// Joins the campaign's folder and the mission's file name, with its last extension replaced:
// "Map.01.mis" gives "Map.01.Sav", and a name without a dot just gets ".Sav" added. The result is
// empty for a missing scenario, a campaign without a folder, or a mission name that is not a bare
// file name; callers test its length.
String SinglePlayerSetup::SavedGamePath(const Campaign& campaign, int32_t scenario)
{
    const Scenario* record = campaign.GetScenario(scenario);
    if (record == nullptr || campaign.GetFolder().Length() == 0)
        return String("");
    const String mission = record->GetMissionFileName();
    if (!FileName::IsBareFileName(mission))
        return String("");
    std::string base(mission.GetText());
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos)
        base.resize(dot);
    return campaign.GetFolder() + "\\" + (base + ".Sav").c_str();
}

// Gives the name the journal loads by, where SavedGamePath gives the full path used to test that
// the file exists. Both turn down the same three cases, so keep their conditions in step.
String SinglePlayerSetup::SavedGameName(const Campaign& campaign, int32_t scenario)
{
    const Scenario* record = campaign.GetScenario(scenario);
    if (record == nullptr || campaign.GetFolder().Length() == 0 ||
        !FileName::IsBareFileName(record->GetMissionFileName()))
        return String("");
    return ActionDialog::SaveNameFor(campaign.GetName(), record->GetMissionFileName());
}

bool SinglePlayerSetup::HasSavedGame()
{
    // Cleared first, so that the path is empty whenever the answer is false.
    mSavedGamePath = "";
    const Campaign* campaign = ShownCampaign();
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (campaign == nullptr || rules == nullptr)
        return false;
    // Goes by the scenario selected in the rules engine, not by the row of the mission list.
    // ShowCampaign and a press on that list keep the two together.
    const String path = SavedGamePath(*campaign, rules->mCurrentScenario);
    if (path.Length() == 0 || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return false;
    mSavedGamePath = path;
    return true;
}

// Compares without regard to case, so typing "alpha" finds a listed "Alpha" and leads to the
// overwrite question instead of a second campaign. Returns the index in the whole list, not a
// visible row.
int SinglePlayerSetup::FindListed(const char* name) const
{
    if (mCampaignList == nullptr || name == nullptr)
        return -1;
    for (int i = 0; i < mCampaignList->GetEntryCount(); ++i)
        if (const char* listed = mCampaignList->GetEntry(i).GetText();
            listed != nullptr && strcasecmp(listed, name) == 0)
            return i;
    return -1;
}

bool SinglePlayerSetup::IsListFull() const
{
    // FillList stops at the same limit, so further campaigns may lie on disk without being listed.
    // A missing list widget counts as not full.
    return mCampaignList != nullptr && mCampaignList->GetEntryCount() >= kMaxListed;
}

void SinglePlayerSetup::ShowCampaignNamed(const String& name)
{
    const int listed = FindListed(name);
    if (listed < 0 || mCampaignList == nullptr)
        return;
    mCampaignList->ScrollTo(listed);
    // The index is turned into a visible row as in SelectLast, hence the scroll before GetTop is
    // read.
    mCampaignList->Select(listed - mCampaignList->GetTop());
    ShowCampaign();
}

std::string SinglePlayerSetup::NoNameText()
{
    return "A campaign needs a name. Type one, then OK.";
}

// The nine characters named here are the ones FilterName takes out in every language; change the
// two together.
std::string SinglePlayerSetup::RefusedNameText()
{
    return "A campaign cannot have this name. A name has at most " + std::to_string(Campaign::kMaxNameLength) +
           " characters, none of \\ / : * ? \" < > |, and does not end with a space or a full stop.";
}

std::string SinglePlayerSetup::NameTakenText(const char* name, const char* path)
{
    return std::string("The campaign \"") + name + "\" cannot be made: " + path +
           " is a file, not a campaign's folder. Choose another name.";
}

std::string SinglePlayerSetup::NotMadeText(const char* name, const char* path, const std::string& reason)
{
    return std::string("The campaign \"") + name + "\" cannot be made: " + path + " cannot be written (" + reason +
           ").";
}

std::string SinglePlayerSetup::NotDeletedText(const char* name, const char* path)
{
    return std::string("The campaign \"") + name + "\" cannot be deleted: " + path + " cannot be removed.";
}

std::string SinglePlayerSetup::ListFullText()
{
    return "A new campaign cannot be made: the list holds " + std::to_string(kMaxListed) +
           " campaigns, the most it can. Delete one first.";
}

void SinglePlayerSetup::Tell(const std::string& text, const std::string& path)
{
    // The mark tells AnswerPopup that the box only informed the player. On OK it is cleared, and
    // the keys go back to the name field if the panel is open.
    if (gGameApp.mInputHandler != nullptr)
        gGameApp.mInputHandler->mPendingAction = kToldNotDone;
    if (UIManager* ui = screens::Manager()) {
        ui->ShowMessage(true, text.c_str(), UIManager::kModeSingleOk, path.c_str());
        // The keys go to the box, not to the name field behind it: Return answers the box.
        if (VComponent* box = ui->GetDialog(0))
            ui->SetSlot(box, WidgetManager::kSlotFocus);
    }
}

// Makes a campaign from the typed name and starts its first mission. With confirm set, a name
// already listed only raises the overwrite question; AnswerPopup then calls again with false, and
// the checks run anew on the field's text. The field is emptied for good only after the status
// file is written, so a refusal on the way leaves the name there to be changed.
void SinglePlayerSetup::CreateCampaign(bool confirm)
{
    if (!IsNewCampaignOpen() || mNameEntry == nullptr)
        return;
    // Nothing typed, or only what the filter took out again: the player is told, as for a name
    // that is refused.
    if (mNameEntry->GetText().Length() == 0) {
        Tell(NoNameText());
        return;
    }
    // A copy is needed: DeleteCampaign below can lead to the field being emptied while the name is
    // still in use.
    const String name = mNameEntry->GetText();
    // The typed name reaches the disk only as one folder name below the saved-games folder; the
    // player is told, and keeps the name to mend it.
    if (!Campaign::IsValidName(name)) {
        gDebugLog << "SinglePlayerSetup: \"" << LogEscaped(name) << "\" cannot name a campaign" << '\n';
        gDebugLog.Flush();
        Tell(RefusedNameText());
        return;
    }
    // Looked up before the full-list test, because overwriting takes an entry out before one is
    // added. A known name is therefore accepted even when the list is full.
    if (const int listed = FindListed(name); listed >= 0) {
        if (confirm) {
            if (gGameApp.mInputHandler != nullptr)
                gGameApp.mInputHandler->mPendingAction = kAskOverwrite;
            if (UIManager* ui = screens::Manager())
                ui->ShowStandardMessage(true, kTextOverwrite, kStyleTwoButtons);
            return;
        }
        DeleteCampaign(mCampaignList->GetEntry(listed));
        // DeleteCampaign ends in SetMode, and if other campaigns remain, that reaches
        // ShowCampaign, which takes the typed name and empties the field. The name is put back so
        // that a later refusal still shows it.
        mNameEntry->SetText(name);
    } else if (IsListFull()) {
        // One more would not be listed: it could be neither resumed nor deleted.
        Tell(ListFullText());
        return;
    }
    for (VButton* button : {mDeleteButton, mNewButton})
        if (button != nullptr)
            button->SetAttributes(kHighlighted, false);
    auto campaign = std::make_unique<Campaign>(name);
    if (campaign->GetFolder().Length() == 0) {
        // The campaign logged why; the player hears what stands in the way.
        const String folder =
            (gGameApp.mPathManager != nullptr ? gGameApp.mPathManager->GetSaveFolder() : String("")) + name;
        // Separates two causes. A plain file already standing under this name calls for another
        // name; with a folder or nothing there, the player gets the reason the write failed.
        const DWORD found = GetFileAttributesA(folder);
        const std::string shown = platform::HostPath(folder);
        Tell(found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) == 0
                 ? NameTakenText(name, shown.c_str())
                 : NotMadeText(name, shown.c_str(), platform::WriteFailureReason(campaign->GetFolderError())),
             shown);
        return;
    }
    // Set before the scenario list is read, since the faction selects the list.
    campaign->mFaction = IsOn(mUSAll) ? 1 : 2;
    campaign->ReadScenarioList(campaign->mFaction);
    campaign->mCurrentScenario = 0;
    campaign->mReplay = 0;
    // Written before anything is shown or started: a campaign without its status would be gone from
    // the list when the player came back. Its folder goes again when nothing else is in it.
    Campaign::SaveFailure failure;
    if (!campaign->SaveCampaignStatus(&failure)) {
        RemoveDirectoryA(campaign->GetFolder());
        const std::string path = platform::HostPath(failure.path);
        Tell(NotMadeText(name, path.c_str(), platform::WriteFailureReason(failure.error)), path);
        return;
    }
    if (mCampaignList != nullptr) {
        mCampaignList->AddEntry(name);
        SelectLast(mCampaignList);
    }
    // Must come before ShowCampaign: with text still in the field it would build a second campaign
    // from the name instead of reading the status just written.
    mNameEntry->Clear();
    if (gGameApp.mBattle.mRulesEngine != nullptr)
        gGameApp.mBattle.mRulesEngine->SetCampaign(std::move(campaign));
    // Reads the new campaign back through the list's selection and replaces the one handed over
    // above. SetMode then closes the panel, as the list now has an entry, and Resume starts from
    // the campaign the rules engine holds by then.
    ShowCampaign();
    SetMode(false);
    Resume();
}

void SinglePlayerSetup::CancelNewCampaign()
{
    if (!IsNewCampaignOpen())
        return;
    if (mDeleteButton != nullptr)
        mDeleteButton->SetAttributes(kHighlighted, false);
    // Emptied before SetMode and ShowCampaign, which would otherwise take the abandoned name for a
    // campaign to show.
    if (mNameEntry != nullptr)
        mNameEntry->Clear();
    SetMode(false);
    ShowCampaign();
    // With an empty list, SetMode(false) has just opened the panel and disabled New Campaign. The
    // panel is hidden here all the same and the button enabled below; without that the player
    // would have no way to open the panel again.
    ShowWidget(mNewCampaign, false);
    if (mNewButton != nullptr) {
        mNewButton->Enable(true);
        mNewButton->SetAttributes(kHighlighted, false);
    }
    TakeFocusBack();
}

void SinglePlayerSetup::DeleteCampaign(const String& name)
{
    // SelectedEntry gives an empty name when nothing is selected, so that case ends here.
    if (name.Length() == 0)
        return;
    // The shown campaign may be the one going: the rules let go of it first.
    const Campaign* shown = ShownCampaign();
    // Worked out before the files are deleted and without regard to case, as in FindListed.
    const bool wasShown = shown != nullptr && strcasecmp(shown->GetName().GetText(), name.GetText()) == 0;
    if (!Campaign::DeleteFiles(name)) {
        const String status = (gGameApp.mPathManager != nullptr ? gGameApp.mPathManager->GetSaveFolder() : String("")) +
                              name + "\\campaign.svc";
        const std::string path = platform::HostPath(status);
        Tell(NotDeletedText(name, path.c_str()), path);
        return;
    }
    if (wasShown && gGameApp.mBattle.mRulesEngine != nullptr)
        gGameApp.mBattle.mRulesEngine->SetCampaign(nullptr);
    // Reads the folder again instead of removing one row. A campaign that the list's limit had
    // kept out can take the free place this way.
    FillList();
    SetMode(false);
}

// Starts the mission the campaign has reached, whatever row is selected in the mission list;
// Briefing is the one that goes by the row. A campaign with no scenario at its current index is
// logged and not started.
void SinglePlayerSetup::Resume()
{
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Campaign* campaign = ShownCampaign();
    if (rules == nullptr || campaign == nullptr || campaign->GetScenario(campaign->GetCurrentScenario()) == nullptr) {
        gDebugLog << "SinglePlayerSetup: no scenario to resume" << '\n';
        gDebugLog.Flush();
        return;
    }
    rules->mReplay = 0;
    // Stays 0 during the load; LoadSelectedMission sets it to 1 once the mission is in.
    if (gGameApp.mDisplay != nullptr)
        gGameApp.mDisplay->mMissionReady = 0;
    rules->SelectScenario(campaign->GetCurrentScenario());
    LoadSelectedMission();
}

void SinglePlayerSetup::Briefing()
{
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Campaign* campaign = ShownCampaign();
    const int selected = mMissionList != nullptr ? mMissionList->GetSelectedEntry() : -1;
    if (rules == nullptr || campaign == nullptr || campaign->GetScenario(selected) == nullptr) {
        gDebugLog << "SinglePlayerSetup: no scenario for the briefing" << '\n';
        gDebugLog.Flush();
        return;
    }
    // The row's number is compared with the scenario the campaign has reached. If that is 3, row 1
    // starts as a replay, with mReplay 1, and row 3 as the regular mission, with mReplay 0.
    if (selected != campaign->GetCurrentScenario()) {
        // An earlier mission again; the list selected its scenario.
        rules->mReplay = 1;
        rules->SelectScenario(selected);
    } else {
        rules->SelectScenario(campaign->GetCurrentScenario());
        rules->mReplay = 0;
    }
    if (gGameApp.mDisplay != nullptr)
        gGameApp.mDisplay->mMissionReady = 0;
    LoadSelectedMission();
}

void SinglePlayerSetup::LoadSavedGame()
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Campaign* campaign = ShownCampaign();
    if (ScreenManager* screens = gGameApp.mScreenManager.get()) {
        const Force* force = screens::LocalForce();
        // The rules engine's faction is used only while a local force exists; otherwise the
        // campaign's own faction stands in for it. The loading screen reads the value stored here.
        if (force != nullptr && rules != nullptr)
            screens->mFaction = rules->GetLocalFaction();
        else if (campaign != nullptr)
            screens->mFaction = campaign->mFaction;
    }
    // The journal takes names below the saved-games folder only, not the file's full path.
    const String name =
        campaign != nullptr && rules != nullptr ? SavedGameName(*campaign, rules->mCurrentScenario) : String("");
    if (name.Length() == 0) {
        gDebugLog << "SinglePlayerSetup: no saved game to load" << '\n';
        gDebugLog.Flush();
        return;
    }
    // Nothing is loaded here. The name and the request are left in gGameApp, with the name set
    // first so that it is in place when the request is seen.
    gGameApp.mJournalFileName = FileName(name);
    gGameApp.mLoadJournalRequest = 1;
}

// Runs the whole change from this screen to a loaded mission. The EnterBriefing screen comes up
// first so there is something to draw between the steps, and the old mission is unloaded before
// the new one is read. On success the mission brief is shown; on failure this screen returns and
// the result is false.
bool SinglePlayerSetup::LoadSelectedMission()
{
    screens::SwitchTo(ScreenManager::kEnterBriefing);
    EnterBriefing::AdvanceAndDraw();
    gGameApp.UnloadMission();
    EnterBriefing::AdvanceAndDraw();
    if (!EnterBriefing::LoadCampaignMission()) {
        // Back to this screen, showing the campaign that was being started.
        const String name = ShownCampaign() != nullptr ? ShownCampaign()->GetName() : String("");
        screens::SwitchTo(kScreenId);
        ShowCampaignNamed(name);
        EnterBriefing::SayMissionNotStarted();
        return false;
    }
    EnterBriefing::AdvanceAndDraw();
    if (gGameApp.mDisplay != nullptr)
        gGameApp.mDisplay->mMissionReady = 1;
    screens::SwitchTo(ScreenManager::kMissionBrief);
    SetCommanderAvailability();
    return true;
}

void SinglePlayerSetup::SetCommanderAvailability() const
{
    RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Campaign* campaign = ShownCampaign();
    SideRecord* side = rules != nullptr ? rules->GetSideRecord(rules->mLocalForce) : nullptr;
    if (side == nullptr || campaign == nullptr)
        return;
    // A commander's status is compared with the scenario being played, not with the furthest one
    // reached. With status 2, scenario 4 marks the commander as lost earlier, while a replay of
    // scenario 1 or 2 does not.
    for (int i = 0; i < Campaign::kCommanderCount; ++i)
        CommanderProfiles::GetProfile(*side, i).mLostEarlier =
            campaign->mCommanderStatus[size_t(i)] < rules->mCurrentScenario;
}

// ---- Name filter ----

String SinglePlayerSetup::FilterName(const char* text, int language)
{
    std::string kept;
    bool letterOrDigit = false;
    for (const char* at = text; at != nullptr && *at != '\0'; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        if (std::strchr("\\/:*?\"<>|", c) != nullptr)
            continue;
        // Under language 0, ASCII is cut down to letters, digits and spaces that follow a first
        // letter or digit; bytes 0x80 to 0xFE pass. "  Red-1 a" becomes "Red1 a". Under any other
        // language only the nine characters above are removed.
        if (language == 0) {
            if (c == 0xFF)
                continue;
            if (c < 0x80 && !IsAsciiLetterOrDigit(c) && !(c == ' ' && letterOrDigit))
                continue;
        }
        // Only ASCII letters and digits set this, so under language 0 a space after nothing but
        // bytes of 0x80 and above is still dropped.
        letterOrDigit = letterOrDigit || IsAsciiLetterOrDigit(c);
        kept += char(c);
    }
    return String(kept.c_str());
}

void SinglePlayerSetup::FilterNameEntry()
{
    if (mNameEntry == nullptr)
        return;
    const int language = gGameApp.mSettings != nullptr ? gGameApp.mSettings->mLanguage : 0;
    const String& text = mNameEntry->GetText();
    const String filtered = FilterName(text.GetText(), language);
    // The filter only takes bytes out and changes none, so an equal length means equal text, and
    // the field is left untouched.
    if (filtered.Length() != text.Length())
        mNameEntry->SetText(filtered);
}

// ---- Events ----

void SinglePlayerSetup::TakeFocusBack()
{
    SetFocus(this, {WidgetManager::kSlotActive, WidgetManager::kSlotFocus, WidgetManager::kSlotSelection});
}

void SinglePlayerSetup::AnswerPopup(int32_t answer)
{
    // Read once before acting, because CreateCampaign and DeleteCampaign can set a new pending
    // action through Tell. An answer of 0 counts as accepted.
    const int32_t question = gGameApp.mInputHandler != nullptr ? gGameApp.mInputHandler->mPendingAction : 0;
    const bool accepted = answer == 0;
    switch (question) {
    case kAskLoadSavedGame:
        // Declining the saved game does not cancel: the selected mission is started from its
        // briefing instead.
        if (accepted)
            LoadSavedGame();
        else
            Briefing();
        break;
    case kAskDelete:
        if (accepted)
            DeleteCampaign(SelectedEntry(mCampaignList));
        break;
    case kAskOverwrite:
        if (accepted)
            CreateCampaign(false);
        else if (mNameEntry != nullptr)
            SetFocus(mNameEntry, {WidgetManager::kSlotFocus});
        break;
    case kToldNotDone:
        if (gGameApp.mInputHandler != nullptr)
            gGameApp.mInputHandler->mPendingAction = 0;
        if (mNameEntry != nullptr && IsNewCampaignOpen())
            SetFocus(mNameEntry, {WidgetManager::kSlotFocus});
        break;
    default: break;
    }
}

// A click that is recognised is dealt with here and goes no further. Presses on the side buttons
// and lists update the screen and then still reach the base class, as does the end of editing.
bool SinglePlayerSetup::HandleEvent(const ui::Event& event)
{
    const UIManager* ui = screens::Manager();
    if (event.mType == ui::kEventClicked && event.mSource != nullptr) {
        if (ui != nullptr && event.mSource == ui->GetDialog(0)) {
            AnswerPopup(event.mA);
            return true;
        }
        if (mNameEntry != nullptr && event.mSource == mNameEntry) {
            // Only a report of typing runs the filter, but other clicks from the field are used up
            // here too.
            if (event.mB == VTextComponent::kReportTyped)
                FilterNameEntry();
            return true;
        }
        if (screens::Named(event, "New Campaign")) {
            // A full list takes no more: the player is told before a name is typed.
            if (IsListFull()) {
                Tell(ListFullText());
                return true;
            }
            // The sides are reset before SetMode, which reads the US button to choose the flag.
            if (mUSAll != nullptr)
                mUSAll->SetPressed(true);
            if (mChinaAll != nullptr)
                mChinaAll->SetPressed(false);
            // Flip is asked for only when there are entries, so the panel opens in both cases: 4
            // entries give true, flipped to false, and an empty list gives false without a flip.
            SetMode(mCampaignList != nullptr && mCampaignList->GetEntryCount() > 0);
            return true;
        }
        if (screens::Named(event, "Resume Campaign")) {
            Resume();
            return true;
        }
        if (screens::Named(event, "Delete Campaign")) {
            if (SelectedEntry(mCampaignList).Length() > 0) {
                // The campaign asked about is in view, shown chosen, whatever the list was scrolled to.
                mCampaignList->ScrollTo(mCampaignList->GetSelectedEntry());
                if (gGameApp.mInputHandler != nullptr)
                    gGameApp.mInputHandler->mPendingAction = kAskDelete;
                if (UIManager* manager = screens::Manager())
                    manager->ShowStandardMessage(true, kTextDelete, kStyleTwoButtons);
            }
            return true;
        }
        if (screens::Named(event, "Mission Briefing")) {
            // HasSavedGame looks at the selected mission. If it has a save, the player is asked
            // first, and AnswerPopup goes on with LoadSavedGame or Briefing.
            if (HasSavedGame()) {
                if (gGameApp.mInputHandler != nullptr)
                    gGameApp.mInputHandler->mPendingAction = kAskLoadSavedGame;
                if (UIManager* manager = screens::Manager())
                    manager->ShowStandardMessage(true, kTextLoadSavedGame, kStyleTwoButtons);
            } else {
                Briefing();
            }
            return true;
        }
        if (screens::Named(event, "ToMainMenu")) {
            screens::SwitchTo(ScreenManager::kMainMenu);
            return true;
        }
        if (mOk != nullptr && event.mSource == mOk) {
            CreateCampaign(true);
            return true;
        }
        if (mCancel != nullptr && event.mSource == mCancel) {
            CancelNewCampaign();
            return true;
        }
    }
    if (event.mType == ui::kEventPressed && event.mSource != nullptr) {
        // The two side buttons work as a pair: pressing one releases the other and swaps the
        // flags. CreateCampaign looks only at the US button, so both must not stay pressed.
        if (mUSAll != nullptr && event.mSource == mUSAll) {
            if (mChinaAll != nullptr)
                mChinaAll->SetPressed(false);
            ShowWidget(mFlagCh, false);
            ShowWidget(mFlagUs, true);
        } else if (mChinaAll != nullptr && event.mSource == mChinaAll) {
            if (mUSAll != nullptr)
                mUSAll->SetPressed(false);
            ShowWidget(mFlagCh, true);
            ShowWidget(mFlagUs, false);
        } else if (mCampaignList != nullptr && event.mSource == mCampaignList) {
            // A press below the last entry is moved onto that entry first, as ShowCampaign would
            // otherwise find no selected name and leave the old campaign showing.
            KeepSelectionOnAnEntry(mCampaignList);
            ShowCampaign();
        } else if (mMissionList != nullptr && event.mSource == mMissionList) {
            KeepSelectionOnAnEntry(mMissionList);
            // An empty list gives -1 even after the correction above, and max turns that into
            // scenario 0.
            if (gGameApp.mBattle.mRulesEngine != nullptr)
                gGameApp.mBattle.mRulesEngine->SelectScenario(std::max(mMissionList->GetSelectedEntry(), 0));
        }
    }
    if (event.mType == ui::kEventEditFinished && mNameEntry != nullptr && event.mSource == mNameEntry)
        TakeFocusBack();
    return ProcessContainer::HandleEvent(event);
}

// Return takes the same path as Ok, including the overwrite question; with the panel closed
// CreateCampaign does nothing, yet the key is used up. Escape works in steps: it closes an open
// panel first, and only without one does it go to the main menu.
bool SinglePlayerSetup::OnChar(const ui::Event& event)
{
    if (event.mA == VK_RETURN) {
        CreateCampaign(true);
        return true;
    }
    if (event.mA == VK_ESCAPE) {
        if (IsNewCampaignOpen())
            CancelNewCampaign();
        else
            screens::SwitchTo(ScreenManager::kMainMenu);
        return true;
    }
    return false;
}
