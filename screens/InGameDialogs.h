// The battle's small pop-up dialogs: the pause menu, the objectives, the options and the
// mission-end banner.
#pragma once

#include "screens/ObjectiveChoice.h"
#include "screens/PauseHold.h"
#include "screens/ProcessContainer.h"

class VButton;
class VSlider;

// What the pausing dialogs share: centring over the battle's view, the pause they hold, the focus
// they give back and Esc.
class InGameDialog : public ProcessContainer {
public:
    static constexpr int32_t kCharEscape = 27;

    // Esc hides the dialog.
    bool OnChar(const ui::Event& event) override;
    bool HoldsPause() const { return mPause.IsHeld(); }

protected:
    // Over the renderer's current viewport: ((screen + 2 x origin) - size) / 2 on each axis.
    void Centre();
    // The container's show; a hidden -> shown change takes the pause.
    void ShowPausing(bool on);
    // The control panel takes the active and focus slots, when there is no screen manager (always).
    static void FocusControlPanel(bool always);

    PauseHold mPause;
};

class ActionDialog : public InGameDialog {
public:
    // The pop-up's notice when nothing could be written.
    static constexpr const char* kNotSavedText = "The game was not saved.";

    const String& GetClassName() const override;
    void ApplyColorKey() override;
    // Only in a battle; the save button answers only in a single-player game.
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    // Esc also hands a cancel click to the shell's current screen.
    bool OnChar(const ui::Event& event) override;

    // The campaign's saved game of this battle: "<world>.Sav" in the campaign's folder. False,
    // with a log line, when nothing was written.
    static bool SaveGame();
    // The saved game's name for the world file ("<campaign>\<world base>.Sav"); empty when the
    // world file has no usable base name.
    static String SaveNameFor(const String& campaign, const String& worldFile);

private:
    VButton* mResume = nullptr; // children
    VButton* mSave = nullptr;
    VButton* mAbort = nullptr;
    VButton* mOptions = nullptr;
    VButton* mObjectives = nullptr;
};

class ObjectivesDialog : public InGameDialog {
public:
    const String& GetClassName() const override;
    void ApplyColorKey() override;
    // Fills the three objectives and pauses like the other dialogs of the pause menu.
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    const String& GetObjectiveText(int i) const { return mObjectives.GetText(i); }

private:
    ObjectiveChoice mObjectives;
};

class OptionsDialog : public InGameDialog {
public:
    const String& GetClassName() const override;
    // Only in a battle: the settings into the buttons and sliders, without events.
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;

private:
    // A slider's value into its setting, when it differs from what the setting shows.
    void OnSlider(VSlider& slider);
    void OnToggle(VButton& button);
};

// Shown by the game at a mission's end; it takes no pause and no Esc.
class MissionEndDialog : public InGameDialog {
public:
    const String& GetClassName() const override;
    bool OnChar(const ui::Event&) override { return false; }
    void ApplyColorKey() override;
    // Centres and shows the won or the lost text for the local force's outcome.
    void Show(bool on) override;

private:
    VComponent* mWonText = nullptr; // children
    VComponent* mLostText = nullptr;
};
