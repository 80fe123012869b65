// The terrain engine's core: loading, camera and footprint, the culling image, queries, picking,
// the tick, the save-game values and the debug outlines.
#include "world/TerrainEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "common/renderer/Camera.h"
#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/GameSettings.h"
#include "core/MathConstants.h"
#include "world/GameServices.h"
#include "world/InterfaceObserver.h"
#include "world/QuadrantFile.h"
#include "world/TerrainCells.h"
#include "world/TerrainEngineShared.h"
#include "world/WaterBand.h"

namespace {

constexpr float kViewTolerance = 0.0001f;
constexpr float kAspectTolerance = 0.1f;
// The frustum is widened a little so that cells at its edge are not lost.
constexpr float kFrustumMargin = 1.05f;
constexpr float kMinimumRayLength = 0.001f;
// Steps of the ray march: one height sample.
constexpr float kRayStep = 16.0f;
constexpr int kRefineSteps = 24;
// The ground a pick reaches past the far distance, in cells, and the least cosine between a pick
// ray and the view's axis (the pointer lies inside the view, well within it).
constexpr float kPickCells = 2.0f;
constexpr float kPickLeastCosine = 0.25f;

// The footprint's outline before and after it is grown by half a cell at each corner.
constexpr int kFootprintPoints = 5;
constexpr int kGrownPoints = 4 * kFootprintPoints;

// Convex hull of up to kGrownPoints points, counter-clockwise; collinear points are dropped. At
// most capacity points are written.
int ConvexHull(const Vector2* points, int count, Vector2* hull, int capacity)
{
    count = std::clamp(count, 0, kGrownPoints);
    Vector2 sorted[kGrownPoints];
    std::copy(points, points + count, sorted);
    std::sort(sorted, sorted + count,
              [](const Vector2& a, const Vector2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    Vector2 chain[2 * kGrownPoints];
    int k = 0;
    auto turn = [](const Vector2& o, const Vector2& a, const Vector2& b) { return (a - o).Cross(b - o); };
    for (int i = 0; i < count; ++i) {
        while (k >= 2 && !(turn(chain[k - 2], chain[k - 1], sorted[i]) > 0.0f))
            --k;
        chain[k++] = sorted[i];
    }
    for (int i = count - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && !(turn(chain[k - 2], chain[k - 1], sorted[i]) > 0.0f))
            --k;
        chain[k++] = sorted[i];
    }
    const int size = std::min(std::max(0, k - 1), capacity);
    std::copy(chain, chain + size, hull);
    return size;
}

} // namespace

namespace terrain {

namespace {

const GameSettings* Settings()
{
    return CurrentSettings();
}

} // namespace

bool FogOn()
{
    return Settings() == nullptr || Settings()->mFogOn != 0;
}

bool CloudsOn()
{
    return Settings() == nullptr || Settings()->mCloudsOn == 1;
}

bool WaterOn()
{
    return Settings() == nullptr || Settings()->mWaterOn != 0;
}

bool AntiAliasOn()
{
    return Settings() == nullptr || Settings()->mAntiAlias != 0;
}

bool HorizonCullOn()
{
    return Settings() == nullptr || Settings()->mHorizonCullOn != 0;
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r * 4 + k] * b.m[k * 4 + c];
            out.m[r * 4 + c] = sum;
        }
    return out;
}

uint8_t GammaChannel(float value)
{
    // A negative or missing value would index before the table.
    if (!(value > 0.0f))
        return gRenderer.mGammaRamp[0];
    if (value > 255.0f)
        value = 255.0f;
    return gRenderer.mGammaRamp[int(value)];
}

bool CheckBareName(const char* name, const char* use)
{
    if (FileName::IsBareFileName(name))
        return true;
    gDebugLog << "terrain: refused " << use << " name \"" << LogEscaped(name) << "\"" << '\n';
    gDebugLog.Flush();
    return false;
}

} // namespace terrain

TerrainEngine::TerrainEngine(const Camera* camera)
    : mCullingImage(size_t(kImageSide) * kImageSide, 0), mCellMaterials(size_t(kImageSide) * kImageSide, nullptr),
      mNearGrid(size_t(kGridSide) * kGridSide)
{
    SetProjection(60.0f, 1.0f, 1.0f, 1000.0f);
    BuildProjection();
    ProjectionFromCamera(camera);
    ComputeSunDirection();
}

