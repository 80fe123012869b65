// How far the loading of a mission has come, for the load screen's bar.
#pragma once

class LoadProgress {
public:
    LoadProgress() = default;
    virtual ~LoadProgress() = default;

    int mTotalSteps = 0;
    float mStepsDone = 0.0f;
};
