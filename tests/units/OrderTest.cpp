// The order base, the order controller's queue, its factory and its records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "MoveWorld.h"
#include "core/BinaryStream.h"
#include "units/ArtilleryOrder.h"
#include "units/EngineeringOrders.h"
#include "units/ForceController.h"
#include "units/MoveToLocationOrder.h"
#include "units/OrderController.h"
#include "units/VehicleController.h"
#include "tests/support/SavedRecordChecks.h"

namespace {

// Counts what the controller does to it.
struct OrderLog {
    // Counts calls of Stop; a cancel should reach just the front order, so this can stay below the
    // number of orders destroyed.
    int stops = 0;
    int updates = 0;
    // Raised by the order's destructor, so it shows when a controller lets go of an order, whether
    // by a cancel, an update or its own destruction.
    int destroyed = 0;
};

class LoggedOrder : public Order {
public:
    LoggedOrder(OrderLog& log, bool valid, std::function<void()> onUpdate = {})
        : Order(CurrentBattle()), mLog(log), mOnUpdate(std::move(onUpdate))
    {
        // The factory makes no class for code 3, so this order cannot be mistaken for a real one
        // by its code.
        mTypeCode = 3;
        // The test chooses the flag: a platoon's controller drops an order with false here at its
        // next update instead of running it.
        mValid = valid;
    }
    ~LoggedOrder() override { ++mLog.destroyed; }
    void Stop() override
    {
        ++mLog.stops;
        // Stopping finishes the order, as the shared stop of the real orders does.
        mFinished = true;
    }
    void Update(float) override
    {
        // Counted before the callback runs, so an update that cancels its own order is still
        // counted. The callback is tested first because calling an empty std::function throws.
        ++mLog.updates;
        if (mOnUpdate)
            mOnUpdate();
        // Still alive: ASan would see a freed order here.
        ++mTouches;
    }

private:
    OrderLog& mLog;
    // Stored inside the order, so an order destroyed during its own update would take the running
    // function with it.
    std::function<void()> mOnUpdate;
    // Nothing reads this value; it is there to be written after the callback, which touches the
    // order's memory once more.
    int mTouches = 0;
};

// The order's binary record as a string, which may hold zero bytes, so two records can be compared
// byte for byte. The type code is not part of it; the queue writes that ahead of each record.
std::string Binary(const Order& order)
{
    std::ostringstream out;
    WriteOrderBinary(out, order);
    return out.str();
}

// The text record, written through the stream operator. A test reads it back with ReadText.
std::string Text(const Order& order)
{
    std::ostringstream out;
    out << order;
    return out.str();
}

// The finished flag comes first and the valid flag second, each on its own line in text and one
// byte in binary. The expected bytes are built by count because a string made from a literal would
// end at its first zero. Reading "5 0" shows that a number other than 1 also counts as true:
// finished, but not valid.
TEST(OrderTest, TheBaseRecordIsTwoFlags)
{
    Order fresh(CurrentBattle());
    EXPECT_EQ(Text(fresh), "0\n0\n");
    EXPECT_EQ(Binary(fresh), std::string(2, '\0'));
    std::istringstream in("5 0");
    Order read(CurrentBattle());
    ASSERT_TRUE(read.ReadText(in));
    EXPECT_TRUE(read.IsFinished());
    EXPECT_FALSE(read.IsValid());
}

TEST(OrderTest, TheFactoryGivesEachCodeItsClass)
{
    // The range goes one past the known codes at both ends. Of the 19 codes, -1, 0, 2, 3, 8 and 17
    // must give null and the other 13 an order.
    for (int32_t code = -1; code <= 17; ++code) {
        std::unique_ptr<Order> order = OrderController::CreateOrder(CurrentBattle(), code);
        const bool classless = code < 1 || code > 16 || code == 2 || code == 3 || code == 8;
        if (classless) {
            EXPECT_EQ(order, nullptr) << code;
            continue;
        }
        ASSERT_NE(order, nullptr) << code;
        EXPECT_EQ(order->GetTypeCode(), uint32_t(code));
        // A factory order is blank and stays invalid until a record is read into it, which brings
        // the valid flag along.
        EXPECT_FALSE(order->IsValid()) << code;
    }
    // Code 14 gives an order that is both a move and a patrol by inheritance, so code that looks
    // for either by cast finds it too. The temporary order lives to the end of the statement, long
    // enough for the comparison with null.
    EXPECT_NE(dynamic_cast<MoveOrder*>(OrderController::CreateOrder(CurrentBattle(), 14).get()), nullptr);
    EXPECT_NE(dynamic_cast<PatrolOrder*>(OrderController::CreateOrder(CurrentBattle(), 14).get()), nullptr);
    EXPECT_NE(dynamic_cast<MoveToLocationOrder*>(OrderController::CreateOrder(CurrentBattle(), 16).get()), nullptr);
    EXPECT_EQ(dynamic_cast<MoveOrder*>(OrderController::CreateOrder(CurrentBattle(), 6).get()), nullptr);
}

// A cancel is taken as handled even by an empty queue, while a move message is refused by the
// plain controller. The three orders give one stop and three destructions; two more are then left
// in the queue for the destructor, which brings the destroyed count to 5 and leaves the stops at
// 1.
TEST(OrderTest, CancelStopsTheFrontOnlyAndDestroysEveryOrder)
{
    OrderLog log;
    {
        // The inner block ends the controller's life before the last counts are checked, and
        // before the log goes.
        OrderController controller;
        EXPECT_TRUE(
            controller.HandleMessage(PlatoonSymbol::kCancel, MessageArg(), MessageArg())); // empty: nothing to do
        for (int i = 0; i < 3; ++i)
            controller.AppendOrder(std::make_unique<LoggedOrder>(log, true));
        EXPECT_TRUE(controller.HandleMessage(PlatoonSymbol::kCancel, MessageArg(), MessageArg()));
        EXPECT_EQ(log.stops, 1);
        EXPECT_EQ(log.destroyed, 3);
        EXPECT_EQ(controller.GetOrderCount(), 0u);
        EXPECT_FALSE(controller.HandleMessage(PlatoonSymbol::kMove, MessageArg(), MessageArg()));
        controller.AppendOrder(std::make_unique<LoggedOrder>(log, true));
        controller.AppendOrder(std::make_unique<LoggedOrder>(log, true));
    }
    // The destructor destroys what is still queued, without stopping it.
    EXPECT_EQ(log.destroyed, 5);
    EXPECT_EQ(log.stops, 1);
}

// An empty queue answers -1 and false. So does one with a patrol in front, although a move order
// waits behind it: the queries do not search further down the queue.
TEST(OrderTest, FrontQueriesLookAtTheFrontOrderOnly)
{
    OrderController controller;
    Polygon path;
    EXPECT_EQ(controller.GetFrontMoveWaypointIndex(), -1);
    EXPECT_FALSE(controller.CopyFrontMovePath(path));
    controller.AppendOrder(OrderController::CreateOrder(CurrentBattle(), PatrolOrder::kType));
    controller.AppendOrder(OrderController::CreateOrder(CurrentBattle(), MoveOrder::kType));
    EXPECT_EQ(controller.GetFrontMoveWaypointIndex(), -1);
    EXPECT_FALSE(controller.CopyFrontMovePath(path));
    EXPECT_EQ(controller.GetFrontOrderTypeFrom13(), 0);

    OrderController moving;
    moving.AppendOrder(OrderController::CreateOrder(CurrentBattle(), MoveOrder::kType));
    // Even a blank move order in front counts: its waypoint index is 0 rather than -1, and its
    // path is copied.
    EXPECT_EQ(moving.GetFrontMoveWaypointIndex(), 0);
    EXPECT_TRUE(moving.CopyFrontMovePath(path));

    // Types below 13 are reported as 0 and those from 13 up as themselves. The cases 12 and 13 sit
    // on both sides of that edge, and 16 is the highest code with a class.
    for (auto [code, expected] : {std::pair{12, 0}, std::pair{13, 13}, std::pair{16, 16}}) {
        OrderController front;
        front.AppendOrder(OrderController::CreateOrder(CurrentBattle(), code));
        EXPECT_EQ(front.GetFrontOrderTypeFrom13(), expected) << code;
    }
}

// ---- The queue's records ----

std::string QueueBinary(const OrderController& controller)
{
    // The queue's binary record: a count of four bytes, then for each order its type code in four
    // bytes and the order's own record.
    std::ostringstream out;
    OrderController::WriteBinary(out, controller);
    return out.str();
}

// The same queue as text, which the tests feed to ReadText.
std::string QueueText(const OrderController& controller)
{
    std::ostringstream out;
    OrderController::WriteText(out, controller);
    return out.str();
}

// Three orders are written and the code of the middle one is spoiled. The load must report
// failure, yet the first order stays in the queue and the third is never reached, so a caller that
// gets false may hold a partly filled queue.
TEST(OrderTest, TheLoaderStopsAtAClasslessCodeAndKeepsWhatItRead)
{
    CapturedLog log;
    OrderController source;
    source.AppendOrder(OrderController::CreateOrder(CurrentBattle(), MoveOrder::kType));
    source.AppendOrder(OrderController::CreateOrder(CurrentBattle(), FollowOrder::kType));
    source.AppendOrder(OrderController::CreateOrder(CurrentBattle(), RoamOrder::kType));
    const std::string whole = QueueBinary(source);

    // The second order's type code (after the count and the first record) made classless.
    std::ostringstream first;
    // Written alone to learn the length of the first record, which is needed to find where the
    // second order begins.
    WriteOrderBinary(first, *OrderController::CreateOrder(CurrentBattle(), MoveOrder::kType));
    for (uint32_t bad : {2u, 3u, 8u, 17u, 0xFFFFFFFFu}) {
        std::string bytes = whole;
        // Four bytes of count, four of the first type code and the first record lie ahead of the
        // second type code.
        const size_t at = 4 + 4 + first.str().size();
        // The code is stored low byte first, so 17 becomes the bytes 17, 0, 0, 0, and 0xFFFFFFFF
        // reads as -1 when taken as a signed number.
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char((bad >> (8 * i)) & 0xFF);
        std::istringstream in(bytes);
        OrderController loaded;
        EXPECT_FALSE(OrderController::ReadBinary(in, loaded)) << bad;
        ASSERT_EQ(loaded.GetOrderCount(), 1u) << bad;
        EXPECT_EQ(loaded.GetFrontOrder()->GetTypeCode(), MoveOrder::kType);
    }
    EXPECT_TRUE(log.Contains("no order class for type code"));
}

// The queue holds one order for each code that has a class. It is cut at each length from nothing
// up to one byte short, so a cut inside a count, a code or a record of any of these classes must
// make the load fail.
TEST(OrderTest, ACutQueueFailsAndTheStreamStaysFailed)
{
    OrderController source;
    for (int32_t code : {1, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16})
        source.AppendOrder(OrderController::CreateOrder(CurrentBattle(), code));
    const std::string bytes = QueueBinary(source);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::istringstream in(bytes.substr(0, cut));
        OrderController loaded;
        EXPECT_FALSE(OrderController::ReadBinary(in, loaded)) << cut;
    }
    // A record that fails leaves its stream failed: resetting it to good hid the cut.
    for (int32_t code : {1, 6, 14, 16}) {
        // Here a single record loses its last byte, and the stream itself is checked, because the
        // queue's loader depends on that state to notice the cut.
        const std::string record = Binary(*OrderController::CreateOrder(CurrentBattle(), code));
        std::istringstream in(record.substr(0, record.size() - 1));
        EXPECT_TRUE(ReadOrderBinary(in, *OrderController::CreateOrder(CurrentBattle(), code)).fail()) << code;
    }
    std::istringstream whole(bytes);
    OrderController loaded;
    ASSERT_TRUE(OrderController::ReadBinary(whole, loaded));
    // The uncut bytes load and are written out again unchanged, which shows that the failures
    // above come from the cuts and not from the record.
    EXPECT_EQ(QueueBinary(loaded), bytes);
    EXPECT_EQ(loaded.GetOrderCount(), 13u);
}

