// Geometric queries: segments and lines in the ground plane, rays in space.
#pragma once

#include "core/Vector2.h"
#include "core/Vector3.h"

// 0 apart, 1 crossing or touching, 2 collinear and overlapping.
int SegmentsIntersect(const Vector2& a0, const Vector2& a1, const Vector2& b0, const Vector2& b1);
// 2 for parallel lines (outputs untouched); else writes s along p0-p1 and the crossing point and
// returns 1 when the crossing lies on both segments, 0 otherwise.
int IntersectLines(const Vector2& p0, const Vector2& p1, const Vector2& q0, const Vector2& q1,
                   Vector2& point, float& s);
float DistanceSquaredToSegment(const Vector2& p, const Vector2& a, const Vector2& b);
// Foot of the perpendicular from p onto the line a-b, and its parameter t along it.
void ProjectPointOnLine(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& foot, float& t);
// As ProjectPointOnLine with t kept within [lo, hi]; returns the foot.
Vector2 ProjectPointOnSegment(const Vector2& p, const Vector2& a, const Vector2& b, Vector2& foot, float& t,
                              float lo, float hi);
