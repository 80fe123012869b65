// GroundSprite: a textured quad laid flat on the terrain, its corners following the ground height
// (scorch marks under bursts, vehicle shadows).
#pragma once

#include "common/renderer/Vertex.h"
#include "core/Quat.h"
#include "core/Vector3.h"

class BattleParts;
class Material;

class GroundSprite {
public:
    // Corners and centre this far above the surface under them.
    static constexpr float kLift = 0.75f;

    GroundSprite();
    virtual ~GroundSprite() = default;
    // A copy takes its material from the renderer anew (see WorldSprite).
    GroundSprite(const GroundSprite& other);
    virtual GroundSprite& operator=(const GroundSprite& other);

    // Width and length are the half-extents along the sprite's own x and y. False when the
    // material cannot be had: the sprite then draws nothing.
    virtual bool Initialize(const char* textureName, float width, float length, bool buildMaterial = false,
                            bool unused = false);
    // Takes the material of the texture named at Initialize again (see WorldSprite::Refresh).
    bool Refresh();
    // The quad turned by the orientation, its half-extents scaled by the two factors, on the
    // ground of the battle given, or of the one the program runs.
    void Draw(const Vector3& position, const Quat& orientation, float xFactor, float yFactor);
    void Draw(const BattleParts& battle, const Vector3& position, const Quat& orientation, float xFactor,
              float yFactor);

    // Centre, four corners, the first corner again.
    const Vertex* GetFan() const { return mFan; }
    Material* GetMaterial() const { return mMaterial; }

private:
    Vertex mFan[6];
    Material* mMaterial = nullptr;
    char mTextureName[32] = {};
    float mWidth = 0.0f;
    float mLength = 0.0f;
};

// A vehicle's ground shadow: a ground sprite that draws only while the application does not hide
// shadows.
class ShadowSprite : public GroundSprite {
public:
    // The application's switch: while set, no vehicle draws its shadow.
    static inline bool sHidden = false;

    ShadowSprite() = default;
    ~ShadowSprite() override = default;
    ShadowSprite(const ShadowSprite&) = default;
    ShadowSprite& operator=(const ShadowSprite&) = default;

    void Draw(const Vector3& position, const Quat& orientation, float xFactor, float yFactor);
    void Draw(const BattleParts& battle, const Vector3& position, const Quat& orientation, float xFactor,
              float yFactor);
};
