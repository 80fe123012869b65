// Projectile: an artillery or gun round. It waits where it was fired for its flight time at 343
// units a second, then bursts at its target, hits everything within 100 units and the bridge under
// the point, and goes. Also the blast and removal that the bombs and missiles share.
#pragma once

#include <cfloat>
#include <new>

#include "core/DynamicArray.h"
#include "objects/DamageSource.h"
#include "objects/GameObject.h"
#include "objects/Target.h"

class PhysicalObject;

class Projectile : public GameObject, public DamageSource {
public:
    static constexpr float kSpeed = 343.0f;
    static constexpr float kInverseSpeed = 0.002915452f;
    static constexpr float kBlastRadius = 100.0f;
    // Bursts of the heavy guns last this long.
    static constexpr float kHeavyBurstLifetime = 10.0f;
    static constexpr int kBlastListStep = 64;

    Projectile() { mKindBits |= kKindProjectile; }
    // A clone keeps the values and the weapon, not the target or the time.
    Projectile(const Projectile& other);
    GameObject* Clone() const override { return new (std::nothrow) Projectile(*this); }

    void Update(float dt) override;
    bool ReadText(std::istream& in) override;
    bool WriteText(std::ostream& out) const override;
    bool ReadBinary(std::istream& in) override;
    bool WriteBinary(std::ostream& out) const override;
    int SetProperty(int32_t symbol, const MessageArg& a, const MessageArg& b) override;

    // Whether a target was given and what it is.
    bool HasGroundTarget() const { return mTarget.mIsPosition; }
    ObjectId GetTargetId() const { return mTarget.mIsPosition ? kNoObjectId : mTarget.mObjectId; }

    // ---- As the source of a hit ----
    // The strength, falling off with the distance from the body's surface.
    uint32_t DamageTo(const PhysicalObject& body) const override;
    // By the muzzle flash size of the weapon that fired it.
    const char* HitSoundOn(const PhysicalObject& body) const override;

    uint32_t mDamageClass = 0;
    // The strength: the hit object's damage falls off as strength / d^2.
    uint32_t mDamage = 10;
    Target mTarget;
    float mTimeToImpact = FLT_MAX;
    // The weapon that fired it.
    ObjectId mShooterId = kNoObjectId;
    Vector3 mAimOffset;

private:
    void Impact();
};

// What the munitions share: the target given by 40 (empty, its stored point kept), the hit of
// everything in a radius and of the bridge under the point, and their removal.
namespace Munition {
// An id or value sent either way: unsigned by the weapons, signed by scripts.
bool ReadWord(const MessageArg& arg, uint32_t& out);
// The target emptied: no object, no point, users released; its stored position stays.
void ClearTarget(Target& target);
// Message 10 from the source to every object within radius of the point, in list order (bombs
// and missiles and the spared id left out when asked), then to a bridge under the point that the
// list did not hold. list is the caller's to reuse, so that a blast allocates nothing.
void Blast(GameObject& source, const Vector3& point, float radius, DynamicArray<PhysicalObject*>& list,
           bool spareMunitions, ObjectId spared);
// A local object through the removal queue, a shared one through the router.
void Remove(GameObject& object);
// A local effect of that template placed at the point (message 0); null without the template.
GameObject* CreateEffect(const GameObject& source, const char* templateName, const Vector3& point);
// A vector argument that is not finite: logged, and the message is refused.
bool RefuseNonFinite(const GameObject& object, int32_t symbol, const MessageArg& arg);
} // namespace Munition
