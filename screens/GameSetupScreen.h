// What the host's and the client's game set-up screens share: the force slots with their player
// drop-downs, the two player tables, the map picture and the slot rules read from the rules engine.
// Set-up choices are never applied here: they go out as game messages and the screens redraw when
// the rules engine has applied them.
#pragma once

#include <array>
#include <cstdint>

#include "core/String.h"
#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"

class RulesEngine;
class VDropDownListBox;

class GameSetupScreen : public ProcessContainer {
public:
    static constexpr int kSlots = 4;
    // Entry 0 of a player drop-down is the no-player entry; four players follow at most.
    static constexpr int kPlayerEntries = 5;
    static constexpr uint8_t kNoPlayer = 250;
    static constexpr int kPeerTextLimit = 64;
    // A mission's line of description, shown wrapped over several rows, may run longer.
    static constexpr int kPeerLineLimit = 256;
    static constexpr int32_t kKeyEscape = 27;
    static constexpr int kMultiplayerSetupId = ScreenManager::kMultiplayerSetup;
    // The points levels of a slot, in drop-down order.
    static constexpr std::array<int32_t, 5> kPointsPercentages{50, 75, 100, 150, 200};

    ~GameSetupScreen() override;

    // The chat component follows the screen's visibility.
    void Show(bool on) override;
    bool OnMouseButton(const ui::Event& event) override;
    // Esc leaves for the multiplayer set-up.
    bool OnChar(const ui::Event& event) override;
    // Open drop-down lists lie over the other children: they are hit first and drawn last.
    VComponent* HitTest(int x, int y) override;
    void DrawChildren(Surface* target) override;

    // A text from another machine as the screens show it: control characters dropped, at most 64
    // characters (or the limit given). It only ever becomes widget text.
    static String PeerText(const String& text, int limit = kPeerTextLimit);
    static String PeerText(const char* text, int limit = kPeerTextLimit);

    // The set-up as the rules engine holds it. Slots are 1-4; anything else reads as no slot.
    static bool HasMission(const RulesEngine& rules);
    static int SlotCount(const RulesEngine& rules);
    // The custom-slot rule: without it slot 1 is the human slot and the others are computer slots.
    static bool FlagA(const RulesEngine& rules, int slot);
    static bool FlagB(const RulesEngine& rules, int slot);
    static int HumanSlots(const RulesEngine& rules);
    // The network id seated in the slot; kNoPlayer for none.
    static uint8_t SlotPlayer(const RulesEngine& rules, int slot);
    static bool CommandersOn(const RulesEngine& rules);
    // Whether a slot's points can be chosen (host) or are shown (client).
    static bool PointsLive(const RulesEngine& rules, int slot);
    // Base points times the percentage in 64 bits, as decimal text.
    static String PointsText(int64_t basePoints, int64_t percentage);

    // The drop-down entry of a network id; 0 (no player) for one the tables do not hold.
    int EntryOfPlayer(int32_t networkId) const;
    // The network id of a drop-down entry; kNoPlayer outside the table.
    uint8_t PlayerOfEntry(int entry) const;
    VDropDownListBox* GetPlayerDropDown(int slot) const;

protected:
    // Finds the shared children; each screen adds its own.
    virtual void BindChildren();
    void ClearBindings();
    // Numbers the connected players (at most four, ids 0-4) and refills every slot's drop-down.
    void AssignmentStep();
    // The mission's map picture from the missions folder, when its name is a bare file name there.
    void ShowMapPicture();
    // The mission's picture, map size, number of human slots and force names; without a mission the
    // picture and force names are cleared and the player drop-downs disabled.
    void ShowMissionFields(VComponent* mapSize, VComponent* humanSlots);
    // Symbol 109 as every receiver reads it: (network id, slot); a reset sends the network id 250.
    static void SendSlotPlayer(int slot, uint8_t networkId);
    static void Send(int32_t symbol, const class MessageArg& arg1, const class MessageArg& arg2);
    // Closes every open drop-down but `keep` (any depth).
    void CloseDropDowns(const VComponent* keep);
    // A selection in slot k's player drop-down: its message. False for any other widget.
    bool SendPlayerChoice(const VComponent* source);
    // The slot 1-4 of a player drop-down; 0 for none.
    int SlotOfPlayerDropDown(const VComponent* source) const;
    // Draw order: the drop-down on top.
    void Raise(VComponent* source);
    // The first entry of a slot's player drop-down: network text 1 for a computer or closed slot,
    // 2 for an open one.
    static String SlotOwnerText(bool closed);
    static void SelectOnly(VDropDownListBox* box, const char* text);
    // The drop-downs that lie over the rest when open, in drawing order.
    virtual int OverlayCount() const { return kSlots; }
    virtual VDropDownListBox* Overlay(int index) const { return GetPlayerDropDown(index + 1); }
    static RulesEngine* Rules();

    std::array<uint8_t, kPlayerEntries> mEntryToPlayer{kNoPlayer, kNoPlayer, kNoPlayer, kNoPlayer, kNoPlayer};
    std::array<int32_t, kPlayerEntries> mPlayerToEntry{};
    VComponent* mChat = nullptr;
    VComponent* mMiniMap = nullptr;
    std::array<VComponent*, kSlots> mForceTexts{};
    std::array<VDropDownListBox*, kSlots> mPlayerBoxes{};
};
