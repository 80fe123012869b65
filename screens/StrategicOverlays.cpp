// The strategic map's marks and its drawing: relief, grid, labels, icons and routes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Display.h"
#include "app/GameApp.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/software/TriangleDrawer.h"
#include "core/ContainmentInfo.h"
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "core/MathConstants.h"
#include "mapobjects/Swamp.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "objects/Minefield.h"
#include "objects/ObjectManager.h"
#include "screens/MapPanel.h"
#include "screens/StrategicView.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "units/MoveOrder.h"
#include "units/PlatoonController.h"
#include "units/Unit.h"
#include "vehicles/CAS.h"
#include "world/TerrainEngine.h"
#include "battle/RunningBattle.h"

namespace {

constexpr float kIconSize = 16.0f;
constexpr float kTileSize = 32.0f;
constexpr float kLineDepthOffset = 0.005f;

const char* const kIconNames[StrategicView::kIconCount] = {
    "Vehicle.bmp",     "Swamp.bmp",     "Bridge.bmp",    "Ford.bmp",      "RallyPoint.bmp", "Waypoint.bmp",
    "Patrolpoint.bmp", "MapText-1.bmp", "MapText-2.bmp", "MapText-3.bmp", "MapText-4.bmp",  "MapText-5.bmp",
    "MapText-6.bmp",   "MapText-A.bmp", "MapText-B.bmp", "MapText-C.bmp", "MapText-D.bmp",  "MapText-E.bmp",
    "MapText-F.bmp",   "Platoon-A.bmp", "Platoon-B.bmp", "Platoon-C.bmp", "Platoon-D.bmp",  "Platoon-E.bmp",
    "Platoon-F.bmp",   "Platoon-G.bmp", "Platoon-H.bmp", "Platoon-I.bmp", "Platoon-J.bmp",  "Platoon-K.bmp",
    "Platoon-L.bmp",   "Platoon-M.bmp", "Platoon-N.bmp", "Platoon-O.bmp", "Platoon-P.bmp",  "StratReticule.bmp",
    "Minefield.bmp",
};

int32_t LocalForceIndex()
{
    return GameRules() != nullptr ? GameRules()->mLocalForce : -1;
}

// The colour of a force's icons: its side's row, white for a force outside the table.
uint32_t ForceColor(int32_t force)
{
    const RulesEngine* rules = GameRules();
    const int32_t side = rules != nullptr ? rules->GetForceTeam(force) : 0;
    if (force < 0 || force > 4 || side < 0 || side > 4)
        return 0xFFFFFFFFu;
    return gRenderer.mSideColors.GetColor(side, force);
}

uint32_t WithAlpha(uint32_t color, float alpha)
{
    const uint32_t byte = uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    return (color & 0x00FFFFFFu) | (byte << 24);
}

bool IsPlaced(const Vector3& position)
{
    return !(position.x == 0.0f && position.y == 0.0f);
}

// Whether the platoon's mark follows it in this update.
bool IsPlatoonSeen(const Unit& platoon)
{
    return gGameApp.mControlPanel != nullptr ? MapPanel::IsShown(&platoon) : IsSeenUnderFog(platoon);
}

// Puts bit 8 of the software drawer back as it was found, whichever way the drawing ends.
struct SoftwareGouraudScope {
    TriangleDrawer* mDrawer = nullptr;
    bool mWasOn = false;
    SoftwareGouraudScope()
    {
        if (gRenderer.mSoftwareRasteriser == 0)
            return;
        mDrawer = gRenderer.GetTriangleDrawer();
        if (mDrawer == nullptr)
            return;
        mWasOn = (mDrawer->GetStateMask() & kDrawGouraud) != 0;
        mDrawer->SetStateBit8(true);
    }
    ~SoftwareGouraudScope()
    {
        if (mDrawer != nullptr && ((mDrawer->GetStateMask() & kDrawGouraud) != 0) != mWasOn)
            mDrawer->SetStateBit8(mWasOn);
    }
    SoftwareGouraudScope(const SoftwareGouraudScope&) = delete;
    SoftwareGouraudScope& operator=(const SoftwareGouraudScope&) = delete;
};

void RestoreFilter()
{
    const bool mip = gGameApp.mSettings == nullptr || gGameApp.mSettings->mUseMipMapping != 0;
    gRenderer.mStateCache.SetTextureFilter(mip ? 3 : 1);
}

} // namespace

