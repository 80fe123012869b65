// The host's game set-up screen.
#include "screens/MPSetupOptions.h"

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "core/PathManager.h"
#include "multiplayer/NetworkNode.h"
#include "objects/MessageSymbols.h"
#include "platform/Files.h"
#include "screens/BriefingScreen.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "screens/WidgetCalls.h"
#include "session/Arbiter.h"
#include "objects/MessageArg.h"
#include "session/RulesEngine.h"
#include "ui/VButton.h"
#include "ui/VDropDownListBox.h"
#include "ui/VTextBtnBox.h"

namespace {

// Slot numbers run from 1, these names from 0, so slot 1 uses the first one.
const char* const kPointsBoxNames[GameSetupScreen::kSlots] = {"PtsSlot1DD", "PtsSlot2DD", "PtsSlot3DD", "PtsSlot4DD"};
// Each row must stand for the same limit as the row of the same index in kBriefSeconds;
// SelectLimit and SendSelection convert between text and seconds by index alone. The game limit
// texts pair with kGameSeconds in the same way.
const char* const kBriefTexts[MPSetupOptions::kLimitEntries] = {"--:--", "3:00", "5:00", "10:00"};
const char* const kGameTexts[MPSetupOptions::kLimitEntries] = {"--:--", "10:00", "15:00", "30:00"};

// Compares without regard to case; a null text counts as an empty one. The unsigned char casts are
// needed because tolower is undefined for negative char values, which accented letters can give.
bool SameName(const String& a, const String& b)
{
    const char* x = a.GetText() != nullptr ? a.GetText() : "";
    const char* y = b.GetText() != nullptr ? b.GetText() : "";
    for (; *x != '\0' && *y != '\0'; ++x, ++y)
        if (std::tolower(static_cast<unsigned char>(*x)) != std::tolower(static_cast<unsigned char>(*y)))
            return false;
    // At least one name has ended here, so the characters are equal only if both have: "map"
    // against "maps" compares the terminator with 's' and fails.
    return *x == *y;
}

// The rules' mission is this one (by its world file, as the load message names it).
bool IsLoaded(const RulesEngine& rules, const MissionDescription& mission)
{
    return GameSetupScreen::HasMission(rules) && SameName(rules.mWorldFileName, mission.mWorldFile);
}

void Fill(VDropDownListBox* box, const char* const* texts, int count)
{
    if (box == nullptr)
        return;
    box->ClearItems();
    for (int i = 0; i < count; ++i)
        box->AddItem(texts[i]);
    box->SelectEntry(0);
}

// A file that opens but is shorter than an index file could not be read; one that is whole but
// refused holds no valid mission.
bool IsWholeFile(const String& path)
{
    std::ifstream file;
    if (!platform::OpenInput(file, path.GetText(), true))
        return false;
    file.seekg(0, std::ios::end);
    // A failed seek leaves the stream false, so such a file counts as not whole.
    return file && int64_t(file.tellg()) >= int64_t(MissionDescription::kFileSize);
}

} // namespace

MPSetupOptions::~MPSetupOptions()
{
    // Only the pointers are dropped; no widget is deleted here.
    mContinue = nullptr;
    mBriefLimit = nullptr;
    mGameLimit = nullptr;
    mCommanders = nullptr;
    mPlayersText = nullptr;
    mMapSizeText = nullptr;
    mPointsBoxes.fill(nullptr);
    mMapBox = nullptr;
    mGameTypeBox = nullptr;
    mServerBox = nullptr;
    mPressed = nullptr;
    mMissions.Clear();
}

const String& MPSetupOptions::GetClassName() const
{
    // Static because the caller receives a reference that must outlive the call.
    static const String kName("MPSetupOptions");
    return kName;
}

// A child that is missing or of another type leaves its pointer null, which is why the other
// methods test each widget before using it. ApplyColorKey runs this again, so it must stay
// repeatable.
void MPSetupOptions::BindChildren()
{
    GameSetupScreen::BindChildren();
    mContinue = dynamic_cast<VButton*>(screens::FindNamed(this, "ContinueBtn"));
    mBriefLimit = dynamic_cast<VDropDownListBox*>(screens::FindNamed(this, "BriefLimitDD"));
    mGameLimit = dynamic_cast<VDropDownListBox*>(screens::FindNamed(this, "GameLimitDD"));
    mCommanders = dynamic_cast<VButton*>(screens::FindNamed(this, "ChooseCommandersBtn"));
    mPlayersText = screens::FindNamed(this, "PlayersText");
    mMapSizeText = screens::FindNamed(this, "MapSizeText");
    for (int i = 0; i < kSlots; ++i)
        mPointsBoxes[size_t(i)] = dynamic_cast<VDropDownListBox*>(screens::FindNamed(this, kPointsBoxNames[i]));
    mMapBox = dynamic_cast<VTextBtnBox*>(screens::FindNamed(this, "MapBox"));
    mGameTypeBox = dynamic_cast<VTextBtnBox*>(screens::FindNamed(this, "GameTypeBox"));
    mServerBox = dynamic_cast<VContainer*>(FindChild("ServerBox"));
    if (mServerBox != nullptr)
        mServerBox->SetEventsToParentFirst(true);
}

