// Three floats: 3D points and directions, with their binary and text stream forms.
#pragma once

#include <cmath>
#include <iosfwd>

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
    Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    Vector3 operator/(float s) const { return Vector3(x / s, y / s, z / s); }
    Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }

    float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 Cross(const Vector3& o) const { return Vector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    float LengthSquared() const { return x * x + y * y + z * z; }
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    // A rough length with no square root; see Vector.cpp for the weights.
    float ApproxLength() const;
    // By the table square root.
    float Length() const;
    // By the table inverse square root; a zero vector stays zero.
    void Normalize();

    static const Vector3 Zero;
    static const Vector3 UnitX;
    static const Vector3 UnitY;
    static const Vector3 UnitZ;
};

inline Vector3 operator*(float s, const Vector3& v)
{
    return v * s;
}

// Binary form: x, y, z as little-endian 32-bit floats. A short read leaves v unchanged and fails the stream.
std::istream& ReadBinary(std::istream& in, Vector3& v);
std::ostream& WriteBinary(std::ostream& out, const Vector3& v);
// Text form "<x, y, z>"; the reader skips any non-numeric character.
std::ostream& operator<<(std::ostream& out, const Vector3& v);
std::istream& operator>>(std::istream& in, Vector3& v);

// Field-by-field stream helpers shared by the maths value types.
namespace FloatStream {
// Reads count little-endian floats into values; on a short read logs what, fails the stream and
// returns false (values then hold garbage: callers read into temporaries).
bool ReadBinary(std::istream& in, float* values, int count, const char* what);
void WriteBinary(std::ostream& out, const float* values, int count);
// Reads each field as a number, discarding one character after each failed attempt; stops at the
// end of the stream, leaving the fields not reached unchanged. False when stopped early.
bool ReadText(std::istream& in, float* const* fields, int count, const char* what);
// Skips blanks and consumes c when it is the next character.
void SkipClosing(std::istream& in, char c);
} // namespace FloatStream
