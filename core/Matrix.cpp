// 3x4 transform construction, inversion and composition.
#include "core/Matrix.h"

#include <cmath>
#include <istream>

#include "core/DebugLog.h"
#include "core/FastSqrt.h"
#include "core/Matrix3.h"
#include "core/Matrix4.h"

// Builds, combines and inverts transforms held as four rows of three floats, which multiply row
// vectors from the right. The two Rotate methods turn their argument into a matrix with FromQuat
// and append it with operator*, which sends each row through the right-hand matrix. Invert leaves
// the 3x3 part to Matrix3 and works out the translation itself.
Matrix::Matrix(const Matrix4& a)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            m[3 * row + column] = a.m[4 * row + column];
}

bool Matrix::operator==(const Matrix& o) const
{
    // The comparison is exact, with no tolerance: a matrix holding a NaN differs even from itself.
    for (int i = 0; i < 12; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}

Matrix Matrix::FromQuat(const Quat& q)
{
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n == 0.0f)
        return Matrix();
    // Dividing by the squared length gives a pure rotation for a quaternion of another length too.
    // With z = w = 1 and x = y = 0, n is 2 and s is 1, so the first row is (0, 1, 0), a quarter
    // turn about z.
    const float s = 2.0f / n;
    const float xs = q.x * s;
    const float ys = q.y * s;
    const float zs = q.z * s;
    return Matrix(1.0f - (q.y * ys + q.z * zs), q.x * ys + q.w * zs, q.x * zs - q.w * ys, q.x * ys - q.w * zs,
                  1.0f - (q.x * xs + q.z * zs), q.y * zs + q.w * xs, q.x * zs + q.w * ys, q.y * zs - q.w * xs,
                  1.0f - (q.x * xs + q.y * ys), 0.0f, 0.0f, 0.0f);
}

Matrix Matrix::FromEulerAngles(float a, float b, float c)
{
    const float ca = std::cos(a), sa = std::sin(a);
    const float cb = std::cos(b), sb = std::sin(b);
    const float cc = std::cos(c), sc = std::sin(c);
    // This is the product of the turns about x by c, y by b and z by a, applied to a row vector in
    // that order.
    return Matrix(cb * ca, cb * sa, -sb, sc * sb * ca - cc * sa, sc * sb * sa + cc * ca, sc * cb,
                  cc * sb * ca + sc * sa, cc * sb * sa - sc * ca, cc * cb, 0.0f, 0.0f, 0.0f);
}

Matrix Matrix::LookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    Vector3 f = target - eye;
    f *= FastInverseSqrt(f.LengthSquared());
    // Taking away the part of up that lies along f makes u perpendicular to f. Their cross product
    // then has unit length and needs no scaling of its own.
    Vector3 u = up - f * f.Dot(up);
    u *= FastInverseSqrt(u.LengthSquared());
    const Vector3 r = f.Cross(u);
    // The axes stand in the columns, so a row vector's product is its dot product with each of
    // them. The last row brings eye to the origin.
    return Matrix(r.x, u.x, f.x, r.y, u.y, f.y, r.z, u.z, f.z, -r.Dot(eye), -u.Dot(eye), -f.Dot(eye));
}

bool Matrix::Invert(Matrix& out) const
{
    // Inverse of [R 0; t 1] is [R^-1 0; -t R^-1 1], and R^-1 is the adjugate over the determinant.
    const Matrix3 rotation(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
    const float determinant = rotation.Determinant();
    // The second test catches a NaN or an overflowed determinant, which would pass the comparison
    // with zero.
    if (determinant == 0.0f || !std::isfinite(determinant)) {
        gDebugLog << "Matrix::Invert: singular matrix" << '\n';
        gDebugLog.Flush();
        out.SetIdentity();
        return false;
    }
    Matrix3 inverse;
    rotation.Adjugate(inverse);
    const float scale = 1.0f / determinant;
    for (float& value : inverse.m)
        value *= scale;
    // The inverse must already be scaled here. For a uniform scale of 2 and a translation of (4,
    // 0, 0) it holds 0.5, which gives (-2, 0, 0). out is written only after the last read of m, so
    // it may be this matrix.
    const Vector3 t = -(Vector3(m[9], m[10], m[11]) * inverse);
    out.Set(inverse.m[0], inverse.m[1], inverse.m[2], inverse.m[3], inverse.m[4], inverse.m[5], inverse.m[6],
            inverse.m[7], inverse.m[8], t.x, t.y, t.z);
    return true;
}

Vector3 Matrix::RotateVector(const Vector3& v) const
{
    return Vector3(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                   v.x * m[2] + v.y * m[5] + v.z * m[8]);
}

Vector3 Matrix::TransformPoint(const Vector3& p) const
{
    return RotateVector(p) + Vector3(m[9], m[10], m[11]);
}

void Matrix::Translate(const Vector3& v)
{
    // Added after the rotation, so v is not turned by this matrix.
    m[9] += v.x;
    m[10] += v.y;
    m[11] += v.z;
}

void Matrix::RotateAxisAngle(const Vector3& axis, float angle)
{
    *this = *this * FromQuat(Quat::FromAxisAngle(axis, angle));
}

void Matrix::RotateQuat(const Quat& q)
{
    *this = *this * FromQuat(q);
}

Matrix Matrix::operator*(const Matrix& r) const
{
    Matrix out;
    for (int row = 0; row < 4; ++row) {
        const Vector3 v(m[3 * row], m[3 * row + 1], m[3 * row + 2]);
        // Rows 0 to 2 are directions and must not pick up r's translation; row 3 is a point and
        // must.
        const Vector3 image = row < 3 ? r.RotateVector(v) : r.TransformPoint(v);
        out.m[3 * row] = image.x;
        out.m[3 * row + 1] = image.y;
        out.m[3 * row + 2] = image.z;
    }
    return out;
}

std::istream& ReadBinary(std::istream& in, Matrix& a)
{
    float f[12];
    if (FloatStream::ReadBinary(in, f, 12, "Matrix"))
        a.Set(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]);
    return in;
}
