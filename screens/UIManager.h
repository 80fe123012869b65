// The game's widget manager: its component factory, the six in-game dialogs and the in-game interface.
#pragma once

#include <array>

#include "core/String.h"
#include "ui/WidgetManager.h"

class ProcessContainer;

class UIManager : public WidgetManager {
public:
    static constexpr int kDialogCount = 6;
    // The children of the root found by name after each load, in this order.
    static const char* const kDialogNames[kDialogCount];

    UIManager() = default;
    ~UIManager() override;

    // The settings' interface sound volume, then the toolkit's own initialisation.
    bool Init() override;
    // Keyboard messages go to the widgets; mouse messages do not while the game holds the mouse.
    bool HandleWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The toolkit's classes, then the game's.
    VComponent* CreateWidget(const char* className) override;
    SoundManager* GetSoundSystem() override;
    FontManager* GetFontManager() override;
    // Also finds the dialogs.
    void OnRootLoaded() override;

    // Shows or hides the root dialog with one of the standard texts.
    void ShowStandardMessage(bool show, int index, int mode);
    // Shows or hides the root dialog with a text of the caller's.
    void ShowMessage(bool show, const char* text, int mode);
    // Any of the dialogs is shown (with every parent).
    bool IsDialogOpen() const;
    // A dialog by its place in kDialogNames; null when absent.
    VComponent* GetDialog(int index) const;
    // Fits the root to the display and makes its "ControlPanel" the application's.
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
};
