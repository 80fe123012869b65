/*
 * Holds the base order's own record forms and the stream functions that turn a false result from a
 * record into the stream's failbit. Through them the controller can treat a whole order as one
 * field of its queue's record and test only the stream.
 */
#include "units/Order.h"

#include <istream>
#include <ostream>

#include "objects/GameObject.h"
#include "objects/MessageHub.h"
#include "objects/RecordFields.h"
#include "world/GameServices.h"
#include "units/OrderFields.h"
#include "units/Unit.h"

using namespace ObjectRecord;

bool UnitRecord::CountFits(std::istream& in, int64_t count, int64_t bytesEach)
{
    return ObjectRecord::CountFits(in, count, bytesEach);
}

bool UnitRecord::ReadTextFlag(std::istream& in, bool& out)
{
    // Read as an integer, so 2 or -1 also gives true; when the read fails, out keeps its old
    // value.
    int value = 0;
    if (!(in >> value))
        return false;
    out = value != 0;
    return true;
}

void QueueOrderCompletedEvent(const Unit& platoon)
{
    constexpr int32_t kCompletedEvent = 7;
    const int32_t program = platoon.GetScriptEntry(kCompletedEvent);
    MessageHub* hub = MessageHubOf(platoon.GetBattle());
    if (program < 0 || hub == nullptr)
        return;
    auto task = std::make_unique<ScriptTask>();
    task->mProgramIndex = program;
    task->mParameters = {platoon.mId, uint32_t(platoon.mOwner), 0};
    hub->QueueScriptEvent(std::move(task));
}

// The type code is not among the base's fields: the controller writes it ahead of the record, and
// loading needs it first to choose the class.
ORDER_RECORD_FORMS(Order)

std::ostream& operator<<(std::ostream& out, const Order& order)
{
    if (!order.WriteText(out))
        out.setstate(std::ios::failbit);
    return out;
}

std::istream& operator>>(std::istream& in, Order& order)
{
    if (!order.ReadText(in))
        in.setstate(std::ios::failbit);
    return in;
}

std::ostream& WriteOrderBinary(std::ostream& out, const Order& order)
{
    if (!order.WriteBinary(out))
        out.setstate(std::ios::failbit);
    return out;
}

// A failed record stays failed: resetting the stream would hide a cut file.
std::istream& ReadOrderBinary(std::istream& in, Order& order)
{
    if (!order.ReadBinary(in))
        in.setstate(std::ios::failbit);
    return in;
}