// The materials belong to the renderer's list, where other users may share them by name: the
// engine only lets go of its links.
TerrainEngine::~TerrainEngine() = default;

void TerrainEngine::ProjectionFromCamera(const Camera* camera)
{
    if (camera == nullptr)
        return;
    SetProjection(camera->mFieldOfView * 180.0f / kPi, camera->mAspectRatio, mNearDistance, camera->mFarPlane);
}

void TerrainEngine::BuildProjection()
{
    // The renderer's own projection: its view space looks along +z, so the footprint below takes
    // the far corners at +far.
    ProjectionValues values;
    values.mNear = mNearDistance;
    values.mFar = mFarDistance;
    values.mFieldOfView = 2.0f * mHalfFieldOfView;
    values.mAspect = mAspect;
    mProjection = values.BuildMatrix();
}

bool TerrainEngine::Load(const char* path, std::vector<uint8_t> groundTypes, int groundTypeSide,
                         int groundMaterialCount)
{
    gDebugLog << "reading terrain from " << LogEscapedPath(path) << '\n';
    gDebugLog.Flush();
    DebugLogLine("creating materials");
    mOutlineMaterial = gRenderer.GetColorMaterial(Color(255, 255, 255, 255));
    DebugLogLine("terrain textures from kaz file");
    gRenderer.LoadMaterialFile("terrain.cxp");
    mCurrentMaterial = nullptr;
    BuildProjection();
    mDebugRayOrigin = Vector3();
    mDebugRayDirection = Vector3(1.0f, 0.0f, 0.0f);
    mShowDebugRay = 0;
    DebugLogLine("Creating culling image...");
    std::fill(mCullingImage.begin(), mCullingImage.end(), 0);
    std::fill(mCellMaterials.begin(), mCellMaterials.end(), nullptr);
    mImageOriginValid = false;
    std::fill(std::begin(mSlotRecords), std::end(mSlotRecords), nullptr);
    mGroundTypeWarned = false;
    DebugLogLine("initializing map");
    if (mAtlas == nullptr)
        mAtlas = std::make_unique<TerrainAtlas>();
    if (groundMaterialCount == 0)
        groundTypes.clear();
    if (mAtlas->Init(path, std::move(groundTypes), groundTypeSide) != 0)
        return false;
    if (InterfaceObserver* ui = GetInterfaceObserver())
        ui->OnTerrainReady();
    return true;
}

bool TerrainEngine::SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue)
{
    mBackground[0] = red;
    mBackground[1] = green;
    mBackground[2] = blue;
    mBackgroundMaterial = gRenderer.GetColorMaterial(Color(red, green, blue, 255));
    Viewport* viewport = gRenderer.GetCurrentViewport();
    if (mBackgroundMaterial == nullptr || viewport == nullptr)
        return false;
    return viewport->SetBackgroundMaterial(mBackgroundMaterial->GetHandle());
}

void TerrainEngine::GetBackgroundColor(uint8_t& red, uint8_t& green, uint8_t& blue) const
{
    red = mBackground[0];
    green = mBackground[1];
    blue = mBackground[2];
}

void TerrainEngine::SetEnvironmentNames(const uint8_t* record)
{
    if (record == nullptr)
        return;
    auto word = [record](int at) {
        return uint32_t(record[at]) | uint32_t(record[at + 1]) << 8 | uint32_t(record[at + 2]) << 16 |
               uint32_t(record[at + 3]) << 24;
    };
    // A name that fills its field has no NUL: it is cut there, never read past.
    auto name = [record](int at) {
        constexpr size_t kNameSize = 32;
        const void* end = std::memchr(record + at, 0, kNameSize);
        const size_t length = end != nullptr ? size_t(static_cast<const uint8_t*>(end) - (record + at)) : kNameSize;
        return String(std::string(reinterpret_cast<const char*>(record + at), length).c_str());
    };
    mSeason = int32_t(word(404));
    mEnvironmentSounds.ambientName = name(408);
    mEnvironmentSounds.ambientVolume = std::bit_cast<float>(word(440));
    mEnvironmentSounds.soundAName = name(444);
    mEnvironmentSounds.soundAVolume = std::bit_cast<float>(word(476));
    mEnvironmentSounds.soundBName = name(480);
    mEnvironmentSounds.soundBVolume = std::bit_cast<float>(word(512));
    mEnvironmentSounds.interval = std::bit_cast<float>(word(516));
    mEnvironmentSounds.spread = std::bit_cast<float>(word(520));
}

