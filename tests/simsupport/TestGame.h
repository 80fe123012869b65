// The program around a simulation test, without the application: one battle's parts, the
// program's own parts (settings, paths, languages, model kits, sounds) and the program's state
// that the simulation reads (the scales, state, view mode, flags). The one instance, gTestGame,
// installs its table of parts before any test runs; a test makes and drops the parts it needs
// as it would the application's, and the simulation reaches them through world/GameServices.h.
#pragma once

#include <cstdint>
#include <memory>

#include "battle/Battle.h"
#include "common/renderer/ModelKitManager.h"
#include "core/GameSettings.h"
#include "core/LanguageManager.h"
#include "core/MessageList.h"
#include "core/PathManager.h"
#include "world/GameServices.h"
#include "sound/TollamerSoundManager.h"

class TestGame {
public:
    // The states the application passes through that the simulation tells apart.
    static constexpr int32_t kStateShell = 3;
    static constexpr int32_t kStateGame = kGameStateBattle;
    static constexpr uint32_t kFlagDebug16 = kGameFlagDebug16;
    static constexpr uint32_t kFlagDebug32 = kGameFlagDebug32;
    static constexpr uint32_t kFlagDebug64 = kGameFlagDebug64;

    TestGame();
    ~TestGame();
    TestGame(const TestGame&) = delete;
    TestGame& operator=(const TestGame&) = delete;

    // Points the simulation at this program's parts again (after a test installed others).
    void Install();

    Battle mBattle;
    std::unique_ptr<GameSettings> mSettings;
    std::unique_ptr<PathManager> mPathManager;
    std::unique_ptr<LanguageManager> mLanguageManager;
    std::unique_ptr<ModelKitManager> mModelKitManager;
    std::unique_ptr<TollamerSoundManager> mSoundManager;
    float mAccelerationScale = 1.0f;
    float mSpeedScale = 1.0f;
    // As the application starts: in the shell, full screen with the interface and the debugging
    // marks of forests and damage zones.
    int32_t mState = kStateShell;
    int32_t mViewMode = 0;
    uint32_t mFlags = 2 | 8 | kGameFlagDebug32 | kGameFlagDebug64;
    uint8_t mDeactivated = 0;
    // The report lines the game view would show; none until a test makes them.
    std::unique_ptr<MessageList> mReportLines;

    int32_t GetState() const { return mState; }
};

extern TestGame gTestGame;
