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
    static constexpr int32_t kSymbolFire = 63;
    static constexpr int32_t kSymbolCancel = 49;
    // Members this close (squared) to the target do not fire.
    static constexpr float kMinRangeSquared = 2500.0f;

    ArtilleryOrder();
    // Draws the firing time and tells every member far enough away to fire.
    ArtilleryOrder(ObjectId unit, const Vector3& target);

    ORDER_RECORD_DECLARATIONS;
    // Cease fire: every member is told to stop; an unfinished order is dropped.
    void Stop() override;

    float GetTimeLeft() const { return mTimeLeft; }

private:
    template <typename IO>
    void Fields(IO& io)
    {
        io(mUnitId);
        io(mTimeLeft);
    }
    bool CheckRecord() const { return true; }

    ObjectId mUnitId = kNoObjectId;
    float mTimeLeft = 0.0f;
};

class VehicleFireOrder : public Order {
public:
    static constexpr uint32_t kType = 7;
    static constexpr int32_t kSymbolTargetPosition = 37;
    static constexpr int32_t kSymbolDropTarget = 40;

    VehicleFireOrder();
    // Hands the vehicle the point; valid when the vehicle exists.
    VehicleFireOrder(ObjectId vehicle, const Vector3& target);

    ORDER_RECORD_DECLARATIONS;
    void Stop() override { Complete(); }
    // The vehicle drops its target.
    void Complete() override;

private:
    template <typename IO>
    void Fields(IO& io)
    {
        io(mVehicleId);
    }
    bool CheckRecord() const { return true; }

    ObjectId mVehicleId = kNoObjectId;
};