const char* StrategicView::GetIconName(int icon)
{
    return icon >= 0 && icon < kIconCount ? kIconNames[icon] : "";
}

// ---- Marks ----

void StrategicView::PlaceMark(StrategicMark& mark) const
{
    const Vector3 screen = ScreenFromWorld(mark.mLastPosition);
    mark.mScreenX = screen.x;
    mark.mScreenY = screen.y;
    mark.mDepth = screen.z;
}

void StrategicView::RebuildMarks()
{
    float width = 0.0f;
    float depth = 0.0f;
    if (gGameApp.mBattle.mTerrain == nullptr || !gGameApp.mBattle.mTerrain->GetMapExtent(width, depth) ||
        mVertices.empty())
        return;
    for (StrategicMark& mark : mUnitMarks)
        if (mark.mAlpha > 0.4f)
            mark.mAlpha = std::max(0.4f, mark.mAlpha - 0.1f);
    mBridgeMarks.clear();
    mSwampMarks.clear();
    mMinefieldMarks.clear();
    ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    if (objects == nullptr)
        return;
    const int32_t local = LocalForceIndex();
    auto addMark = [this](std::vector<StrategicMark>& list, const GameObject& object, const Vector3& at) {
        StrategicMark mark;
        mark.mLastPosition = at;
        mark.mId = object.mId;
        mark.mAlpha = 1.0f;
        PlaceMark(mark);
        list.push_back(mark);
    };
    objects->GetObjectRegistry().ForEach([&](GameObject* object) {
        if (object->HasKind(kKindBridge)) {
            const auto* bridge = static_cast<const Bridge*>(object);
            const Vector3 at =
                bridge->HasFootprint() ? Vector3(bridge->mCentre.x, bridge->mCentre.y, 0.0f) : bridge->mPosition;
            addMark(mBridgeMarks, *object, at);
            return;
        }
        if (object->HasKind(kKindSwamp)) {
            const Polygon& outline = static_cast<const Swamp*>(object)->mOutline;
            const int count = outline.GetPointCount();
            Vector3 mean = object->mPosition;
            if (count > 0) {
                float x = 0.0f;
                float y = 0.0f;
                for (int i = 0; i < count; ++i) {
                    x += outline.GetPoint(i).x;
                    y += outline.GetPoint(i).y;
                }
                mean = Vector3(x / float(count), y / float(count), 0.0f);
            }
            addMark(mSwampMarks, *object, mean);
            return;
        }
        if (object->HasKind(kKindMinefield)) {
            if (static_cast<const Minefield*>(object)->IsRevealedTo(local))
                addMark(mMinefieldMarks, *object, object->mPosition);
            return;
        }
        Vector3 position;
        if (object->HasKind(kKindCAS)) {
            // An air strike shows where its aircraft is while one is out.
            const auto* strike = dynamic_cast<const CAS*>(object);
            const GameObject* aircraft =
                strike != nullptr && strike->IsSortieActive() ? strike->GetAircraft() : nullptr;
            if (aircraft == nullptr)
                return;
            position = aircraft->mPosition;
        } else if (object->HasKind(kKindUnit)) {
            const auto* platoon = static_cast<const Unit*>(object);
            if (platoon->CountVehicles() == 0 || !platoon->IsActive())
                return;
            if (mMode == 0 && platoon->CountLiveVehicles() == 0)
                return;
            if (!IsPlatoonSeen(*platoon))
                return;
            platoon->GetPosition(position);
        } else {
            return;
        }
        const auto found = mUnitMarkIndex.find(object->mId);
        // Marks kept over a Reset of the list by a caller are found again by id.
        StrategicMark* mark = found != mUnitMarkIndex.end() && found->second < mUnitMarks.size() &&
                                      mUnitMarks[found->second].mId == object->mId
                                  ? &mUnitMarks[found->second]
                                  : nullptr;
        if (!IsPlaced(position))
            return;
        if (mark == nullptr) {
            StrategicMark fresh;
            fresh.mId = object->mId;
            fresh.mAlpha = 0.1f;
            fresh.mLastPosition = position;
            mUnitMarkIndex[object->mId] = mUnitMarks.size();
            mUnitMarks.push_back(fresh);
            return;
        }
        mark->mLastPosition = position;
        mark->mAlpha = std::min(1.0f, mark->mAlpha + 0.2f);
    });
    for (StrategicMark& mark : mUnitMarks)
        PlaceMark(mark);
}

