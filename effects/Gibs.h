// Gibs: a heavy burst: flash, ring and fireball, a scorch mark and up to six pieces of debris that
// bounce on the ground.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/Quat.h"
#include "core/Vector3.h"
#include "effects/GroundSprite.h"
#include "effects/SpecialFX.h"
#include "objects/BodyEffects.h"
#include "objects/WorldSprite.h"

class ModelKit;

class Gibs : public SpecialFX, public DebrisBurst {
public:
    static constexpr int kMaxDebris = 6;
    static constexpr int kDebrisKitCount = 12;
    // Flags bit 0: scorch mark and debris, and the effect stays.
    static constexpr int32_t kFlagLasting = 1;
    static constexpr float kFlashTime = 0.5f;

    struct Debris {
        bool mActive = false;
        Vector3 mPosition;
        Vector3 mVelocity;
        Quat mOrientation;
        Vector3 mSpinAxis{0.0f, 0.0f, 1.0f};
        float mScale = 0.33f;
        int32_t mBounces = 0;
        ModelKit* mKit = nullptr;
    };

    Gibs() = default;
    // A copy made from a template starts itself on its first update unless its creator does.
    Gibs(const Gibs& other);
    GameObject* Clone() const override;

    // Loads the debris and fireball kits of the current kit manager, before a battle.
    static void LoadDebrisModels();
    // debrisCount is held to 0-6 and kind to 0-3.
    void Start(int debrisCount, const Vector3& velocity, float size, int flags, int kind) override;
    // Replaces the lifetime countdown: a lasting burst stays with its scorch mark; any other ends
    // once flash, ring and fireball are over.
    void Update(float dt) override;
    void Draw(int pass) override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;

    int32_t GetDebrisCount() const { return mDebrisCount; }
    const Debris& GetDebris(int i) const { return mDebris[size_t(i)]; }
    Debris& GetDebris(int i) { return mDebris[size_t(i)]; }
    float GetElapsed() const { return mElapsed; }
    int32_t GetFlags() const { return mFlags; }
    // The burst kind of the last start (its flash and ring), 0-3; not saved.
    int32_t GetKind() const { return mKind; }
    float GetSize() const { return mSize; }
    const Vector3& GetStartVelocity() const { return mStartVelocity; }
    bool IsRestartPending() const { return mRestartPending; }
    const GroundSprite* GetScorch() const { return mScorch.get(); }
    const WorldSprite* GetFlash() const { return mFlash.get(); }
    const WorldSprite* GetRing() const { return mRing.get(); }
    // Whether the burst itself (flash, ring and fireball) is over.
    bool IsBurstOver() const;

private:
    void UpdateDebris(Debris& piece);
    // The saved fields after the pieces in record order, of the effect or of a record read
    // before it is applied.
    template <class Record, class Fields>
    static void VisitFields(Record& r, Fields& f);

    int32_t mDebrisCount = 0;
    std::array<Debris, kMaxDebris> mDebris{};
    Vector3 mStartVelocity;
    float mSize = 1.0f;
    std::unique_ptr<GroundSprite> mScorch;
    std::unique_ptr<WorldSprite> mFlash;
    std::unique_ptr<WorldSprite> mRing;
    ModelKit* mFireball = nullptr;
    bool mRestartPending = false;
    float mElapsed = 0.0f;
    // Kept with the record; nothing reads it.
    Quat mReserved;
    int32_t mFlags = 0;
    int32_t mKind = 0;
};
