// Segment, line, ray, plane, sphere and box queries, and Euler angles from rotations.
#include <gtest/gtest.h>

#include <cmath>

#include "core/BoundingBox.h"
#include "core/Geometry.h"
#include "core/MathConstants.h"
#include "core/Matrix.h"
#include "core/Quat.h"
#include "tests/core/CoreTestSupport.h"

namespace {

TEST(Geometry2D, SegmentsIntersect)
{
    struct Case {
        Vector2 a0, a1, b0, b1;
        int expected;
    };
    const Case cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 1},    // cross in the middle
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}, 1},    // share an end point
        {{0, 0}, {2, 0}, {1, 0}, {1, 5}, 1},    // T junction
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, 2},    // collinear, overlapping
        {{3, 0}, {1, 0}, {0, 0}, {2, 0}, 2},    // the same, reversed
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, 0},    // collinear, apart
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, 0},    // parallel, apart
        {{0, 0}, {2, 2}, {3, 0}, {2, 1.5f}, 0}, // lines cross beyond b's end
        {{0, 0}, {1, 0}, {5, -1}, {5, 1}, 0},   // boxes apart on x
        {{0, 0}, {4, 4}, {0, 1}, {1, 4}, 0},    // boxes overlap, segments do not
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentsIntersect(c.a0, c.a1, c.b0, c.b1), c.expected) << c.a0 << c.a1 << " " << c.b0 << c.b1;
}

TEST(Geometry2D, IntersectLines)
{
    Vector2 point(-7, -7);
    float s = -7;
    EXPECT_EQ(IntersectLines({0, 0}, {2, 0}, {0, 1}, {2, 1}, point, s), 2);
    EXPECT_EQ(point, Vector2(-7, -7));
    EXPECT_EQ(s, -7);

    EXPECT_EQ(IntersectLines({0, 0}, {4, 0}, {1, -1}, {1, 1}, point, s), 1);
    EXPECT_FLOAT_EQ(s, 0.25f);
    EXPECT_EQ(point, Vector2(1, 0));

    // Crossing beyond the first segment's end: 0, but the outputs are written.
    EXPECT_EQ(IntersectLines({0, 0}, {1, 0}, {3, -1}, {3, 1}, point, s), 0);
    EXPECT_FLOAT_EQ(s, 3.0f);
    EXPECT_EQ(point, Vector2(3, 0));
    // Crossing beyond the second segment's end.
    EXPECT_EQ(IntersectLines({0, 0}, {4, 0}, {1, 1}, {1, 2}, point, s), 0);
    EXPECT_FLOAT_EQ(s, 0.25f);
}

