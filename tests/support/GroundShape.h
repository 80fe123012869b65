// Shaping the ground of a bare terrain engine in tests: one field of its bare ground at a time,
// and bridge spans over given rectangles.
#pragma once

#include <type_traits>

#include "core/Vector2.h"
#include "objects/Bridge.h"
#include "world/TerrainEngine.h"

// One field of the bare ground; the others stay.
template <typename Field>
void SetGround(TerrainEngine& terrain, Field BareGround::*field, std::type_identity_t<Field> value)
{
    BareGround ground = terrain.GetBareGround();
    ground.*field = value;
    terrain.SetBareGround(ground);
}

// The bridge's span holds the ground rectangle min..max wherever the bridge stands; the deck
// lies level at the bridge's height.
inline void SpanOver(Bridge& bridge, const Vector2& min, const Vector2& max)
{
    bridge.mCosine = 1.0f;
    bridge.mSine = 0.0f;
    bridge.mBoxMin = Vector3(min.x - bridge.mPosition.x, min.y - bridge.mPosition.y, bridge.mBoxMin.z);
    bridge.mBoxMax = Vector3(max.x - bridge.mPosition.x, max.y - bridge.mPosition.y, bridge.mBoxMax.z);
    bridge.mCentre = (min + max) * 0.5f;
    // A little over half the diagonal: the corners lie inside.
    bridge.mRadiusSquared = (max - min).LengthSquared() * 0.26f;
}
