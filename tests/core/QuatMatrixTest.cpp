// Quaternions, the 3x4 transform, the 3x3 and 4x4 matrices and their stream forms.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/MathConstants.h"
#include "tests/core/CoreTestSupport.h"
#include "core/Matrix.h"
#include "core/Matrix3.h"
#include "core/Matrix4.h"
#include "core/Quat.h"

namespace {

// q and -q are the same rotation.
void ExpectSameRotation(const Quat& a, const Quat& b, float tolerance = 1e-5f)
{
    // A negative dot product means b came with the opposite sign, so b is flipped before the
    // element-wise comparison. For a = (0, 0, 0, 1) and b = (0, 0, 0, -1) the product is -1 and b
    // is compared as (0, 0, 0, 1).
    const float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f ? -1.0f : 1.0f;
    ExpectNear(a, Quat(b.x * sign, b.y * sign, b.z * sign, b.w * sign), tolerance);
}

// The tolerance is absolute for each element, so a caller with large elements has to pass a wider
// one.
void ExpectNear(const Matrix& a, const Matrix& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

// Rotations that between them exercise every branch of the trace method.
std::vector<Quat> SampleRotations()
{
    std::vector<Quat> rotations;
    // The axes need not be unit length, as FromAxisAngle normalises them. A rotation's trace is 1
    // + 2 cos(angle), about 1.14 at 1.5 but -0.60 at 2.5, so the angles near a half turn give a
    // negative trace, and the choice of axis then decides which diagonal element is largest.
    const Vector3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, -2, 3}, {-0.3f, 0.1f, -2}};
    for (const Vector3& axis : axes)
        for (float angle : {0.3f, 1.5f, 2.5f, 3.0f, kPi, -2.0f})
            rotations.push_back(Quat::FromAxisAngle(axis, angle));
    return rotations;
}