// ---- Drawing ----

Material* StrategicView::IconMaterial(int icon)
{
    if (icon < 0 || icon >= kIconCount)
        return nullptr;
    if (!mIconTried[size_t(icon)]) {
        mIconTried[size_t(icon)] = true;
        mIcons[size_t(icon)] = gRenderer.GetMaterial(kIconNames[icon], true);
    }
    return mIcons[size_t(icon)];
}

Vector3 StrategicView::Lifted(const Vector3& model) const
{
    Vector3 screen = Project(Rotate(Vector3(model.x, model.y, model.z + mLineLift)));
    screen.z -= kLineDepthOffset;
    return screen;
}

void StrategicView::AddLine(const Vector3& a, const Vector3& b, uint32_t color)
{
    for (const Vector3* p : {&a, &b}) {
        Vertex vertex;
        vertex.SetPosition(p->x, p->y, p->z);
        vertex.SetRhw(1.0f);
        vertex.diffuse = color;
        mLines.push_back(vertex);
    }
}

void StrategicView::FlushLines(int primitive)
{
    if (mLines.empty())
        return;
    gRenderer.DrawPrimitive(D3DPRIMITIVETYPE(primitive), D3DVT_TLVERTEX, mLines.data(), DWORD(mLines.size()), 0);
    mLines.clear();
}

void StrategicView::DrawIcon(Material* material, const Vector3& screen, uint32_t color)
{
    if (material == nullptr || !std::isfinite(screen.x) || !std::isfinite(screen.y))
        return;
    gRenderer.SetMaterial(material);
    const float half = kIconSize * 0.5f;
    const float corners[4][4] = {
        {-half, -half, 0.0f, 0.0f}, {half, -half, 1.0f, 0.0f}, {-half, half, 0.0f, 1.0f}, {half, half, 1.0f, 1.0f}};
    Vertex strip[4];
    for (int i = 0; i < 4; ++i) {
        strip[i].SetPosition(screen.x + corners[i][0], screen.y + corners[i][1], screen.z);
        strip[i].SetRhw(1.0f);
        strip[i].SetUV(corners[i][2], corners[i][3]);
        strip[i].diffuse = color;
    }
    gRenderer.DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, strip, 4, 0);
}

void StrategicView::DrawIconAtWorld(int icon, const Vector3& world, uint32_t color)
{
    DrawIcon(IconMaterial(icon), ScreenFromWorld(world), color);
}

