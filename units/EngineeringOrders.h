// The bridge and minefield orders: a platoon's route to a staging point, then one member sent to
// the work site.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/Vector2.h"
#include "units/MoveToLocationOrder.h"

class Actor;
class Bridge;
class ContainmentInfo;

// The work of the bridge and minefield orders: the platoon drives to a staging point, then one
// member (the worker, held by id and looked up at each use) is sent to the work site, works and
// comes back while the platoon waits. Each order runs its own phases; phase 0 is the drive.
class EngineeringOrder : public MoveToLocationOrder {
public:
    using MoveToLocationOrder::MoveToLocationOrder;

    // Within these (squared) of a point the worker is there; the bridge ends ask for closer.
    static constexpr float kNearSquared = 64.0f;
    static constexpr float kBridgeNearSquared = 56.25f;
    // A worker turned within this of the wanted heading faces it.
    static constexpr float kHeadingSlack = 0.3f;
    // The platoon halts this far short of the work point.
    static constexpr float kStagingDistance = 200.0f;

    // The staging point is reached: the worker is chosen and sent to the work point (phase 1).
    bool NextWaypoint() override;
    // Symbol 47 to the platoon, finished, script event 7; once. The bridge orders' completion.
    void Complete() override;

    uint32_t GetPhase() const { return mPhase; }
    ObjectId GetWorkerId() const { return mWorkerId; }

protected:
    // The member that accepts symbol (the highest slot wins), or kNoObjectId.
    ObjectId ChooseWorker(int32_t symbol) const;
    // The worker while it exists and is not destroyed.
    Actor* LiveWorker() const;
    // Keeps the live worker, or chooses one and sends it to the point; false when there is none
    // (the order is stopped then).
    Actor* KeepWorker(const Vector2& point);
    // Symbol 45 with the point to the worker.
    void SendGoal(const Vector2& point) const;
    // The worker's goal as its controller holds it, or the point given.
    Vector2 WorkerGoal(const Actor& worker, const Vector2& otherwise) const;
    // The route towards the point, halting kStagingDistance short of it on the platoon's side.
    void RouteShortOf(const Vector2& point);
    // The place kStagingDistance from point towards from; point itself when from is on it.
    static Vector2 ShortOf(const Vector2& point, const Vector2& from);
    static bool Near(const Actor& worker, const Vector2& point, float rangeSquared);
    // The worker faces the heading within kHeadingSlack, however many turns apart the two are.
    static bool Faces(const Actor& worker, float heading);
    // The battle's clock in seconds.
    float Clock() const;
    // Phase 0: the route update to the staging point; without a route the work starts at once.
    void Drive(float elapsed);
    // The bridge orders' stop: symbol 47, the worker told to stop a bridge action under way, and
    // the order dropped.
    void StopBridgeWork(bool actionUnderWay);
    // The voice of finished work for the local player's platoon.
    void ReportDone(const char* code) const;

    virtual int32_t WorkSymbol() const = 0;
    virtual Vector2 WorkPoint() const = 0;
    // The phases the order's machine has: a saved phase beyond the last is refused.
    virtual uint32_t LastPhase() const = 0;

    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        MoveToLocationOrder::VisitFields(r, f);
        f(r.mPhase);
        f(r.mWorkerId);
    }
    bool CheckRecord() const;

    uint32_t mPhase = 0;
    ObjectId mWorkerId = kNoObjectId;
};

class DeployBridgeOrder : public EngineeringOrder {
public:
    static constexpr uint32_t kType = 9;
    // The bridge ends reach this far onto each bank; the first end is set back further.
    static constexpr float kOntoBank = 15.0f;
    static constexpr float kSetBack = 10.0f;
    // A point on land must be this close (squared) to the gap.
    static constexpr float kGapReachSquared = 5625.0f;
    // How far across the gap the far bank is looked for.
    static constexpr float kGapProbe = 250.0f;

    explicit DeployBridgeOrder(BattleParts& battle);
    // Plans the bridge over the gap nearest the point; not valid when there is none to span.
    DeployBridgeOrder(BattleParts& battle, ObjectId unit, const Vector2& point);

    ORDER_RECORD_DECLARATIONS;
    void Update(float elapsed) override;
    // The bridge stop, the worker told to stop a laying under way.
    void Stop() override;

    // The planned bridge: its place, its first (nearer) and second ends and its heading.
    struct Plan {
        Vector2 deployPoint;
        Vector2 firstEnd;
        Vector2 secondEnd;
        float heading = 0.0f;
    };
    // The bridge over the land area's gap nearest the point, its first end on the side of from.
    static bool PlanBridge(const ContainmentInfo& land, const Vector2& point, const Vector2& from, Plan& plan);

