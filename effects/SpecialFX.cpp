/*
 * Supplies what the effects share: a kind bit, empty default behaviour, the render states for
 * drawing and the viewer's place and direction. An effect's Draw calls BeginEffectDraw, draws, and
 * then must call EndEffectDraw, since the first pushes render states that the second pops.
 */
#include "effects/SpecialFX.h"

#include <new>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/Matrix.h"
#include "effects/Observer.h"
#include "world/GameServices.h"

namespace {

// Names each state BeginEffectDraw changes. A state set there but left out here would not be part
// of the push.
constexpr uint32_t kEffectStates = RenderStateCache::kAlphaBlend | RenderStateCache::kSourceBlend |
                                   RenderStateCache::kDestBlend | RenderStateCache::kColorKey |
                                   RenderStateCache::kZWrite;

} // namespace

SpecialFX::SpecialFX()
{
    // Added to the bits the base class set. Snow::ResetAll filters objects by this bit.
    mKindBits |= kKindSpecialFX;
}

GameObject* SpecialFX::Clone() const
{
    // Gives null when memory runs out instead of throwing, so the caller has to check.
    return new (std::nothrow) SpecialFX(*this);
}

void SpecialFX::Draw(int) {}

void SpecialFX::Animate(float) {}

void SpecialFX::BeginEffectDraw(const Material* keyedBy)
{
    RenderStateCache& states = gRenderer.mStateCache;
    // The push must come before the setters, or the effect's own values would be saved.
    states.PushStates(kEffectStates);
    states.SetAlphaBlendEnable(0);
    states.SetSourceBlend(2);
    states.SetDestBlend(3);
    states.SetColorKeyEnable(keyedBy != nullptr && keyedBy->mTransparentPercent > 0.0f ? 0 : 1);
    states.SetZWriteEnable(0);
}

void SpecialFX::EndEffectDraw()
{
    gRenderer.mStateCache.PopStates();
    gRenderer.SetWorldMatrix(Matrix());
}

Vector3 SpecialFX::ViewDirection(const BattleParts& battle)
{
    const Observer* observer = battle.GetObserver();
    return observer != nullptr ? -observer->mForward : Vector3(-1.0f, 0.0f, 0.0f);
}

Vector3 SpecialFX::ViewerPosition(const BattleParts& battle)
{
    const Observer* observer = battle.GetObserver();
    return observer != nullptr ? observer->GetPosition() : Vector3();
}
