// The force slots and player tables of the game set-up screens.
#include "screens/GameSetupScreen.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "objects/MessageSymbols.h"
#include "screens/BriefingScreen.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "screens/WidgetCalls.h"
#include "session/Arbiter.h"
#include "objects/MessageArg.h"
#include "session/Router.h"
#include "session/RulesEngine.h"
#include "ui/VDropDownListBox.h"

namespace {

// Index 0 belongs to slot 1. BindChildren looks these names up among the screen's children, so
// each must match a widget's name exactly or that slot's drop-down stays null.
const char* const kPlayerBoxNames[GameSetupScreen::kSlots] = {"PlayerAss1DD", "PlayerAss2DD", "PlayerAss3DD",
                                                              "PlayerAss4DD"};
const char* const kForceTextNames[GameSetupScreen::kSlots] = {"ForceSlot1Text", "ForceSlot2Text", "ForceSlot3Text",
                                                              "ForceSlot4Text"};

// Slots count from 1 while the arrays count from 0. This check keeps slot - 1 inside the arrays
// wherever a slot number comes in from a caller.
bool ValidSlot(int slot)
{
    return slot >= 1 && slot <= GameSetupScreen::kSlots;
}

} // namespace

GameSetupScreen::~GameSetupScreen()
{
    // The widget pointers are only forgotten here, not deleted; this class does not own them
    // through these members.
    ClearBindings();
    mEntryToPlayer.fill(kNoPlayer);
    mPlayerToEntry.fill(0);
}

// Null while the battle has no rules engine, so callers test the result before they use it.
RulesEngine* GameSetupScreen::Rules()
{
    return gGameApp.mBattle.mRulesEngine.get();
}

// ---- Texts ----

String GameSetupScreen::PeerText(const char* text, int limit)
{
    String shown("");
    if (text == nullptr)
        return shown;
    int kept = 0;
    for (const char* at = text; *at != '\0' && kept < limit; ++at) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // compare below 0x20 and be dropped as control characters.
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c == 0x7F)
            continue;
        // Only characters that are kept count towards the limit: "A", a tab, "B" with a limit of 2
        // gives "AB".
        shown += char(c);
        ++kept;
    }
    return shown;
}

String GameSetupScreen::PeerText(const String& text, int limit)
{
    return PeerText(text.GetText(), limit);
}

String GameSetupScreen::PointsText(int64_t basePoints, int64_t percentage)
{
    // Multiplying before dividing keeps the percentage from vanishing: 75 points at 50 percent is
    // 3750 / 100 = 37, the fraction cut off, while 50 / 100 first would give 0.
    return String(std::to_string(basePoints * percentage / 100).c_str());
}

String GameSetupScreen::SlotOwnerText(bool closed)
{
    return String(closed ? "Computer" : "Open");
}

void GameSetupScreen::SelectOnly(VDropDownListBox* box, const char* text)
{
    if (box == nullptr)
        return;
    box->ClearItems();
    box->AddItem(text);
    box->SelectEntry(0);
}

// ---- The set-up in the rules engine ----

bool GameSetupScreen::HasMission(const RulesEngine& rules)
{
    return rules.mMission.IsValid();
}

int GameSetupScreen::SlotCount(const RulesEngine& rules)
{
    if (!HasMission(rules))
        return 0;
    const uint32_t count = rules.mMission.mForceCount;
    // The comparison is made unsigned and before the conversion to int, so a huge count ends as 4
    // and cannot turn negative.
    return count > uint32_t(kSlots) ? kSlots : int(count);
}

// True marks a computer slot, false a human one; a slot outside 1-4 reads as false. The mission's
// own flags count only when mMissionFlag is set, otherwise slots 2-4 are true.
bool GameSetupScreen::FlagA(const RulesEngine& rules, int slot)
{
    if (!ValidSlot(slot))
        return false;
    if (rules.mMission.mMissionFlag == 0)
        return slot != 1;
    return rules.mMission.mSlotFlags1[size_t(slot - 1)] != 0;
}

// True closes the slot: AssignmentStep then disables its drop-down and lists no players, and
// PointsLive refuses it. The fallback without mMissionFlag is the same as in FlagA.
bool GameSetupScreen::FlagB(const RulesEngine& rules, int slot)
{
    if (!ValidSlot(slot))
        return false;
    if (rules.mMission.mMissionFlag == 0)
        return slot != 1;
    return rules.mMission.mSlotFlags2[size_t(slot - 1)] != 0;
}

int GameSetupScreen::HumanSlots(const RulesEngine& rules)
{
    int humans = 0;
    // A four-slot mission without mMissionFlag gives 1 here, since FlagA is false for slot 1
    // alone. Without a mission the loop does not run and the result is 0.
    for (int slot = 1; slot <= SlotCount(rules); ++slot)
        humans += FlagA(rules, slot) ? 0 : 1;
    return humans;
}