TEST(OrderTest, AQueueRecordAppendsAndACountBelowOneReadsNothing)
{
    OrderController controller;
    controller.AppendOrder(OrderController::CreateOrder(CurrentBattle(), MoveOrder::kType));
    // A count of zero or less is a good record of an empty queue: the read succeeds and the order
    // already queued stays.
    for (const char* text : {"0", "-3"}) {
        std::istringstream in(text);
        EXPECT_TRUE(OrderController::ReadText(in, controller)) << text;
        EXPECT_EQ(controller.GetOrderCount(), 1u);
    }
    OrderController two;
    two.AppendOrder(OrderController::CreateOrder(CurrentBattle(), PatrolOrder::kType));
    two.AppendOrder(OrderController::CreateOrder(CurrentBattle(), FollowOrder::kType));
    std::istringstream in(QueueText(two));
    ASSERT_TRUE(OrderController::ReadText(in, controller));
    // Reading does not clear the queue first. The one order present keeps place 0 and the two that
    // are read follow in their written order at 1 and 2, so a caller who wants a replacement must
    // start with an empty controller.
    ASSERT_EQ(controller.GetOrderCount(), 3u);
    EXPECT_EQ(controller.GetOrder(1)->GetTypeCode(), PatrolOrder::kType);
    EXPECT_EQ(controller.GetOrder(2)->GetTypeCode(), FollowOrder::kType);
}

