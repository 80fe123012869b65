/*
 * Builds a scenario polygon from a map record, with y turned over, for Contains to test.
 */
#include "mapobjects/KeyRegion.h"

#include "world/TerrainEngine.h"

bool KeyRegion::LoadFromKAZ(std::istream& in)
{
    if (!GameObject::LoadFromKAZ(in))
        return false;
    const float extent = float(WorldExtent);
    const Vector2 start(mPosition.x, extent - mPosition.y);
    Polygon region;
    region.AddPoint(start);
    for (int i = 0; i < 5; ++i) {
        Vector2 point;
        if (!ObjectRecord::ReadFloat(in, point.x) || !ObjectRecord::ReadFloat(in, point.y))
            return false;
        point.y = extent - point.y;
        region.AddPoint(point);
    }
    // Closes the ring: Contains wants at least four points, which a triangle has only with its
    // start repeated.
    region.AddPoint(start);
    region.RemoveDuplicatePoints();
    region.EnsureWinding();
    region.Recompute();
    mRegion = region;
    return true;
}
