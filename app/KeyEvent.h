// The key stroke handed to an input handler: virtual-key code, modifiers and release.
#pragma once

#include <cstdint>

struct KeyEvent {
    uint32_t mKeyCode = 0;
    uint8_t mShift = 0;
    uint8_t mControl = 0;
    uint8_t mAlt = 0;
    // 0 for a key going down (and its auto-repeats), 1 for a key let go.
    uint8_t mReleased = 0;
};
