#include "units/VehicleController.h"

#include <istream>
#include <ostream>

#include "app/GameApp.h"
#include "core/DebugLog.h"
#include "core/Random.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"

using namespace ObjectRecord;

namespace {

// The first report falls within this many seconds.
constexpr float kFirstReportWindow = 12.0f;
// A contact list longer than this in a record is refused.
constexpr uint32_t kMaxContacts = 8192;

LaggedFibonacciRandom& Random()
{
    return gGameApp.mRandom != nullptr ? *gGameApp.mRandom : gRandom;
}

bool RefuseOrders(uint32_t count)
{
    if (count == 0)
        return true;
    gDebugLog << "VehicleController: a saved queue of " << count << " orders cannot be read" << '\n';
    gDebugLog.Flush();
    return false;
}

} // namespace

VehicleController::VehicleController(ObjectId vehicle)
    : VehicleController(vehicle, Random().Range(0.0f, kFirstReportWindow))
{
}

VehicleController::VehicleController(ObjectId vehicle, float reportTime) : mReportTime(reportTime), mVehicleId(vehicle)
{
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    if (const GameObject* object = objects != nullptr ? objects->FindObject(vehicle) : nullptr)
        mGoal = Vector2(object->mPosition.x, object->mPosition.y);
}

void VehicleController::Update(float) {}

int VehicleController::HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg&)
{
    if (symbol == kSymbolGoal)
        if (const Vector2* goal = a.GetVector2()) {
            mGoal = *goal;
            mWaypointIndex = 0;
        }
    return 0;
}

void VehicleController::BindVehicle(ObjectId id)
{
    const ObjectManager* objects = gGameApp.mObjectManager.get();
    if (objects == nullptr || objects->FindActor(id) == nullptr)
        return;
    mVehicleId = id;
    mActive = true;
}

bool VehicleController::WriteBinary(std::ostream& out) const
{
    WriteU32(out, mOrderCount);
    WriteFloat(out, mReportTime);
    WriteU32(out, uint32_t(mContacts.size()));
    for (const auto& [id, time] : mContacts) {
        WriteU32(out, id);
        WriteFloat(out, time);
    }
    WriteFloat(out, mGoal.x);
    WriteFloat(out, mGoal.y);
    WriteI32(out, mWaypointIndex);
    mPath.WriteBinary(out);
    WriteU32(out, mVehicleId);
    return bool(out);
}

bool VehicleController::ReadBinary(std::istream& in)
{
    uint32_t orders = 0;
    float reportTime = 0.0f;
    uint32_t contactCount = 0;
    if (!ReadU32(in, orders) || !RefuseOrders(orders) || !ReadFloat(in, reportTime) ||
        !ReadU32(in, contactCount) || contactCount > kMaxContacts)
        return false;
    std::map<ObjectId, float> contacts;
    for (uint32_t i = 0; i < contactCount; ++i) {
        uint32_t id = 0;
        float time = 0.0f;
        if (!ReadU32(in, id) || !ReadFloat(in, time))
            return false;
        contacts[id] = time;
    }
    Vector2 goal;
    int32_t waypoint = 0;
    Polygon path;
    uint32_t vehicle = 0;
    if (!ReadFloat(in, goal.x) || !ReadFloat(in, goal.y) || !ReadI32(in, waypoint) || !path.ReadBinary(in) ||
        !ReadU32(in, vehicle))
        return false;
    mReportTime = reportTime;
    mContacts = std::move(contacts);
    mGoal = goal;
    mWaypointIndex = waypoint;
    mPath = path;
    mVehicleId = vehicle;
    return true;
}

bool VehicleController::WriteText(std::ostream& out) const
{
    out << mOrderCount << '\n' << std::flush;
    out << mReportTime << '\n' << std::flush;
    out << "#" << mContacts.size() << " {" << '\n';
    size_t written = 0;
    for (const auto& [id, time] : mContacts) {
        out << id << "," << '\n' << time;
        out << (++written < mContacts.size() ? "," : "") << '\n';
    }
    out << "}" << '\n' << std::flush;
    out << mGoal << '\n' << std::flush;
    out << mWaypointIndex << '\n' << std::flush;
    mPath.WriteText(out);
    out << '\n' << mVehicleId << '\n' << std::flush;
    return bool(out);
}

bool VehicleController::ReadText(std::istream& in)
{
    uint32_t orders = 0;
    float reportTime = 0.0f;
    char mark = 0;
    uint32_t contactCount = 0;
    char brace = 0;
    if (!(in >> orders) || !RefuseOrders(orders) || !(in >> reportTime >> mark >> contactCount >> brace) ||
        mark != '#' || brace != '{' || contactCount > kMaxContacts)
        return false;
    std::map<ObjectId, float> contacts;
    for (uint32_t i = 0; i < contactCount; ++i) {
        uint32_t id = 0;
        float time = 0.0f;
        char comma = 0;
        if (!(in >> id >> comma >> time) || comma != ',')
            return false;
        if (i + 1 < contactCount && !(in >> comma && comma == ','))
            return false;
        contacts[id] = time;
    }
    Vector2 goal;
    int32_t waypoint = 0;
    Polygon path;
    uint32_t vehicle = 0;
    if (!(in >> mark) || mark != '}' || !(in >> goal >> waypoint) || !path.ReadText(in) || !(in >> vehicle))
        return false;
    mReportTime = reportTime;
    mContacts = std::move(contacts);
    mGoal = goal;
    mWaypointIndex = waypoint;
    mPath = path;
    mVehicleId = vehicle;
    return true;
}