uint8_t GameSetupScreen::SlotPlayer(const RulesEngine& rules, int slot)
{
    if (!ValidSlot(slot))
        return kNoPlayer;
    const int8_t machine = rules.GetSideMachine(slot);
    // Any negative machine number means nobody is seated. It is mapped before the cast, because -1
    // cast directly would become 255, which is not kNoPlayer.
    return machine < 0 ? kNoPlayer : uint8_t(machine);
}

bool GameSetupScreen::CommandersOn(const RulesEngine& rules)
{
    return rules.IsMultiplayer() && rules.mNetworkOptionA != 0;
}

bool GameSetupScreen::PointsLive(const RulesEngine& rules, int slot)
{
    if (!ValidSlot(slot) || !CommandersOn(rules) || rules.mMission.mMissionFlag == 0 || FlagB(rules, slot))
        return false;
    if (rules.mMission.mSlotValues[size_t(slot - 1)] == 0)
        return false;
    // A computer slot with nobody seated has no points to set; an empty human slot, or a computer
    // slot with a player seated, still does.
    return !(SlotPlayer(rules, slot) == kNoPlayer && FlagA(rules, slot));
}

// ---- Player tables ----

int GameSetupScreen::EntryOfPlayer(int32_t networkId) const
{
    return networkId >= 0 && networkId < kPlayerEntries ? mPlayerToEntry[size_t(networkId)] : 0;
}

uint8_t GameSetupScreen::PlayerOfEntry(int entry) const
{
    return entry >= 0 && entry < kPlayerEntries ? mEntryToPlayer[size_t(entry)] : kNoPlayer;
}

VDropDownListBox* GameSetupScreen::GetPlayerDropDown(int slot) const
{
    return ValidSlot(slot) ? mPlayerBoxes[size_t(slot - 1)] : nullptr;
}

void GameSetupScreen::AssignmentStep()
{
    // The tables are cleared before the engine is looked up, so without one every entry reads as
    // no player instead of keeping old ids.
    mEntryToPlayer.fill(kNoPlayer);
    mPlayerToEntry.fill(0);
    const RulesEngine* rules = Rules();
    if (rules == nullptr)
        return;
    // Ids above 4 and players after the fourth have no entry.
    int entries = 1;
    // Entries are numbered from 1 in map order because 0 stands for no player. Ids met as 0, 2, 7
    // give entry 1 to id 0 and entry 2 to id 2, while 7 is passed over without using up a number.
    for (const auto& [id, player] : rules->mPlayerMap) {
        if (entries >= kPlayerEntries)
            break;
        if (id < 0 || id >= kPlayerEntries || player == nullptr)
            continue;
        mEntryToPlayer[size_t(entries)] = uint8_t(id);
        mPlayerToEntry[size_t(id)] = entries;
        ++entries;
    }
    const int count = SlotCount(*rules);
    for (int slot = 1; slot <= kSlots; ++slot) {
        VDropDownListBox* box = GetPlayerDropDown(slot);
        if (box == nullptr)
            continue;
        box->ClearItems();
        if (slot > count) {
            box->AddItem("--");
            continue;
        }
        const bool closed = FlagB(*rules, slot);
        // This line must go in first: it takes list index 0, so that the players added below get
        // the same index as their entry in the tables.
        box->AddItem(SlotOwnerText(FlagA(*rules, slot) || closed).GetText());
        box->Enable(!closed);
        if (closed)
            continue;
        for (int entry = 1; entry < entries; ++entry) {
            const Player* player = rules->GetPlayer(mEntryToPlayer[size_t(entry)]);
            // A player who can no longer be found still gets an empty line. Leaving it out would
            // shift later players, and SendPlayerChoice would send the wrong network id.
            box->AddItem(PeerText(player != nullptr ? player->mName : String("")).GetText());
        }
    }
}

void GameSetupScreen::ShowMapPicture()
{
    if (mMiniMap == nullptr)
        return;
    const RulesEngine* rules = Rules();
    // The name comes from another machine on a client.
    mMiniMap->SetSurface(rules != nullptr ? ScenarioPicture(rules->mMission.mMapPicture) : nullptr);
    mMiniMap->Invalidate();
}

void GameSetupScreen::ShowMissionFields(VComponent* mapSize, VComponent* humanSlots)
{
    const RulesEngine* rules = Rules();
    if (rules == nullptr)
        return;
    if (!HasMission(*rules)) {
        if (mMiniMap != nullptr)
            mMiniMap->SetSurface(nullptr);
        for (int slot = 1; slot <= kSlots; ++slot) {
            screens::ShowText(mForceTexts[size_t(slot - 1)], "");
            if (VDropDownListBox* box = GetPlayerDropDown(slot))
                box->Enable(false);
        }
        return;
    }
    ShowMapPicture();
    const std::string size =
        std::to_string(rules->mMission.mMapSizeX) + " x " + std::to_string(rules->mMission.mMapSizeY);
    screens::ShowText(mapSize, size.c_str());
    screens::ShowText(humanSlots, std::to_string(HumanSlots(*rules)).c_str());
    const int count = SlotCount(*rules);
    // The loop covers all four slots so that a mission with fewer forces also blanks the names
    // left by a larger one.
    for (int slot = 1; slot <= kSlots; ++slot)
        screens::ShowText(mForceTexts[size_t(slot - 1)],
                          slot <= count ? PeerText(rules->mMission.GetForceName(slot)) : "");
}

