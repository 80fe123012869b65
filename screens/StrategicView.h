// The two-dimensional strategic map of the battle.
#pragma once

class StrategicView {
public:
    StrategicView() = default;
    virtual ~StrategicView() = default;

    void Update(float dt, int) { mUpdatedTime += dt; }
    void Render(int) {}
    void Reset() {}

    float mYaw = 0.0f;
    float mUpdatedTime = 0.0f;
};
