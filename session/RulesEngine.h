// Game type, forces and sides, and the victory and defeat decision.
#pragma once

#include <array>
#include <cstdint>

#include "core/String.h"
#include "core/StringTable.h"

class RulesEngine {
public:
    static constexpr int kForceCount = 5;
    static constexpr int32_t kSinglePlayer = 1;
    static constexpr int32_t kMultiplayer = 2;

    RulesEngine() = default;
    virtual ~RulesEngine() = default;

    bool LoadStringTable(const char* path) { return mStringTable.Load(path); }
    bool IsGameOver() const { return mGameOver; }
    // 0 undecided, 1 won, 2 lost.
    int32_t GetForceResult(int force) const
    {
        return force >= 0 && force < kForceCount ? mForceResults[size_t(force)] : 0;
    }
    void ClearObjectives() {}
    void PrepareForces() {}

    int32_t mGameType = kSinglePlayer;
    bool mIsServer = false;
    String mWorldFileName;
    bool mLoadFailed = false;
    bool mGameOver = false;
    int mLocalForce = 1;
    int mLocalFaction = 1;
    // Set while a battle runs with the victory checks switched off.
    bool mVictoryCheckDisabled = false;
    bool mBattleStarted = false;
    std::array<int32_t, kForceCount> mForceResults{};
    StringTable mStringTable;
};
