// What the simulation asks of the program that runs it: the steps of a mission's flow (load,
// enter, end, unload) and the program's texts and input. The application implements it and names
// its own in the game's services (world/GameServices.h); the simulation never reaches the
// application otherwise.
#pragma once

#include <cstdint>

class String;

class MissionFlow {
public:
    virtual ~MissionFlow() = default;

    // The mission's world file, whole or in its two halves; false when it could not be read.
    virtual bool LoadMission(const char* worldFileName) = 0;
    virtual bool LoadMissionObjects(const char* worldFileName) = 0;
    virtual bool LoadMissionTerrain(const char* worldFileName) = 0;
    virtual void UnloadMission() = 0;
    // The battle's interface and the effects' pictures, once the mission is loaded.
    virtual void LoadGameInterface() = 0;
    virtual void LoadEffectTextures() = 0;
    // From the loading screen into the battle; out of a battle (to the reports) or a demo.
    virtual void EnterBattle() = 0;
    virtual void EndMission() = 0;
    virtual void EndDemo() = 0;
    // Set while a mission loads for a network game's briefing.
    virtual void SetLoading(bool loading) = 0;
    // The misc texts' lines: one of them, empty outside the table.
    static constexpr int kMiscTexts = 14;
    virtual const String& MiscText(int line) const = 0;
    // Why a network game's mission load stopped, for the player taken back from the loading screen.
    virtual void KeepLoadStopReason(const String&) {}
    // The input handler's action waiting for the player's answer (5: a fatal message).
    virtual void SetPendingInputAction(int32_t action) = 0;
    // Runs a recorded command through the current input handler, as the player's key did.
    virtual void ExecuteInputCommand(int32_t command) = 0;
};
