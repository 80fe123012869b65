// Small helpers both 3-D devices share: the matrix product and the float a render state carries.
#pragma once

#include <cstring>

#include "platform/Direct3D.h"

namespace platform {

// Row-vector convention: a * b applies a first.
inline D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// Fog start, end and density travel in a state's DWORD as the float's bits.
inline float StateFloat(DWORD value)
{
    float f;
    std::memcpy(&f, &value, sizeof(f));
    return f;
}

} // namespace platform
