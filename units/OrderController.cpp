/*
 * Owns a queue of orders of which only the front one runs, and saves and loads that queue. An
 * order may send a message from its Update that cancels the queue it stands in, so dropped orders
 * pass through Discard, which keeps the running one alive until RunFrontOrder is done with it.
 * Saving writes the count, then each type code ahead of its order's record; loading makes an empty
 * order from the code with CreateOrder and lets it read its own fields. Both forms share one Write
 * and one Read and differ only in the visitor.
 */
#include "units/OrderController.h"

#include <istream>
#include <ostream>
#include <utility>

#include "core/DebugLog.h"
#include "core/Polygon.h"
#include "objects/GameObject.h"
#include "objects/MessageSymbols.h"
#include "objects/RecordFields.h"
#include "units/ArtilleryOrder.h"
#include "units/EngineeringOrders.h"
#include "units/MoveToLocationOrder.h"
#include "world/GameServices.h"

using namespace ObjectRecord;

namespace {

// The shortest order record: a type code and the two base flags.
constexpr int64_t kMinBinaryOrder = 6;
// In text each of the three values takes at least a digit and a separator, 3 * 2 = 6; in binary it
// is 4 + 1 + 1 = 6.
constexpr int64_t kMinTextOrder = 6;

} // namespace

// Returns false so that a reader can log and give up in one return statement; the flush puts the
// line in the log at once.
bool RefuseRecord(const char* reader, const char* why, int64_t value)
{
    gDebugLog << reader << ": " << why << " " << value << '\n';
    gDebugLog.Flush();
    return false;
}

OrderController::OrderController() : OrderController(CurrentBattle()) {}

OrderController::~OrderController()
{
    // Orders go front to back, as the queue holds them.
    while (!mOrders.empty())
        mOrders.pop_front();
}

bool OrderController::HandleMessage(int32_t symbol, const MessageArg&, const MessageArg&)
{
    if (symbol != PlatoonSymbol::kCancel)
        return false;
    StopAndClear();
    return true;
}

std::unique_ptr<Order> OrderController::CreateOrder(BattleParts& battle, int32_t typeCode)
{
    // The order made here has only its battle; Read fills in the rest from the record. Null for an
    // unknown code makes Read refuse the record.
    switch (typeCode) {
    case MoveOrder::kType: return std::make_unique<MoveOrder>(battle);
    case PatrolOrder::kType: return std::make_unique<PatrolOrder>(battle);
    case WaitingMoveOrder::kType: return std::make_unique<WaitingMoveOrder>(battle);
    case ArtilleryOrder::kType: return std::make_unique<ArtilleryOrder>(battle);
    case VehicleFireOrder::kType: return std::make_unique<VehicleFireOrder>(battle);
    case DeployBridgeOrder::kType: return std::make_unique<DeployBridgeOrder>(battle);
    case RetrieveBridgeOrder::kType: return std::make_unique<RetrieveBridgeOrder>(battle);
    case LayMinefieldOrder::kType: return std::make_unique<LayMinefieldOrder>(battle);
    case ClearMinefieldOrder::kType: return std::make_unique<ClearMinefieldOrder>(battle);
    case MoveToLocationOrder::kType: return std::make_unique<MoveToLocationOrder>(battle);
    case RoutePatrolOrder::kType: return std::make_unique<RoutePatrolOrder>(battle);
    case RoamOrder::kType: return std::make_unique<RoamOrder>(battle);
    case FollowOrder::kType: return std::make_unique<FollowOrder>(battle);
    default: return nullptr;
    }
}

void OrderController::AppendOrder(std::unique_ptr<Order> order)
{
    // Null is turned away here and in PushFrontOrder, so the queue holds no null pointers and
    // Write can dereference its entries unchecked.
    if (order != nullptr)
        mOrders.push_back(std::move(order));
}

void OrderController::PushFrontOrder(std::unique_ptr<Order> order)
{
    if (order != nullptr)
        mOrders.push_front(std::move(order));
}

void OrderController::StopAndClear()
{
    if (mOrders.empty())
        return;
    // Stop may send messages that come back here; the queue is taken first.
    std::deque<std::unique_ptr<Order>> dropped;
    dropped.swap(mOrders);
    // Only the front order is stopped, since those behind it have not been run from the front. An
    // order added while Stop runs goes into the emptied mOrders and is not dropped with the rest.
    dropped.front()->Stop();
    while (!dropped.empty()) {
        Discard(std::move(dropped.front()));
        dropped.pop_front();
    }
}

void OrderController::Discard(std::unique_ptr<Order> order)
{
    // An order that is not running is destroyed when the parameter goes out of scope. The running
    // one is kept: if its Update leads to a cancel, StopAndClear comes here while that Update is
    // still on the stack, and its members must outlive the return.
    if (order != nullptr && order.get() == mRunning)
        mDroppedWhileRunning = std::move(order);
}