void MPSetupOptions::ApplyColorKey()
{
    GameSetupScreen::ApplyColorKey();
    // The pointers must be bound before the limit lists can be filled. The missions are scanned
    // here too, so that Show has a list to choose from.
    BindChildren();
    Fill(mBriefLimit, kBriefTexts, kLimitEntries);
    Fill(mGameLimit, kGameTexts, kLimitEntries);
    ScanMissions();
}

VDropDownListBox* MPSetupOptions::Overlay(int index) const
{
    // Points lists under the player lists, the time lists on top.
    if (index < kSlots)
        return mPointsBoxes[size_t(index)];
    // With four slots, indexes 0-3 are the points lists and 4-7 the player lists; index 4 gives 4
    // - 4 + 1 = slot 1. Index 8 is the briefing limit, and anything above it the game limit.
    if (index < 2 * kSlots)
        return GetPlayerDropDown(index - kSlots + 1);
    return index == 2 * kSlots ? mBriefLimit : mGameLimit;
}

// ---- Scan ----

void MPSetupOptions::ScanMissions()
{
    // Cleared before any early return, so a repeated scan adds no duplicates, and a missing path
    // manager or an empty folder leaves no old missions behind.
    mMissions.Clear();
    if (gGameApp.mPathManager == nullptr)
        return;
    const String folder = gGameApp.mPathManager->GetScenariosFolder();
    WIN32_FIND_DATAA found{};
    // The pattern is joined straight to the folder text, which must therefore already end in a
    // separator.
    HANDLE handle = FindFirstFileA(folder + "*.idx", &found);
    if (handle == INVALID_HANDLE_VALUE) {
        gDebugLog << kNoMissionsLine;
        gDebugLog.Flush();
        return;
    }
    // FindFirstFileA has already delivered the first match, so the body runs before FindNextFileA
    // is asked for another.
    do {
        MissionDescription mission;
        if (!mission.ReadFileFrom(folder, found.cFileName)) {
            if (!IsWholeFile(folder + found.cFileName)) {
                gDebugLog << "Unable to load mission file " << LogEscaped(found.cFileName) << '\n';
                gDebugLog.Flush();
            }
            // In a do-while, continue jumps to the condition, so the next file is still fetched.
            continue;
        }
        if (!mission.IsValid())
            continue;
        // The world file is checked only once the terrain files have passed; a mission enters the
        // list only if both do.
        if (mission.CheckTerrainFiles() && mission.CheckWorldFile()) {
            mMissions.InsertByName(mission);
        } else {
            gDebugLog << "Mission " << LogEscaped(found.cFileName) << " failed verification checks" << '\n';
            gDebugLog.Flush();
        }
    } while (FindNextFileA(handle, &found));
    FindClose(handle);
}

// ---- Show ----

void MPSetupOptions::SelectLimit(VDropDownListBox* box, const std::array<int32_t, kLimitEntries>& table, bool on,
                                 int64_t seconds, int32_t symbol)
{
    // A limit that is off shows the first entry. One that is on is looked up by its seconds, with
    // -1 marking "not found" until the loop has run.
    int entry = 0;
    if (on) {
        entry = -1;
        for (int i = 0; i < kLimitEntries; ++i)
            if (table[size_t(i)] == seconds)
                entry = i;
        if (entry < 0) {
            // The rules hold a limit that the list cannot show, so it is switched off there as
            // well; otherwise the first entry would be displayed while the old limit still
            // applied. This happens even if the box itself is missing.
            Send(symbol, MessageArg(int32_t(0)), MessageArg(uint32_t(0)));
            entry = 0;
        }
    }
    if (box != nullptr)
        box->SelectEntry(entry);
}

