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

// How a blending triangle's colour is carried: stepped across it, or one colour for the whole
// triangle (its three corners alike), whose channels every pixel takes as they are.
struct BlendColour {
    bool one;
    uint32_t red, green, blue, alpha; // 16.16, where one
};

#if defined(__SSE2__)
// Eight pixels of a blending span at once: the same depths, texels, colours and writes as eight
// steps of the pixel loop, since the values of pixel k are the start values plus k steps (modulo
// 2^32) and no pixel reads what another writes. Channels, products and sums all stay below 2^16,
// so 16-bit lanes hold them exactly. The texture pitch and masks must be below 2^16.
// kShaded: the texels are scaled by the colour; kOneColour: the colour is the triangle's one, not
// stepped.
template <bool kTexelAlpha, bool kBlend, bool kRgb555, bool kShaded, bool kOneColour>
struct BlendBlocks {
    using Shared = SpanBlocks<0>;
    static constexpr int kValues = 7; // depth, u, v, red, green, blue, alpha

    // Whether the blocks step value i: the colour channels only where the draw is shaded, the
    // alpha only where it blends, neither where the triangle has one colour. The others are
    // neither built nor stepped, which keeps the values a block steps in registers.
    static constexpr bool Steps(int i) { return i < 3 || (!kOneColour && (i < 6 ? kShaded : kBlend)); }

