// Perspective-correct triangle drawers: one division by w per run of 32 pixels.
#include <cstddef>

#include "common/renderer/software/DrawerShared.h"
#include "common/renderer/software/Drawers.h"

using namespace raster;

namespace {

// Edge values in this order.
enum : int { kZ = 0, kRed, kGreen, kBlue, kW, kUW, kVW, kValueCount };

constexpr int kRunLength = 32;
constexpr float kRunScale = 2048.0f; // 65536 / kRunLength

using SpanFunction = void (*)(SpanState&, const TextureView&, int32_t);

Corner<kValueCount> MakeCorner(const Vertex& vertex, float width, float height)
{
    Corner<kValueCount> corner;
    corner.x = vertex.x;
    corner.y = vertex.y;
    corner.value[kZ] = vertex.z * 65535.0f;
    corner.value[kRed] = static_cast<float>((vertex.diffuse >> 19) & 31);
    corner.value[kGreen] = static_cast<float>((vertex.diffuse >> 10) & 63);
    corner.value[kBlue] = static_cast<float>((vertex.diffuse >> 3) & 31);
    corner.value[kW] = vertex.rhw;
    corner.value[kUW] = vertex.u * width * vertex.rhw;
    corner.value[kVW] = vertex.v * height * vertex.rhw;
    return corner;
}

template <bool kDepth, bool kColor>
void DrawPerspectiveTriangle(TriangleDrawer& drawer, const Vertex* a, const Vertex* b,
                             const Vertex* c, SpanFunction spanFunction)
{
    if (!IsDrawable(a, b, c) || drawer.GetColorPixels() == nullptr || drawer.GetTexels() == nullptr)
        return;
    if (kDepth && drawer.GetDepthPixels() == nullptr)
        return;

    SortByY(a, b, c);
    const float width = static_cast<float>(drawer.GetTextureWidth());
    const float height = static_cast<float>(drawer.GetTextureHeight());
    const Corner<kValueCount> top = MakeCorner(*a, width, height);
    const Corner<kValueCount> middle = MakeCorner(*b, width, height);
    const Corner<kValueCount> bottom = MakeCorner(*c, width, height);

    const TextureView texture = ViewTexture(drawer);
    uint16_t* const colorPixels = drawer.GetColorPixels();
    uint16_t* const depthPixels = drawer.GetDepthPixels();
    const size_t colorPitch = drawer.GetColorPitch();
    const size_t depthPitch = drawer.GetDepthPitch();
    const float* const colorTable = drawer.GetColorTable();
    const SpanReciprocals reciprocals(drawer);

    using PerspectiveEdge = Edge<kValueCount>;
    WalkTriangle<kValueCount>(drawer, top, middle, bottom,
                              [&](const SpanExtent& extent, const PerspectiveEdge& left,
                                  const PerspectiveEdge& right) {
        const uint32_t n = extent.Length();
        SpanState span;
        span.destination = colorPixels + static_cast<size_t>(extent.row) * colorPitch + extent.x;
        if constexpr (kDepth) {
            span.depth = depthPixels + static_cast<size_t>(extent.row) * depthPitch + extent.x;
            const SpanRamp z = MakeRamp(left.value[kZ], right.value[kZ], 32768.0f,
                                        reciprocals.Depth(n), extent.cut);
            span.z = z.start;
            span.dz = z.step;
        }
        if constexpr (kColor) {
            const float perPixel = reciprocals.Color(n);
            const uint32_t cut = extent.cut;
            const SpanRamp red = MakeRamp(left.value[kRed], right.value[kRed], 65536.0f, perPixel, cut);
            const SpanRamp green =
                MakeRamp(left.value[kGreen], right.value[kGreen], 65536.0f, perPixel, cut);
            const SpanRamp blue =
                MakeRamp(left.value[kBlue], right.value[kBlue], 65536.0f, perPixel, cut);
            span.red = red.start;
            span.redStep = red.step;
            span.green = green.start;
            span.greenStep = green.step;
            span.blue = blue.start;
            span.blueStep = blue.step;
        }
        span.pixelParity = extent.PixelParity();

        // The runs are laid from the span's left end, drawn or not: the runs wholly left of the
        // target are passed over, and the first drawn run is entered skip pixels in.
        const uint32_t passedRuns = extent.cut / kRunLength;
        uint32_t skip = extent.cut % kRunLength;
        const float f = static_cast<float>(kRunLength) / static_cast<float>(n);
        const float stepW = (right.value[kW] - left.value[kW]) * f;
        const float stepUW = (right.value[kUW] - left.value[kUW]) * f;
        const float stepVW = (right.value[kVW] - left.value[kVW]) * f;
        float runW = left.value[kW];
        float runUW = left.value[kUW];
        float runVW = left.value[kVW];
        float ua, va;
        if (passedRuns == 0) {
            const float q = 1.0f / runW;
            ua = runUW * q;
            va = runVW * q;
        } else {
            const float runs = static_cast<float>(passedRuns);
            runW += stepW * runs;
            runUW += stepUW * runs;
            runVW += stepVW * runs;
            ua = runUW / runW;
            va = runVW / runW;
        }
        runW += stepW;
        runUW += stepUW;
        runVW += stepVW;
        float ub = runUW / runW;
        float vb = runVW / runW;
        // Enters the run at its first drawn pixel and draws the rest of it, up to the target's
        // right edge.
        int32_t visible = extent.count;
        const auto drawRun = [&](int32_t length) {
            if (skip != 0) {
                span.u += static_cast<uint32_t>(span.du) * skip;
                span.v += static_cast<uint32_t>(span.dv) * skip;
                length -= static_cast<int32_t>(skip);
                skip = 0;
            }
            length = std::min(length, visible);
            spanFunction(span, texture, length);
            visible -= length;
        };
        for (uint32_t run = n / kRunLength - passedRuns; run > 0 && visible > 0; --run) {
            span.u = static_cast<uint32_t>(RoundNearest(ua * 65536.0f));
            span.v = static_cast<uint32_t>(RoundNearest(va * 65536.0f));
            runW += stepW;
            runUW += stepUW;
            runVW += stepVW;
            span.du = RoundNearest((ub - ua) * kRunScale);
            span.dv = RoundNearest((vb - va) * kRunScale);
            drawRun(kRunLength);
            ua = ub;
            va = vb;
            ub = runUW / runW;
            vb = runVW / runW;
        }
        const int32_t rest = static_cast<int32_t>(n % kRunLength);
        if (rest != 0 && visible > 0) {
            ub = right.value[kUW] / right.value[kW];
            vb = right.value[kVW] / right.value[kW];
            span.u = static_cast<uint32_t>(RoundNearest(ua * 65536.0f));
            span.v = static_cast<uint32_t>(RoundNearest(va * 65536.0f));
            span.du = RoundNearest((ub - ua) * colorTable[rest]);
            span.dv = RoundNearest((vb - va) * colorTable[rest]);
            drawRun(rest);
        }
    });
}

constexpr unsigned kRulesZ = kRuleZTest | kRuleZWrite;

} // namespace

