// The homogeneous polygon clipper: pipelined plane stages, projection, fan and back-face drop.
#include "common/renderer/software/PolygonClipper.h"

#include <cstddef>
#include <cstring>

#include "common/renderer/software/TriangleDrawer.h"
#include "core/Clamp.h"
#include "core/DebugLog.h"

namespace {

// Stage 0 clips x against -w and w, stage 1 y likewise, stage 2 z against 0 and w.
uint32_t Outcode(int stage, const Vertex& v)
{
    const float w = v.rhw;
    switch (stage) {
    case 0: return v.x < -w ? 1u : v.x > w ? 2u : 0u;
    case 1: return v.y < -w ? 1u : v.y > w ? 2u : 0u;
    default: return v.z < 0.0f ? 1u : v.z > w ? 2u : 0u;
    }
}

// Signed distance to the plane named by code; positive inside.
float PlaneDistance(int stage, uint32_t code, const Vertex& v)
{
    const float w = v.rhw;
    switch (stage) {
    case 0: return code == 1 ? v.x + w : w - v.x;
    case 1: return code == 1 ? v.y + w : w - v.y;
    default: return code == 1 ? v.z : w - v.z;
    }
}

// The point where from-to crosses the plane; w is put exactly on the plane (but for z = 0)
// and the colours are those of the edge's start.
Vertex CutEdge(int stage, uint32_t code, const Vertex& from, const Vertex& to)
{
    const float dFrom = PlaneDistance(stage, code, from);
    const float dTo = PlaneDistance(stage, code, to);
    const float t = dFrom / (dFrom - dTo);
    Vertex cut;
    cut.x = from.x + t * (to.x - from.x);
    cut.y = from.y + t * (to.y - from.y);
    cut.z = from.z + t * (to.z - from.z);
    cut.u = from.u + t * (to.u - from.u);
    cut.v = from.v + t * (to.v - from.v);
    cut.diffuse = from.diffuse;
    cut.specular = from.specular;
    switch (stage) {
    case 0: cut.rhw = code == 1 ? -cut.x : cut.x; break;
    case 1: cut.rhw = code == 1 ? -cut.y : cut.y; break;
    default: cut.rhw = code == 1 ? from.rhw + t * (to.rhw - from.rhw) : cut.z; break;
    }
    return cut;
}

// Inside every plane (and a w the stages take for a vertex), each stage passes the vertices on
// unchanged and in order: they come out as they went in.
bool IsInside(const Vertex& v)
{
    return v.rhw != 0.0f && Outcode(0, v) == 0 && Outcode(1, v) == 0 && Outcode(2, v) == 0;
}

// The same bits of x, y, z and w: the inside test and the projection of one stand for the other.
bool SamePlace(const Vertex& a, const Vertex& b)
{
    static_assert(offsetof(Vertex, y) == offsetof(Vertex, x) + 4 && offsetof(Vertex, z) == offsetof(Vertex, x) + 8 &&
                      offsetof(Vertex, rhw) == offsetof(Vertex, x) + 12,
                  "x, y, z and w lie together");
    return std::memcmp(&a.x, &b.x, 4 * sizeof(float)) == 0;
}

constexpr float kDefaultClampLimit = 640.0f;

} // namespace

PolygonClipper::PolygonClipper()
{
    Init();
}

void PolygonClipper::SetViewport(uint32_t left, uint32_t top, uint32_t width, uint32_t height)
{
    mViewportLeft = left;
    mViewportTop = top;
    mViewportWidth = width;
    mViewportHeight = height;
}

void PolygonClipper::Init()
{
    for (Stage& stage : mStages) {
        stage.mPreviousCode = kNoCode;
        stage.mFirst.rhw = 0.0f;
        stage.mPrevious.rhw = 0.0f;
    }
    mOutputCount = 0;
}

const Vertex* PolygonClipper::GetOutputVertex(int index) const
{
    if (index < 0 || index >= mOutputCount)
        return nullptr;
    return &mOutput[index];
}

void PolygonClipper::AddVertex(const Vertex& vertex)
{
    StageInput(0, vertex);
}

void PolygonClipper::StageInput(int stage, const Vertex& vertex)
{
    Stage& s = mStages[stage];
    // A w of 0 marks an empty stage: the first vertex is held back until the polygon closes.
    if (s.mFirst.rhw == 0.0f) {
        s.mFirst = vertex;
        s.mPrevious = vertex;
        s.mPreviousCode = Outcode(stage, vertex);
        return;
    }
    const uint32_t code = Outcode(stage, vertex);
    const Vertex previous = s.mPrevious;
    const uint32_t previousCode = s.mPreviousCode;
    s.mPreviousCode = code;
    s.mPrevious = vertex;
    PassEdge(stage, previous, previousCode, vertex, code);
}

void PolygonClipper::PassEdge(int stage, const Vertex& from, uint32_t fromCode, const Vertex& to, uint32_t toCode)
{
    if ((fromCode & toCode) != 0)
        return; // both outside the same plane
    if ((fromCode | toCode) == 0) {
        Emit(stage, to);
        return;
    }
    if (fromCode == 1 || fromCode == 2)
        Emit(stage, CutEdge(stage, fromCode, from, to));
    if (toCode == 0)
        Emit(stage, to);
    else if (toCode == 1 || toCode == 2)
        Emit(stage, CutEdge(stage, toCode, from, to));
}

void PolygonClipper::Emit(int stage, const Vertex& vertex)
{
    if (stage < 2)
        StageInput(stage + 1, vertex);
    else
        Output(vertex);
}