void StrategicView::Render(int mode)
{
    if (mode < 0 || mode > 3)
        return;
    if (uint32_t(mode) != mMode) {
        mMode = uint32_t(mode);
        SetUpGrid();
    }
    mLineLift = mMode == 2 ? 100.0f : 0.5f;
    if (mBackground == nullptr)
        LoadBackground();
    Material* relief = mBackground;
    if (relief == nullptr) {
        gDebugLog << "WARNING: null material on entrance to StrategicView::Render()" << '\n';
        gDebugLog.Flush();
        if (mFallback == nullptr)
            mFallback = gRenderer.GetColorMaterial(Color(128, 128, 128, 255));
        relief = mFallback;
    }
    const SoftwareGouraudScope gouraud;
    if (mVertices.empty())
        return;
    DrawRelief(relief);
    DrawGrid();
    if (mMode == 3)
        DrawZones();
    RenderStateCache& states = gRenderer.mStateCache;
    // The cache's colour key and blending switches are on at 0.
    constexpr uint32_t kOn = 0;
    constexpr uint32_t kOff = 1;
    // The tiles before the labels: the software drawer writes depth under a label's keyed
    // texels, where tiles drawn after it would leave the view's clear colour.
    if (mMode == 0) {
        states.SetColorKeyEnable(kOff);
        DrawBackgroundTiles();
    }
    if (mMode != 2) {
        states.SetTextureFilter(0);
        states.SetColorKeyEnable(kOn);
        DrawLabels();
        states.SetColorKeyEnable(kOff);
        RestoreFilter();
    }
    if (gGameApp.mBattle.mObjectManager != nullptr) {
        states.SetTextureFilter(0);
        states.SetColorKeyEnable(kOn);
        states.SetZWriteEnable(0);
        DrawMapObjects();
        states.SetAlphaBlendEnable(kOn);
        states.SetSourceBlend(2);
        states.SetDestBlend(3);
        DrawRegions();
        DrawUnits();
        states.SetAlphaBlendEnable(kOff);
        states.SetColorKeyEnable(kOff);
        RestoreFilter();
        states.SetZWriteEnable(1);
    }
}

void StrategicView::DrawRelief(Material* material)
{
    gRenderer.SetMaterial(material);
    mScratch.resize(mTriangles.size() * 3);
    mProjected.resize(mRotated.size());
    for (size_t i = 0; i < mRotated.size(); ++i)
        mProjected[i] = Project(mRotated[i]);
    size_t at = 0;
    for (const auto& triangle : mTriangles) {
        for (uint16_t index : triangle) {
            const Vector3& p = mProjected[index];
            Vertex& vertex = mScratch[at++];
            vertex.SetPosition(p.x, p.y, p.z);
            vertex.SetRhw(1.0f);
            vertex.SetUV(mVertices[index].mU, mVertices[index].mV);
            vertex.diffuse = mColors[index];
            vertex.specular = 0;
        }
    }
    gRenderer.DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, mScratch.data(), DWORD(mScratch.size()), 0);
}

void StrategicView::DrawGrid()
{
    const uint32_t interval = uint32_t(std::max(1, mGridInterval));
    // Whether a segment lies on the border of a text point's square.
    auto onTextSquare = [&](bool horizontal, uint32_t line, uint32_t along) {
        for (int i = 0; i < mTextPointCount; ++i) {
            const uint32_t column = mTextPoints[size_t(i)][0];
            const uint32_t row = mTextPoints[size_t(i)][1];
            const uint32_t across = horizontal ? row : column;
            const uint32_t alongSquare = horizontal ? column : row;
            const bool onBorder = line == across * interval || line == (across + 1) * interval;
            if (onBorder && along >= alongSquare * interval && along < (alongSquare + 1) * interval)
                return true;
        }
        return false;
    };
    mLines.clear();
    for (uint32_t r = interval; r + 1 < mRows; r += interval)
        for (uint32_t c = 0; c + 1 < mColumns; ++c)
            AddLine(Lifted(mVertices[r * mColumns + c].mPosition), Lifted(mVertices[r * mColumns + c + 1].mPosition),
                    onTextSquare(true, r, c) ? kTextSquareColor : kGridColor);
    for (uint32_t c = interval; c + 1 < mColumns; c += interval)
        for (uint32_t r = 0; r + 1 < mRows; ++r)
            AddLine(Lifted(mVertices[r * mColumns + c].mPosition), Lifted(mVertices[(r + 1) * mColumns + c].mPosition),
                    onTextSquare(false, c, r) ? kTextSquareColor : kGridColor);
    FlushLines(D3DPT_LINELIST);
}

