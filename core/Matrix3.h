// The 3x3 matrix: rotations and inertia tensors, rows of three, with its stream forms.
#pragma once

#include <iosfwd>

#include "core/Vector3.h"

struct Quat;

struct Matrix3 {
    float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    constexpr Matrix3() = default;
    constexpr Matrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8}
    {
    }

    bool operator==(const Matrix3& o) const;
    bool operator!=(const Matrix3& o) const { return !(*this == o); }

    static Matrix3 FromQuat(const Quat& q);
    float Determinant() const;
    // Transposed cofactors, not divided by the determinant: callers test |determinant| against
    // 0.0001 first.
    void Adjugate(Matrix3& out) const;
};

// Matrix times column vector.
Vector3 operator*(const Matrix3& a, const Vector3& v);
// Row vector times matrix.
Vector3 operator*(const Vector3& v, const Matrix3& a);

// Binary form: m0 ... m8 as little-endian 32-bit floats. A short read leaves a unchanged.
std::istream& ReadBinary(std::istream& in, Matrix3& a);
std::ostream& WriteBinary(std::ostream& out, const Matrix3& a);
// Text form "[<m0,m1,m2>,<m3,m4,m5>,<m6,m7,m8>]".
std::ostream& operator<<(std::ostream& out, const Matrix3& a);
std::istream& operator>>(std::istream& in, Matrix3& a);
