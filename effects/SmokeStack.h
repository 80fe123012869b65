// SmokeStack: a burning wreck: flames and a column of smoke puffs on the ground under it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "effects/PuffSystem.h"
#include "effects/SpecialFX.h"
#include "objects/BodyEffects.h"
#include "objects/WorldSprite.h"

class SmokeStack : public SpecialFX, public SmokeColumn {
public:
    static constexpr int32_t kSmallFire = 0;
    static constexpr int32_t kLargeFire = 2;
    // The fire goes out and the smoke stops this long before the end.
    static constexpr float kFadeTime = 5.0f;

    SmokeStack() = default;
    // The copy starts without puffs: it is started anew.
    SmokeStack(const SmokeStack& other);
    // The puffs' storage is kept for the next fire.
    ~SmokeStack() override;
    GameObject* Clone() const override;
    // Gives back to the heap the puffs' storage kept from the fires that ended (with the objects'
    // kept storage, when a mission ends).
    static void ReleaseKeptStorage() noexcept;

    // Kind 0 small fire, 2 large fire; any other kind only smokes. The first three are not used.
    void Start(int unused1, int unused2, float unused3, int kind) override;
    void Draw(int pass) override;
    void Animate(float dt) override;

    int32_t GetKind() const { return mKind; }
    const SmokePuffSystem* GetPuffs() const { return mPuffs.has_value() ? &*mPuffs : nullptr; }
    // Whether the flames show now.
    bool IsBurning() const;

private:
    int32_t mKind = 0;
    WorldSprite mFire;
    WorldSprite mSmoke;
    // Held in the stack itself: a fire takes from the heap at most its puffs' storage.
    std::optional<SmokePuffSystem> mPuffs;
};
