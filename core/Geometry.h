// Geometric queries: segments and lines in the ground plane, rays, planes, spheres and boxes in space.
#pragma once

#include "core/Vector2.h"
#include "core/Vector3.h"

class BoundingBox;
struct Matrix;
struct Quat;

// The point's x and y: its height dropped.
inline Vector2 Flat(const Vector3& v)
{
    return Vector2(v.x, v.y);
}

// The map point at height 0.
inline Vector3 OnGround(const Vector2& point)
{
    return Vector3(point.x, point.y, 0.0f);
}

// The squared distance of the point's ground position from a map point.
inline float GroundDistanceSquared(const Vector3& a, const Vector2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// v over its exact length, as the program's vector normalisation does; a zero vector stays zero.
Vector2 Normalized(const Vector2& v);
// The same point of a polygon: within 0.0001 on each axis.
bool SamePoint(const Vector2& a, const Vector2& b);

// 0 apart, 1 crossing or touching, 2 collinear and overlapping.
int SegmentsIntersect(const Vector2& a0, const Vector2& a1, const Vector2& b0, const Vector2& b1);
// 2 for parallel lines (outputs untouched); else writes s along p0-p1 and the crossing point and
// returns 1 when the crossing lies on both segments, 0 otherwise.
int IntersectLines(const Vector2& p0, const Vector2& p1, const Vector2& q0, const Vector2& q1, Vector2& point,
                   float& s);
float DistanceSquaredToSegment(const Vector2& p, const Vector2& a, const Vector2& b);
// Foot of the perpendicular from p onto the line a-b, and its parameter t along it.
void ProjectPointOnLine(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& foot, float& t);
// As ProjectPointOnLine with t kept within [lo, hi]; returns the foot.
Vector2 ProjectPointOnSegment(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& foot, float& t, float lo,
                              float hi);

// The plane normal.x + d = 0 met by origin + t * direction; the origin itself (t untouched) when
// the ray runs along the plane.
Vector3 IntersectRayPlane(const Vector3& origin, const Vector3& direction, const Vector3& normal, float d, float& t);
// The point of the line origin + t * direction nearest to p; the origin (t untouched) for a zero direction.
Vector3 ProjectPointOnRay(const Vector3& p, const Vector3& origin, const Vector3& direction, float& t);
// The plane through planePoint with that normal, met from point along the normal (the foot of the
// perpendicular); planePoint itself when the normal is shorter than 0.0001.
Vector3 ProjectPointOnPlane(const Vector3& point, const Vector3& planePoint, const Vector3& planeNormal);
// True when the spheres overlap: squared centre distance strictly below the squared sum of the radii.
bool SpheresOverlap(const Vector3& a, float ra, const Vector3& b, float rb);
// a . (b x c)
float TripleProduct(const Vector3& a, const Vector3& b, const Vector3& c);
// The parameters s and t, each in [0, 1], of the closest points of the segments p0 + s d1 and
// q0 + t d2. Parallel segments whose spans overlap give the foot of q0 on the first segment
// (t = 0); otherwise the nearest ends. A segment of zero length counts as its start point.
void ClosestPointsOnSegments(const Vector3& p0, const Vector3& d1, float& s, const Vector3& q0, const Vector3& d2,
                             float& t);
// False when the ray misses or the sphere lies wholly behind the origin; else t0 is the nearest
// crossing at or ahead of the origin (t1 may be behind it when the origin is inside).
bool IntersectRaySphere(const Vector3& origin, const Vector3& direction, const Vector3& centre, float radius, float& t0,
                        float& t1);
// The ray against a box given in an object's frame, placed at position, turned by orientation and
// scaled per axis. tNear is negative when the origin lies inside.
bool IntersectRayBox(const Vector3& origin, const Vector3& direction, const BoundingBox& box, const Vector3& position,
                     const Quat& orientation, const Vector3& scale, float& tNear, float& tFar);
// The angles (about z, y, x) that Matrix::FromEulerAngles takes, from the rotation rows.
Vector3 EulerAnglesFromMatrix(const Matrix& m);
inline Vector3 MatrixToEulerAngles(const Matrix& m)
{
    return EulerAnglesFromMatrix(m);
}
Vector3 EulerAnglesFromQuat(const Quat& q);
