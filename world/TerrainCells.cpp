// Corner keys, quadrant exits, the scanline fill of the culling image, ray tests and the homogeneous clipper.
#include "world/TerrainCells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <span>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/DebugLog.h"
#include "core/Geometry.h"
#include "core/ScanEdgeTable.h"
#include "platform/ProcessorFeatures.h"

namespace {

constexpr float kAxisTolerance = 0.0001f;

Vector2 UnitOf(const Vector2& v)
{
    const float length = std::sqrt(v.LengthSquared());
    return length > 0.0f ? Vector2(v.x / length, v.y / length) : v;
}

} // namespace

uint32_t PackCornerTypes(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return (uint32_t(a) << 24) | (uint32_t(b) << 16) | (uint32_t(c) << 8) | uint32_t(d);
}

uint32_t SplitCornerKey(uint32_t key, uint32_t& baseType)
{
    baseType = (key >> 24) & 0xF;
    const uint32_t low = key & 0xF;
    if (((key >> 8) & 0xF) == low && ((key >> 16) & 0xF) == low && ((key >> 24) & 0xF) == low)
        return 0;
    return key;
}

int QuadExitEdge(const Vector2& origin, const Vector2& direction, const Vector2& corner0, const Vector2& corner1,
                 const Vector2& corner2, const Vector2&, float& t)
{
    int edge = -1;
    float best = 0.0f;
    auto offer = [&](int candidate, float parameter) {
        if (edge < 0 || parameter < best) {
            edge = candidate;
            best = parameter;
        }
    };
    if (direction.x >= kAxisTolerance)
        offer(1, (corner1.x - origin.x) / direction.x);
    else if (direction.x < 0.0f)
        offer(3, (corner0.x - origin.x) / direction.x);
    if (direction.y >= kAxisTolerance)
        offer(2, (corner2.y - origin.y) / direction.y);
    else if (direction.y < 0.0f)
        offer(0, (corner0.y - origin.y) / direction.y);
    if (edge >= 0)
        t = best;
    return edge;
}

void MakeCounterClockwise(Vector2* points, int count)
{
    if (points == nullptr || count <= 2)
        return;
    const Vector2 closing = UnitOf(points[0] - points[count - 1]);
    const Vector2 first = UnitOf(points[1] - points[0]);
    if (closing.Cross(first) < 0.0f)
        std::reverse(points, points + count);
}

void FillPolygon(uint8_t* image, uint8_t value, int side, const Vector2* points, int count)
{
    if (image == nullptr || points == nullptr || count < 3 || value < 1 || side < 1)
        return;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return;
    }
    // The vertices by rising y, equal y in their order. The culling image's outline fits the
    // array on the stack and is sorted in place, so that the frame's fill takes no heap.
    constexpr int kSmall = ScanEdgeTable::kInlineCapacity;
    int small[kSmall];
    std::vector<int> large;
    if (count > kSmall)
        large.resize(static_cast<size_t>(count));
    const std::span<int> order(count > kSmall ? large.data() : small, static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    const auto lower = [points](int a, int b) { return points[a].y < points[b].y; };
    if (count > kSmall) {
        std::stable_sort(order.begin(), order.end(), lower);
    } else {
        for (size_t i = 1; i < order.size(); ++i)
            for (size_t j = i; j > 0 && lower(order[j], order[j - 1]); --j)
                std::swap(order[j], order[j - 1]);
    }
    ScanEdgeTable active(count);
    if (!active.IsValid())
        return;

    // Rows whose centres lie between the lowest and highest point, kept inside the image.
    const float last = float(side - 1);
    const float top = std::ceil(points[order.front()].y - 0.5f);
    const float bottom = std::floor(points[order.back()].y - 0.5f);
    if (top > last || bottom < 0.0f)
        return;
    const int firstRow = int(std::max(top, 0.0f));
    const int lastRow = int(std::min(bottom, last));

    size_t next = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        const float centre = float(row) + 0.5f;
        // Edges begin or end at every vertex the row's centre has passed; edge i runs from
        // vertex i to vertex i + 1.
        while (next < order.size() && points[order[next]].y <= centre) {
            const int i = order[next++];
            const int before = i > 0 ? i - 1 : count - 1;
            const int after = i < count - 1 ? i + 1 : 0;
            if (points[before].y <= centre)
                active.Remove(before);
            else
                active.Add(points[before], points[i], before, row);
            if (points[after].y <= centre)
                active.Remove(i);
            else
                active.Add(points[i], points[after], i, row);
        }
        active.SortByX();
        uint8_t* line = image + size_t(row) * size_t(side);
        for (int e = 0; e + 1 < active.GetCount(); e += 2) {
            // Cells whose centre lies in [left crossing, right crossing), clamped to the image.
            const float left = std::max(std::ceil(active.GetEdge(e).x - 0.5f), 0.0f);
            const float right = std::min(std::ceil(active.GetEdge(e + 1).x - 0.5f) - 1.0f, last);
            if (!(left <= right))
                continue;
            std::fill(line + int(left), line + int(right) + 1, value);
        }
        for (int e = 0; e < active.GetCount(); ++e)
            active.GetEdge(e).x += active.GetEdge(e).dxdy;
    }
}

