// SpecialFX: the base of the short-lived visual effects, and the draw states they all share.
#pragma once

#include "core/Vector3.h"
#include "objects/VisibleObject.h"

class Material;

// Created at run time by template name with a local id; an effect ends by its lifetime running
// out (0 or less lives until its owner removes it). A plain SpecialFX draws nothing.
class SpecialFX : public VisibleObject {
public:
    // Effects draw only in the pass with this bit.
    static constexpr int kEffectPass = 1;

    SpecialFX();
    SpecialFX(const SpecialFX& other) = default;
    GameObject* Clone() const override;
    void Draw(int pass) override;
    void Animate(float dt) override;

    // Saves the states it sets: blending with source 2 and destination 3, z-write off, and colour
    // keying on only when the material's texture has transparent texels (none: off).
    static void BeginEffectDraw(const Material* keyedBy);
    // Restores them and the identity world matrix.
    static void EndEffectDraw();
    // Sprites face the viewer: the Observer's view direction negated ((-1, 0, 0) without one).
    static Vector3 ViewDirection(const BattleParts& battle);
    // The Observer's position (the origin without one); the viewer is the given battle's.
    static Vector3 ViewerPosition(const BattleParts& battle);

protected:
    // The lifetime check of this step removes the effect.
    void ExpireNow() { mLifetime = kLifetimeEpsilon * 0.5f; }
};