    const Vector2& GetDeployPoint() const { return mDeployPoint; }
    const Vector2& GetReturnPoint() const { return mReturnPoint; }
    float GetBridgeHeading() const { return mBridgeHeading; }
    const Vector2& GetFirstEnd() const { return mFirstEnd; }
    const Vector2& GetSecondEnd() const { return mSecondEnd; }

protected:
    int32_t WorkSymbol() const override { return 53; }
    Vector2 WorkPoint() const override { return mDeployPoint; }
    uint32_t LastPhase() const override { return 4; }

private:
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        EngineeringOrder::VisitFields(r, f);
        f(r.mDeployPoint);
        f(r.mReturnPoint);
        f(r.mBridgeHeading);
        f(r.mFirstEnd);
        f(r.mSecondEnd);
    }
    bool CheckRecord() const;

    Vector2 mDeployPoint;
    Vector2 mReturnPoint;
    float mBridgeHeading = 0.0f;
    Vector2 mFirstEnd;
    Vector2 mSecondEnd;
};

class RetrieveBridgeOrder : public EngineeringOrder {
public:
    static constexpr uint32_t kType = 10;

    explicit RetrieveBridgeOrder(BattleParts& battle);
    // The point plays no part: the platoon goes to the bridge, which must be laid and free.
    RetrieveBridgeOrder(BattleParts& battle, ObjectId unit, const Vector2& point, ObjectId bridge);

    ORDER_RECORD_DECLARATIONS;
    void Update(float elapsed) override;
    // The bridge stop; a pick-up under way is undone and the bridge left standing.
    void Stop() override;

    ObjectId GetBridgeId() const { return mBridgeId; }
    const Vector2& GetPickUpPoint() const { return mPickUpPoint; }

protected:
    int32_t WorkSymbol() const override { return 54; }
    Vector2 WorkPoint() const override { return mPickUpPoint; }
    uint32_t LastPhase() const override { return 5; }

private:
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        EngineeringOrder::VisitFields(r, f);
        f(r.mPickUpPoint);
        f(r.mBridgeId);
    }
    bool CheckRecord() const;
    // The bridge by its id, only while the id names a Bridge.
    Bridge* FindBridge() const;

    Vector2 mPickUpPoint;
    ObjectId mBridgeId = kNoObjectId;
};

// The minefield orders' work: the worker wanders about the point for kWorkTime, then the field is
// made or cleared and the worker comes back.
class MinefieldOrder : public EngineeringOrder {
public:
    using EngineeringOrder::EngineeringOrder;

    static constexpr float kWorkTime = 30.0f;
    static constexpr float kWander = 120.0f;

    void Update(float elapsed) override;

    const Vector2& GetMinefieldPoint() const { return mMinefieldPoint; }
    const Vector2& GetWanderPoint() const { return mWanderPoint; }
    float GetEndTime() const { return mEndTime; }

protected:
    int32_t WorkSymbol() const override { return 55; }
    Vector2 WorkPoint() const override { return mMinefieldPoint; }
    uint32_t LastPhase() const override { return 4; }
    // The work at the end time; false when the order was stopped instead.
    virtual bool FinishWorkSite() = 0;
    // The clearing worker is sent back at each update until it is there.
    virtual bool ResendsWayBack() const = 0;
    bool PointsFinite() const;

    Vector2 mMinefieldPoint;
    Vector2 mWanderPoint;
    float mEndTime = 0.0f;

private:
    // A new wander point once the worker is at the last one; the goal goes out every update.
    void Wander();
    void LeaveWorkSite();
};

class LayMinefieldOrder : public MinefieldOrder {
public:
    static constexpr uint32_t kType = 11;

    explicit LayMinefieldOrder(BattleParts& battle);
    // Not valid for a point in a hole of the land area.
    LayMinefieldOrder(BattleParts& battle, ObjectId unit, const Vector2& point, float parameter);

    ORDER_RECORD_DECLARATIONS;
    // Symbol 47, finished, script event 7, the voice and the order buttons.
    void Complete() override;

    float GetParameter() const { return mParameter; }

protected:
    // Symbol 77 to the platoon's force, which makes the minefield.
    bool FinishWorkSite() override;
    bool ResendsWayBack() const override { return false; }

private:
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        EngineeringOrder::VisitFields(r, f);
        f(r.mMinefieldPoint);
        f(r.mWanderPoint);
        f(r.mEndTime);
        f(r.mParameter);
    }
    bool CheckRecord() const { return EngineeringOrder::CheckRecord() && PointsFinite() && std::isfinite(mParameter); }

    float mParameter = 0.0f;
};

class ClearMinefieldOrder : public MinefieldOrder {
public:
    static constexpr uint32_t kType = 12;

    explicit ClearMinefieldOrder(BattleParts& battle);
    // Valid while the platoon and the minefield exist; the platoon goes to the minefield.
    ClearMinefieldOrder(BattleParts& battle, ObjectId unit, const Vector2& point, ObjectId minefield);

    ORDER_RECORD_DECLARATIONS;
    void Complete() override;

    ObjectId GetMinefieldId() const { return mMinefieldId; }

protected:
    // Symbol 23 to the minefield, which goes; a field already gone stops the order.
    bool FinishWorkSite() override;
    bool ResendsWayBack() const override { return true; }

private:
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        EngineeringOrder::VisitFields(r, f);
        f(r.mWanderPoint);
        f(r.mMinefieldPoint);
        f(r.mEndTime);
        f(r.mMinefieldId);
    }
    bool CheckRecord() const;

    ObjectId mMinefieldId = kNoObjectId;
};
