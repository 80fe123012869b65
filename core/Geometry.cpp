// Geometric queries.
#include "core/Geometry.h"

#include <cmath>

#include "core/FastSqrt.h"

namespace {

constexpr float kTolerance = 0.0001f;

// Rejects when the two intervals along one axis do not overlap.
bool AxisApart(float a0, float A, float b0, float b1, float B)
{
    float lo, hi;
    if (A < 0.0f) {
        lo = a0 + A;
        hi = a0;
    } else {
        lo = a0;
        hi = a0 + A;
    }
    if (B > 0.0f)
        return hi < b1 || b0 < lo;
    return hi < b0 || b1 < lo;
}

bool OutsideRatio(float f, float value)
{
    if (f > 0.0f)
        return value < 0.0f || value > f;
    return value > 0.0f || value < f;
}

} // namespace

int SegmentsIntersect(const Vector2& a0, const Vector2& a1, const Vector2& b0, const Vector2& b1)
{
    const Vector2 A = a1 - a0;
    const Vector2 B = b0 - b1;
    if (AxisApart(a0.x, A.x, b0.x, b1.x, B.x) || AxisApart(a0.y, A.y, b0.y, b1.y, B.y))
        return 0;
    const Vector2 C = a0 - b0;
    const float f = A.y * B.x - A.x * B.y;
    const float d = B.y * C.x - B.x * C.y;
    if (OutsideRatio(f, d))
        return 0;
    const float e = A.x * C.y - A.y * C.x;
    if (OutsideRatio(f, e))
        return 0;
    return f == 0.0f ? 2 : 1;
}

int IntersectLines(const Vector2& p0, const Vector2& p1, const Vector2& q0, const Vector2& q1,
                   Vector2& point, float& s)
{
    const float den = p0.x * (q1.y - q0.y) + p1.x * (q0.y - q1.y) + q1.x * (p1.y - p0.y) + q0.x * (p0.y - p1.y);
    if (std::fabs(den) <= kTolerance)
        return 2;
    s = (p0.x * (q1.y - q0.y) + q0.x * (p0.y - q1.y) + q1.x * (q0.y - p0.y)) / den;
    const float u = -(p0.x * (q0.y - p1.y) + p1.x * (p0.y - q0.y) + q0.x * (p1.y - p0.y)) / den;
    point = p0 + (p1 - p0) * s;
    return (s >= 0.0f && s <= 1.0f && u >= 0.0f && u <= 1.0f) ? 1 : 0;
}

float DistanceSquaredToSegment(const Vector2& p, const Vector2& a, const Vector2& b)
{
    const Vector2 ab = b - a;
    if ((p - a).Dot(ab) <= 0.0f)
        return (p - a).LengthSquared();
    if ((b - p).Dot(ab) <= 0.0f)
        return (b - p).LengthSquared();
    const float cross = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
    return cross * cross / ab.LengthSquared();
}

void ProjectPointOnLine(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& foot, float& t)
{
    if (FastSqrt((p - a).LengthSquared()) <= kTolerance) {
        foot = a;
        t = 0.0f;
        return;
    }
    const Vector2 ab = b - a;
    t = (p - a).Dot(ab) / ab.LengthSquared();
    foot = a + ab * t;
}

Vector2 ProjectPointOnSegment(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& foot, float& t,
                              float lo, float hi)
{
    const Vector2 ab = b - a;
    if (FastSqrt((p - a).LengthSquared()) <= kTolerance) {
        foot = a + ab * lo;
        t = 0.0f;
        return foot;
    }
    t = (p - a).Dot(ab) / ab.LengthSquared();
    if (t < lo)
        t = lo;
    if (t > hi)
        t = hi;
    foot = a + ab * t;
    return foot;
}
