// Game type, forces and sides, and the victory and defeat decision.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "core/String.h"
#include "core/StringTable.h"
#include "platform/Files.h"
#include "session/Force.h"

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
    // The team (side) a force plays on; 0 outside 0-4.
    int32_t GetForceTeam(int force) const
    {
        return force >= 0 && force < kForceCount ? mForceTeams[size_t(force)] : 0;
    }
    void SetForceTeam(int force, int32_t team)
    {
        if (force >= 0 && force < kForceCount)
            mForceTeams[size_t(force)] = team;
    }
    int32_t GetLocalTeam() const { return GetForceTeam(mLocalForce); }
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
    std::array<int32_t, kForceCount> mForceTeams{};
    StringTable mStringTable;

    // Network players by id 0-3, sides 1-4, mission load: the least the router needs.
    static constexpr int kPlayerCount = 4;
    static constexpr int8_t kNoMachine = -6;

    bool IsMultiplayer() const { return mGameType == kMultiplayer; }
    Force* GetForce(int index) const
    {
        return index >= 0 && index < kForceCount ? mForces[size_t(index)].get() : nullptr;
    }
    Player* GetPlayer(int32_t networkId) const
    {
        return networkId >= 0 && networkId < kPlayerCount ? mPlayers[size_t(networkId)].get() : nullptr;
    }
    void AddPlayer(int32_t networkId, const String& name)
    {
        if (networkId >= 0 && networkId < kPlayerCount)
            mPlayers[size_t(networkId)] = std::make_unique<Player>(int8_t(networkId), name);
    }
    void RemovePlayer(int32_t networkId)
    {
        if (networkId < 0 || networkId >= kPlayerCount)
            return;
        for (int8_t& owner : mSideOwners)
            if (owner == networkId)
                owner = kNoMachine;
        mPlayers[size_t(networkId)].reset();
    }
    void AssignSide(int32_t side, int32_t networkId)
    {
        if (side >= 1 && side <= 4)
            mSideOwners[size_t(side)] = int8_t(networkId);
    }
    void SetObjectiveStatus(int32_t id, bool done) { mObjectiveStatus[id] = done; }
    void PickScreenQuote() { ++mScreenQuotePicks; }
    // Reads the mission description; so far it only names the world file.
    bool LoadMission(const String& name)
    {
        mWorldFileName = name;
        return true;
    }
    // The local mission list: the world files and mission descriptions in the missions folder.
    bool IsKnownMission(const String& missionsFolder, const char* name) const
    {
        for (const char* pattern : {"*.kaz", "*.idx"}) {
            WIN32_FIND_DATAA found{};
            const String search = missionsFolder + pattern;
            HANDLE handle = FindFirstFileA(search, &found);
            if (handle == INVALID_HANDLE_VALUE)
                continue;
            bool known = false;
            do {
                known = String::Compare(found.cFileName, name) == 0;
                if (!known) {
                    String a(found.cFileName);
                    String b(name);
                    a.ToLower();
                    b.ToLower();
                    known = a == b;
                }
            } while (!known && FindNextFileA(handle, &found));
            FindClose(handle);
            if (known)
                return true;
        }
        return false;
    }

    std::array<std::unique_ptr<Force>, kForceCount> mForces;
    std::array<std::unique_ptr<Player>, kPlayerCount> mPlayers;
    int8_t mLocalNetworkId = 0;
    // Owner network id of each side 1-4 (index 0 unused).
    std::array<int8_t, 5> mSideOwners{kNoMachine, kNoMachine, kNoMachine, kNoMachine, kNoMachine};
    std::array<int32_t, kForceCount> mForcePercentages{100, 100, 100, 100, 100};
    uint8_t mNetworkOptionA = 0;
    uint8_t mNetworkOptionB = 0;
    int32_t mNetworkOptionValue = 0;
    uint8_t mTimeLimitOn = 0;
    float mTimeLimit = 0.0f;
    std::map<int32_t, bool> mObjectiveStatus;
    int mScreenQuotePicks = 0;
    bool mLoading = false;
    bool mMissionLoaded = false;
    uint32_t mLoadedDatestamp = 0;
    uint32_t mExpectedDatestamp = 0;
};
