// DamageSource: what strikes a body. A weapon firing directly, a round, a bomb and a missile each
// say what they deal to the body they hit and which sound the hit makes; the body applies its
// zones, fortification and armour.
#pragma once

#include <cstdint>

class PhysicalObject;

class DamageSource {
public:
    // The damage dealt to the body, before its zones, fortification and armour.
    virtual uint32_t DamageTo(const PhysicalObject& body) const = 0;
    // A direct hit raises dust on the side of the body that was struck.
    virtual bool RaisesImpactDust() const { return false; }
    // The file name of the sound the hit on the body makes, one of the fixed names; empty for none.
    virtual const char* HitSoundOn(const PhysicalObject& body) const = 0;

    // Damage d from a source at distance r from the centre of a body of radius R: full strength
    // within 1 unit of its surface, else d / (r - R)^2 rounded toward zero.
    static uint32_t FallOff(uint32_t damage, float distance, float radius)
    {
        const double beyond = double(distance) - double(radius);
        if (!(beyond >= 1.0))
            return damage;
        return uint32_t(double(damage) / (beyond * beyond));
    }
    // The column of a weapon's muzzle flash size: below 0.5, up to 1.0, exactly 1.0, above.
    static const char* BySize(float size, const char* small, const char* medium, const char* exact, const char* large)
    {
        if (size < 0.5f)
            return small;
        if (size < 1.0f)
            return medium;
        if (size == 1.0f)
            return exact;
        return large;
    }

protected:
    // Held and deleted only as the object it is part of.
    ~DamageSource() = default;
};
