/*
 * Turns a map record's points into a road strip laid over the terrain. LoadFromKAZ keeps the
 * points twice: mStoredPoints, which IsPointNear asks, and mCentreLine, which is drawn. The first
 * ReadResources with a terrain present ties the line's ends to nearby junctions, enters the road
 * with the terrain and builds the strip in chunks. Draw then shows the chunks in view, setting
 * their heights when each is first seen. The destructor takes the road off the terrain's list.
 */
#include "mapobjects/R_Road.h"

#include <cmath>

#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/Geometry.h"
#include "mapobjects/RoadJunction.h"
#include "objects/ObjectManager.h"
#include "world/GameServices.h"
#include "world/TerrainEngine.h"

namespace {

constexpr float kNoRoadPoint = -1.0f;

bool IsAbsent(const Vector2& point)
{
    return point.x == kNoRoadPoint || point.y == kNoRoadPoint;
}

// The side whose point is nearest; a later side wins only when strictly nearer.
int NearestSide(const Vector2& centre, const Vector2 (&offsets)[4], const Vector2& point)
{
    int best = 0;
    for (int side = 1; side < 4; ++side)
        if (DistanceSquared(centre + offsets[side], point) < DistanceSquared(centre + offsets[best], point))
            best = side;
    return best;
}

} // namespace

R_Road::~R_Road()
{
    // AddRoad handed the terrain this pointer, so it must be taken back before the object is gone.
    if (TerrainEngine* terrain = GetBattle().Terrain())
        terrain->RemoveRoad(this);
}

bool R_Road::LoadFromKAZ(std::istream& in)
{
    if (!VisibleObject::LoadFromKAZ(in))
        return false;
    std::array<Vector2, kStoredPointCount> stored;
    for (Vector2& point : stored)
        if (!ObjectRecord::ReadFloat(in, point.x) || !ObjectRecord::ReadFloat(in, point.y))
            return false;
    float width = 0.0f;
    char name[kNameFieldSize];
    if (!ObjectRecord::ReadFloat(in, width) || !ObjectRecord::ReadBytes(in, name, kNameFieldSize))
        return false;
    bool finite = std::isfinite(mPosition.x) && std::isfinite(mPosition.y) && std::isfinite(width);
    for (const Vector2& point : stored)
        finite = finite && point.IsFinite();
    if (!finite) {
        gDebugLog << "R_Road::LoadFromKAZ() -- value out of range" << '\n';
        gDebugLog.Flush();
        return false;
    }
    const float extent = float(WorldExtent);
    mCentreLine.clear();
    mCentreLine.emplace_back(mPosition.x, extent - mPosition.y);
    bool absent = false;
    for (Vector2& point : stored) {
        absent = absent || IsAbsent(point);
        // Skipped points keep their raw -1, at which IsPointNear stops. The first absent point
        // ends the line, even if later ones hold values.
        if (absent)
            continue;
        point.y = extent - point.y;
        mCentreLine.push_back(point);
    }
    mStoredPoints = stored;
    mWidth = width;
    mMaterialName = NameFromField(name);
    return true;
}

void R_Road::AttachToJunctions()
{
    ObjectManager* manager = GetBattle().Objects();
    if (manager == nullptr || mCentreLine.empty())
        return;
    // The ends move during the walk, so a later junction is measured against what an earlier one
    // left.
    manager->GetObjectRegistry().ForEach([this](GameObject* object) {
        if (object == nullptr || !object->HasKind(kKindVisibleObject) ||
            !(static_cast<VisibleObject*>(object)->GetTemplateName() == "RoadJunction"))
            return;
        // The template name alone does not prove the class, so the cast is still checked.
        auto* junction = dynamic_cast<RoadJunction*>(object);
        if (junction == nullptr)
            return;
        const Vector2 centre(junction->GetPosition().x, junction->GetPosition().y);
        const float half = junction->GetSize() * kSideFraction;
        if (DistanceSquared(mCentreLine.front(), centre) < kStartAttachSquared) {
            const float c = std::cos(junction->GetHeading()) * half;
            const float n = std::sin(junction->GetHeading()) * half;
            // Sides are numbered 0 to 3: at heading 0 with half 10 the offsets are (-10, 0), (0,
            // -10), (10, 0) and (0, 10).
            const Vector2 turned[4] = {{-c, -n}, {n, -c}, {c, n}, {-n, c}};
            const int side = NearestSide(centre, turned, mCentreLine.front());
            // The old end moves out to twice the offset and a new one goes on the side itself, so
            // the road leaves the junction straight: centre (100, 100) and offset (10, 0) start
            // the line at (110, 100), then (120, 100).
            mCentreLine.front() = centre + turned[side] * 2.0f;
            mCentreLine.insert(mCentreLine.begin(), centre + turned[side]);
            junction->MarkSideConnected(side);
        }
        if (DistanceSquared(mCentreLine.back(), centre) < kEndAttachSquared) {
            const Vector2 plain[4] = {{-half, 0.0f}, {0.0f, -half}, {half, 0.0f}, {0.0f, half}};
            const int side = NearestSide(centre, plain, mCentreLine.back());
            // The same in mirror order for the far end: the point on the side comes last.
            mCentreLine.back() = centre + plain[side] * 2.0f;
            mCentreLine.push_back(centre + plain[side]);
            junction->MarkSideConnected(side);
        }
    });
}