// ---- Camera ----

void TerrainEngine::SetView(const Vector3& position, const Quat& orientation, const Camera* camera)
{
    if (!position.IsFinite())
        return;
    Matrix toWorld(orientation);
    toWorld.m[9] = position.x;
    toWorld.m[10] = position.y;
    toWorld.m[11] = position.z;
    Matrix view;
    if (!toWorld.Invert(view))
        return;
    mCameraToWorld = toWorld;
    const Matrix4 next(view);
    bool changed = false;
    for (int i = 0; i < 16 && !changed; ++i)
        changed = !(std::fabs(next.m[i] - mView.m[i]) < kViewTolerance);
    if (changed) {
        mView = next;
        mViewChanged = 1;
    }
    mCameraPosition = position;
    if (mAtlas != nullptr && mAtlas->IsInitialized()) {
        uint8_t loaded[TerrainAtlas::kSlotCount] = {};
        mAtlas->Update(position, mSlotRecords, loaded);
    }
    UpdateFrustum(camera);
}

void TerrainEngine::SetProjection(float fieldOfViewDegrees, float aspect, float nearDistance, float farDistance)
{
    if (!std::isfinite(fieldOfViewDegrees) || !std::isfinite(aspect) || !std::isfinite(nearDistance) ||
        !std::isfinite(farDistance) || !(fieldOfViewDegrees > 0.0f && fieldOfViewDegrees < 180.0f) ||
        !(aspect > 0.0f) || !(nearDistance > 0.0f) || !(farDistance > nearDistance)) {
        gDebugLog << "TerrainEngine::SetProjection: refused " << fieldOfViewDegrees << ", " << aspect << ", "
                  << nearDistance << ", " << farDistance << '\n';
        gDebugLog.Flush();
        return;
    }
    mHalfFieldOfView = fieldOfViewDegrees * kPi / 360.0f;
    const bool rebuild = !(std::fabs(aspect - mAspect) < kAspectTolerance);
    mAspect = aspect;
    mNearDistance = nearDistance;
    mFarDistance = farDistance;
    if (rebuild) {
        BuildProjection();
        mViewChanged = 1;
    }
}

void TerrainEngine::UpdateFrustum(const Camera* camera)
{
    ProjectionFromCamera(camera);
    const float t = std::tan(mHalfFieldOfView);
    const float w = mFarDistance * t * kFrustumMargin;
    const float vertical = std::atan2(t, mAspect);
    const float h = mFarDistance * std::tan(vertical) * kFrustumMargin;
    const float f = mFarDistance;
    const Vector3 local[5] = {{0.0f, 0.0f, 0.0f}, {-w, h, f}, {w, h, f}, {w, -h, f}, {-w, -h, f}};
    Vector2 ground[5];
    for (int i = 0; i < 5; ++i) {
        const Vector3 p = mCameraToWorld.TransformPoint(local[i]);
        ground[i] = Vector2(p.x, p.y);
    }
    mViewProjection = terrain::Multiply(mView, mProjection);
    mEye = ground[0];
    Vector2 ahead = (ground[1] + ground[2]) * 0.5f - ground[0];
    const float length = std::sqrt(ahead.LengthSquared());
    mForward = length > 0.0f ? ahead / length : Vector2();
    // The footprint is the ground shadow of the view pyramid: the hull of the eye and the far corners.
    bool finite = true;
    for (const Vector2& p : ground)
        finite = finite && p.IsFinite();
    mFootprintCount = finite ? ConvexHull(ground, kFootprintPoints, mFootprint.data(), kFootprintPoints) : 0;
    BuildCullingImage();
}

