// MoveOrder and the patrol orders: a platoon driven along a route to its destinations as a
// reference point, its members given their goals around it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Polygon.h"
#include "core/Vector3.h"
#include "objects/ObjectKind.h"
#include "units/Order.h"

class ContainmentInfo;
class MessageArg;
class Unit;
namespace ObjectRecord {
class BinaryReader;
class BinaryWriter;
class TextReader;
class TextWriter;
} // namespace ObjectRecord

// The record operations every order class replaces.
#define ORDER_RECORD_DECLARATIONS                                                                                      \
    bool ReadText(std::istream& in) override;                                                                          \
    bool WriteText(std::ostream& out) const override;                                                                  \
    bool ReadBinary(std::istream& in) override;                                                                        \
    bool WriteBinary(std::ostream& out) const override

class MoveOrder : public Order {
public:
    static constexpr uint32_t kType = 1;

    // The loader's: no platoon, no destinations.
    explicit MoveOrder(BattleParts& battle);
    // Valid while the platoon exists.
    MoveOrder(BattleParts& battle, ObjectId unit, const Vector3& destination);
    // The same two in the battle the program runs.
    MoveOrder();
    MoveOrder(ObjectId unit, const Vector3& destination);

    ORDER_RECORD_DECLARATIONS;
    // Symbol 47 to the platoon, then finished.
    void Stop() override;
    // Symbol 47, the completion voice, script event 7, finished.
    void Complete() override;
    // The route update: steps the platoon along its route and places its members.
    void Update(float elapsed) override;
    // On to the next destination, or the completion after the last.
    virtual bool NextWaypoint();
    // Moves the platoon's reference point one update towards the waypoint.
    virtual void Step(Vector2& position, float& turn, const Vector2& waypoint, float elapsed, float speed,
                      float heading);

    // Plans the route to the destination with a lead-in through the place of the platoon's last
    // vehicle. Only a success replaces the route and its index.
    bool BuildRoute(const Vector3& destination);
    // Sends each member its goal (symbol 45) where it differs from the one it has.
    void UpdateVehicleGoals(bool crowded);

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
    // How a behaviour-aware step ended.
    enum class StepResult { Plain, Held, Sidestep };
    // A roam keeps its sidesteps within this circle instead of near the line to the waypoint.
    struct RoamArea {
        Vector2 centre;
        float radius = 0.0f;
    };

    // The platoon, looked up by id each time: it may be gone.
    Unit* FindPlatoon() const;
    void SendToPlatoon(int32_t symbol, const MessageArg& a, const MessageArg& b) const;
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        Order::VisitFields(r, f);
        VisitMoveFields(r, f);
    }
    // The move's own fields, with each visitor: the unit, the destinations (a count, then each),
    // their index, the route, its index and the final heading.
    static void VisitMoveFields(const MoveOrder& r, ObjectRecord::BinaryWriter& f);
    static void VisitMoveFields(MoveOrder& r, ObjectRecord::BinaryReader& f);
    static void VisitMoveFields(const MoveOrder& r, ObjectRecord::TextWriter& f);
    static void VisitMoveFields(MoveOrder& r, ObjectRecord::TextReader& f);
    // Indices within their lists, and places and heading finite.
    bool CheckRecord() const;
    // Binds the platoon and the type code; valid when it exists.
    void SetUp(ObjectId unit, uint32_t type);
    // The heading of the route's last segment; the final heading is kept for a segment of no length.
    float RouteHeading() const;
    // Builds the route to the current destination; false when there is none or it fails.
    bool BuildRouteToCurrent();
    // The plain step towards the waypoint, changed as the platoon's behaviour asks (the
    // behaviour-aware step of the location orders).
    StepResult BehaviourStep(Vector2& position, float& turn, const Vector2& waypoint, const Vector2& plainMove,
                             float elapsed, float speed, float heading, const RoamArea* roam) const;
    // The straight step to the waypoint through BehaviourStep.
    void LocationStep(Vector2& position, float& turn, const Vector2& waypoint, float elapsed, float speed,
                      float heading, const RoamArea* roam) const;
    // The turn from the heading towards the waypoint; near the end of the last route, towards the
    // final heading.
    float TurnTowards(const Vector2& p, const Vector2& w, float heading) const;
    // Symbol 0 with the stepped place to the platoon.
    void SendPosition(const Vector2& p) const;
    // Symbol 7 turning by a step when the turn is more than the slack, then symbol 2.
    void SendTurn(float turn, float heading) const;
    // The largest squared distance of a member from its goal, the bridges under the members
    // (crowded, a reservation of the platoon's released when one vehicle is left on its bridge).
    float MeasureLag(const Unit& platoon, bool& crowded) const;

    ObjectId mUnitId = kNoObjectId;
    std::vector<Vector3> mDestinations;
    int32_t mDestinationIndex = 0;
    Polygon mRoute;
    int32_t mRouteIndex = 0;
    float mFinalHeading = 0.0f;
    // Not saved: worked out again while driving.
    std::array<float, 5> mBlend{};
    bool mColumnAllowed = false;

private:
    // The body of VisitMoveFields, for the four visitors (units/MoveOrder.cpp).
    template <class Record, class Fields>
    static void VisitOwnFields(Record& r, Fields& f);

    // Where the walk of distance along the route from the platoon's place ends; backwards
    // through the points before the route index, or forwards from it.
    Vector2 ColumnPlace(const Vector2& from, float distance, bool forwards) const;
};

class PatrolOrder : public MoveOrder {
public:
    static constexpr uint32_t kType = 4;

    explicit PatrolOrder(BattleParts& battle);
    // From where the platoon stands to the point and back.
    PatrolOrder(BattleParts& battle, ObjectId unit, const Vector3& point);

    ORDER_RECORD_DECLARATIONS;
    // Turns round at either end of the destination list; never completes.
    bool NextWaypoint() override;

    int16_t GetDirection() const { return mDirection; }

protected:
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        MoveOrder::VisitFields(r, f);
        f(r.mDirection);
    }
    bool CheckRecord() const;

    // +1 up the destination list, -1 back.
    int16_t mDirection = 1;
};

// A patrol over the points of a route object.
class RoutePatrolOrder : public PatrolOrder {
public:
    static constexpr uint32_t kType = 14;

    explicit RoutePatrolOrder(BattleParts& battle);
    RoutePatrolOrder(BattleParts& battle, ObjectId unit, const Polygon& route);

    void Step(Vector2& position, float& turn, const Vector2& waypoint, float elapsed, float speed,
              float heading) override;
};

// A move that holds still until its platoon has been worn down.
class WaitingMoveOrder : public MoveOrder {
public:
    static constexpr uint32_t kType = 5;

    explicit WaitingMoveOrder(BattleParts& battle);
    WaitingMoveOrder(BattleParts& battle, ObjectId unit, const Vector3& point);

    ORDER_RECORD_DECLARATIONS;
    // Holds still until the platoon is worn down, then drives as a move.
    void Update(float elapsed) override;

    bool IsReleased() const { return mReleased; }

private:
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        MoveOrder::VisitFields(r, f);
        f(r.mReleased);
    }

    bool mReleased = false;
};
