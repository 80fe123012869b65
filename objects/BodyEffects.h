// The effects a body starts when it is struck, wrecked or set burning. The damage code makes each
// from its template by name and starts it through one of these; the effects' own classes
// (effects/ImpactEffect, effects/Gibs, effects/SmokeStack) implement them.
#pragma once

struct Vector3;

// The spark of a direct hit.
class HitSpark {
public:
    // The spark drifts with the velocity of what was hit (world axes).
    virtual void Start(float scale, const Vector3& velocity) = 0;

protected:
    // Held and deleted only as the object it is part of.
    ~HitSpark() = default;
};

// The debris, flash and fireball of a wreck or a burst.
class DebrisBurst {
public:
    // debrisCount is held to 0-6 and kind to 0-3.
    virtual void Start(int debrisCount, const Vector3& velocity, float size, int flags, int kind) = 0;

protected:
    ~DebrisBurst() = default;
};

// The fire and smoke column over a burning body.
class SmokeColumn {
public:
    // Kind 0 small fire, 2 large fire; any other kind only smokes. The first three are not used.
    virtual void Start(int unused1, int unused2, float unused3, int kind) = 0;

protected:
    ~SmokeColumn() = default;
};