void MPSetupOptions::Show(bool on)
{
    // Read before the base class changes the visibility; the set-up below must run only on the
    // change from hidden to shown.
    const bool wasVisible = TestAttributes(kVisible);
    // A press made before the screen changed must not complete a click afterwards.
    if (on != wasVisible)
        mPressed = nullptr;
    RulesEngine* rules = Rules();
    if (on && !wasVisible && rules != nullptr) {
        bool known = false;
        for (int i = 0; i < mMissions.GetValidCount(); ++i)
            known = known || SameName(rules->mWorldFileName, mMissions.GetValid(i)->mWorldFile);
        // If the rules' world file is not among the scanned missions, the first one in the list is
        // loaded instead. An empty list loads nothing.
        if (!known && mMissions.GetValid(0) != nullptr && gGameApp.mBattle.mArbiter != nullptr)
            gGameApp.mBattle.mArbiter->LoadMission(mMissions.GetValid(0)->mWorldFile);
        SelectLimit(mBriefLimit, kBriefSeconds, CommandersOn(*rules) && rules->mNetworkOptionB != 0,
                    rules->mNetworkOptionValue, GameSymbol::kNetworkOptionB);
        // A limit that is no number of whole seconds matches no entry and is reset.
        const int64_t gameSeconds = rules->mTimeLimit == 0.0f ? 0 : screens::WholeSeconds(rules->mTimeLimit);
        // A nonzero limit for which WholeSeconds gives nothing positive is passed as -1, so that
        // it cannot be mistaken for a limit of 0.
        SelectLimit(mGameLimit, kGameSeconds, rules->IsMultiplayer() && rules->mTimeLimitOn != 0,
                    gameSeconds > 0 || rules->mTimeLimit == 0.0f ? gameSeconds : -1, GameSymbol::kTimeLimit);
        gGameApp.UnloadMission();
        // The order matters: MapStep may disable the points lists, and PointsStep comes last to
        // set the final entries and enabled states. The base class shows the screen only after all
        // this is filled in.
        FillMapBox();
        MapStep();
        AssignmentStep();
        PointsStep();
    }
    GameSetupScreen::Show(on);
}

void MPSetupOptions::FillMapBox()
{
    if (mMapBox == nullptr)
        return;
    mMapBox->Clear();
    int shown = -1;
    const RulesEngine* rules = Rules();
    for (int i = 0; i < mMissions.GetValidCount(); ++i) {
        const MissionDescription& mission = *mMissions.GetValid(i);
        // One entry is added for each valid mission in list order, so an entry's number is also
        // its mission's index. ChooseMission relies on this.
        mMapBox->AddEntry(PeerText(mission.GetDisplayName()).GetText());
        if (rules != nullptr && IsLoaded(*rules, mission))
            shown = i;
    }
    mMapBox->ResetScroll();
    if (shown >= 0)
        mMapBox->ScrollTo(shown);
}

void MPSetupOptions::MapStep()
{
    const RulesEngine* rules = Rules();
    if (rules == nullptr)
        return;
    ShowMissionFields(mMapSizeText, mPlayersText);
    if (!HasMission(*rules)) {
        for (int slot = 1; slot <= kSlots; ++slot) {
            // Without a mission there is nothing to be seated in, so each slot is sent as free and
            // its points list is reduced to a disabled "--".
            SendSlotPlayer(slot, kNoPlayer);
            VDropDownListBox* points = mPointsBoxes[size_t(slot - 1)];
            SelectOnly(points, "--");
            if (points != nullptr)
                points->Enable(false);
        }
        return;
    }
    if (mGameTypeBox != nullptr) {
        screens::ShowText(mGameTypeBox, PeerText(rules->mMission.GetDescription(), kPeerLineLimit));
        mGameTypeBox->ClearSelection();
    }
}

// Brings the seats, points lists and both buttons into line with the rules. It sends nothing
// itself, so it can be run after each relevant message.
void MPSetupOptions::PointsStep()
{
    const RulesEngine* rules = Rules();
    if (rules == nullptr)
        return;
    const int count = SlotCount(*rules);
    for (int slot = 1; slot <= kSlots; ++slot) {
        VDropDownListBox* players = GetPlayerDropDown(slot);
        VDropDownListBox* points = mPointsBoxes[size_t(slot - 1)];
        // Slots beyond the count go back to their first entry instead of keeping an earlier
        // selection.
        if (slot > count) {
            if (players != nullptr)
                players->SelectEntry(0);
            if (points != nullptr)
                points->SelectEntry(0);
            continue;
        }
        if (players != nullptr)
            players->SelectEntry(EntryOfPlayer(SlotPlayer(*rules, slot)));
        if (points == nullptr)
            continue;
        if (!PointsLive(*rules, slot)) {
            SelectOnly(points, "--");
            points->Enable(false);
            continue;
        }
        points->ClearItems();
        // Mind the two index bases: mSlotValues starts at 0 for slot 1, while mForcePercentages is
        // indexed by the slot number itself.
        const int64_t base = rules->mMission.mSlotValues[size_t(slot - 1)];
        // Stays at the first entry if the force's percentage matches none of the table.
        int selected = 0;
        for (size_t i = 0; i < kPointsPercentages.size(); ++i) {
            // Items follow the order of kPointsPercentages, because SendSelection turns the
            // selected index straight back into a percentage.
            points->AddItem(PointsText(base, kPointsPercentages[i]).GetText());
            if (kPointsPercentages[i] == rules->mForcePercentages[size_t(slot)])
                selected = int(i);
        }
        points->SelectEntry(selected);
        points->Enable(true);
    }
    // The button is shown pressed when commanders are off.
    if (mCommanders != nullptr)
        mCommanders->SetPressed(!CommandersOn(*rules));
    if (mContinue != nullptr)
        mContinue->Enable(ContinueAllowed(*rules));
}