TEST(Quat, AxisAngleAndTheZeroAxis)
{
    // An axis of length 5e-5 counts as zero just as (0, 0, 0) does. The result is compared
    // exactly: it has to be the identity itself, whatever the angle.
    for (float angle : {0.0f, 1.0f, kPi, -7.0f}) {
        EXPECT_EQ(Quat::FromAxisAngle(Vector3(0, 0, 0), angle), Quat(0, 0, 0, 1)) << angle;
        EXPECT_EQ(Quat::FromAxisAngle(Vector3(0, 5e-5f, 0), angle), Quat(0, 0, 0, 1)) << angle;
    }
    // The axis is normalised: its length does not matter.
    ExpectNear(Quat::FromAxisAngle(Vector3(0, 0, 10), kHalfPi), Quat(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    Quat q;
    q.SetAxisAngle(Vector3(3, 0, 0), kPi);
    ExpectNear(q, Quat(1, 0, 0, 0));
    EXPECT_EQ(Quat::FromVector3(Vector3(1, 2, 3)), Quat(1, 2, 3, 0));
}

TEST(Quat, RotateTurnsLikeTheMatrixAndIgnoresScale)
{
    const Quat quarter = Quat::FromAxisAngle(Vector3::UnitZ, kHalfPi);
    ExpectNear(quarter.Rotate(Vector3::UnitX), Vector3::UnitY);
    const Vector3 v(0.3f, -2.0f, 5.0f);
    for (const Quat& q : SampleRotations()) {
        const Vector3 turned = q.Rotate(v);
        ExpectNear(turned, Matrix::FromQuat(q).RotateVector(v));
        // Doubling q makes its squared length 4, and a plain q v q* would come out four times as
        // long. Rotate has to divide that factor out.
        ExpectNear(Quat(2 * q.x, 2 * q.y, 2 * q.z, 2 * q.w).Rotate(v), turned);
        ExpectNear(q.Conjugate().Rotate(turned), v);
        Vector3 inPlace = v;
        // Source and destination are the same vector here, so Rotate must have read x, y and z
        // before it writes the first of them.
        q.Rotate(inPlace, inPlace);
        EXPECT_EQ(inPlace, turned);
    }
}

TEST(Quat, MultiplyComposesRightToLeft)
{
    const std::vector<Quat> rotations = SampleRotations();
    const Vector3 v(1.0f, 2.0f, -0.5f);
    for (size_t i = 0; i + 1 < rotations.size(); i += 3) {
        const Quat& a = rotations[i];
        const Quat& b = rotations[i + 1];
        EXPECT_EQ(Quat::Multiply(Quat(), a), a);
        EXPECT_EQ(Quat::Multiply(a, Quat()), a);
        const Quat ab = Quat::Multiply(a, b);
        ExpectNear(ab.Rotate(v), a.Rotate(b.Rotate(v)));
        // A matrix product applies its left factor first, a quaternion product its right one, so
        // the factors change places between the two forms.
        ExpectNear(Matrix::FromQuat(ab), Matrix::FromQuat(b) * Matrix::FromQuat(a));

        Quat c = a;
        c *= b;
        EXPECT_EQ(c, ab);
        Quat d = a;
        // The right-hand side is the object being written, so the product must be complete before
        // an element is stored.
        d *= d;
        EXPECT_EQ(d, Quat::Multiply(a, a));
    }
}

TEST(Quat, FromTwoVectorsTurnsTheFirstOntoTheSecond)
{
    EXPECT_EQ(Quat::FromTwoVectors(Vector3(2, 0, 0), Vector3(5, 0, 0)), Quat(0, 0, 0, 1));
    // For opposite directions the cross product is zero and gives no axis, although a half turn
    // about any perpendicular would do. Starting from x, the choice is pinned to z.
    const Quat half = Quat::FromTwoVectors(Vector3::UnitX, Vector3(-3, 0, 0));
    ExpectNear(half, Quat(0, 0, 1, 0));

    struct Case {
        Vector3 from, to;
    };
    const Case cases[] = {
        {{0, 0, 1}, {0.2f, -0.3f, 0.9f}}, {{1, 0, 0}, {0, 1, 0}},   {{1, 2, 3}, {-3, 0.5f, 2}},
        {{0, 5, 0}, {0, -1, 0}},          {{0, 1, 1}, {0, -2, -2}}, {{1, 1, 1}, {-1, -1.01f, -1}},
    };
    for (const Case& c : cases) {
        const Quat q = Quat::FromTwoVectors(c.from, c.to);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
        // A rotation keeps lengths and the two vectors of a case differ in theirs, so only the
        // directions can be compared.
        Vector3 from = c.from, to = c.to;
        from.Normalize();
        to.Normalize();
        // The last case lies about 0.27 degrees from exactly opposite, where rounding weighs
        // heavily on the choice of axis. That is why the tolerance is wider than the default.
        ExpectNear(q.Rotate(from), to, 2e-3f);
    }
}

TEST(Quat, FromMatrixInvertsFromQuatOnEveryBranch)
{
    ExpectNear(Quat::FromMatrix(Matrix()), Quat(0, 0, 0, 1));
    // Half turn about z: trace -1, the z row is the largest.
    ExpectNear(Quat::FromMatrix(Matrix(-1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0)), Quat(0, 0, 1, 0));
    // The trace is 1 - 1 - 1 = -1 and m0 is the largest diagonal element, so x is solved first. On
    // the next line m4 is the largest and y takes that place.
    ExpectNear(Quat::FromMatrix(Matrix3(1, 0, 0, 0, -1, 0, 0, 0, -1)), Quat(1, 0, 0, 0));
    ExpectNear(Quat::FromMatrix(Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1)), Quat(0, 1, 0, 0));
    // Half turn about (1, -1, 0): m0 = m4 = 0 tie, x wins and stays positive.
    const float h = std::sqrt(0.5f);
    ExpectNear(Quat::FromMatrix(Matrix3(0, -1, 0, -1, 0, 0, 0, 0, -1)), Quat(h, -h, 0, 0));
    // Half turn about (0, 1, -1): m4 = m8 = 0 tie, y wins over z.
    ExpectNear(Quat::FromMatrix(Matrix3(-1, 0, 0, 0, 0, -1, 0, -1, 0)), Quat(0, h, -h, 0));

    for (const Quat& q : SampleRotations()) {
        // The matrix does not record the sign of the quaternion, so FromMatrix may return -q, and
        // the comparison has to accept either.
        ExpectSameRotation(Quat::FromMatrix(Matrix::FromQuat(q)), q);
        ExpectSameRotation(Quat::FromMatrix(Matrix3::FromQuat(q)), q);
    }
}

TEST(Quat, FromEulerMatchesTheEulerMatrix)
{
    ExpectNear(Quat::FromEuler(Vector3(0, 0, 0)), Quat(0, 0, 0, 1));
    const Vector3 angles[] = {{0.5f, 0.2f, -0.3f}, {3.0f, -1.2f, 2.0f}, {-2.5f, 1.5f, 0.1f}, {1, 0, kPi}};
    for (const Vector3& a : angles) {
        const Quat q = Quat::FromEuler(a);
        // Comparing the matrices instead of the quaternions leaves the sign of q out of the
        // question.
        ExpectNear(Matrix::FromQuat(q), Matrix::FromEulerAngles(a.x, a.y, a.z));
        EXPECT_EQ(Quat::FromEuler(a.x, a.y, a.z), q);
    }
}

TEST(QuatStream, BinaryAndTextForms)
{
    std::stringstream binary;
    WriteBinary(binary, Quat(1, 2, 3, 4));
    EXPECT_EQ(binary.str().size(), 16u);
    Quat q;
    ASSERT_TRUE(ReadBinary(binary, q));
    // The binary form keeps the length as it is: (1, 2, 3, 4) comes back unnormalised, unlike
    // through the text reader below.
    EXPECT_EQ(q, Quat(1, 2, 3, 4));

    std::ostringstream out;
    out << Quat(0.5f, -1, 0, 2);
    EXPECT_EQ(out.str(), "<0.5, -1, 0, 2>");
    // The reader normalises.
    std::istringstream in("<0, 0, 0, 2> <0, 3, 0, 4>");
    Quat a, b;
    ASSERT_TRUE(in >> a >> b);
    ExpectNear(a, Quat(0, 0, 0, 1));
    // The length of (0, 3, 0, 4) is 5, which gives 3/5 and 4/5.
    ExpectNear(b, Quat(0, 0.6f, 0, 0.8f));
}

TEST(Matrix, EulerAnglesTurnAboutZThenYThenX)
{
    ExpectNear(Matrix::FromEulerAngles(kHalfPi, 0, 0).RotateVector(Vector3::UnitX), Vector3::UnitY);
    ExpectNear(Matrix::FromEulerAngles(0, kHalfPi, 0).RotateVector(Vector3::UnitX), Vector3(0, 0, -1));
    ExpectNear(Matrix::FromEulerAngles(0, 0, kHalfPi).RotateVector(Vector3::UnitY), Vector3::UnitZ);
    const float a = 0.7f, b = -0.4f, c = 1.9f;
    // The left factor acts first on a point. About the fixed axes the turn c about x therefore
    // comes first, then b about y, and a about z last; reordering the factors gives another
    // rotation.
    const Matrix composed = Matrix::FromQuat(Quat::FromAxisAngle(Vector3::UnitX, c)) *
                            Matrix::FromQuat(Quat::FromAxisAngle(Vector3::UnitY, b)) *
                            Matrix::FromQuat(Quat::FromAxisAngle(Vector3::UnitZ, a));
    ExpectNear(Matrix::FromEulerAngles(a, b, c), composed);
}

TEST(Matrix, CompositionTransformAndTranslate)
{
    Matrix m = Matrix::FromEulerAngles(0.3f, 0.2f, 0.1f);
    m.Translate(Vector3(1, 2, 3));
    m.Translate(Vector3(1, 0, 0));
    // Translate adds its offset to the stored translation without turning it by the matrix's
    // rotation: (1, 2, 3) + (1, 0, 0) = (2, 2, 3).
    EXPECT_EQ(m.GetTranslation(), Vector3(2, 2, 3));
    Matrix r = Matrix::FromEulerAngles(-1, 2, 0.5f);
    r.Translate(Vector3(-4, 0, 1));
    const Vector3 p(0.5f, -1, 2);
    ExpectNear((m * r).TransformPoint(p), r.TransformPoint(m.TransformPoint(p)));
    EXPECT_EQ(m.TransformPoint(p), m.RotateVector(p) + Vector3(2, 2, 3));

    // Turning a matrix turns its translation too.
    Matrix t;
    t.Translate(Vector3(1, 0, 0));
    t.RotateAxisAngle(Vector3::UnitZ, kHalfPi);
    ExpectNear(t.GetTranslation(), Vector3(0, 1, 0));
    Matrix u;
    u.Translate(Vector3(1, 0, 0));
    u.RotateQuat(Quat::FromAxisAngle(Vector3::UnitZ, kHalfPi));
    EXPECT_EQ(u, t);
    Matrix fromQuat;
    fromQuat = Quat::FromAxisAngle(Vector3::UnitZ, kHalfPi);
    EXPECT_EQ(fromQuat, Matrix::FromQuat(Quat::FromAxisAngle(Vector3::UnitZ, kHalfPi)));
    t.SetIdentity();
    EXPECT_EQ(t, Matrix());
}

TEST(Matrix, LookAtPutsTheTargetAheadOnZ)
{
    const Vector3 eye(1, 2, 3);
    // The up vector is not perpendicular to the view direction, which is world y. Its 0.3 along y
    // has to be taken out, or the view axes would be skewed.
    const Matrix view = Matrix::LookAt(eye, Vector3(1, 12, 3), Vector3(0, 0.3f, 2));
    ExpectNear(view.TransformPoint(eye), Vector3(0, 0, 0));
    ExpectNear(view.TransformPoint(Vector3(1, 12, 3)), Vector3(0, 0, 10));
    // Up in the world stays up in the view.
    ExpectNear(view.RotateVector(Vector3::UnitZ), Vector3(0, 1, 0));
    // With the checks above, x goes to x, y to z and z to y. That is a mirroring with determinant
    // -1, so no quaternion can stand for this matrix.
    ExpectNear(view.RotateVector(Vector3::UnitX), Vector3(1, 0, 0));
}

TEST(Matrix, InvertUndoesGeneralAndRigidTransforms)
{
    Matrix rigid = Matrix::FromEulerAngles(0.4f, -1.1f, 2.3f);
    rigid.Translate(Vector3(10, -5, 3));
    // The 3x3 part has determinant 3.3125 and its rows are not perpendicular, so transposing it
    // would not give the inverse.
    const Matrix general(2, 0.5f, 0, -1, 3, 0.25f, 0.5f, 0, 0.5f, 7, 8, -9);
    const Vector3 p(1.5f, -2, 0.25f);
    for (const Matrix& m : {rigid, general}) {
        Matrix inverse;
        ASSERT_TRUE(m.Invert(inverse));
        ExpectNear(inverse.TransformPoint(m.TransformPoint(p)), p, 1e-4f);
        ExpectNear(m * inverse, Matrix(), 1e-5f);
    }
    Matrix inverse;
    rigid.Invert(inverse);
    Matrix4 m4(rigid);
    // For a rigid transform the short way and the general inverse must agree, which is why only
    // rigid is used here.
    m4.InvertRigid();
    ExpectNear(inverse, Matrix(m4));
}

TEST(Matrix, InvertRefusesASingularMatrix)
{
    LogCapture log;
    // The elements differ from the identity beforehand, so the check below shows that a failed
    // Invert overwrites its output. The second row passed in is twice the first, which makes the
    // determinant 0.
    Matrix out(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_FALSE(Matrix(1, 2, 3, 2, 4, 6, 0, 0, 1, 5, 5, 5).Invert(out));
    EXPECT_EQ(out, Matrix());
    EXPECT_EQ(log.mLines.size(), 1u);
}

TEST(Matrix, BinaryReadTakesTwelveFloats)
{
    std::stringstream bytes;
    Matrix3 rotation(1, 2, 3, 4, 5, 6, 7, 8, 9);
    WriteBinary(bytes, rotation);
    WriteBinary(bytes, Vector3(10, 11, 12));
    Matrix m;
    ASSERT_TRUE(ReadBinary(bytes, m));
    EXPECT_EQ(m, Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));

    LogCapture log;
    // Twelve floats take 48 bytes, so this stream ends one byte early. The failed read must leave
    // the target as it was, not half filled.
    std::istringstream shortRead(std::string(47, '\0'));
    Matrix kept(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_FALSE(ReadBinary(shortRead, kept));
    EXPECT_EQ(kept, Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    EXPECT_EQ(log.mLines.size(), 1u);
}

TEST(Matrix3, DeterminantAdjugateAndProducts)
{
    const Matrix3 a(2, -1, 0.5f, 3, 4, -2, 1, 0, 5);
    const float determinant = a.Determinant();
    // Expanded along the first row: 2 * (4 * 5 - 0) + 1 * (3 * 5 + 2) + 0.5 * (0 - 4) = 40 + 17 -
    // 2 = 55.
    EXPECT_FLOAT_EQ(determinant, 2 * 20 + 1 * 17 + 0.5f * -4);
    Matrix3 adjugate;
    a.Adjugate(adjugate);
    const Vector3 v(1, -2, 3);
    // A (adj A) v = det v.
    ExpectNear(a * (adjugate * v), v * determinant, 1e-4f);
    ExpectNear((v * adjugate) * a, v * determinant, 1e-4f);
    Matrix3 self = a;
    // Output and input are the same matrix, so Adjugate must not read an element it has already
    // replaced.
    self.Adjugate(self);
    EXPECT_EQ(self, adjugate);
    // Row vector times matrix is the transposed matrix times the column.
    const Matrix3 transposed(2, 3, 1, -1, 4, 0, 0.5f, -2, 5);
    EXPECT_EQ(v * a, transposed * v);

    const Quat q = Quat::FromAxisAngle(Vector3(1, 2, 2), 1.0f);
    const Matrix3 r = Matrix3::FromQuat(q);
    EXPECT_NEAR(r.Determinant(), 1.0f, 1e-5f);
    ExpectNear(v * r, q.Rotate(v));
}

TEST(Matrix3Stream, TextAndBinaryRoundTrips)
{
    const Matrix3 a(1, -2.5f, 3e-7f, 4, 5.123456f, -6, 7e20f, 8, 0.1f);
    std::ostringstream out;
    out << Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(out.str(), "[<1,2,3>,<4,5,6>,<7,8,9>]");

    std::stringstream text;
    // The word follows the closing bracket with no space, so the reader must stop right after the
    // bracket, or the tail read below would lose letters.
    text << a << "tail";
    Matrix3 back;
    ASSERT_TRUE(text >> back);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(back.m[i], a.m[i], std::fabs(a.m[i]) * 1e-5f) << i;
    std::string tail;
    text >> tail;
    EXPECT_EQ(tail, "tail");

    std::stringstream binary;
    WriteBinary(binary, a);
    EXPECT_EQ(binary.str().size(), 36u);
    Matrix3 exact;
    ASSERT_TRUE(ReadBinary(binary, exact));
    EXPECT_EQ(exact, a);
}

TEST(Matrix4, FromMatrixAndTransforms)
{
    Matrix m = Matrix::FromEulerAngles(0.2f, 0.4f, -0.6f);
    m.Translate(Vector3(3, -2, 1));
    const Matrix4 m4(m);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(m4.m[4 * row + 3], row == 3 ? 1.0f : 0.0f);
    EXPECT_EQ(Matrix(m4), m);
    const Vector3 p(1, 2, 3);
    ExpectNear(m4.TransformPoint(p), m.TransformPoint(p));
    const Vector4 h = m4.TransformVector4(Vector4(p.x, p.y, p.z, 1));
    ExpectNear(Vector3(h.x, h.y, h.z), m.TransformPoint(p));
    EXPECT_FLOAT_EQ(h.w, 1.0f);

    // A projective fourth column shows through TransformVector4 and not through TransformPoint.
    Matrix4 projective;
    // Vectors are rows, so w becomes z * m[11] + w * m[15] = 4 * 1 + 1 * 0 = 4. TransformPoint
    // neither reads this column nor divides by w.
    projective.m[11] = 1.0f;
    projective.m[15] = 0.0f;
    EXPECT_EQ(projective.TransformVector4(Vector4(1, 2, 4, 1)), Vector4(1, 2, 4, 4));
    EXPECT_EQ(projective.TransformPoint(Vector3(1, 2, 4)), Vector3(1, 2, 4));

    Matrix4 inverse = m4;
    // A marker in the fourth column shows that InvertRigid leaves that column alone.
    // TransformPoint does not read it, so the check on the point still holds.
    inverse.m[3] = 9.0f;
    inverse.InvertRigid();
    EXPECT_EQ(inverse.m[3], 9.0f);
    ExpectNear(inverse.TransformPoint(m4.TransformPoint(p)), p);
}

} // namespace
