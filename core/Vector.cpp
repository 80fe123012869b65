// Vector lengths, the unit vectors and the stream forms of the maths value types.
#include <bit>
#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>

#include "core/DebugLog.h"
#include "core/FastSqrt.h"
#include "core/Vector2.h"
#include "core/Vector3.h"

// Defines the axis constants, length functions and stream forms of Vector2 and Vector3. The stream
// operators of both types pass their components as float arrays or field pointers to the
// FloatStream helpers, which hold the byte order, parsing and logging in one place. Binary reads
// fill a temporary array and assign the vector only on success, while text reads write straight
// into its fields. Failure shows in the stream's state, since the operators return only the
// stream.
const Vector3 Vector3::Zero(0.0f, 0.0f, 0.0f);
const Vector3 Vector3::UnitX(1.0f, 0.0f, 0.0f);
const Vector3 Vector3::UnitY(0.0f, 1.0f, 0.0f);
const Vector3 Vector3::UnitZ(0.0f, 0.0f, 1.0f);

// Exact comparison with no tolerance: a = (1, 0), b = (0, 1) gives c = 1 and so 1; swapping them
// gives -1. Parallel or zero vectors give 0.
int Vector2::CrossSign(const Vector2& a, const Vector2& b)
{
    const float c = a.x * b.y - a.y * b.x;
    if (c > 0.0f)
        return 1;
    if (c < 0.0f)
        return -1;
    return 0;
}

float Vector2::ApproxLength() const
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    // For (3, 4) this gives 4 + 1.5 = 5.5 against a true 5; apart from rounding, the estimate is
    // not below the real length.
    return ax > ay ? ax + 0.5f * ay : ay + 0.5f * ax;
}

float Vector2::Length() const
{
    return FastSqrt(LengthSquared());
}

void Vector2::Normalize()
{
    const float length = std::sqrt(LengthSquared());
    // Dividing by zero would turn the components into NaN. Components so small that their squares
    // underflow to 0 also stay as they are.
    if (length == 0.0f)
        return;
    x /= length;
    y /= length;
}

float Vector3::ApproxLength() const
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float az = std::fabs(z);
    // p and q order only x and y, so the result depends on the axis: (3, 4, 0) gives 4 + 0.34375 *
    // 3 = 5.03125, but (0, 3, 4) gives 4 + 0.25 * 3 = 4.75.
    const float p = ax > ay ? ax : ay;
    const float q = ax > ay ? ay : ax;
    if (az > p)
        return az + 0.25f * p + 0.34375f * q;
    return p + 0.25f * az + 0.34375f * q;
}

float Vector3::Length() const
{
    return FastSqrt(LengthSquared());
}

void Vector3::Normalize()
{
    const float squared = LengthSquared();
    if (squared == 0.0f)
        return;
    *this *= FastInverseSqrt(squared);
}

namespace FloatStream {

bool ReadBinary(std::istream& in, float* values, int count, const char* what)
{
    for (int i = 0; i < count; ++i) {
        unsigned char bytes[4];
        if (!in.read(reinterpret_cast<char*>(bytes), 4)) {
            gDebugLog << "ReadBinary: stream ended inside a " << what << '\n';
            gDebugLog.Flush();
            return false;
        }
        // Assembling by shifts keeps the format independent of the host's byte order: bytes 00 00
        // 80 3F become 0x3F800000, which is 1.0f.
        const uint32_t bits =
            uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        values[i] = std::bit_cast<float>(bits);
    }
    return true;
}

void WriteBinary(std::ostream& out, const float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(values[i]);
        const char bytes[4] = {char(bits & 0xff), char((bits >> 8) & 0xff), char((bits >> 16) & 0xff),
                               char(bits >> 24)};
        out.write(bytes, 4);
    }
}

bool ReadText(std::istream& in, float* const* fields, int count, const char* what)
{
    for (int i = 0; i < count; ++i) {
        for (;;) {
            // A failed extraction may store 0 in its target, so the field is set only after
            // success.
            float value;
            if (in >> value) {
                *fields[i] = value;
                break;
            }
            // Each pass either reads, stops or consumes a character, so this ends.
            if (in.eof() || in.bad()) {
                gDebugLog << "Text " << what << " ended after " << i << " of " << count << " values" << '\n';
                gDebugLog.Flush();
                return false;
            }
            // ignore does nothing on a failed stream, so the state is cleared first. In "<1, 2>"
            // the '<' and the ',' are each dropped this way before a number is read.
            in.clear();
            in.ignore(1);
        }
    }
    return true;
}

void SkipClosing(std::istream& in, char c)
{
    // At the end there is nothing to consume; reading on would fail a stream that read its values.
    if (!in || in.eof())
        return;
    in >> std::ws;
    // The eof test comes first because peek on a stream already at its end would set the fail bit.
    if (!in.eof() && in.peek() == std::istream::traits_type::to_int_type(c))
        in.ignore(1);
}

} // namespace FloatStream

std::istream& ReadBinary(std::istream& in, Vector2& v)
{
    float f[2];
    if (FloatStream::ReadBinary(in, f, 2, "Vector2"))
        v = Vector2(f[0], f[1]);
    return in;
}

std::ostream& WriteBinary(std::ostream& out, const Vector2& v)
{
    const float f[2] = {v.x, v.y};
    FloatStream::WriteBinary(out, f, 2);
    return out;
}

std::ostream& operator<<(std::ostream& out, const Vector2& v)
{
    return out << '<' << v.x << ", " << v.y << '>';
}

std::istream& operator>>(std::istream& in, Vector2& v)
{
    // The fields point into v, so if the text ends early, v keeps the components already read.
    float* const fields[2] = {&v.x, &v.y};
    if (FloatStream::ReadText(in, fields, 2, "Vector2"))
        FloatStream::SkipClosing(in, '>');
    return in;
}

std::istream& ReadBinary(std::istream& in, Vector3& v)
{
    float f[3];
    if (FloatStream::ReadBinary(in, f, 3, "Vector3"))
        v = Vector3(f[0], f[1], f[2]);
    return in;
}

std::ostream& WriteBinary(std::ostream& out, const Vector3& v)
{
    const float f[3] = {v.x, v.y, v.z};
    FloatStream::WriteBinary(out, f, 3);
    return out;
}

std::ostream& operator<<(std::ostream& out, const Vector3& v)
{
    return out << '<' << v.x << ", " << v.y << ", " << v.z << '>';
}

std::istream& operator>>(std::istream& in, Vector3& v)
{
    float* const fields[3] = {&v.x, &v.y, &v.z};
    if (FloatStream::ReadText(in, fields, 3, "Vector3"))
        FloatStream::SkipClosing(in, '>');
    return in;
}
