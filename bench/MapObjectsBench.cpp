// Map objects per frame and at load: a forest of about 2,000 trees (a three-kind tree kit of 12
// triangles a kind) and 10 roads of 5 segments between 4 junctions, seen from 200 above the ground.
// CPU submission into a device that only counts, the whole software frame at 800x600x16, the one-off
// chunk height refresh, placing the trees and building the strips of 500 roads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/CountingDevice.h"
#include "app/GameApp.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/FileSearchPath.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "objects/ObjectManager.h"
#include "platform/Direct3D.h"
#include "platform/Window.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "tools/WorldFileWriter.h"
#include "mapobjects/Forest.h"
#include "mapobjects/R_Road.h"
#include "mapobjects/R_RoadGeometry.h"
#include "mapobjects/RoadJunction.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

// The side of the square map. It is also the pivot for turning file y into map y, so records and
// objects must use the same value.
constexpr float kExtent = 8192.0f;
// The forest: 48 x 46 cells, 46 x 44 = 2,024 trees.
constexpr float kForestX = 3000.0f, kForestY = 3000.0f, kForestWidth = 2400.0f, kForestDepth = 2300.0f;

// The renderer may claim a message and supply its result; unclaimed ones get the default handling.
LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

// The record's position is the first corner and the tail lists the other three in order round the
// rectangle. In file coordinates they are (3000, 5192), (5400, 5192), (5400, 2892) and (3000,
// 2892).
WorldRecord ForestRecord()
{
    // Map y is extent - file y.
    WorldRecord record = WorldFileWriter::VisibleRecord(kForestX, kExtent - kForestY);
    record.mTail = WorldFileWriter::ForestTail({{kForestX + kForestWidth, kExtent - kForestY},
                                                {kForestX + kForestWidth, kExtent - kForestY - kForestDepth},
                                                {kForestX, kExtent - kForestY - kForestDepth}});
    return record;
}

// Ten roads of five segments along the near edge of the forest, between four junctions.
std::vector<std::vector<Vector2>> RoadLines()
{
    std::vector<std::vector<Vector2>> lines;
    for (int r = 0; r < 10; ++r) {
        std::vector<Vector2> line;
        // Two rows of five roads. Road 7 is the third of the second row: x0 = 3000 + 2 x 480 =
        // 3960 and y0 = 3000 - 150 - 300 = 2550.
        const float x0 = kForestX + float(r % 5) * 480.0f, y0 = kForestY - 150.0f - float(r / 5) * 300.0f;
        // Six points make five segments, zigzagging 30 units in y. A road is 400 long, which
        // leaves 80 before the next one starts.
        for (int i = 0; i < 6; ++i)
            line.emplace_back(x0 + float(i) * 80.0f, y0 + float(i % 2) * 30.0f);
        lines.push_back(line);
    }
    return lines;
}

// The renderer, a bare terrain showing the whole map, the tree kits and the objects.
struct MapScene {
    fs::path folder;
    // Objects in drawing order: junctions, roads, then the forest. The scene does not delete them
    // itself.
    std::vector<GameObject*> drawn;
    Forest* forest = nullptr;