void SpanCopy(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<0>(span, texture, count);
}

void SpanCopyZTest(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRuleZTest>(span, texture, count);
}

void SpanCopyZ(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRulesZ>(span, texture, count);
}

void SpanKeyed(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRuleKeyed>(span, texture, count);
}

void SpanKeyedZ(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRulesZ | kRuleKeyed | kRuleKeyKeepsDepth>(span, texture, count);
}

void SpanStippledZ(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRulesZ | kRuleStipple>(span, texture, count);
}

void SpanKeyedStippledZ(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRulesZ | kRuleStipple | kRuleKeyed>(span, texture, count);
}

void SpanGouraudZ(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRulesZ | kRuleGouraud565>(span, texture, count);
}

void SpanGouraudKeyedZ(SpanState& span, const TextureView& texture, int32_t count)
{
    RunSpan<kRulesZ | kRuleGouraud565 | kRuleKeyed>(span, texture, count);
}

void DrawPerspective(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveTriangle<false, false>(drawer, a, b, c, SpanCopy);
}

void DrawPerspectiveKeyed(TriangleDrawer& drawer, const Vertex* a, const Vertex* b,
                          const Vertex* c)
{
    DrawPerspectiveTriangle<false, false>(drawer, a, b, c, SpanKeyed);
}

void DrawPerspectiveZTest(TriangleDrawer& drawer, const Vertex* a, const Vertex* b,
                          const Vertex* c)
{
    DrawPerspectiveTriangle<true, false>(drawer, a, b, c, SpanCopyZTest);
}

void DrawPerspectiveZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveTriangle<true, false>(drawer, a, b, c, SpanCopyZ);
}

void DrawPerspectiveKeyedZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b,
                           const Vertex* c)
{
    DrawPerspectiveTriangle<true, false>(drawer, a, b, c, SpanKeyedZ);
}

void DrawPerspectiveStippledZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b,
                              const Vertex* c)
{
    DrawPerspectiveTriangle<true, false>(drawer, a, b, c, SpanStippledZ);
}

void DrawPerspectiveKeyedStippledZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b,
                                   const Vertex* c)
{
    DrawPerspectiveTriangle<true, false>(drawer, a, b, c, SpanKeyedStippledZ);
}

void DrawPerspectiveGouraudZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b,
                             const Vertex* c)
{
    DrawPerspectiveTriangle<true, true>(drawer, a, b, c, SpanGouraudZ);
}

void DrawPerspectiveGouraudKeyedZ(TriangleDrawer& drawer, const Vertex* a, const Vertex* b,
                                  const Vertex* c)
{
    DrawPerspectiveTriangle<true, true>(drawer, a, b, c, SpanGouraudKeyedZ);
}
