/*
 * Keeps a fixed set of flakes around the viewer by moving used ones instead of creating new ones.
 * The first Update makes the sprite and the flakes; after that each Update ages every flake,
 * respawns those that are hidden, under the ground or too old, and lets them all fall. ResetAll
 * scatters them again at once when the view jumps. Draw shows nothing until the flakes are made.
 */
#include "effects/Snow.h"

#include <new>

#include "effects/Observer.h"
#include "effects/PuffSystem.h"
#include "objects/ObjectManager.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

namespace {

// The fallback agrees with SpecialFX::ViewDirection, which gives the negated vector when there is
// no Observer.
Vector3 ViewerForward(const BattleParts& battle)
{
    const Observer* observer = battle.GetObserver();
    return observer != nullptr ? observer->mForward : Vector3(1.0f, 0.0f, 0.0f);
}

} // namespace

// The copy takes the flakes and mMade along, so a clone of snow already falling carries on from
// the same flakes.
GameObject* Snow::Clone() const
{
    return new (std::nothrow) Snow(*this);
}

void Snow::MakeFlakes()
{
    mMade = true;
    mSprite.Initialize("snowflake.tga", Vector3(1.0f, 1.0f, 1.0f));
    mSprite.SetAnimation(1.0f, 1, 1, true);
    mFlakes.assign(kFlakeCount, Flake());
    RespawnAll();
}

void Snow::Respawn(Flake& flake, const Vector3& viewer, const Vector3& forward) const
{
    // Where flakes respawn follows this machine's view: the effects' own numbers, never the
    // simulation's.
    LaggedFibonacciRandom& random = LocalRandom();
    const Vector3 centre = viewer + forward * kSpawnAhead;
    const float dx = random.Range(-kSpawnAcross, kSpawnAcross);
    const float dy = random.Range(-kSpawnAcross, kSpawnAcross);
    // The height is a placeholder: x and y must be set first, because the surface is looked up
    // under the flake itself.
    flake.mPosition = Vector3(centre.x + dx, centre.y + dy, 0.0f);
    // A low camera looking down puts the middle of the band under the ground: the band is raised
    // to stand on the surface there, or most new flakes would be under it and respawn at once.
    float middle = centre.z;
    if (const TerrainEngine* terrain = GetBattle().Terrain()) {
        // The lower edge of the band then rests on the surface. With ground at 30 the middle is at
        // least 70, so a view centre at 50 is raised and flakes start between 30 and 110.
        const float lowest = terrain->GetSurfaceHeight(flake.mPosition) + kSpawnHeight;
        if (middle < lowest)
            middle = lowest;
    }
    flake.mPosition.z = middle + random.Range(-kSpawnHeight, kSpawnHeight);
    flake.mAge = 0.0f;
}

// Does nothing before the first Update, as there are no flakes yet.
void Snow::RespawnAll()
{
    const Vector3 viewer = ViewerPosition(GetBattle());
    const Vector3 forward = ViewerForward(GetBattle());
    for (Flake& flake : mFlakes)
        Respawn(flake, viewer, forward);
}

void Snow::ResetAll(const BattleParts& battle)
{
    ObjectManager* objects = battle.Objects();
    if (objects == nullptr)
        return;
    objects->GetObjectRegistry().ForEach([](GameObject* object) {
        // The name alone does not prove the type, so the cast has the last word. It comes after
        // the cheaper tests.
        if (object->IsActive() && object->mGameName == "Snow" && object->HasKind(kKindSpecialFX))
            if (auto* snow = dynamic_cast<Snow*>(object))
                snow->RespawnAll();
    });
}

void Snow::Update(float dt)
{
    if (!mMade)
        MakeFlakes();
    const Vector3 viewer = ViewerPosition(GetBattle());
    const Vector3 forward = ViewerForward(GetBattle());
    // Only the object's own position moves with the viewer; flakes keep their world positions
    // until they respawn.
    mPosition = viewer + forward * 50.0f;
    const TerrainEngine* terrain = GetBattle().Terrain();
    for (Flake& flake : mFlakes) {
        flake.mAge += dt;
        // Without terrain no flake counts as visible, so each one respawns in every step.
        const bool visible =
            terrain != nullptr && terrain->IsCellVisible(Vector2(flake.mPosition.x, flake.mPosition.y));
        const bool under = terrain != nullptr && flake.mPosition.z < terrain->GetSurfaceHeight(flake.mPosition);
        if (!visible || under || flake.mAge > kFlakeLife)
            Respawn(flake, viewer, forward);
        // Flakes just respawned fall in this step too. A full life of 3 seconds at speed 8 is a
        // drop of about 24.
        flake.mPosition.z -= kFallSpeed * dt;
    }
}

int Snow::FlakeAlpha(float age)
{
    if (age < 1.2f)
        return int(age * 255.0f / 3.0f);
    if (age <= 1.8f)
        return 255;
    return int(255.0f - (3.0f - age) * 255.0f / 3.0f);
}

void Snow::Draw(int pass)
{
    if ((pass & kEffectPass) == 0 || !mMade)
        return;
    BeginEffectDraw(nullptr);
    const Vector3 view = ViewDirection(GetBattle());
    // One sprite serves all flakes; position and alpha are passed with each draw.
    for (const Flake& flake : mFlakes)
        mSprite.DrawColored(view, flake.mPosition, Color(255, 255, 255, FlakeAlpha(flake.mAge) & 0xFF), -1.0f, 0.0f);
    EndEffectDraw();
}
