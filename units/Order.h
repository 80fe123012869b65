// Order: the base of every instruction a platoon or vehicle carries out, its shared record and the
// stream forms its controller saves it with.
#pragma once

#include <cstdint>
#include <iosfwd>

class BattleParts;

class Order {
public:
    // An order works in the battle it was made for: its platoon, vehicles, ground and time.
    explicit Order(BattleParts& battle) : mBattle(&battle) {}
    virtual ~Order() = default;

    // The record: the base's two flags, then each class's fields behind its base's. A record is
    // read into a copy of the order and taken whole once read and found sound: a refused one
    // leaves the order as it was.
    virtual bool ReadText(std::istream& in);
    virtual bool WriteText(std::ostream& out) const;
    virtual bool ReadBinary(std::istream& in);
    virtual bool WriteBinary(std::ostream& out) const;
    // Ends the order early and tells its owner.
    virtual void Stop() {}
    // Ends the order normally.
    virtual void Complete() {}
    // The order cannot go on.
    virtual void Fail() {}
    virtual void Update(float) {}

    uint32_t GetTypeCode() const { return mTypeCode; }
    bool IsValid() const { return mValid; }
    bool IsFinished() const { return mFinished; }
    BattleParts& GetBattle() const { return *mBattle; }

protected:
    // For the record readers, which read into a copy of the order in its own class.
    Order(const Order&) = default;
    Order& operator=(const Order&) = default;

    // The record's fields in order, each class's behind its base's (units/OrderFields.h).
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f)
    {
        f(r.mFinished);
        f(r.mValid);
    }
    // Whether the fields read make a sound order, each class's checks behind its base's.
    bool CheckRecord() const { return true; }

    BattleParts* mBattle;
    uint32_t mTypeCode = 0;
    // Set once the constructor could set the order up; a controller drops an order without it.
    bool mValid = false;
    bool mFinished = false;
};

class Unit;

// Queues the platoon's script program for a finished order (event 7), when it has one.
void QueueOrderCompletedEvent(const Unit& platoon);

// Stream forms the controller uses; a record that fails to read fails the stream.
std::ostream& operator<<(std::ostream& out, const Order& order);
std::istream& operator>>(std::istream& in, Order& order);
std::ostream& WriteOrderBinary(std::ostream& out, const Order& order);
std::istream& ReadOrderBinary(std::istream& in, Order& order);

// Record helpers shared by the order, target and platoon records.
namespace UnitRecord {
// One value a line, flushed, as every text record of the platoon code writes.
template <typename T>
void Line(std::ostream& out, const T& value);
// ObjectRecord::CountFits (objects/RecordFields.h).
bool CountFits(std::istream& in, int64_t count, int64_t bytesEach);
// A 0/1 flag of a text record; any non-zero integer reads as true.
bool ReadTextFlag(std::istream& in, bool& out);
} // namespace UnitRecord

#include <ostream>

template <typename T>
void UnitRecord::Line(std::ostream& out, const T& value)
{
    out << value << '\n' << std::flush;
}
