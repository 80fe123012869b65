// Small geometry of the terrain engine: corner-type keys, quadrant exits, polygon fill, ray tests and clipping.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Vector2.h"
#include "core/Vector3.h"

// The ground types of a cell's four corners, highest byte first: (x0, y0 + 1), (x0 + 1, y0 + 1),
// (x0 + 1, y0), (x0, y0).
uint32_t PackCornerTypes(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// baseType = the low four bits of the highest byte; 0 when all four corners share their low
// four bits (one plain ground type), else the key itself.
uint32_t SplitCornerKey(uint32_t key, uint32_t& baseType);

// The edge through which a ground-plane ray from inside a square leaves it, and the ray
// parameter there; -1 when it leaves through none. Corners run counter-clockwise from the
// minimum: (x0, y0), (x1, y0), (x1, y1), (x0, y1); edge k joins corner k to corner k + 1
// (0 low y, 1 high x, 2 high y, 3 low x). An axis whose direction component lies in
// [0, 0.0001) is not left through.
int QuadExitEdge(const Vector2& origin, const Vector2& direction, const Vector2& corner0, const Vector2& corner1,
                 const Vector2& corner2, const Vector2& corner3, float& t);

// Reverses more than two points in place when the turn at the first point, from the closing
// edge into the first edge, is clockwise.
void MakeCounterClockwise(Vector2* points, int count);

// Sets to value every cell of a side x side image (row-major, row = y) whose centre lies inside
// the polygon; the polygon may reach past the image, which is never written outside. Fewer than
// three points, or a value below 1, mark nothing.
void FillPolygon(uint8_t* image, uint8_t value, int side, const Vector2* points, int count);

// Where the ray meets the triangle, on its edges included; false when parallel to the plane,
// meeting it behind the origin, or missing the triangle.
bool IntersectRayTriangle(const Vector3& origin, const Vector3& direction, const Vector3& v0, const Vector3& v1,
                          const Vector3& v2, Vector3& point);
// The ray's first meeting with the sphere at or ahead of the origin: its parameter t and point.
bool IntersectRaySphereForward(const Vector3& origin, const Vector3& direction, const Vector3& centre, float radius,
                               Vector3& point, float& t);

struct ClipVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// x minimum, x maximum, y minimum, y maximum, z minimum, z maximum; each scaled by w when tested.
struct ClipBounds {
    float values[6] = {-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f};
};

constexpr int kClipStages = 6;

// One stage: stage 0 to 5 clips against bound `stage` in the order of ClipBounds. Returns the
// vertex count written to out, or -1 when more than capacity would be written.
int ClipStage(const ClipBounds& bounds, int stage, int inCount, const ClipVertex* in, ClipVertex* out, int capacity);
// Clips the polygon in inVertices against the six bounds in order, alternating between the two
// buffers (each holding capacity vertices); false as soon as a stage leaves nothing (or the
// buffers are too small). On success the result is in both buffers and outCount holds its size.
bool ClipHomogeneous(const ClipBounds& bounds, int inCount, ClipVertex* inVertices, int& outCount,
                     ClipVertex* outVertices, int capacity);

// A cell of the near grid to draw: its lowest grid vertex, its index in the culling image and its
// squared distance from the camera.
struct NearCell {
    int32_t vertex = 0;
    int32_t cell = 0;
    float distance = 0.0f;
};

// Orders the cells nearest first; cells of equal distance (-0 equal to +0) keep their order. No
// distance may be a NaN. scratch is working room, kept for the next call: once it has grown to the
// largest count, a sort takes nothing from the heap. A radix sort of the distances' bits, four
// passes over the cells where a comparison sort takes about ten.
void SortNearestFirst(std::vector<NearCell>& cells, std::vector<NearCell>& scratch);

// Raises the horizon over the columns of one screen edge from (ax, ay) to (bx, by), those from
// ceil(min(ax, bx)) to floor(max(ax, bx)) kept inside [0, width], each to the edge's height there
// where that lies above it; true when it raised a column. The ends must be finite. Eight columns
// a division where the processor has AVX2, else one: the same float operations in the same order
// for each column either way.
bool RaiseHorizon(float* horizon, int width, float ax, float ay, float bx, float by);
// The same, as the baseline instruction set runs it: the way of processors without AVX2.
bool RaiseHorizonBaseline(float* horizon, int width, float ax, float ay, float bx, float by);
