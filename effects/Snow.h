// Snow: flakes falling around the viewer; never expires.
#pragma once

#include <vector>

#include "core/Vector3.h"
#include "effects/SpecialFX.h"
#include "objects/WorldSprite.h"

class Snow : public SpecialFX {
public:
    static constexpr int kFlakeCount = 250;
    static constexpr float kFlakeLife = 3.0f;
    static constexpr float kFallSpeed = 8.0f;
    // New flakes: in a box this far ahead of the viewer, this far to each side of its middle and
    // this far above and below it.
    static constexpr float kSpawnAhead = 100.0f;
    static constexpr float kSpawnAcross = 100.0f;
    static constexpr float kSpawnHeight = 40.0f;

    struct Flake {
        Vector3 mPosition;
        float mAge = 0.0f;
    };

    Snow() = default;
    Snow(const Snow& other) = default;
    GameObject* Clone() const override;
    // No lifetime countdown: snow falls until the mission ends.
    void Update(float dt) override;
    void Draw(int pass) override;

    // Respawns the flakes of every active object named "Snow" (the camera was placed anew) in the
    // battle given.
    static void ResetAll(const BattleParts& battle);
    void RespawnAll();
    const std::vector<Flake>& GetFlakes() const { return mFlakes; }
    // The alpha of a flake of that age.
    static int FlakeAlpha(float age);

private:
    void MakeFlakes();
    void Respawn(Flake& flake, const Vector3& viewer, const Vector3& forward) const;

    WorldSprite mSprite;
    bool mMade = false;
    std::vector<Flake> mFlakes;
};
