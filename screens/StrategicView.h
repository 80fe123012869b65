// The two-dimensional strategic map of the battle.
#pragma once

class StrategicView {
public:
    StrategicView() = default;
    virtual ~StrategicView() = default;

    void Update(float dt, int) { mUpdatedTime += dt; }
    void Render(int) {}
    void Reset() {}
    // Sets up the map's grid from the terrain's map size; counted until the map is drawn.
    void SetUpGrid() { ++mGridSetUps; }
    // Builds the map's background material; counted until the map is drawn.
    void LoadBackground() { ++mBackgroundLoads; }

    float mYaw = 0.0f;
    float mUpdatedTime = 0.0f;
    int mGridSetUps = 0;
    int mBackgroundLoads = 0;
};
