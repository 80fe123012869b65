// The terrain of the loaded mission: atlas, camera and view footprint, the lit near grid, ground,
// water and cloud drawing, height and picking queries, and the animated sky values.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/renderer/Vertex.h"
#include "core/ContainmentInfo.h"
#include "core/Matrix.h"
#include "core/Matrix4.h"
#include "core/PathNode.h"
#include "core/Quat.h"
#include "core/Random.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "platform/Files.h"
#include "sound/TollamerSoundManager.h"
#include "world/RoadGraph.h"
#include "world/TerrainAtlas.h"
#include "world/TerrainCells.h"

class BattleParts;
class Bridge;
class BridgeCrossing;
class Camera;
class GroundFeature;
class R_Road;
class Swamp;
class Material;
class WaterBand;

// The world's side length in world units (elevation grid width x 16), set by every reader of the
// world file's elevation layer; world files store an instance's y from the opposite edge.
inline uint32_t WorldExtent = 0;

// The four texture file names of one ground material, in the order base, a, b, c; an empty name
// has no texture.
struct GroundMaterialRecord {
    std::array<std::string, 4> mTextures;
};

// The ground of an engine without a quadrant file: the plane z = base + slopeX x + slopeY y and
// the water surface (below 0: none). Away from roads, swamps and bridges the ground is of kind
// `kind` on any map: 0, open ground, unless a bare engine is given another.
struct BareGround {
    float base = 0.0f;
    float slopeX = 0.0f;
    float slopeY = 0.0f;
    float waterLevel = -1.0f;
    int32_t kind = 0;
};

// What the terrain is drawn for, as whoever draws it has it: the camera whose projection the
// terrain follows (null while there is none), the screen's size in pixels and whether the terrain
// is shown at all.
struct TerrainView {
    const Camera* camera = nullptr;
    int width = 0;
    int height = 0;
    bool shown = true;
};

// One class over several source files (this one, TerrainDraw, TerrainLighting, WaterBand and
// CloudLayer). It is built bare, without display or renderer, for tests and fuzzing: then it
// answers as a flat map at height 0 whose side is WorldExtent, or as the bare ground it is given.
class TerrainEngine final {
public:
    static constexpr int kImageSide = 128;
    static constexpr int kGridSide = 129;
    static constexpr float kWindowSize = 4096.0f;
    static constexpr float kCellSize = 32.0f;
    static constexpr int kMaxOutlineLists = 1000;
    static constexpr int kEnvironmentRecordSize = 524;
    static constexpr int kWaterBandCount = 3;
    static constexpr int kMaxWaterMaterials = 3;
    static constexpr int kMaxSkyRows = 15;
    static constexpr float kHorizonNone = -999.0f;

    // The projection follows the camera's from the start when there is one.
    explicit TerrainEngine(const Camera* camera = nullptr);
    ~TerrainEngine();
    TerrainEngine(const TerrainEngine&) = delete;
    TerrainEngine& operator=(const TerrainEngine&) = delete;

