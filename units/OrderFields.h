// The four record forms of an order class. Each class lists its fields once, its base's first, in
// a VisitFields template that hands them to the visitors of objects/RecordFields.h, and checks
// what was read in CheckRecord, its base's checks first. A record is read into a copy of the
// order and taken whole only once it is all read and found sound.
#pragma once

#include <istream>
#include <ostream>

#include "objects/RecordFields.h"
#include "units/Order.h"

// Put this in the class's .cpp file, once for each class that adds fields or checks. VisitFields
// and CheckRecord are not virtual, so the forms written for a base would read and check the base's
// part alone. The copy starts from *this, so members outside the field list, such as mBattle and
// mTypeCode, come through the final assignment unchanged. Done is tested before CheckRecord, which
// therefore sees only fields that were really read. A refused record leaves the order alone but
// does not move the stream back. Readers and writers share one field list, so both forms keep the
// same order.
#define ORDER_RECORD_FORMS(Class)                                                                                      \
    bool Class::ReadBinary(std::istream& in)                                                                           \
    {                                                                                                                  \
        Class read(*this);                                                                                             \
        ObjectRecord::BinaryReader reader(in);                                                                         \
        VisitFields(read, reader);                                                                                     \
        if (!reader.Done() || !read.CheckRecord())                                                                     \
            return false;                                                                                              \
        *this = read;                                                                                                  \
        return true;                                                                                                   \
    }                                                                                                                  \
    bool Class::WriteBinary(std::ostream& out) const                                                                   \
    {                                                                                                                  \
        ObjectRecord::BinaryWriter writer(out);                                                                        \
        VisitFields(*this, writer);                                                                                    \
        return writer.Done();                                                                                          \
    }                                                                                                                  \
    bool Class::ReadText(std::istream& in)                                                                             \
    {                                                                                                                  \
        Class read(*this);                                                                                             \
        ObjectRecord::TextReader reader(in);                                                                           \
        VisitFields(read, reader);                                                                                     \
        if (!reader.Done() || !read.CheckRecord())                                                                     \
            return false;                                                                                              \
        *this = read;                                                                                                  \
        return true;                                                                                                   \
    }                                                                                                                  \
    bool Class::WriteText(std::ostream& out) const                                                                     \
    {                                                                                                                  \
        ObjectRecord::TextWriter writer(out, ObjectRecord::TextWriter::kAfterEachLine);                                \
        VisitFields(*this, writer);                                                                                    \
        return writer.Done();                                                                                          \
    }
