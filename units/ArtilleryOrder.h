// The two orders without a route: a platoon's artillery fire at a point and the fire order each of
// its vehicles holds meanwhile.
#pragma once

#include <cstdint>

#include "core/Vector3.h"
#include "objects/ObjectKind.h"
#include "units/MoveOrder.h"

class ArtilleryOrder : public Order {
public:
    static constexpr uint32_t kType = 6;
    // Members this close (squared) to the target do not fire.
    static constexpr float kMinRangeSquared = 2500.0f;

    explicit ArtilleryOrder(BattleParts& battle);
    // Draws the firing time and tells every member far enough away to fire.
    ArtilleryOrder(BattleParts& battle, ObjectId unit, const Vector3& target);

    ORDER_RECORD_DECLARATIONS;
    // Cease fire: every member is told to stop; an unfinished order is dropped.
    void Stop() override;
    // Every member is told to stop; the first time, script event 7, the voice and the order
    // buttons.
    void Complete() override;
    void Fail() override { Complete(); }
    // Holds the members still while the firing time runs; completes once it has run out.
    void Update(float elapsed) override;

    ObjectId GetUnitId() const { return mUnitId; }
    float GetTimeLeft() const { return mTimeLeft; }

private:
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        Order::VisitFields(r, f);
        f(r.mUnitId);
        f(r.mTimeLeft);
    }
    // A platoon id, and a time that runs out.
    bool CheckRecord() const;
    // Sends the symbol to each member there is, the platoon looked up again for each.
    void SendToMembers(int32_t symbol, const MessageArg& a) const;

    ObjectId mUnitId = kNoObjectId;
    float mTimeLeft = 0.0f;
};

class VehicleFireOrder : public Order {
public:
    static constexpr uint32_t kType = 7;

    explicit VehicleFireOrder(BattleParts& battle);
    // Hands the vehicle the point; valid when the vehicle exists.
    VehicleFireOrder(BattleParts& battle, ObjectId vehicle, const Vector3& target);

    ORDER_RECORD_DECLARATIONS;
    void Stop() override { Complete(); }
    // The vehicle drops its target.
    void Complete() override;
    void Fail() override { Complete(); }

    ObjectId GetVehicleId() const { return mVehicleId; }

private:
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        Order::VisitFields(r, f);
        f(r.mVehicleId);
    }
    bool CheckRecord() const;

    ObjectId mVehicleId = kNoObjectId;
};
