// The strategic map's relief model, view, shading, conversions and picks.
#include "screens/StrategicView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Display.h"
#include "app/GameApp.h"
#include "core/GameSettings.h"
#include "core/PathManager.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/MathConstants.h"
#include "platform/Window.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "objects/GameObject.h"
#include "objects/ObjectManager.h"
#include "objects/PhysicalObject.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "units/Unit.h"
#include "world/TerrainEngine.h"

namespace {

// Angles are in radians: the view starts tilted 30 degrees, and clamping stops it at 60 degrees.
constexpr float kStartTilt = kPi / 6.0f;
constexpr float kMaxTilt = kPi / 3.0f;

// A float from a world file or a peer, made safe for an integer cast.
int32_t ClampToInt(float value, int32_t low, int32_t high)
{
    // The negated comparison is also true for NaN, which therefore returns low instead of reaching
    // the cast. ClampToInt(NaN, 0, 255) gives 0.
    if (!(value >= float(low)))
        return low;
    // Stopping at high itself keeps large values and infinity away from the cast, where an
    // out-of-range float is undefined behaviour.
    if (value >= float(high))
        return high;
    return int32_t(value);
}

bool IsDestroyedObject(const GameObject& object)
{
    // The kind test has to come first, because it is what justifies the static_cast after it.
    return object.HasKind(kKindPhysicalObject) &&
           static_cast<const PhysicalObject&>(object).mDamageState == PhysicalObject::kDestroyed;
}

// One of the platoon's vehicles is live and known to the force.
bool HasKnownLiveVehicle(const Unit& platoon, const Force& force)
{
    // Slots may be empty, so a null vehicle is skipped rather than ending the search. One vehicle
    // that passes is enough.
    for (int slot = 0; slot < Unit::kMaxVehicles; ++slot) {
        const GameObject* vehicle = platoon.GetVehicle(slot);
        if (vehicle != nullptr && vehicle->IsActive() && !IsDestroyedObject(*vehicle) &&
            force.mKnownObjects.Find(vehicle->mId) != nullptr)
            return true;
    }
    return false;
}

} // namespace

// Without rules, with fog off, or when the owner's team is the local team, the object counts as
// seen. Otherwise the local force has to know it, and with no local force nothing is seen. A unit
// is not looked up by its own id: it is seen through its vehicles, so one whose known vehicles are
// all destroyed or inactive is hidden.
bool IsSeenUnderFog(const GameObject& object)
{
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (rules == nullptr || rules->mFogOfWar == 0 || rules->GetForceTeam(object.mOwner) == rules->GetLocalTeam())
        return true;
    const Force* local = rules->GetForce(rules->mLocalForce);
    if (local == nullptr)
        return false;
    if (!object.HasKind(kKindUnit))
        return local->mKnownObjects.Find(object.mId) != nullptr;
    return HasKnownLiveVehicle(static_cast<const Unit&>(object), *local);
}

// Takes the display's size if both sides are positive, then the renderer's, and otherwise keeps
// 640 x 480. Callers therefore get a positive size even before a display exists.
void StrategicView::GetScreenSize(float& width, float& height)
{
    width = 640.0f;
    height = 480.0f;
    if (gGameApp.mDisplay != nullptr && gGameApp.mDisplay->GetWidth() > 0 && gGameApp.mDisplay->GetHeight() > 0) {
        width = float(gGameApp.mDisplay->GetWidth());
        height = float(gGameApp.mDisplay->GetHeight());
    } else if (gRenderer.mRenderWidth > 0 && gRenderer.mRenderHeight > 0) {
        width = float(gRenderer.mRenderWidth);
        height = float(gRenderer.mRenderHeight);
    }
}

float StrategicView::ModelSizeFor(uint32_t mode)
{
    if (mode == 1 || mode == 3)
        return 287.7f;
    if (mode == 2)
        return 256.0f;
    // The remaining modes size the model by the screen: 640 pixels across give 0.65 * 640 = 416
    // units.
    float width = 0.0f, height = 0.0f;
    GetScreenSize(width, height);
    return 0.65f * width;
}

namespace {

// Returns false when there is no terrain or it reports no extent; callers must then leave width
// and depth unused. A true result also means that mTerrain is set.
bool MapSize(float& width, float& depth)
{
    return gGameApp.mBattle.mTerrain != nullptr && gGameApp.mBattle.mTerrain->GetMapExtent(width, depth);
}

} // namespace

StrategicView::StrategicView() = default;

StrategicView::~StrategicView()
{
    ReleaseBackground();
}

void StrategicView::ReleaseBackground()
{
    if (mBackground != nullptr)
        gRenderer.ReleaseMaterial(mBackground);
    // Clearing the pointer makes a second call harmless, which matters because Reset, SetUpGrid,
    // LoadBackground and the destructor all come through here.
    mBackground = nullptr;
}