bool IntersectRayTriangle(const Vector3& origin, const Vector3& direction, const Vector3& v0, const Vector3& v1,
                          const Vector3& v2, Vector3& point)
{
    const Vector3 normal = (v1 - v0).Cross(v2 - v0);
    const float facing = normal.Dot(direction);
    if (!(std::fabs(facing) >= 0.0001f))
        return false;
    const float t = normal.Dot(v0 - origin) / facing;
    if (!(t >= 0.0f))
        return false;
    const Vector3 hit = origin + direction * t;
    const Vector3* corners[3] = {&v0, &v1, &v2};
    for (int k = 0; k < 3; ++k) {
        const Vector3& a = *corners[k];
        const Vector3& b = *corners[(k + 1) % 3];
        if ((b - a).Cross(hit - a).Dot(normal) < 0.0f)
            return false;
    }
    point = hit;
    return true;
}

bool IntersectRaySphereForward(const Vector3& origin, const Vector3& direction, const Vector3& centre, float radius,
                               Vector3& point, float& t)
{
    float nearest = 0.0f;
    float other = 0.0f;
    // The core's test already falls back to the second root when the first lies behind.
    if (!IntersectRaySphere(origin, direction, centre, radius, nearest, other))
        return false;
    t = nearest;
    point = origin + direction * nearest;
    return true;
}

int ClipStage(const ClipBounds& bounds, int stage, int inCount, const ClipVertex* in, ClipVertex* out, int capacity)
{
    if (stage < 0 || stage >= kClipStages || inCount < 1 || in == nullptr || out == nullptr)
        return 0;
    const bool minimum = stage % 2 == 0;
    const int axis = stage / 2;
    const float bound = bounds.values[stage];
    auto distance = [&](const ClipVertex& v) {
        const float coordinate = axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
        return coordinate - bound * v.w;
    };
    auto inside = [minimum](float d) { return minimum ? d >= 0.0f : d <= 0.0f; };
    int count = 0;
    auto emit = [&](const ClipVertex& v) {
        if (count >= capacity)
            return false;
        out[count++] = v;
        return true;
    };
    auto crossing = [](const ClipVertex& a, const ClipVertex& b, float s) {
        return ClipVertex{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s, a.w + (b.w - a.w) * s};
    };

    const ClipVertex* previous = &in[inCount - 1];
    float dPrevious = distance(*previous);
    for (int i = 0; i < inCount; ++i) {
        const ClipVertex& current = in[i];
        const float dCurrent = distance(current);
        const bool previousInside = inside(dPrevious);
        const bool currentInside = inside(dCurrent);
        if (previousInside != currentInside) {
            const float s = dPrevious / (dPrevious - dCurrent);
            if (std::isfinite(s) && !emit(crossing(*previous, current, s)))
                return -1;
        }
        if (currentInside && !emit(current))
            return -1;
        previous = &current;
        dPrevious = dCurrent;
    }
    return count;
}

bool ClipHomogeneous(const ClipBounds& bounds, int inCount, ClipVertex* inVertices, int& outCount,
                     ClipVertex* outVertices, int capacity)
{
    outCount = 0;
    if (inVertices == nullptr || outVertices == nullptr || inCount < 1 || inCount > capacity)
        return false;
    ClipVertex* source = inVertices;
    ClipVertex* target = outVertices;
    int count = inCount;
    for (int stage = 0; stage < kClipStages; ++stage) {
        const int written = ClipStage(bounds, stage, count, source, target, capacity);
        if (written < 0) {
            gDebugLog << "ClipHomogeneous: more than " << capacity << " vertices at stage " << stage << '\n';
            gDebugLog.Flush();
            return false;
        }
        if (written == 0)
            return false;
        std::swap(source, target);
        count = written;
    }
    // An even number of stages leaves the result in the input buffer; both hold it.
    std::copy(source, source + count, target);
    outCount = count;
    return true;
}

namespace {

// The distance's bits as an unsigned number in the order of the values: negative values below
// positive ones, and -0 the key of +0.
uint32_t DistanceKey(float distance)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &distance, sizeof bits);
    if (bits == 0x80000000u)
        bits = 0;
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

} // namespace

void SortNearestFirst(std::vector<NearCell>& cells, std::vector<NearCell>& scratch)
{
    const size_t count = cells.size();
    if (count < 2)
        return;
    // The counts of each byte value of the keys, for the four bytes at once.
    uint32_t counts[4][256] = {};
    for (const NearCell& cell : cells) {
        const uint32_t key = DistanceKey(cell.distance);
        for (int byte = 0; byte < 4; ++byte)
            ++counts[byte][(key >> (8 * byte)) & 0xFFu];
    }
    if (scratch.size() < count)
        scratch.resize(count);
    // Each pass deals the cells out by one byte, lowest first, in their order: the order of the
    // passes before is kept among equal bytes, so equal keys keep the cells' own order.
    NearCell* from = cells.data();
    NearCell* to = scratch.data();
    for (int byte = 0; byte < 4; ++byte) {
        const int shift = 8 * byte;
        // A byte all the keys share moves nothing.
        if (counts[byte][(DistanceKey(from[0].distance) >> shift) & 0xFFu] == count)
            continue;
        uint32_t next[256];
        uint32_t sum = 0;
        for (int value = 0; value < 256; ++value) {
            next[value] = sum;
            sum += counts[byte][value];
        }
        for (size_t i = 0; i < count; ++i)
            to[next[(DistanceKey(from[i].distance) >> shift) & 0xFFu]++] = from[i];
        std::swap(from, to);
    }
    if (from != cells.data())
        std::copy(from, from + count, cells.data());
}