    // Builds everything in the order of need: window and renderer, tree kits on disk, terrain,
    // then the objects, which are registered before their resources are read. Each failing step
    // returns false and leaves what was built to the destructor.
    bool Start(int flags, int width, int height)
    {
        gDebugLog.SetDebuggerOutput(false);
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = BenchProc;
        windowClass.lpszClassName = "MapObjectsBench";
        RegisterClassExA(&windowClass);
        HWND window = CreateWindowExA(0, "MapObjectsBench", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                      nullptr, nullptr);
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        if (!gRenderer.Initialize(flags, window) || !gRenderer.Fullscreen(width, height, 16))
            return false;
        // Keeps presenting the picture out of the measured frame; the destructor sets it back to
        // 1.
        gRenderer.mPresentAtFrameEnd = 0;
        // Far enough for the whole forest: from the camera that Draw sets, its farthest corners
        // are 2,700 ahead and 1,200 to the side, about 2,960 away.
        gRenderer.SetFarPlane(3000.0f);

        // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/quendril_mapobjects_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        folder = pattern;
        // The kinds differ in height and shade of green. Each box is centred at half its height,
        // so it stands on the ground: kind 2 is 12 high with its centre at 6. One cut per side
        // gives the 12 triangles.
        for (int kind = 0; kind < 3; ++kind) {
            kitwriter::Kit kit;
            kit.materials.push_back(kitwriter::Material{});
            kit.meshes = {kitwriter::BoxMesh("Tree", {0, 0, 4.0f + float(kind)}, {3, 3, 8.0f + 2.0f * float(kind)}, 1,
                                             1, {40, int32_t(120 + 40 * kind), 40})};
            kit.hierarchy = {{"Tree", "*"}};
            const std::vector<uint8_t> bytes = kitwriter::Write(kit);
            if (!kitwriter::WriteFile((folder / ("tree" + std::to_string(kind) + ".kit")).string(), bytes))
                return false;
        }
        // The forest's resource text names the kits without a folder, so the folder has to be
        // searchable before ReadResources runs.
        gRenderer.GetSearchPath()->AddDirectory(folder.c_str());

        // Set before the terrain is made and the records are loaded, and put back to 0 by the
        // destructor.
        WorldExtent = uint32_t(kExtent);
        auto terrain = std::make_unique<TerrainEngine>();
        // The whole map in the view volume and every cell marked.
        Matrix4 view;
        // Scale and offset map x and y from 0..8192 to -1..1, with 4096 landing on 0. Heights from
        // 0 to 400 map to 0..1, so no object is culled as out of view.
        view.m[0] = 2.0f / kExtent;
        view.m[12] = -1.0f;
        view.m[5] = 2.0f / kExtent;
        view.m[13] = -1.0f;
        view.m[10] = 1.0f / 400.0f;
        terrain->SetViewProjection(view);
        // The scale is image cells per map unit, so the image covers the whole map; filling it
        // with ones marks every cell as visible.
        terrain->SetCullingImage(
            terrain->GetImageOrigin(), float(TerrainEngine::kImageSide) / kExtent,
            std::vector<uint8_t>(size_t(TerrainEngine::kImageSide) * TerrainEngine::kImageSide, 1));
        gGameApp.mBattle.mTerrain = std::move(terrain);
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gGameApp.mModelKitManager = std::make_unique<ModelKitManager>();

        uint32_t id = 1;
        // Gives an object its id and names, turns its file y into map y and registers it. The flip
        // assumes a position that came from a record.
        const auto place = [&id](GameObject* object, const char* className) {
            object->mId = id++;
            object->mTemplateName = className;
            object->mClassName = className;
            object->mPosition.y = kExtent - object->mPosition.y;
            object->Register();
        };
        for (int j = 0; j < 4; ++j) {
            // The junctions stand at x = 2900, 3700, 4500 and 5300. Their y is written as a file
            // coordinate, 5342, and place turns it back into 2850 on the map.
            WorldRecord record =
                WorldFileWriter::VisibleRecord(kForestX - 100.0f + float(j) * 800.0f, kExtent - (kForestY - 150.0f));
            record.mTail = WorldFileWriter::JunctionTail(64.0f, {"", "", "", ""});
            auto* junction = new RoadJunction;
            // Written out as a record and read back through the object's own loader, so the
            // junction is built as it would be from a world file.
            std::istringstream in(WorldFileWriter::Record(record));
            if (!junction->LoadFromKAZ(in))
                return false;
            place(junction, "RoadJunction");
            drawn.push_back(junction);
        }
        for (const std::vector<Vector2>& line : RoadLines()) {
            auto* road = new R_Road;
            road->mCentreLine = line;
            place(road, "R_Road");
            // A road is not loaded from a record, and its centre line is already in map
            // coordinates. What place left in y is therefore replaced, and this has to come after
            // the call.
            road->mPosition.y = line[0].y;
            drawn.push_back(road);
        }
        forest = new Forest;
        std::istringstream record(WorldFileWriter::Record(ForestRecord()));
        if (!forest->LoadFromKAZ(record))
            return false;
        place(forest, "Forest");
        drawn.push_back(forest);
        // The forest alone reads a resource stream, which assigns a kit to each of its three
        // kinds; the roads and junctions are given null below.
        std::istringstream kinds(
            WorldFileWriter::ForestResourceText({{0, "tree0.kit"}, {1, "tree1.kit"}, {2, "tree2.kit"}}));
        forest->ReadResources(&kinds);
        for (GameObject* object : drawn)
            if (object != forest)
                object->ReadResources(nullptr);
        // Without all three kits there would be fewer trees to draw, so the scene counts as failed
        // instead of giving a flattering time.
        return forest->GetKindCount() == 3;
    }

    // The camera 200 above the ground before the forest, looking over it.
    void Draw()
    {
        // From (4200, 2600, 200) towards (4200, 3600, 0): centred on the forest's width and 400
        // before its near edge, with z as up.
        gRenderer.LookAt(Vector3(kForestX + kForestWidth * 0.5f, kForestY - 400.0f, 200.0f),
                         Vector3(kForestX + kForestWidth * 0.5f, kForestY + 600.0f, 0.0f), Vector3(0, 0, 1));
        // The cast is unchecked, so drawn may hold nothing but objects that derive from
        // VisibleObject.
        for (GameObject* object : drawn)
            static_cast<VisibleObject*>(object)->Draw(2);
    }

    // Objects, terrain and kits go while the renderer still exists; then the renderer is released
    // and its globals get their usual values again. It also runs after a failed Start, when some
    // of these were never created.
    ~MapScene()
    {
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mModelKitManager.reset();
        WorldExtent = 0;
        gRenderer.SetCameraCallback(nullptr);
        gRenderer.Release();
        gRenderer.GetSearchPath()->Clear();
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        gRenderer.mPresentAtFrameEnd = 1;
        platform::ResetWindowSystem();
        std::error_code error;
        fs::remove_all(folder, error);
    }
};

// Lets the captureless camera callback find the scene; set only during the loop of
// MapObjectsSoftwareFrame.
MapScene* gScene = nullptr;

