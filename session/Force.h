// A side's force: its platoons, what it knows of the enemy, its selection, its outcome and its
// multiplayer set-up purchases; and the record of one network player.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <utility>
#include <vector>

#include "core/DynamicArray.h"
#include "core/RBTree.h"
#include "core/String.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/ForceState.h"
#include "objects/ObjectKind.h"
#include "objects/MessageArg.h"

class BattleParts;
class ForceController;
class GameObject;
class Unit;

// A force's part of the saved game.
struct ForceRecord {
    String mName;
    int32_t mIndex = 0;
    int32_t mTeam = 4;
    int32_t mOutcome = 0;
    ObjectId mPlayerUnit = kNoObjectId;
    float mReselectTimer = 0.0f;
};

// One destruction: what was destroyed and by whom.
struct DestructionRecord {
    ObjectId mDestroyed = kNoObjectId;
    ObjectId mAttacker = kNoObjectId;
};

class Force : public ForceState {
public:
    static constexpr int kMaxPlatoonVehicles = 5;
    // Seconds before a destroyed selected platoon is replaced.
    static constexpr float kReselectDelay = 5.0f;
    // Outcomes.
    static constexpr int32_t kUndecided = 0;
    static constexpr int32_t kWon = 1;
    static constexpr int32_t kLost = 2;

    // A force of the given battle; the first form's battle is the one the program runs.
    Force(const String& name, int32_t index, bool computerControlled);
    Force(BattleParts& battle, const String& name, int32_t index, bool computerControlled);
    Force(const Force&) = delete;
    Force& operator=(const Force&) = delete;
    ~Force() override;

    // Messages of target kind 2; the controller's result for 15, 30 and 31, else 0.
    int HandleMessage(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) override;
    void Update(float dt);
    // Stores the index and binds the controller to it.
    void SetIndex(int32_t index);
    int32_t GetIndex() const { return mIndex; }

    // ---- Platoon lists ----
    // Empties the platoon list and both reinforcement lists.
    void ClearUnitLists();
    // Appends the platoons of the unit registry that this force owns (reinforcements left out);
    // a force a player commands then selects the first.
    void CollectPlatoons();
    // Appends the reinforcements (close-air-support objects) of the object registry that this
    // force owns, with their sorties as the stock.
    void CollectReinforcements();
    // Appends one platoon; it learns its index.
    void AddPlatoon(ObjectId id);
    int GetPlatoonCount() const { return mPlatoons.GetSize(); }
    // The platoon id of a list entry; none for an entry past the list, which stays as it is.
    ObjectId GetUnitAt(int slot) const
    {
        return slot >= 0 && slot < mPlatoons.GetSize() ? mPlatoons.At(slot) : kNoObjectId;
    }
    // The platoon of a list entry, or null.
    Unit* GetPlatoonAt(int slot) const;

    // ---- The selected platoon ----
    // Null clears; otherwise the old platoon is deselected and this one marked and, for the local
    // force, made the arbiter's selected platoon.
    void SetPlayerUnit(Unit* platoon);
    void ClearPlayerUnit();
    // The selected platoon object, or null.
    Unit* GetPlayerUnit() const;
    // The platoon to select after the start platoon (the observer's followed platoon, else the
    // selected one), walking this force, then the other forces of its team, then every force.
    Unit* SelectNextUnit() const;
    Unit* SelectPreviousUnit() const;

    // ---- Queries ----
    int CountLiveVehicles() const;
    int CountLivePlatoons() const;
    // The first platoon that sees the point; false when none does.
    bool FindUnitWith(Unit*& out, const Vector3& point, bool leadOnly) const override;
    // The first platoon with a live vehicle that has the point within its sight range.
    bool FindFirstUnit(Unit*& out, const Vector3& point) const;
    // A platoon of the first 16 takes order 63 (artillery).
    bool HasUnitWithProperty63() const override;
    // A platoon of the first 16 whose current order has type 6 and is still alive.
    bool HasUnitOfClass6() const;
    // Whether the object is spotted: the force controller's spotted map holds it, by any platoon.
    bool HasCommanderEffect(ObjectId id) const;
    // The force controller's mask of own platoons that see the object; false when none does.
    bool GetSpottedMask(ObjectId id, uint32_t& mask) const override;

