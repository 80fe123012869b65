/*
 * Puts a flame sprite and a rising column of smoke puffs on the ground at the object's position.
 * Start chooses sizes and rates by kind and creates the puffs, Animate feeds them the position and
 * cuts emission near the end, and Draw shows flames and smoke. The puffs' memory circulates: the
 * destructor puts it in a shared list and the next Start takes it from there, until
 * ReleaseKeptStorage empties the list.
 */
#include "effects/SmokeStack.h"

#include <new>
#include <vector>

#include "objects/ObjectStorage.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

namespace {

const Vector3 kRise(0.0f, 0.0f, 1.0f);
// With the extent below, smoke starts from 0 to 20 above the emitter (10 plus or minus half of 20)
// and up to 2.5 to each side.
const Vector3 kBoxCentre(0.0f, 0.0f, 10.0f);
const Vector3 kBoxExtent(5.0f, 5.0f, 20.0f);
constexpr Color kFlameColour(255, 243, 166, 255);
constexpr Color kSmokeStart(60, 30, 0, 255);
constexpr Color kSmokeEnd(0, 0, 0, 255);

// The puffs' storage of the fires that ended, for the next ones: a battle's fires take the heap
// only while more burn at once than before. Given back with the objects' kept storage, and never
// destroyed: a fire may be deleted at exit.
std::vector<std::vector<Particle>>& KeptStorage()
{
    static auto* kept = [] {
        objectstorage::AlsoReleaseKept(&SmokeStack::ReleaseKeptStorage);
        return new std::vector<std::vector<Particle>>();
    }();
    return *kept;
}

} // namespace

// Written by hand because a PuffSystem cannot be copied; mPuffs is left empty.
SmokeStack::SmokeStack(const SmokeStack& other)
    : SpecialFX(other), mKind(other.mKind), mFire(other.mFire), mSmoke(other.mSmoke)
{
}

SmokeStack::~SmokeStack()
{
    if (mPuffs.has_value())
        KeptStorage().push_back(mPuffs->TakeStorage());
}

void SmokeStack::ReleaseKeptStorage() noexcept
{
    // Swapping with an empty temporary frees the list's own memory too, which clear() would keep.
    std::vector<std::vector<Particle>>().swap(KeptStorage());
}

GameObject* SmokeStack::Clone() const
{
    return new (std::nothrow) SmokeStack(*this);
}

void SmokeStack::Start(int, int, float, int kind)
{
    mKind = kind;
    mSmoke.Initialize("smoke1-group.tga", Vector3(15.0f, 15.0f, 15.0f));
    mSmoke.SetAnimation(2.0f, 4, 4, false);
    // A second Start changes the kind and the smoke sprite but leaves a running column and its
    // flame alone.
    if (mPuffs.has_value())
        return;
    if (kind != kSmallFire && kind != kLargeFire)
        return;
    const bool large = kind == kLargeFire;
    const float fireSize = large ? 25.0f : 15.0f;
    mFire.Initialize("fire1.tga", Vector3(fireSize, fireSize, fireSize));
    mFire.SetAnimation(0.75f, 3, 3, true);
    SmokePuffSystem& puffs = mPuffs.emplace(GetBattle());
    // The storage has to be in place before InitSmoke builds the pool in it. The moved-from entry
    // is then removed, so no two fires share a block.
    if (!KeptStorage().empty()) {
        puffs.GiveStorage(std::move(KeptStorage().back()));
        KeptStorage().pop_back();
    }
    if (!puffs.InitSmoke(large ? 120 : 30, large ? 12.0f : 4.0f, Matrix(), kBoxCentre, kBoxExtent, kRise)) {
        mPuffs.reset();
        return;
    }
    if (large)
        puffs.SetSpeed(60.0f, 10.0f);
    else
        puffs.SetSpeed(15.0f, 0.0f);
    puffs.SetParticleLifetime(kind != 0 ? 8.0f : 2.0f);
    puffs.Start();
}

bool SmokeStack::IsBurning() const
{
    // A lifetime of 0 or less is unlimited: the fire burns on.
    return (mKind == kSmallFire || mKind == kLargeFire) && !(mLifetime > 0.0f && mLifetime <= kFadeTime);
}

void SmokeStack::Animate(float dt)
{
    // The fire follows the surface each step; without terrain it keeps its height.
    if (const TerrainEngine* terrain = GetBattle().Terrain())
        mPosition.z = terrain->GetSurfaceHeight(mPosition);
    mFire.Animate(dt);
    if (!mPuffs.has_value())
        return;
    mPuffs->Update(dt, mPosition, kRise);
    // Update keeps running through the fade, so puffs already in the air go on rising and ageing.
    // The zero rate is set after it and takes effect from the next step.
    if (mLifetime > 0.0f && mLifetime < kFadeTime)
        mPuffs->SetRate(0.0f);
}

void SmokeStack::Draw(int pass)
{
    if ((pass & kEffectPass) == 0)
        return;
    BeginEffectDraw(mSmoke.GetMaterial());
    const Vector3 view = ViewDirection(GetBattle());
    // Flames go first and smoke over them: depth writes are off, so the draw order decides what
    // ends up in front.
    if (IsBurning())
        mFire.DrawColored(view, mPosition + Vector3(0.0f, 0.0f, 5.0f), kFlameColour, -1.0f, 0.0f);
    if (mPuffs.has_value())
        mPuffs->DrawColored(mSmoke, kSmokeStart, kSmokeEnd);
    EndEffectDraw();
}
