#include "units/Order.h"

#include <istream>
#include <ostream>

#include "objects/GameObject.h"
#include "objects/RecordFields.h"
#include "session/Arbiter.h"
#include "session/GameServices.h"
#include "session/ScriptEngine.h"
#include "units/Unit.h"

using namespace ObjectRecord;

bool UnitRecord::CountFits(std::istream& in, int64_t count, int64_t bytesEach)
{
    return ObjectRecord::CountFits(in, count, bytesEach);
}

bool UnitRecord::ReadTextFlag(std::istream& in, bool& out)
{
    int value = 0;
    if (!(in >> value))
        return false;
    out = value != 0;
    return true;
}

bool UnitRecord::ReadBinaryFlag(std::istream& in, bool& out)
{
    uint8_t value = 0;
    if (!ReadU8(in, value))
        return false;
    out = value != 0;
    return true;
}

void QueueOrderCompletedEvent(const Unit& platoon)
{
    constexpr int32_t kCompletedEvent = 7;
    const int32_t program = platoon.GetScriptEntry(kCompletedEvent);
    if (program < 0 || GameArbiter() == nullptr)
        return;
    auto task = std::make_unique<ScriptTask>();
    task->mProgramIndex = program;
    task->mParameters = {platoon.mId, uint32_t(platoon.mOwner), 0};
    GameArbiter()->QueueScriptEvent(std::move(task));
}

bool Order::ReadText(std::istream& in)
{
    bool finished = false;
    bool valid = false;
    if (!UnitRecord::ReadTextFlag(in, finished) || !UnitRecord::ReadTextFlag(in, valid))
        return false;
    mFinished = finished;
    mValid = valid;
    return true;
}

bool Order::WriteText(std::ostream& out) const
{
    UnitRecord::Line(out, mFinished ? 1 : 0);
    UnitRecord::Line(out, mValid ? 1 : 0);
    return bool(out);
}

bool Order::ReadBinary(std::istream& in)
{
    bool finished = false;
    bool valid = false;
    if (!UnitRecord::ReadBinaryFlag(in, finished) || !UnitRecord::ReadBinaryFlag(in, valid))
        return false;
    mFinished = finished;
    mValid = valid;
    return true;
}

bool Order::WriteBinary(std::ostream& out) const
{
    WriteU8(out, mFinished ? 1 : 0);
    WriteU8(out, mValid ? 1 : 0);
    return bool(out);
}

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