void StrategicView::DrawZones()
{
    const ObjectManager* objects = gGameApp.mBattle.mObjectManager.get();
    if (objects == nullptr)
        return;
    const DynamicArray<PlacementCircle>& circles = objects->GetPlacementCircles();
    for (int i = 0; i < circles.GetSize(); ++i) {
        const PlacementCircle& circle = circles.At(i);
        const float radius = std::sqrt(std::max(0.0f, circle.mRadiusSquared));
        if (!std::isfinite(radius) || !std::isfinite(circle.mX) || !std::isfinite(circle.mY))
            continue;
        // A segment about every 16 world units, within reason for a huge circle.
        const int steps = ClampSteps(2.0f * kPi * radius / 16.0f);
        Vector3 previous;
        for (int step = 0; step <= steps; ++step) {
            const float angle = 2.0f * kPi * float(step) / float(steps);
            const Vector3 model = ModelFromWorld(
                Vector3(circle.mX + radius * std::cos(angle), circle.mY + radius * std::sin(angle), 0.0f));
            const Vector3 point = Lifted(model);
            if (step > 0)
                AddLine(previous, point, ForceColor(circle.mOwner));
            previous = point;
        }
    }
    FlushLines(D3DPT_LINELIST);
}

int StrategicView::ClampSteps(float steps)
{
    if (!(steps >= 8.0f))
        return 8;
    return steps >= 512.0f ? 512 : int(steps);
}

void StrategicView::DrawLabels()
{
    const uint32_t interval = uint32_t(std::max(1, mGridInterval));
    const int32_t squares = int32_t((mColumns - 1) / interval);
    const int32_t rowSquares = int32_t((mRows - 1) / interval);
    const float height = (mHighestRim + mLowestRim) * 0.5f;
    const float cellWidth = mModelWidth / float(mColumns - 1);
    const float cellDepth = mModelDepth / float(mRows - 1);
    for (int32_t k = 0; k < std::min(rowSquares, int32_t(kMaxLabels)); ++k) {
        const float row = float(uint32_t(k) * interval) + float(interval) * 0.5f;
        const Vector3 model(mModelWidth * 0.5f + 15.0f, row * cellDepth - mModelDepth * 0.5f, height);
        DrawIcon(IconMaterial(kIconRowLabel + k), Project(Rotate(model)), 0xFFFFFFFFu);
    }
    for (int32_t j = 0; j < std::min(squares, int32_t(kMaxLabels)); ++j) {
        const float column = float(uint32_t(j) * interval) + float(interval) * 0.5f;
        const Vector3 model(column * cellWidth - mModelWidth * 0.5f, -mModelDepth * 0.5f - 15.0f, height);
        const int32_t letter = std::clamp(squares - 1 - j, 0, kMaxLabels - 1);
        DrawIcon(IconMaterial(kIconColumnLabel + letter), Project(Rotate(model)), 0xFFFFFFFFu);
    }
}

void StrategicView::DrawBackgroundTiles()
{
    const RulesEngine* rules = GameRules();
    const char* name = rules != nullptr && rules->GetLocalFaction() == 1 ? "stratback-us.bmp" : "stratback-china.bmp";
    if (mTileMaterial == nullptr || !(mTileName == name)) {
        mTileName = name;
        mTileMaterial = gRenderer.GetMaterial(name, true);
    }
    if (mTileMaterial == nullptr)
        return;
    gRenderer.SetMaterial(mTileMaterial);
    float width = 0.0f;
    float height = 0.0f;
    GetScreenSize(width, height);
    const int columns = int(std::ceil(std::max(0.0f, width) / kTileSize));
    const int rows = int(std::ceil(std::max(0.0f, height) / kTileSize));
    mScratch.resize(size_t(columns) * size_t(rows) * 6);
    size_t at = 0;
    const float corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            for (const auto& corner : corners) {
                Vertex& vertex = mScratch[at++];
                vertex.SetPosition((float(c) + corner[0]) * kTileSize, (float(r) + corner[1]) * kTileSize, 0.99f);
                vertex.SetRhw(1.0f);
                vertex.SetUV(corner[0], corner[1]);
                vertex.diffuse = 0xFFFFFFFFu;
                vertex.specular = 0;
            }
        }
    }
    if (at > 0)
        gRenderer.DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, mScratch.data(), DWORD(at), 0);
}

