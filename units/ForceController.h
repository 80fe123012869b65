// The force-level order controller: bound to its force slot, it keeps which objects the force's
// platoons see (fed by contact gained, 30, and contact lost, 31) and, for the local player's team,
// speaks the "enemy spotted" reports.
#pragma once

#include <cstdint>
#include <string>

#include "core/RBTree.h"
#include "objects/ObjectKind.h"
#include "units/OrderController.h"

class ForceState;
class GameObject;
class Unit;

class ForceController : public OrderController {
public:
    // Seconds between two sweeps of the entries no own platoon holds.
    static constexpr float kSweepInterval = 3.0f;
    // Commander kind whose platoons report every new enemy.
    static constexpr int32_t kRecon = 0;

    // The controller works in the battle given, or in the one the program runs.
    ForceController() = default;
    explicit ForceController(BattleParts& battle) : OrderController(battle) {}
    ~ForceController() override = default;

    // One call binds the controller to force slot 0-4, stores the index and starts it. The owner,
    // when given, is the force that holds this controller; otherwise the rules engine's force of
    // the slot is looked up at each use. Any other index leaves the controller unbound and idle.
    void SetForce(int32_t index, ForceState* owner = nullptr);
    // The force slot, -1 while unbound.
    int32_t GetForce() const { return mForceIndex; }

    // Gives the spotted map room for the objects the force tracks; sweeps the entries that no own
    // platoon holds, once more than kSweepInterval of game time has passed since the last sweep.
    void Update(float dt) override;
    // 30 and 31 (object id, reporting platoon id) while bound; then the base's handling.
    bool HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b) override;

    // The object is in the spotted map, whatever its mask.
    bool IsSpotted(ObjectId id) const { return mSpotted.Find(id) != nullptr; }
    // Bit s: the force's platoon in unit slot s sees the object; false, with mask 0, when the
    // object is not in the map.
    bool GetSpottedMask(ObjectId id, uint32_t& mask) const
    {
        mask = 0;
        const auto* found = mSpotted.Find(id);
        if (found == nullptr)
            return false;
        mask = found->GetValue();
        return true;
    }

    void ContactGained(ObjectId object, ObjectId platoon);
    void ContactLost(ObjectId object, ObjectId platoon);

    // Object id -> mask of the own platoons' unit slots that see it; mask 0 for an object that a
    // platoon of another force, or an unnamed spotter, reported.
    RBTree<ObjectId, uint32_t> mSpotted;

private:
    // Gives the spotted map room for every object the bound force tracks.
    void MakeRoomForKnownObjects();
    // The bound force: the owner, else the rules engine's force of the slot; null while unbound.
    ForceState* GetBoundForce() const;
    // The unit-slot bit of the platoon in the force; 0 for a platoon outside slots 0-15.
    static uint32_t SlotBit(const ForceState* force, ObjectId platoon);
    // The "enemy spotted" voice of a newly added object, for a force of the local team.
    void Report(const GameObject& object, const Unit* platoon);
    // The report's file name; empty when this report stays silent.
    std::string ReportName(const GameObject& object, bool always) const;
    // The reporting platoon's commander, in the side record of this force's faction, is recon.
    bool HasReconCommander(const ForceState& force, const Unit* platoon) const;

    ForceState* mOwner = nullptr;
    int32_t mForceIndex = -1;
    float mLastSweepTime = 0.0f;
};
