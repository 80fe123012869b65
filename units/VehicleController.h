// VehicleController: the lowest level of command, owned by a vehicle; so far its goal, path and
// contacts, its binding to the vehicle and its records. The orders come with the platoon code.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>

#include "core/Polygon.h"
#include "core/Vector2.h"
#include "objects/ObjectKind.h"
#include "session/MessageArg.h"

class VehicleController {
public:
    static constexpr int32_t kSymbolGoal = 45;

    // The goal starts where the vehicle stands; the first report falls at a random time.
    explicit VehicleController(ObjectId vehicle);
    VehicleController(ObjectId vehicle, float reportTime);
    VehicleController(const VehicleController&) = delete;
    VehicleController& operator=(const VehicleController&) = delete;
    virtual ~VehicleController() = default;

    // Runs the orders and follows the path; the orders come with the platoon code.
    virtual void Update(float dt);
    // Symbol 45 sets the goal (a Vector2) and plans afresh. The result adds to the vehicle's.
    virtual int HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b);

    // Looks the vehicle up again; found, it is bound and the controller works.
    void BindVehicle(ObjectId id);
    bool GetGoal(Vector2& out) const
    {
        out = mGoal;
        return true;
    }
    bool IsActive() const { return mActive; }
    bool HasOrders() const { return mOrderCount != 0; }
    ObjectId GetVehicleId() const { return mVehicleId; }

    // The records of the vehicle's save. A saved order queue is refused until orders exist.
    bool WriteBinary(std::ostream& out) const;
    bool ReadBinary(std::istream& in);
    bool WriteText(std::ostream& out) const;
    bool ReadText(std::istream& in);

    bool mActive = false;
    uint32_t mOrderCount = 0;
    float mReportTime = 0.0f;
    // Objects the vehicle sees, with the game time each became a contact.
    std::map<ObjectId, float> mContacts;
    ObjectId mVehicleId = kNoObjectId;
    Vector2 mGoal;
    int32_t mWaypointIndex = 0;
    Polygon mPath;
};
