// MoveOrder and the patrol orders: a platoon driven along a route to its destinations. So far
// what they are made of, their records and the shared stop; the driving comes with vehicle control.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Polygon.h"
#include "core/Vector3.h"
#include "objects/ObjectKind.h"
#include "units/Order.h"

class MessageArg;
class Unit;

// The record operations every order class replaces.
#define ORDER_RECORD_DECLARATIONS                                                                                     \
    bool ReadText(std::istream& in) override;                                                                         \
    bool WriteText(std::ostream& out) const override;                                                                 \
    bool ReadBinary(std::istream& in) override;                                                                       \
    bool WriteBinary(std::ostream& out) const override

class MoveOrder : public Order {
public:
    static constexpr uint32_t kType = 1;
    // The platoon is told an order is over by this symbol.
    static constexpr int32_t kSymbolOrderOver = 47;

    // The loader's: no platoon, no destinations.
    MoveOrder();
    // Valid while the platoon exists.
    MoveOrder(ObjectId unit, const Vector3& destination);

    ORDER_RECORD_DECLARATIONS;
    // Symbol 47 to the platoon, then finished.
    void Stop() override;

    // A further destination at the end of the list.
    void AddDestination(const Vector3& destination) { mDestinations.push_back(destination); }
    void SetFinalHeading(float heading) { mFinalHeading = heading; }

    ObjectId GetUnitId() const { return mUnitId; }
    int GetDestinationCount() const { return int(mDestinations.size()); }
    const Vector3& GetDestination(int i) const { return mDestinations[size_t(i)]; }
    int GetDestinationIndex() const { return mDestinationIndex; }
    const Polygon& GetRoute() const { return mRoute; }
    int GetRouteIndex() const { return mRouteIndex; }
    float GetFinalHeading() const { return mFinalHeading; }

protected:
    // The platoon, looked up by id each time: it may be gone.
    Unit* FindPlatoon() const;
    void SendToPlatoon(int32_t symbol, const MessageArg& a, const MessageArg& b) const;
    // Binds the platoon and the type code; valid when it exists.
    void SetUp(ObjectId unit, uint32_t type);

    ObjectId mUnitId = kNoObjectId;
    std::vector<Vector3> mDestinations;
    int32_t mDestinationIndex = 0;
    Polygon mRoute;
    int32_t mRouteIndex = 0;
    float mFinalHeading = 0.0f;
    // Not saved: worked out again while driving.
    std::array<float, 5> mBlend{};
    bool mColumnAllowed = false;
};

class PatrolOrder : public MoveOrder {
public:
    static constexpr uint32_t kType = 4;

    PatrolOrder();
    // From where the platoon stands to the point and back.
    PatrolOrder(ObjectId unit, const Vector3& point);

    ORDER_RECORD_DECLARATIONS;

    int16_t GetDirection() const { return mDirection; }

protected:
    template <typename IO>
    void Fields(IO& io)
    {
        io(mDirection);
    }
    bool CheckRecord() const;

    // +1 up the destination list, -1 back.
    int16_t mDirection = 1;
};

// A patrol over the points of a route object.
class RoutePatrolOrder : public PatrolOrder {
public:
    static constexpr uint32_t kType = 14;

    RoutePatrolOrder();
    RoutePatrolOrder(ObjectId unit, const Polygon& route);
};

// A move that holds still until its platoon has been worn down.
class WaitingMoveOrder : public MoveOrder {
public:
    static constexpr uint32_t kType = 5;

    WaitingMoveOrder();
    WaitingMoveOrder(ObjectId unit, const Vector3& point);

    ORDER_RECORD_DECLARATIONS;

private:
    template <typename IO>
    void Fields(IO& io)
    {
        io(mReleased);
    }
    bool CheckRecord() const { return true; }

    bool mReleased = false;
};