// ---- Messages ----

void GameSetupScreen::Send(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2)
{
    // Without an arbiter or a router the message is silently dropped, and callers are not told.
    if (gGameApp.mBattle.mArbiter == nullptr)
        return;
    if (Router* router = gGameApp.mBattle.mArbiter->GetRouter())
        router->SendMessage(Router::kTargetNone, MessageArg(), symbol, arg1, arg2);
}

void GameSetupScreen::SendSlotPlayer(int slot, uint8_t networkId)
{
    MessageArg player;
    // The id is passed as a signed byte, so kNoPlayer, 250, goes in as -6; ids 0-4 are unchanged.
    player.SetNetworkId(int8_t(networkId));
    Send(GameSymbol::kAssignSide, player, MessageArg(int32_t(slot)));
}

int GameSetupScreen::SlotOfPlayerDropDown(const VComponent* source) const
{
    for (int slot = 1; slot <= kSlots; ++slot)
        if (source != nullptr && source == mPlayerBoxes[size_t(slot - 1)])
            return slot;
    return 0;
}

bool GameSetupScreen::SendPlayerChoice(const VComponent* source)
{
    const int slot = SlotOfPlayerDropDown(source);
    if (slot == 0)
        return false;
    // The drop-down cannot be null here, since a non-null source was just matched to it. Entry 0,
    // or an index outside the table, sends kNoPlayer.
    SendSlotPlayer(slot, PlayerOfEntry(GetPlayerDropDown(slot)->GetSelectedIndex()));
    return true;
}

// ---- Binding, drop-downs and input ----

void GameSetupScreen::BindChildren()
{
    mChat = screens::FindNamed(this, "Chat");
    mMiniMap = screens::FindNamed(this, "MiniMapBmp");
    for (int i = 0; i < kSlots; ++i) {
        mForceTexts[size_t(i)] = screens::FindNamed(this, kForceTextNames[i]);
        // A child that is missing or of another type is stored as null, which the other methods
        // treat as a slot without a drop-down.
        mPlayerBoxes[size_t(i)] = dynamic_cast<VDropDownListBox*>(screens::FindNamed(this, kPlayerBoxNames[i]));
    }
}

void GameSetupScreen::ClearBindings()
{
    mChat = nullptr;
    mMiniMap = nullptr;
    mForceTexts.fill(nullptr);
    mPlayerBoxes.fill(nullptr);
}

void GameSetupScreen::CloseDropDowns(const VComponent* keep)
{
    VDropDownListBox::CloseOpenListsOutside(this, keep);
}

void GameSetupScreen::Raise(VComponent* source)
{
    if (auto* box = dynamic_cast<VDropDownListBox*>(source))
        if (VContainer* parent = box->GetParent())
            parent->BringToTop(box);
}

void GameSetupScreen::Show(bool on)
{
    // Read before the base call, which can change the attribute; the chat is then told only about
    // real changes of visibility.
    const bool wasVisible = TestAttributes(kVisible);
    ProcessContainer::Show(on);
    if (mChat != nullptr && wasVisible != on)
        mChat->Show(on);
}

bool GameSetupScreen::OnMouseButton(const ui::Event& event)
{
    if (event.mB == 0)
        CloseDropDowns(nullptr);
    return ProcessContainer::OnMouseButton(event);
}

bool GameSetupScreen::OnChar(const ui::Event& event)
{
    if (event.mA == kKeyEscape) {
        screens::SwitchTo(kMultiplayerSetupId);
        return true;
    }
    return ProcessContainer::OnChar(event);
}

VComponent* GameSetupScreen::HitTest(int x, int y)
{
    if (TestAttributes(kVisible))
        for (int i = OverlayCount() - 1; i >= 0; --i)
            if (VDropDownListBox* box = Overlay(i); box != nullptr && box->IsOpen() && box->IsVisible())
                if (VComponent* hit = box->HitTest(x, y))
                    return hit;
    return ProcessContainer::HitTest(x, y);
}

void GameSetupScreen::DrawChildren(Surface* target)
{
    ProcessContainer::DrawChildren(target);
    if (!TestAttributes(kVisible))
        return;
    // Comes after the base class has drawn the children, so an open list covers its neighbours.
    for (int i = 0; i < OverlayCount(); ++i)
        if (VDropDownListBox* box = Overlay(i); box != nullptr && box->IsOpen() && box->IsVisible())
            box->DrawClipped(target);
}
