// What the simulation tells the player's interface: the screens implement it and the application
// registers them, so that no simulation folder knows a screen.
#pragma once

#include <cstdint>

class GameServerInfo;
class MessageArg;

// The shell's screens, named after the class each is found by. The numbers are fixed: the
// network game's screen changes carry them and the log shows them.
namespace ShellScreen {
enum Id : int {
    kMainMenu = 0,
    kCredits = 1,
    kSinglePlayerSetup = 2,
    kMissionBrief = 3,
    kGameOptions = 4,
    kMultiplayerSetup = 5,
    kMultiplayerClient = 6,
    kMPSetupOptions = 7,
    kMPSetupForces = 8,
    kAAR = 9,
    kLoadScreen = 10,
    kJoiningMPGame = 11,
    kMPAAR = 12,
    kForceConfig = 13,
    kForcePlacement = 14,
    kEnterBriefing = 15,
    kEnterMPBriefing = 16,
    kMPGameInfo = 17,
    kMPForcePlacement = 18,
    kCredits1 = 19,
    kCredits2 = 20,
};
constexpr int kCount = kCredits2 + 1;
} // namespace ShellScreen

// Each notification does nothing unless the observer wants it.
class InterfaceObserver {
public:
    virtual ~InterfaceObserver() = default;

    // A platoon's orders changed (one finished, was stopped or was dropped): the action buttons follow.
    virtual void OnOrdersChanged() {}
    // The player's platoon was lost and another selected: the control panel shows it.
    virtual void OnSelectionChanged() {}
    // A platoon's fire orders or formation took a new value, whoever set it (the player, a script,
    // the computer, a peer, a saved game): the control panel's two lists follow when it is the one
    // they show.
    virtual void OnStandingOrdersChanged(uint32_t /*platoonId*/) {}
    // The terrain atlas is open: the strategic map lays its grid over it.
    virtual void OnTerrainReady() {}
    // The mission's ground is configured: the strategic map loads its picture.
    virtual void OnMapPictureReady() {}
    // A routed message the interface listens to: target kind, target, symbol and arguments.
    virtual void OnGameMessage(int32_t, const MessageArg&, int32_t, const MessageArg&, const MessageArg&) {}
    // True while the shell shows its load screen.
    virtual bool IsLoadScreenUp() const { return false; }
    // A fatal message in the interface's message box.
    virtual void ShowFatalMessage(const char* /*text*/) {}

    // A network game's phases: the shell screen of the phase (a ShellScreen::Id) and the load
    // screen's progress.
    virtual void ShowScreen(int32_t /*screen*/) {}
    virtual void AdvanceLoadProgress(float /*steps*/) {}
    virtual void ResetLoadProgress() {}
    // A server's answer to a game query, with the query's round trip in milliseconds.
    virtual void OnServerInfo(const GameServerInfo& /*info*/, uint32_t /*ping*/) {}
};

// The registered observer; null when no interface watches (the simulation then runs alone).
InterfaceObserver* GetInterfaceObserver();
void SetInterfaceObserver(InterfaceObserver* observer);
