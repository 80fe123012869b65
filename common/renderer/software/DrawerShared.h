// What the drawer families share: rounding, span state, the per-pixel rules and the edge walk.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "common/renderer/Vertex.h"
#include "common/renderer/software/TriangleDrawer.h"

namespace raster {

// Nearest integer, ties to even; NaN and values outside 32 bits give 0x80000000. The same
// results as RoundToInt, in one instruction where the processor has it: spans call it often.
inline int32_t RoundNearest(float value)
{
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_cvtss_si32(_mm_set_ss(value));
#else
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(std::nearbyint(value));
#endif
}

// Keeps direct callers from walking billions of scan lines; the clipper stays far inside.
constexpr float kMaxCoordinate = 65536.0f;

inline bool IsDrawable(const Vertex* a, const Vertex* b, const Vertex* c)
{
    if (a == nullptr || b == nullptr || c == nullptr)
        return false;
    for (const Vertex* p : {a, b, c}) {
        if (!(p->x >= -kMaxCoordinate && p->x <= kMaxCoordinate && p->y >= -kMaxCoordinate &&
              p->y <= kMaxCoordinate))
            return false;
    }
    return true;
}

// The per-span values a drawer hands to its pixel loop. Accumulators are unsigned so that a
// wrapping coordinate stays defined; steps are added modulo 2^32.
struct SpanStateValues {
    uint16_t* destination = nullptr;
    uint16_t* depth = nullptr;
    uint32_t u = 0;
    uint32_t v = 0;
    int32_t du = 0;
    int32_t dv = 0;
    uint32_t z = 0;
    int32_t dz = 0;
    uint32_t red = 0; // also the intensity
    uint32_t green = 0;
    uint32_t blue = 0;
    int32_t redStep = 0;
    int32_t greenStep = 0;
    int32_t blueStep = 0;
    uint32_t pixelParity = 0;
    uint32_t rowParity = 0;
};

struct TextureView {
    const uint16_t* texels = nullptr;
    uint32_t pitch = 0;
    uint32_t widthMask = 0;
    uint32_t heightMask = 0;
    uint16_t key = 0;
};

inline TextureView ViewTexture(const TriangleDrawer& drawer)
{
    TextureView view;
    view.texels = drawer.GetTexels();
    view.pitch = drawer.GetTexturePitch();
    view.widthMask = drawer.GetTextureWidthMask();
    view.heightMask = drawer.GetTextureHeightMask();
    view.key = TriangleDrawer::GetKeyValue();
    return view;
}

// Per-pixel rules of one span loop.
enum PixelRule : unsigned {
    kRuleZTest = 1,
    kRuleZWrite = 2,
    kRuleKeyed = 4,
    kRuleKeyKeepsDepth = 8, // a keyed-out texel leaves the depth too
    kRuleStipple = 16,
    kRuleGouraud565 = 32,
    kRuleGouraud555 = 64,
    kRuleIntensity = 128,
};

constexpr unsigned kRulesShaded = kRuleGouraud565 | kRuleGouraud555 | kRuleIntensity;

// The integer part of a 16.16 channel, held inside 0..top so that a step that strays below 0
// cannot reach into the neighbouring field.
inline uint32_t ChannelPart(uint32_t value, int32_t top)
{
    const int32_t part = static_cast<int32_t>(value) >> 16;
    return static_cast<uint32_t>(std::clamp(part, 0, top));
}

template <unsigned kRules>
inline uint16_t ShadeTexel(uint32_t texel, uint32_t red, uint32_t green, uint32_t blue)
{
    if constexpr ((kRules & kRuleGouraud565) != 0) {
        const uint32_t r = ChannelPart(red, 31), g = ChannelPart(green, 63), b = ChannelPart(blue, 31);
        return static_cast<uint16_t>(((((texel >> 11) & 31) * r) >> 5) << 11 |
                                     ((((texel >> 5) & 63) * g) >> 6) << 5 |
                                     (((texel & 31) * b) >> 5));
    } else if constexpr ((kRules & kRuleGouraud555) != 0) {
        const uint32_t r = ChannelPart(red, 31), g = ChannelPart(green, 31), b = ChannelPart(blue, 31);
        return static_cast<uint16_t>(((((texel >> 10) & 31) * r) >> 5) << 10 |
                                     ((((texel >> 5) & 31) * g) >> 5) << 5 |
                                     (((texel & 31) * b) >> 5));
    } else if constexpr ((kRules & kRuleIntensity) != 0) {
        (void)green;
        (void)blue;
        return static_cast<uint16_t>(texel * ChannelPart(red, 31));
    } else {
        (void)red;
        (void)green;
        (void)blue;
        return static_cast<uint16_t>(texel);
    }
}

// Fills count pixels and leaves every value it uses advanced past them, so that consecutive
// calls continue one span.
template <unsigned kRules>
inline void RunSpan(SpanStateValues& s, const TextureView& t, int32_t count)
{
    constexpr bool kDepth = (kRules & (kRuleZTest | kRuleZWrite)) != 0;
    constexpr bool kShaded = (kRules & kRulesShaded) != 0;
    constexpr bool kThreeChannels = (kRules & (kRuleGouraud565 | kRuleGouraud555)) != 0;

    uint16_t* destination = s.destination;
    uint16_t* depth = s.depth;
    uint32_t u = s.u, v = s.v, z = s.z;
    uint32_t red = s.red, green = s.green, blue = s.blue;
    uint32_t parity = s.pixelParity;
    const uint32_t du = static_cast<uint32_t>(s.du), dv = static_cast<uint32_t>(s.dv);
    const uint32_t dz = static_cast<uint32_t>(s.dz);
    const uint32_t redStep = static_cast<uint32_t>(s.redStep);
    const uint32_t greenStep = static_cast<uint32_t>(s.greenStep);
    const uint32_t blueStep = static_cast<uint32_t>(s.blueStep);

    for (int32_t i = 0; i < count; ++i) {
        bool process = true;
        if constexpr ((kRules & kRuleStipple) != 0)
            process = (parity & 1u) != 0;
        if (process) {
            const uint32_t pixelDepth = z >> 15;
            bool pass = true;
            if constexpr ((kRules & kRuleZTest) != 0)
                pass = pixelDepth < *depth;
            if (pass) {
                const uint32_t texel = t.texels[((v >> 16) & t.heightMask) * t.pitch + ((u >> 16) & t.widthMask)];
                if constexpr ((kRules & kRuleKeyKeepsDepth) != 0) {
                    if (texel != t.key) {
                        *destination = ShadeTexel<kRules>(texel, red, green, blue);
                        *depth = static_cast<uint16_t>(pixelDepth);
                    }
                } else {
                    if constexpr ((kRules & kRuleZWrite) != 0)
                        *depth = static_cast<uint16_t>(pixelDepth);
                    if constexpr ((kRules & kRuleKeyed) != 0) {
                        if (texel != t.key)
                            *destination = ShadeTexel<kRules>(texel, red, green, blue);
                    } else {
                        *destination = ShadeTexel<kRules>(texel, red, green, blue);
                    }
                }
            }
        }
        if constexpr ((kRules & kRuleStipple) != 0)
            parity ^= 1u;
        ++destination;
        u += du;
        v += dv;
        if constexpr (kDepth) {
            ++depth;
            z += dz;
        }
        if constexpr (kShaded) {
            red += redStep;
            if constexpr (kThreeChannels) {
                green += greenStep;
                blue += blueStep;
            }
        }
    }

    s.destination = destination;
    s.u = u;
    s.v = v;
    if constexpr (kDepth) {
        s.depth = depth;
        s.z = z;
    }
    s.red = red;
    s.green = green;
    s.blue = blue;
    s.pixelParity = parity;
}

// The pixels of one scan line that a drawer fills. A span that starts left of the target is
// drawn from x = 0 with the values the whole span has there, one that ends right of it stops at
// the target's width: the steps spread the edge values over all cut + count + tail pixels, and
// the start values are advanced by cut steps.
struct SpanExtent {
    int32_t row = 0;
    int32_t x = 0;        // first drawn pixel
    int32_t count = 0;    // pixels drawn, at least 1
    uint32_t cut = 0;     // pixels of the span left of the target, not drawn
    uint32_t tail = 0;    // pixels of the span right of the target, not drawn
    uint32_t rowParity = 0;

