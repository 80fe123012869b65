// The strategic map: the mission's terrain as a small relief model that turns and tilts, shaded,
// gridded and overlaid with marks; clicks on it become world points and objects.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/renderer/Vertex.h"
#include "core/MathConstants.h"
#include "core/String.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "objects/ObjectKind.h"

class GameObject;
class Material;
class Unit;

// One icon of the map: where it was projected on the screen and whose it is.
struct StrategicMark {
    float mScreenX = 0.0f;
    float mScreenY = 0.0f;
    float mDepth = 0.0f;
    // Unit marks: the last world position the platoon was seen at; other marks: where they stand.
    Vector3 mLastPosition;
    ObjectId mId = kNoObjectId;
    float mAlpha = 0.0f;
};

// The fog-of-war part of it: with fog on, a hostile platoon needs a live vehicle the local force
// knows, anything else to be known itself.
bool IsSeenUnderFog(const GameObject& object);

class StrategicView {
public:
    static constexpr uint32_t kColumns = 25;
    static constexpr uint32_t kRows = 25;
    static constexpr int kMaxTextPoints = 36;
    static constexpr int kMaxLabels = 6;
    static constexpr int kMaxRouteSamples = 199;
    static constexpr float kBorder = 1024.0f;
    static constexpr float kHeightScale = 3.5f;
    static constexpr uint32_t kGridColor = 0xFF009900u;
    static constexpr uint32_t kTextSquareColor = 0xFF99FF99u;
    static constexpr uint32_t kRouteColor = 0xFFCC7F4Cu;

    // The icons, in the order of their names.
    enum Icon {
        kIconVehicle,
        kIconSwamp,
        kIconBridge,
        kIconFord,
        kIconRallyPoint,
        kIconWaypoint,
        kIconPatrolpoint,
        kIconRowLabel,                        // six: 1-6
        kIconColumnLabel = kIconRowLabel + 6, // six: A-F
        kIconPlatoon = kIconColumnLabel + 6,  // sixteen: A-P
        kIconReticule = kIconPlatoon + 16,
        kIconMinefield,
        kIconCount
    };

    StrategicView();
    virtual ~StrategicView();
    StrategicView(const StrategicView&) = delete;
    StrategicView& operator=(const StrategicView&) = delete;

    // Builds the relief model of the current mode from the terrain.
    void SetUpGrid();
    // The mission's map image as the background material; refused names leave none.
    void LoadBackground();
    void Reset();
    // Empties the lists of map marks: units, bridges, fords and swamps, minefields.
    void ClearMarks();

    // Radians per second of turning and tilting, set by the keys and the screen edges.
    void SetRotationRate(float rate) { mYawRate = rate; }
    void SetTiltRate(float rate) { mTiltRate = rate; }
    void StopRotation() { mYawRate = 0.0f; }
    void StopTilt() { mTiltRate = 0.0f; }
    float GetRotationRate() const { return mYawRate; }
    float GetTiltRate() const { return mTiltRate; }
    // The placement screens' steering: the pointer within kEdge pixels of a display edge turns or
    // tilts the view and stops it elsewhere; an arrow key turns or tilts it while held (true for
    // an arrow key, down or up).
    static constexpr int kEdge = 5;
    static constexpr float kEdgeRotation = 1.5f;
    static constexpr float kEdgeTilt = 0.5f;
    static constexpr float kKeyRotation = 2.5f;
    static constexpr float kKeyTilt = 1.0f;
    void SteerByPointer(int x, int y, int width, int height);
    // The same for a pointer move's packed position (x in the low word), on the display's screen.
    void SteerByPointerMove(int32_t packedPosition);
    bool SteerByKey(int32_t key, bool down);

    // Advances the view, shades the relief and rebuilds the marks; force (not 0) rebuilds the
    // view even while it stands still.
    void Update(float dt, int force);
    // Draws in the mode asked for (0 game view, 1 and 3 placement panels, 2 full screen).
    void Render(int mode);

    // The id of the unit mark nearest the click (within 10 pixels each way; the earlier mark on a
    // tie); -1 when none is near, 0 without an object manager.
    int32_t PickNearestUnit(int x, int y) const;
    // The platoon whose mark is under the click; null for anything else.
    GameObject* GetObjectAtClick(int x, int y) const;
    // The world point of the relief under the click; false (out untouched) when the click misses
    // the model or the map has no size.
    bool GetWorldPositionFromClick(int x, int y, Vector3& out) const;
    // The placement screens' map panel (modes 1 and 3): relief drawn past it is clipped away.
    static constexpr int kPanelX = 20;
    static constexpr int kPanelY = 19;
    static constexpr int kPanelWidth = 411;
    static constexpr int kPanelHeight = 315;
    // The world point under a click on the panel; false for a click outside it, where the relief
    // is not seen.
    bool GetPanelPositionFromClick(int x, int y, Vector3& out) const;
    // Terrain height in world units under a model point; 0 off the model.
    float GetHeightOnMap(float x, float y) const;

    void AddTextPoint(uint32_t column, uint32_t row);
    void ClearTextPoints() { mTextPointCount = 0; }
    int GetTextPointCount() const { return mTextPointCount; }
    const std::array<uint32_t, 2>& GetTextPoint(int i) const { return mTextPoints[size_t(i)]; }

    // ---- Conversions ----
    // The model point of a world point (kept on the model), its height lifted to the relief.
    Vector3 ModelFromWorld(const Vector3& world) const;
    // The world point of a model point, with the terrain's height there.
    Vector3 WorldFromModel(float x, float y) const;
    // A model point turned by the view.
    Vector3 Rotate(const Vector3& model) const;
    // A rotated model point on the screen: x, y in pixels and the stored depth.
    Vector3 Project(const Vector3& rotated) const;
    // Projects a world point the way marks are placed.
    Vector3 ScreenFromWorld(const Vector3& world) const;

