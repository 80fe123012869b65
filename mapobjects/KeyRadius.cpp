#include "mapobjects/KeyRadius.h"

#include "core/FastSqrt.h"

bool KeyRadius::LoadFromKAZ(std::istream& in)
{
    float x = 0.0f;
    float y = 0.0f;
    if (!GameObject::LoadFromKAZ(in) || !ObjectRecord::ReadFloat(in, x) || !ObjectRecord::ReadFloat(in, y))
        return false;
    // Both points as read: turning y over the map does not change the distance.
    const float dx = mPosition.x - x;
    const float dy = mPosition.y - y;
    mRadius = FastSqrt(dx * dx + dy * dy);
    mRadiusSquared = mRadius * mRadius;
    return true;
}
