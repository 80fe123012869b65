// A mission objective: its display text, its id and whether it is complete.
#pragma once

#include <cstdint>

#include "core/String.h"

class Objective {
public:
    Objective() = default;
    Objective(const Objective&) = delete;
    Objective& operator=(const Objective&) = delete;
    virtual ~Objective() = default;

    // A copy, for the screens.
    String GetText() const { return mText; }
    bool IsComplete() const { return mComplete != 0; }

    String mText{"Objective not set."};
    uint8_t mComplete = 0;
    int32_t mId = -1;
};
