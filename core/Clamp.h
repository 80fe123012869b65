// Clamps, each named by the rule it keeps: which bound is tested first (it wins when the bounds
// cross) and what becomes of a NaN. Lock-step results depend on a place keeping its rule.
#pragma once

#include <cmath>

// Below low gives low, else above high gives high; a NaN passes through.
inline float ClampLowFirst(float value, float low, float high)
{
    return value < low ? low : value > high ? high : value;
}

// Above high gives high, else below low gives low; a NaN passes through.
inline float ClampHighFirst(float value, float low, float high)
{
    return value > high ? high : value < low ? low : value;
}

// As ClampLowFirst, but a NaN gives low.
inline float ClampNaNToLow(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// As ClampLowFirst, but a NaN or an infinity gives 0.
inline float ClampFiniteOrZero(float value, float low, float high)
{
    return std::isfinite(value) ? ClampLowFirst(value, low, high) : 0.0f;
}

// The integer part of value within [low, high]; compared as a float first, so a huge value never
// reaches the conversion. A NaN gives low.
inline int ClampTruncToInt(float value, int low, int high)
{
    if (!(value > float(low)))
        return low;
    if (value >= float(high))
        return high;
    return int(value);
}
