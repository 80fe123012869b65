// Quaternion construction, products and rotation.
#include "core/Quat.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "core/FastSqrt.h"
#include "core/MathConstants.h"
#include "core/Matrix.h"
#include "core/Matrix3.h"

namespace {

// Compared with different measures below: an axis length, an angle in radians, and the squared
// length of a unit vector's y and z part.
constexpr float kQuatTolerance = 0.0001f;

// The trace method on the nine rotation entries, rows of three.
Quat QuatFromRotation(const float* m)
{
    // For a unit quaternion the trace plus 1 equals 4w², so s is 2w and r is 1/(4w); each
    // difference of mirrored entries is 4w times one component. The identity has trace 3, giving s
    // = 2, w = 1 and r = 0.25.
    Quat q;
    const float t = m[0] + m[8] + m[4];
    if (t > 0.0f) {
        const float s = FastSqrt(t + 1.0f);
        q.w = 0.5f * s;
        const float r = 0.5f / s;
        q.x = (m[5] - m[7]) * r;
        q.y = (m[6] - m[2]) * r;
        q.z = (m[1] - m[3]) * r;
        return q;
    }
    // With no positive trace w may be near zero, so dividing by it would lose precision. The
    // largest diagonal entry picks the largest of x, y and z as divisor instead. A half turn about
    // z has the diagonal -1, -1, 1, so i = 2, s = 2 and z = 1.
    int i = m[0] < m[4] ? 1 : 0;
    if (m[4 * i] < m[8])
        i = 2;
    // j and k follow i cyclically, which keeps the sign of w right for each choice of i.
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    auto M = [m](int row, int column) { return m[3 * row + column]; };
    float* const parts[3] = {&q.x, &q.y, &q.z};
    const float s = FastSqrt(M(i, i) - (M(k, k) + M(j, j)) + 1.0f);
    *parts[i] = 0.5f * s;
    const float r = 0.5f / s;
    q.w = (M(j, k) - M(k, j)) * r;
    *parts[j] = (M(i, j) + M(j, i)) * r;
    *parts[k] = (M(i, k) + M(k, i)) * r;
    return q;
}

} // namespace

void Quat::SetAxisAngle(const Vector3& axis, float angle)
{
    const float length = FastSqrt(axis.LengthSquared());
    if (std::fabs(length) <= kQuatTolerance) {
        *this = Quat();
        return;
    }
    // A quaternion holds half the angle: a half turn about (0, 0, 2) gives s = 1 and the result
    // (0, 0, 1, 0).
    const float s = std::sin(angle * 0.5f);
    const Vector3 v = axis / length * s;
    x = v.x;
    y = v.y;
    z = v.z;
    w = std::cos(angle * 0.5f);
}

Quat Quat::FromAxisAngle(const Vector3& axis, float angle)
{
    Quat q;
    q.SetAxisAngle(axis, angle);
    return q;
}

Quat Quat::FromVector3(const Vector3& v)
{
    return Quat(v.x, v.y, v.z, 0.0f);
}

Quat Quat::FromMatrix(const Matrix& m)
{
    return QuatFromRotation(m.m);
}

Quat Quat::FromMatrix(const Matrix3& m)
{
    return QuatFromRotation(m.m);
}

Quat Quat::FromEuler(const Vector3& angles)
{
    // The x, y and z angles stand where the other overload takes heading, pitch and roll.
    return FromMatrix(Matrix::FromEulerAngles(angles.x, angles.y, angles.z));
}

Quat Quat::FromEuler(float heading, float pitch, float roll)
{
    return FromMatrix(Matrix::FromEulerAngles(heading, pitch, roll));
}

Quat Quat::FromTwoVectors(const Vector3& from, const Vector3& to)
{
    const Vector3 a = from * FastInverseSqrt(from.LengthSquared());
    const Vector3 b = to * FastInverseSqrt(to.LengthSquared());
    Vector3 axis = a.Cross(b);
    // The cross product of unit vectors is as long as the sine of their angle. Rounding can push
    // it past 1, where asin would return NaN.
    float s = FastSqrt(axis.LengthSquared());
    if (s > 1.0f)
        s = 1.0f;
    // asin stops at a quarter turn, so a negative dot product selects the obtuse angle: at 135
    // degrees asin gives 45, and 180 - 45 restores it.
    float angle = std::asin(s);
    if (a.Dot(b) < 0.0f)
        angle = kPi - angle;
    if (std::fabs(angle) <= kQuatTolerance)
        return Quat();
    if (std::fabs(kPi - angle) <= kQuatTolerance) {
        // Opposite directions: any axis across a will do.
        if (a.y * a.y + a.z * a.z <= kQuatTolerance)
            axis = Vector3(0.0f, 0.0f, 1.0f);
        else
            axis = Vector3(0.0f, a.z, -a.y);
    }
    // At unit length the axis cannot fall under the short-axis test in SetAxisAngle.
    axis *= FastInverseSqrt(axis.LengthSquared());
    Quat q;
    q.SetAxisAngle(axis, angle);
    q.Normalize();
    return q;
}

void Quat::Normalize()
{
    const float s = FastInverseSqrt(x * x + y * y + z * z + w * w);
    x *= s;
    y *= s;
    z *= s;
    w *= s;
}

Quat Quat::Multiply(const Quat& a, const Quat& b)
{
    // Order matters: x times y axis quaternions gives (0, 0, 1, 0), swapped (0, 0, -1, 0).
    return Quat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

Vector3 Quat::Rotate(const Vector3& v) const
{
    const float ww = w * w;
    const float xx = x * x;
    const float yy = y * y;
    const float zz = z * z;
    const float n = ww + zz + yy + xx;
    // A zero quaternion is no rotation at all; leave the vector as it is rather than make NaNs.
    if (n == 0.0f)
        return v;
    // With z = w = 1, n is 2 and (1, 0, 0) still turns to exactly (0, 1, 0).
    const float inverse = 1.0f / n;
    return Vector3(((ww + xx - zz - yy) * v.x + 2.0f * (x * y - w * z) * v.y + 2.0f * (w * y + x * z) * v.z) * inverse,
                   (2.0f * (w * z + x * y) * v.x + (ww + yy - xx - zz) * v.y + 2.0f * (y * z - w * x) * v.z) * inverse,
                   (2.0f * (x * z - w * y) * v.x + 2.0f * (w * x + y * z) * v.y + (ww + zz - yy - xx) * v.z) * inverse);
}

std::istream& ReadBinary(std::istream& in, Quat& q)
{
    float f[4];
    if (FloatStream::ReadBinary(in, f, 4, "Quat"))
        q = Quat(f[0], f[1], f[2], f[3]);
    return in;
}

std::ostream& WriteBinary(std::ostream& out, const Quat& q)
{
    // The order must match the constructor call in ReadBinary.
    const float f[4] = {q.x, q.y, q.z, q.w};
    FloatStream::WriteBinary(out, f, 4);
    return out;
}

std::ostream& operator<<(std::ostream& out, const Quat& q)
{
    return out << '<' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << '>';
}

std::istream& operator>>(std::istream& in, Quat& q)
{
    float* const fields[4] = {&q.x, &q.y, &q.z, &q.w};
    if (FloatStream::ReadText(in, fields, 4, "Quat"))
        FloatStream::SkipClosing(in, '>');
    // Printed digits are rounded, so the parts read back may be slightly off unit length.
    q.Normalize();
    return in;
}
