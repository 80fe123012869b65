// ImpactEffect: the spark of a bullet hit, drifting with what was hit; gone after kDuration.
#pragma once

#include "core/Vector3.h"
#include "effects/SpecialFX.h"
#include "objects/BodyEffects.h"
#include "objects/WorldSprite.h"

class ImpactEffect : public SpecialFX, public HitSpark {
public:
    static constexpr float kDuration = 0.2f;

    ImpactEffect() = default;
    ImpactEffect(const ImpactEffect& other) = default;
    GameObject* Clone() const override;

    // The spark drifts with the velocity of what was hit (world axes).
    void Start(float scale, const Vector3& velocity) override;
    void Draw(int pass) override;
    // Past kDuration the effect removes itself, whatever lifetime its template gave it.
    void Animate(float dt) override;

    float GetAge() const { return mAge; }
    const Vector3& GetVelocity() const { return mVelocity; }

private:
    WorldSprite mSprite;
    float mAge = 0.0f;
    Vector3 mVelocity;
};