    uint32_t GetVertexCount() const { return uint32_t(mVertices.size()); }
    uint32_t GetTriangleCount() const { return uint32_t(mTriangles.size()); }
    const Vector3& GetModelVertex(uint32_t i) const { return mVertices[i].mPosition; }
    uint32_t GetVertexColor(uint32_t i) const { return mColors[i]; }
    float GetModelWidth() const { return mModelWidth; }
    float GetModelDepth() const { return mModelDepth; }
    float GetPlayableWidth() const { return mPlayableWidth; }
    float GetPlayableDepth() const { return mPlayableDepth; }
    int32_t GetGridInterval() const { return mGridInterval; }
    float GetTilt() const { return mTilt; }
    float GetYaw() const { return mYaw; }
    void SetView(float tilt, float yaw);
    uint32_t GetMode() const { return mMode; }
    Material* GetBackground() const { return mBackground; }
    const std::vector<StrategicMark>& GetBridgeMarks() const { return mBridgeMarks; }
    const std::vector<StrategicMark>& GetMinefieldMarks() const { return mMinefieldMarks; }
    const std::vector<StrategicMark>& GetSwampMarks() const { return mSwampMarks; }
    static const char* GetIconName(int icon);
    // The display's size in pixels (the renderer's, or the usual mode, without a display).
    static void GetScreenSize(float& width, float& height);
    // The relief's width and depth in model units for a mode: the battle's map by the display's width.
    static float ModelSizeFor(uint32_t mode);

    float mTiltRate = 0.0f;
    float mYawRate = 0.0f;
    float mYaw = kPi;
    // The debug console's switches: the scaled placement and the two region outlines.
    bool mPlacementFlag = true;
    bool mShowRegionsA = false;
    bool mShowRegionsB = false;
    // The mode of the last drawing.
    uint32_t mMode = 0;
    // The platoons' marks in the order they were made; the update fills them and the picks
    // search them.
    std::vector<StrategicMark> mUnitMarks;

private:
    struct ModelVertex {
        Vector3 mPosition;
        float mU = 0.0f;
        float mV = 0.0f;
    };
    struct DrawState;

    void FreeModel();
    void ForgetMaterials();
    void ReleaseBackground();
    void RebuildRotation();
    void Shade();
    void RebuildMarks();
    void PlaceMark(StrategicMark& mark) const;
    // The local force's platoons with a live vehicle, for the sight shading.
    void CollectSightPlatoons();
    bool IsSeenAt(float worldX, float worldY) const;
    // Height of the point in the model plane over triangle k; false when it lies outside.
    bool HeightInTriangle(uint32_t k, float x, float y, bool force, float& height) const;
    Vector3 Lifted(const Vector3& model) const;

    // Drawing.
    Material* IconMaterial(int icon);
    void DrawRelief(Material* material);
    void DrawGrid();
    void DrawZones();
    void DrawLabels();
    void DrawBackgroundTiles();
    void DrawMapObjects();
    void DrawRegions();
    void DrawUnits();
    // An air strike's aircraft, for the local force on the battle map only.
    void DrawStrike(const GameObject& object, const StrategicMark& mark);
    void DrawRoute(const Unit& platoon);
    void DrawRibbon(const Vector3& fromWorld, const Vector3& toWorld);
    void DrawIcon(Material* material, const Vector3& screen, uint32_t color);
    void DrawIconAtWorld(int icon, const Vector3& world, uint32_t color);
    void AddLine(const Vector3& a, const Vector3& b, uint32_t color);
    void FlushLines(int primitive);
    void DrawLineLoop(const std::vector<Vector3>& worldPoints, uint32_t color);
    // Segments of a zone circle: about one per 16 world units, 8 to 512.
    static int ClampSteps(float steps);

    Material* mBackground = nullptr;
    Material* mFallback = nullptr;
    uint32_t mColumns = kColumns;
    uint32_t mRows = kRows;
    float mModelWidth = 1.0f;
    float mModelDepth = 1.0f;
    float mHighestRim = 0.0f;
    float mLowestRim = 1000000.0f;
    float mPlayableWidth = 8192.0f;
    float mPlayableDepth = 8192.0f;
    int32_t mGridInterval = 4;
    float mRotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float mTilt = 0.5235988f;
    float mWaterFloor = 0.0f;
    std::vector<ModelVertex> mVertices;
    std::vector<Vector3> mRotated;
    std::vector<std::array<uint16_t, 3>> mTriangles;
    std::vector<Vector3> mNormals;
    std::vector<uint32_t> mColors;
    float mLineLift = 0.5f;
    std::vector<StrategicMark> mBridgeMarks;
    std::vector<StrategicMark> mMinefieldMarks;
    // Fords and swamps.
    std::vector<StrategicMark> mSwampMarks;
    // Unit mark index by object id.
    std::unordered_map<ObjectId, size_t> mUnitMarkIndex;
    std::array<std::array<uint32_t, 2>, kMaxTextPoints> mTextPoints{};
    int mTextPointCount = 0;

    // Kept between frames so that a warm frame allocates nothing.
    std::array<Material*, kIconCount> mIcons{};
    std::array<bool, kIconCount> mIconTried{};
    Material* mTileMaterial = nullptr;
    String mTileName;
    // Where the local force's live platoons stand and how far they see (squared), taken once
    // per shading.
    struct SightCircle {
        float mX = 0.0f;
        float mY = 0.0f;
        float mRangeSquared = 0.0f;
    };
    std::vector<SightCircle> mSightCircles;
    std::vector<Vertex> mScratch;
    std::vector<Vertex> mLines;
    mutable std::vector<Vector3> mProjected;
};
