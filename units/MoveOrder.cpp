#include "units/MoveOrder.h"

#include <istream>
#include <ostream>

#include "app/GameApp.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "units/OrderFields.h"
#include "units/Unit.h"

using namespace ObjectRecord;

namespace {

// A saved index names an element of its array; the empty array's is 0.
bool IndexFits(int32_t index, int count)
{
    return index >= 0 && (index < count || index == 0);
}

} // namespace

MoveOrder::MoveOrder()
{
    mTypeCode = kType;
}

MoveOrder::MoveOrder(ObjectId unit, const Vector3& destination)
{
    SetUp(unit, kType);
    mDestinations.push_back(destination);
}

void MoveOrder::SetUp(ObjectId unit, uint32_t type)
{
    mTypeCode = type;
    mUnitId = unit;
    mValid = FindPlatoon() != nullptr;
    mColumnAllowed = mValid;
}

Unit* MoveOrder::FindPlatoon() const
{
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    return objects != nullptr ? objects->FindUnit(mUnitId) : nullptr;
}

void MoveOrder::SendToPlatoon(int32_t symbol, const MessageArg& a, const MessageArg& b) const
{
    if (Unit* platoon = FindPlatoon())
        SendObjectMessage(platoon, symbol, a, b);
}

void MoveOrder::Stop()
{
    SendToPlatoon(kSymbolOrderOver, MessageArg(), MessageArg());
    mFinished = true;
}

bool MoveOrder::ReadBinary(std::istream& in)
{
    if (!Order::ReadBinary(in))
        return false;
    uint32_t unit = 0;
    int32_t count = 0;
    if (!ReadU32(in, unit) || !ReadI32(in, count) || !UnitRecord::CountFits(in, count, 12))
        return false;
    std::vector<Vector3> destinations(static_cast<size_t>(count));
    OrderFields::BinaryIn io{in};
    for (Vector3& destination : destinations)
        io(destination);
    int32_t destinationIndex = 0;
    Polygon route;
    int32_t routeIndex = 0;
    float finalHeading = 0.0f;
    if (!io.ok || !ReadI32(in, destinationIndex) || !IndexFits(destinationIndex, count) || !route.ReadBinary(in) ||
        !ReadI32(in, routeIndex) || !IndexFits(routeIndex, route.GetPointCount()) || !ReadFloat(in, finalHeading))
        return false;
    mUnitId = unit;
    mDestinations = std::move(destinations);
    mDestinationIndex = destinationIndex;
    mRoute = route;
    mRouteIndex = routeIndex;
    mFinalHeading = finalHeading;
    return true;
}

bool MoveOrder::WriteBinary(std::ostream& out) const
{
    if (!Order::WriteBinary(out))
        return false;
    WriteU32(out, mUnitId);
    WriteI32(out, int32_t(mDestinations.size()));
    OrderFields::BinaryOut io{out};
    for (const Vector3& destination : mDestinations)
        io(destination);
    WriteI32(out, mDestinationIndex);
    mRoute.WriteBinary(out);
    WriteI32(out, mRouteIndex);
    WriteFloat(out, mFinalHeading);
    return bool(out);
}

bool MoveOrder::ReadText(std::istream& in)
{
    if (!Order::ReadText(in))
        return false;
    uint32_t unit = 0;
    int32_t count = 0;
    // A destination's text is at least "<0,0,0>".
    if (!(in >> unit >> count) || !UnitRecord::CountFits(in, count, 7))
        return false;
    std::vector<Vector3> destinations(static_cast<size_t>(count));
    for (Vector3& destination : destinations)
        if (!(in >> destination))
            return false;
    int32_t destinationIndex = 0;
    Polygon route;
    int32_t routeIndex = 0;
    float finalHeading = 0.0f;
    if (!(in >> destinationIndex) || !IndexFits(destinationIndex, count) || !route.ReadText(in) ||
        !(in >> routeIndex) || !IndexFits(routeIndex, route.GetPointCount()) || !(in >> finalHeading))
        return false;
    mUnitId = unit;
    mDestinations = std::move(destinations);
    mDestinationIndex = destinationIndex;
    mRoute = route;
    mRouteIndex = routeIndex;
    mFinalHeading = finalHeading;
    return true;
}

bool MoveOrder::WriteText(std::ostream& out) const
{
    if (!Order::WriteText(out))
        return false;
    UnitRecord::Line(out, mUnitId);
    UnitRecord::Line(out, mDestinations.size());
    for (const Vector3& destination : mDestinations)
        UnitRecord::Line(out, destination);
    UnitRecord::Line(out, mDestinationIndex);
    mRoute.WriteText(out);
    UnitRecord::Line(out, mRouteIndex);
    UnitRecord::Line(out, mFinalHeading);
    return bool(out);
}

// ---- Patrols ----

PatrolOrder::PatrolOrder()
{
    mTypeCode = kType;
}

PatrolOrder::PatrolOrder(ObjectId unit, const Vector3& point) : MoveOrder(unit, point)
{
    mTypeCode = kType;
    if (const Unit* platoon = FindPlatoon())
        mDestinations = {platoon->mPosition, point};
    else
        mDestinations = {Vector3(), point};
    mDestinationIndex = 1;
}

bool PatrolOrder::CheckRecord() const
{
    return mDirection == 1 || mDirection == -1;
}

ORDER_RECORD_FORMS(PatrolOrder, MoveOrder)

RoutePatrolOrder::RoutePatrolOrder()
{
    mTypeCode = kType;
}

RoutePatrolOrder::RoutePatrolOrder(ObjectId unit, const Polygon& route)
{
    SetUp(unit, kType);
    for (int i = 0; i < route.GetPointCount(); ++i)
        mDestinations.emplace_back(route.GetPoint(i).x, route.GetPoint(i).y, 0.0f);
}

WaitingMoveOrder::WaitingMoveOrder()
{
    mTypeCode = kType;
}

WaitingMoveOrder::WaitingMoveOrder(ObjectId unit, const Vector3& point) : MoveOrder(unit, point)
{
    mTypeCode = kType;
}

ORDER_RECORD_FORMS(WaitingMoveOrder, MoveOrder)
