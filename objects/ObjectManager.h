// Every live object of the loaded mission: registries, update in substeps, drawing.
#pragma once

class ObjectManager {
public:
    ObjectManager() = default;
    virtual ~ObjectManager() = default;

    void Update(float dt) { mUpdatedTime += dt; }
    void Draw() {}

    float mUpdatedTime = 0.0f;
};