void TerrainEngine::BuildCullingImage()
{
    if (mFreeze != 0)
        return;
    std::fill(mCullingImage.begin(), mCullingImage.end(), 0);
    mImageScale = float(kImageSide) / kWindowSize;
    if (mAtlas == nullptr || !mAtlas->IsInitialized())
        return;
    int a = 0;
    int b = 0;
    mAtlas->GetCameraQuadrant(a, b);
    const int slot = mAtlas->GetSlot(a - 1, b - 1);
    if (slot < 0 || mSlotRecords[slot] == nullptr)
        return;
    const Vector2 origin = QuadrantRecord(mSlotRecords[slot]).GetOrigin();
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y))
        return;
    if (!mImageOriginValid || origin != mImageOrigin) {
        mImageOrigin = origin;
        mImageOriginValid = true;
        UpdateLighting();
    }
    // Corners past the image's rows stay where they are (the fill keeps to the image): moved into
    // it, they would turn the edges that run from the eye and lose the cells beside the camera.
    Vector2 points[kFootprintPoints];
    int count = 0;
    auto cellOf = [](const Vector2& p) { return std::make_pair(std::floor(p.x), std::floor(p.y)); };
    for (int i = 0; i < std::min(mFootprintCount, kFootprintPoints); ++i) {
        const Vector2 p = (mFootprint[size_t(i)] - origin) * mImageScale;
        if (count > 0 && cellOf(p) == cellOf(points[count - 1]))
            continue;
        points[count++] = p;
    }
    while (count > 1 && cellOf(points[count - 1]) == cellOf(points[0]))
        --count;
    if (count < 3)
        return;
    // The fill marks a cell when its centre lies inside: grown by half a cell on every side, the
    // outline marks each cell that the view's ground shadow touches. Near the camera a cell fills
    // much of the screen, and one left out at the shadow's edge shows the sky below the horizon.
    Vector2 corners[kGrownPoints];
    int cornerCount = 0;
    for (int i = 0; i < count; ++i)
        for (const Vector2 step :
             {Vector2(-0.5f, -0.5f), Vector2(0.5f, -0.5f), Vector2(0.5f, 0.5f), Vector2(-0.5f, 0.5f)})
            corners[cornerCount++] = points[i] + step;
    Vector2 outline[kGrownPoints];
    const int outlineCount = ConvexHull(corners, cornerCount, outline, kGrownPoints);
    MakeCounterClockwise(outline, outlineCount);
    FillPolygon(mCullingImage.data(), 1, kImageSide, outline, outlineCount);
}

// ---- Tick ----

void TerrainEngine::Animate(float dt)
{
    if (!std::isfinite(dt))
        dt = 0.0f;
    mCloudOffsetU += dt * mCloudSpeedU;
    mCloudOffsetV += dt * mCloudSpeedV;
    for (float* offset : {&mCloudOffsetU, &mCloudOffsetV}) {
        if (!std::isfinite(*offset) || *offset > 50.0f)
            *offset = 0.0f;
        if (*offset > 5.0f)
            *offset -= 5.0f * std::ceil((*offset - 5.0f) / 5.0f);
    }
    if (mBackgroundMaterial == nullptr)
        SetBackgroundColor(192, 192, 255);
    if (mWaterBuiltFor != (terrain::WaterOn() ? 1 : 0))
        BuildWaterBands();
    mWaterTickTime = dt;
}

// ---- Queries ----

QuadrantFile* TerrainEngine::GetOpenQuadrantFile() const
{
    QuadrantFile* file = mAtlas != nullptr ? mAtlas->GetQuadrantFile() : nullptr;
    return file != nullptr && file->IsOpen() ? file : nullptr;
}

float TerrainEngine::GetTerrainHeight(float x, float y) const
{
    if (GetOpenQuadrantFile() == nullptr)
        return mBareGround.base + mBareGround.slopeX * x + mBareGround.slopeY * y;
    return mAtlas->GetHeight(Vector3(x, y, 0.0f));
}

bool TerrainEngine::GetMapExtent(float& width, float& height) const
{
    if (mAtlas != nullptr && mAtlas->IsInitialized()) {
        width = float(mAtlas->GetWorldSize());
        height = width;
        return true;
    }
    if (WorldExtent == 0)
        return false;
    width = float(WorldExtent);
    height = width;
    return true;
}

void TerrainEngine::GetWorldRect(Vector2& minimum, Vector2& maximum) const
{
    minimum = Vector2();
    maximum = Vector2();
    GetMapExtent(maximum.x, maximum.y);
}

float TerrainEngine::GetWaterLevel() const
{
    const QuadrantFile* file = GetOpenQuadrantFile();
    return file != nullptr ? file->GetWaterLevel() : mBareGround.waterLevel;
}

float TerrainEngine::GetReferenceLevel() const
{
    return std::max(GetWaterLevel(), 0.0f);
}

