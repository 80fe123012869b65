// VehicleController: the lowest level of command, owned by a vehicle. It runs the vehicle's own
// orders or drives it to its goal along a planned path, faces and fires at its target, reports to
// its force, and keeps the objects the vehicle sees.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>

#include "core/Polygon.h"
#include "core/MathConstants.h"
#include "core/PoolAllocator.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/ObjectKind.h"
#include "objects/MessageArg.h"
#include "objects/VehicleDriver.h"
#include "units/OrderController.h"

class Actor;
class ForceState;
class Unit;

class VehicleController : public VehicleDriver, public OrderController {
public:
    // Contacts come and go every few looks: their nodes come from a pool.
    using ContactMap = std::map<ObjectId, float, std::less<ObjectId>, PoolAllocator<std::pair<const ObjectId, float>>>;

    // A waypoint this close (squared) counts as reached.
    static constexpr float kWaypointReachedSquared = 64.0f;
    // The vehicle stops steering this close to its target point.
    static constexpr float kStopDistance = 7.5f;
    static constexpr float kReportInterval = 6.0f;
    // A destroyed vehicle forgets a contact this long after it was made.
    static constexpr float kContactMemory = 12.0f;
    // Planned afresh after this many waypoints.
    static constexpr int32_t kWaypointsPerPlan = 2;
    // Sight: objects this close are candidates; the rings of the sensor cones and of sight, each
    // scaled by the seen object's visibility and the viewer's detection (squared distances).
    static constexpr float kCandidateRange = 1500.0f;
    static constexpr float kLongSensorSquared = 2250000.0f;
    static constexpr float kAllRoundSquared = 86142.25f;
    static constexpr float kWideConeSquared = 344569.0f;
    static constexpr float kSightSquared = 774400.0f;
    // Half-angles of the wide and narrow sensor cones.
    static constexpr float kWideCone = kHalfPi;
    static constexpr float kNarrowCone = 0.5235988f;
    // A jammer this close (squared) halves what the vehicle sees.
    static constexpr float kJammingSquared = 1440000.0f;
    // Avoidance looks this many seconds ahead, among neighbours within this many bounding radii.
    static constexpr float kAvoidHorizon = 10.0f;
    static constexpr float kNeighbourRadii = 6.0f;

    // The goal starts where the vehicle stands; the first report falls at a random time. The
    // controller works in the battle given, or in the one the program runs.
    VehicleController(BattleParts& battle, ObjectId vehicle);
    VehicleController(BattleParts& battle, ObjectId vehicle, float reportTime);
    explicit VehicleController(ObjectId vehicle);
    VehicleController(ObjectId vehicle, float reportTime);

    bool IsActive() const override { return OrderController::IsActive(); }
    void Update(float dt) override;
    // 45 sets the goal (a Vector2) and plans afresh; 63 stops the vehicle for a fire order. Every
    // symbol then reaches the base (49 cancels). The result adds to the vehicle's.
    bool HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b) override;

    // Looks the vehicle up again; found, it is bound and the controller works.
    void BindVehicle(ObjectId id) override;
    bool GetGoal(Vector2& out) const override
    {
        out = mGoal;
        return true;
    }
    const Polygon& GetPath() const override { return mPath; }
    bool HasOrders() const override { return GetOrderCount() != 0; }
    ObjectId GetVehicleId() const { return mVehicleId; }

    // The vehicle's senses, after each report: what it sees now becomes a contact (30 to the
    // platoon, in ascending id order), and a contact unseen more than kContactMemory seconds after
    // it was made is lost (31). Keeps the force's bridge usability in step with what is seen.
    void UpdateContacts(ForceState& force);
    // Bends, brakes or cancels the steering vector before the first collision predicted with a
    // neighbour; true when the vector was changed.
    bool AvoidCollisions(Vector2& steer);
    // Time at which the other vehicle comes closest while this one moves at ownVelocity; negative
    // when there is none (both move alike, or the closest point lies behind).
    float ClosestApproach(const Actor& other, const Vector3& ownVelocity) const;
    // Where both vehicles stand t seconds ahead.
    void PredictPositions(const Actor& other, float t, const Vector3& ownVelocity, Vector3& ownAt,
                          Vector3& otherAt) const;

    // Whether the vehicle at p needs a planned path to the goal rather than a straight drive.
    static bool NeedsPath(const Vector2& p, const Vector2& goal, const Actor& vehicle);
    // The vehicle's speed value, as the steering uses it.
    static float SteeringSpeed(const Actor& vehicle);

    // The records of the vehicle's save. A reader that fails logs why and changes nothing but
    // the orders it had appended.
    bool WriteBinary(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadText(std::istream& in) override;

    float mReportTime = 0.0f;
    // Objects the vehicle sees, with the game time each became a contact.
    ContactMap mContacts;
    ObjectId mVehicleId = kNoObjectId;
    Vector2 mGoal;
    // The path's waypoint driven to; 0 plans the path again.
    int32_t mWaypointIndex = 0;
    Polygon mPath;

private:
    void ForgetOldContacts(Actor& vehicle, float now);
    void RunOrders(float dt, Actor& vehicle);
    void Face(Actor& vehicle, const Unit& platoon);
    // Fires at the current target within the rules, or drops a target it cannot keep.
    void Engage(Actor& vehicle, const Unit& platoon);
    void DropTarget(const Actor& vehicle, const Unit& platoon);
    void FollowPath(Actor& vehicle);
    void SteerTowards(Actor& vehicle, const Vector2& p, const Vector2& target);
    void StopForFireOrder(const MessageArg& a);
    Actor* FindVehicle() const;
    // Shared by both record forms once the values are read and checked.
    bool ApplyRecord(float reportTime, ContactMap&& contacts, const Vector2& goal, int32_t waypoint,
                     const Polygon& path, ObjectId vehicle, const char* reader);
};