    // Scale of eight lanes.
    [[gnu::always_inline]] static __m128i ScaleLanes(__m128i x, __m128i y)
    {
        const __m128i product = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
        return _mm_srli_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), 8);
    }
    // One field of 16-bit pixels.
    template <int kShift, int kBits>
    [[gnu::always_inline]] static __m128i FieldOf(__m128i pixels)
    {
        return _mm_and_si128(_mm_srli_epi16(pixels, kShift), _mm_set1_epi16((1 << kBits) - 1));
    }
    // source x cover + behind x (32 - cover), over 32: one channel of Mix.
    [[gnu::always_inline]] static __m128i MixLanes(__m128i source, __m128i behind, __m128i cover, __m128i uncover)
    {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(source, cover), _mm_mullo_epi16(behind, uncover)), 5);
    }

    // The block's channels in 0..255: red, green, blue and alpha.
    struct Channels {
        __m128i part[4];
    };

    // The pixels of a span of count pixels the blocks draw, or 0: the whole blocks, and the
    // pixels after them in one more block whose lanes past the span store what they read, where
    // the target's row (ending before rowEnd) holds eight pixels from its start.
    [[gnu::always_inline]] static int32_t BlockPixels(const uint16_t* destination, const uint16_t* rowEnd,
                                                      const TextureView& t, int32_t count)
    {
        const int32_t whole = count & ~7;
        const int32_t blocks = rowEnd - destination >= whole + 8 ? count : whole;
        if (t.pitch >= 65536u || t.widthMask >= 65536u || t.heightMask >= 65536u)
            return 0;
        return blocks;
    }

    // Draws the span of count pixels in blocks where it can; returns the pixels done.
    [[gnu::always_inline]] static int32_t Run(const BlendRules& rules, const SpanRamp* ramps, uint16_t* destination,
                                              uint16_t* depthRow, const uint16_t* rowEnd, const TextureView& t,
                                              int32_t count)
    {
        const int32_t blocks = BlockPixels(destination, rowEnd, t, count);
        return blocks == 0 ? 0 : RunNarrow(rules, ramps, destination, depthRow, t, blocks);
    }

    // The channels of one colour, the same in every lane.
    [[gnu::always_inline]] static Channels FixedChannels(const SpanRamp* ramps)
    {
        Channels fixed{};
        for (int k = 0; k < 4; ++k)
            fixed.part[k] = _mm_set1_epi16(short(Channel8(ramps[3 + k].start)));
        return fixed;
    }

    // The lanes of a block that pass the depth test, and the depths it would store.
    [[gnu::always_inline]] static __m128i TestDepth(const BlendRules& rules, const __m128i* z, const uint16_t* depth,
                                                    __m128i pass, __m128i& oldDepth, __m128i& fresh)
    {
        const __m128i depth0 = _mm_srli_epi32(z[0], 15);
        const __m128i depth1 = _mm_srli_epi32(z[1], 15);
        fresh = Shared::Low16(depth0, depth1);
        oldDepth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth));
        if (rules.depthTest) {
            // As the depth blocks test: biased, packed with saturation, compared signed.
            const __m128i bias = _mm_set1_epi32(32768);
            const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(depth0, bias), _mm_sub_epi32(depth1, bias));
            const __m128i flip = _mm_set1_epi16(short(0x8000));
            pass = _mm_and_si128(pass, _mm_cmplt_epi16(packed, _mm_xor_si128(oldDepth, flip)));
        }
        return pass;
    }

    // The lanes of the last block of a span that ends inside it.
    [[gnu::always_inline]] static __m128i BlockLanes(int32_t left)
    {
        return left >= 8 ? _mm_set1_epi16(-1)
                         : _mm_cmpgt_epi16(_mm_set1_epi16(short(left)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    }

    [[gnu::always_inline]] static int32_t RunNarrow(const BlendRules& rules, const SpanRamp* ramps,
                                                    uint16_t* destination, uint16_t* depthRow, const TextureView& t,
                                                    int32_t blocks)
    {
        __m128i lanes[kValues][2] = {};
        __m128i steps[kValues] = {};
        for (int i = 0; i < kValues; ++i) {
            if (!Steps(i))
                continue;
            Shared::Lanes(ramps[i].start, ramps[i].step, 0, lanes[i]);
            steps[i] = _mm_set1_epi32(int(8 * static_cast<uint32_t>(ramps[i].step)));
        }
        Channels fixed{};
        if constexpr (kOneColour)
            fixed = FixedChannels(ramps);
        const __m128i zero = _mm_setzero_si128();
        for (int32_t done = 0; done < blocks; done += 8) {
            __m128i pass = BlockLanes(blocks - done);
            __m128i oldDepth = zero, fresh = zero;
            if (depthRow != nullptr)
                pass = TestDepth(rules, lanes[0], depthRow + done, pass, oldDepth, fresh);
            if (_mm_movemask_epi8(pass) != 0) {
                Channels channels = fixed;
                if constexpr (!kOneColour) {
                    for (int k = 0; k < 4; ++k)
                        if (Steps(3 + k))
                            channels.part[k] = Shared::Channel(lanes[3 + k], 255);
                }
                Draw(rules, Shared::Texels(lanes[1], lanes[2], t), channels, destination + done,
                     depthRow != nullptr ? depthRow + done : nullptr, t, pass, oldDepth, fresh);
            }
            for (int i = 0; i < kValues; ++i) {
                if (!Steps(i))
                    continue;
                lanes[i][0] = _mm_add_epi32(lanes[i][0], steps[i]);
                lanes[i][1] = _mm_add_epi32(lanes[i][1], steps[i]);
            }
        }
        return blocks;
    }

#if defined(__x86_64__)
    // Run with each value's eight lanes in one wide register.
    [[gnu::target("avx2"), gnu::always_inline]] static int32_t RunWide(const BlendRules& rules, const SpanRamp* ramps,
                                                                       uint16_t* destination, uint16_t* depthRow,
                                                                       const uint16_t* rowEnd, const TextureView& t,
                                                                       int32_t count)
    {
        const int32_t blocks = BlockPixels(destination, rowEnd, t, count);
        if (blocks == 0)
            return 0;
        const WideTexels texels(t);
        __m256i lanes[kValues] = {};
        __m256i steps[kValues] = {};
        for (int i = 0; i < kValues; ++i) {
            if (!Steps(i))
                continue;
            lanes[i] = WideLanes(ramps[i].start, ramps[i].step, 0);
            steps[i] = _mm256_set1_epi32(int(8 * static_cast<uint32_t>(ramps[i].step)));
        }
        Channels fixed{};
        if constexpr (kOneColour)
            fixed = FixedChannels(ramps);
        const __m128i zero = _mm_setzero_si128();
        for (int32_t done = 0; done < blocks; done += 8) {
            __m128i pass = BlockLanes(blocks - done);
            __m128i oldDepth = zero, fresh = zero;
            if (depthRow != nullptr) {
                __m128i z[2];
                Split(lanes[0], z);
                pass = TestDepth(rules, z, depthRow + done, pass, oldDepth, fresh);
            }
            if (_mm_movemask_epi8(pass) != 0) {
                Channels channels = fixed;
                if constexpr (!kOneColour) {
                    for (int k = 0; k < 4; ++k) {
                        if (Steps(3 + k)) {
                            __m128i part[2];
                            Split(lanes[3 + k], part);
                            channels.part[k] = Shared::Channel(part, 255);
                        }
                    }
                }
                Draw(rules, texels.Read(WideOffsets(lanes[1], lanes[2], t)), channels, destination + done,
                     depthRow != nullptr ? depthRow + done : nullptr, t, pass, oldDepth, fresh);
            }
            for (int i = 0; i < kValues; ++i)
                if (Steps(i))
                    lanes[i] = _mm256_add_epi32(lanes[i], steps[i]);
        }
        return blocks;
    }
#endif

    [[gnu::always_inline]] static void Draw(const BlendRules& rules, __m128i raw, const Channels& channels,
                                            uint16_t* destination, uint16_t* depth, const TextureView& t, __m128i pass,
                                            __m128i oldDepth, __m128i fresh)
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i drawn = pass;
        // A clear texel, or one of the key, leaves the pixel and its depth.
        if constexpr (kBlend && kTexelAlpha)
            drawn = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_srli_epi16(raw, 12), zero), drawn);
        if (rules.keyed)
            drawn = _mm_andnot_si128(_mm_cmpeq_epi16(raw, _mm_set1_epi16(short(t.key))), drawn);
        if (_mm_movemask_epi8(drawn) == 0)
            return;

        // The texel's channels in 0..255.
        __m128i r, g, b, a;
        if constexpr (kTexelAlpha) {
            const __m128i seventeen = _mm_set1_epi16(17);
            r = _mm_mullo_epi16(FieldOf<8, 4>(raw), seventeen);
            g = _mm_mullo_epi16(FieldOf<4, 4>(raw), seventeen);
            b = _mm_mullo_epi16(FieldOf<0, 4>(raw), seventeen);
            a = _mm_mullo_epi16(_mm_srli_epi16(raw, 12), seventeen);
        } else {
            const __m128i red = FieldOf < kRgb555 ? 10 : 11, 5 > (raw);
            const __m128i green = FieldOf < 5, kRgb555 ? 5 : 6 > (raw);
            const __m128i blue = FieldOf<0, 5>(raw);
            r = _mm_or_si128(_mm_slli_epi16(red, 3), _mm_srli_epi16(red, 2));
            if constexpr (kRgb555)
                g = _mm_or_si128(_mm_slli_epi16(green, 3), _mm_srli_epi16(green, 2));
            else
                g = _mm_or_si128(_mm_slli_epi16(green, 2), _mm_srli_epi16(green, 4));
            b = _mm_or_si128(_mm_slli_epi16(blue, 3), _mm_srli_epi16(blue, 2));
            a = _mm_set1_epi16(255);
        }
        if constexpr (kShaded) {
            r = ScaleLanes(r, channels.part[0]);
            g = ScaleLanes(g, channels.part[1]);
            b = ScaleLanes(b, channels.part[2]);
        }
        // The cover in 32nds; the channels are at most 255, so packing needs no clamp.
        __m128i cover = _mm_set1_epi16(32);
        if constexpr (kBlend)
            cover = _mm_srli_epi16(_mm_add_epi16(ScaleLanes(a, channels.part[3]), _mm_set1_epi16(4)), 3);
        const __m128i uncover = _mm_sub_epi16(_mm_set1_epi16(32), cover);
        // An unseen pixel leaves the pixel and the depth behind it.
        const __m128i written = _mm_andnot_si128(_mm_cmpeq_epi16(cover, zero), drawn);

        auto* target = reinterpret_cast<__m128i*>(destination);
        const __m128i old = _mm_loadu_si128(target);
        constexpr int kRedShift = kRgb555 ? 10 : 11;
        constexpr int kGreenBits = kRgb555 ? 5 : 6;
        const __m128i mixedRed = MixLanes(_mm_srli_epi16(r, 3), FieldOf<kRedShift, 5>(old), cover, uncover);
        const __m128i mixedGreen =
            MixLanes(_mm_srli_epi16(g, 8 - kGreenBits), FieldOf<5, kGreenBits>(old), cover, uncover);
        const __m128i mixedBlue = MixLanes(_mm_srli_epi16(b, 3), FieldOf<0, 5>(old), cover, uncover);
        const __m128i mixed =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi16(mixedRed, kRedShift), _mm_slli_epi16(mixedGreen, 5)), mixedBlue);
        _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(written, mixed), _mm_andnot_si128(written, old)));
        if (rules.depthWrite)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(depth),
                             _mm_or_si128(_mm_and_si128(written, fresh), _mm_andnot_si128(written, oldDepth)));
    }
};
#endif