    uint32_t Length() const { return cut + static_cast<uint32_t>(count) + tail; }
    // The stipple parity of the first drawn pixel.
    uint32_t PixelParity() const { return rowParity ^ (cut & 1u); }
};

// The drawer's reciprocal tables, looked up once per triangle rather than once per span.
class SpanReciprocals {
public:
    explicit SpanReciprocals(const TriangleDrawer& drawer)
        : mDrawer(drawer), mDepth(drawer.GetDepthTable()), mColor(drawer.GetColorTable()),
          mWidth(drawer.GetSpanTableWidth())
    {
    }
    float Depth(uint32_t n) const { return n <= mWidth ? mDepth[n] : mDrawer.GetDepthReciprocal(n); }
    float Color(uint32_t n) const { return n <= mWidth ? mColor[n] : mDrawer.GetColorReciprocal(n); }

private:
    const TriangleDrawer& mDrawer;
    const float* mDepth;
    const float* mColor;
    uint32_t mWidth;
};

// A fixed-point start value and its step across a span.
struct SpanRamp {
    uint32_t start = 0;
    int32_t step = 0;
};

// leftValue × scale at the span's left end, stepped by (rightValue - leftValue) × perPixel; the
// start is advanced by cut steps modulo 2^32, exactly as the pixel loop would have added them.
inline SpanRamp MakeRamp(float leftValue, float rightValue, float scale, float perPixel, uint32_t cut)
{
    SpanRamp ramp;
    ramp.step = RoundNearest((rightValue - leftValue) * perPixel);
    ramp.start = static_cast<uint32_t>(RoundNearest(leftValue * scale)) +
                 static_cast<uint32_t>(ramp.step) * cut;
    return ramp;
}

// One side of a triangle: x and N further values, sampled exactly at integral scan lines.
template <int N>
struct Edge {
    float x = 0.0f;
    float dx = 0.0f;
    float endY = 0.0f;
    float value[N] = {};
    float step[N] = {};
};

// A triangle corner as the edge walk sees it.
template <int N>
struct Corner {
    float x = 0.0f;
    float y = 0.0f;
    float value[N] = {};
};

template <int N>
inline void SetupEdge(Edge<N>& edge, const Corner<N>& a, const Corner<N>& b, float y)
{
    edge.endY = b.y;
    if (!(b.y > a.y)) {
        // A horizontal edge has no slope; it holds its upper end's values.
        edge.x = a.x;
        edge.dx = 0.0f;
        for (int i = 0; i < N; ++i) {
            edge.value[i] = a.value[i];
            edge.step[i] = 0.0f;
        }
        return;
    }
    const float k = 1.0f / (b.y - a.y);
    const float d = y - a.y;
    edge.dx = (b.x - a.x) * k;
    edge.x = edge.dx * d + a.x;
    for (int i = 0; i < N; ++i) {
        edge.step[i] = (b.value[i] - a.value[i]) * k;
        edge.value[i] = edge.step[i] * d + a.value[i];
    }
}

template <int N>
inline void StepEdge(Edge<N>& edge)
{
    edge.x += edge.dx;
    for (int i = 0; i < N; ++i)
        edge.value[i] += edge.step[i];
}

// Puts the three vertices in y order; equal y values keep their order.
inline void SortByY(const Vertex*& top, const Vertex*& middle, const Vertex*& bottom)
{
    if (top->y > middle->y)
        std::swap(top, middle);
    if (top->y > bottom->y)
        std::swap(top, bottom);
    if (middle->y > bottom->y)
        std::swap(middle, bottom);
}

// Walks the scan lines of a sorted triangle and calls span(extent, left, right) for every span
// with pixels. Rows outside the target and empty spans are skipped, but the edges and the row
// parity step on every scan line.
template <int N, typename SpanFunction>
inline void WalkTriangle(const TriangleDrawer& drawer, const Corner<N>& top, const Corner<N>& middle,
                         const Corner<N>& bottom, SpanFunction&& span)
{
    if (!(top.y < bottom.y))
        return; // three vertices on one line
    const float yStart = std::ceil(top.y);
    const float yEnd = std::floor(bottom.y);
    if (yStart > yEnd)
        return;

    Edge<N> left, right;
    bool canSwitch;
    if (middle.y <= yStart) {
        canSwitch = false;
        if (top.x < middle.x) {
            SetupEdge(left, top, bottom, yStart);
            SetupEdge(right, middle, bottom, yStart);
        } else {
            SetupEdge(left, middle, bottom, yStart);
            SetupEdge(right, top, bottom, yStart);
        }
    } else {
        canSwitch = true;
        const float shortSlope = (middle.x - top.x) / (middle.y - top.y);
        const float longSlope = (bottom.x - top.x) / (bottom.y - top.y);
        if (longSlope > shortSlope) {
            SetupEdge(left, top, middle, yStart);
            SetupEdge(right, top, bottom, yStart);
        } else {
            SetupEdge(left, top, bottom, yStart);
            SetupEdge(right, top, middle, yStart);
        }
    }

    const int32_t width = static_cast<int32_t>(drawer.GetWidth());
    const int32_t lastRow = static_cast<int32_t>(drawer.GetLastRow());
    uint32_t rowParity = 0;
    for (float y = yStart; y <= yEnd; y += 1.0f) {
        if (canSwitch && bottom.y > y) {
            if (left.endY < y)
                SetupEdge(left, middle, bottom, y);
            else if (right.endY < y)
                SetupEdge(right, middle, bottom, y);
        }
        const int32_t row = RoundNearest(y);
        if (row > lastRow)
            break; // rows only grow from here
        if (row >= 0) {
            SpanExtent extent;
            extent.row = row;
            extent.x = RoundNearest(left.x);
            int32_t xr = RoundNearest(right.x);
            if (xr > width) {
                extent.tail = static_cast<uint32_t>(xr - width);
                xr = width;
            }
            if (extent.x < 0) {
                extent.cut = 0u - static_cast<uint32_t>(extent.x);
                extent.x = 0;
            }
            if (xr > extent.x) {
                extent.count = xr - extent.x;
                extent.rowParity = rowParity;
                span(extent, left, right);
            }
        }
        StepEdge(left);
        StepEdge(right);
        rowParity ^= 1u;
    }
}

} // namespace raster

// The span state the perspective span functions share with their drawers.
struct SpanState : raster::SpanStateValues {};

// Perspective span functions: count pixels (at least 1) of the current span.
void SpanCopy(SpanState& span, const raster::TextureView& texture, int32_t count);
void SpanCopyZTest(SpanState& span, const raster::TextureView& texture, int32_t count);
void SpanCopyZ(SpanState& span, const raster::TextureView& texture, int32_t count);
void SpanKeyed(SpanState& span, const raster::TextureView& texture, int32_t count);
void SpanKeyedZ(SpanState& span, const raster::TextureView& texture, int32_t count);
void SpanStippledZ(SpanState& span, const raster::TextureView& texture, int32_t count);
void SpanKeyedStippledZ(SpanState& span, const raster::TextureView& texture, int32_t count);
void SpanGouraudZ(SpanState& span, const raster::TextureView& texture, int32_t count);
void SpanGouraudKeyedZ(SpanState& span, const raster::TextureView& texture, int32_t count);
