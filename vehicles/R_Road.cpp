/*
 * Keeps a road on the terrain's list from resource loading until destruction, and tests points
 * against its centre line. Both list calls go through the global game's terrain and are skipped
 * when there is none.
 */
#include "vehicles/R_Road.h"

#include "app/GameApp.h"
#include "world/TerrainEngine.h"

R_Road::~R_Road()
{
    if (TerrainEngine* terrain = gGameApp.mTerrain.get())
        terrain->RemoveRoad(this);
}

void R_Road::ReadResources(std::istream* file)
{
    VisibleObject::ReadResources(file);
    if (TerrainEngine* terrain = gGameApp.mTerrain.get())
        terrain->AddRoad(this);
}

bool R_Road::IsPointNear(const Vector2& point) const
{
    constexpr float kNearSquared = kNearDistance * kNearDistance;
    for (size_t i = 0; i < mCentreLine.size(); ++i) {
        const Vector2& a = mCentreLine[i];
        // The last point is paired with itself, so a line of one point still has a segment to
        // test; an empty line is near nothing.
        const Vector2& b = i + 1 < mCentreLine.size() ? mCentreLine[i + 1] : a;
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float length = ex * ex + ey * ey;
        // The parameter t places the foot of the perpendicular along the segment, and clamping it
        // to 0..1 makes the ends round: for a segment from x 0 to 100, a point at x 150 gets t
        // 1.5, then 1, and is measured from the end.
        float t = length > 0.0f ? ((point.x - a.x) * ex + (point.y - a.y) * ey) / length : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float dx = point.x - (a.x + ex * t), dy = point.y - (a.y + ey * t);
        if (dx * dx + dy * dy < kNearSquared)
            return true;
    }
    return false;
}