void MapObjectsSubmission(benchmark::State& state)
{
    MapScene scene;
    if (!scene.Start(0, 800, 600)) {
        state.SkipWithError("the scene did not start");
        return;
    }
    // Placed after Start so that loading adds nothing to the counts, and destroyed before the
    // scene because it is declared later.
    CountingDeviceScope counting;
    for (auto _ : state) {
        gRenderer.BeginScene();
        scene.Draw();
        gRenderer.EndScene();
    }
    // Never below 1, so the averages cannot divide by zero.
    const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["trees"] = double(scene.forest->GetTrees().size());
    state.counters["draws"] = double(counting.mDevice.mDraws) / frames;
    state.counters["triangles"] = double(counting.mDevice.mTriangles) / frames;
}
BENCHMARK(MapObjectsSubmission)->Unit(benchmark::kMillisecond);

void MapObjectsSoftwareFrame(benchmark::State& state)
{
    MapScene scene;
    if (!scene.Start(Renderer::kSoftwareFlags, 800, 600)) {
        state.SkipWithError("the scene did not start");
        return;
    }
    gScene = &scene;
    // RenderFrame draws the objects through this callback, so the pointer is set first and cleared
    // after the last frame.
    gRenderer.SetCameraCallback([](Camera*) { gScene->Draw(); });
    uint64_t triangles = 0;
    for (auto _ : state) {
        gRenderer.RenderFrame();
        triangles += gRenderer.mTrianglesDrawn;
    }
    gScene = nullptr;
    state.counters["triangles"] =
        double(triangles) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(MapObjectsSoftwareFrame)->Unit(benchmark::kMillisecond);

// The first visible draw of a road sets every vertex to the ground: 50 road segments, once.
void RoadHeightRefresh(benchmark::State& state)
{
    MapScene scene;
    if (!scene.Start(0, 800, 600)) {
        state.SkipWithError("the scene did not start");
        return;
    }
    // Drawing goes to the counting device, so rasterising does not hide the cost of the refresh.
    CountingDeviceScope counting;
    const std::vector<std::vector<Vector2>> lines = RoadLines();
    for (auto _ : state) {
        // The refresh happens only on a road's first draw, so every iteration needs new roads.
        // They are made and destroyed with the clock stopped, leaving just the ten draws in the
        // timing.
        state.PauseTiming();
        std::vector<std::unique_ptr<R_Road>> roads;
        for (const std::vector<Vector2>& line : lines) {
            roads.push_back(std::make_unique<R_Road>());
            roads.back()->mCentreLine = line;
            roads.back()->ReadResources(nullptr);
        }
        state.ResumeTiming();
        // Straight to Draw: these roads are neither registered nor part of the scene's own list.
        for (const auto& road : roads)
            road->Draw(2);
        // Freeing the roads is kept out of the time as well.
        state.PauseTiming();
        roads.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(RoadHeightRefresh)->Unit(benchmark::kMicrosecond);

// Times loading a forest from its record, trees included. No renderer, terrain or kits are set up
// for it.
void ForestTreePlacement(benchmark::State& state)
{
    gDebugLog.SetDebuggerOutput(false);
    // Needed before the record is written and read, as no MapScene sets it here; it is put back to
    // 0 at the end.
    WorldExtent = uint32_t(kExtent);
    const std::string bytes = WorldFileWriter::Record(ForestRecord());
    size_t trees = 0;
    for (auto _ : state) {
        Forest forest;
        // A new stream each time, because the last pass has read the previous one to its end.
        std::istringstream in(bytes);
        if (!forest.LoadFromKAZ(in))
            std::abort();
        trees = forest.GetTrees().size();
    }
    state.counters["trees"] = double(trees);
    WorldExtent = 0;
}
BENCHMARK(ForestTreePlacement)->Unit(benchmark::kMicrosecond);

void RoadStripBuilding(benchmark::State& state)
{
    gDebugLog.SetDebuggerOutput(false);
    WorldExtent = uint32_t(kExtent);
    TerrainEngine terrain;
    std::vector<std::vector<Vector2>> lines;
    // 25 roads across and 20 down, each 250 long on a 300 grid. The last one, r = 499, ends at x =
    // 100 + 7200 + 250 = 7550 and reaches y = 5820, so all lie inside the map.
    for (int r = 0; r < 500; ++r) {
        std::vector<Vector2> line;
        for (int i = 0; i < 6; ++i)
            line.emplace_back(100.0f + float(r % 25) * 300.0f + float(i) * 50.0f,
                              100.0f + float(r / 25) * 300.0f + float(i % 2) * 20.0f);
        lines.push_back(line);
    }
    RoadChunks chunks;
    // One iteration builds all 500 roads, 2,500 segments, so the reported time is for the whole
    // set. The lines were prepared before the loop and are not part of it.
    for (auto _ : state)
        for (const std::vector<Vector2>& line : lines)
            RoadGeometry::Build(line, 24.0f, terrain, chunks);
    WorldExtent = 0;
}
BENCHMARK(RoadStripBuilding)->Unit(benchmark::kMillisecond);

} // namespace