void PolygonClipper::Output(const Vertex& vertex)
{
    if (mOutputCount >= kMaxOutputVertices) {
        gDebugLog << "PolygonClipper: polygon of more than " << kMaxOutputVertices
                  << " vertices, the rest is dropped\n";
        gDebugLog.Flush();
        return;
    }
    mOutput[mOutputCount] = Project(vertex);
    ++mOutputCount;
}

Vertex PolygonClipper::Project(const Vertex& vertex) const
{
    Vertex out = vertex;
    const float q = 1.0f / vertex.rhw;
    float sx = (q * vertex.x + 1.0f) * 0.5f;
    if (sx > 1.0f)
        sx = 1.0f;
    out.x = sx * static_cast<float>(mViewportWidth) + static_cast<float>(mViewportLeft);
    const float sy = 1.0f - (q * vertex.y + 1.0f) * 0.5f;
    out.y = sy * static_cast<float>(mViewportHeight) + static_cast<float>(mViewportTop);
    out.z = q * vertex.z;
    out.rhw = q;
    return out;
}

void PolygonClipper::Clip()
{
    for (int stage = 0; stage < 3; ++stage) {
        Stage& s = mStages[stage];
        if (s.mPrevious.rhw == 0.0f)
            continue; // received nothing
        const Vertex first = s.mFirst;
        const Vertex previous = s.mPrevious;
        const uint32_t previousCode = s.mPreviousCode;
        const uint32_t firstCode = Outcode(stage, first);
        s.mPreviousCode = firstCode;
        PassEdge(stage, previous, previousCode, first, firstCode);
    }
    DrawFan();
}

void PolygonClipper::ClipTriangle(const Vertex& a, const Vertex& b, const Vertex& c)
{
    if (IsInside(a) && IsInside(b) && IsInside(c)) {
        mOutputCount = 0;
        Output(a);
        Output(b);
        Output(c);
        DrawFan();
        return;
    }
    Init();
    AddVertex(a);
    AddVertex(b);
    AddVertex(c);
    Clip();
}

void PolygonClipper::SetVertices(const Vertex* vertices, uint32_t count)
{
    mListed = vertices;
    mListedCount = vertices != nullptr ? count : 0;
    // The buffers keep their size between lists: no allocation once the largest list was seen.
    if (mProjected.size() < mListedCount) {
        mProjected.resize(mListedCount);
        mInside.resize(mListedCount);
    }
    for (uint32_t i = 0; i < mListedCount; ++i) {
        // A copy of the vertex before at the same place (the terrain lists each grid vertex once
        // per texture corner) takes its test and projected place; the rest is its own.
        if (i > 0 && SamePlace(vertices[i], vertices[i - 1])) {
            mInside[i] = mInside[i - 1];
            if (mInside[i] != 0) {
                const Vertex& place = mProjected[i - 1];
                Vertex& out = mProjected[i];
                out = vertices[i];
                out.x = place.x;
                out.y = place.y;
                out.z = place.z;
                out.rhw = place.rhw;
            }
            continue;
        }
        mInside[i] = IsInside(vertices[i]) ? 1 : 0;
        if (mInside[i] != 0)
            mProjected[i] = Project(vertices[i]);
    }
}

void PolygonClipper::ClipListed(uint32_t a, uint32_t b, uint32_t c)
{
    if (a >= mListedCount || b >= mListedCount || c >= mListedCount)
        return;
    if (mInside[a] == 0 || mInside[b] == 0 || mInside[c] == 0) {
        ClipTriangle(mListed[a], mListed[b], mListed[c]);
        return;
    }
    // DrawFan's one triangle, with the face test made before anything is copied.
    mOutput[0] = mProjected[a];
    mOutput[1] = mProjected[b];
    ClampToTarget(mOutput[0]);
    ClampToTarget(mOutput[1]);
    const Vertex& p = mOutput[0];
    const Vertex& q = mOutput[1];
    const Vertex& r = mProjected[c];
    const float s = (q.x - p.x) * (q.y + p.y) + (r.x - q.x) * (r.y + q.y) + (p.x - r.x) * (r.y + p.y);
    mOutputCount = 3;
    mOutput[2] = r;
    if (!(s < 0.0f))
        return; // facing away, or no area
    ClampToTarget(mOutput[2]);
    if (mDrawer != nullptr)
        mDrawer->DrawTriangle(&mOutput[0], &mOutput[1], &mOutput[2]);
}

void PolygonClipper::ClampToTarget(Vertex& vertex) const
{
    // Spans must stay inside the target and its span tables.
    const bool hasTarget = mDrawer != nullptr && mDrawer->GetWidth() != 0;
    const float xLimit = hasTarget ? static_cast<float>(mDrawer->GetWidth()) : kDefaultClampLimit;
    const float yLimit = hasTarget ? static_cast<float>(mDrawer->GetHeight()) : kDefaultClampLimit;
    vertex.x = ClampHighFirst(vertex.x, 0.0f, xLimit);
    vertex.y = ClampHighFirst(vertex.y, 0.0f, yLimit);
}

void PolygonClipper::DrawFan()
{
    if (mOutputCount > 1) {
        ClampToTarget(mOutput[0]);
        ClampToTarget(mOutput[1]);
    }
    if (mOutputCount < 3)
        return;
    const Vertex& a = mOutput[0];
    for (int i = 1; i <= mOutputCount - 2; ++i) {
        const Vertex& b = mOutput[i];
        Vertex& c = mOutput[i + 1];
        const float s = (b.x - a.x) * (b.y + a.y) + (c.x - b.x) * (c.y + b.y) + (a.x - c.x) * (c.y + a.y);
        if (!(s < 0.0f))
            continue; // facing away, or no area
        ClampToTarget(c);
        if (mDrawer != nullptr)
            mDrawer->DrawTriangle(&a, &b, &c);
    }
}