void StrategicView::DrawMapObjects()
{
    const ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    const int32_t local = LocalForceIndex();
    for (const StrategicMark& mark : mBridgeMarks) {
        if (mMode == 0) {
            const GameObject* object = objects.FindObject(mark.mId);
            if (object == nullptr || !object->HasKind(kKindBridge) ||
                !static_cast<const Bridge*>(object)->IsKnownTo(local))
                continue;
        }
        DrawIcon(IconMaterial(kIconBridge), Vector3(mark.mScreenX, mark.mScreenY, mark.mDepth), 0xFFFFFFFFu);
    }
    for (const StrategicMark& mark : mSwampMarks) {
        const GameObject* object = objects.FindObject(mark.mId);
        if (object == nullptr)
            continue;
        // The name is a fixed field that may fill all its bytes.
        const bool ford = std::strncmp(object->mResourceName, "Ford", sizeof(object->mResourceName)) == 0;
        DrawIcon(IconMaterial(ford ? kIconFord : kIconSwamp), Vector3(mark.mScreenX, mark.mScreenY, mark.mDepth),
                 0xFFFFFFFFu);
    }
    for (const StrategicMark& mark : mMinefieldMarks)
        DrawIcon(IconMaterial(kIconMinefield), Vector3(mark.mScreenX, mark.mScreenY, mark.mDepth), 0xFFFFFFFFu);
}

void StrategicView::DrawLineLoop(const std::vector<Vector3>& worldPoints, uint32_t color)
{
    if (worldPoints.size() < 2)
        return;
    for (size_t i = 0; i < worldPoints.size(); ++i) {
        const Vector3& a = worldPoints[i];
        const Vector3& b = worldPoints[(i + 1) % worldPoints.size()];
        AddLine(Lifted(ModelFromWorld(a)), Lifted(ModelFromWorld(b)), color);
    }
}

void StrategicView::DrawRegions()
{
    if ((!mShowRegionsA && !mShowRegionsB) || gGameApp.mBattle.mTerrain == nullptr)
        return;
    const ContainmentInfo& regions = gGameApp.mBattle.mTerrain->GetRegionOutlines();
    for (int pass = 0; pass < 2; ++pass) {
        if ((pass == 0 && !mShowRegionsA) || (pass == 1 && !mShowRegionsB))
            continue;
        const uint32_t color = pass == 0 ? kTextSquareColor : 0xFFFFFFFFu;
        for (int i = 0; i < regions.GetPolygonCount(); ++i) {
            const Polygon& polygon = regions.GetPolygon(i);
            std::vector<Vector3> points;
            for (int p = 0; p < polygon.GetPointCount(); ++p)
                points.emplace_back(polygon.GetPoint(p).x, polygon.GetPoint(p).y, 0.0f);
            DrawLineLoop(points, color);
        }
    }
    FlushLines(D3DPT_LINELIST);
}

void StrategicView::DrawRibbon(const Vector3& fromWorld, const Vector3& toWorld)
{
    const Vector3 from = ModelFromWorld(fromWorld);
    const Vector3 to = ModelFromWorld(toWorld);
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    int samples = 2;
    if (length > 10.0f)
        samples = std::min(kMaxRouteSamples, int(std::min(length / 10.0f, 1000.0f)) + 1);
    mLines.clear();
    for (int i = 0; i < samples; ++i) {
        const float t = float(i) / float(samples - 1);
        const float x = from.x + t * dx;
        const float y = from.y + t * dy;
        const float height = std::max(GetHeightOnMap(x, y), mWaterFloor);
        const Vector3 model(x, y, kHeightScale * mModelWidth / mPlayableWidth * height + 5.0f);
        const Vector3 point = Lifted(model);
        Vertex vertex;
        vertex.SetPosition(point.x, point.y, point.z);
        vertex.SetRhw(1.0f);
        vertex.diffuse = kRouteColor;
        mLines.push_back(vertex);
    }
    FlushLines(D3DPT_LINESTRIP);
}