void OrderController::RunFrontOrder(float elapsed)
{
    Order* front = GetFrontOrder();
    if (front == nullptr)
        return;
    mRunning = front;
    front->Update(elapsed);
    // Cleared as soon as Update is back, so that a later Discard destroys its order at once
    // instead of holding it.
    mRunning = nullptr;
    mDroppedWhileRunning.reset();
}

void OrderController::DropFrontOrder()
{
    if (mOrders.empty())
        return;
    // The order leaves the queue before it is destroyed, so its destructor cannot find it at the
    // front.
    std::unique_ptr<Order> front = std::move(mOrders.front());
    mOrders.pop_front();
    Discard(std::move(front));
}

int32_t OrderController::GetFrontOrderTypeFrom13() const
{
    const Order* front = GetFrontOrder();
    return front != nullptr && front->GetTypeCode() >= 13 ? int32_t(front->GetTypeCode()) : 0;
}

bool OrderController::CopyFrontMovePath(Polygon& path) const
{
    const Order* front = GetFrontOrder();
    // The code must match exactly: a patrol is a MoveOrder by class but has its own code and is
    // refused. On false, path is left as it was.
    if (front == nullptr || front->GetTypeCode() != MoveOrder::kType)
        return false;
    path = static_cast<const MoveOrder*>(front)->GetRoute();
    return true;
}

int OrderController::GetFrontMoveWaypointIndex() const
{
    const Order* front = GetFrontOrder();
    if (front == nullptr || front->GetTypeCode() != MoveOrder::kType)
        return -1;
    return static_cast<const MoveOrder*>(front)->GetRouteIndex();
}

// ---- Records ----

namespace {

// A queued order's record as a record field; in text an empty line ends it. A record that fails
// to read fails the stream.
template <class QueuedOrder>
struct OrderField {
    QueuedOrder& order;

    void WriteBinary(std::ostream& out) const { WriteOrderBinary(out, order); }
    bool ReadBinary(std::istream& in) { return bool(ReadOrderBinary(in, order)); }
    void WriteText(std::ostream& out) const
    {
        // The extra line end only separates the orders in the file; ReadText has no step of its
        // own for it.
        out << order;
        out << '\n';
    }
    bool ReadText(std::istream& in) { return bool(in >> order); }
};
// Lets OrderField{...} work out its type from the argument: a const order when writing, a plain
// one when reading.
template <class QueuedOrder>
OrderField(QueuedOrder&) -> OrderField<QueuedOrder>;

} // namespace

template <class Writer>
bool OrderController::Write(const OrderController& controller, Writer& writer)
{
    writer(uint32_t(controller.mOrders.size()));
    for (const std::unique_ptr<Order>& order : controller.mOrders) {
        writer(int32_t(order->GetTypeCode()));
        writer(OrderField{std::as_const(*order)});
    }
    return writer.Done();
}

template <class Reader>
bool OrderController::Read(std::istream& in, Reader& reader, const char* name, int64_t orderBytes,
                           OrderController& controller)
{
    int32_t count = 0;
    reader(count);
    if (!reader.Done())
        return RefuseRecord(name, "no order count", 0);
    // Checked before the loop, so a damaged count is refused at the start: at 6 bytes an order, a
    // count of 100 needs 600 bytes.
    if (count > 0 && !CountFits(in, count, orderBytes))
        return RefuseRecord(name, "order count beyond the record", count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0;
        reader(type);
        // The reader is asked after every step, since the type code must be good before it picks a
        // class.
        if (!reader.Done())
            return RefuseRecord(name, "no type code for order", i);
        std::unique_ptr<Order> order = CreateOrder(controller.GetBattle(), type);
        if (order == nullptr)
            return RefuseRecord(name, "no order class for type code", type);
        reader(OrderField{*order});
        if (!reader.Done())
            return RefuseRecord(name, "bad record of order", i);
        // An order joins the queue only once its whole record has been read; a half-read one is
        // destroyed on the return above.
        controller.mOrders.push_back(std::move(order));
    }
    return true;
}

bool OrderController::WriteBinary(std::ostream& out, const OrderController& controller)
{
    BinaryWriter writer(out);
    return Write(controller, writer);
}

bool OrderController::WriteText(std::ostream& out, const OrderController& controller)
{
    TextWriter writer(out, TextWriter::kAfterEachLine);
    return Write(controller, writer);
}

bool OrderController::ReadBinary(std::istream& in, OrderController& controller)
{
    BinaryReader reader(in);
    return Read(in, reader, "OrderController::ReadBinary", kMinBinaryOrder, controller);
}

bool OrderController::ReadText(std::istream& in, OrderController& controller)
{
    TextReader reader(in);
    return Read(in, reader, "OrderController::ReadText", kMinTextOrder, controller);
}