// The cancel, the queue's records and the destructor's clean-up are checked again through the
// derived class, which adds a force number and is inactive until one is set.
TEST(OrderTest, TheForceControllerIsAnOrderController)
{
    OrderLog log;
    {
        ForceController controller;
        EXPECT_FALSE(controller.IsActive());
        controller.SetForce(3);
        EXPECT_TRUE(controller.IsActive());
        EXPECT_EQ(controller.GetForce(), 3);
        for (int i = 0; i < 2; ++i)
            controller.AppendOrder(std::make_unique<LoggedOrder>(log, true));
        EXPECT_TRUE(controller.HandleMessage(PlatoonSymbol::kCancel, MessageArg(), MessageArg()));
        EXPECT_EQ(log.stops, 1);
        EXPECT_EQ(log.destroyed, 2);
        // Its queue saves and loads as any controller's.
        controller.AppendOrder(OrderController::CreateOrder(CurrentBattle(), FollowOrder::kType));
        std::istringstream in(QueueText(controller));
        ForceController read;
        ASSERT_TRUE(OrderController::ReadText(in, read));
        ASSERT_EQ(read.GetOrderCount(), 1u);
        EXPECT_EQ(read.GetFrontOrder()->GetTypeCode(), FollowOrder::kType);
        // Queued after the record was taken, so the loaded copy has just the follow order. The
        // cancel destroyed two logged orders and the destructor takes this one, which makes three.
        controller.AppendOrder(std::make_unique<LoggedOrder>(log, true));
    }
    // Going, it takes its orders with it.
    EXPECT_EQ(log.destroyed, 3);
}

