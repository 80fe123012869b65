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

    explicit MoveToLocationOrder(BattleParts& battle);
    // A heading of 0 degrees or more is taken on arrival; a negative one leaves the route's.
    MoveToLocationOrder(BattleParts& battle, ObjectId unit, const Vector2& point, float headingDegrees);

    ORDER_RECORD_DECLARATIONS;
    // The behaviour-aware step.
    void Step(Vector2& position, float& turn, const Vector2& waypoint, float elapsed, float speed,
              float heading) override;

    bool HasHeading() const { return mHeadingGiven; }

protected:
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        MoveOrder::VisitFields(r, f);
        f(r.mHeadingGiven);
    }

    bool mHeadingGiven = false;
};

class RoamOrder : public MoveToLocationOrder {
public:
    static constexpr uint32_t kType = 15;

    explicit RoamOrder(BattleParts& battle);
    // Below a radius of 1 the platoon goes to the centre and stays.
    RoamOrder(BattleParts& battle, ObjectId unit, const Vector2& centre, float radius);

    ORDER_RECORD_DECLARATIONS;
    // A new point on the circle after the last one; never completes.
    bool NextWaypoint() override;
    void Step(Vector2& position, float& turn, const Vector2& waypoint, float elapsed, float speed,
              float heading) override;

private:
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        MoveToLocationOrder::VisitFields(r, f);
        f(r.mCentre);
        f(r.mRadius);
    }

    Vector2 mCentre;
    float mRadius = 0.0f;
};

class FollowOrder : public MoveToLocationOrder {
public:
    static constexpr uint32_t kType = 16;

    explicit FollowOrder(BattleParts& battle);
    // Valid while both the platoon and the followed object exist.
    FollowOrder(BattleParts& battle, ObjectId unit, ObjectId followed);

    ORDER_RECORD_DECLARATIONS;
    // Keeps behind the followed object; ends only when stopped or when the object is gone.
    void Update(float elapsed) override;
    void Complete() override {}
    bool NextWaypoint() override { return false; }

    ObjectId GetFollowedId() const { return mFollowedId; }

private:
    // The followed id is not checked: an object that is gone is no fault of the record, and the
    // order ends when it runs.
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        MoveToLocationOrder::VisitFields(r, f);
        f(r.mFollowedId);
    }
    // Plans the route to the point behind the object.
    bool RouteBehind(const GameObject& followed);

    ObjectId mFollowedId = kNoObjectId;
};