// ---- Continue ----

bool MPSetupOptions::ContinueAllowed(const RulesEngine& rules)
{
    // The local player must hold one of the slots in use: with a count of 2, only forces 1 and 2
    // pass.
    const int count = SlotCount(rules);
    if (count == 0 || rules.mLocalForce < 1 || rules.mLocalForce > count)
        return false;
    // This pass covers all kSlots, so a player left in a slot above the count is checked too.
    for (int slot = 1; slot <= kSlots; ++slot) {
        const uint8_t id = SlotPlayer(rules, slot);
        if (id == kNoPlayer)
            continue;
        // A seat whose player is gone, or who has not the mission, holds the game back.
        const Player* player = rules.GetPlayer(id);
        if (player == nullptr || player->mStatus != 2)
            return false;
    }
    // A slot without FlagA must be seated, and one with FlagB must be empty. With two slots, a
    // seated slot 1 with neither flag and an empty slot 2 with only FlagA let the game go on.
    for (int slot = 1; slot <= count; ++slot) {
        const bool seated = SlotPlayer(rules, slot) != kNoPlayer;
        if (!FlagA(rules, slot) && !seated)
            return false;
        if (FlagB(rules, slot) && seated)
            return false;
    }
    return true;
}

void MPSetupOptions::ContinueStep()
{
    const RulesEngine* rules = Rules();
    if (rules == nullptr)
        return;
    // The ids are gathered first, so that nobody is disconnected while the player map is being
    // walked.
    std::vector<int8_t> unseated;
    for (const auto& entry : rules->mPlayerMap) {
        bool seated = false;
        // The key is cast to the unsigned form in which slots hold ids: a signed key of -2 has to
        // compare as 254.
        for (int slot = 1; slot <= kSlots; ++slot)
            seated = seated || SlotPlayer(*rules, slot) == uint8_t(entry.first);
        if (!seated)
            unseated.push_back(entry.first);
    }
    // Decided before anyone is disconnected; the phase request itself goes out last.
    const bool briefing = CommandersOn(*rules);
    if (gGameApp.mBattle.mNetworkNode != nullptr)
        for (int8_t id : unseated)
            gGameApp.mBattle.mNetworkNode->Disconnect(id, NetworkNode::kReasonNotSeated);
    if (gGameApp.mBattle.mArbiter != nullptr)
        gGameApp.mBattle.mArbiter->NetworkNodeRequest(briefing ? kPhaseBriefing : kPhaseLoading);
}

// ---- Events and messages ----

int MPSetupOptions::SlotOfPointsDropDown(const VComponent* source) const
{
    // Returns 0 for no match, since slots count from 1. The null test keeps a null source from
    // matching a points list that was never bound.
    for (int slot = 1; slot <= kSlots; ++slot)
        if (source != nullptr && source == mPointsBoxes[size_t(slot - 1)])
            return slot;
    return 0;
}

void MPSetupOptions::ChooseMission(int entry)
{
    const RulesEngine* rules = Rules();
    const MissionDescription* mission = mMissions.GetValid(entry);
    // Choosing the mission that is already loaded does nothing. The display is not touched here;
    // OnGameMessage redraws it when kLoadMission arrives.
    if (rules == nullptr || mission == nullptr || IsLoaded(*rules, *mission) || gGameApp.mBattle.mArbiter == nullptr)
        return;
    gGameApp.mBattle.mArbiter->LoadMission(mission->mWorldFile);
}

