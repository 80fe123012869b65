// The running game's parts, for simulation code that holds no pointer of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "world/BattleParts.h"

class Arbiter;
class Battle;
class BattleParts;
class Clock;
class MissionFlow;
class GameSettings;
class LaggedFibonacciRandom;
class LanguageManager;
class MessageList;
class ModelKitManager;
class NetworkNode;
class ObjectManager;
class Observer;
class PathManager;
class RulesEngine;
class StringTable;
class TerrainEngine;
class TollamerSoundManager;
struct Vector3;

// The application's state during a battle, and the command line's flags that draw debugging
// marks: bounds (16), forests (32) and damage zones (64).
constexpr int32_t kGameStateBattle = 4;
constexpr uint32_t kGameFlagDebug16 = 16;
constexpr uint32_t kGameFlagDebug32 = 32;
constexpr uint32_t kGameFlagDebug64 = 64;

// Where the program keeps each part. The program owns the parts and installs its table before
// anything runs (the game in app/GameApp.cpp; a test its own), so the simulation reads them
// without knowing who holds them, and a part made, moved or dropped there is seen here. Until a
// table is installed every part reads as not made, every setting as 0 (1 for the two scales),
// and the mission flow loads nothing (the table of battle/Battle.cpp).
struct GameServices {
    // The battle the program runs: its objects, rules, terrain, arbiter, clock, network node,
    // random numbers and viewpoint.
    BattleParts* battle;
    std::unique_ptr<GameSettings>* settings;
    std::unique_ptr<PathManager>* paths;
    std::unique_ptr<LanguageManager>* languages;
    std::unique_ptr<ModelKitManager>* modelKits;
    std::unique_ptr<TollamerSoundManager>* sounds;
    // Console settings: scales of every body's acceleration cap and every vehicle's speed limit.
    const float* accelerationScale;
    const float* speedScale;
    // The application's state and view mode, the command line's flags, and whether the window is
    // deactivated.
    const int32_t* state;
    const int32_t* viewMode;
    const uint32_t* flags;
    const uint8_t* deactivated;
    // The list of report lines the game view shows; null while there is none.
    MessageList* (*reportLines)();
    // The program's side of a mission's flow.
    MissionFlow* missionFlow;
};

extern GameServices gGameServices;

// The table a program starts from: every part unmade, no report lines, no mission flow.
GameServices UnmadeGameServices();

// While it lives, the simulation's reach points at a second battle, empty but for an object
// manager, a clock and random numbers of its own, and at no sound manager; the program's other
// parts stay. The saved-game check reads a file's objects there, so that nothing they do on the
// way (look up, register, draw a number, play, touch the ground) reaches the running battle. When
// it ends, however its scope is left, the second battle goes (its objects while the reach still
// points at it), then the reach points where it did before. Made by battle/Battle.cpp.
class SpareBattleScope {
public:
    SpareBattleScope();
    ~SpareBattleScope();
    SpareBattleScope(const SpareBattleScope&) = delete;
    SpareBattleScope& operator=(const SpareBattleScope&) = delete;

    // The second battle.
    BattleParts& GetBattle() const;

private:
    GameServices mHeld;
    std::unique_ptr<Battle> mBattle;
    std::unique_ptr<TollamerSoundManager> mNoSounds;
};

// The battle the program runs now.
inline BattleParts& CurrentBattle()
{
    return *gGameServices.battle;
}

// Each of the program's parts; null while it is not made.
inline GameSettings* CurrentSettings()
{
    return gGameServices.settings->get();
}

inline PathManager* GamePaths()
{
    return gGameServices.paths->get();
}

inline LanguageManager* GameLanguages()
{
    return gGameServices.languages->get();
}

inline ModelKitManager* GameModelKits()
{
    return gGameServices.modelKits->get();
}

inline TollamerSoundManager* GameSounds()
{
    return gGameServices.sounds->get();
}

inline MissionFlow& GameMissionFlow()
{
    return *gGameServices.missionFlow;
}

inline int32_t GameState()
{
    return *gGameServices.state;
}

inline int32_t GameViewMode()
{
    return *gGameServices.viewMode;
}

inline uint32_t GameFlags()
{
    return *gGameServices.flags;
}

inline bool GameDeactivated()
{
    return *gGameServices.deactivated != 0;
}

inline float GameAccelerationScale()
{
    return *gGameServices.accelerationScale;
}

inline float GameSpeedScale()
{
    return *gGameServices.speedScale;
}

// Adds the text as a stored white line of the level to the report lines; dropped while the
// game view shows none.
void PostReportLine(const char* text, int level);
// The same for the prefix followed by the text, joined on the stack where they fit: engine
// changes post such lines often.
void PostReportLine(const char* prefix, const char* text, int level);

// The running rules' table of texts by key; null while no rules are made. The rules own the table
// and define this beside it (session/RulesEngine.cpp), so that code below them reads texts
// without knowing the rules.
const StringTable* GameStringTable();
