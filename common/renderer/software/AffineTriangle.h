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
    const size_t rowWidth = drawer.GetWidth();
    const SpanReciprocals reciprocals(drawer);

    WalkTriangle<N>(
        drawer, top, middle, bottom, [&](const SpanExtent& extent, const Edge<N>& left, const Edge<N>& right) {
            const uint32_t cut = extent.cut;
            const float perPixel = reciprocals.Color(extent.Length());
            SpanStateValues span;
            uint16_t* const colorRow = colorPixels + static_cast<size_t>(extent.row) * colorPitch;
            span.destination = colorRow + extent.x;
            span.rowEnd = colorRow + rowWidth;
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

// The pixels of a flat span: count pixels of one colour, depth tested and stored as the rules
// say, stepped as the pixel loop steps them. kColour false stores the depths alone. room: the
// pixels of the row from destination on; where it holds the span's last block whole, that block
// reads and stores back the pixels past the span rather than leave them to the pixel loop.
template <unsigned kRules, bool kColour>
inline void FillFlatSpan(uint16_t* destination, uint16_t* depth, uint32_t z, uint32_t dz, int32_t count,
                         uint16_t colour, size_t room)
{
    constexpr bool kDepth = (kRules & (kRuleZTest | kRuleZWrite)) != 0;
    int32_t done = 0;
#if defined(__SSE2__)
    if constexpr (kDepth) {
        // Eight pixels at a time: the depth lanes and test of the textured blocks, then one colour.
        using Blocks = SpanBlocks<kRules>;
        const int32_t blocks = room >= static_cast<size_t>((count + 7) & ~7) ? count : (count & ~7);
        if (blocks > 0) {
            __m128i lanes[2];
            Blocks::Lanes(z, static_cast<int32_t>(dz), 0, lanes);
            const __m128i step = _mm_set1_epi32(int(8 * dz));
            const __m128i fill = _mm_set1_epi16(short(colour));
            for (; done < blocks; done += 8) {
                // The last block of a span that ends inside it draws only the span's lanes.
                const __m128i drawn = blocks - done >= 8 ? _mm_set1_epi16(-1)
                                                         : _mm_cmpgt_epi16(_mm_set1_epi16(short(blocks - done)),
                                                                           _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
                const typename Blocks::Depths depths = Blocks::TestDepth(depth + done, lanes, drawn);
                const __m128i pass = depths.pass;
                if constexpr (kColour) {
                    auto* target = reinterpret_cast<__m128i*>(destination + done);
                    _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(pass, fill),
                                                          _mm_andnot_si128(pass, _mm_loadu_si128(target))));
                }
                if constexpr ((kRules & kRuleZWrite) != 0)
                    _mm_storeu_si128(
                        reinterpret_cast<__m128i*>(depth + done),
                        _mm_or_si128(_mm_and_si128(pass, depths.fresh), _mm_andnot_si128(pass, depths.old)));
                Blocks::Add(lanes, step);
            }
            done = blocks;
            z += dz * static_cast<uint32_t>(done);
        }
    }
#endif
    (void)room;
    for (int32_t i = done; i < count; ++i) {
        const uint32_t pixelDepth = z >> 15;
        bool pass = true;
        if constexpr ((kRules & kRuleZTest) != 0)
            pass = pixelDepth < depth[i];
        if (pass) {
            if constexpr ((kRules & kRuleZWrite) != 0)
                depth[i] = static_cast<uint16_t>(pixelDepth);
            if constexpr (kColour)
                destination[i] = colour;
        }
        if constexpr (kDepth)
            z += dz;
    }
}

// A triangle over a texture of one texel (the untextured draws' colour): every pixel samples that
// texel, so u and v are not stepped, and the key test is the whole triangle's. The same pixels as
// DrawAffineTriangle over that texture, for the rules without shading or stipple.
template <unsigned kRules>
void DrawFlatTriangle(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    static_assert((kRules & (kRulesShaded | kRuleStipple)) == 0, "flat triangles are neither shaded nor stippled");
    constexpr bool kDepth = (kRules & (kRuleZTest | kRuleZWrite)) != 0;
    constexpr bool kKeyed = (kRules & (kRuleKeyed | kRuleKeyKeepsDepth)) != 0;

    if (!IsDrawable(a, b, c) || drawer.GetColorPixels() == nullptr || drawer.GetTexels() == nullptr)
        return;
    if (kDepth && drawer.GetDepthPixels() == nullptr)
        return;
    const uint16_t texel = drawer.GetTexels()[0];
    const bool colour = !kKeyed || texel != TriangleDrawer::GetKeyValue();
    // A keyed-out texel that leaves the depth too, or nothing to store: no pixel changes.
    if (!colour && ((kRules & kRuleKeyKeepsDepth) != 0 || (kRules & kRuleZWrite) == 0))
        return;

    SortByY(a, b, c);
    if (!CrossesTargetRows(drawer, *a, *c) || IsTooNarrowForSpans(*a, *b, *c))
        return;
    const auto corner = [](const Vertex& vertex) {
        Corner<1> result;
        result.x = vertex.x;
        result.y = vertex.y;
        result.value[0] = vertex.z * 65535.0f;
        return result;
    };
    uint16_t* const colorPixels = drawer.GetColorPixels();
    uint16_t* const depthPixels = drawer.GetDepthPixels();
    const size_t colorPitch = drawer.GetColorPitch();
    const size_t depthPitch = drawer.GetDepthPitch();
    const size_t rowWidth = drawer.GetWidth();
    const SpanReciprocals reciprocals(drawer);

    WalkTriangle<1>(
        drawer, corner(*a), corner(*b), corner(*c),
        [&](const SpanExtent& extent, const Edge<1>& left, const Edge<1>& right) {
            uint16_t* const destination = colorPixels + static_cast<size_t>(extent.row) * colorPitch + extent.x;
            uint16_t* depth = nullptr;
            SpanRamp z;
            if constexpr (kDepth) {
                depth = depthPixels + static_cast<size_t>(extent.row) * depthPitch + extent.x;
                z = MakeRamp(left.value[0], right.value[0], 32768.0f, reciprocals.Depth(extent.Length()), extent.cut);
            }
            const size_t room = rowWidth - static_cast<size_t>(extent.x);
            if (colour)
                FillFlatSpan<kRules, true>(destination, depth, z.start, static_cast<uint32_t>(z.step), extent.count,
                                           texel, room);
            else
                FillFlatSpan<kRules, false>(destination, depth, z.start, static_cast<uint32_t>(z.step), extent.count,
                                            texel, room);
        });
}

// DrawAffineTriangle, whole in the wider encoding where the processor has it, else with the
// baseline blocks.
template <unsigned kRules, Channels kChannels>
void DrawAffineChosen(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
#if defined(__SSE2__) && defined(__x86_64__)
    DrawChosen<DrawAffineTriangle<kRules, kChannels, RunSpanWide<kRules>>,
               DrawAffineTriangle<kRules, kChannels, RunSpan<kRules, false>>>(drawer, a, b, c);
#else
    DrawChosen<DrawAffineTriangle<kRules, kChannels, RunSpanHere<kRules>>,
               DrawAffineTriangle<kRules, kChannels, RunSpan<kRules, false>>>(drawer, a, b, c);
#endif
}

// DrawAffineTriangle, or DrawFlatTriangle where the texture is a single texel.
template <unsigned kRules>
void DrawAffineOrFlat(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
    if (drawer.GetTextureWidthMask() == 0 && drawer.GetTextureHeightMask() == 0)
        DrawChosen<DrawFlatTriangle<kRules>, DrawFlatTriangle<kRules>>(drawer, a, b, c);
    else
        DrawAffineChosen<kRules, Channels::kNone>(drawer, a, b, c);
}

} // namespace raster
