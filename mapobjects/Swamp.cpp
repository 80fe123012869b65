/*
 * Reads a swamp's outline from its record and enters the swamp in the terrain's list. The object's
 * position is the first point of the ring and up to five pairs add the rest, with y turned over
 * for all of them. Long edges get extra points on the way. The ring is built in a local polygon
 * and replaces mOutline only once the whole record has been accepted.
 */
#include "mapobjects/Swamp.h"

#include <cmath>

#include "core/DebugLog.h"
#include "core/FastSqrt.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

namespace {

constexpr float kNoSwampPoint = -1.0f;

// A from-point and the points every spacing units towards b (b itself starts the next edge).
// Counted as integers: no drift and no endless loop.
void AddEdge(Polygon& outline, const Vector2& a, const Vector2& b)
{
    outline.AddPoint(a);
    const Vector2 d = b - a;
    const float length = FastSqrt(d.x * d.x + d.y * d.y);
    // Also leaves here for a length of zero or NaN, before the division below.
    if (!(length > Swamp::kPointSpacing))
        return;
    const float step = Swamp::kPointSpacing / length;
    // An edge 250 long has step 0.4 and gets points at 0.4 and 0.8 of its way.
    for (int k = 1; float(k) * step < 1.0f; ++k)
        outline.AddPoint(a + d * (float(k) * step));
}

} // namespace

Swamp::~Swamp()
{
    // ReadResources gave the terrain this pointer, so it is withdrawn before the object goes.
    if (TerrainEngine* terrain = GetBattle().Terrain())
        terrain->RemoveSwamp(this);
}

void Swamp::ReadResources(std::istream* file)
{
    GameObject::ReadResources(file);
    if (TerrainEngine* terrain = GetBattle().Terrain())
        terrain->AddSwamp(this);
}

bool Swamp::LoadFromKAZ(std::istream& in)
{
    if (!GameObject::LoadFromKAZ(in))
        return false;
    float pairs[5][2];
    for (auto& pair : pairs)
        if (!ObjectRecord::ReadFloat(in, pair[0]) || !ObjectRecord::ReadFloat(in, pair[1]))
            return false;
    float level = 0.0f;
    if (!ObjectRecord::ReadFloat(in, level))
        return false;
    const float extent = float(WorldExtent);
    // A point more than the map's extent off the map is no swamp of this map.
    const auto onMap = [extent](float x, float y) {
        return std::isfinite(x) && std::isfinite(y) && x >= -extent && x <= 2.0f * extent && y >= -extent &&
               y <= 2.0f * extent;
    };
    bool valid = std::isfinite(level) && onMap(mPosition.x, extent - mPosition.y);
    // A pair is absent when either coordinate is the marker; absent pairs are not range-checked.
    for (const auto& pair : pairs)
        if (pair[0] != kNoSwampPoint && pair[1] != kNoSwampPoint)
            valid = valid && onMap(pair[0], extent - pair[1]);
    if (!valid) {
        gDebugLog << "Swamp::LoadFromKAZ() -- value out of range" << '\n';
        gDebugLog.Flush();
        return false;
    }
    Polygon outline;
    const Vector2 start(mPosition.x, extent - mPosition.y);
    Vector2 previous = start;
    bool used = false;
    for (const auto& pair : pairs) {
        if (pair[0] == kNoSwampPoint || pair[1] == kNoSwampPoint)
            continue;
        const Vector2 point(pair[0], extent - pair[1]);
        AddEdge(outline, previous, point);
        previous = point;
        used = true;
    }
    // Leads back to the start: two used pairs make a triangle. With none the outline stays empty
    // and only its level is set.
    if (used)
        AddEdge(outline, previous, start);
    if (outline.GetPointCount() > 0) {
        const Vector2 first = outline.GetPoint(0);
        outline.AddPoint(first);
        outline.RemoveDuplicatePoints();
        outline.EnsureWinding();
        outline.Recompute();
    }
    outline.SetLevel(level);
    mOutline = outline;
    return true;
}