// A ramp's value after pixels steps, modulo 2^32.
inline uint32_t RampAt(const SpanRamp& ramp, int32_t pixels)
{
    return ramp.start + static_cast<uint32_t>(ramp.step) * static_cast<uint32_t>(pixels);
}

// The blocks of a span, where the processor has them; returns the pixels done.
template <bool kTexelAlpha, bool kBlend, bool kRgb555, bool kOneColour>
[[gnu::always_inline]] inline int32_t RunBlendBlocks(const BlendRules& rules, const SpanRamp* ramps,
                                                     uint16_t* destination, uint16_t* depthRow, const uint16_t* rowEnd,
                                                     const TextureView& t, int32_t count)
{
#if defined(__SSE2__)
    if (rules.shaded)
        return BlendBlocks<kTexelAlpha, kBlend, kRgb555, true, kOneColour>::Run(rules, ramps, destination, depthRow,
                                                                                rowEnd, t, count);
    return BlendBlocks<kTexelAlpha, kBlend, kRgb555, false, kOneColour>::Run(rules, ramps, destination, depthRow,
                                                                             rowEnd, t, count);
#else
    (void)rowEnd;
    return 0;
#endif
}

#if defined(__SSE2__) && defined(__x86_64__)
// RunBlendBlocks with the wide blocks, for drawers compiled whole in the wider encoding, into
// which it is inlined.
template <bool kTexelAlpha, bool kBlend, bool kRgb555, bool kOneColour>
[[gnu::target("avx2")]] inline int32_t RunBlendBlocksWide(const BlendRules& rules, const SpanRamp* ramps,
                                                          uint16_t* destination, uint16_t* depthRow,
                                                          const uint16_t* rowEnd, const TextureView& t, int32_t count)
{
    if (rules.shaded)
        return BlendBlocks<kTexelAlpha, kBlend, kRgb555, true, kOneColour>::RunWide(rules, ramps, destination, depthRow,
                                                                                    rowEnd, t, count);
    return BlendBlocks<kTexelAlpha, kBlend, kRgb555, false, kOneColour>::RunWide(rules, ramps, destination, depthRow,
                                                                                 rowEnd, t, count);
}
#endif

