// Float to integer rounding as the processor's integer store does it, whatever the rounding mode.
#pragma once

#include <cmath>
#include <cstdint>

// The nearest integer, ties to even. NaN and values outside the 32-bit range give INT32_MIN,
// the processor's "integer indefinite", so results match bit for bit on every machine.
inline int32_t RoundToInt(float value)
{
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return INT32_MIN;
    float whole = std::trunc(value);
    // Exact in float: the fraction of a float is itself a float.
    const float fraction = value - whole;
    const float step = value < 0.0f ? -1.0f : 1.0f;
    if (std::fabs(fraction) > 0.5f)
        whole += step;
    else if (std::fabs(fraction) == 0.5f && std::fmod(whole, 2.0f) != 0.0f)
        whole += step;
    return static_cast<int32_t>(whole);
}
