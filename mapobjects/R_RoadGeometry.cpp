/*
 * Turns a centre line into textured triangles laid on the terrain. Every point of the line that is
 * kept becomes a cross-section of three vertices. Build walks the segments, adds the section at
 * each segment's end and joins it to the three vertices stored last. Its helper lambdas share the
 * running chunk index k, so new vertices go to whichever chunk is open.
 */
#include "mapobjects/R_RoadGeometry.h"

#include <cmath>

#include "core/FastSqrt.h"
#include "core/Vector3.h"
#include "world/TerrainEngine.h"

namespace {

// Below this the halved sum of two directions is too short to normalise; it is left as it is and
// fails the mitre test.
constexpr float kMinLengthSquared = 1.1920929e-07f;

Vector3 FastNormalised(const Vector3& v)
{
    return v * FastInverseSqrt(v.LengthSquared());
}

float Distance(const Vertex& a, const Vertex& b)
{
    const Vector3 d(a.x - b.x, a.y - b.y, a.z - b.z);
    return FastSqrt(d.LengthSquared());
}

} // namespace

void RoadChunks::Clear()
{
    mVertices.clear();
    mIndices.clear();
    mBounds.clear();
    mHeightsRefreshed.clear();
}

bool RoadGeometry::Build(const std::vector<Vector2>& line, float width, const TerrainEngine& terrain, RoadChunks& out)
{
    out.Clear();
    // A segment of no length has no direction: it would make every vertex after it NaN.
    std::vector<Vector3> points;
    for (const Vector2& p : line)
        if (points.empty() || points.back().x != p.x || points.back().y != p.y)
            points.emplace_back(p.x, p.y, terrain.GetSurfaceHeightAt(p));
    const size_t n = points.size();
    if (n < 2 || !(width > 0.0f))
        return true;
    const float w = width * 0.5f;
    size_t k = 0;

    const auto ensure = [&out](size_t chunk) {
        while (out.GetCount() <= chunk) {
            out.mVertices.emplace_back();
            out.mIndices.emplace_back();
            out.mBounds.emplace_back();
            out.mHeightsRefreshed.push_back(0);
        }
    };
    // The height is sampled under the vertex itself, so the edges follow the ground rather than
    // the level of the centre point.
    const auto make = [&terrain](const Vector3& at, float along, float across) {
        Vertex v;
        v.SetPosition(at.x, at.y, terrain.GetSurfaceHeightAt(Vector2(at.x, at.y)) + kLift);
        v.SetUV(along, across);
        v.SetColor(Color(255, 255, 255, 255));
        return v;
    };
    const auto emit = [&out, &k](const Vertex& v) {
        out.mVertices[k].push_back(v);
        out.mBounds[k].GrowToPoint(Vector3(v.x, v.y, v.z));
    };
    const auto normal = [&terrain](const Vector3& at) {
        Vector3 up;
        terrain.GetSurfaceNormal(at, up);
        return up;
    };

    for (size_t i = 0; i + 1 < n; ++i) {
        const Vector3& p = points[i];
        const Vector3& q = points[i + 1];
        const Vector3 d = FastNormalised(q - p);
        ensure(k);
        if (i == 0) {
            const Vector3 o = normal(p).Cross(d) * w;
            emit(make(p - o, 0.0f, 1.0f));
            emit(make(p, 0.0f, 0.5f));
            emit(make(p + o, 0.0f, 0.0f));
        }
        Vector3 s = normal(q).Cross(d);
        bool mitred = false;
        if (i + 2 < n) {
            // e points back along the next segment, so d + e vanishes on a straight road and
            // points to the outside of a bend.
            const Vector3 e = FastNormalised(q - points[i + 2]);
            Vector3 b = (d + e) * 0.5f;
            if (b.LengthSquared() > kMinLengthSquared)
                b = FastNormalised(b);
            const float c = b.Dot(s);
            // On flat ground the size of the factor is 1 / cos(half the turn). A turn of 90
            // degrees gives about 1.41 and is mitred; 60 degrees gives 1.15 and keeps the section
            // square to the incoming segment. A line that doubles back gives c = 0, hence the
            // guard.
            const float factor = c == 0.0f ? 0.0f : 1.0f / c;
            if (std::fabs(factor) > kMinMitre && std::fabs(factor) < kMaxMitre) {
                mitred = true;
                s = b * factor;
            }
        }
        const Vector3 o = s * w;
        std::vector<Vertex>& vertices = out.mVertices[k];
        const size_t base = vertices.size();
        // Copied, since emit appends to the same vector and may move its elements. Three vertices
        // exist by now: the opening section, or the one carried into a new chunk.
        const Vertex before[3] = {vertices[base - 3], vertices[base - 2], vertices[base - 1]};
        Vertex section[3] = {make(q - o, 0.0f, 0.0f), make(q, 0.0f, 0.5f), make(q + o, 0.0f, 0.0f)};
        // The texture repeats once per road width of length: with width 64, an edge 128 long adds
        // 2 to u.
        section[0].SetUV(before[0].u + Distance(section[0], before[0]) / width, before[0].v);
        for (int j = 1; j < 3; ++j) {
            if (mitred)
                section[j].SetUV(before[j].u + Distance(section[j], before[j]) / width, before[j].v);
            else
                section[j].SetUV(section[0].u, j == 1 ? 0.5f : 0.0f);
        }
        for (const Vertex& v : section)
            emit(v);
        const auto b = uint16_t(base);
        std::vector<uint16_t>& indices = out.mIndices[k];
        for (uint16_t index :
             {uint16_t(b - 2), uint16_t(b - 1), uint16_t(b + 1), uint16_t(b - 1), uint16_t(b + 2), uint16_t(b + 1),
              uint16_t(b - 3), uint16_t(b - 2), b, uint16_t(b - 2), uint16_t(b + 1), b})
            indices.push_back(index);
        if (mitred) {
            // The texture starts afresh after the joint: a copy of the section with along 0.
            for (Vertex v : section) {
                v.SetUV(0.0f, v.v);
                emit(v);
            }
            // The copies lie exactly on the originals, so these four triangles have no area.
            for (uint16_t index :
                 {b, uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 4),
                  uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 4), uint16_t(b + 2), uint16_t(b + 4), uint16_t(b + 5)})
                indices.push_back(index);
        }
        // Without mitres the first chunk fills after 39 segments: 3 + 39 * 3 = 120.
        if (out.mVertices[k].size() >= kChunkVertices) {
            // Made before the reference below is taken, because growing the outer list may move
            // the chunks. A road ending here leaves a last chunk of three vertices without
            // indices.
            ensure(k + 1);
            const std::vector<Vertex>& full = out.mVertices[k];
            const Vertex last[3] = {full[full.size() - 3], full[full.size() - 2], full[full.size() - 1]};
            ++k;
            // The shared section continues the strip; it is not part of the new chunk's box.
            out.mVertices[k].assign(last, last + 3);
        }
    }
    // NaN must never reach the rasteriser's float-to-int steps.
    for (const std::vector<Vertex>& chunk : out.mVertices)
        for (const Vertex& v : chunk)
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.u) ||
                !std::isfinite(v.v)) {
                out.Clear();
                return false;
            }
    return true;
}