// ---- Orders of a platoon ----

// Each class from its real constructor, as the controller makes them.
std::vector<std::unique_ptr<Order>> EveryOrder(const Unit& platoon, ObjectId object, ObjectId bridge,
                                               ObjectId minefield, ObjectId vehicle)
{
    // Two points give the patrol route a list of some length to save, not an empty one.
    Polygon route;
    route.AddPoint(Vector2(10, 20));
    route.AddPoint(Vector2(30, 40));
    std::vector<std::unique_ptr<Order>> orders;
    // A second destination and a final heading are set so that the record carries more than the
    // constructor's defaults.
    auto move = std::make_unique<MoveOrder>(platoon.mId, Vector3(1100, 1000, 0));
    move->AddDestination(Vector3(1200, 900, 0));
    move->SetFinalHeading(0.5f);
    orders.push_back(std::move(move));
    orders.push_back(std::make_unique<PatrolOrder>(platoon.GetBattle(), platoon.mId, Vector3(900, 1000, 0)));
    orders.push_back(std::make_unique<WaitingMoveOrder>(platoon.GetBattle(), platoon.mId, Vector3(5, 6, 7)));
    orders.push_back(std::make_unique<ArtilleryOrder>(platoon.GetBattle(), platoon.mId, Vector3(3000, 3000, 0)));
    // This order is given to a single vehicle, so it takes a vehicle's id where the others take
    // the platoon's.
    orders.push_back(std::make_unique<VehicleFireOrder>(CurrentBattle(), vehicle, Vector3(3000, 3000, 0)));
    // The place lies on the south island, 20 short of the river's edge at y 1400, where the order
    // can find a gap to bridge.
    orders.push_back(std::make_unique<DeployBridgeOrder>(platoon.GetBattle(), platoon.mId, Vector2(1500, 1380)));
    orders.push_back(std::make_unique<RetrieveBridgeOrder>(platoon.GetBattle(), platoon.mId, Vector2(1, 2), bridge));
    orders.push_back(std::make_unique<LayMinefieldOrder>(platoon.GetBattle(), platoon.mId, Vector2(1300, 1200), 2.5f));
    orders.push_back(std::make_unique<ClearMinefieldOrder>(platoon.GetBattle(), platoon.mId, Vector2(1, 2), minefield));
    orders.push_back(std::make_unique<MoveToLocationOrder>(platoon.GetBattle(), platoon.mId, Vector2(40, 50), 90.0f));
    orders.push_back(std::make_unique<RoutePatrolOrder>(platoon.GetBattle(), platoon.mId, route));
    orders.push_back(std::make_unique<RoamOrder>(platoon.GetBattle(), platoon.mId, Vector2(60, 70), 200.0f));
    orders.push_back(std::make_unique<FollowOrder>(platoon.GetBattle(), platoon.mId, object));
    return orders;
}

