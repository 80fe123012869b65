// The game's widget manager: its component factory, the six in-game dialogs and the in-game interface.
#pragma once

#include <array>

#include "core/String.h"
#include "ui/WidgetManager.h"

class ProcessContainer;

class UIManager : public WidgetManager {
public:
    static constexpr int kDialogCount = 6;
    static constexpr int kDialogTextCount = 10;
    // The game's classes by the name screen files give them, each with its maker, in the order the
    // factory compares them.
    struct WidgetClass {
        const char* name;
        VComponent* (*make)();
    };
    static constexpr int kClassCount = 41;
    static const WidgetClass kClasses[kClassCount];
    // The children of the root found by name after each load, in this order.
    static const char* const kDialogNames[kDialogCount];
    // Places in kDialogNames.
    static constexpr int kActionDialog = 1;
    static constexpr int kObjectivesDialog = 2;
    static constexpr int kOptionsDialog = 3;
    // The root dialog's button modes.
    static constexpr int kModeSingleOk = 1;
    // Lines of the standard dialog texts.
    static constexpr int kTextMissionNotStarted = 2;
    static constexpr int kModeYesNo = 2;

    UIManager() = default;
    ~UIManager() override;

    // The settings' interface sound volume and the dialog texts, then the toolkit's own
    // initialisation (whose answer alone counts).
    bool Init() override;
    // The game's filter in front of the toolkit: nothing for the mouse while the game holds it; in
    // a battle a press on the panels ends a pending order mode; while the root dialog is up, a
    // point outside it is left to the input handler.
    bool HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The toolkit's classes, then the game's.
    VComponent* CreateWidget(const char* className) override;
    void PlayInterfaceSound(const char* name, float volume) override;
    FontManager* GetFontManager() override;
    // Also finds the dialogs.
    void OnRootLoaded() override;

    // Reads up to ten texts of "DialogText.txt" in the language's folder; a missing file or a bad
    // language name leaves them empty, and a read error keeps what was read.
    void LoadDialogTexts();
    const String& GetDialogText(int index) const;
    // Shows or hides the root dialog with one of the standard texts.
    void ShowStandardMessage(bool show, int index, int mode);
    // Shows or hides the root dialog with a text of the caller's; a part of it named `shortenable`
    // (a file's path) is shortened where the whole would not fit (DialogOkPopup::SetUp).
    void ShowMessage(bool show, const char* text, int mode, const char* shortenable = nullptr);
    // Any of the dialogs is shown (with every parent).
    bool IsDialogOpen() const;
    // A dialog by its place in kDialogNames; null when absent.
    VComponent* GetDialog(int index) const;
    // Fits the root to the display, makes its "ControlPanel" the application's and shows it in
    // place of the shell's screen.
    void EnterGameInterface();
    // The root as a game screen; null without one.
    ProcessContainer* GetRootScreen() const;

    void SetMouseCaptured(bool captured) { mMouseCaptured = captured; }
    bool IsMouseCaptured() const { return mMouseCaptured; }

    String mVictoryText = "Victory";
    String mDefeatText = "Defeat";

private:
    bool mMouseCaptured = false;
    std::array<VComponent*, kDialogCount> mDialogs{}; // the root owns them
    std::array<String, kDialogTextCount> mDialogTexts;
};
