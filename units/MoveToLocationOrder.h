// The route orders towards a location: move to a location, roam and follow. The bridge and
// minefield orders build on them (units/EngineeringOrders.h).
#pragma once

#include <cstdint>

#include "core/Vector2.h"
#include "units/MoveOrder.h"

class GameObject;

class MoveToLocationOrder : public MoveOrder {
public:
    static constexpr uint32_t kType = 13;

    MoveToLocationOrder();
    // A heading of 0 degrees or more is taken on arrival; a negative one leaves the route's.
    MoveToLocationOrder(ObjectId unit, const Vector2& point, float headingDegrees);

    ORDER_RECORD_DECLARATIONS;
    // The behaviour-aware step.
    void Step(Vector2& position, float& turn, const Vector2& waypoint, float elapsed, float speed,
              float heading) override;

    bool HasHeading() const { return mHeadingGiven; }

protected:
    template <typename IO>
    void Fields(IO& io)
    {
        io(mHeadingGiven);
    }
    bool CheckRecord() const { return true; }

    bool mHeadingGiven = false;
};

class RoamOrder : public MoveToLocationOrder {
public:
    static constexpr uint32_t kType = 15;

    RoamOrder();
    // Below a radius of 1 the platoon goes to the centre and stays.
    RoamOrder(ObjectId unit, const Vector2& centre, float radius);

    ORDER_RECORD_DECLARATIONS;
    // A new point on the circle after the last one; never completes.
    bool NextWaypoint() override;
    void Step(Vector2& position, float& turn, const Vector2& waypoint, float elapsed, float speed,
              float heading) override;

private:
    template <typename IO>
    void Fields(IO& io)
    {
        io(mCentre);
        io(mRadius);
    }
    bool CheckRecord() const { return true; }

    Vector2 mCentre;
    float mRadius = 0.0f;
};

class FollowOrder : public MoveToLocationOrder {
public:
    static constexpr uint32_t kType = 16;

    FollowOrder();
    // Valid while both the platoon and the followed object exist.
    FollowOrder(ObjectId unit, ObjectId followed);

    ORDER_RECORD_DECLARATIONS;
    // Keeps behind the followed object; ends only when stopped or when the object is gone.
    void Update(float elapsed) override;
    void Complete() override {}
    bool NextWaypoint() override { return false; }

    ObjectId GetFollowedId() const { return mFollowedId; }

private:
    template <typename IO>
    void Fields(IO& io)
    {
        io(mFollowedId);
    }
    // A followed object that is gone is no fault of the record: the order ends when it runs.
    bool CheckRecord() const { return true; }
    // Plans the route to the point behind the object.
    bool RouteBehind(const GameObject& followed);

    ObjectId mFollowedId = kNoObjectId;
};
