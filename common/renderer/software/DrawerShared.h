// What the drawer families share: rounding, span state, the per-pixel rules and the edge walk.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/renderer/Vertex.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "platform/ProcessorFeatures.h"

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
        if (!(p->x >= -kMaxCoordinate && p->x <= kMaxCoordinate && p->y >= -kMaxCoordinate && p->y <= kMaxCoordinate))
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
    // One past the last pixel of the target's row, or null: the block loop may read the pixels
    // up to it past the span's end and store them back unchanged.
    const uint16_t* rowEnd = nullptr;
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
        return static_cast<uint16_t>(((((texel >> 11) & 31) * r) >> 5) << 11 | ((((texel >> 5) & 63) * g) >> 6) << 5 |
                                     (((texel & 31) * b) >> 5));
    } else if constexpr ((kRules & kRuleGouraud555) != 0) {
        const uint32_t r = ChannelPart(red, 31), g = ChannelPart(green, 31), b = ChannelPart(blue, 31);
        return static_cast<uint16_t>(((((texel >> 10) & 31) * r) >> 5) << 10 | ((((texel >> 5) & 31) * g) >> 5) << 5 |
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

// The pixel loop: fills count pixels and leaves every value it uses advanced past them, so that
// consecutive calls continue one span.
template <unsigned kRules>
inline void RunPixels(SpanStateValues& s, const TextureView& t, int32_t count)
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

#if defined(__SSE2__)
#if defined(__x86_64__)
// start + (offset + k) x step in lane k, modulo 2^32 as the pixel loop adds the steps.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WideLanes(uint32_t start, int32_t step, uint32_t offset)
{
    const uint32_t step32 = static_cast<uint32_t>(step);
    return _mm256_add_epi32(
        _mm256_set1_epi32(int(start + step32 * offset)),
        _mm256_mullo_epi32(_mm256_set1_epi32(int(step32)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

// Lanes 0-3 and 4-7 of a wide register.
[[gnu::target("avx2"), gnu::always_inline]] inline void Split(__m256i wide, __m128i* lanes)
{
    lanes[0] = _mm256_castsi256_si128(wide);
    lanes[1] = _mm256_extracti128_si256(wide, 1);
}

// Texel offsets of eight lanes: row x pitch + column, the product exact in 32 bits as the row and
// pitch are below 2^16.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WideOffsets(__m256i u, __m256i v, const TextureView& t)
{
    const __m256i row = _mm256_and_si256(_mm256_srli_epi32(v, 16), _mm256_set1_epi32(int(t.heightMask)));
    const __m256i column = _mm256_and_si256(_mm256_srli_epi32(u, 16), _mm256_set1_epi32(int(t.widthMask)));
    return _mm256_add_epi32(_mm256_mullo_epi32(row, _mm256_set1_epi32(int(t.pitch))), column);
}

// The texels at eight offsets, read one by one: on the processors the game is measured on, eight
// loads into the lanes take less time than one gather.
class WideTexels {
public:
    explicit WideTexels(const TextureView& t) : mTexels(t.texels) {}
    [[gnu::target("avx2"), gnu::always_inline]] __m128i Read(__m256i offsets) const
    {
        alignas(32) uint32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), offsets);
        __m128i texels = _mm_cvtsi32_si128(mTexels[at[0]]);
        texels = _mm_insert_epi16(texels, mTexels[at[1]], 1);
        texels = _mm_insert_epi16(texels, mTexels[at[2]], 2);
        texels = _mm_insert_epi16(texels, mTexels[at[3]], 3);
        texels = _mm_insert_epi16(texels, mTexels[at[4]], 4);
        texels = _mm_insert_epi16(texels, mTexels[at[5]], 5);
        texels = _mm_insert_epi16(texels, mTexels[at[6]], 6);
        return _mm_insert_epi16(texels, mTexels[at[7]], 7);
    }

private:
    const uint16_t* mTexels;
};
#endif

// Eight pixels of a span at once: the same depths, texels, shades and writes as eight steps of
// the pixel loop, since the values of pixel k are the start values plus k steps (modulo 2^32)
// and no pixel reads what another writes. The texture pitch must be below 2^16.
// The pixels after the last whole block go to one more block whose lanes past the span store
// what they read, where the target's row holds eight pixels from the block's start; else to
// the pixel loop.
template <unsigned kRules>
struct SpanBlocks {
    static constexpr bool kDepth = (kRules & (kRuleZTest | kRuleZWrite)) != 0;
    static constexpr bool kKeepsDepth = (kRules & kRuleKeyKeepsDepth) != 0;
    static constexpr bool kShaded = (kRules & kRulesShaded) != 0;
    static constexpr bool kThreeChannels = (kRules & (kRuleGouraud565 | kRuleGouraud555)) != 0;
    static constexpr bool kUsable = kDepth || !kKeepsDepth;

    // Lanes 0-3 and 4-7 of each 32-bit value but the depth.
    struct Values {
        __m128i u[2], v[2], red[2], green[2], blue[2];
    };
    // The steps of eight pixels.
    struct Steps {
        __m128i u, v, z, red, green, blue;
    };
    // The depths of a block: what the target holds, what the block would store, and the lanes
    // that pass the test.
    struct Depths {
        __m128i old, fresh, pass;
    };

    [[gnu::always_inline]] static void Lanes(uint32_t start, int32_t step, uint32_t offset, __m128i* lanes)
    {
        const uint32_t step32 = static_cast<uint32_t>(step);
        start += step32 * offset;
        lanes[0] = _mm_setr_epi32(int(start), int(start + step32), int(start + 2 * step32), int(start + 3 * step32));
        lanes[1] = _mm_add_epi32(lanes[0], _mm_set1_epi32(int(4 * step32)));
    }
    // The values of pixels offset to offset + 7 of the span.
    [[gnu::always_inline]] static Values At(const SpanStateValues& s, uint32_t offset)
    {
        Values values;
        Lanes(s.u, s.du, offset, values.u);
        Lanes(s.v, s.dv, offset, values.v);
        if constexpr (kShaded)
            Lanes(s.red, s.redStep, offset, values.red);
        if constexpr (kThreeChannels) {
            Lanes(s.green, s.greenStep, offset, values.green);
            Lanes(s.blue, s.blueStep, offset, values.blue);
        }
        return values;
    }
    [[gnu::always_inline]] static void Add(__m128i* lanes, __m128i step)
    {
        lanes[0] = _mm_add_epi32(lanes[0], step);
        lanes[1] = _mm_add_epi32(lanes[1], step);
    }
    [[gnu::always_inline]] static void Advance(Values& values, const Steps& steps)
    {
        Add(values.u, steps.u);
        Add(values.v, steps.v);
        if constexpr (kShaded)
            Add(values.red, steps.red);
        if constexpr (kThreeChannels) {
            Add(values.green, steps.green);
            Add(values.blue, steps.blue);
        }
    }
    // The low 16 bits of each 32-bit lane, packed, exactly as a cast to uint16_t keeps them.
    [[gnu::always_inline]] static __m128i Low16(__m128i low, __m128i high)
    {
        low = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16);
        high = _mm_srai_epi32(_mm_slli_epi32(high, 16), 16);
        return _mm_packs_epi32(low, high);
    }
    // ChannelPart of eight 16.16 lanes: the arithmetic shift leaves values that pack unsaturated.
    [[gnu::always_inline]] static __m128i Channel(const __m128i* lanes, int16_t top)
    {
        const __m128i part = _mm_packs_epi32(_mm_srai_epi32(lanes[0], 16), _mm_srai_epi32(lanes[1], 16));
        return _mm_min_epi16(_mm_max_epi16(part, _mm_setzero_si128()), _mm_set1_epi16(top));
    }
    // One colour field of the texels scaled by its channel: ((field x part) >> bits) in place.
    // The products stay below 2^12, so 16-bit lanes hold them.
    template <int kShift, int kBits>
    [[gnu::always_inline]] static __m128i Field(__m128i texels, __m128i part)
    {
        const __m128i field = _mm_and_si128(_mm_srli_epi16(texels, kShift), _mm_set1_epi16((1 << kBits) - 1));
        return _mm_slli_epi16(_mm_srli_epi16(_mm_mullo_epi16(field, part), kBits), kShift);
    }
    // Texel offsets of the lanes: row x pitch + column, as 32-bit products of 16-bit values.
    [[gnu::always_inline]] static __m128i Offsets(__m128i u, __m128i v, const TextureView& t)
    {
        const __m128i row = _mm_and_si128(_mm_srli_epi32(v, 16), _mm_set1_epi32(int(t.heightMask)));
        const __m128i column = _mm_and_si128(_mm_srli_epi32(u, 16), _mm_set1_epi32(int(t.widthMask)));
        const __m128i pitch = _mm_set1_epi32(int(t.pitch));
        const __m128i low = _mm_mullo_epi16(row, pitch);
        const __m128i high = _mm_mulhi_epu16(row, pitch);
        return _mm_add_epi32(_mm_or_si128(low, _mm_slli_epi32(high, 16)), column);
    }
    // The lanes a block draws: those of mask whose stipple parity is odd when stippled.
    [[gnu::always_inline]] static __m128i Drawn(__m128i mask, uint32_t parity)
    {
        if constexpr ((kRules & kRuleStipple) != 0) {
            return _mm_and_si128(mask,
                                 (parity & 1u) != 0 ? _mm_set1_epi32(0x0000FFFF) : _mm_set1_epi32(int(0xFFFF0000u)));
        } else {
            (void)parity;
            return mask;
        }
    }

    // The depth test of the lanes of mask, before any texel is read.
    [[gnu::always_inline]] static Depths TestDepth(const uint16_t* depth, const __m128i* z, __m128i mask)
    {
        Depths depths{_mm_setzero_si128(), _mm_setzero_si128(), mask};
        if constexpr (kDepth) {
            depths.old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth));
            const __m128i depth0 = _mm_srli_epi32(z[0], 15);
            const __m128i depth1 = _mm_srli_epi32(z[1], 15);
            if constexpr ((kRules & kRuleZTest) != 0) {
                // The depths (below 2^17) less 2^15 pack with signed saturation to the depths held
                // in 16 bits, less 2^15: one above 65535 becomes 65535, which passes no test, as
                // the target holds no more. The signed comparison of the shifted values is the
                // unsigned one of the depths. Only lanes that pass store the packed depth, and
                // theirs are below the target's, so exact.
                const __m128i bias = _mm_set1_epi32(32768);
                const __m128i fresh = _mm_packs_epi32(_mm_sub_epi32(depth0, bias), _mm_sub_epi32(depth1, bias));
                const __m128i flip = _mm_set1_epi16(short(0x8000));
                depths.fresh = _mm_xor_si128(fresh, flip);
                depths.pass = _mm_and_si128(mask, _mm_cmplt_epi16(fresh, _mm_xor_si128(depths.old, flip)));
            } else {
                depths.fresh = Low16(depth0, depth1);
            }
        }
        return depths;
    }
    [[gnu::always_inline]] static bool AnyPass(const Depths& depths) { return _mm_movemask_epi8(depths.pass) != 0; }

    // The texels of the eight lanes of u and v.
    [[gnu::always_inline]] static __m128i Texels(const __m128i* u, const __m128i* v, const TextureView& t)
    {
        alignas(16) uint32_t offsets[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(offsets), Offsets(u[0], v[0], t));
        _mm_store_si128(reinterpret_cast<__m128i*>(offsets + 4), Offsets(u[1], v[1], t));
        __m128i texels = _mm_cvtsi32_si128(t.texels[offsets[0]]);
        texels = _mm_insert_epi16(texels, t.texels[offsets[1]], 1);
        texels = _mm_insert_epi16(texels, t.texels[offsets[2]], 2);
        texels = _mm_insert_epi16(texels, t.texels[offsets[3]], 3);
        texels = _mm_insert_epi16(texels, t.texels[offsets[4]], 4);
        texels = _mm_insert_epi16(texels, t.texels[offsets[5]], 5);
        texels = _mm_insert_epi16(texels, t.texels[offsets[6]], 6);
        return _mm_insert_epi16(texels, t.texels[offsets[7]], 7);
    }

    // Draws the lanes that passed in one block.
    [[gnu::always_inline]] static void Draw(uint16_t* destination, uint16_t* depth, const Values& values,
                                            const TextureView& t, const Depths& depths)
    {
        Store(destination, depth, Texels(values.u, values.v, t), values, t, depths);
    }
    // Stores the lanes that passed in one block, the texels read.
    [[gnu::always_inline]] static void Store(uint16_t* destination, uint16_t* depth, __m128i texels,
                                             const Values& values, const TextureView& t, const Depths& depths)
    {
        const __m128i pass = depths.pass;
        __m128i colour = pass;
        if constexpr ((kRules & kRuleKeyed) != 0 || kKeepsDepth)
            colour = _mm_andnot_si128(_mm_cmpeq_epi16(texels, _mm_set1_epi16(short(t.key))), pass);
        __m128i shaded = texels;
        if constexpr ((kRules & kRuleGouraud565) != 0) {
            shaded = _mm_or_si128(_mm_or_si128(Field<11, 5>(texels, Channel(values.red, 31)),
                                               Field<5, 6>(texels, Channel(values.green, 63))),
                                  Field<0, 5>(texels, Channel(values.blue, 31)));
        } else if constexpr ((kRules & kRuleGouraud555) != 0) {
            shaded = _mm_or_si128(_mm_or_si128(Field<10, 5>(texels, Channel(values.red, 31)),
                                               Field<5, 5>(texels, Channel(values.green, 31))),
                                  Field<0, 5>(texels, Channel(values.blue, 31)));
        } else if constexpr ((kRules & kRuleIntensity) != 0) {
            shaded = _mm_mullo_epi16(texels, Channel(values.red, 31));
        }
        auto* target = reinterpret_cast<__m128i*>(destination);
        const __m128i oldColour = _mm_loadu_si128(target);
        _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(colour, shaded), _mm_andnot_si128(colour, oldColour)));
        if constexpr ((kRules & kRuleZWrite) != 0 || kKeepsDepth) {
            const __m128i write = kKeepsDepth ? colour : pass;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(depth),
                             _mm_or_si128(_mm_and_si128(write, depths.fresh), _mm_andnot_si128(write, depths.old)));
        }
    }

    // Draws the span in blocks where it can; returns the pixels done, with every value of s
    // advanced past them. Hidden blocks read no texel, and the lanes of a span are
    // built only once a pixel of it passes the depth test.
    [[gnu::always_inline]] static int32_t RunBlocks(SpanStateValues& s, const TextureView& view, int32_t count)
    {
        // The pixels the blocks cover: the whole blocks, and the rest where the row has room.
        const int32_t whole = count & ~7;
        const int32_t blocks = s.rowEnd != nullptr && s.rowEnd - s.destination >= whole + 8 ? count : whole;
        if (blocks == 0 || view.pitch >= 65536u || view.widthMask >= 65536u || view.heightMask >= 65536u)
            return 0;
        // Local copies: the stores of the blocks may alias anything reached through a reference.
        const TextureView t = view;
        uint16_t* const destination = s.destination;
        uint16_t* const depthRow = s.depth;
        if (blocks < 8) {
            // A span shorter than a block: one part block, without the steps of the loop.
            const __m128i lanes =
                _mm_and_si128(Drawn(_mm_set1_epi16(-1), s.pixelParity),
                              _mm_cmpgt_epi16(_mm_set1_epi16(short(blocks)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
            __m128i z[2] = {};
            if constexpr (kDepth)
                Lanes(s.z, s.dz, 0, z);
            const Depths depths = TestDepth(depthRow, z, lanes);
            if (AnyPass(depths))
                Draw(destination, depthRow, At(s, 0), t, depths);
            Skip(s, blocks);
            return blocks;
        }
        Steps steps;
        steps.u = _mm_set1_epi32(int(8 * static_cast<uint32_t>(s.du)));
        steps.v = _mm_set1_epi32(int(8 * static_cast<uint32_t>(s.dv)));
        steps.z = _mm_set1_epi32(int(8 * static_cast<uint32_t>(s.dz)));
        steps.red = _mm_set1_epi32(int(8 * static_cast<uint32_t>(s.redStep)));
        steps.green = _mm_set1_epi32(int(8 * static_cast<uint32_t>(s.greenStep)));
        steps.blue = _mm_set1_epi32(int(8 * static_cast<uint32_t>(s.blueStep)));
        const __m128i mask = Drawn(_mm_set1_epi16(-1), s.pixelParity);
        __m128i z[2] = {};
        if constexpr (kDepth)
            Lanes(s.z, s.dz, 0, z);
        Values values;
        bool built = false;
        int32_t done = 0;
        for (; done < blocks; done += 8) {
            uint16_t* depth = kDepth ? depthRow + done : nullptr;
            // The last block of a span that ends inside it draws only the span's lanes.
            const __m128i lanes = blocks - done >= 8
                                      ? mask
                                      : _mm_and_si128(mask, _mm_cmpgt_epi16(_mm_set1_epi16(short(blocks - done)),
                                                                            _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
            const Depths depths = TestDepth(depth, z, lanes);
            if (AnyPass(depths)) {
                if (!built) {
                    values = At(s, static_cast<uint32_t>(done));
                    built = true;
                }
                Draw(destination + done, depth, values, t, depths);
            }
            if constexpr (kDepth)
                Add(z, steps.z);
            if (built)
                Advance(values, steps);
        }
        Skip(s, blocks);
        return blocks;
    }
    // Advances every value of s past done pixels.
    [[gnu::always_inline]] static void Skip(SpanStateValues& s, int32_t done)
    {
        const uint32_t pixels = static_cast<uint32_t>(done);
        s.destination += done;
        s.u += static_cast<uint32_t>(s.du) * pixels;
        s.v += static_cast<uint32_t>(s.dv) * pixels;
        if constexpr (kDepth) {
            s.depth += done;
            s.z += static_cast<uint32_t>(s.dz) * pixels;
        }
        if constexpr (kShaded)
            s.red += static_cast<uint32_t>(s.redStep) * pixels;
        if constexpr (kThreeChannels) {
            s.green += static_cast<uint32_t>(s.greenStep) * pixels;
            s.blue += static_cast<uint32_t>(s.blueStep) * pixels;
        }
        // Whole blocks leave the stipple parity as it was; a part block of an odd count flips it.
        if constexpr ((kRules & kRuleStipple) != 0)
            s.pixelParity ^= pixels & 1u;
    }
    static int32_t Run(SpanStateValues& s, const TextureView& view, int32_t count) { return RunBlocks(s, view, count); }
#if defined(__x86_64__)
    // The same blocks in the three-operand encoding, for processors that have it: fewer copies
    // between registers.
    [[gnu::target("avx2")]] static int32_t RunAvx2(SpanStateValues& s, const TextureView& view, int32_t count)
    {
        return RunBlocks(s, view, count);
    }

    // The blocks with each value's eight lanes in one wide register: the same values, texels and
    // stores as RunBlocks.
    struct WideValues {
        __m256i u, v, red, green, blue;
    };
    [[gnu::target("avx2"), gnu::always_inline]] static WideValues WideAt(const SpanStateValues& s, uint32_t offset)
    {
        WideValues values;
        values.u = WideLanes(s.u, s.du, offset);
        values.v = WideLanes(s.v, s.dv, offset);
        if constexpr (kShaded)
            values.red = WideLanes(s.red, s.redStep, offset);
        if constexpr (kThreeChannels) {
            values.green = WideLanes(s.green, s.greenStep, offset);
            values.blue = WideLanes(s.blue, s.blueStep, offset);
        }
        return values;
    }
    [[gnu::target("avx2"), gnu::always_inline]] static Values Narrow(const WideValues& wide)
    {
        Values values;
        Split(wide.red, values.red);
        Split(wide.green, values.green);
        Split(wide.blue, values.blue);
        return values;
    }
    [[gnu::target("avx2"), gnu::always_inline]] static int32_t RunBlocksWide(SpanStateValues& s,
                                                                             const TextureView& view, int32_t count)
    {
        const int32_t whole = count & ~7;
        const int32_t blocks = s.rowEnd != nullptr && s.rowEnd - s.destination >= whole + 8 ? count : whole;
        if (blocks == 0 || view.pitch >= 65536u || view.widthMask >= 65536u || view.heightMask >= 65536u)
            return 0;
        const TextureView t = view;
        const WideTexels texels(t);
        uint16_t* const destination = s.destination;
        uint16_t* const depthRow = s.depth;
        const __m128i mask = Drawn(_mm_set1_epi16(-1), s.pixelParity);
        __m256i z = _mm256_setzero_si256();
        if constexpr (kDepth)
            z = WideLanes(s.z, s.dz, 0);
        const __m256i stepU = _mm256_set1_epi32(int(8 * static_cast<uint32_t>(s.du)));
        const __m256i stepV = _mm256_set1_epi32(int(8 * static_cast<uint32_t>(s.dv)));
        const __m256i stepZ = _mm256_set1_epi32(int(8 * static_cast<uint32_t>(s.dz)));
        const __m256i stepRed = _mm256_set1_epi32(int(8 * static_cast<uint32_t>(s.redStep)));
        const __m256i stepGreen = _mm256_set1_epi32(int(8 * static_cast<uint32_t>(s.greenStep)));
        const __m256i stepBlue = _mm256_set1_epi32(int(8 * static_cast<uint32_t>(s.blueStep)));
        // Built at once, not at the first block with a pixel that passes the depth test: the spans
        // drawn this way mostly pass, and the test of a built flag costs more than it saves.
        WideValues values = WideAt(s, 0);
        for (int32_t done = 0; done < blocks; done += 8) {
            uint16_t* depth = kDepth ? depthRow + done : nullptr;
            // All the lanes of a whole block, the span's of the last, without a branch on the span's
            // length, which is hard to predict.
            const __m128i lanes = _mm_and_si128(mask, _mm_cmpgt_epi16(_mm_set1_epi16(short(std::min(blocks - done, 8))),
                                                                      _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
            __m128i zLanes[2];
            Split(z, zLanes);
            const Depths depths = TestDepth(depth, zLanes, lanes);
            if (AnyPass(depths)) {
                const __m128i read = texels.Read(WideOffsets(values.u, values.v, t));
                Store(destination + done, depth, read, Narrow(values), t, depths);
            }
            if constexpr (kDepth)
                z = _mm256_add_epi32(z, stepZ);
            values.u = _mm256_add_epi32(values.u, stepU);
            values.v = _mm256_add_epi32(values.v, stepV);
            if constexpr (kShaded)
                values.red = _mm256_add_epi32(values.red, stepRed);
            if constexpr (kThreeChannels) {
                values.green = _mm256_add_epi32(values.green, stepGreen);
                values.blue = _mm256_add_epi32(values.blue, stepBlue);
            }
        }
        Skip(s, blocks);
        return blocks;
    }
#endif
};

#endif

// Fills count pixels like RunPixels, eight at a time where the processor allows; kWide false
// keeps to the baseline encoding of the blocks.
template <unsigned kRules, bool kWide = true>
inline void RunSpan(SpanStateValues& s, const TextureView& t, int32_t count)
{
    int32_t done = 0;
#if defined(__SSE2__)
    if constexpr (SpanBlocks<kRules>::kUsable) {
#if defined(__x86_64__)
        if (kWide && platform::HasAvx2())
            done = SpanBlocks<kRules>::RunAvx2(s, t, count);
        else
#endif
            done = SpanBlocks<kRules>::Run(s, t, count);
    }
#endif
    RunPixels<kRules>(s, t, count - done);
}

// Fills count pixels like RunSpan, the blocks inlined into the caller and in its encoding: for
// drawers that choose the encoding once a triangle, whose span values then stay in registers.
template <unsigned kRules>
[[gnu::always_inline]] inline void RunSpanHere(SpanStateValues& s, const TextureView& t, int32_t count)
{
    int32_t done = 0;
#if defined(__SSE2__)
    if constexpr (SpanBlocks<kRules>::kUsable)
        done = SpanBlocks<kRules>::RunBlocks(s, t, count);
#endif
    RunPixels<kRules>(s, t, count - done);
}

#if defined(__SSE2__) && defined(__x86_64__)
// Fills count pixels like RunSpan, with the wide blocks: for drawers compiled whole in the wider
// encoding, into which it is inlined.
template <unsigned kRules>
[[gnu::target("avx2")]] inline void RunSpanWide(SpanStateValues& s, const TextureView& t, int32_t count)
{
    int32_t done = 0;
    if constexpr (SpanBlocks<kRules>::kUsable)
        done = SpanBlocks<kRules>::RunBlocksWide(s, t, count);
    RunPixels<kRules>(s, t, count - done);
}
#endif

// A span filler: RunSpan or RunPixels of some rules.
using SpanRunner = void (*)(SpanStateValues&, const TextureView&, int32_t);

#if defined(__SSE2__) && defined(__x86_64__)
// kDraw with all it calls, its walk, span set-up and blocks, compiled into one body in the wider
// encoding.
template <DrawerFunction kDraw>
[[gnu::target("avx2"), gnu::flatten]] void DrawWide(TriangleDrawer& drawer, const Vertex* a, const Vertex* b,
                                                    const Vertex* c)
{
    kDraw(drawer, a, b, c);
}
#endif

// kWide in the wider encoding where the processor has it, else kBaseline: the encoding is chosen
// once a triangle. Both draw the same pixels.
template <DrawerFunction kWide, DrawerFunction kBaseline>
inline void DrawChosen(TriangleDrawer& drawer, const Vertex* a, const Vertex* b, const Vertex* c)
{
#if defined(__SSE2__) && defined(__x86_64__)
    if (platform::HasAvx2()) {
        DrawWide<kWide>(drawer, a, b, c);
        return;
    }
#endif
    kBaseline(drawer, a, b, c);
}

// The pixels of one scan line that a drawer fills. A span that starts left of the target is
// drawn from x = 0 with the values the whole span has there, one that ends right of it stops at
// the target's width: the steps spread the edge values over all cut + count + tail pixels, and
// the start values are advanced by cut steps.
struct SpanExtent {
    int32_t row = 0;
    int32_t x = 0;     // first drawn pixel
    int32_t count = 0; // pixels drawn, at least 1
    uint32_t cut = 0;  // pixels of the span left of the target, not drawn
    uint32_t tail = 0; // pixels of the span right of the target, not drawn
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
    ramp.start = static_cast<uint32_t>(RoundNearest(leftValue * scale)) + static_cast<uint32_t>(ramp.step) * cut;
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

// k is 1 / (b.y - a.y), used only where b lies below a.
template <int N>
inline void SetupEdge(Edge<N>& edge, const Corner<N>& a, const Corner<N>& b, float y, float k)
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
    const float d = y - a.y;
    edge.dx = (b.x - a.x) * k;
    edge.x = edge.dx * d + a.x;
    for (int i = 0; i < N; ++i) {
        edge.step[i] = (b.value[i] - a.value[i]) * k;
        edge.value[i] = edge.step[i] * d + a.value[i];
    }
}

// The divisions of a sorted triangle's edge walk: the slopes of its short and long sides from the
// top and the reciprocals of its three sides' heights, each the quotient a division of its own
// gives. Sides without height give values no edge reads.
struct EdgeQuotients {
    float shortSlope = 0.0f;   // (middle.x - top.x) / (middle.y - top.y)
    float longSlope = 0.0f;    // (bottom.x - top.x) / (bottom.y - top.y)
    float topBottom = 0.0f;    // 1 / (bottom.y - top.y)
    float topMiddle = 0.0f;    // 1 / (middle.y - top.y)
    float middleBottom = 0.0f; // 1 / (bottom.y - middle.y)
};

template <int N>
inline EdgeQuotients DivideEdges(const Corner<N>& top, const Corner<N>& middle, const Corner<N>& bottom)
{
    EdgeQuotients q;
#if defined(__SSE__) || defined(__x86_64__)
    // Four of them in one instruction, lane by lane the same quotients.
    alignas(16) float quotients[4];
    _mm_store_ps(quotients,
                 _mm_div_ps(_mm_setr_ps(middle.x - top.x, bottom.x - top.x, 1.0f, 1.0f),
                            _mm_setr_ps(middle.y - top.y, bottom.y - top.y, bottom.y - top.y, middle.y - top.y)));
    q.shortSlope = quotients[0];
    q.longSlope = quotients[1];
    q.topBottom = quotients[2];
    q.topMiddle = quotients[3];
#else
    q.shortSlope = (middle.x - top.x) / (middle.y - top.y);
    q.longSlope = (bottom.x - top.x) / (bottom.y - top.y);
    q.topBottom = 1.0f / (bottom.y - top.y);
    q.topMiddle = 1.0f / (middle.y - top.y);
#endif
    q.middleBottom = 1.0f / (bottom.y - middle.y);
    return q;
}

// Four quotients a / b, lane by lane, each the one a division of its own gives.
struct Quotients4 {
    float value[4];
};

inline Quotients4 Divide4(float a0, float a1, float a2, float a3, float b0, float b1, float b2, float b3)
{
    Quotients4 q;
#if defined(__SSE__) || defined(__x86_64__)
    _mm_storeu_ps(q.value, _mm_div_ps(_mm_setr_ps(a0, a1, a2, a3), _mm_setr_ps(b0, b1, b2, b3)));
#else
    q.value[0] = a0 / b0;
    q.value[1] = a1 / b1;
    q.value[2] = a2 / b2;
    q.value[3] = a3 / b3;
#endif
    return q;
}

// u and v from u / w and v / w at one point, in the first two lanes: both divided at once.
inline Quotients4 DivideByW(float uw, float vw, float w)
{
    return Divide4(uw, vw, 1.0f, 1.0f, w, w, 1.0f, 1.0f);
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

// Whether a triangle sorted by y (top and bottom its ends) crosses a scan line centre inside the
// target: most triangles of distant models cross none, and are dropped before their corners are
// built. The walk below makes the same tests, so it draws nothing for those it passes.
inline bool CrossesTargetRows(const TriangleDrawer& drawer, const Vertex& top, const Vertex& bottom)
{
    if (!(top.y < bottom.y))
        return false;
    const float yStart = std::ceil(top.y);
    const float yEnd = std::floor(bottom.y);
    return yStart <= yEnd && yEnd >= 0.0f && yStart <= static_cast<float>(drawer.GetLastRow());
}

// Whether a triangle sorted by y that crosses scan lines is too narrow to have a span: the walk's
// edges stay within the triangle's x range but for their rounding, which stays below (16 + the
// steps) units of 2^-24 of the largest |x| plus the width; where both ends of that range, widened
// by much more, round to the same column, every span of the walk starts and ends there, and is
// empty. Judged only for up to 16 rows, without heights so small that their reciprocals
// overflow, and not where the walk carries the upper side past the middle corner (a last row
// through the bottom corner). Thin triangles of distant models go without their edge set-up.
inline bool IsTooNarrowForSpans(const Vertex& top, const Vertex& middle, const Vertex& bottom)
{
    // A range a pixel wide holds a column's edge: wider triangles are passed at once.
    const float minX = std::min(std::min(top.x, middle.x), bottom.x);
    const float maxX = std::max(std::max(top.x, middle.x), bottom.x);
    if (!(maxX - minX < 1.0f))
        return false;
    const float margin = (std::max(-minX, maxX) + (maxX - minX)) * 0x1p-16f;
    if (RoundNearest(minX - margin) != RoundNearest(maxX + margin))
        return false;
    constexpr float kLeastHeight = 0x1p-64f;
    const float yStart = std::ceil(top.y);
    const float yEnd = std::floor(bottom.y);
    const float upper = middle.y - top.y;
    const float lower = bottom.y - middle.y;
    return yEnd - yStart < 16.0f && (upper == 0.0f || upper >= kLeastHeight) &&
           (lower == 0.0f || lower >= kLeastHeight) && !(middle.y > yStart && middle.y < yEnd && bottom.y == yEnd);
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

    const EdgeQuotients q = DivideEdges(top, middle, bottom);
    Edge<N> left, right;
    bool canSwitch;
    if (middle.y <= yStart) {
        canSwitch = false;
        if (top.x < middle.x) {
            SetupEdge(left, top, bottom, yStart, q.topBottom);
            SetupEdge(right, middle, bottom, yStart, q.middleBottom);
        } else {
            SetupEdge(left, middle, bottom, yStart, q.middleBottom);
            SetupEdge(right, top, bottom, yStart, q.topBottom);
        }
    } else {
        canSwitch = true;
        if (q.longSlope > q.shortSlope) {
            SetupEdge(left, top, middle, yStart, q.topMiddle);
            SetupEdge(right, top, bottom, yStart, q.topBottom);
        } else {
            SetupEdge(left, top, bottom, yStart, q.topBottom);
            SetupEdge(right, top, middle, yStart, q.topMiddle);
        }
    }

    const int32_t width = static_cast<int32_t>(drawer.GetWidth());
    const int32_t lastRow = static_cast<int32_t>(drawer.GetLastRow());
    uint32_t rowParity = 0;
    for (float y = yStart; y <= yEnd; y += 1.0f) {
        if (canSwitch && bottom.y > y) {
            if (left.endY < y)
                SetupEdge(left, middle, bottom, y, q.middleBottom);
            else if (right.endY < y)
                SetupEdge(right, middle, bottom, y, q.middleBottom);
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
