// What the objects, vehicles and platoons read of the rules of the battle and ask of them: the
// forces and their teams, which force this machine plays, whether the rules run here, the sides'
// commanders and the console's switches they heed. session/RulesEngine derives from it and keeps
// the rest (players, mission, objectives, campaign, outcome, saved section).
#pragma once

#include <cstdint>

#include "objects/ForceState.h"

struct SideRecord;

class BattleParts;

class BattleRules {
public:
    static constexpr int kForceCount = 5;
    static constexpr int kSideCount = 4;
    static constexpr int32_t kNoGame = -1;
    static constexpr int32_t kSinglePlayer = 1;
    static constexpr int32_t kMultiplayer = 2;

    BattleRules() = default;
    BattleRules(const BattleRules&) = delete;
    BattleRules& operator=(const BattleRules&) = delete;
    virtual ~BattleRules() = default;

    // The force 0-4; null outside and for a slot without one.
    virtual ForceState* GetForce(int index) const = 0;
    // The side's commanders, sides 1-4; null outside.
    virtual SideRecord* GetSideRecord(int32_t side) = 0;
    virtual const SideRecord* GetSideRecord(int32_t side) const = 0;
    // A commander of the local player's, by index, was lost: the campaign (in its current
    // scenario) and the local side's profiles note it.
    virtual void MarkCommanderLost(int32_t commander) = 0;

    bool IsMultiplayer() const { return mGameType == kMultiplayer; }
    // On one machine or on the host: where the rules, scripts and object creation run.
    bool RunsRulesHere() const { return mGameType == kSinglePlayer || mIsServer != 0; }
    // The team of a force; 0 for a slot without one.
    int32_t GetForceTeam(int index) const
    {
        const ForceState* force = GetForce(index);
        return force != nullptr ? force->mTeam : 0;
    }
    int32_t GetLocalTeam() const { return GetForceTeam(mLocalForce); }
    // Faction of the local force; 0 without one.
    int32_t GetLocalFaction() const
    {
        const ForceState* force = GetForce(mLocalForce);
        return force != nullptr ? force->mFaction : 0;
    }

    int32_t mGameType = kNoGame;
    uint8_t mIsServer = 0;
    int32_t mLocalForce = -1;
    // Set by a console switch: every hit does its damage unscaled (factor 100).
    uint8_t mFixedDamageFactor = 0;
    // Flipped by the debug console: a platoon's position is its own, not its first live vehicle's.
    uint8_t mCentreOfMass = 0;
};

// The battle's rules; null while they are not made. Defined with the rules engine.
BattleRules* BattleRulesOf(const BattleParts& battle);