bool TerrainEngine::IsCellVisible(const Vector2& point) const
{
    const float fx = std::floor((point.x - mImageOrigin.x) * mImageScale);
    const float fy = std::floor((point.y - mImageOrigin.y) * mImageScale);
    // Compared as floats first, so a huge coordinate never reaches the integer conversion.
    if (!(fx >= 0.0f && fy >= 0.0f && fx < float(kImageSide) && fy < float(kImageSide)))
        return false;
    return mCullingImage[size_t(fy) * kImageSide + size_t(fx)] != 0;
}

bool TerrainEngine::IsPatchVisible(float x, float y) const
{
    const float cx = std::round((x - mImageOrigin.x) * mImageScale);
    const float cy = std::round((y - mImageOrigin.y) * mImageScale);
    if (!std::isfinite(cx) || !std::isfinite(cy))
        return false;
    const float probes[4][2] = {{cx, cy}, {cx + 3.0f, cy}, {cx + 3.0f, cy + 3.0f}, {cx, cy + 3.0f}};
    for (const auto& probe : probes) {
        // Probes past the image are not looked at.
        if (!(probe[0] >= 0.0f && probe[1] >= 0.0f && probe[0] < float(kImageSide) && probe[1] < float(kImageSide)))
            continue;
        if (mCullingImage[size_t(probe[1]) * kImageSide + size_t(probe[0])] != 0)
            return true;
    }
    return false;
}

bool TerrainEngine::IsRectVisible(const Vector2& corner1, const Vector2& corner2) const
{
    const Vector2 corners[4] = {corner1, {corner2.x, corner1.y}, corner2, {corner1.x, corner2.y}};
    ClipVertex first[16];
    ClipVertex second[16];
    for (int i = 0; i < 4; ++i) {
        const Vector4 p = mViewProjection.TransformVector4(Vector4(corners[i].x, corners[i].y, 200.0f, 1.0f));
        first[i] = ClipVertex{p.x, p.y, p.z, p.w};
    }
    int count = 0;
    return ClipHomogeneous(ClipBounds(), 4, first, count, second, 16);
}

bool TerrainEngine::PickGround(const Vector3& direction, Vector3& point) const
{
    if (GetOpenQuadrantFile() == nullptr || !direction.IsFinite())
        return false;
    // The ray reaches as deep as the view draws the ground: the far distance along the view's axis
    // with the margin of the drawn footprint, and the cells drawn whole beyond it. A ray off the
    // axis goes that much farther before it gets there.
    const Vector3 axis(mCameraToWorld.m[6], mCameraToWorld.m[7], mCameraToWorld.m[8]);
    const float depth = mFarDistance * kFrustumMargin + kPickCells * kCellSize;
    const float reach = depth / std::max(direction.Dot(axis), kPickLeastCosine);
    // A ray that meets the water before the ground gives no point.
    return IntersectRay(mCameraPosition, mCameraPosition + direction * reach, point);
}

