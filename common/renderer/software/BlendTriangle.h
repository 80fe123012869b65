// The blending triangle drawer: texels decoded to 8-bit channels, scaled by the vertex colour and
// laid over the target by their alpha, as the devices blend the effects' sprites.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/renderer/software/DrawerShared.h"

namespace blenddrawers {

using namespace raster;

struct Rgba {
    uint32_t r, g, b, a;
};

// 4-4-4-4: alpha in bits 12-15, red 8-11, green 4-7, blue 0-3; each nibble widened to 0..255.
inline Rgba DecodeTexelAlpha(uint32_t texel)
{
    return Rgba{((texel >> 8) & 15u) * 17u, ((texel >> 4) & 15u) * 17u, (texel & 15u) * 17u, (texel >> 12) * 17u};
}

// A pixel of the target's layout, its channels widened to 0..255 by repeating their top bits, so
// that packing them again gives the same pixel.
template <bool kRgb555>
inline Rgba DecodePixel(uint32_t pixel)
{
    if constexpr (kRgb555) {
        const uint32_t r = (pixel >> 10) & 31u, g = (pixel >> 5) & 31u, b = pixel & 31u;
        return Rgba{r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2, 255u};
    } else {
        const uint32_t r = (pixel >> 11) & 31u, g = (pixel >> 5) & 63u, b = pixel & 31u;
        return Rgba{r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255u};
    }
}

template <bool kRgb555>
inline uint16_t PackPixel(uint32_t r, uint32_t g, uint32_t b)
{
    r = r < 255u ? r : 255u;
    g = g < 255u ? g : 255u;
    b = b < 255u ? b : 255u;
    if constexpr (kRgb555)
        return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    else
        return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// source × cover / 32 + behind × (32 - cover) / 32, each channel truncated: the channels spread
// apart in one 32-bit value leave room for the products between them.
template <bool kRgb555>
inline uint16_t Mix(uint32_t source, uint32_t behind, uint32_t cover)
{
    constexpr uint32_t kSpread = kRgb555 ? 0x03E07C1Fu : 0x07E0F81Fu;
    source = (source | source << 16) & kSpread;
    behind = (behind | behind << 16) & kSpread;
    const uint32_t mixed = ((source * cover + behind * (32u - cover)) >> 5) & kSpread;
    return static_cast<uint16_t>(mixed | mixed >> 16);
}

// x × y / 255 for x, y in 0..255, rounded.
inline uint32_t Scale(uint32_t x, uint32_t y)
{
    const uint32_t product = x * y + 128u;
    return (product + (product >> 8)) >> 8;
}

// The 16.16 value of an 8-bit channel, held inside 0..255.
inline uint32_t Channel8(uint32_t value)
{
    return ChannelPart(value, 255);
}

// What the mask asks of a blending draw, read once a triangle.
struct BlendRules {
    bool depthTest;
    bool depthWrite;
    bool keyed;
    bool shaded;
};

// kBlend false: the decoded texel is written whole (an alpha texture drawn with blending off).
template <bool kTexelAlpha, bool kBlend, bool kRgb555>
void DrawBlendedTriangle(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    constexpr int N = 7;
    if (!IsDrawable(a, b, c) || drawer.GetColorPixels() == nullptr || drawer.GetTexels() == nullptr)
        return;
    const uint32_t mask = drawer.GetStateMask();
    BlendRules rules;
    rules.depthTest = (mask & kDrawZTest) != 0;
    rules.depthWrite = (mask & kDrawZWrite) != 0 && (!kBlend || drawer.GetBlendDepthWrite());
    rules.keyed = (mask & kDrawColorKey) != 0;
    // A texel of the target's layout copied as it is unless the draw is shaded, as the copy
    // drawers copy it (an untextured draw's texel already holds the vertex colour).
    rules.shaded = kTexelAlpha || (mask & kDrawGouraud) != 0;
    // White vertices scale nothing.
    if ((a->diffuse & b->diffuse & c->diffuse & 0x00FFFFFFu) == 0x00FFFFFFu)
        rules.shaded = false;
    const bool depth = rules.depthTest || rules.depthWrite;
    if (depth && drawer.GetDepthPixels() == nullptr)
        return;

    SortByY(a, b, c);
    if (!CrossesTargetRows(drawer, *a, *c))
        return;
    const float width = static_cast<float>(drawer.GetTextureWidth());
    const float height = static_cast<float>(drawer.GetTextureHeight());
    const auto corner = [width, height](const Vertex& vertex) {
        Corner<N> result;
        result.x = vertex.x;
        result.y = vertex.y;
        result.value[0] = vertex.z * 65535.0f;
        result.value[1] = vertex.u * width;
        result.value[2] = vertex.v * height;
        const uint32_t color = vertex.diffuse;
        result.value[3] = static_cast<float>((color >> 16) & 0xFF);
        result.value[4] = static_cast<float>((color >> 8) & 0xFF);
        result.value[5] = static_cast<float>(color & 0xFF);
        result.value[6] = static_cast<float>(color >> 24);
        return result;
    };

    const TextureView texture = ViewTexture(drawer);
    uint16_t* const colorPixels = drawer.GetColorPixels();
    uint16_t* const depthPixels = drawer.GetDepthPixels();
    const size_t colorPitch = drawer.GetColorPitch();
    const size_t depthPitch = drawer.GetDepthPitch();
    const SpanReciprocals reciprocals(drawer);

    WalkTriangle<N>(
        drawer, corner(*a), corner(*b), corner(*c),
        [&](const SpanExtent& extent, const Edge<N>& left, const Edge<N>& right) {
            const uint32_t cut = extent.cut;
            const float perPixel = reciprocals.Color(extent.Length());
            SpanRamp ramps[N];
            ramps[0] = MakeRamp(left.value[0], right.value[0], 32768.0f, reciprocals.Depth(extent.Length()), cut);
            for (int i = 1; i < N; ++i)
                ramps[i] = MakeRamp(left.value[i], right.value[i], 65536.0f, perPixel, cut);
            uint32_t z = ramps[0].start, u = ramps[1].start, v = ramps[2].start;
            uint32_t red = ramps[3].start, green = ramps[4].start, blue = ramps[5].start, alpha = ramps[6].start;
            uint16_t* destination = colorPixels + static_cast<size_t>(extent.row) * colorPitch + extent.x;
            uint16_t* depthRow =
                depth ? depthPixels + static_cast<size_t>(extent.row) * depthPitch + extent.x : nullptr;
            for (int32_t i = 0; i < extent.count; ++i) {
                const uint32_t pixelDepth = z >> 15;
                if (!rules.depthTest || pixelDepth < depthRow[i]) {
                    const uint32_t raw =
                        texture
                            .texels[((v >> 16) & texture.heightMask) * texture.pitch + ((u >> 16) & texture.widthMask)];
                    // A clear texel leaves the pixel and its depth.
                    const bool clear = kBlend && kTexelAlpha && (raw >> 12) == 0;
                    if (!clear && (!rules.keyed || raw != texture.key)) {
                        Rgba texel = kTexelAlpha ? DecodeTexelAlpha(raw) : DecodePixel<kRgb555>(raw);
                        if (rules.shaded) {
                            texel.r = Scale(texel.r, Channel8(red));
                            texel.g = Scale(texel.g, Channel8(green));
                            texel.b = Scale(texel.b, Channel8(blue));
                        }
                        // The cover in 32nds: all three channels are mixed in one product.
                        const uint32_t cover = kBlend ? (Scale(texel.a, Channel8(alpha)) + 4u) >> 3 : 32u;
                        const uint16_t pixel = PackPixel<kRgb555>(texel.r, texel.g, texel.b);
                        if (cover == 32u)
                            destination[i] = pixel;
                        else if (cover != 0u)
                            destination[i] = Mix<kRgb555>(pixel, destination[i], cover);
                        // An unseen pixel leaves the depth behind it.
                        if (rules.depthWrite && cover != 0u)
                            depthRow[i] = static_cast<uint16_t>(pixelDepth);
                    }
                }
                z += static_cast<uint32_t>(ramps[0].step);
                u += static_cast<uint32_t>(ramps[1].step);
                v += static_cast<uint32_t>(ramps[2].step);
                red += static_cast<uint32_t>(ramps[3].step);
                green += static_cast<uint32_t>(ramps[4].step);
                blue += static_cast<uint32_t>(ramps[5].step);
                alpha += static_cast<uint32_t>(ramps[6].step);
            }
        });
}

} // namespace blenddrawers
