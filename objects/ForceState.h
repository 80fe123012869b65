// What the objects, vehicles and platoons read of a side's force and ask of it: its index, faction
// and team, whether the computer commands it, its platoon list, its selected platoon and the objects
// of other sides it keeps track of. session/Force derives from it and keeps the rest (its
// controller, outcome, records and multiplayer set-up).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/DynamicArray.h"
#include "core/RBTree.h"
#include "core/Vector3.h"
#include "objects/ObjectKind.h"

class BattleParts;
class GameObject;
class MessageArg;
class Unit;

class ForceState {
public:
    // Only the first entries of the platoon list are ever looked at.
    static constexpr int kUnitSlots = 16;
    static constexpr uint16_t kNoSlot = 0xFFFF;

    // A force of the battle given, or of the one the program runs.
    ForceState(BattleParts& battle, int32_t index, bool computerControlled)
        : mIndex(index), mComputerControlled(computerControlled ? 1 : 0), mBattle(&battle)
    {
    }
    ForceState(int32_t index, bool computerControlled);
    ForceState(const ForceState&) = delete;
    ForceState& operator=(const ForceState&) = delete;
    virtual ~ForceState() = default;

    // Messages of target kind 2; the controller's result for 15, 30 and 31, else 0.
    virtual int HandleMessage(int32_t symbol, const MessageArg& arg1, const MessageArg& arg2) = 0;

    // The battle the force fights in.
    BattleParts& GetBattle() const { return *mBattle; }

    // Entry 0-15 of the id; kNoSlot when it is not among the first 16.
    uint16_t FindUnitSlot(ObjectId id) const;
    ObjectId GetPlayerUnitId() const { return mPlayerUnit; }

    // The first platoon that sees the point; false when none does.
    virtual bool FindUnitWith(Unit*& out, const Vector3& point, bool leadOnly) const = 0;
    // A platoon of the first 16 takes order 63 (artillery).
    virtual bool HasUnitWithProperty63() const = 0;
    // An air strike of the force can fly: it exists, is active and has sorties left, in any game.
    virtual bool HasUsableStrike() const = 0;
    // The force controller's mask of own platoons that see the object; false when none does.
    virtual bool GetSpottedMask(ObjectId id, uint32_t& mask) const = 0;

    // For every known object that is active or a bridge and lies (3-D) strictly within the squared
    // radius of the point: its id with the current game time.
    void CollectObjectsNear(RBTree<ObjectId, float>& out, const Vector3& point, float radiusSquared) const;
    // The same, appended to out as (id, time) in ascending id order; out's room is reused.
    void CollectObjectsNear(std::vector<std::pair<ObjectId, float>>& out, const Vector3& point,
                            float radiusSquared) const;
    // The vehicles of other sides that this force keeps track of.
    void AddKnownObject(GameObject* object);
    void RemoveKnownObject(ObjectId id);

    DynamicArray<ObjectId> mPlatoons{kUnitSlots};
    RBTree<ObjectId, GameObject*> mKnownObjects;
    int32_t mIndex = 0;
    int32_t mFaction = 0;
    int32_t mTeam = 4;
    uint8_t mComputerControlled = 0;
    ObjectId mPlayerUnit = kNoObjectId;
    uint8_t mCommanderEffects = 1;

private:
    BattleParts* mBattle;

    // Calls add(id) for every known object that is active or a bridge and lies (3-D) strictly
    // within the squared radius of the point, in ascending id order.
    template <typename Add>
    void VisitObjectsNear(const Vector3& point, float radiusSquared, Add add) const;
};