// The edge values of a corner: depth (z x 65535), u and v in texels, then, unless the triangle has
// one colour, its colour's red, green, blue and alpha.
template <int N>
inline Corner<N> MakeBlendCorner(const Vertex& vertex, float width, float height)
{
    Corner<N> result;
    result.x = vertex.x;
    result.y = vertex.y;
    result.value[0] = vertex.z * 65535.0f;
    result.value[1] = vertex.u * width;
    result.value[2] = vertex.v * height;
    if constexpr (N == 7) {
        const uint32_t color = vertex.diffuse;
        result.value[3] = static_cast<float>((color >> 16) & 0xFF);
        result.value[4] = static_cast<float>((color >> 8) & 0xFF);
        result.value[5] = static_cast<float>(color & 0xFF);
        result.value[6] = static_cast<float>(color >> 24);
    }
    return result;
}

// The spans of a blending triangle sorted by y. A triangle of one colour walks only depth and
// texture coordinates: every edge and span of the full walk would carry that colour unchanged
// (its steps are zero, the heights leave the edges' reciprocals finite), so its pixels take it
// as it is.
template <bool kTexelAlpha, bool kBlend, bool kRgb555, bool kBlocks, bool kWide, bool kOneColour>
void DrawBlendedSpans(TriangleDrawer& drawer, const Vertex& a, const Vertex& b, const Vertex& c,
                      const BlendRules& rules, const BlendColour& colour)
{
    constexpr int N = kOneColour ? 3 : 7;
    const bool depth = rules.depthTest || rules.depthWrite;
    const float width = static_cast<float>(drawer.GetTextureWidth());
    const float height = static_cast<float>(drawer.GetTextureHeight());
    const TextureView texture = ViewTexture(drawer);
    uint16_t* const colorPixels = drawer.GetColorPixels();
    uint16_t* const depthPixels = drawer.GetDepthPixels();
    const size_t colorPitch = drawer.GetColorPitch();
    const size_t depthPitch = drawer.GetDepthPitch();
    const size_t rowWidth = drawer.GetWidth();
    const SpanReciprocals reciprocals(drawer);

    WalkTriangle<N>(
        drawer, MakeBlendCorner<N>(a, width, height), MakeBlendCorner<N>(b, width, height),
        MakeBlendCorner<N>(c, width, height), [&](const SpanExtent& extent, const Edge<N>& left, const Edge<N>& right) {
            const uint32_t cut = extent.cut;
            const float perPixel = reciprocals.Color(extent.Length());
            SpanRamp ramps[7];
            ramps[0] = MakeRamp(left.value[0], right.value[0], 32768.0f, reciprocals.Depth(extent.Length()), cut);
            for (int i = 1; i < N; ++i)
                ramps[i] = MakeRamp(left.value[i], right.value[i], 65536.0f, perPixel, cut);
            if constexpr (kOneColour) {
                ramps[3].start = colour.red;
                ramps[4].start = colour.green;
                ramps[5].start = colour.blue;
                ramps[6].start = colour.alpha;
            }
            uint16_t* const colorRow = colorPixels + static_cast<size_t>(extent.row) * colorPitch;
            uint16_t* destination = colorRow + extent.x;
            uint16_t* depthRow =
                depth ? depthPixels + static_cast<size_t>(extent.row) * depthPitch + extent.x : nullptr;
            int32_t i = 0;
            if constexpr (kBlocks) {
#if defined(__SSE2__) && defined(__x86_64__)
                if constexpr (kWide)
                    i = RunBlendBlocksWide<kTexelAlpha, kBlend, kRgb555, kOneColour>(
                        rules, ramps, destination, depthRow, colorRow + rowWidth, texture, extent.count);
                else
#endif
                    i = RunBlendBlocks<kTexelAlpha, kBlend, kRgb555, kOneColour>(
                        rules, ramps, destination, depthRow, colorRow + rowWidth, texture, extent.count);
            }
            // The pixels after the blocks, their values advanced past them.
            uint32_t z = RampAt(ramps[0], i), u = RampAt(ramps[1], i), v = RampAt(ramps[2], i);
            uint32_t red = RampAt(ramps[3], i), green = RampAt(ramps[4], i), blue = RampAt(ramps[5], i);
            uint32_t alpha = RampAt(ramps[6], i);
            for (; i < extent.count; ++i) {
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

// Whether a sorted triangle's colour is the same at its three corners and its walk keeps it so:
// every side with height has one of at least 2^-64, so that no edge's reciprocal overflows.
inline BlendColour ColourOf(const Vertex& top, const Vertex& middle, const Vertex& bottom)
{
    BlendColour colour{};
    const uint32_t value = top.diffuse;
    constexpr float kLeastHeight = 0x1p-64f;
    const float upper = middle.y - top.y;
    const float lower = bottom.y - middle.y;
    colour.one = middle.diffuse == value && bottom.diffuse == value && (upper == 0.0f || upper >= kLeastHeight) &&
                 (lower == 0.0f || lower >= kLeastHeight);
    colour.red = ((value >> 16) & 0xFFu) << 16;
    colour.green = ((value >> 8) & 0xFFu) << 16;
    colour.blue = (value & 0xFFu) << 16;
    colour.alpha = (value >> 24) << 16;
    return colour;
}

// kBlend false: the decoded texel is written whole (an alpha texture drawn with blending off).
// kBlocks false: the pixel loop alone, which draws the same pixels. kWide: the wide blocks, for
// the body compiled in the wider encoding.
template <bool kTexelAlpha, bool kBlend, bool kRgb555, bool kBlocks = true, bool kWide = false>
void DrawBlendedTriangle(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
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
    // The pixel loop alone keeps the stepped colour: it is what the one-colour walk must match.
    const BlendColour colour = ColourOf(*a, *b, *c);
    if (kBlocks && colour.one)
        DrawBlendedSpans<kTexelAlpha, kBlend, kRgb555, kBlocks, kWide, true>(drawer, *a, *b, *c, rules, colour);
    else
        DrawBlendedSpans<kTexelAlpha, kBlend, kRgb555, kBlocks, kWide, false>(drawer, *a, *b, *c, rules, colour);
}

} // namespace blenddrawers
