// VehicleDriver: what drives a vehicle along its orders, as the vehicle itself sees it. The vehicle
// owns one, runs it each frame, passes it its messages, draws its path and keeps its record first
// in the vehicle's own; the units folder's VehicleController is the only kind there is, and
// MakeVehicleDriver (defined beside it) makes it, so this folder needs nothing of the units above.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "objects/ObjectKind.h"

class BattleParts;

class MessageArg;
class Polygon;
struct Vector2;

class VehicleDriver {
public:
    virtual ~VehicleDriver() = default;

    // Whether it is bound to its vehicle and works; an unbound driver is not run.
    virtual bool IsActive() const = 0;
    virtual void Update(float dt) = 0;
    // True when the message was taken; the vehicle adds it to its own result.
    virtual bool HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b) = 0;
    // Looks the vehicle up again; found, the driver is bound and works.
    virtual void BindVehicle(ObjectId id) = 0;

    virtual bool HasOrders() const = 0;
    // The point it drives the vehicle to.
    virtual bool GetGoal(Vector2& out) const = 0;
    // The planned path it follows, for the route marks.
    virtual const Polygon& GetPath() const = 0;

    // Its record, which leads the vehicle's own. A reader that fails logs why.
    virtual bool WriteBinary(std::ostream& out) const = 0;
    virtual bool ReadBinary(std::istream& in) = 0;
    virtual bool WriteText(std::ostream& out) const = 0;
    virtual bool ReadText(std::istream& in) = 0;
};

// A new driver of the vehicle, its goal where the vehicle stands. Without a report time its first
// report falls at a random time (a random number is drawn); with one, none is drawn.
// The driver works in the battle given, the vehicle's.
std::unique_ptr<VehicleDriver> MakeVehicleDriver(BattleParts& battle, ObjectId vehicle);
std::unique_ptr<VehicleDriver> MakeVehicleDriver(BattleParts& battle, ObjectId vehicle, float reportTime);