class PlatoonOrderTest : public MoveWorld {
protected:
    // Every order class for a platoon of two on the islands, where the bridge orders find a gap,
    // a bridge over it and a minefield, and the follow order another platoon.
    std::vector<std::unique_ptr<Order>> EveryOrderOnTheIslands(WatchedUnit*& platoon)
    {
        // The land is loaded without the fixture's own bridge. One is placed below at the same
        // spot, x 2400 and y (1400 + 1600) / 2 = 1500, well away from the deploy order's place at
        // x 1500.
        LoadIslands(false);
        platoon = PlatoonOf(2);
        WatchedUnit* other = Platoon(0, Vector3(500, 500, 0));
        Bridge* bridge = Plain<Bridge>(Vector3(kBridgeX, (kRiverSouth + kRiverNorth) / 2.0f, 5.0f));
        // The terrain must be loaded before the bridge is placed on it, and the bridge graph is
        // rebuilt after that so that it takes the new span in.
        bridge->PlaceOnTerrain();
        gTestGame.mBattle.mTerrain->RebuildBridgeGraph();
        Minefield* minefield = Plain<Minefield>(Vector3(1400, 1300, 0));
        return EveryOrder(*platoon, other->mId, bridge->mId, minefield->mId, platoon->mVehicles[0]);
    }
};

