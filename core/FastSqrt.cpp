// Square-root tables holding the ten top mantissa bits of each result.
#include "core/FastSqrt.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace {

uint32_t gInverseTable[1024];
uint32_t gSqrtTable[1024];
std::atomic<bool> gBuilt{false};
std::once_flag gBuildOnce;

void BuildTables()
{
    for (uint32_t i = 0; i < 1024; ++i) {
        // The index i stands for the lowest exponent bit and the top nine mantissa bits, so f runs
        // over [0.5, 2), which covers both an odd and an even exponent.
        const float f = std::bit_cast<float>(0x3f000000u | (i << 14));
        const float inverse = 1.0f / std::sqrt(f);
        // At i = 512 the inverse is exactly 1, with a zero mantissa, but FastInverseSqrt pairs
        // that entry with the exponent of 0.5. The largest kept mantissa puts the estimate just
        // below 1.
        gInverseTable[i] = inverse == 1.0f ? 0x7fe000u : (std::bit_cast<uint32_t>(inverse) & 0x7fe000u);
        const float root = std::sqrt(f);
        gSqrtTable[i] = root == 1.0f ? 0u : (std::bit_cast<uint32_t>(root) & 0x7fe000u);
    }
    // Stored last, so a thread that reads true sees filled tables.
    gBuilt.store(true, std::memory_order_release);
}

// Callers that run before start-up built the tables still get correct values.
inline void EnsureTables()
{
    if (!gBuilt.load(std::memory_order_acquire))
        std::call_once(gBuildOnce, BuildTables);
}

} // namespace

void InitInverseSqrtTable()
{
    EnsureTables();
}

float FastInverseSqrt(float x)
{
    EnsureTables();
    const uint32_t b = std::bit_cast<uint32_t>(x);
    const uint32_t e = ((0xbe000000u - (b & 0x7f800000u)) >> 1) & 0x7f800000u;
    const float y0 = std::bit_cast<float>(e | gInverseTable[(b >> 14) & 0x3ffu]);
    const float y1 = (3.0f - y0 * y0 * x) * y0 * 0.5f;
    return y1 * (3.0f - y1 * y1 * x) * 0.5f;
}

float FastSqrt(float x)
{
    // Written negated so that NaN gives 0 too.
    if (!(x >= 1.4210855e-14f))
        return 0.0f;
    EnsureTables();
    const uint32_t b = std::bit_cast<uint32_t>(x);
    // Halves the exponent: for x = 4 this gives the bits of 2.0.
    const uint32_t e = (((b & 0x7f800000u) + 0x3f800000u) >> 1) & 0x7f800000u;
    const float y0 = std::bit_cast<float>(e | gSqrtTable[(b >> 14) & 0x3ffu]);
    return (3.0f - y0 * y0 / x) * y0 * 0.5f;
}