    // ---- Loading and configuration ----
    // Opens the quadrant file at path with the ground-type map (groundTypeSide x groundTypeSide
    // bytes, rows from the highest y down; used only when groundMaterialCount is not 0). True on
    // success; a failure leaves the engine without a usable atlas.
    bool Load(const char* path, std::vector<uint8_t> groundTypes, int groundTypeSide, int groundMaterialCount);
    // Four materials per record (base, a, b, c), then the lighting rebuild.
    void CreateGroundMaterials(const std::vector<GroundMaterialRecord>& records);
    // code: four characters in file order, each a 1-based ground type in its low four bits.
    void AddTransitionTexture(uint32_t code, const char* name);
    static uint32_t TransitionKey(uint32_t code);
    void SetCloudMaterial(const char* textureName, const char* materialFileName);
    bool SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue);
    void GetBackgroundColor(uint8_t& red, uint8_t& green, uint8_t& blue) const;
    // The 524-byte environment record: season and the ambient sounds. Nothing is read past a field.
    void SetEnvironmentNames(const uint8_t* record);
    // The ground while no quadrant file is open (and its kind on any map).
    void SetBareGround(const BareGround& ground) { mBareGround = ground; }
    const BareGround& GetBareGround() const { return mBareGround; }

    // ---- Camera ----
    // The eye's place and turn, then the frustum for the camera (see UpdateFrustum).
    void SetView(const Vector3& position, const Quat& orientation, const Camera* camera);
    void SetProjection(float fieldOfViewDegrees, float aspect, float nearDistance, float farDistance);
    // The projection taken from the camera when there is one, then the footprint and the culling
    // image.
    void UpdateFrustum(const Camera* camera);

    // ---- Frame ----
    // Draws ground, clouds, debug lines and water for the view; the triangles of the ground drawn.
    int Draw(const TerrainView& view);
    void Animate(float dt);

    // ---- Queries ----
    float GetTerrainHeight(float x, float y) const;
    float GetTerrainHeightAt(const Vector3& point) const { return GetTerrainHeight(point.x, point.y); }
    // Ground queries of the physics, the vehicles and the drawing. A bridge deck or a swamp's
    // surface above the terrain is the surface.
    float GetSurfaceHeight(const Vector3& point) const;
    float GetSurfaceHeightAt(const Vector2& point) const { return GetSurfaceHeight(Vector3(point.x, point.y, 0.0f)); }
    // Unit normal of the surface under the x, y point.
    void GetSurfaceNormal(const Vector3& point, Vector3& out) const;
    // 1 near a road, 2 in a swamp or on a bridge, else 0.
    int32_t GetGroundKind(const Vector3& point) const;
    // The newest bridge whose span holds the x, y point, or null.
    Bridge* FindBridgeAt(const Vector3& point) const;
    // The same bridge's crossing, or null.
    BridgeCrossing* FindCrossingAt(float x, float y) const;
    // Within 70 units of either end of a bridge.
    bool IsNearBridgeHead(const Vector2& point) const;
    // The first swamp in list order whose outline holds the point, or null.
    const Swamp* FindSwampAt(const Vector2& point) const;
    // The first land containment polygon holding the ground point; false (index untouched) when none.
    bool FindPolygon(const Vector2& point, int& index) { return GetLandContainment().FindPolygon(point, index); }

    // The object lists do not own their entries: a deleted object empties its entry in place, so
    // that indices (the bridge graph's node numbers) never move. Every walk skips empty entries.
    // Enters the bridge graph at once when that exists.
    void AddBridge(BridgeCrossing* bridge);
    void RemoveBridge(const Bridge* bridge)
    {
        for (size_t i = 0; i < mBridges.size(); ++i) {
            if (mBridges[i] == bridge) {
                mBridges[i] = nullptr;
                mCrossings[i] = nullptr;
            }
        }
    }
    const std::vector<Bridge*>& GetBridges() const { return mBridges; }
    // Frees every crossing the platoon holds.
    void ReleaseBridges(uint32_t unitId);
    // A swamp or a road enters its list with the ground feature it is, which the ground queries
    // ask; the caller, which knows the class, hands over both.
    template <class SwampClass>
    void AddSwamp(SwampClass* swamp)
    {
        AddSwamp(swamp, swamp);
    }
    void AddSwamp(Swamp* swamp, const GroundFeature* feature);
    void RemoveSwamp(const Swamp* swamp);
    const std::vector<Swamp*>& GetSwamps() const { return mSwamps; }
    // A road the graph cannot hold still counts as road for the ground queries.
    template <class RoadClass>
    void AddRoad(RoadClass* road)
    {
        if (road != nullptr)
            AddRoad(road, road, road->mCentreLine);
    }
    void AddRoad(R_Road* road, const GroundFeature* feature, std::vector<Vector2>& centreLine);
    void RemoveRoad(const R_Road* road);
    const std::vector<R_Road*>& GetRoads() const { return mRoads; }
    RoadGraph& GetRoadGraph() { return *mRoadGraph; }
    const TerrainAtlas* GetAtlas() const { return mAtlas.get(); }
    // The road graph's centre lines into a text file of that bare name in the program's folder.
    bool DumpRoads(const char* fileName) const;
    // The map's width and height in world units: the atlas's world size, or WorldExtent (published
    // by the world-file reader) while there is no atlas; false when neither is known.
    bool GetMapExtent(float& width, float& height) const;
    // The rectangle the camera may fly over: (0, 0) to the map extent; zero while unknown.
    void GetWorldRect(Vector2& minimum, Vector2& maximum) const;
    // The height below which aircraft and the camera never go: the water's surface on a map with
    // water (under it the riverbed's cells are not drawn), else 0; and the floor height.
    float GetReferenceLevel() const;
    float GetFloorHeight() const { return 0.0f; }
    // Below 0 when the map has no water.
    float GetWaterLevel() const;
    // The closed outlines of the land legal areas.
    const ContainmentInfo& GetRegionOutlines() { return GetLandContainment(); }
    bool IsCellVisible(const Vector2& point) const;
    bool IsPatchVisible(float x, float y) const;
    bool IsRectVisible(const Vector2& corner1, const Vector2& corner2) const;
    bool PickGround(const Vector3& direction, Vector3& point) const;
    // Where the segment first goes below the terrain; false when it does not. Without an atlas the
    // ground is the plane at height 0.
    bool IntersectRay(const Vector3& start, const Vector3& end, Vector3& point) const;
    void SetCameraPosition(const Vector3& direction);

    // ---- Save game ----
    bool SaveState(std::ostream& out) const;
    bool LoadState(std::istream& in);

    // ---- Debug switches ----
    void ToggleFreeze() { mFreeze = mFreeze != 0 ? 0 : 1; }
    void ToggleImpLines();
    void ToggleWaterLines();

    // ---- Lighting ----
    void SetSunAzimuth(float degrees);
    void SetSunEquatorial(float degrees);
    void ComputeSunDirection();
    void UpdateLighting();

    // ---- Water ----
    void SetWaterMaterials(int count, const char* const* names);
    void SetWaterParameters(float scale, float speedU, float speedV);
    void BuildWaterBands();
    void DrawWater();

    // ---- Clouds ----
    // The strip across the view's width, through the camera's viewport (else the current one).
    void DrawSkyLayer(const Vector3& ahead, const Vector3& eye, const TerrainView& view);

    // ---- Legal areas ----
    // The quadrant file's legal-area sets, air first and land second; an empty set when no file
    // is open.
    ContainmentInfo& GetAirContainment();
    ContainmentInfo& GetLandContainment();
    // The atlas's legal-area path (a straight line without an atlas); FindLandPath clears the
    // path first.
    bool FindLegalAreaPath(const Vector2& start, const Vector2& goal, Polygon& path, bool air);
    bool FindLandPath(const Vector2& start, const Vector2& goal, Polygon& path, bool air)
    {
        path.Clear();
        return FindLegalAreaPath(start, goal, path, air);
    }

    // ---- Path planner ----
    // Waypoints from start to goal (first = start) for a mover of the force (1-4): air movers
    // through the air areas only, ground movers through the land areas, across the bridges the
    // force may use and along roads. False when no way reaches the goal; the path then holds what
    // the legal-area search left. A start or goal that is not finite gives false and [start].
    bool FindPath(const Vector2& start, const Vector2& goal, Polygon& path, bool air, int32_t force);
    // At mission load: both legal-area sets computed, the battle's bridges placed, the bridge
    // graph built.
    void PreparePathfinding(const BattleParts& battle);
    // A goal the planner can aim at: onto a bridge's centre line, out of a hole, or into the land.
    void AdjustPathPoint(const Vector2& point, Vector2& out);
    void RebuildBridgeGraph();
    // Bridge index's three nodes and its routes to every earlier bridge.
    void AddBridgeToGraph(int32_t index);
    // Between queries the table holds three nodes per bridge list entry, an emptied entry's
    // without edges; null until the graph is first built.
    int32_t GetBridgeNodeCount() const { return mBridgeNodeCount; }
    const PathNode* GetBridgeNodes() const { return mBridgeNodes.get(); }

    // ---- State other subsystems read and the console sets ----
    // Null until the first load.
    TerrainAtlas* GetAtlas() { return mAtlas.get(); }
    // An atlas made and opened by the caller in place of Load's.
    void AdoptAtlas(std::unique_ptr<TerrainAtlas> atlas) { mAtlas = std::move(atlas); }
    const Vector3& GetCameraPosition() const { return mCameraPosition; }
    float GetHalfFieldOfView() const { return mHalfFieldOfView; }
    float GetFarDistance() const { return mFarDistance; }
    const Matrix4& GetViewProjection() const { return mViewProjection; }
    // The view of the last UpdateFrustum, or one that stands for it until the next.
    void SetViewProjection(const Matrix4& viewProjection) { mViewProjection = viewProjection; }
    // The footprint on the ground: its convex outline, counter-clockwise, count points of it.
    const std::array<Vector2, 5>& GetFootprint() const { return mFootprint; }
    int32_t GetFootprintCount() const { return mFootprintCount; }
    // The visibility image: 1 = the cell lies in the view footprint; row = y, kImageSide a side,
    // cell (0, 0) at the image origin, scale cells a world unit.
    const std::vector<uint8_t>& GetCullingImage() const { return mCullingImage; }
    const Vector2& GetImageOrigin() const { return mImageOrigin; }
    float GetImageScale() const { return mImageScale; }
    // An image that stands for the view's until the next UpdateFrustum.
    void SetCullingImage(const Vector2& origin, float scale, std::vector<uint8_t> image)
    {
        mImageOrigin = origin;
        mImageScale = scale;
        mCullingImage = std::move(image);
    }
    // The ground material each cell of the image was last drawn with.
    const std::vector<Material*>& GetCellMaterials() const { return mCellMaterials; }
    // 129 x 129 lit vertices of the 4096 x 4096 window; vertex j x 129 + i.
    const std::vector<Vertex>& GetNearGrid() const { return mNearGrid; }
    int32_t GetDrawnTriangles() const { return mDrawnTriangles; }
    void SetShowWater(bool on) { mShowWater = on ? 1 : 0; }
    // The sky's drift (saved with the game) and the cloud layer of the world file.
    float GetCloudOffsetU() const { return mCloudOffsetU; }
    float GetCloudOffsetV() const { return mCloudOffsetV; }
    void SetCloudOffset(float u, float v)
    {
        mCloudOffsetU = u;
        mCloudOffsetV = v;
    }
    void SetCloudMotion(float speedU, float speedV, float scale)
    {
        mCloudSpeedU = speedU;
        mCloudSpeedV = speedV;
        mCloudScale = scale;
    }
    void SetCloudHeight(float height) { mCloudHeight = height; }
    float GetFogStart() const { return mFogStart; }
    float GetFogEnd() const { return mFogEnd; }
    void SetFog(float start, float end)
    {
        mFogStart = start;
        mFogEnd = end;
    }
    // Light colours, red, green and blue; UpdateLighting applies them.
    const float (&GetAmbient() const)[3] { return mAmbient; }
    const float (&GetDirectional() const)[3] { return mDirectional; }
    void SetLightColours(const float (&ambient)[3], const float (&directional)[3])
    {
        std::copy(ambient, ambient + 3, mAmbient);
        std::copy(directional, directional + 3, mDirectional);
    }
    const Vector3& GetSunDirection() const { return mSunDirection; }
    // The environment record's sound fields, which the sound manager plays.
    const EnvironmentSounds& GetEnvironmentSounds() const { return mEnvironmentSounds; }
    // 0 summer, 1 winter, 2 desert; kept as the world file gives it.
    int32_t GetSeason() const { return mSeason; }
    void SetSeason(int32_t season) { mSeason = season; }
    // The console's switches.
    bool GetRandomVariants() const { return mRandomVariants != 0; }
    void ToggleRandomVariants() { mRandomVariants = mRandomVariants != 0 ? 0 : 1; }
    void ToggleGrid() { mShowGrid = mShowGrid != 0 ? 0 : 1; }
    void ToggleQuib() { mQuibFlag = mQuibFlag != 0 ? 0 : 1; }
    void ToggleDebugRay() { mShowDebugRay = mShowDebugRay != 0 ? 0 : 1; }

    // Materials of the ground: four per ground material (base, a, b, c), null where missing.
    const std::vector<Material*>& GetGroundTextures() const { return mGroundTextures; }
    Material* FindTransitionTexture(uint32_t key) const;
    const WaterBand* GetWaterBand(int band) const;
    int GetWaterMaterialCount() const { return mWaterMaterialCount; }
    int GetOutlineListCount() const { return int(mOutlineLists.size()); }
    const std::vector<Vertex>& GetOutlineList(int index) const { return mOutlineLists.at(size_t(index)); }
    // The rows of the last cloud strip drawn (0 when none was drawn).
    int GetSkyRowCount() const { return mSkyRowCount; }
    const Vertex* GetSkyStrip() const { return mSkyStrip.data(); }