TEST_F(PlatoonOrderTest, EveryOrderClassWritesAndReadsBackAlike)
{
    WatchedUnit* platoon = nullptr;
    // The call sets the platoon pointer before the first pass, and the returned vector lives until
    // the loop ends. The platoon is used again after the loop.
    for (const auto& order : EveryOrderOnTheIslands(platoon)) {
        EXPECT_TRUE(order->IsValid()) << order->GetTypeCode();
        for (bool binary : {true, false}) {
            const std::string written = binary ? Binary(*order) : Text(*order);
            // The copy starts blank and invalid, so a valid flag and an equal record afterwards
            // can have come only from what was read.
            std::unique_ptr<Order> copy = OrderController::CreateOrder(CurrentBattle(), int32_t(order->GetTypeCode()));
            std::istringstream in(written);
            ASSERT_TRUE(binary ? copy->ReadBinary(in) : copy->ReadText(in)) << order->GetTypeCode() << written;
            // The copy is compared by writing it again, which covers the saved fields without the
            // test having to know each class's members.
            EXPECT_EQ(binary ? Binary(*copy) : Text(*copy), written) << order->GetTypeCode();
            EXPECT_TRUE(copy->IsValid());
        }
    }
    // Bad indices and directions refuse the record.
    auto patrol = std::make_unique<PatrolOrder>(platoon->GetBattle(), platoon->mId, Vector3(1, 2, 3));
    // A good record is spoiled in one byte, the second from its end. Both 2 and 0 are refused
    // there, so a value on either side of 1 fails the read.
    std::string bytes = Binary(*patrol);
    for (auto [offset, value] : {std::pair{bytes.size() - 2, 2}, std::pair{bytes.size() - 2, 0}}) {
        std::string bad = bytes;
        bad[offset] = char(value);
        std::istringstream in(bad);
        EXPECT_FALSE(OrderController::CreateOrder(CurrentBattle(), 4)->ReadBinary(in)) << value;
    }
    // The first two numbers are the finished and valid flags. The list holds one destination, so 0
    // is the sole index into it and the 1 after the point is out of range.
    std::istringstream index("0 1 7 1 <1, 2, 3> 1 0 0 0");
    EXPECT_FALSE(OrderController::CreateOrder(CurrentBattle(), 1)->ReadText(index)); // destination 1 of one
}

// The queue's records through its controller's functions.
struct SavedQueue {
    // Owned by the wrapper, whose four functions give the controller's static ones the member form
    // that the orders have, so the record checks can treat both alike.
    OrderController queue;

    bool WriteBinary(std::ostream& out) const { return OrderController::WriteBinary(out, queue); }
    bool ReadBinary(std::istream& in) { return OrderController::ReadBinary(in, queue); }
    bool WriteText(std::ostream& out) const { return OrderController::WriteText(out, queue); }
    bool ReadText(std::istream& in) { return OrderController::ReadText(in, queue); }
};

// Every order class read into the loader's blank order, a queue of one order read into an empty
// queue, and a vehicle's controller without orders read into a fresh one: each record is taken
// whole, or, cut short, not at all. (A queue keeps the orders it read before a bad one.)
TEST_F(PlatoonOrderTest, EveryOrderAndControllerRecordIsTakenWholeOrNotAtAll)
{
    WatchedUnit* platoon = nullptr;
    // Must outlive the rows: they keep references to these orders and do not own them.
    const std::vector<std::unique_ptr<Order>> orders = EveryOrderOnTheIslands(platoon);
    std::vector<testsupport::SavedRecordRow> rows;
    for (const std::unique_ptr<Order>& order : orders) {
        const int32_t type = int32_t(order->GetTypeCode());
        // Captured by reference, which stays good after this pass because the order itself belongs
        // to the vector. The type is a local of the pass and is therefore copied.
        Order& filled = *order;
        rows.push_back({"order of type " + std::to_string(type), [&filled, type](bool full) {
                            return full ? testsupport::SavedRef(filled)
                                        : testsupport::Saved(OrderController::CreateOrder(CurrentBattle(), type));
                        }});
    }
    // With true the function returns the object to be written, with false the blank one to read
    // into. The queue and the vehicle controller are built anew on each call, unlike the filled
    // orders above.
    rows.push_back({"order queue", [&](bool full) {
                        auto saved = std::make_unique<SavedQueue>();
                        if (full)
                            saved->queue.AppendOrder(std::make_unique<PatrolOrder>(platoon->GetBattle(), platoon->mId,
                                                                                   Vector3(900, 1000, 0)));
                        return testsupport::Saved(std::move(saved));
                    }});
    const ObjectId vehicle = platoon->mVehicles[0];
    rows.push_back({"vehicle controller", [vehicle](bool full) {
                        auto controller = std::make_unique<VehicleController>(vehicle, 0.0f);
                        if (full) {
                            controller->mReportTime = 7.5f;
                            // Two contacts and three path points give both lists a length, so a
                            // cut can fall inside them as well as between fields.
                            controller->mContacts = {{21, 1.5f}, {22, 2.25f}};
                            controller->mGoal = Vector2(40, 50);
                            for (const Vector2& point : {Vector2(1, 2), Vector2(3, 4), Vector2(5, 6)})
                                controller->mPath.AddPoint(point);
                            // The last of the three path points, the highest index that is still
                            // in range.
                            controller->mWaypointIndex = 2;
                        }
                        return testsupport::Saved(std::move(controller));
                    }});
    for (const testsupport::SavedRecordRow& row : rows)
        testsupport::CheckSavedRecord(row);
}