// True means that the source is one of the controls handled here, even if an entry out of range
// meant that nothing was sent.
bool MPSetupOptions::SendSelection(const VComponent* source)
{
    const RulesEngine* rules = Rules();
    if (source == nullptr || rules == nullptr)
        return false;
    if (source == mCommanders) {
        // Sends the opposite of the current state. The button's look changes only when PointsStep
        // next reads the rules.
        Send(GameSymbol::kNetworkOptionA, MessageArg(int32_t(CommandersOn(*rules) ? 0 : 1)), MessageArg());
        return true;
    }
    if (SendPlayerChoice(source))
        return true;
    if (source == mBriefLimit || source == mGameLimit) {
        const auto& table = source == mBriefLimit ? kBriefSeconds : kGameSeconds;
        // The cast holds because the source has just been found equal to one of two
        // VDropDownListBox pointers.
        const int entry = static_cast<const VDropDownListBox*>(source)->GetSelectedIndex();
        const int32_t seconds = entry >= 0 && entry < kLimitEntries ? table[size_t(entry)] : 0;
        // The flag follows from the seconds: a table value of 300 sends 1 and 300, while 0 or an
        // entry out of range sends 0 and 0, which turns the limit off.
        Send(source == mBriefLimit ? GameSymbol::kNetworkOptionB : GameSymbol::kTimeLimit,
             MessageArg(int32_t(seconds != 0 ? 1 : 0)), MessageArg(uint32_t(seconds)));
        return true;
    }
    if (const int slot = SlotOfPointsDropDown(source); slot != 0) {
        const int entry = mPointsBoxes[size_t(slot - 1)]->GetSelectedIndex();
        if (entry >= 0 && entry < int(kPointsPercentages.size()))
            Send(GameSymbol::kForcePercentage, MessageArg(int32_t(slot)),
                 MessageArg(uint32_t(kPointsPercentages[size_t(entry)])));
        return true;
    }
    if (source == mMapBox) {
        // The entry, not the row: a scrolled list shows later missions in its first rows.
        ChooseMission(mMapBox->GetSelectedEntry());
        return true;
    }
    return false;
}

bool MPSetupOptions::HandleEvent(const ui::Event& event)
{
    VComponent* source = event.mSource;
    if (event.mType == ui::kEventClicked) {
        // Continue and Disconnect act only if the press began on the same control. The result is
        // taken before mPressed is cleared, so one press serves one click at most.
        const bool pressedHere = source != nullptr && source == mPressed;
        mPressed = nullptr;
        if (event.mB == 0)
            CloseDropDowns(source);
        if (source != nullptr && source == mContinue) {
            const RulesEngine* rules = Rules();
            // The rules are checked again at the click, as they may have changed since PointsStep
            // last enabled the button.
            if (pressedHere && rules != nullptr && ContinueAllowed(*rules))
                ContinueStep();
            return true;
        }
        if (source != nullptr && source->GetName() == "DisconnectBtn") {
            if (pressedHere)
                screens::SwitchTo(kMultiplayerSetupId);
            return true;
        }
        Raise(source);
    } else if (event.mType == ui::kEventPressed) {
        mPressed = source;
        if (event.mB == 0)
            CloseDropDowns(source);
        // Lists, the map box and the commanders button act on the press, not the click. The result
        // is kept so that Raise still runs before a handled event returns.
        const bool sent = SendSelection(source);
        Raise(source);
        if (sent)
            return true;
    }
    return GameSetupScreen::HandleEvent(event);
}

void MPSetupOptions::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                   const MessageArg& arg2)
{
    // The range test depends on the numeric order of the symbols: one added between kAddPlayer and
    // kForcePercentage will trigger a redraw here unless excluded. The two time limits are
    // excluded, as none of the steps below redraws their lists.
    if (IsVisible() && symbol >= GameSymbol::kAddPlayer && symbol <= GameSymbol::kForcePercentage &&
        symbol != ForceSymbol::kCommanderEffects && symbol != GameSymbol::kNetworkOptionB &&
        symbol != GameSymbol::kTimeLimit) {
        if (symbol == GameSymbol::kAddPlayer || symbol == GameSymbol::kRemovePlayer ||
            symbol == GameSymbol::kAssignSide) {
            AssignmentStep();
        } else if (symbol == GameSymbol::kLoadMission) {
            // A new mission changes the map fields as well as the seats, so both are redone before
            // the points.
            MapStep();
            AssignmentStep();
        }
        // Runs for each symbol that passed the test, so the Continue button also follows changes
        // that touch no seat.
        PointsStep();
    }
    // The base class receives every message, even while this screen is hidden.
    GameSetupScreen::OnGameMessage(kind, target, symbol, arg1, arg2);
}
