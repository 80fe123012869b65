// Geometric queries.
#include "core/Geometry.h"

#include <cmath>

#include "core/BoundingBox.h"
#include "core/FastSqrt.h"
#include "core/Matrix.h"
#include "core/Quat.h"

namespace {

// An absolute bound, used both on lengths and on products that grow with the lengths of the
// vectors passed in, such as den in IntersectLines.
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
    // B runs from b1 to b0, the reverse of A, so a positive B makes b1 the low end.
    if (B > 0.0f)
        return hi < b1 || b0 < lo;
    return hi < b0 || b1 < lo;
}

// Tells whether value / f falls outside 0 to 1 without dividing. With f = 0, a value above or
// below 0 counts as outside.
bool OutsideRatio(float f, float value)
{
    if (f > 0.0f)
        return value < 0.0f || value > f;
    return value > 0.0f || value < f;
}

} // namespace

Vector2 Normalized(const Vector2& v)
{
    const float length = std::sqrt(v.LengthSquared());
    if (length == 0.0f)
        return v;
    return Vector2(v.x / length, v.y / length);
}

bool SamePoint(const Vector2& a, const Vector2& b)
{
    constexpr float kSamePointTolerance = 0.0001f;
    return std::fabs(a.x - b.x) <= kSamePointTolerance && std::fabs(a.y - b.y) <= kSamePointTolerance;
}

// Once the intervals overlap, d / f and e / f are the crossing's parameters along a and b. For
// (0,0)-(2,2) and (0,2)-(2,0), f = -8 and d = e = -4: both are 0.5 and the result is 1.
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
    // A zero f gets this far only with d and e at 0, so the segments share one line, and the
    // interval test has shown that they meet.
    return f == 0.0f ? 2 : 1;
}

int IntersectLines(const Vector2& p0, const Vector2& p1, const Vector2& q0, const Vector2& q1, Vector2& point, float& s)
{
    // For p (0,0)-(4,0) and q (1,-1)-(1,1), den is -8, s 0.25, u 0.5 and the point (1,0).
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
    // Coinciding ends make this product 0, so that case returns here, ahead of the division by the
    // squared length.
    if ((p - a).Dot(ab) <= 0.0f)
        return (p - a).LengthSquared();
    if ((b - p).Dot(ab) <= 0.0f)
        return (b - p).LengthSquared();
    // The cross product is the length of ab times the distance from its line: p (1,2) against
    // (0,0)-(4,0) gives 8, then 64 / 16 = 4.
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
    // A line of no length has a itself as its only point.
    if (!(ab.LengthSquared() > 0.0f)) {
        foot = a;
        t = 0.0f;
        return;
    }
    t = (p - a).Dot(ab) / ab.LengthSquared();
    foot = a + ab * t;
}

Vector2 ProjectPointOnSegment(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& foot, float& t, float lo,
                              float hi)
{
    const Vector2 ab = b - a;
    if (FastSqrt((p - a).LengthSquared()) <= kTolerance) {
        foot = a + ab * lo;
        t = 0.0f;
        return foot;
    }
    if (!(ab.LengthSquared() > 0.0f)) {
        foot = a;
        t = lo;
        return foot;
    }
    t = (p - a).Dot(ab) / ab.LengthSquared();
    // Limiting t before computing the foot keeps the two in step. lo must not exceed hi; if it
    // does, hi wins.
    if (t < lo)
        t = lo;
    if (t > hi)
        t = hi;
    foot = a + ab * t;
    return foot;
}

Vector3 IntersectRayPlane(const Vector3& origin, const Vector3& direction, const Vector3& normal, float d, float& t)
{
    const float along = direction.Dot(normal);
    if (std::fabs(along) <= kTolerance)
        return origin;
    // This t solves the plane's equation for origin + t * direction. It is negative for a plane
    // behind the origin, which is not rejected.
    t = -(origin.Dot(normal) + d) / along;
    return origin + direction * t;
}

Vector3 ProjectPointOnRay(const Vector3& p, const Vector3& origin, const Vector3& direction, float& t)
{
    if (std::fabs(direction.x) <= kTolerance && std::fabs(direction.y) <= kTolerance &&
        std::fabs(direction.z) <= kTolerance)
        return origin;
    const Vector3 normal = direction * FastInverseSqrt(direction.LengthSquared());
    // The foot is where the line meets the plane through p at right angles to it. Passing
    // direction unscaled keeps t in multiples of direction.
    return IntersectRayPlane(origin, direction, normal, -p.Dot(normal), t);
}

