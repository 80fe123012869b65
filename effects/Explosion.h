// Explosion: the burst of shells other than the heavy guns, a flip-book sprite.
#pragma once

#include "effects/SpecialFX.h"
#include "objects/WorldSprite.h"

class Explosion : public SpecialFX {
public:
    Explosion();
    Explosion(const Explosion& other) = default;
    GameObject* Clone() const override;
    void Draw(int pass) override;
    void Animate(float dt) override;

private:
    WorldSprite mSprite;
};
