// Lights that colour model vertices on the processor: the Light base and the DirectionalLight.
#pragma once

#include <cstdint>

#include "common/renderer/Color.h"
#include "core/Quat.h"
#include "core/String.h"
#include "core/Vector3.h"

class Light {
public:
    Light() = default;
    virtual ~Light() = default;

    // Adds this light's share to colour for a surface with that normal and material colour;
    // alpha is never changed. With lit clear nothing is added.
    virtual void Illuminate(const Vector3& position, const Vector3& normal, Color& colour, Color material,
                            bool lit) const = 0;
    // Takes the light into an object's own frame (rotation q); Restore undoes it.
    virtual void ToLocal(const Quat&) {}
    virtual void Restore() {}

    String mName;
    Color mColor{255, 255, 255, 255};
    uint8_t mEnabled = 1;
};

// White light from one direction; the direction is kept unit length.
class DirectionalLight : public Light {
public:
    DirectionalLight() = default;
    explicit DirectionalLight(const Vector3& direction);

    void Illuminate(const Vector3& position, const Vector3& normal, Color& colour, Color material,
                    bool lit) const override;
    void ToLocal(const Quat& q) override;
    void Restore() override { mDirection = mSavedDirection; }

    uint32_t mKind = 2;
    Vector3 mDirection{0.0f, 0.0f, -1.0f};
    Vector3 mSavedDirection{0.0f, 0.0f, -1.0f};
};
