// PlatoonController: the order controller a platoon owns. It turns the platoon's order and target
// symbols into orders and targets, acknowledges them by voice, runs the current order, prunes the
// targets and chooses new ones.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "core/Vector3.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectKind.h"
#include "units/OrderController.h"
#include "objects/Target.h"

class Actor;
class Unit;

class PlatoonController : public OrderController {
public:
    // Targets are chosen afresh this often (game seconds).
    static constexpr float kScanInterval = 1.5f;
    // Targets farther than this (squared) are dropped.
    static constexpr float kTargetRangeSquared = 1000000.0f;
    // Minefields nearer than this (squared) are reported by a platoon that can clear them.
    static constexpr float kMinefieldReportRangeSquared = 774400.0f;

    // The contacts a platoon's scan usually weighs: its candidates' storage is taken once for them.
    static constexpr int kUsualContacts = 128;

    // Takes ahead the storage of the targets a platoon engages (two per member, each with room
    // for every member as a user) and of its scan: the first scans of a battle take none. The
    // controller works in the battle given, or in the one the program runs.
    explicit PlatoonController(BattleParts& battle);
    PlatoonController();
    ~PlatoonController() override = default;

    // Looks the platoon up; found, the controller is bound to it and works.
    void BindUnit(ObjectId id);
    void Update(float elapsed) override;
    bool HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b) override;

    // Contact-mask bookkeeping of the platoon when members change slots or leave.
    void SwapContactBits(int slotA, int slotB);
    void ClearContactBit(int slot);
    // The target scan: the contacts that may be engaged become targets (85, or 86 and 85 for a
    // held one), in ascending id order, until the platoon has a target per member.
    void ScanForTargets();
    // The engagement pass: idle members take the least used target they can reach and see, then
    // members move from a crowded target to one with fewer users (36, or 40 and 36).
    void AssignTargets();

    // The records: the order queue, the targets, then the controller's own fields.
    static bool WriteBinary(std::ostream& out, const PlatoonController& controller);
    static bool ReadBinary(std::istream& in, PlatoonController& controller);
    static bool WriteText(std::ostream& out, const PlatoonController& controller);
    static bool ReadText(std::istream& in, PlatoonController& controller);

    TargetList& GetTargets() { return mTargets; }
    const TargetList& GetTargets() const { return mTargets; }
    ObjectId GetUnitId() const { return mUnitId; }
    bool IsSelected() const { return mSelected; }
    void SetSelected(bool selected) { mSelected = selected; }
    int32_t GetBehaviour() const { return mBehaviour; }
    float GetBehaviourParameter() const { return mBehaviourParameter; }
    bool HasRallyPoint() const { return mRallyPointGiven; }
    const Vector3& GetRallyPoint() const { return mRallyPoint; }
    float GetLastScanTime() const { return mLastScanTime; }

private:
    // The controller's own fields of a record, as either form reads them.
    struct SavedFields {
        bool mSelected = false;
        float mLastScanTime = 0.0f;
        int32_t mBehaviour = 0;
        Vector3 mRallyPoint;
        bool mRallyPointGiven = false;
        float mBehaviourParameter = 0.0f;
        uint32_t mUnitId = 0;
    };
    void ApplySaved(const SavedFields& saved);
    // The saved fields after the orders and the targets in record order, of the controller or of
    // the fields read before they are applied.
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f);
    static bool WriteTextFields(std::ostream& out, const PlatoonController& controller);
    Unit* FindPlatoon() const;
    // Local platoons are called directly, shared ones through the router.
    void SendToPlatoon(int32_t symbol, const MessageArg& a, const MessageArg& b) const;
    void DropTarget(ObjectId id) const;
    // Symbol 86's work: the users are released and the target destroyed.
    void RemoveTarget(ObjectId id);

    // The order symbols; each returns whether it handled the message.
    bool Move(Unit& platoon, int32_t symbol, const MessageArg& a, const MessageArg& b);
    bool BuildOrder(Unit& platoon, int32_t symbol, const MessageArg& a, const MessageArg& b);
    bool OrderAtObject(Unit& platoon, int32_t symbol, const MessageArg& a, const MessageArg& b);
    // The acknowledgement of a new order for the local player's platoon.
    void Acknowledge(const Unit& platoon, const char* code, const Order& order, float distanceSquared) const;

    // The candidate test of the target scan.
    bool IsScanCandidate(const Unit& platoon, ObjectId id, uint16_t mask) const;
    // The member in the slot when the engagement pass may give it a target: live, without
    // vehicle orders.
    Actor* IdleMember(int slot) const;
    // The target's object exists, a weapon of the vehicle reaches it and the vehicle sees it.
    bool CanEngage(const Actor& vehicle, const Target& target) const;
    // Pass 1 (primary) or 2 (secondary): an idle member without a target takes the least used.
    void TakeLeastUsed(bool primary);
    // Pass 3 (primary) or 4 (secondary): a member leaves a target crowded beyond another.
    void Rebalance(bool primary);
    void PruneTargets(Unit& platoon);
    void ScanAndAssign(Unit& platoon);
    // Tells the platoon's force, and the allies who know otherwise, of the minefields nearby.
    void ReportMinefields(const Unit& platoon) const;

    TargetList mTargets;
    ObjectId mUnitId = kNoObjectId;
    bool mSelected = false;
    float mLastScanTime = 0.0f;
    int32_t mBehaviour = 0;
    Vector3 mRallyPoint;
    bool mRallyPointGiven = false;
    float mBehaviourParameter = 0.0f;
    // The ids walked by the passes that send 86: each 86 removes an entry.
    std::vector<ObjectId> mWalk;
    // The scan's candidates, kept between scans.
    std::vector<ObjectId> mCandidates;
};
