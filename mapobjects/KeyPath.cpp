/*
 * Reads a scenario path's points and link from its map record, turning y over the map.
 */
#include "mapobjects/KeyPath.h"

#include "world/TerrainEngine.h"

bool KeyPath::LoadFromKAZ(std::istream& in)
{
    if (!GameObject::LoadFromKAZ(in))
        return false;
    // Filled locally first, so a record cut short leaves mPoints and mLink as they were.
    std::array<Vector2, kPointCount> points;
    int32_t link = -1;
    for (Vector2& point : points) {
        if (!ObjectRecord::ReadFloat(in, point.x) || !ObjectRecord::ReadFloat(in, point.y))
            return false;
        // Unused points are turned over too; their x stays -1.
        point.y = float(WorldExtent) - point.y;
    }
    if (!ObjectRecord::ReadI32(in, link))
        return false;
    mPoints = points;
    mLink = link;
    return true;
}
