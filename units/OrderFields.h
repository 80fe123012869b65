// The four record forms of the order classes' plain fields: each class lists its fields once and
// these read or write them in binary (little-endian) or text (one value a line).
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/GameObject.h"
#include "units/Order.h"

namespace OrderFields {

struct BinaryIn {
    std::istream& in;
    bool ok = true;
    void operator()(uint32_t& v) { ok = ok && ObjectRecord::ReadU32(in, v); }
    void operator()(int32_t& v) { ok = ok && ObjectRecord::ReadI32(in, v); }
    void operator()(float& v) { ok = ok && ObjectRecord::ReadFloat(in, v); }
    void operator()(bool& v) { ok = ok && UnitRecord::ReadBinaryFlag(in, v); }
    void operator()(int16_t& v)
    {
        uint8_t bytes[2] = {};
        ok = ok && ObjectRecord::ReadU8(in, bytes[0]) && ObjectRecord::ReadU8(in, bytes[1]);
        if (ok)
            v = int16_t(uint16_t(bytes[0] | (bytes[1] << 8)));
    }
    void operator()(Vector2& v)
    {
        (*this)(v.x);
        (*this)(v.y);
    }
    void operator()(Vector3& v)
    {
        (*this)(v.x);
        (*this)(v.y);
        (*this)(v.z);
    }
};

struct BinaryOut {
    std::ostream& out;
    bool ok = true;
    void operator()(const uint32_t& v) { ObjectRecord::WriteU32(out, v); }
    void operator()(const int32_t& v) { ObjectRecord::WriteI32(out, v); }
    void operator()(const float& v) { ObjectRecord::WriteFloat(out, v); }
    void operator()(const bool& v) { ObjectRecord::WriteU8(out, v ? 1 : 0); }
    void operator()(const int16_t& v)
    {
        ObjectRecord::WriteU8(out, uint8_t(uint16_t(v) & 0xFF));
        ObjectRecord::WriteU8(out, uint8_t(uint16_t(v) >> 8));
    }
    void operator()(const Vector2& v)
    {
        (*this)(v.x);
        (*this)(v.y);
    }
    void operator()(const Vector3& v)
    {
        (*this)(v.x);
        (*this)(v.y);
        (*this)(v.z);
    }
};

struct TextIn {
    std::istream& in;
    bool ok = true;
    template <typename T>
    void operator()(T& v)
    {
        ok = ok && bool(in >> v);
    }
    void operator()(bool& v) { ok = ok && UnitRecord::ReadTextFlag(in, v); }
    void operator()(int16_t& v)
    {
        int value = 0;
        ok = ok && bool(in >> value) && value >= INT16_MIN && value <= INT16_MAX;
        if (ok)
            v = int16_t(value);
    }
};

struct TextOut {
    std::ostream& out;
    bool ok = true;
    template <typename T>
    void operator()(const T& v)
    {
        UnitRecord::Line(out, v);
    }
    void operator()(const bool& v) { UnitRecord::Line(out, v ? 1 : 0); }
    void operator()(const int16_t& v) { UnitRecord::Line(out, int(v)); }
};

} // namespace OrderFields

// The four record operations of an order class whose own fields are listed by a Fields template
// and checked by CheckRecord.
#define ORDER_RECORD_FORMS(Class, Base)                                                                                \
    bool Class::ReadBinary(std::istream& in)                                                                           \
    {                                                                                                                  \
        if (!Base::ReadBinary(in))                                                                                     \
            return false;                                                                                              \
        OrderFields::BinaryIn io{in};                                                                                  \
        Fields(io);                                                                                                    \
        return io.ok && CheckRecord();                                                                                 \
    }                                                                                                                  \
    bool Class::WriteBinary(std::ostream& out) const                                                                   \
    {                                                                                                                  \
        if (!Base::WriteBinary(out))                                                                                   \
            return false;                                                                                              \
        OrderFields::BinaryOut io{out};                                                                                \
        const_cast<Class*>(this)->Fields(io);                                                                          \
        return bool(out);                                                                                              \
    }                                                                                                                  \
    bool Class::ReadText(std::istream& in)                                                                             \
    {                                                                                                                  \
        if (!Base::ReadText(in))                                                                                       \
            return false;                                                                                              \
        OrderFields::TextIn io{in};                                                                                    \
        Fields(io);                                                                                                    \
        return io.ok && CheckRecord();                                                                                 \
    }                                                                                                                  \
    bool Class::WriteText(std::ostream& out) const                                                                     \
    {                                                                                                                  \
        if (!Base::WriteText(out))                                                                                     \
            return false;                                                                                              \
        OrderFields::TextOut io{out};                                                                                  \
        const_cast<Class*>(this)->Fields(io);                                                                          \
        return bool(out);                                                                                              \
    }
