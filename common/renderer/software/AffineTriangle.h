// The affine triangle drawer, plain and shaded: texture coordinates linear in screen space.
#pragma once

#include <cstddef>

#include "common/renderer/software/DrawerShared.h"

namespace raster {

enum class Channels { kNone, kRgb565, kRgb555, kIntensity };

constexpr int ChannelCount(Channels channels)
{
    return channels == Channels::kNone ? 0 : channels == Channels::kIntensity ? 1 : 3;
}

// Edge values: depth (z x 65535), u and v in texels, then the colour channels.
template <Channels kChannels>
inline Corner<3 + ChannelCount(kChannels)> MakeAffineCorner(const Vertex& vertex, float width, float height)
{
    Corner<3 + ChannelCount(kChannels)> corner;
    corner.x = vertex.x;
    corner.y = vertex.y;
    corner.value[0] = vertex.z * 65535.0f;
    corner.value[1] = vertex.u * width;
    corner.value[2] = vertex.v * height;
    const uint32_t color = vertex.diffuse;
    if constexpr (kChannels == Channels::kRgb565) {
        corner.value[3] = static_cast<float>((color >> 19) & 31);
        corner.value[4] = static_cast<float>((color >> 10) & 63);
        corner.value[5] = static_cast<float>((color >> 3) & 31);
    } else if constexpr (kChannels == Channels::kRgb555) {
        corner.value[3] = static_cast<float>((color >> 19) & 31);
        corner.value[4] = static_cast<float>((color >> 11) & 31);
        corner.value[5] = static_cast<float>((color >> 3) & 31);
    } else if constexpr (kChannels == Channels::kIntensity) {
        corner.value[3] = static_cast<float>((color >> 3) & 31);
    }
    return corner;
}

// kRun fills the spans; the pixel loop alone draws the same pixels as the default.
template <unsigned kRules, Channels kChannels, SpanRunner kRun = RunSpan<kRules>>
void DrawAffineTriangle(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    constexpr int N = 3 + ChannelCount(kChannels);
    constexpr bool kDepth = (kRules & (kRuleZTest | kRuleZWrite)) != 0;

    // Nothing to sample or nowhere to draw: the triangle is skipped.
    if (!IsDrawable(a, b, c) || drawer.GetColorPixels() == nullptr || drawer.GetTexels() == nullptr)
        return;
    if (kDepth && drawer.GetDepthPixels() == nullptr)
        return;

    SortByY(a, b, c);
    if (!CrossesTargetRows(drawer, *a, *c))
        return;
    const float width = static_cast<float>(drawer.GetTextureWidth());
    const float height = static_cast<float>(drawer.GetTextureHeight());
    const Corner<N> top = MakeAffineCorner<kChannels>(*a, width, height);
    const Corner<N> middle = MakeAffineCorner<kChannels>(*b, width, height);
    const Corner<N> bottom = MakeAffineCorner<kChannels>(*c, width, height);

    const TextureView texture = ViewTexture(drawer);
    uint16_t* const colorPixels = drawer.GetColorPixels();
    uint16_t* const depthPixels = drawer.GetDepthPixels();
    const size_t colorPitch = drawer.GetColorPitch();
    const size_t depthPitch = drawer.GetDepthPitch();
    const SpanReciprocals reciprocals(drawer);

    WalkTriangle<N>(
        drawer, top, middle, bottom, [&](const SpanExtent& extent, const Edge<N>& left, const Edge<N>& right) {
            const uint32_t cut = extent.cut;
            const float perPixel = reciprocals.Color(extent.Length());
            SpanStateValues span;
            span.destination = colorPixels + static_cast<size_t>(extent.row) * colorPitch + extent.x;
            const SpanRamp u = MakeRamp(left.value[1], right.value[1], 65536.0f, perPixel, cut);
            const SpanRamp v = MakeRamp(left.value[2], right.value[2], 65536.0f, perPixel, cut);
            span.u = u.start;
            span.du = u.step;
            span.v = v.start;
            span.dv = v.step;
            if constexpr (kDepth) {
                span.depth = depthPixels + static_cast<size_t>(extent.row) * depthPitch + extent.x;
                const SpanRamp z =
                    MakeRamp(left.value[0], right.value[0], 32768.0f, reciprocals.Depth(extent.Length()), cut);
                span.z = z.start;
                span.dz = z.step;
            }
            if constexpr (ChannelCount(kChannels) >= 1) {
                const SpanRamp red = MakeRamp(left.value[3], right.value[3], 65536.0f, perPixel, cut);
                span.red = red.start;
                span.redStep = red.step;
            }
            if constexpr (ChannelCount(kChannels) == 3) {
                const SpanRamp green = MakeRamp(left.value[4], right.value[4], 65536.0f, perPixel, cut);
                const SpanRamp blue = MakeRamp(left.value[5], right.value[5], 65536.0f, perPixel, cut);
                span.green = green.start;
                span.greenStep = green.step;
                span.blue = blue.start;
                span.blueStep = blue.step;
            }
            span.pixelParity = extent.PixelParity();
            kRun(span, texture, extent.count);
        });
}

} // namespace raster
