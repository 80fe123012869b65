// OrderController: the queue of orders that the force, platoon and vehicle controllers run, its
// save records, and the factory from an order's type code to its class.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>

#include "units/Order.h"

class BattleParts;
class MessageArg;
class Polygon;

// A refused saved record: a line "reader: why value" in the log, then false.
bool RefuseRecord(const char* reader, const char* why, int64_t value);

class OrderController {
public:
    // A controller runs its orders in the battle it was made for (or the one the program runs).
    OrderController();
    explicit OrderController(BattleParts& battle) : mBattle(&battle) {}
    OrderController(const OrderController&) = delete;
    OrderController& operator=(const OrderController&) = delete;
    // Destroys the orders still queued.
    virtual ~OrderController();

    virtual void Update(float) {}
    // The base handles the cancel (49) only.
    virtual bool HandleMessage(int32_t symbol, const MessageArg& a, const MessageArg& b);

    // A new order of the class of the type code, with empty arguments, for the battle given; null for a code without a
    // class (2, 3, 8, outside 1-16).
    static std::unique_ptr<Order> CreateOrder(BattleParts& battle, int32_t typeCode);

    // The queue's records: a count, then each order's type code and record. Loading appends; it
    // stops at the first record it cannot read (false, logged) and keeps the orders read before.
    static bool WriteBinary(std::ostream& out, const OrderController& controller);
    static bool ReadBinary(std::istream& in, OrderController& controller);
    static bool WriteText(std::ostream& out, const OrderController& controller);
    static bool ReadText(std::istream& in, OrderController& controller);

    // ---- Queries on the front order ----
    // Its type code when it is 13 or higher, else 0.
    int32_t GetFrontOrderTypeFrom13() const;
    // The front MoveOrder's route (type 1 only).
    bool CopyFrontMovePath(Polygon& path) const;
    // The route index of a front MoveOrder (type 1 only); -1 otherwise.
    int GetFrontMoveWaypointIndex() const;

    bool IsActive() const { return mActive; }
    BattleParts& GetBattle() const { return *mBattle; }
    Order* GetFrontOrder() const { return mOrders.empty() ? nullptr : mOrders.front().get(); }
    Order* GetOrder(size_t i) const { return i < mOrders.size() ? mOrders[i].get() : nullptr; }
    size_t GetOrderCount() const { return mOrders.size(); }

    void AppendOrder(std::unique_ptr<Order> order);
    void PushFrontOrder(std::unique_ptr<Order> order);
    // The cancel: the front order's Stop, then every order is dropped.
    void StopAndClear();

protected:
    // Runs the front order's Update; an order dropped meanwhile is destroyed when it returns.
    void RunFrontOrder(float elapsed);
    // Destroys the front order (after its run when it is running).
    void DropFrontOrder();

    BattleParts* mBattle;
    bool mActive = false;

private:
    // The queue's record, with the visitors of objects/RecordFields.h for both forms. A reader
    // logs under its name and is given the least bytes an order's record takes.
    template <class Writer>
    static bool Write(const OrderController& controller, Writer& writer);
    template <class Reader>
    static bool Read(std::istream& in, Reader& reader, const char* name, int64_t orderBytes,
                     OrderController& controller);
    void Discard(std::unique_ptr<Order> order);

    std::deque<std::unique_ptr<Order>> mOrders;
    // The order whose Update is running, and the one dropped during it.
    Order* mRunning = nullptr;
    std::unique_ptr<Order> mDroppedWhileRunning;
};