namespace {

// The columns an edge from x = a to x = b covers, kept inside [0, width], whatever the clipper's
// rounding left; first > last when it covers none.
struct EdgeColumns {
    int first = 0;
    int last = -1;
};

EdgeColumns ColumnsOf(int width, float a, float b)
{
    EdgeColumns columns;
    columns.first = int(std::clamp(std::ceil(std::min(a, b)), 0.0f, float(width)));
    columns.last = int(std::clamp(std::floor(std::max(a, b)), 0.0f, float(width)));
    return columns;
}

// A vertical edge raises its columns to its higher end.
bool RaiseFlat(float* horizon, EdgeColumns columns, float ay, float by)
{
    const float y = std::max(ay, by);
    int raised = 0;
    for (int column = columns.first; column <= columns.last; ++column) {
        const float h = horizon[column];
        raised |= y > h ? 1 : 0;
        horizon[column] = y > h ? y : h;
    }
    return raised != 0;
}

#if defined(__x86_64__)
// Eight columns at a time, the last of them under a mask: no column past the edge is read or
// written, and each gets the float operations of the baseline loop.
__attribute__((target("avx2"))) bool RaiseHorizonAvx2(float* horizon, int width, float ax, float ay, float bx, float by)
{
    const EdgeColumns columns = ColumnsOf(width, ax, bx);
    const float span = bx - ax;
    if (span == 0.0f)
        return RaiseFlat(horizon, columns, ay, by);
    const __m256 left = _mm256_set1_ps(ax);
    const __m256 bottom = _mm256_set1_ps(ay);
    const __m256 spans = _mm256_set1_ps(span);
    const __m256 rises = _mm256_set1_ps(by - ay);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256 raised = _mm256_setzero_ps();
    int column = columns.first;
    __m256i at = _mm256_add_epi32(_mm256_set1_epi32(column), lanes);
    const __m256i eight = _mm256_set1_epi32(8);
    // y = ay + rise x ((column - ax) / span), as the baseline loop has it.
    __m256 y =
        _mm256_add_ps(bottom, _mm256_mul_ps(rises, _mm256_div_ps(_mm256_sub_ps(_mm256_cvtepi32_ps(at), left), spans)));
    for (; columns.last - column >= 7; column += 8) {
        const __m256 h = _mm256_loadu_ps(horizon + column);
        const __m256 up = _mm256_cmp_ps(y, h, _CMP_GT_OQ);
        raised = _mm256_or_ps(raised, up);
        _mm256_storeu_ps(horizon + column, _mm256_blendv_ps(h, y, up));
        at = _mm256_add_epi32(at, eight);
        y = _mm256_add_ps(bottom,
                          _mm256_mul_ps(rises, _mm256_div_ps(_mm256_sub_ps(_mm256_cvtepi32_ps(at), left), spans)));
    }
    const int rest = columns.last - column + 1;
    if (rest > 0) {
        const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), lanes);
        const __m256 h = _mm256_maskload_ps(horizon + column, inside);
        const __m256 up = _mm256_and_ps(_mm256_cmp_ps(y, h, _CMP_GT_OQ), _mm256_castsi256_ps(inside));
        raised = _mm256_or_ps(raised, up);
        _mm256_maskstore_ps(horizon + column, inside, _mm256_blendv_ps(h, y, up));
    }
    return _mm256_movemask_ps(raised) != 0;
}
#endif

} // namespace

bool RaiseHorizonBaseline(float* horizon, int width, float ax, float ay, float bx, float by)
{
    const EdgeColumns columns = ColumnsOf(width, ax, bx);
    const float span = bx - ax;
    if (span == 0.0f)
        return RaiseFlat(horizon, columns, ay, by);
    const float rise = by - ay;
    int raised = 0;
    for (int column = columns.first; column <= columns.last; ++column) {
        const float y = ay + rise * ((float(column) - ax) / span);
        const float h = horizon[column];
        raised |= y > h ? 1 : 0;
        horizon[column] = y > h ? y : h;
    }
    return raised != 0;
}

bool RaiseHorizon(float* horizon, int width, float ax, float ay, float bx, float by)
{
#if defined(__x86_64__)
    if (platform::HasAvx2())
        return RaiseHorizonAvx2(horizon, width, ax, ay, bx, by);
#endif
    return RaiseHorizonBaseline(horizon, width, ax, ay, bx, by);
}
