// The homogeneous polygon clipper that feeds the software triangle drawer.
#pragma once

#include <cstdint>
#include <vector>

#include "common/renderer/Vertex.h"

class TriangleDrawer;

// Three pipelined stages (x, y, z plane pairs) pass vertices on as they arrive; only the final
// projected polygon is kept. Per triangle: Init, three AddVertex, Clip.
class PolygonClipper {
public:
    // 3 corners plus one per plane a triangle can be cut by.
    static constexpr int kMaxOutputVertices = 9;
    static constexpr uint32_t kNoCode = 255;

    PolygonClipper();

    // The drawer whose current drawer gets the surviving triangles; not owned, may be null.
    void SetDrawer(TriangleDrawer* drawer) { mDrawer = drawer; }
    // The viewport the polygon is projected into, in pixels.
    void SetViewport(uint32_t left, uint32_t top, uint32_t width, uint32_t height);

    void Init();
    // A clip-space vertex: x, y, z and w (in the rhw slot), colours, u, v.
    void AddVertex(const Vertex& vertex);
    void Clip();
    // Init, the three vertices and Clip; a triangle wholly inside skips the plane stages.
    void ClipTriangle(const Vertex& a, const Vertex& b, const Vertex& c);

    // A vertex list whose triangles come by index (meshes, strips, fans): each vertex inside every
    // plane is projected once, not once per triangle. The list must outlive the ClipListed calls.
    void SetVertices(const Vertex* vertices, uint32_t count);
    // The triangle of three listed vertices, drawn exactly as ClipTriangle draws it; indices past
    // the list draw nothing.
    void ClipListed(uint32_t a, uint32_t b, uint32_t c);

    int GetOutputCount() const { return mOutputCount; }
    // The projected output vertex at index, or null past the count.
    const Vertex* GetOutputVertex(int index) const;

private:
    struct Stage {
        Vertex mFirst;
        Vertex mPrevious;
        uint32_t mPreviousCode = kNoCode;
    };

    void StageInput(int stage, const Vertex& vertex);
    void PassEdge(int stage, const Vertex& from, uint32_t fromCode, const Vertex& to, uint32_t toCode);
    void Emit(int stage, const Vertex& vertex);
    void Output(const Vertex& vertex);
    // The vertex in viewport pixels, as Output keeps it.
    Vertex Project(const Vertex& vertex) const;
    void ClampToTarget(Vertex& vertex) const;
    void DrawFan();

    Stage mStages[3];
    Vertex mOutput[kMaxOutputVertices];
    int mOutputCount = 0;

    // SetVertices' list, its projections and which of them lie inside every plane.
    const Vertex* mListed = nullptr;
    uint32_t mListedCount = 0;
    std::vector<Vertex> mProjected;
    std::vector<uint8_t> mInside;

    TriangleDrawer* mDrawer = nullptr;
    uint32_t mViewportLeft = 0;
    uint32_t mViewportTop = 0;
    uint32_t mViewportWidth = 640;
    uint32_t mViewportHeight = 480;
};