bool TerrainEngine::IntersectRay(const Vector3& start, const Vector3& end, Vector3& point) const
{
    if (!start.IsFinite() || !end.IsFinite())
        return false;
    if (GetOpenQuadrantFile() == nullptr) {
        // No map: the ground is the plane at height 0.
        if (start.z < 0.0f) {
            point = start;
            return true;
        }
        if (!(end.z < 0.0f))
            return false;
        point = start + (end - start) * (start.z / (start.z - end.z));
        point.z = 0.0f;
        return true;
    }
    Vector3 to = end;
    const float water = GetWaterLevel();
    if (water >= 0.0f && water > to.z && water < start.z)
        to = start + (to - start) * ((start.z - water) / (start.z - to.z));
    const Vector3 delta = to - start;
    if (!(delta.LengthSquared() >= kMinimumRayLength * kMinimumRayLength))
        return false;

    // Only the part of the segment over the map is walked: a ray that leaves the map ends there.
    const float size = float(mAtlas->GetWorldSize());
    float t0 = 0.0f;
    float t1 = 1.0f;
    const float origin[2] = {start.x, start.y};
    const float span[2] = {delta.x, delta.y};
    for (int axis = 0; axis < 2; ++axis) {
        if (span[axis] == 0.0f) {
            if (origin[axis] < 0.0f || origin[axis] > size)
                return false;
            continue;
        }
        float a = (0.0f - origin[axis]) / span[axis];
        float b = (size - origin[axis]) / span[axis];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    if (!(t0 <= t1))
        return false;

    auto at = [&](float t) { return start + delta * t; };
    auto above = [&](float t) {
        const Vector3 p = at(t);
        return p.z - GetTerrainHeight(p.x, p.y);
    };
    const float flat = std::sqrt(delta.x * delta.x + delta.y * delta.y) * (t1 - t0);
    // Bounded by the map's size: at most one step per height sample along the way.
    const int steps = std::max(1, int(std::ceil(std::min(flat, 2.0f * size) / kRayStep)));
    float previous = t0;
    if (above(previous) < 0.0f) {
        point = at(previous);
        return true;
    }
    for (int i = 1; i <= steps; ++i) {
        const float t = t0 + (t1 - t0) * float(i) / float(steps);
        if (above(t) < 0.0f) {
            float low = previous;
            float high = t;
            for (int k = 0; k < kRefineSteps; ++k) {
                const float middle = 0.5f * (low + high);
                if (above(middle) < 0.0f)
                    high = middle;
                else
                    low = middle;
            }
            point = at(high);
            point.z = GetTerrainHeight(point.x, point.y);
            return true;
        }
        previous = t;
    }
    return false;
}

void TerrainEngine::SetCameraPosition(const Vector3& direction)
{
    mDebugRayOrigin = mCameraPosition;
    mDebugRayDirection = direction;
}

// ---- Save game ----

bool TerrainEngine::SaveState(std::ostream& out) const
{
    BinaryStream::WriteFloat(out, mCloudOffsetU);
    BinaryStream::WriteFloat(out, mCloudOffsetV);
    return bool(out);
}

bool TerrainEngine::LoadState(std::istream& in)
{
    float u = 0.0f;
    float v = 0.0f;
    if (!BinaryStream::ReadFloat(in, u) || !BinaryStream::ReadFloat(in, v)) {
        DebugLogLine("TerrainEngine::LoadState: short read");
        return false;
    }
    mCloudOffsetU = std::isfinite(u) ? u : 0.0f;
    mCloudOffsetV = std::isfinite(v) ? v : 0.0f;
    return true;
}

// ---- Debug outlines ----

void TerrainEngine::ToggleImpLines()
{
    ToggleWaterLines();
    const ContainmentInfo& areas = GetAirContainment();
    for (int i = 0; i < areas.GetPolygonCount(); ++i) {
        if (int(mOutlineLists.size()) >= kMaxOutlineLists) {
            DebugLogLine("TerrainEngine::ToggleImpLines: no room for another outline");
            break;
        }
        const Polygon& polygon = areas.GetPolygon(i);
        std::vector<Vertex> line;
        const int points = polygon.GetPointCount();
        for (int k = 0; k <= points && points > 0; ++k) {
            const Vector2& p = polygon.GetPoint(k % points);
            Vertex v;
            v.SetPosition(p.x, p.y, GetTerrainHeight(p.x, p.y) + 1.0f);
            v.diffuse = 0xFFFFFFFFu;
            line.push_back(v);
        }
        mOutlineLists.push_back(std::move(line));
    }
}

void TerrainEngine::ToggleWaterLines()
{
    mOutlineLists.clear();
}

// ---- Legal areas ----

ContainmentInfo& TerrainEngine::NoContainment()
{
    // Handed out while no file is open; emptied each time, so nothing added to it lasts.
    mNoContainment.Clear();
    return mNoContainment;
}

ContainmentInfo& TerrainEngine::GetAirContainment()
{
    QuadrantFile* file = GetOpenQuadrantFile();
    return file != nullptr ? file->GetAirContainment() : NoContainment();
}

ContainmentInfo& TerrainEngine::GetLandContainment()
{
    QuadrantFile* file = GetOpenQuadrantFile();
    return file != nullptr ? file->GetLandContainment() : NoContainment();
}

bool TerrainEngine::FindLegalAreaPath(const Vector2& start, const Vector2& goal, Polygon& path, bool air)
{
    if (mAtlas == nullptr) {
        path.AddPoint(start);
        path.AddPoint(goal);
        path.ComputeLength();
        return true;
    }
    return mAtlas->FindLegalAreaPath(start, goal, path, air);
}
