// The memory of a locked 16-bit surface: what the software rasteriser draws into and samples.
#pragma once

#include <cstdint>

// Taken once per lock; the memory must not move while the rasteriser holds it.
struct LockedSurface {
    void* mMemory = nullptr; // first byte of the top row
    int32_t mPitch = 0;      // bytes from one row to the next
    uint32_t mWidth = 0;     // pixels
    uint32_t mHeight = 0;    // rows
};
