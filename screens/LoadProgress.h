// How far the loading of a mission has come, for the load screen's bar.
#pragma once

#include <cstdint>

class LoadProgress {
public:
    LoadProgress() = default;
    virtual ~LoadProgress() = default;

    // The loading screen reads the first, third and fourth as they stand.
    int32_t mFirst = 8;
    // Loading steps of the bar.
    int32_t mTotalSteps = 3;
    int32_t mThird = 1;
    int32_t mFourth = 1;
    // Each step adds 1; the loaders put it back to 0 when they finish or give up.
    float mStepsDone = 0.0f;
};
