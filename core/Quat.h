// Quaternion rotations (x, y, z vector part, w scalar part) and their stream forms.
#pragma once

#include <cmath>
#include <iosfwd>

#include "core/Vector3.h"

struct Matrix;
struct Matrix3;

struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quat() = default;
    constexpr Quat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    bool operator==(const Quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const Quat& o) const { return !(*this == o); }

    // An axis shorter than 0.0001 gives the identity whatever the angle.
    void SetAxisAngle(const Vector3& axis, float angle);
    static Quat FromAxisAngle(const Vector3& axis, float angle);
    // The pure quaternion (v, 0).
    static Quat FromVector3(const Vector3& v);
    // From the rotation rows; not renormalised.
    static Quat FromMatrix(const Matrix& m);
    static Quat FromMatrix(const Matrix3& m);
    // Angles as Matrix::FromEulerAngles takes them: about z, then y, then x.
    static Quat FromEuler(const Vector3& angles);
    static Quat FromEuler(float heading, float pitch, float roll);
    // The rotation turning direction a onto direction b; neither needs to be unit length.
    static Quat FromTwoVectors(const Vector3& a, const Vector3& b);
    void SetFromTwoVectors(const Vector3& a, const Vector3& b) { *this = FromTwoVectors(a, b); }

    void Normalize();
    Quat Conjugate() const { return Quat(-x, -y, -z, w); }
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }

    // a * b turns by b first, then by a. Safe when the result is stored over a or b.
    static Quat Multiply(const Quat& a, const Quat& b);
    Quat operator*(const Quat& b) const { return Multiply(*this, b); }
    Quat& operator*=(const Quat& b)
    {
        *this = Multiply(*this, b);
        return *this;
    }

    // q v q^-1, divided by the squared norm so any non-zero multiple of q turns alike.
    Vector3 Rotate(const Vector3& v) const;
    void Rotate(const Vector3& v, Vector3& out) const { out = Rotate(v); }
};

// Binary form: x, y, z, w as little-endian 32-bit floats. A short read leaves q unchanged.
std::istream& ReadBinary(std::istream& in, Quat& q);
std::ostream& WriteBinary(std::ostream& out, const Quat& q);
// Text form "<x, y, z, w>"; the reader normalises what it read.
std::ostream& operator<<(std::ostream& out, const Quat& q);
std::istream& operator>>(std::istream& in, Quat& q);
