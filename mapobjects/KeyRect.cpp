/*
 * Turns two opposite corners of a map record into the bounds that Contains tests.
 */
#include "mapobjects/KeyRect.h"

#include <algorithm>

#include "world/TerrainEngine.h"

bool KeyRect::LoadFromKAZ(std::istream& in)
{
    float x = 0.0f;
    float y = 0.0f;
    if (!GameObject::LoadFromKAZ(in) || !ObjectRecord::ReadFloat(in, x) || !ObjectRecord::ReadFloat(in, y))
        return false;
    const float extent = float(WorldExtent);
    // Flipped before the minimum and maximum are taken, because turning y over swaps which corner
    // is lower.
    const float py = extent - mPosition.y;
    y = extent - y;
    mMinX = std::min(mPosition.x, x);
    mMaxX = std::max(mPosition.x, x);
    mMinY = std::min(py, y);
    mMaxY = std::max(py, y);
    return true;
}
