/*
 * Keeps path planning out of a blocking structure by handing its turned and scaled box outline to
 * the terrain's containment sets. ReadResources decides whether and into which sets, Footprint
 * computes the ring, and AddObstacle inserts it only where one of its points lies in a legal area.
 */
#include "mapobjects/Structure.h"

#include <cmath>

#include "core/ContainmentInfo.h"
#include "core/Polygon.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

void Structure::ReadResources(std::istream* file)
{
    PhysicalObject::ReadResources(file);
    if ((mCollisionFlags & (kObstacle | kMover)) == 0 || mFootprintsEntered)
        return;
    TerrainEngine* terrain = GetBattle().Terrain();
    if (terrain == nullptr)
        return;
    // Set only once a terrain exists, so a read without one leaves a later read free to enter the
    // footprints.
    mFootprintsEntered = true;
    AddObstacle(terrain->GetLandContainment(), Footprint(kLandMargin));
    if ((mBoxMax.z - mBoxMin.z) * mScale.z > kAirHeight)
        AddObstacle(terrain->GetAirContainment(), Footprint(kAirMargin));
}

Polygon Structure::Footprint(float margin) const
{
    // The margin is applied after scaling, so it is in world units.
    const float a0 = mBoxMin.x * mScale.x - margin;
    const float b0 = mBoxMin.y * mScale.y - margin;
    const float a1 = mBoxMax.x * mScale.x + margin;
    const float b1 = mBoxMax.y * mScale.y + margin;
    const float c = std::cos(mHeading);
    const float s = std::sin(mHeading);
    const auto place = [&](float a, float b) {
        return Vector2(mPosition.x + a * c - b * s, mPosition.y + a * s + b * c);
    };
    Polygon footprint;
    footprint.AddPoint(place(a0, b0));
    footprint.AddPoint(place(a0, b1));
    footprint.AddPoint(place(a1, b1));
    footprint.AddPoint(place(a1, b0));
    footprint.AddPoint(place(a0, b0));
    footprint.RemoveDuplicatePoints();
    footprint.EnsureWinding();
    footprint.Recompute();
    return footprint;
}

bool Structure::AddObstacle(ContainmentInfo& set, const Polygon& outline)
{
    for (int i = 0; i < outline.GetPointCount(); ++i) {
        const Vector2& point = outline.GetPoint(i);
        int index = -1;
        int hole = -1;
        // The first point that qualifies ends the search, so one call adds the outline once at
        // most.
        if (set.FindPolygon(point, index) && !set.FindNeighbourPolygon(point, index, hole)) {
            set.AddPolygon(outline);
            return true;
        }
    }
    return false;
}