void StrategicView::ForgetMaterials()
{
    // The renderer's material list is rebuilt with its device: look the names up again.
    mIcons.fill(nullptr);
    // The tried flags go together with the pointers, so that they do not describe lookups made in
    // the old list. Nothing is released here, unlike the background, which is handed back to the
    // renderer.
    mIconTried.fill(false);
    mTileMaterial = nullptr;
    mFallback = nullptr;
}

// An empty mTriangles is the sign that there is no model: GetHeightOnMap and
// GetWorldPositionFromClick test it before they index the vertices.
void StrategicView::FreeModel()
{
    mVertices.clear();
    mRotated.clear();
    mTriangles.clear();
    mNormals.clear();
    mColors.clear();
    mProjected.clear();
}

void StrategicView::ClearMarks()
{
    mUnitMarks.clear();
    mUnitMarkIndex.clear();
    mBridgeMarks.clear();
    mSwampMarks.clear();
    mMinefieldMarks.clear();
}

// Puts the angles back and drops materials, marks and text points, but keeps the relief model.
// mRotation is not recomputed here; it keeps its old values until RebuildRotation runs again.
void StrategicView::Reset()
{
    mTilt = mMode == 2 ? 0.0f : kStartTilt;
    mYaw = kPi;
    ReleaseBackground();
    ForgetMaterials();
    ClearMarks();
    ClearTextPoints();
    StopTilt();
    StopRotation();
}

void StrategicView::SetView(float tilt, float yaw)
{
    mTilt = std::clamp(tilt, 0.0f, kMaxTilt);
    mYaw = yaw;
    // This renews the matrix but not mRotated, so picking works on the old pose until Update turns
    // the vertices again. In modes other than 0 that takes a nonzero rate or a nonzero force
    // argument.
    RebuildRotation();
}

void StrategicView::AddTextPoint(uint32_t column, uint32_t row)
{
    // The array has a fixed size, so points beyond the limit are logged and dropped while the
    // earlier ones stay.
    if (mTextPointCount >= kMaxTextPoints) {
        gDebugLog << "OOPS! Map has exceeded maximum amount of TextPoints." << '\n';
        gDebugLog.Flush();
        return;
    }
    mTextPoints[size_t(mTextPointCount++)] = {column, row};
}