    // ---- Multiplayer set-up ----
    // Percentage of the rules engine for this force times the reinforcement factor, / 100.
    int32_t GetScaledRulesValue() const;
    // The cost of one wave: the reinforcements' costs summed.
    int32_t GetWaveCost() const;
    int32_t SumUnitValue() const { return GetWaveCost(); }
    // The reinforcements' sorties summed.
    int32_t SumReinforcementWaves() const;
    int32_t CountVehicles() const { return SumReinforcementWaves(); }
    // The waves bought.
    int32_t GetCounter() const { return mWaves; }
    // A network game with the set-up option on, points to spend and a placement circle of ours.
    bool HasSetupPhase() const;
    bool CheckMultiplayerDefeat() const { return HasSetupPhase(); }
    bool IsSetupClosed() const;
    bool IsActive() const { return IsSetupClosed(); }
    // The set-up phase applies and a usable reinforcement exists.
    bool HasLiveUnits() const;
    // An air strike of the force can fly: it exists, is active and has sorties left, in any game.
    bool HasUsableStrike() const override { return FindUsableReinforcement() != nullptr; }
    bool IsInPlacementArea(const Vector2& point) const;
    // Closed set-up, or every platoon with vehicles placed inside the area (at least one).
    bool CheckUnitPositions() const;

    // ---- Records ----
    void RecordLoss(ObjectId destroyed, ObjectId attacker);
    void RecordKill(ObjectId destroyed, ObjectId attacker);
    // The save game's force record: name, index, team, outcome, player unit, reselect timer.
    bool WriteBinary(std::ostream& out) const;
    // A record of another index or outcome is refused, and nothing changes.
    bool ReadBinary(std::istream& in);
    // The record's fields without applying them; false on a short record.
    static bool ReadRecord(std::istream& in, ForceRecord& record);
    // Whether a record read for this force may be applied to it.
    bool AcceptsRecord(const ForceRecord& record) const;
    // The same for the force of that index, before the force is made.
    static bool AcceptsRecord(const ForceRecord& record, int32_t index);
    // Takes the record; a saved player unit is selected.
    void ApplyRecord(const ForceRecord& record);

    BattleParts& GetBattle() const { return mBattle; }

    // Fields, in the order of the design (the platoon list, the known objects, index, faction,
    // team, computer control, selected platoon and commander effects are ForceState's); the
    // screens and the rules read and write them.
    RBTree<ObjectId, Vector2> mSpotted;
    String mName;
    uint8_t mControllerActive = 0;
    std::unique_ptr<ForceController> mController;
    int32_t mOutcome = kUndecided;
    uint16_t mPlatoonCount = 0;
    int32_t mReinforcementFactor = -1;
    float mReselectTimer = 0.0f;
    int32_t mPointsSpent = 0;
    int32_t mWaves = 0;
    uint8_t mSetupClosed = 1;
    DynamicArray<DestructionRecord> mLosses;
    DynamicArray<DestructionRecord> mKills;
    DynamicArray<ObjectId> mReinforcements;
    DynamicArray<int32_t> mReinforcementStock;

private:
    // The battle the force plays in: its objects, rules, arbiter and viewpoint.
    BattleParts& mBattle;

    int32_t PointsAvailable() const { return GetScaledRulesValue() - mPointsSpent; }
    bool IsLocalForce() const;
    void AddVehicle(const MessageArg& platoonArg, const MessageArg& templateArg);
    void RemoveVehicle(const MessageArg& platoonArg, const MessageArg& templateArg);
    void PlacePlatoon(const MessageArg& platoonArg, const MessageArg& pointArg);
    void ChangeWaves(int32_t step);
    void SetWaveValues(bool fromStock);
    void CloseSetup(const MessageArg& flagArg);
    void ResetPurchases();
    void CreateMinefield(const MessageArg& pointArg, const MessageArg& angleArg);
    void SelectPlatoon(const MessageArg& platoonArg);
    void NoteSpotted(const MessageArg& objectArg, bool seen);
    // The first reinforcement that is active and has sorties left; null when none.
    GameObject* FindUsableReinforcement() const;
    // Walks for SelectNextUnit (step +1) and SelectPreviousUnit (step -1).
    Unit* SelectUnit(int step) const;
    Unit* WalkForces(const Unit& start, int step, bool ownTeamOnly) const;
    // The local force replaces a destroyed selected platoon after kReselectDelay.
    void ReselectIfDestroyed(float dt);
};

// One machine of a network game.
class Player {
public:
    explicit Player(const String& name) : mName(name) {}
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    virtual ~Player() = default;

    String mName;
    // The mission's files on that machine: 0 missing, 1 present but different, 2 the same.
    int32_t mStatus = 0;
    // Set by symbol 106: the player is ready.
    uint8_t mReady = 0;
    int32_t mKind = 0;
    int32_t mValue = 0;
};
