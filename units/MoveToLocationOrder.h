// The route orders towards a location: move to a location, roam, follow, and the bridge and
// minefield orders that send one member to work. The first three drive; the engineering orders are
// so far what they are made of and their records.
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

class DeployBridgeOrder : public MoveToLocationOrder {
public:
    static constexpr uint32_t kType = 9;

    DeployBridgeOrder();
    DeployBridgeOrder(ObjectId unit, const Vector2& point);

    ORDER_RECORD_DECLARATIONS;

private:
    template <typename IO>
    void Fields(IO& io)
    {
        io(mPhase);
        io(mWorkerId);
        io(mDeployPoint);
        io(mReturnPoint);
        io(mBridgeHeading);
        io(mFirstEnd);
        io(mSecondEnd);
    }
    bool CheckRecord() const { return true; }

    uint32_t mPhase = 0;
    ObjectId mWorkerId = kNoObjectId;
    Vector2 mDeployPoint;
    Vector2 mReturnPoint;
    float mBridgeHeading = 0.0f;
    Vector2 mFirstEnd;
    Vector2 mSecondEnd;
};

class RetrieveBridgeOrder : public MoveToLocationOrder {
public:
    static constexpr uint32_t kType = 10;

    RetrieveBridgeOrder();
    // The point plays no part: the platoon goes to the bridge.
    RetrieveBridgeOrder(ObjectId unit, const Vector2& point, ObjectId bridge);

    ORDER_RECORD_DECLARATIONS;

    ObjectId GetBridgeId() const { return mBridgeId; }

private:
    template <typename IO>
    void Fields(IO& io)
    {
        io(mPhase);
        io(mWorkerId);
        io(mPickUpPoint);
        io(mBridgeId);
    }
    bool CheckRecord() const { return true; }

    uint32_t mPhase = 0;
    ObjectId mWorkerId = kNoObjectId;
    Vector2 mPickUpPoint;
    ObjectId mBridgeId = kNoObjectId;
};

class LayMinefieldOrder : public MoveToLocationOrder {
public:
    static constexpr uint32_t kType = 11;

    LayMinefieldOrder();
    LayMinefieldOrder(ObjectId unit, const Vector2& point, float parameter);

    ORDER_RECORD_DECLARATIONS;

private:
    template <typename IO>
    void Fields(IO& io)
    {
        io(mPhase);
        io(mWorkerId);
        io(mMinefieldPoint);
        io(mWanderPoint);
        io(mEndTime);
        io(mParameter);
    }
    bool CheckRecord() const { return true; }

    uint32_t mPhase = 0;
    ObjectId mWorkerId = kNoObjectId;
    Vector2 mMinefieldPoint;
    Vector2 mWanderPoint;
    float mEndTime = 0.0f;
    float mParameter = 0.0f;
};

class ClearMinefieldOrder : public MoveToLocationOrder {
public:
    static constexpr uint32_t kType = 12;

    ClearMinefieldOrder();
    // Valid while the platoon and the minefield exist.
    ClearMinefieldOrder(ObjectId unit, const Vector2& point, ObjectId minefield);

    ORDER_RECORD_DECLARATIONS;

    ObjectId GetMinefieldId() const { return mMinefieldId; }

private:
    template <typename IO>
    void Fields(IO& io)
    {
        io(mPhase);
        io(mWorkerId);
        io(mWanderPoint);
        io(mMinefieldPoint);
        io(mEndTime);
        io(mMinefieldId);
    }
    bool CheckRecord() const { return true; }

    uint32_t mPhase = 0;
    ObjectId mWorkerId = kNoObjectId;
    Vector2 mWanderPoint;
    Vector2 mMinefieldPoint;
    float mEndTime = 0.0f;
    ObjectId mMinefieldId = kNoObjectId;
};
