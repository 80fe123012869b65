// What the three pre-game screens of a network game share (MPSetupForces 8, MPGameInfo 17,
// MPForcePlacement 18): the tab buttons, the ready and quit buttons, the planning countdown and
// the chat panel.
#pragma once

#include <cstdint>

#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"

class Force;
class MPChatComponent;
class Surface;
class VButton;

class MPPreGameScreen : public ProcessContainer {
public:
    static constexpr int kMultiplayerSetupId = ScreenManager::kMultiplayerSetup;
    static constexpr int kSetupForcesId = ScreenManager::kMPSetupForces;
    static constexpr int kGameInfoId = ScreenManager::kMPGameInfo;
    static constexpr int kForcePlacementId = ScreenManager::kMPForcePlacement;
    static constexpr int32_t kKeyTab = 9;
    static constexpr int32_t kKeyEscape = 27;

    // The toolkit's post-load step, then the children are bound.
    void ApplyColorKey() override;
    // Acts only on a real change: a second Show(true) does nothing.
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    // Tab goes to the next screen, Esc leaves as QuitBtn does.
    bool OnChar(const ui::Event& event) override;
    // The base's tick, then the countdown.
    void Tick(float dt) override;
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;

    virtual int GetScreenId() const = 0;
    Force* GetLocalForce() const { return mForce; }
    MPChatComponent* GetChat() const { return mChat; }
    // The planning seconds left, never below zero; false when no countdown runs.
    static bool PlanningTimeLeft(int64_t& seconds);
    // The local player's network id from the rules engine, -1 without one.
    static int32_t LocalSlot();
    // The local player's ready flag.
    static bool IsLocalPlayerReady();

protected:
    virtual void BindChildren();
    // After the shared steps of Show(true) / Show(false).
    virtual void OnShown() {}
    virtual void OnHidden() {}
    // The screen Tab leads to.
    virtual int GetTabTarget() const = 0;
    // This screen's own tab button.
    virtual const char* GetOwnTab() const = 0;

    void RefreshReadyButton();
    void SendReady();
    // QuitBtn and Esc.
    void Leave();
    void SwapQuitTexts();
    static bool IsDirectOrServer();
    // The named widget anywhere below the screen.
    VComponent* Find(const char* name) const;
    template <typename Widget>
    Widget* FindAs(const char* name) const
    {
        return dynamic_cast<Widget*>(Find(name));
    }
    // The face image of a commander of the local side; null when the name is no bare file name.
    static Surface* CommanderFace(int32_t commander);
    // Sends a game message to the local force (target kind 2 with its index); nothing without one.
    void SendToForce(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) const;

    Force* mForce = nullptr;
    VButton* mReadyBtn = nullptr;
    VButton* mQuitBtn = nullptr;
    VComponent* mTimeLeft = nullptr;
    MPChatComponent* mChat = nullptr;
};
