// The shell screens by number, the switch between them with their music, and the load progress.
#pragma once

#include <array>
#include <cstdint>

#include "core/String.h"
#include "world/InterfaceObserver.h"

class VComponent;

class ScreenManager {
public:
    // The shell's screens by number (world/InterfaceObserver.h), as ScreenManager::kMainMenu and
    // the rest.
    using ScreenId = ShellScreen::Id;
    using enum ShellScreen::Id;
    static constexpr int kScreenCount = ShellScreen::kCount;
    // The class name each screen is found by in the shell's root, by id.
    static const char* const kScreenNames[kScreenCount];

    // Faction 1, then Initialize.
    ScreenManager();
    virtual ~ScreenManager() = default;

    // The screens are found by name in the UI manager's current root whenever they are needed:
    // the interface is rebuilt under the manager (display resets, new descriptions), and a kept
    // pointer would outlive its widget. False without a root.
    bool Initialize();
    bool IsInitialized() const { return mInitialized; }
    // Hides the current screen, changes the music for the new one and shows it. An id outside
    // the list or without a screen is logged and changes nothing.
    virtual void SwitchTo(int id);
    int GetCurrentScreen() const { return mCurrentId; }
    VComponent* GetCurrent() const { return mHasCurrent ? GetScreen(mCurrentId) : nullptr; }
    // Null outside the list or for a screen the shell does not have.
    VComponent* GetScreen(int id) const;
    // The loading screen again after the interface was rebuilt; forgets the current screen.
    void ResetLoadScreen();
    // The flags of the mission brief, force placement and force configuration screens; other ids
    // read false and are not kept.
    void SetScreenFlag(int id, bool value);
    bool GetScreenFlag(int id) const;
    bool WasBriefingHeard(int id) const { return GetScreenFlag(id); }
    void SetBriefingHeard(int id, bool value) { SetScreenFlag(id, value); }

    // Written by the single-player set-up, read by the loading screen.
    int32_t mFaction = 1;
    // A half-typed chat line kept across the shell's screens.
    String mPendingChat{""};

private:
    // Empties the play list and plays the track at this offset from the first music track,
    // repeating it.
    static void PlayOffset(int offset);
    static void StopCd();
    void ClearFlags() { mFlags = {}; }

    bool mInitialized = false;
    bool mHasCurrent = false;
    int mCurrentId = kMainMenu;
    std::array<bool, 3> mFlags{}; // kMissionBrief, kForcePlacement, kForceConfig
};