// Builds the model anew for the current mode and terrain. The old model is freed before the map is
// checked, so an early return leaves an empty model that the height and pick methods recognise,
// not one belonging to another map. Text points are replaced once the playable area is known to be
// valid.
void StrategicView::SetUpGrid()
{
    mTilt = mMode == 2 ? 0.0f : kStartTilt;
    mYaw = kPi;
    mColumns = kColumns;
    mRows = kRows;
    mGridInterval = 4;
    // The model is square whatever the map's proportions, which is why x and y are converted with
    // separate ratios throughout.
    mModelWidth = mModelDepth = ModelSizeFor(mMode);
    FreeModel();
    ReleaseBackground();
    ForgetMaterials();

    float width = 0.0f;
    float depth = 0.0f;
    if (!MapSize(width, depth))
        return;
    // A map 6144 wide uses interval 6 and one 8192 wide keeps the 4 set above. Other widths also
    // keep 4, but with a warning.
    if (width == 6144.0f)
        mGridInterval = 6;
    else if (width != 8192.0f) {
        gDebugLog << "WARNING: Unexpected map size, using default grid interval." << '\n';
        gDebugLog.Flush();
    }
    // The border lies on both sides, so it comes off twice. World positions on the model are
    // measured from kBorder.
    width -= 2.0f * kBorder;
    depth -= 2.0f * kBorder;
    // The height scale divides by the playable size: a map no larger than its borders has no grid.
    if (!(width > 0.0f) || !(depth > 0.0f)) {
        gDebugLog << "StrategicView::SetUpGrid: no playable area (" << width << " x " << depth << ")" << '\n';
        gDebugLog.Flush();
        return;
    }
    mPlayableWidth = width;
    mPlayableDepth = depth;

    ClearTextPoints();
    if (ObjectManager* objects = gGameApp.mBattle.mObjectManager.get()) {
        // Both operands are integers, so the quotient loses its fraction before it becomes a
        // float.
        const float q = float((mColumns - 1) / uint32_t(mGridInterval));
        objects->GetObjectRegistry().ForEach([&](GameObject* object) {
            if (!object->HasKind(kKindTextPoint))
                return;
            const Vector3& at = object->mPosition;
            const float row = (at.y - kBorder) * float(mRows - 1) / (float(mGridInterval) * mPlayableDepth);
            // Columns run against world x: a point at x = kBorder gets column q, and one at the
            // far playable edge gets column 0.
            const float column = (1.0f - (at.x - kBorder) / mPlayableWidth) * q;
            // Fractions are cut off and points outside the playable area are pinned to the limits;
            // a NaN coordinate gives 0.
            AddTextPoint(uint32_t(ClampToInt(column, 0, int32_t(mColumns))),
                         uint32_t(ClampToInt(row, 0, int32_t(mRows))));
        });
    }

    // Dereferencing is allowed here because MapSize succeeded above, and it does so only with a
    // terrain present.
    const TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    mWaterFloor = terrain.GetFloorHeight();
    const uint32_t count = mColumns * mRows;
    mVertices.resize(count);
    mRotated.resize(count);
    mNormals.resize(count);
    mColors.assign(count, 0xFFFFFFFFu);
    mProjected.resize(count);
    // The extremes start at opposite ends, so the first rim vertex lowers mLowestRim and a
    // positive height raises mHighestRim. Both are kept in model units, after scaling.
    mHighestRim = 0.0f;
    mLowestRim = 1000000.0f;
    // Turns world height into model height: the horizontal scale times the exaggeration
    // kHeightScale. GetHeightOnMap and GetWorldPositionFromClick divide by the same factor, so a
    // change here has to be made there too.
    const float scale = mModelWidth / mPlayableWidth * kHeightScale;
    const int32_t halfColumns = int32_t(mColumns / 2);
    const int32_t halfRows = int32_t(mRows / 2);
    for (uint32_t r = 0; r < mRows; ++r) {
        for (uint32_t c = 0; c < mColumns; ++c) {
            const uint32_t i = r * mColumns + c;
            // Sampled where the model-to-world conversion puts the vertex, so that both agree.
            const Vector3 world((float(mColumns - c - 1) / float(mColumns - 1)) * mPlayableWidth + kBorder,
                                float(r) / float(mRows - 1) * mPlayableDepth + kBorder, 0.0f);
            // Ground below the floor height is raised to it, so the relief is flat there instead
            // of showing the bed.
            const float height = std::max(terrain.GetSurfaceHeight(world), mWaterFloor) * scale;
            if (r == 0 || c == 0 || r == mRows - 1 || c == mColumns - 1) {
                mHighestRim = std::max(mHighestRim, height);
                mLowestRim = std::min(mLowestRim, height);
            }
            ModelVertex& vertex = mVertices[i];
            // Centres the model on the origin. With 65 columns halfColumns is 32 and x runs from
            // -32/64 to 32/64 of mModelWidth, the range WorldFromModel expects. An even count
            // would shift the model by half a cell against that conversion.
            vertex.mPosition = Vector3(float(int32_t(c) - halfColumns) * mModelWidth / float(mColumns - 1),
                                       float(int32_t(r) - halfRows) * mModelDepth / float(mRows - 1), height);
            // Both texture coordinates fall as the indices rise: u follows world x, which is
            // mirrored against the columns, while v runs opposite to world y.
            vertex.mU = 1.0f - float(c) / float(mColumns - 1);
            vertex.mV = 1.0f - float(r) / float(mRows - 1);
            mRotated[i] = vertex.mPosition;
            terrain.GetSurfaceNormal(world, mNormals[i]);
        }
    }
    // The first triangles of all cells fill the front half of the array and the second ones the
    // back half, so cell k owns entries k and k + cells. The height lookup and picking depend on
    // this layout. Indices are 16 bits wide, which limits the grid to 65536 vertices.
    const uint32_t cells = (mColumns - 1) * (mRows - 1);
    mTriangles.resize(2 * cells);
    for (uint32_t r = 0; r + 1 < mRows; ++r) {
        for (uint32_t c = 0; c + 1 < mColumns; ++c) {
            // For a grid of 3 x 3 vertices, r = 1 and c = 0 give k = 2, here = 3 and below = 6.
            // The cell's triangles are then {3, 4, 6} at entry 2 and {4, 7, 6} at entry 6, sharing
            // the diagonal from 4 to 6.
            const uint32_t k = r * (mColumns - 1) + c;
            const uint32_t here = r * mColumns + c;
            const uint32_t below = (r + 1) * mColumns + c;
            mTriangles[k] = {uint16_t(here), uint16_t(here + 1), uint16_t(below)};
            mTriangles[k + cells] = {uint16_t(here + 1), uint16_t(below + 1), uint16_t(below)};
        }
    }
    LoadBackground();
    // The nonzero force makes the vertices turn even though no time passes and the view may be at
    // rest; mRotated holds unturned copies until then.
    Update(0.0f, 1);
}

