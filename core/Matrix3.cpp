// 3x3 matrix operations and stream forms.
#include "core/Matrix3.h"

#include <istream>
#include <ostream>

#include "core/Matrix.h"
#include "core/Quat.h"

// Arithmetic on three rows of three floats, with their binary and text forms. Adjugate and
// Determinant together give an inverse once the caller divides one by the other, and the two
// vector products differ in which side the vector stands on. The stream functions pass the fields
// to FloatStream in storage order. Equality is exact, float by float.
bool Matrix3::operator==(const Matrix3& o) const
{
    for (int i = 0; i < 9; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}

Matrix3 Matrix3::FromQuat(const Quat& q)
{
    // Going through Matrix keeps both types' rotations identical, including the identity for a
    // zero quaternion.
    const Matrix r = Matrix::FromQuat(q);
    return Matrix3(r.m[0], r.m[1], r.m[2], r.m[3], r.m[4], r.m[5], r.m[6], r.m[7], r.m[8]);
}

float Matrix3::Determinant() const
{
    // Expansion along the first row: a diagonal of 2, 3, 4 gives 2 * 12 = 24.
    return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[1] * (m[8] * m[3] - m[6] * m[5]) + m[2] * (m[7] * m[3] - m[4] * m[6]);
}

// The product of this matrix and the result is the determinant times the identity. A diagonal of
// 2, 3, 4 gives 12, 8, 6, and each pair multiplies to 24.
void Matrix3::Adjugate(Matrix3& out) const
{
    // Built whole first so that out may be this matrix.
    const Matrix3 a(m[4] * m[8] - m[7] * m[5], m[7] * m[2] - m[8] * m[1], m[5] * m[1] - m[4] * m[2],
                    m[6] * m[5] - m[8] * m[3], m[8] * m[0] - m[6] * m[2], m[3] * m[2] - m[5] * m[0],
                    m[7] * m[3] - m[6] * m[4], m[6] * m[1] - m[7] * m[0], m[4] * m[0] - m[3] * m[1]);
    out = a;
}

Vector3 operator*(const Matrix3& a, const Vector3& v)
{
    const float* m = a.m;
    return Vector3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                   m[6] * v.x + m[7] * v.y + m[8] * v.z);
}

// Each component is v's dot product with a column, as if the transpose stood on the left. For a
// rotation, swapping the operands therefore turns v the opposite way.
Vector3 operator*(const Vector3& v, const Matrix3& a)
{
    const float* m = a.m;
    return Vector3(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                   m[2] * v.x + m[5] * v.y + m[8] * v.z);
}

std::istream& ReadBinary(std::istream& in, Matrix3& a)
{
    float f[9];
    if (FloatStream::ReadBinary(in, f, 9, "Matrix3"))
        a = Matrix3(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
    return in;
}

std::ostream& WriteBinary(std::ostream& out, const Matrix3& a)
{
    FloatStream::WriteBinary(out, a.m, 9);
    return out;
}

std::ostream& operator<<(std::ostream& out, const Matrix3& a)
{
    const float* m = a.m;
    return out << "[<" << m[0] << ',' << m[1] << ',' << m[2] << ">,<" << m[3] << ',' << m[4] << ',' << m[5] << ">,<"
               << m[6] << ',' << m[7] << ',' << m[8] << ">]";
}

std::istream& operator>>(std::istream& in, Matrix3& a)
{
    float* const fields[9] = {&a.m[0], &a.m[1], &a.m[2], &a.m[3], &a.m[4], &a.m[5], &a.m[6], &a.m[7], &a.m[8]};
    if (FloatStream::ReadText(in, fields, 9, "Matrix3")) {
        // The closing marks follow the ninth number in the order operator<< writes them, and are
        // looked for only once all the numbers were read.
        FloatStream::SkipClosing(in, '>');
        FloatStream::SkipClosing(in, ']');
    }
    return in;
}