TEST(Geometry2D, DistanceSquaredToSegment)
{
    struct Case {
        Vector2 p;
        float expected;
    };
    const Vector2 a(0, 0), b(4, 0);
    const Case cases[] = {
        {{2, 3}, 9}, {{-3, 4}, 25}, {{7, 4}, 25}, {{4, -1}, 1}, {{1, 0}, 0}, {{0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(DistanceSquaredToSegment(c.p, a, b), c.expected) << c.p;
    EXPECT_NEAR(DistanceSquaredToSegment({0, 2}, {-1, -1}, {1, 1}), 2.0f, 1e-6f);
}

TEST(Geometry2D, ProjectPointOnLineAndSegment)
{
    Vector2 foot;
    float t;
    ProjectPointOnLine({3, 5}, {1, 1}, {5, 1}, foot, t);
    EXPECT_EQ(foot, Vector2(3, 1));
    EXPECT_FLOAT_EQ(t, 0.5f);
    ProjectPointOnLine({9, -2}, {1, 1}, {5, 1}, foot, t); // beyond b: the line goes on
    EXPECT_EQ(foot, Vector2(9, 1));
    EXPECT_FLOAT_EQ(t, 2.0f);
    ProjectPointOnLine({1.00005f, 1}, {1, 1}, {5, 1}, foot, t);
    EXPECT_EQ(foot, Vector2(1, 1));
    EXPECT_EQ(t, 0.0f);

    struct Case {
        Vector2 p;
        float t;
        Vector2 foot;
    };
    const Case cases[] = {
        {{3, 5}, 0.5f, {3, 1}},
        {{9, 0}, 0.75f, {4, 1}},
        {{-3, 0}, 0.25f, {2, 1}},
        {{1, 1}, 0.0f, {2, 1}}, // at a: foot at lo, t 0
    };
    for (const Case& c : cases) {
        const Vector2 result = ProjectPointOnSegment(c.p, {1, 1}, {5, 1}, foot, t, 0.25f, 0.75f);
        EXPECT_EQ(result, c.foot) << c.p;
        EXPECT_EQ(foot, c.foot) << c.p;
        EXPECT_FLOAT_EQ(t, c.t) << c.p;
    }
    // A segment of no length answers its one point, never NaN.
    const Vector2 point{2, 2};
    EXPECT_EQ(ProjectPointOnSegment({7, 3}, point, point, foot, t, 0.25f, 0.75f), point);
    EXPECT_EQ(t, 0.25f);
    ProjectPointOnLine({7, 3}, point, point, foot, t);
    EXPECT_EQ(foot, point);
    EXPECT_EQ(t, 0.0f);
}

TEST(Geometry3D, IntersectRayPlane)
{
    float t = -7;
    // The plane z = 2.
    ExpectNear(IntersectRayPlane({1, 1, 10}, {0, 0.5f, -2}, {0, 0, 1}, -2, t), {1, 3, 2});
    EXPECT_FLOAT_EQ(t, 4.0f);
    // Behind the origin: t negative.
    ExpectNear(IntersectRayPlane({0, 0, 0}, {0, 0, 1}, {0, 0, 1}, 3, t), {0, 0, -3});
    EXPECT_FLOAT_EQ(t, -3.0f);
    // Along the plane: the origin, t untouched.
    t = -7;
    EXPECT_EQ(IntersectRayPlane({1, 2, 3}, {1, 0, 0.00005f}, {0, 0, 1}, -2, t), Vector3(1, 2, 3));
    EXPECT_EQ(t, -7);
}

TEST(Geometry3D, ProjectPointOnRayAndPlane)
{
    float t = -7;
    ExpectNear(ProjectPointOnRay({3, 4, 5}, {1, 0, 0}, {0, 2, 0}, t), {1, 4, 0});
    EXPECT_NEAR(t, 2.0f, 1e-5f);
    ExpectNear(ProjectPointOnRay({0, 0, 0}, {2, 2, 0}, {1, 1, 0}, t), {0, 0, 0});
    EXPECT_NEAR(t, -2.0f, 1e-5f);
    t = -7;
    EXPECT_EQ(ProjectPointOnRay({3, 4, 5}, {1, 2, 3}, {0.00005f, 0, -0.00005f}, t), Vector3(1, 2, 3));
    EXPECT_EQ(t, -7);

    // From the point along the normal to the plane through (0, 0, 2) facing up.
    ExpectNear(ProjectPointOnPlane({3, -1, 7}, {5, 5, 2}, {0, 0, 4}), {3, -1, 2});
    ExpectNear(ProjectPointOnPlane({1, 0, 0}, {0, 0, 0}, {1, 1, 0}), {0.5f, -0.5f, 0});
    EXPECT_EQ(ProjectPointOnPlane({3, -1, 7}, {5, 5, 2}, {0, 0.00005f, 0}), Vector3(5, 5, 2));
}

TEST(Geometry3D, TripleProduct)
{
    EXPECT_EQ(TripleProduct({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1.0f);
    EXPECT_EQ(TripleProduct({0, 1, 0}, {1, 0, 0}, {0, 0, 1}), -1.0f);
    EXPECT_EQ(TripleProduct({1, 2, 3}, {2, 4, 6}, {0, 1, 5}), 0.0f);
    EXPECT_FLOAT_EQ(TripleProduct({2, 0, 0}, {1, 3, 0}, {4, 5, 6}), 36.0f);
}

TEST(Geometry3D, ClosestPointsOnSegments)
{
    struct Case {
        const char* name;
        Vector3 p0, d1, q0, d2;
        float s, t;
    };
    const Vector3 x2(2, 0, 0);
    const Vector3 y2(0, 2, 0);
    const Case cases[] = {
        {"skew, both inside", {0, 0, 0}, x2, {1, -1, 1}, y2, 0.5f, 0.5f},
        {"skew, past the second's end", {0, 0, 0}, x2, {1, -3, 1}, y2, 0.5f, 1.0f},
        {"skew, before the second's start", {0, 0, 0}, x2, {1, 1, 1}, y2, 0.5f, 0.0f},
        {"skew, past the first's end", {0, 0, 0}, x2, {3, -1, 1}, y2, 1.0f, 0.5f},
        {"skew, before both starts", {0, 0, 0}, x2, {-1, 1, 0}, y2, 0.0f, 0.0f},
        {"skew, past the first's end and beyond the second's", {0, 0, 0}, x2, {3, -5, 0}, y2, 1.0f, 1.0f},
        {"parallel, the first's start on the second", {0, 0, 0}, x2, {-1, 1, 0}, x2, 0.0f, 0.5f},
        {"parallel, the first's end on the second", {0, 0, 0}, x2, {1, 1, 0}, x2, 1.0f, 0.5f},
        // The first spans the whole second, which runs the other way: q0's foot, unclamped.
        {"parallel, spanning, opposed", {0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {-1, 0, 0}, 0.5f, 0.0f},
        {"parallel, spanning", {0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {1, 0, 0}, 0.25f, 0.0f},
        {"parallel, apart ahead", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {1, 0, 0}, 1.0f, 0.0f},
        {"parallel, apart behind", {0, 0, 0}, {1, 0, 0}, {-3, 0, 0}, {1, 0, 0}, 0.0f, 1.0f},
        {"a point and a segment", {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, x2, 0.0f, 0.5f},
        {"two points", {1, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float s = -1.0f;
        float t = -1.0f;
        ClosestPointsOnSegments(c.p0, c.d1, s, c.q0, c.d2, t);
        EXPECT_NEAR(s, c.s, 1e-5f) << c.name;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
    }
}

TEST(Geometry3D, IntersectRaySphere)
{
    struct Case {
        Vector3 origin, direction;
        bool hit;
        float t0, t1;
    };
    const Vector3 centre(0, 0, 10);
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, true, 8, 12},   // from outside, towards
        {{0, 0, 0}, {0, 0, 2}, true, 4, 6},    // t in units of the direction
        {{0, 0, 10}, {0, 0, 1}, true, 2, -2},  // from the centre
        {{0, 0, 11}, {0, 0, -1}, true, 3, -1}, // from inside, off-centre
        {{0, 0, 20}, {0, 0, 1}, false, 0, 0},  // sphere wholly behind
        {{0, 3, 0}, {0, 0, 1}, false, 0, 0},   // passes beside
        {{0, 2, 0}, {0, 0, 1}, true, 10, 10},  // grazes
        {{0, 0, 0}, {0, 0, 0}, false, 0, 0},   // no direction
    };
    for (const Case& c : cases) {
        float t0 = -99, t1 = -99;
        ASSERT_EQ(IntersectRaySphere(c.origin, c.direction, centre, 2.0f, t0, t1), c.hit) << c.origin << c.direction;
        if (!c.hit)
            continue;
        EXPECT_NEAR(t0, c.t0, 1e-4f) << c.origin << c.direction;
        EXPECT_NEAR(t1, c.t1, 1e-4f) << c.origin << c.direction;
    }
}

TEST(Geometry3D, IntersectRayBox)
{
    const BoundingBox box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const Vector3 one(1, 1, 1);
    float tNear = 0, tFar = 0;

    EXPECT_TRUE(IntersectRayBox({-5, 0, 0}, {1, 0, 0}, box, {0, 0, 0}, Quat(), one, tNear, tFar));
    EXPECT_FLOAT_EQ(tNear, 4);
    EXPECT_FLOAT_EQ(tFar, 6);
    // From inside.
    EXPECT_TRUE(IntersectRayBox({0.5f, 0, 0}, {-1, 0, 0}, box, {0, 0, 0}, Quat(), one, tNear, tFar));
    EXPECT_LT(tNear, 0.0f);
    EXPECT_GT(tFar, 0.0f);
    // Diagonal ray narrowed by all three slabs.
    EXPECT_TRUE(IntersectRayBox({-3, -2.5f, -2}, {1, 1, 1}, box, {0, 0, 0}, Quat(), one, tNear, tFar));
    EXPECT_FLOAT_EQ(tNear, 2);
    EXPECT_FLOAT_EQ(tFar, 3);
    // Misses beside, parallel to a slab outside it, and no direction at all.
    EXPECT_FALSE(IntersectRayBox({-5, 3, 0}, {1, 1, 0}, box, {0, 0, 0}, Quat(), one, tNear, tFar));
    EXPECT_FALSE(IntersectRayBox({-5, 1.5f, 0}, {1, 0, 0}, box, {0, 0, 0}, Quat(), one, tNear, tFar));
    EXPECT_FALSE(IntersectRayBox({0, 0, 0}, {0, 0, 0}, box, {0, 0, 0}, Quat(), one, tNear, tFar));

    // Placed, turned a quarter about z and stretched: the box covers x in [7, 13] and y in [-1, 1].
    const Quat quarter = Quat::FromAxisAngle(Vector3::UnitZ, kHalfPi);
    const Vector3 scale(1, 3, 1);
    EXPECT_TRUE(IntersectRayBox({0, 0, 0}, {1, 0, 0}, box, {10, 0, 0}, quarter, scale, tNear, tFar));
    EXPECT_NEAR(tNear, 7, 1e-4f);
    EXPECT_NEAR(tFar, 13, 1e-4f);
    EXPECT_TRUE(IntersectRayBox({10, -5, 0}, {0, 1, 0}, box, {10, 0, 0}, quarter, scale, tNear, tFar));
    EXPECT_NEAR(tNear, 4, 1e-4f);
    EXPECT_NEAR(tFar, 6, 1e-4f);
    EXPECT_FALSE(IntersectRayBox({12, -5, 0}, {0, 1, 0}, box, {10, 0, 0}, Quat(), scale, tNear, tFar));
}

TEST(Geometry3D, EulerAnglesRoundTrip)
{
    const Vector3 cases[] = {
        {0, 0, 0}, {0.5f, 0.2f, -0.3f}, {3.0f, -1.2f, 2.0f}, {-2.5f, 1.5f, 0.1f}, {1.0f, 0.0f, -3.0f},
    };
    for (const Vector3& angles : cases) {
        const Matrix m = Matrix::FromEulerAngles(angles.x, angles.y, angles.z);
        ExpectNear(EulerAnglesFromMatrix(m), angles, 2e-3f);
        ExpectNear(MatrixToEulerAngles(m), angles, 2e-3f);
        ExpectNear(EulerAnglesFromQuat(Quat::FromEuler(angles)), angles, 2e-3f);
    }
    // Pitched a quarter turn: the heading folds into the roll.
    const Vector3 pitched = EulerAnglesFromMatrix(Matrix::FromEulerAngles(0.0f, kHalfPi, 0.7f));
    ExpectNear(pitched, {0.0f, kHalfPi, 0.7f}, 1e-3f);
    const Matrix folded = Matrix::FromEulerAngles(0.4f, -kHalfPi, 0.0f);
    const Vector3 angles = EulerAnglesFromMatrix(folded);
    EXPECT_EQ(angles.x, 0.0f);
    const Matrix rebuilt = Matrix::FromEulerAngles(angles.x, angles.y, angles.z);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rebuilt.m[i], folded.m[i], 1e-3f) << i;
}

} // namespace