void R_Road::ReadResources(std::istream* file)
{
    VisibleObject::ReadResources(file);
    TerrainEngine* terrain = GetBattle().Terrain();
    // Done once, since attaching again on a reload would add more points to the ends. Attaching
    // comes before Build, which must get the line with its moved ends.
    if (!mBuilt && terrain != nullptr) {
        mBuilt = true;
        AttachToJunctions();
        terrain->AddRoad(this);
        if (!(mWidth > 0.0f)) {
            gDebugLog << "R_Road::ReadResources() -- width " << mWidth << " builds no strip" << '\n';
            gDebugLog.Flush();
        }
        if (!RoadGeometry::Build(mCentreLine, mWidth, *terrain, mChunks)) {
            gDebugLog << "R_Road::ReadResources() -- strip out of range, not built" << '\n';
            gDebugLog.Flush();
        }
    }
    // Outside the block that runs once, so each reload fetches the material again.
    mMaterial = RoadJunction::FetchMaterial(mMaterialName, "R_Road::ReadResources()");
}

void R_Road::Draw(int pass)
{
    const TerrainEngine* terrain = GetBattle().Terrain();
    if ((pass & 2) == 0 || terrain == nullptr || mChunks.GetCount() == 0)
        return;
    if (!gRenderer.SetMaterial(mMaterial)) {
        gDebugLog << "R_Road::Draw() -- couldn't set material" << '\n';
        gDebugLog.Flush();
    }
    // Chunk vertices are in world coordinates, so an identity matrix is set for them; the caller's
    // matrix and texture filter are put back at the end.
    const Matrix saved(gRenderer.mWorld);
    gRenderer.SetWorldMatrix(Matrix());
    RenderStateCache& states = gRenderer.mStateCache;
    const uint32_t filter = states.GetTextureFilter();
    states.SetTextureFilter(1);
    for (size_t k = mChunks.GetCount(); k-- > 0;) {
        const BoundingBox& box = mChunks.mBounds[k];
        if (!terrain->IsRectVisible(Vector2(box.mMin.x * kCullLow, box.mMin.y * kCullLow),
                                    Vector2(box.mMax.x * kCullHigh, box.mMax.y * kCullHigh)))
            continue;
        std::vector<Vertex>& vertices = mChunks.mVertices[k];
        // Heights follow the ground as it stands at the chunk's first visible draw.
        if (mChunks.mHeightsRefreshed[k] == 0) {
            // Marked per chunk, so one still out of view waits for its turn; once marked, its
            // heights are not read again.
            mChunks.mHeightsRefreshed[k] = 1;
            for (Vertex& v : vertices)
                v.z = terrain->GetSurfaceHeightAt(Vector2(v.x, v.y)) + RoadGeometry::kLift;
        }
        std::vector<uint16_t>& indices = mChunks.mIndices[k];
        gRenderer.DrawRoadTriangles(vertices.data(), DWORD(vertices.size()), indices.data(), DWORD(indices.size()), 0);
    }
    states.SetTextureFilter(filter);
    gRenderer.SetWorldMatrix(saved);
}

bool R_Road::IsPointNear(const Vector2& point) const
{
    // Asked of the line the record gave, from the position through the stored points: attaching
    // to a junction moves the drawn line's ends, not where the road counts as road.
    constexpr float kNearSquared = kNearDistance * kNearDistance;
    Vector2 from(mPosition.x, mPosition.y);
    for (const Vector2& to : mStoredPoints) {
        // A road whose first stored point is absent has no segment and is near nothing.
        if (IsAbsent(to))
            return false;
        // Squares are compared, which spares a square root; a point at exactly kNearDistance does
        // not count.
        if (DistanceSquaredToSegment(point, from, to) < kNearSquared)
            return true;
        from = to;
    }
    return false;
}