void StrategicView::LoadBackground()
{
    ReleaseBackground();
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    if (rules == nullptr)
        return;
    // The mission's description names the map's picture; a world file loaded on its own gives
    // the name of its material. In a network game the name comes from the server: only a plain
    // name in the map folder.
    const MissionDescription& mission = rules->mMission;
    const bool pictured = mission.IsValid() && mission.mStrategicMapPicture.Length() > 0;
    const String name = FileName(pictured ? mission.mStrategicMapPicture : rules->mWorldFileName).GetFileName();
    const char* text = name.GetText();
    const bool plain = FileName::IsBareFileName(text) && std::strchr(text, '/') == nullptr;
    // On refusal mBackground stays null, because the old one was released at the top. The log
    // shows the full name before it was cut down, escaped because it may come from another
    // machine.
    if (!plain) {
        gDebugLog << "StrategicView::LoadBackground: refused world file name \""
                  << LogEscaped((pictured ? mission.mStrategicMapPicture : rules->mWorldFileName).GetText()) << "\""
                  << '\n';
        gDebugLog.Flush();
        return;
    }
    mBackground = gRenderer.GetMaterial(text, true);
}

void StrategicView::RebuildRotation()
{
    // Rotation about x by -tilt after rotation about z by -yaw.
    const float ct = std::cos(-mTilt);
    const float st = std::sin(-mTilt);
    const float cy = std::cos(-mYaw);
    const float sy = std::sin(-mYaw);
    const float z[3][3] = {{cy, -sy, 0.0f}, {sy, cy, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const float x[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, ct, -st}, {0.0f, st, ct}};
    // The product x * z applies the turn about z first and the tilt second. With no tilt and the
    // starting yaw of pi, a point (x, y, z) becomes (-x, -y, z) apart from rounding: the map is
    // turned half round.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            mRotation[i][j] = x[i][0] * z[0][j] + x[i][1] * z[1][j] + x[i][2] * z[2][j];
}

Vector3 StrategicView::Rotate(const Vector3& p) const
{
    return Vector3(mRotation[0][0] * p.x + mRotation[0][1] * p.y + mRotation[0][2] * p.z,
                   mRotation[1][0] * p.x + mRotation[1][1] * p.y + mRotation[1][2] * p.z,
                   mRotation[2][0] * p.x + mRotation[2][1] * p.y + mRotation[2][2] * p.z);
}

// Takes an already rotated point and returns pixels in x and y and a depth in z. Height brings a
// point nearer: z = 0 gives d = 0.5, a scale of 1.0 and depth 0.5, while z = 100 gives d = 0.6, a
// scale of 1.1 and depth 0.4. That scale applies only with mPlacementFlag set, and not in mode 2.
Vector3 StrategicView::Project(const Vector3& p) const
{
    const float lifted = p.z + 500.0f;
    // Points lower than -500 are held at d = 0, so the scale stays at 0.5 or more and the depth
    // does not exceed 1.
    const float d = lifted > 0.0f ? lifted * 0.001f : 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    GetScreenSize(width, height);
    float sx = 0.0f;
    float sy = 0.0f;
    if (mMode == 2) {
        sx = p.x + 0.7331f * width;
        sy = p.y + 0.358f * height;
    } else if (mMode == 1 || mMode == 3) {
        if (mPlacementFlag) {
            sx = 0.38f * width + (d + 0.5f) * p.x - 20.0f;
            sy = 0.35f * height + (d + 0.5f) * p.y + 10.0f;
        } else {
            sx = width + p.x;
            sy = height + p.y;
        }
    } else {
        float x0 = 0.0f;
        float y0 = 0.0f;
        // The middle of the screen is shifted by the viewport's origin, if there is a current
        // viewport.
        if (const Viewport* viewport = gRenderer.GetCurrentViewport()) {
            x0 = float(viewport->GetX());
            y0 = float(viewport->GetY());
        }
        float f = 1.0f;
        if (mPlacementFlag) {
            // A smaller view (the screen size setting) draws a smaller map.
            const int size =
                gGameApp.mSettings != nullptr ? gGameApp.mSettings->GetScreenSize() : GameSettings::kMaxScreenSize;
            // Each step below the largest size takes off 5 percent: two steps down give 0.9 times
            // the perspective scale.
            f = (1.0f - float(GameSettings::kMaxScreenSize - size) * 0.05f) * (d + 0.5f);
        }
        sx = 0.5f * width + x0 + f * p.x;
        sy = 0.5f * height + y0 + f * p.y;
    }
    return Vector3(sx, sy, 1.0f - d);
}

// Undoes the centring and the mirrored x: x = -mModelWidth / 2 is the playable edge with the
// highest world x. The height is asked of the terrain, not interpolated from the model, and
// positions off the model are not clamped.
Vector3 StrategicView::WorldFromModel(float x, float y) const
{
    Vector3 world((1.0f - (x + mModelWidth * 0.5f) / mModelWidth) * mPlayableWidth + kBorder,
                  (y + mModelDepth * 0.5f) * mPlayableDepth / mModelDepth + kBorder, 0.0f);
    if (gGameApp.mBattle.mTerrain != nullptr)
        world.z = gGameApp.mBattle.mTerrain->GetSurfaceHeight(world);
    return world;
}

// Positions outside the playable area are pinned to the model's edge, so a distant object still
// gets a place on the map and GetHeightOnMap is not asked about points off the model.
Vector3 StrategicView::ModelFromWorld(const Vector3& world) const
{
    const float halfWidth = mModelWidth * 0.5f;
    const float halfDepth = mModelDepth * 0.5f;
    float x = (1.0f - (world.x - kBorder) / mPlayableWidth) * mModelWidth - halfWidth;
    float y = (world.y - kBorder) * mModelDepth / mPlayableDepth - halfDepth;
    // NaN from a file or a peer lands on the model's corner.
    x = std::isnan(x) ? -halfWidth : std::clamp(x, -halfWidth, halfWidth);
    y = std::isnan(y) ? -halfDepth : std::clamp(y, -halfDepth, halfDepth);
    const float height = std::max(GetHeightOnMap(x, y), mWaterFloor);
    // GetHeightOnMap answers in world units, so the height is scaled to the model again. The extra
    // 5 model units lift the point clear of the surface.
    return Vector3(x, y, kHeightScale * mModelWidth / mPlayableWidth * height + 5.0f);
}

Vector3 StrategicView::ScreenFromWorld(const Vector3& world) const
{
    // The result follows mRotation as it is now, so after a change of angles RebuildRotation has
    // to come first.
    return Project(Rotate(ModelFromWorld(world)));
}

// Finds the height at (x, y) from the weights u and v of corners b and c in the ground plane. With
// force set, a point outside the triangle takes corner a's height and the call still succeeds;
// without it the call returns false and leaves height alone.
bool StrategicView::HeightInTriangle(uint32_t k, float x, float y, bool force, float& height) const
{
    const auto& triangle = mTriangles[k];
    const Vector3& a = mVertices[triangle[0]].mPosition;
    const Vector3& b = mVertices[triangle[1]].mPosition;
    const Vector3& c = mVertices[triangle[2]].mPosition;
    const float e1x = b.x - a.x;
    const float e1y = b.y - a.y;
    const float e2x = c.x - a.x;
    const float e2y = c.y - a.y;
    // Twice the signed area in the plane. Zero means the corners lie on one line, where the
    // weights do not exist and the division has to be skipped.
    const float det = e1x * e2y - e1y * e2x;
    float u = 0.0f;
    float v = 0.0f;
    if (det != 0.0f) {
        const float px = x - a.x;
        const float py = y - a.y;
        u = (px * e2y - py * e2x) / det;
        v = (e1x * py - e1y * px) / det;
    }
    // A little slack keeps a point on the shared diagonal from falling outside both triangles
    // through rounding.
    constexpr float kSlack = 1.0e-4f;
    const bool inside = det != 0.0f && u >= -kSlack && v >= -kSlack && u + v <= 1.0f + kSlack;
    if (!inside) {
        if (!force)
            return false;
        u = v = 0.0f;
    }
    height = a.z + u * (b.z - a.z) + v * (c.z - a.z);
    return true;
}

// Takes centred model coordinates and returns a world height. It finds the cell by division and
// then tries that cell's two triangles. A missing map, an empty model or a point off the model is
// logged and gives 0.
float StrategicView::GetHeightOnMap(float x, float y) const
{
    float width = 0.0f;
    float depth = 0.0f;
    if (!MapSize(width, depth)) {
        gDebugLog << "ERROR getting map size in StrategicView::GetHeightOnMap" << '\n';
        gDebugLog.Flush();
        return 0.0f;
    }
    const float fx = float(mColumns - 1) * (x + mModelWidth * 0.5f) / mModelWidth;
    const float fy = float(mRows - 1) * (y + mModelDepth * 0.5f) / mModelDepth;
    // NaN fails these comparisons as well, so it is reported as a bad location.
    const bool onModel = fx >= 0.0f && fy >= 0.0f && fx <= float(mColumns - 1) && fy <= float(mRows - 1);
    if (!onModel || mTriangles.empty()) {
        gDebugLog << "[ERROR] Bad location for GetHeightOnMap(" << (x + mModelWidth * 0.5f) << ", "
                  << (y + mModelDepth * 0.5f) << ")" << '\n';
        gDebugLog.Flush();
        return 0.0f;
    }
    // The far edges belong to the last cell.
    const uint32_t column = uint32_t(ClampToInt(fx, 0, int32_t(mColumns) - 2));
    const uint32_t row = uint32_t(ClampToInt(fy, 0, int32_t(mRows) - 2));
    const uint32_t k = row * (mColumns - 1) + column;
    const uint32_t cells = (mColumns - 1) * (mRows - 1);
    float height = 0.0f;
    // The second triangle is forced, so a point that rounding puts outside both still gets a
    // height.
    if (!HeightInTriangle(k, x, y, false, height))
        HeightInTriangle(k + cells, x, y, true, height);
    return height * mPlayableWidth / (kHeightScale * mModelWidth);
}

void StrategicView::CollectSightPlatoons()
{
    // Cleared before the checks, so without rules or a local force no circles remain and mode 0
    // shades the whole map as unseen.
    mSightCircles.clear();
    const RulesEngine* rules = gGameApp.mBattle.mRulesEngine.get();
    const Force* force = rules != nullptr ? rules->GetForce(rules->mLocalForce) : nullptr;
    if (force == nullptr)
        return;
    for (int i = 0; i < force->GetPlatoonCount(); ++i) {
        const Unit* platoon = force->GetPlatoonAt(i);
        if (platoon == nullptr || platoon->CountLiveVehicles() == 0)
            continue;
        // The range depends on the members only: asked once here rather than at every vertex.
        const float range = platoon->GetSightRange();
        // The range is stored squared, which spares IsSeenAt a square root for each vertex and
        // platoon.
        mSightCircles.push_back({platoon->mPosition.x, platoon->mPosition.y, range * range});
    }
}

bool StrategicView::IsSeenAt(float worldX, float worldY) const
{
    // As Unit::IsWithinSightRange, in the plane.
    for (const SightCircle& circle : mSightCircles) {
        const float dx = worldX - circle.mX;
        const float dy = worldY - circle.mY;
        // The comparison is strict, so a platoon with range 0 reveals nothing, not even its own
        // spot.
        if (dx * dx + dy * dy < circle.mRangeSquared)
            return true;
    }
    return false;
}

// Gives each vertex a colour from its normal and the turned light, then by mode: plain grey in 1,
// sight in 0, placement sides in 3. Mode 2 keeps the white set in SetUpGrid. mNormals and mColors
// must be as long as mVertices, which SetUpGrid ensures.
void StrategicView::Shade()
{
    // The light turns with the view.
    const float cy = std::cos(-mYaw);
    const float sy = std::sin(-mYaw);
    const float ct = std::cos(-mTilt);
    const float st = std::sin(-mTilt);
    const Vector3 base(2.0f, -0.2f, 1.8f);
    const Vector3 turned(cy * base.x - sy * base.y, sy * base.x + cy * base.y, base.z);
    // Applies the same yaw and tilt as RebuildRotation, so a change to the signs or the order
    // there has to be repeated here.
    const Vector3 light(turned.x, ct * turned.y - st * turned.z, st * turned.y + ct * turned.z);
    if (mMode == 0)
        CollectSightPlatoons();
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    for (size_t i = 0; i < mVertices.size(); ++i) {
        const Vector3& n = mNormals[i];
        // Faces turned away keep 0.2. The light is longer than a unit vector, so products from 0.8
        // upwards are already full brightness; a product of 0.5 gives 0.7.
        const float brightness = std::min(1.0f, std::max(0.0f, n.x * light.x + n.y * light.y + n.z * light.z) + 0.2f);
        auto grey = [](float level) {
            const uint32_t value = uint32_t(ClampToInt(std::round(level), 0, 255));
            return 0xFF000000u | (value << 16) | (value << 8) | value;
        };
        if (mMode == 1) {
            mColors[i] = grey(brightness * 255.0f);
        } else if (mMode == 0) {
            // The sight test needs the vertex's place on the map only, not the ground's height.
            const Vector3& at = mVertices[i].mPosition;
            const float worldX = (1.0f - (at.x + mModelWidth * 0.5f) / mModelWidth) * mPlayableWidth + kBorder;
            const float worldY = (at.y + mModelDepth * 0.5f) * mPlayableDepth / mModelDepth + kBorder;
            const bool seen = IsSeenAt(worldX, worldY);
            // Ground out of sight is darkened, not blackened: brightness 0.7 gives level 70 there,
            // and full brightness gives 100 instead of 255.
            mColors[i] = grey(brightness * (seen ? 255.0f : 100.0f));
        } else if (mMode == 3) {
            const Vector3& at = mVertices[i].mPosition;
            const Vector3 world = WorldFromModel(at.x, at.y);
            const uint32_t mask = objects != nullptr ? objects->PlacementMaskAt(Vector2(world.x, world.y)) : 0;
            float tint[3];
            // Ground with an empty mask starts as neutral grey; otherwise the tint starts at black
            // and the sides' colours are added.
            std::fill(tint, tint + 3, mask == 0 ? 0.6f : 0.0f);
            for (int slot = 0; slot < 4; ++slot) {
                // The mask holds four fields of 4 bits, each 0 for none or a side's index plus
                // one. Mask 0x0203 has 3 in slot 0 and 2 in slot 2, so it adds GetColor(2, 1) and
                // GetColor(1, 3).
                const int32_t value = int32_t((mask >> (4 * slot)) & 0xFu);
                // A side outside the table tints nothing.
                if (value == 0 || value - 1 > 4)
                    continue;
                const uint32_t color = gRenderer.mSideColors.GetColor(value - 1, slot + 1);
                tint[0] += float((color >> 16) & 0xFFu) / 256.0f;
                tint[1] += float((color >> 8) & 0xFFu) / 256.0f;
                tint[2] += float(color & 0xFFu) / 256.0f;
            }
            uint32_t packed = 0xFF000000u;
            for (int channel = 0; channel < 3; ++channel) {
                // Sums of overlapping sides can pass 1, so they are capped before the shading;
                // otherwise the relief would wash out where areas overlap.
                const float level = std::min(tint[channel], 1.0f) * brightness * 255.0f;
                packed |= uint32_t(ClampToInt(std::round(level), 0, 255)) << (16 - 8 * channel);
            }
            mColors[i] = packed;
        }
    }
}

// Mode 0 turns the vertices on each call; the other modes skip this while both rates are zero and
// force is 0. Shading and marks are renewed either way, since what they show can change while the
// view rests.
void StrategicView::Update(float dt, int force)
{
    if (mMode == 2)
        mTilt = 0.0f;
    const bool still = mTiltRate == 0.0f && mYawRate == 0.0f && force == 0;
    if (!(mMode != 0 && still)) {
        // A NaN or infinite time step would spoil both angles for good, so such a step moves
        // nothing.
        if (std::isfinite(dt)) {
            mTilt = std::clamp(mTilt + dt * mTiltRate, 0.0f, kMaxTilt);
            if (mMode == 2)
                mTilt = 0.0f;
            // A positive rate lowers the yaw, the opposite of the tilt above.
            mYaw -= dt * mYawRate;
        }
        // std::clamp passes NaN through, for instance one given to SetView, so the angles are
        // tested separately before the matrix is built.
        if (!std::isfinite(mTilt))
            mTilt = kStartTilt;
        if (!std::isfinite(mYaw))
            mYaw = kPi;
        RebuildRotation();
        for (size_t i = 0; i < mVertices.size(); ++i)
            mRotated[i] = Rotate(mVertices[i].mPosition);
    }
    Shade();
    // Marks come last, when the angles and the matrix have their values for this call.
    RebuildMarks();
}

// Looks for marks less than 10 pixels away on both axes and returns the id with the smallest dx +
// dy: offsets (4, 4) beat (9, 0). On a tie the earlier mark stays. No mark in reach gives -1,
// whereas a missing object manager gives 0.
int32_t StrategicView::PickNearestUnit(int x, int y) const
{
    if (gGameApp.mBattle.mObjectManager == nullptr)
        return 0;
    int32_t nearest = -1;
    float best = 0.0f;
    for (const StrategicMark& mark : mUnitMarks) {
        const float dx = std::abs(mark.mScreenX - float(x));
        const float dy = std::abs(mark.mScreenY - float(y));
        if (!(dx < 10.0f && dy < 10.0f))
            continue;
        if (nearest == -1 || dx + dy < best) {
            nearest = int32_t(mark.mId);
            best = dx + dy;
        }
    }
    return nearest;
}

// The id comes from the last built marks, so the object is looked up afresh and must be a unit;
// otherwise the result is null.
GameObject* StrategicView::GetObjectAtClick(int x, int y) const
{
    const int32_t id = PickNearestUnit(x, y);
    GameObject* object = gGameApp.mBattle.mObjectManager != nullptr && id != -1
                             ? gGameApp.mBattle.mObjectManager->FindObject(ObjectId(id))
                             : nullptr;
    return object != nullptr && object->HasKind(kKindUnit) ? object : nullptr;
}

// Projects the turned vertices and searches the triangles for one covering the click, then carries
// its weights over to the unturned model to get a world position. It uses the pose of the last
// Update. The first hit ends the search; with no hit, out is left unchanged.
bool StrategicView::GetWorldPositionFromClick(int x, int y, Vector3& out) const
{
    float width = 0.0f;
    float depth = 0.0f;
    if (!MapSize(width, depth)) {
        gDebugLog << "ERROR getting map size in StrategicView::GetWorldPositionFromClick" << '\n';
        gDebugLog.Flush();
        return false;
    }
    if (mTriangles.empty())
        return false;
    // mProjected is scratch space refilled on each call, so its contents do not need to outlive
    // this method.
    mProjected.resize(mRotated.size());
    for (size_t i = 0; i < mRotated.size(); ++i)
        mProjected[i] = Project(mRotated[i]);
    const float px = float(x);
    const float py = float(y);
    const uint32_t cells = (mColumns - 1) * (mRows - 1);
    for (uint32_t cell = 0; cell < cells; ++cell) {
        for (uint32_t k : {cell, cell + cells}) {
            const auto& triangle = mTriangles[k];
            const Vector3& a = mProjected[triangle[0]];
            const Vector3& b = mProjected[triangle[1]];
            const Vector3& c = mProjected[triangle[2]];
            // Weights u of C and v of B.
            const float cax = c.x - a.x;
            const float cay = c.y - a.y;
            const float bax = b.x - a.x;
            const float bay = b.y - a.y;
            const float det = cax * bay - cay * bax;
            // A triangle seen edge on covers nothing.
            if (!(std::abs(det) > 1.0e-6f))
                continue;
            const float qx = px - a.x;
            const float qy = py - a.y;
            const float u = (qx * bay - qy * bax) / det;
            const float v = (cax * qy - cay * qx) / det;
            // Written as a negation so that NaN from a bad projection counts as a miss.
            if (!(u >= 0.0f && v >= 0.0f && u + v <= 1.0f))
                continue;
            const Vector3& ma = mVertices[triangle[0]].mPosition;
            const Vector3& mb = mVertices[triangle[1]].mPosition;
            const Vector3& mc = mVertices[triangle[2]].mPosition;
            const float mx = ma.x + u * (mc.x - ma.x) + v * (mb.x - ma.x);
            const float my = ma.y + u * (mc.y - ma.y) + v * (mb.y - ma.y);
            const float mz = ma.z + u * (mc.z - ma.z) + v * (mb.z - ma.z);
            // Reverses the mirrored x: mx = 0 is the middle of the playable width, and mx =
            // mModelWidth / 2 gives kBorder.
            out.x = mPlayableWidth * 0.5f - mx * mPlayableWidth / mModelWidth + kBorder;
            out.y = my * mPlayableDepth / mModelDepth + mPlayableDepth * 0.5f + kBorder;
            // This height comes from the model, so it is interpolated between vertices and keeps
            // the raised water floor, unlike the one from WorldFromModel.
            out.z = mz * mPlayableWidth / (kHeightScale * mModelWidth);
            return true;
        }
    }
    return false;
}

bool StrategicView::GetPanelPositionFromClick(int x, int y, Vector3& out) const
{
    // The right and bottom limits are exclusive: x = kPanelX + kPanelWidth is already outside.
    if (x < kPanelX || x >= kPanelX + kPanelWidth || y < kPanelY || y >= kPanelY + kPanelHeight)
        return false;
    return GetWorldPositionFromClick(x, y, out);
}

void StrategicView::SteerByPointerMove(int32_t packedPosition)
{
    const auto* display = gGameApp.mDisplay.get();
    // The low 16 bits are x and the high 16 bits y: 0x00C80140 gives x = 320 and y = 200. Going
    // through unsigned keeps the shift from copying a sign bit into y.
    SteerByPointer(int(uint32_t(packedPosition) & 0xFFFF), int(uint32_t(packedPosition) >> 16),
                   display != nullptr ? display->GetWidth() : 0, display != nullptr ? display->GetHeight() : 0);
}

// The two axes are steered independently, so a corner turns and tilts together. Away from the
// edges the motion is stopped on each move, including one started through SteerByKey, which uses
// the same setters.
void StrategicView::SteerByPointer(int x, int y, int width, int height)
{
    if (x < kEdge)
        SetRotationRate(-kEdgeRotation);
    else if (x > width - kEdge)
        SetRotationRate(kEdgeRotation);
    else
        StopRotation();
    if (y < kEdge)
        SetTiltRate(-kEdgeTilt);
    else if (y > height - kEdge)
        SetTiltRate(kEdgeTilt);
    else
        StopTilt();
}

// Returns true for an arrow key, pressed or released, and false for other keys. Releasing one
// arrow stops its axis even while the opposite arrow is still held.
bool StrategicView::SteerByKey(int32_t key, bool down)
{
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
        if (down)
            SetRotationRate(key == VK_LEFT ? -kKeyRotation : kKeyRotation);
        else
            StopRotation();
        return true;
    case VK_UP:
    case VK_DOWN:
        if (down)
            SetTiltRate(key == VK_UP ? -kKeyTilt : kKeyTilt);
        else
            StopTilt();
        return true;
    default: return false;
    }
}
