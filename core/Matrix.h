// The 3x4 transform: a rotation (three rows of three) and a translation row, for row vectors.
#pragma once

#include <iosfwd>

#include "core/Quat.h"
#include "core/Vector3.h"

struct Matrix4;

// p maps to p * rotation + translation; rows 0 to 2 are the images of the axes, m9 to m11 the
// translation. M * R applies M first, then R.
struct Matrix {
    float m[12] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};

    constexpr Matrix() = default;
    constexpr Matrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
                     float m10, float m11)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11}
    {
    }
    explicit Matrix(const Quat& q) { *this = FromQuat(q); }
    // The first three columns of the four rows.
    explicit Matrix(const Matrix4& a);
    Matrix& operator=(const Quat& q) { return *this = FromQuat(q); }

    bool operator==(const Matrix& o) const;
    bool operator!=(const Matrix& o) const { return !(*this == o); }

    void SetIdentity() { *this = Matrix(); }
    void Set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
             float m10, float m11)
    {
        *this = Matrix(m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11);
    }

    // Zero translation. A zero quaternion gives the identity.
    static Matrix FromQuat(const Quat& q);
    // a turns about z, b about y, c about x; zero translation.
    static Matrix FromEulerAngles(float a, float b, float c);
    // The viewing transform of a camera at eye looking at target.
    static Matrix LookAt(const Vector3& eye, const Vector3& target, const Vector3& up);

    // The inverse of the transform taken as a 4x4 with the column (0, 0, 0, 1). A singular matrix
    // is refused: out becomes the identity and the result is false.
    bool Invert(Matrix& out) const;

    Vector3 RotateVector(const Vector3& v) const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 GetTranslation() const { return Vector3(m[9], m[10], m[11]); }
    void Translate(const Vector3& v);
    // this = this * the rotation; the translation turns too.
    void RotateAxisAngle(const Vector3& axis, float angle);
    void RotateQuat(const Quat& q);

    Matrix operator*(const Matrix& r) const;
};

// Binary form: m0 ... m11 as little-endian 32-bit floats; there is no writer. A short read leaves a unchanged.
std::istream& ReadBinary(std::istream& in, Matrix& a);
