// MissileTrail: the motor's glow and the smoke trail behind a missile; it outlives the missile by
// the lifetime the missile gives it, the smoke thinning out.
#pragma once

#include <memory>

#include "effects/PuffSystem.h"
#include "effects/SpecialFX.h"
#include "objects/WorldSprite.h"

class MissileTrail : public SpecialFX {
public:
    MissileTrail();
    // The copy gets puffs of its own.
    MissileTrail(const MissileTrail& other);
    GameObject* Clone() const override;
    void Draw(int pass) override;
    void Animate(float dt) override;

    const TrailPuffSystem* GetPuffs() const { return mPuffs.get(); }

private:
    void BuildPuffs();

    WorldSprite mGlow;
    WorldSprite mGlowTurned;
    WorldSprite mSmoke;
    float mGlowTime = 0.0f;
    std::unique_ptr<TrailPuffSystem> mPuffs;
};
