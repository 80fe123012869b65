// The chat panel of the multiplayer shell screens: the lines the players exchange before the
// battle, the entry the local player types into, and four buttons showing who is in the game.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"

class VButton;
class VTextComponent;

class MPChatComponent : public ProcessContainer {
public:
    static constexpr int kPlayerButtons = 4;
    // Lines the display keeps; the oldest goes first.
    static constexpr int kKeptLines = 100;
    // A line is cut to this many characters, a player button's name to kMaxNameLength.
    static constexpr size_t kMaxLineLength = 255;
    static constexpr size_t kMaxNameLength = 31;
    // The screen whose arrow keys the entry passes on.
    static constexpr int kForcePlacementScreen = ScreenManager::kMPForcePlacement;

    MPChatComponent();
    const String& GetClassName() const override;
    // The toolkit's post-load step, then the children are bound.
    void ApplyColorKey() override;
    void Show(bool on) override;
    void Enable(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;

    // Finds the children and refreshes the player buttons.
    void BindChildren();
    // Slot 0-3; any other slot, or a missing button, does nothing.
    void RefreshPlayerButton(int slot);
    void RefreshPlayerButtons();
    // A line for the display, shown as text only: control characters become blanks and the
    // line is cut to kMaxLineLength.
    void AddLine(const char* text);
    void ClearLines();

    int GetLineCount() const { return mLineCount; }
    // Line 0 is the oldest kept; empty outside the range.
    const std::string& GetLine(int index) const;
    bool IsTeamChat() const { return mTeamChat; }
    // Whether the keyboard focus (either kind) is on the panel or one of its children.
    bool HoldsFocus() const;
    // A peer's name as a button shows it: control characters as blanks, at most kMaxNameLength.
    static std::string ShownName(const char* name);

private:
    void SendLine();
    void ForwardArrowKey(int32_t key, int32_t phase);
    // The display shows the newest lines that fit it, one to a row (a long one wraps).
    void RebuildDisplay();
    // The kept lines from the first given, one to a row, on the display.
    void ShowLinesFrom(int first);
    // How many rows the display's text takes.
    int ShownRows() const;
    void GiveFocusToParent();
    // The force 1-4 played from the player slot, or -1.
    static int FindForceOfSlot(int slot);

    std::array<VButton*, kPlayerButtons> mPlayerButtons{};
    VTextComponent* mDisplay = nullptr;
    VTextComponent* mEntry = nullptr;
    bool mTeamChat = false;
    // A ring of kept lines, each with its room reserved once: adding a line allocates nothing.
    std::array<std::string, kKeptLines> mLines;
    int mFirstLine = 0;
    int mLineCount = 0;
    std::string mShown;
};