private:
    // Null until the first load.
    std::unique_ptr<TerrainAtlas> mAtlas;
    Vector3 mCameraPosition;
    float mHalfFieldOfView = 0.5235988f;
    float mNearDistance = 1.0f;
    float mFarDistance = 1000.0f;
    float mAspect = 1.0f;
    Matrix4 mViewProjection;
    Matrix4 mView;
    Matrix4 mProjection;
    // The footprint on the ground: its convex outline, counter-clockwise.
    std::array<Vector2, 5> mFootprint{};
    int32_t mFootprintCount = 0;
    Vector2 mEye;
    Vector2 mForward;
    // 1: cells go straight to the device instead of through Renderer::DrawPrimitive.
    uint8_t mDirectDeviceDrawing = 0;
    int32_t mDrawnTriangles = 0;
    // The width of the view the last Draw was for, in pixels.
    float mScreenWidth = 0.0f;
    uint8_t mViewChanged = 1;
    // 1 = the cell lies in the view footprint; row = y.
    std::vector<uint8_t> mCullingImage;
    std::vector<Material*> mCellMaterials;
    Vector2 mImageOrigin;
    float mImageScale = float(kImageSide) / kWindowSize;
    Vector3 mDebugRayOrigin;
    Vector3 mDebugRayDirection{1.0f, 0.0f, 0.0f};
    uint8_t mShowDebugRay = 0;
    uint8_t mShowOutlines = 0;
    Material* mBackgroundMaterial = nullptr;
    Material* mCloudMaterial = nullptr;
    float mCloudOffsetU = 0.0f;
    float mCloudOffsetV = 0.0f;
    float mCloudSpeedU = 0.0f;
    float mCloudSpeedV = 0.0f;
    float mCloudScale = 1.0f;
    float mCloudHeight = -1.0f;
    uint8_t mBackground[3] = {0, 0, 0};
    uint8_t mShowWater = 1;
    float mWaterTickTime = 0.0f;
    float mWaterScale = 1.0f;
    float mWaterSpeedU = 0.02f;
    float mWaterSpeedV = 0.02f;
    float mFogStart = 150.0f;
    float mFogEnd = 800.0f;
    uint8_t mRandomVariants = 1;
    // The variants' own generator, seeded afresh for each rebuild of the window: drawing and
    // lighting never take the simulation's numbers, so how often the terrain is drawn or lit
    // cannot change a battle.
    LaggedFibonacciRandom mVariantRandom{0};
    uint8_t mFreeze = 0;
    // The console's grid display and terrain flag switches; nothing draws them yet.
    uint8_t mShowGrid = 0;
    uint8_t mQuibFlag = 0;
    // 129 x 129 lit vertices of the 4096 x 4096 window; vertex j x 129 + i.
    std::vector<Vertex> mNearGrid;
    Vector3 mSunDirection{0.0f, 0.0f, 1.0f};
    float mSunEquatorial = 0.0f;
    float mSunAzimuth = 0.0f;
    float mAmbient[3] = {180.0f, 180.0f, 180.0f};
    float mDirectional[3] = {300.0f, 300.0f, 300.0f};
    // The environment record's sound fields, which the sound manager plays.
    EnvironmentSounds mEnvironmentSounds;
    // 0 summer, 1 winter, 2 desert; kept as the world file gives it.
    int32_t mSeason = 0;

    using CellRecord = NearCell;

    void ProjectionFromCamera(const Camera* camera);
    void BuildProjection();
    void BuildCullingImage();
    void DrawNearGrid();
    // The grid vertices of the frame's cells, each listed once (mPatchVertices); with the horizon
    // test, their clip-space and screen positions too.
    void ListPatch(bool horizonTest);
    // The low-resolution horizon test of one cell, by its corners' patch entries; raises the
    // buffer where the cell shows.
    bool IsBehindHorizon(const int32_t corners[4]);
    // The cells gathered since the last material change, drawn from the shared list.
    void DrawPendingCells();
    void DrawDebugLines();
    Material* ChooseCellMaterial(int column, int row);
    QuadrantFile* GetOpenQuadrantFile() const;
    ContainmentInfo& NoContainment();

    Matrix mCameraToWorld;
    bool mImageOriginValid = false;
    const uint8_t* mSlotRecords[TerrainAtlas::kSlotCount] = {};
    Material* mCurrentMaterial = nullptr;
    std::vector<float> mHorizon;
    std::vector<CellRecord> mCellRecords;
    std::vector<CellRecord> mCellScratch;
    // The patch: each grid vertex a drawn cell uses, listed once a frame. mGridSlot gives a grid
    // vertex's entry (-1 while not listed); the buffers keep their size between frames.
    struct PatchVertex {
        Vector4 clip;
        float x = 0.0f; // screen column
        float y = 0.0f; // projected height
        bool inside = false;
        bool onScreen = false; // in front of the eye, x and y finite
    };
    std::vector<int32_t> mGridSlot;
    std::vector<int32_t> mPatchGrid;
    std::vector<Vertex> mPatchVertices;
    std::vector<PatchVertex> mPatchClip;
    std::vector<uint32_t> mPendingCorners;
    Material* mOutlineMaterial = nullptr;
    std::vector<std::vector<Vertex>> mOutlineLists;
    std::vector<Material*> mGroundTextures;
    std::map<uint32_t, Material*> mTransitionTextures;
    bool mGroundTypeWarned = false;
    std::vector<std::unique_ptr<WaterBand>> mWaterBands;
    int32_t mWaterMaterialCount = 0;
    std::array<Material*, kMaxWaterMaterials> mWaterMaterials{};
    // The "WaterOn" setting the bands were last built for.
    int32_t mWaterBuiltFor = -1;
    std::array<Vertex, 2 * kMaxSkyRows> mSkyStrip{};
    int32_t mSkyRowCount = 0;
    ContainmentInfo mNoContainment;
    // Whether the force may cross the bridge in a query from start to goal.
    bool IsBridgeUsable(int32_t index, int32_t force, const Vector2& start, const Vector2& goal) const;
    void ConnectPointToBridges(const Vector2& point, int32_t force, int32_t tag, const Vector2& start,
                               const Vector2& goal);
    // A query's land route between its start or goal and a bridge end in the same legal polygon.
    // It joins the graph at a lower bound of its length and is looked for only when the search
    // needs its length; then the edges get the length, or go when there is no such route.
    struct QueryRoute {
        Vector2 point;
        int32_t node = 0;   // the query's start or goal node
        int32_t bridge = 0; // the bridge's index; its end's node is 3 x bridge + end
        int32_t end = 0;
        int32_t tag = 0;
        int32_t corners = 0; // the nodes of the corner graph of the point's region
        float bound = 0.0f;
        bool found = false;
    };
    // Sets both edges between a query's point node and a bridge end's node, in the graph and in
    // its filtered copy, to the cost or takes them out.
    void SetQueryLink(int32_t node, int32_t end, bool linked, float cost, PathNode* filtered);
    void FindQueryRoute(QueryRoute& route, PathNode* filtered);
    // Finds every route that the last search of the bridge graph may have settled a node with;
    // false when there was none, so that the search gave what it gives with every route found.
    bool FindNeededQueryRoutes(PathNode* filtered);
    // The least sum of costs from each node of the table to the target, in double, into
    // mLeftToStart.left; empty when a cost is negative or not a number, or a target out of the
    // table.
    void LeastLeftToStart(const PathNode* nodes, int32_t count, int32_t target);
    // The way the last search of the bridge graph found, from start to goal along the stored
    // routes.
    bool TraceBridgeWay(const Vector2& start, const Vector2& goal, Polygon& out, const PathNode* table, int32_t count);
    // Room for three nodes per bridge and the query's two; false when it cannot be had.
    bool ReserveBridgeNodes();
    void ClearQueryNodes();

    BareGround mBareGround;
    std::vector<Bridge*> mBridges;
    // What the planner reads of each bridge of mBridges, at the same index.
    std::vector<BridgeCrossing*> mCrossings;
    std::vector<Swamp*> mSwamps;
    std::vector<R_Road*> mRoads;
    // The ground feature of each entry of the two lists, at the same index.
    std::vector<const GroundFeature*> mSwampFeatures;
    std::vector<const GroundFeature*> mRoadFeatures;
    std::unique_ptr<RoadGraph> mRoadGraph = std::make_unique<RoadGraph>();
    // The bridge graph: nodes 3i, 3i + 1 and 3i + 2 are bridge i's ends and middle; a query's
    // start and goal take the two records past the count while it runs.
    PathGraph mBridgeSearch;
    int32_t mBridgeNodeCount = 0;
    int32_t mBridgeNodeCapacity = 0;
    std::unique_ptr<PathNode[]> mBridgeNodes;
    // The routes of the query that runs, kept between queries for their room.
    std::vector<QueryRoute> mQueryRoutes;
    // The least sum of costs from each node of the bridge graph to the query's start (see
    // LeastLeftToStart), and the room its search works in, kept between queries.
    struct LeftToStart {
        std::vector<double> left;
        std::vector<int32_t> first;
        std::vector<int32_t> fill;
        std::vector<PathCost> into;
        std::vector<uint8_t> done;
    };
    LeftToStart mLeftToStart;
};
