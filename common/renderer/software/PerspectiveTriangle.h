// The perspective-correct triangle drawer: one division by w per run of 32 pixels.
#pragma once

#include <algorithm>
#include <cstddef>

#include "common/renderer/software/DrawerShared.h"

namespace raster {

// Edge values in this order.
struct PerspectiveValue {
    // These index the value arrays of corners and edges, and kCount sizes them. kUW and kVW hold
    // texel coordinates already multiplied by kW, so they have to be divided by kW at the same
    // point before use.
    enum : int { kZ = 0, kRed, kGreen, kBlue, kW, kUW, kVW, kCount };
};

// Run length in pixels. kPerspectiveRunScale has to change with it: it turns a texel difference
// across a run into a 16.16 step per pixel, so 1 texel over 32 pixels gives 2048.
constexpr int kPerspectiveRun = 32;
constexpr float kPerspectiveRunScale = 2048.0f; // 65536 / kPerspectiveRun

// Fills count pixels of a span; the drawer steps u and v between calls.
using PerspectiveSpan = void (*)(SpanState&, const TextureView&, int32_t);

// The span filler of DrawPerspectiveTriangle as a type: RunSpanHere of some rules, inlined.
template <unsigned kRules>
struct PerspectiveSpanHere {
    void operator()(SpanState& span, const TextureView& texture, int32_t count) const
    {
        RunSpanHere<kRules>(span, texture, count);
    }
};

// Converts a vertex to values that vary linearly across the screen. Plain u and v do not under
// perspective, but their products with rhw do. With u 0.5, width 256 and rhw 0.25, kUW is 32, and
// 32 / 0.25 gives back texel 128.
inline Corner<PerspectiveValue::kCount> MakePerspectiveCorner(const Vertex& vertex, float width, float height)
{
    Corner<PerspectiveValue::kCount> corner;
    corner.x = vertex.x;
    corner.y = vertex.y;
    corner.value[PerspectiveValue::kZ] = vertex.z * 65535.0f;
    // Keeps the top 5, 6 and 5 bits of the colour bytes, matching 565 pixels: a diffuse of
    // 0xFF8040 gives red 31, green 32 and blue 8.
    corner.value[PerspectiveValue::kRed] = static_cast<float>((vertex.diffuse >> 19) & 31);
    corner.value[PerspectiveValue::kGreen] = static_cast<float>((vertex.diffuse >> 10) & 63);
    corner.value[PerspectiveValue::kBlue] = static_cast<float>((vertex.diffuse >> 3) & 31);
    corner.value[PerspectiveValue::kW] = vertex.rhw;
    corner.value[PerspectiveValue::kUW] = vertex.u * width * vertex.rhw;
    corner.value[PerspectiveValue::kVW] = vertex.v * height * vertex.rhw;
    return corner;
}

// spanFunction: a PerspectiveSpan, or a PerspectiveSpanHere.
template <bool kDepth, bool kColor, typename SpanFunction>
void DrawPerspectiveTriangle(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c,
                             SpanFunction spanFunction)
{
    if (!IsDrawable(a, b, c) || drawer.GetColorPixels() == nullptr || drawer.GetTexels() == nullptr)
        return;
    // Depth pixels are demanded only of drawers that use them; the others may run with a null
    // depth buffer.
    if (kDepth && drawer.GetDepthPixels() == nullptr)
        return;

    // Sorting comes first because the row test takes a as the top vertex and c as the bottom one,
    // and the corners below are built in that order.
    SortByY(a, b, c);
    if (!CrossesTargetRows(drawer, *a, *c))
        return;
    const float width = static_cast<float>(drawer.GetTextureWidth());
    const float height = static_cast<float>(drawer.GetTextureHeight());
    const Corner<PerspectiveValue::kCount> top = MakePerspectiveCorner(*a, width, height);
    const Corner<PerspectiveValue::kCount> middle = MakePerspectiveCorner(*b, width, height);
    const Corner<PerspectiveValue::kCount> bottom = MakePerspectiveCorner(*c, width, height);

    const TextureView texture = ViewTexture(drawer);
    uint16_t* const colorPixels = drawer.GetColorPixels();
    uint16_t* const depthPixels = drawer.GetDepthPixels();
    const size_t colorPitch = drawer.GetColorPitch();
    const size_t depthPitch = drawer.GetDepthPitch();
    const float* const colorTable = drawer.GetColorTable();
    const size_t rowWidth = drawer.GetWidth();
    const SpanReciprocals reciprocals(drawer);

    using PerspectiveEdge = Edge<PerspectiveValue::kCount>;
    // The lambda runs once per span, with the edge values at its two ends. It sets up depth and
    // colour for the whole span, then draws it in runs.
    WalkTriangle<PerspectiveValue::kCount>(
        drawer, top, middle, bottom,
        [&](const SpanExtent& extent, const PerspectiveEdge& left, const PerspectiveEdge& right) {
            // The length of the whole span, including the extent.cut pixels left of the target.
            // Steps are worked out over n, while extent.count is how many pixels may be drawn.
            const uint32_t n = extent.Length();
            SpanState span;
            uint16_t* const colorRow = colorPixels + static_cast<size_t>(extent.row) * colorPitch;
            span.destination = colorRow + extent.x;
            span.rowEnd = colorRow + rowWidth;
            if constexpr (kDepth) {
                span.depth = depthPixels + static_cast<size_t>(extent.row) * depthPitch + extent.x;
                // The scale of 32768 keeps depth within 31 bits: a vertex z of 1 becomes 65535 *
                // 32768 = 2147450880, just under 2^31.
                const SpanRamp z = MakeRamp(left.value[PerspectiveValue::kZ], right.value[PerspectiveValue::kZ],
                                            32768.0f, reciprocals.Depth(n), extent.cut);
                span.z = z.start;
                span.dz = z.step;
            }
            if constexpr (kColor) {
                const float perPixel = reciprocals.Color(n);
                const uint32_t cut = extent.cut;
                const SpanRamp red = MakeRamp(left.value[PerspectiveValue::kRed], right.value[PerspectiveValue::kRed],
                                              65536.0f, perPixel, cut);
                const SpanRamp green = MakeRamp(left.value[PerspectiveValue::kGreen],
                                                right.value[PerspectiveValue::kGreen], 65536.0f, perPixel, cut);
                const SpanRamp blue = MakeRamp(left.value[PerspectiveValue::kBlue],
                                               right.value[PerspectiveValue::kBlue], 65536.0f, perPixel, cut);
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
            const uint32_t passedRuns = extent.cut / kPerspectiveRun;
            // With a cut of 70, two runs are passed over and skip is 6, so the first drawn run has
            // at most 26 pixels.
            uint32_t skip = extent.cut % kPerspectiveRun;
            // Enters the run at its first drawn pixel and draws the rest of it, up to the target's
            // right edge.
            int32_t visible = extent.count;
            const auto drawRun = [&](int32_t length) {
                if (skip != 0) {
                    // Unsigned arithmetic lets a negative step wrap modulo 2^32 and still land on
                    // the right coordinate. Clearing skip afterwards makes later runs start at
                    // their own first pixel.
                    span.u += static_cast<uint32_t>(span.du) * skip;
                    span.v += static_cast<uint32_t>(span.dv) * skip;
                    length -= static_cast<int32_t>(skip);
                    skip = 0;
                }
                // Shortens the run at the target's right edge. The step was computed for the full
                // run, so clipping does not shift the texture.
                length = std::min(length, visible);
                spanFunction(span, texture, length);
                visible -= length;
            };
            const float leftW = left.value[PerspectiveValue::kW];
            const float leftUW = left.value[PerspectiveValue::kUW];
            const float leftVW = left.value[PerspectiveValue::kVW];
            const float rightW = right.value[PerspectiveValue::kW];
            const float rightUW = right.value[PerspectiveValue::kUW];
            const float rightVW = right.value[PerspectiveValue::kVW];
            // The last, shorter run: u and v at the span's right end, stepped from ua and va.
            const auto drawRest = [&](float ua, float va, float ub, float vb) {
                const int32_t rest = static_cast<int32_t>(n % kPerspectiveRun);
                span.u = static_cast<uint32_t>(RoundNearest(ua * 65536.0f));
                span.v = static_cast<uint32_t>(RoundNearest(va * 65536.0f));
                // colorTable[rest] does here what kPerspectiveRunScale does for a full run. The
                // callers pass the values at the span's true right end, which lies rest pixels
                // after ua and va.
                span.du = RoundNearest((ub - ua) * colorTable[rest]);
                span.dv = RoundNearest((vb - va) * colorTable[rest]);
                drawRun(rest);
            };
            if (n < static_cast<uint32_t>(kPerspectiveRun)) {
                // One run, shorter than the others: the reciprocal of w at its left end and u and v
                // at its right end, in one division of four quotients.
                const Quotients4 q = Divide4(1.0f, rightUW, rightVW, 1.0f, leftW, rightW, rightW, 1.0f);
                // The first quotient is the reciprocal of leftW, so two multiplications give the
                // left u and v. The fourth quotient is only filler.
                drawRest(leftUW * q.value[0], leftVW * q.value[0], q.value[1], q.value[2]);
                return;
            }
            // The fraction of the span that one run covers. For n = 100 it is 0.32: three full
            // runs reach pixel 96, and drawRest covers the last 4.
            const float f = static_cast<float>(kPerspectiveRun) / static_cast<float>(n);
            const float stepW = (rightW - leftW) * f;
            const float stepUW = (rightUW - leftUW) * f;
            const float stepVW = (rightVW - leftVW) * f;
            float runW = leftW;
            float runUW = leftUW;
            float runVW = leftVW;
            float ua, va;
            if (passedRuns == 0) {
                const float q = 1.0f / runW;
                ua = runUW * q;
                va = runVW * q;
            } else {
                // Jumps straight to the left end of the first run to be drawn, with no division
                // for the runs passed over.
                const float runs = static_cast<float>(passedRuns);
                runW += stepW * runs;
                runUW += stepUW * runs;
                runVW += stepVW * runs;
                const Quotients4 q = DivideByW(runUW, runVW, runW);
                ua = q.value[0];
                va = q.value[1];
            }
            // Moves on to the right end of that run, so that ua, va and ub, vb enclose it when the
            // loop begins.
            runW += stepW;
            runUW += stepUW;
            runVW += stepVW;
            Quotients4 b = DivideByW(runUW, runVW, runW);
            float ub = b.value[0];
            float vb = b.value[1];
            // Counts full runs only. With n = 100 and a cut of 70, one is left before the rest;
            // with a cut of 96 there is none, and drawRest starts from ua and va directly.
            for (uint32_t run = n / kPerspectiveRun - passedRuns; run > 0 && visible > 0; --run) {
                span.u = static_cast<uint32_t>(RoundNearest(ua * 65536.0f));
                span.v = static_cast<uint32_t>(RoundNearest(va * 65536.0f));
                runW += stepW;
                runUW += stepUW;
                runVW += stepVW;
                span.du = RoundNearest((ub - ua) * kPerspectiveRunScale);
                span.dv = RoundNearest((vb - va) * kPerspectiveRunScale);
                drawRun(kPerspectiveRun);
                // The end of one run is the start of the next, and u and v are set afresh from it,
                // so rounding in du and dv cannot build up along the span. The division after the
                // last full run may be for a point past the span's end; its result is not used.
                ua = ub;
                va = vb;
                b = DivideByW(runUW, runVW, runW);
                ub = b.value[0];
                vb = b.value[1];
            }
            if (n % kPerspectiveRun != 0 && visible > 0) {
                // Divides the right edge's own values, since runW has by now been stepped beyond
                // the end of the span.
                const Quotients4 q = DivideByW(rightUW, rightVW, rightW);
                drawRest(ua, va, q.value[0], q.value[1]);
            }
        });
}

// The variant with the span filler as a type, so the pixel loop is compiled into the triangle walk
// instead of being called for each run.
template <bool kDepth, bool kColor, unsigned kRules>
void DrawPerspectiveHere(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveTriangle<kDepth, kColor>(drawer, a, b, c, PerspectiveSpanHere<kRules>{});
}

template <bool kDepth, bool kColor, PerspectiveSpan kSpan>
void DrawPerspectiveWith(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    DrawPerspectiveTriangle<kDepth, kColor>(drawer, a, b, c, kSpan);
}

// DrawPerspectiveTriangle with the spans of kRules: whole in the wider encoding where the
// processor has it, else through kSpan, the span function of those rules.
template <bool kDepth, bool kColor, unsigned kRules, PerspectiveSpan kSpan>
void DrawPerspectiveChosen(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    // DrawChosen receives two complete drawers, so the choice is made per triangle and not per
    // run. kRules reaches only the first and kSpan only the second, and nothing here checks that
    // they agree.
    DrawChosen<DrawPerspectiveHere<kDepth, kColor, kRules>, DrawPerspectiveWith<kDepth, kColor, kSpan>>(drawer, a, b,
                                                                                                        c);
}

} // namespace raster