// The move order behind the follow order shows that the loader goes on to the next record at the
// right place after meeting an id that no longer leads to an object.
TEST_F(PlatoonOrderTest, AFollowOrderWhoseObjectIsGoneStillLoads)
{
    WatchedUnit* platoon = PlatoonOf(1);
    WatchedUnit* leader = Platoon(0, Vector3(500, 500, 0));
    OrderController source;
    source.AppendOrder(std::make_unique<FollowOrder>(platoon->GetBattle(), platoon->mId, leader->mId));
    source.AppendOrder(std::make_unique<MoveOrder>(platoon->mId, Vector3(1, 2, 0)));
    const std::string bytes = QueueBinary(source);
    const std::string text = QueueText(source);
    // Deleted after both records are taken, so they still hold its id while the object is gone at
    // load time.
    delete leader;
    OrderController binary;
    std::istringstream in(bytes);
    EXPECT_TRUE(OrderController::ReadBinary(in, binary));
    EXPECT_EQ(binary.GetOrderCount(), 2u);
    OrderController fromText;
    std::istringstream textIn(text);
    EXPECT_TRUE(OrderController::ReadText(textIn, fromText));
    EXPECT_EQ(fromText.GetOrderCount(), 2u);
}

// Dropping the invalid order takes up the whole update: the valid one behind it is not run in the
// same step, so the update count is still 0 after the first and becomes 1 with the second.
TEST_F(PlatoonOrderTest, AnInvalidOrderIsDestroyedAtTheNextUpdateWithoutRunning)
{
    WatchedUnit* platoon = PlatoonOf(1);
    PlatoonController& controller = Controller(*platoon);
    OrderLog log;
    controller.AppendOrder(std::make_unique<LoggedOrder>(log, false));
    controller.AppendOrder(std::make_unique<LoggedOrder>(log, true));
    EXPECT_EQ(log.destroyed, 0);
    platoon->Update(0.1f);
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(log.updates, 0);
    platoon->Update(0.1f);
    EXPECT_EQ(log.updates, 1);
    controller.StopAndClear(); // before the log goes
}

// The cancel arrives through the platoon while the controller is inside the order's update. The
// order is stopped and leaves the queue at once, but its destruction waits: the destroyed count is
// 0 inside the callback and 1 once the platoon's update has returned.
TEST_F(PlatoonOrderTest, AnOrderCancelledDuringItsUpdateLivesUntilItReturns)
{
    WatchedUnit* platoon = PlatoonOf(1);
    OrderLog log;
    Controller(*platoon).AppendOrder(std::make_unique<LoggedOrder>(log, true, [&] {
        platoon->SetProperty(PlatoonSymbol::kCancel, MessageArg(), MessageArg());
        EXPECT_EQ(log.destroyed, 0); // the running order is kept until its update is over
    }));
    platoon->Update(0.1f);
    EXPECT_EQ(log.updates, 1);
    EXPECT_EQ(log.stops, 1);
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_EQ(Controller(*platoon).GetOrderCount(), 0u);
}

TEST_F(PlatoonOrderTest, TheSharedStopTellsThePlatoonAndFinishes)
{
    WatchedUnit* platoon = PlatoonOf(1);
    // The order stands on its own, outside any queue, so the message the platoon receives can come
    // only from Stop itself.
    MoveOrder order(platoon->mId, Vector3(5, 5, 0));
    order.Stop();
    EXPECT_TRUE(order.IsFinished());
    EXPECT_EQ(platoon->Of(PlatoonSymbol::kOrderOver).size(), 1u);
    // Without a platoon's id the constructor leaves the order invalid.
    MoveOrder orphan(kNoObjectId, Vector3());
    EXPECT_FALSE(orphan.IsValid());
}

} // namespace