void StrategicView::DrawRoute(const Unit& platoon)
{
    const PlatoonController* controller = platoon.GetController();
    if (controller == nullptr || controller->GetOrderCount() == 0)
        return;
    const auto* order = dynamic_cast<const MoveOrder*>(controller->GetFrontOrder());
    if (order != nullptr) {
        const uint32_t type = order->GetTypeCode();
        const int count = order->GetDestinationCount();
        const int current = order->GetDestinationIndex();
        if ((type == MoveOrder::kType || type == PatrolOrder::kType) && current >= 0 && current < count) {
            Vector3 from;
            platoon.GetPosition(from);
            for (int i = current; i < count; ++i) {
                DrawRibbon(from, order->GetDestination(i));
                from = order->GetDestination(i);
            }
            const int first = type == MoveOrder::kType ? current : 0;
            const int highlighted = type == MoveOrder::kType ? current + 1 : current;
            for (int i = first; i < count; ++i)
                DrawIconAtWorld(i == highlighted ? kIconWaypoint : kIconPatrolpoint, order->GetDestination(i),
                                0xFFFFFFFFu);
        }
    }
    if (controller->HasRallyPoint())
        DrawIconAtWorld(kIconRallyPoint, controller->GetRallyPoint(), 0xFFFFFFFFu);
}

void StrategicView::DrawStrike(const GameObject& object, const StrategicMark& mark)
{
    const auto* strike = dynamic_cast<const CAS*>(&object);
    if (mMode != 0 || strike == nullptr || !strike->IsSortieActive() || strike->GetAircraft() == nullptr ||
        object.mOwner != LocalForceIndex())
        return;
    if (mark.mLastPosition.x == 0.0f && mark.mLastPosition.y == 0.0f && mark.mLastPosition.z == 0.0f)
        return;
    DrawIcon(IconMaterial(kIconVehicle), Vector3(mark.mScreenX, mark.mScreenY, mark.mDepth),
             WithAlpha(ForceColor(object.mOwner), mark.mAlpha));
}

void StrategicView::DrawUnits()
{
    const ObjectManager& objects = *gGameApp.mBattle.mObjectManager;
    const RulesEngine* rules = GameRules();
    const int32_t local = LocalForceIndex();
    const int32_t localTeam = rules != nullptr ? rules->GetLocalTeam() : 0;
    const bool network = rules != nullptr && rules->mGameType == RulesEngine::kMultiplayer;
    const Force* localForce = rules != nullptr ? rules->GetForce(local) : nullptr;
    for (const StrategicMark& mark : mUnitMarks) {
        GameObject* object = objects.FindObject(mark.mId);
        if (object != nullptr && object->HasKind(kKindCAS)) {
            DrawStrike(*object, mark);
            continue;
        }
        if (object == nullptr || !object->HasKind(kKindUnit))
            continue;
        const auto& platoon = *static_cast<const Unit*>(object);
        if (mMode == 0 && platoon.CountLiveVehicles() == 0)
            continue;
        const Vector3 screen(mark.mScreenX, mark.mScreenY, mark.mDepth);
        const uint32_t color = WithAlpha(ForceColor(platoon.mOwner), mark.mAlpha);
        if (platoon.mOwner == local) {
            const int32_t letter = std::clamp(platoon.mListIndex, 0, 15);
            DrawIcon(IconMaterial(kIconPlatoon + letter), screen, color);
        } else {
            const bool shown = mMode == 0 || (network && rules->GetForceTeam(platoon.mOwner) == localTeam);
            if (shown)
                DrawIcon(IconMaterial(kIconVehicle), screen, color);
        }
        if (platoon.mOwner == local && localForce != nullptr && localForce->GetPlayerUnitId() == platoon.mId) {
            DrawIcon(IconMaterial(kIconReticule), screen, 0xFFFFFFFFu);
            DrawRoute(platoon);
        }
    }
}
