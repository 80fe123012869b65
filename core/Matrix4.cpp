// 4x4 matrix helpers.
#include "core/Matrix4.h"

#include "core/Matrix.h"

// Widens a 3x4 transform to rows of four, maps points and inverts rigid transforms in place. Rows
// start four floats apart, so the translation begins at m[12].
Matrix4::Matrix4(const Matrix& a)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            m[4 * row + column] = a.m[3 * row + column];
        m[4 * row + 3] = row == 3 ? 1.0f : 0.0f;
    }
}

Vector3 Matrix4::TransformPoint(const Vector3& p) const
{
    float out[3];
    for (int j = 0; j < 3; ++j)
        out[j] = p.x * m[j] + p.y * m[4 + j] + p.z * m[8 + j] + m[12 + j];
    return Vector3(out[0], out[1], out[2]);
}

void Matrix4::InvertRigid()
{
    // The old rows are copied first because the transpose overwrites them.
    const Vector3 r0(m[0], m[1], m[2]);
    const Vector3 r1(m[4], m[5], m[6]);
    const Vector3 r2(m[8], m[9], m[10]);
    const Vector3 t(m[12], m[13], m[14]);
    m[0] = r0.x;
    m[1] = r1.x;
    m[2] = r2.x;
    m[4] = r0.y;
    m[5] = r1.y;
    m[6] = r2.y;
    m[8] = r0.z;
    m[9] = r1.z;
    m[10] = r2.z;
    // The dot products with the old rows undo the translation only if those rows are perpendicular
    // unit vectors.
    m[12] = -t.Dot(r0);
    m[13] = -t.Dot(r1);
    m[14] = -t.Dot(r2);
}