Vector3 ProjectPointOnPlane(const Vector3& point, const Vector3& planePoint, const Vector3& planeNormal)
{
    const float squared = planeNormal.LengthSquared();
    if (FastSqrt(squared) < kTolerance)
        return planePoint;
    const float t = (planePoint - point).Dot(planeNormal) / squared;
    return point + planeNormal * t;
}

bool SpheresOverlap(const Vector3& a, float ra, const Vector3& b, float rb)
{
    const float sum = ra + rb;
    return (a - b).LengthSquared() < sum * sum;
}

float TripleProduct(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return a.Dot(b.Cross(c));
}

namespace {

// The parameter of x along origin + k direction; 0 for a direction of zero length.
float LineParameter(const Vector3& x, const Vector3& origin, const Vector3& direction)
{
    const float squared = direction.LengthSquared();
    return squared > 0.0f ? (x - origin).Dot(direction) / squared : 0.0f;
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

bool Within01(float value)
{
    return value >= 0.0f && value <= 1.0f;
}

} // namespace

void ClosestPointsOnSegments(const Vector3& p0, const Vector3& d1, float& s, const Vector3& q0, const Vector3& d2,
                             float& t)
{
    auto onP = [&](const Vector3& x) { return LineParameter(x, p0, d1); };
    auto onQ = [&](const Vector3& x) { return LineParameter(x, q0, d2); };
    const Vector3 c = d1.Cross(d2);
    const float cc = c.LengthSquared();
    if (cc == 0.0f) {
        // Parallel (or a segment of zero length): the ends of the first along the second.
        const float a = onQ(p0);
        const float b = onQ(p0 + d1);
        // a and b place the first segment's two ends along the second. The start is tried first,
        // so s is 0 when both fall inside.
        if (Within01(a)) {
            s = 0.0f;
            t = a;
        } else if (Within01(b)) {
            s = 1.0f;
            t = b;
        } else if (a > 1.0f) {
            // With a above 1 and b below 0 the first segment spans the whole second one, so q0 is
            // projected back onto it. Otherwise both ends lie past the same end and the nearer is
            // taken.
            if (b < 0.0f) {
                s = onP(q0);
                t = 0.0f;
            } else {
                t = 1.0f;
                s = a <= b ? 0.0f : 1.0f;
            }
        } else {
            if (b > 1.0f) {
                s = onP(q0);
                t = 0.0f;
            } else {
                t = 0.0f;
                s = a >= b ? 0.0f : 1.0f;
            }
        }
        return;
    }
    const Vector3 w = q0 - p0;
    // These parameters belong to the endless lines. They are final only when both lie in 0 to 1,
    // since limiting one changes the best value of the other.
    const float s0 = TripleProduct(w, d2, c) / cc;
    const float t0 = TripleProduct(w, d1, c) / cc;
    if (Within01(s0)) {
        if (Within01(t0)) {
            s = s0;
            t = t0;
        } else if (t0 > 1.0f) {
            // t is fixed at the end that t0 passed, and s found again for it. If that s leaves the
            // first segment, it is fixed in turn and t found once more.
            t = 1.0f;
            s = onP(q0 + d2);
            if (s > 1.0f) {
                s = 1.0f;
                t = Clamp01(onQ(p0 + d1));
            } else if (s < 0.0f) {
                s = 0.0f;
                t = Clamp01(onQ(p0));
            }
        } else {
            t = 0.0f;
            s = onP(q0);
            if (s < 0.0f) {
                s = 0.0f;
                t = Clamp01(onQ(p0));
            } else if (s > 1.0f) {
                s = 1.0f;
                t = Clamp01(onQ(p0 + d1));
            }
        }
        return;
    }
    // The first segment's nearer end, then the second segment's point for it.
    const bool far = s0 > 1.0f;
    const float k = onQ(far ? p0 + d1 : p0);
    if (Within01(k)) {
        s = far ? 1.0f : 0.0f;
        t = k;
    } else if (k > 1.0f) {
        // The foot misses the second segment, so s is found anew from that segment's end. With p0
        // at zero, d1 (4,0,0), q0 (0,5,0) and d2 (3,-3,0), s0 = 1.25 and k = 1.5 end as t = 1, s =
        // 0.75.
        t = 1.0f;
        s = Clamp01(onP(q0 + d2));
    } else {
        t = 0.0f;
        s = Clamp01(onP(q0));
    }
}

bool IntersectRaySphere(const Vector3& origin, const Vector3& direction, const Vector3& centre, float radius, float& t0,
                        float& t1)
{
    const Vector3 w = origin - centre;
    const float a = direction.LengthSquared();
    // A ray with no direction meets nothing.
    if (a == 0.0f)
        return false;
    const float b = 2.0f * w.Dot(direction);
    const float disc = b * b - 4.0f * a * (w.LengthSquared() - radius * radius);
    if (disc < 0.0f)
        return false;
    const float root = FastSqrt(disc);
    // a is positive, so first is the farther crossing. With a unit direction and radius 2, a
    // centre 5 ahead gives 7 and 3, swapped below; a centre 1 ahead gives 3 and -1, kept as they
    // are.
    float first = (root - b) / (2.0f * a);
    float second = (-b - root) / (2.0f * a);
    if (first < 0.0f && second < 0.0f)
        return false;
    if (first < 0.0f) {
        const float swap = first;
        first = second;
        second = swap;
    } else if (second >= 0.0f && second < first) {
        const float swap = first;
        first = second;
        second = swap;
    }
    t0 = first;
    t1 = second;
    return true;
}

bool IntersectRayBox(const Vector3& origin, const Vector3& direction, const BoundingBox& box, const Vector3& position,
                     const Quat& orientation, const Vector3& scale, float& tNear, float& tFar)
{
    // The conjugate of a unit quaternion is the inverse turn. Moving the ray into the box's frame
    // leaves its parameters unchanged.
    const Quat toBox = orientation.Conjugate();
    const Vector3 o = toBox.Rotate(origin - position);
    const Vector3 dir = toBox.Rotate(direction);
    const float origins[3] = {o.x, o.y, o.z};
    const float directions[3] = {dir.x, dir.y, dir.z};
    const float lows[3] = {box.mMin.x * scale.x, box.mMin.y * scale.y, box.mMin.z * scale.z};
    const float highs[3] = {box.mMax.x * scale.x, box.mMax.y * scale.y, box.mMax.z * scale.z};
    bool narrowed = false;
    for (int axis = 0; axis < 3; ++axis) {
        // An axis without movement cannot be divided by, so position alone settles it. This needs
        // lows not above highs, hence no negative scale.
        if (directions[axis] == 0.0f) {
            if (origins[axis] < lows[axis] || origins[axis] > highs[axis])
                return false;
            continue;
        }
        float nearT = (lows[axis] - origins[axis]) / directions[axis];
        float farT = (highs[axis] - origins[axis]) / directions[axis];
        if (nearT > farT) {
            const float swap = nearT;
            nearT = farT;
            farT = swap;
        }
        // The first usable axis sets the range, because the caller's tNear and tFar hold nothing
        // to narrow.
        if (!narrowed) {
            tNear = nearT;
            tFar = farT;
            narrowed = true;
            continue;
        }
        if (farT < tNear || nearT > tFar)
            return false;
        if (nearT > tNear)
            tNear = nearT;
        if (farT < tFar)
            tFar = farT;
    }
    // False here means a direction of zero on all three axes. A box wholly behind the origin still
    // gives true, with tFar negative.
    return narrowed;
}

Vector3 EulerAnglesFromMatrix(const Matrix& m)
{
    const float sb = -m.m[2];
    // Taking the root as the cosine, not its negative, confines the pitch to a quarter turn either
    // way.
    const float cb = FastSqrt(1.0f - sb * sb);
    float a, c;
    if (std::fabs(cb) > kTolerance) {
        a = std::atan2(m.m[1] / cb, m.m[0] / cb);
        c = std::atan2(m.m[5] / cb, m.m[8] / cb);
    } else {
        // Pitched a quarter turn: heading and roll share one axis, so all of it goes to the roll.
        a = std::atan2(0.0f, 1.0f);
        c = std::atan2(-m.m[7], m.m[4]);
    }
    return Vector3(a, std::atan2(sb, cb), c);
}

Vector3 EulerAnglesFromQuat(const Quat& q)
{
    return EulerAnglesFromMatrix(Matrix::FromQuat(q));
}
