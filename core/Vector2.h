// A pair of floats: 2D points and directions, with their binary and text stream forms.
#pragma once

#include <cmath>
#include <iosfwd>

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float ax, float ay) : x(ax), y(ay) {}

    Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
    Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    Vector2 operator/(float s) const { return Vector2(x / s, y / s); }
    Vector2& operator+=(const Vector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }

    float Dot(const Vector2& o) const { return x * o.x + y * o.y; }
    // z of the 3D cross product.
    float Cross(const Vector2& o) const { return x * o.y - y * o.x; }
    float LengthSquared() const { return x * x + y * y; }
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y); }

    // 1, 0 or -1: which side of a b lies on.
    static int CrossSign(const Vector2& a, const Vector2& b);
    // Larger plus half the smaller absolute component: a rough length with no square root.
    float ApproxLength() const;
    // By the table square root.
    float Length() const;
    // Exact square root here: the path graph relies on unit edges. A zero vector stays zero.
    void Normalize();
};

inline float DistanceSquared(const Vector2& a, const Vector2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

inline Vector2 operator*(float s, const Vector2& v)
{
    return v * s;
}

// Binary form: x, y as little-endian 32-bit floats. A short read leaves v unchanged and fails the stream.
std::istream& ReadBinary(std::istream& in, Vector2& v);
std::ostream& WriteBinary(std::ostream& out, const Vector2& v);
// Text form "<x, y>"; the reader skips any non-numeric character.
std::ostream& operator<<(std::ostream& out, const Vector2& v);
std::istream& operator>>(std::istream& in, Vector2& v);
