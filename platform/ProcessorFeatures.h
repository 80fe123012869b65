// What the processor the program runs on can do, asked once: code built twice, for the baseline
// instruction set and for a wider one, picks its copy with these.
#pragma once

namespace platform {

// True where the processor has AVX2 (eight float or sixteen 16-bit lanes).
inline bool HasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    return avx2;
#else
    return false;
#endif
}

} // namespace platform
