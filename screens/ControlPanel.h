// The in-game control panel over the 3-D view: platoon selection, order lists, the action buttons,
// the view toggle, and the one-line entry for chat or debug commands.
#pragma once

#include <cstdint>
#include <string>

#include "objects/GameObject.h"
#include "screens/ProcessContainer.h"
#include "ui/VButton.h"

class PlatoonActions;
class PlatoonPanel;
class PlatoonSelectors;
class Unit;
class VDropDownListBox;
class VTextComponent;

class ControlPanel : public ProcessContainer {
public:
    // Longest line a peer's text makes on the message list.
    static constexpr size_t kMaxShownLine = 255;

    ControlPanel() = default;
    ~ControlPanel() override = default;

    const String& GetClassName() const override;
    // The text line stays hidden; showing lays the panels out for the display.
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    // A press on a transparent pixel of the panel's image is left to the 3-D view.
    bool OnMouseButton(const ui::Event& event) override;
    // Wheel up shows platoons I-P, down A-H.
    bool OnWheel(const ui::Event& event) override;
    bool OnChar(const ui::Event& event) override;
    bool OnKeyDown(const ui::Event& event) override;
    bool OnKeyUp(const ui::Event& event) override;
    // The map panel first, wherever it lies.
    VComponent* HitTest(int x, int y) override;
    void DrawClipped(Surface* target) override;
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;
    // In-game panels get no tick through the panel.
    void Tick(float) override {}

    // Finds the children and brings the lists and buttons in step.
    void Reset();
    void SelectFirstPlatoon();
    virtual void SetSelectedPlatoon(Unit* platoon);
    // Shows the arbiter's selected platoon again.
    virtual void Refresh();
    // The two order lists show the local force's selected platoon's fire orders and formation.
    void UpdateOrderDropDowns();
    // A platoon's fire orders or formation changed: the lists follow when it is the selected one.
    void OnStandingOrdersChanged(uint32_t platoonId);
    // Enables and presses the twelve action buttons for the local force's selected platoon.
    virtual void UpdateActionButtons();
    // Opens the one-line entry: chat to all (the first entered event is the chat key's own and is
    // dropped), or the debug command line.
    void OpenTextLine(bool toAll);
    void ClearSelectorMarks();
    // Swaps the "Strat" button's two captions.
    virtual void SwapToggleCaption();
    // Closes each order list the press is not in: its field, its arrow or a row of its open box.
    void CloseDropDownsAt(int x, int y);

    // The order buttons ("PlatoonActions"), the view toggle ("Strat") and the platoon step button
    // ("NextPlatoon"); null when the screen has none.
    PlatoonActions* GetPlatoonActions() const { return mActions; }
    VComponent* GetStratButton() const { return mStratButton; }
    VComponent* GetNextButton() const { return mNextButton; }
    VTextComponent* GetTextLine() const { return mTextLine; }
    PlatoonPanel* GetPlatoonPanel() const { return mPlatoonPanel; }
    // What the layout of the 3-D view leaves to the panels: the panel's width on the right, the
    // platoon panel's height at the bottom (0 when missing).
    int GetRightBorderWidth() const { return GetWidth(); }
    int GetBottomPanelHeight() const;

    // A peer's text as the message list shows it: control characters as blanks, at most
    // kMaxShownLine bytes.
    static std::string ShownText(const char* text);
    // The format with its first "%s" replaced by the text; every other '%' stays as it is.
    static std::string InsertText(const char* format, const char* text);

private:
    void ShowBank(bool secondBank);
    // The force's selected platoon becomes the arbiter's and is shown.
    void SyncSelection();
    void EnterLine();
    void SendOrderValue(VDropDownListBox* list, int32_t symbol, int32_t highest);

    String mLastLine{""};
    VComponent* mMapPanel = nullptr; // children
    VTextComponent* mTextLine = nullptr;
    PlatoonSelectors* mBankAH = nullptr;
    PlatoonSelectors* mBankIP = nullptr;
    PlatoonPanel* mPlatoonPanel = nullptr;
    PlatoonActions* mActions = nullptr;
    VDropDownListBox* mRoeList = nullptr;
    VDropDownListBox* mFormationList = nullptr;
    VButton* mStratButton = nullptr;
    VComponent* mNextButton = nullptr;
    VComponent* mPrevButton = nullptr;
    bool mToAll = false;
    bool mSwallowNextEntry = false;
};
