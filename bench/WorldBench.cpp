// The terrain engine's frame in software mode on a 256 x 256-cell map (8 x 8 quadrants), its
// lighting rebuild, its culling-image rebuild and the world-file read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/WinMain.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "core/ResourceFileList.h"
#include "core/DebugLog.h"
#include "core/GameSettings.h"
#include "effects/Observer.h"
#include "objects/ObjectManager.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "tools/QuadrantFileWriter.h"
#include "tools/WorldFileWriter.h"
#include "world/KAZFile.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kQuadrants = 8;
constexpr uint32_t kSide = kQuadrants * 64;

// Rolling ground with a lake: scenarios\bench.kaz, terrain\bench.tgf, grass.bmp, in a folder of its own
// that becomes the current one.
class WorldFolder {
public:
    WorldFolder()
    {
        gDebugLog.SetDebuggerOutput(false);
        char pattern[] = "/tmp/quendril_world_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        mFolder = pattern;
        fs::create_directories(mFolder / "terrain");
        fs::create_directories(mFolder / "scenarios");
        fs::create_directories(mFolder / "Bitmaps");
        quadrantwriter::Options options;
        options.quadrantsPerRow = kQuadrants;
        options.rows = kQuadrants;
        options.heights = [](int column, int row) {
            return uint8_t(40.0f + 30.0f * std::sin(float(column) * 0.05f) * std::cos(float(row) * 0.04f));
        };
        options.waterLevel = 60.0f;
        for (int q = 0; q < kQuadrants * kQuadrants; ++q) {
            std::vector<quadrantwriter::Patch> patches;
            const float x0 = float(q % kQuadrants) * 1024.0f;
            const float y0 = float(q / kQuadrants) * 1024.0f;
            for (int k = 0; k < 16; ++k)
                patches.push_back({x0 + float(k % 4) * 256.0f, y0 + float(k / 4) * 256.0f, uint8_t(k % 3)});
            options.patches.push_back(patches);
        }
        if (!quadrantwriter::WriteFile((mFolder / "terrain" / "bench.tgf").string(), quadrantwriter::Write(options)))
            std::abort();
        WorldFileContents contents = WorldFileWriter::PlainContents();
        contents.mTerrainName = "bench.tgf";
        contents.mWidth = contents.mHeight = kSide;
        contents.mGroundMaterials = {{"Grass", "grass"}};
        contents.mEnvironment.mWaterNames = {"grass", "grass", "grass"};
        WorldFileWriter::WriteFile((mFolder / "scenarios" / "bench.kaz").string(), WorldFileWriter::Write(contents));
        std::ofstream(mFolder / "terrain.cxp");
        // The game starts only in a data folder: one with its list of resource files, empty here.
        std::ofstream(mFolder / ResourceFileList::kListFile);
        // An 8 x 8 24-bit grey bitmap.
        std::string bmp = "BM";
        auto put = [&bmp](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                bmp.push_back(char(value >> (8 * i) & 0xFF));
        };
        put(54 + 8 * 8 * 3, 4);
        put(0, 4);
        put(54, 4);
        put(40, 4);
        put(8, 4);
        put(8, 4);
        put(1, 2);
        put(24, 2);
        put(0, 4);
        put(8 * 8 * 3, 4);
        put(2835, 4);
        put(2835, 4);
        put(0, 4);
        put(0, 4);
        for (int i = 0; i < 8 * 8; ++i)
            put(0x40A040u + uint32_t(i * 3), 3);
        std::ofstream(mFolder / "Bitmaps" / "grass.bmp", std::ios::binary) << bmp;
        fs::current_path(mFolder);
    }
    ~WorldFolder()
    {
        gGameApp.Shutdown();
        gRenderer.Release();
        std::error_code error;
        fs::remove_all(mFolder, error);
    }
    std::string WorldFile() const { return (mFolder / "scenarios" / "bench.kaz").string(); }

private:
    fs::path mFolder;
};

const WorldFolder& Folder()
{
    static WorldFolder folder;
    return folder;
}

bool Fail(const char* step)
{
    std::fprintf(stderr, "world bench: %s failed (screen %d)\n", step, gGameApp.GetScreenWidth());
    return false;
}

// The game started headless in software mode at the given size, the bench world loaded.
bool StartGame(int width, int height)
{
    Folder();
    static int started = 0;
    if (started == width)
        return true;
    gGameApp.Shutdown();
    gGameApp = GameApp();
    gRenderer.Release();
    platform::SetHeadless(true);
    platform::ResetWindowSystem();
    platform::UseManualClock(true);
    std::ofstream("Quendril.ini") << "[Quendril]\r\nScreenWidth=" << width << "\r\nScreenHeight=" << height << "\r\n";
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = GameWindowProc;
    windowClass.lpszClassName = kProductName;
    RegisterClassExA(&windowClass);
    if (std::getenv("WORLD_BENCH_LOG") != nullptr)
        gDebugLog.SetCallback([](const char* text) { std::fputs(text, stderr); });
    std::string line = "window software";
    if (!gGameApp.Init(nullptr, line.data(), SW_SHOWNORMAL))
        return Fail("init");
    if (width != 640 && !gGameApp.ResetDisplay(true))
        return Fail("display");
    gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "bench.kaz";
    if (!gGameApp.StartGame() || gGameApp.mBattle.mTerrain == nullptr)
        return Fail("start");
    started = width;
    return true;
}

Quat sTerrainCamera;

// Looks along +y, a little down, from the given height over the map's middle.
void PlaceCamera(float height)
{
    const Vector3 eye(4096.0f, 2500.0f, height);
    const Vector3 ahead(0.0f, 1.0f, -0.25f);
    const Vector3 forward = ahead * (1.0f / std::sqrt(ahead.LengthSquared()));
    const Vector3 up(0.0f, -forward.z, forward.y);
    const Vector3 left = up.Cross(forward);
    // The observer's body axes (x forward, y left, z up), from which the game view is drawn...
    gGameApp.mBattle.mObserver->mPosition = eye;
    gGameApp.mBattle.mObserver->mOrientation = Quat::FromMatrix(
        Matrix(forward.x, forward.y, forward.z, left.x, left.y, left.z, up.x, up.y, up.z, 0.0f, 0.0f, 0.0f));
    // ...and the terrain's camera as the game tick hands it over: rows up x forward, up, forward.
    sTerrainCamera = Quat::FromMatrix(
        Matrix(left.x, left.y, left.z, up.x, up.y, up.z, forward.x, forward.y, forward.z, 0.0f, 0.0f, 0.0f));
    gGameApp.mBattle.mTerrain->SetView(eye, sTerrainCamera, gGameApp.mMainCamera.get());
}

// Args: screen width (the 3-D view is what the control panel leaves of it: view_width), camera
// height, horizon test, water.
void BM_TerrainFrameSoftware(benchmark::State& state)
{
    const int width = int(state.range(0));
    if (!StartGame(width, width * 3 / 4)) {
        state.SkipWithError("the game did not start");
        return;
    }
    gGameApp.mSettings->mHorizonCullOn = int32_t(state.range(2));
    gGameApp.mBattle.mTerrain->SetShowWater(state.range(3) != 0);
    PlaceCamera(float(state.range(1)));
    gRenderer.RenderFrame();
    int64_t triangles = 0;
    for (auto _ : state) {
        gRenderer.RenderFrame();
        triangles += gGameApp.mBattle.mTerrain->GetDrawnTriangles();
    }
    const double frames = double(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // One fan of two triangles per ground cell.
    state.counters["ground_fans"] = double(triangles) / 2.0 / frames;
    state.counters["ground_triangles"] = double(triangles) / frames;
    state.counters["view_width"] = gGameApp.GetScreenWidth();
}
BENCHMARK(BM_TerrainFrameSoftware)
    ->ArgNames({"width", "height", "horizon", "water"})
    ->Args({800, 60, 1, 1})
    ->Args({800, 200, 1, 1})
    ->Args({800, 600, 1, 1})
    ->Args({800, 200, 1, 0})
    ->Args({640, 60, 1, 1})
    ->Args({640, 200, 1, 1})
    ->Args({640, 600, 1, 1})
    ->Args({640, 200, 0, 1})
    ->Args({640, 200, 1, 0})
    ->Unit(benchmark::kMillisecond);

// The lighting rebuild when the camera crosses into the next quadrant.
void BM_TerrainUpdateLighting(benchmark::State& state)
{
    if (!StartGame(800, 600)) {
        state.SkipWithError("the game did not start");
        return;
    }
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    bool east = false;
    PlaceCamera(300.0f);
    for (auto _ : state) {
        terrain.SetView(Vector3(east ? 4096.0f + 1024.0f : 4096.0f, 2500.0f, 300.0f), sTerrainCamera,
                        gGameApp.mMainCamera.get());
        east = !east;
    }
}
BENCHMARK(BM_TerrainUpdateLighting)->Unit(benchmark::kMillisecond);

// The culling image rebuilt for a turning camera within one quadrant.
void BM_TerrainCullingImage(benchmark::State& state)
{
    if (!StartGame(800, 600)) {
        state.SkipWithError("the game did not start");
        return;
    }
    TerrainEngine& terrain = *gGameApp.mBattle.mTerrain;
    PlaceCamera(300.0f);
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.01f;
        const Vector3 forward(std::sin(angle) * 0.97f, std::cos(angle) * 0.97f, -0.25f);
        const Quat turn = Quat::FromTwoVectors(Vector3(0.0f, 0.0f, 1.0f), forward);
        terrain.SetView(Vector3(4096.0f, 2500.0f, 300.0f), turn, gGameApp.mMainCamera.get());
    }
}
BENCHMARK(BM_TerrainCullingImage)->Unit(benchmark::kMicrosecond);

// The whole world file read into a fresh object manager, and the terrain readers.
void BM_WorldFileRead(benchmark::State& state)
{
    if (!StartGame(800, 600)) {
        state.SkipWithError("the game did not start");
        return;
    }
    const std::string path = Folder().WorldFile();
    for (auto _ : state) {
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        if (!KAZFile::Read(gGameApp.mBattle, path.c_str(), 1, 1))
            state.SkipWithError("the world file did not read");
    }
}
BENCHMARK(BM_WorldFileRead)->Unit(benchmark::kMicrosecond);

void BM_WorldFileReadTerrain(benchmark::State& state)
{
    if (!StartGame(800, 600)) {
        state.SkipWithError("the game did not start");
        return;
    }
    const std::string path = Folder().WorldFile();
    for (auto _ : state) {
        gGameApp.mBattle.mTerrain.reset();
        if (!KAZFile::ReadTerrainOnly(gGameApp.mBattle, path.c_str(), gGameApp.mMainCamera.get()) ||
            !KAZFile::ReadForMission(gGameApp.mBattle, path.c_str()))
            state.SkipWithError("the terrain did not read");
    }
}
BENCHMARK(BM_WorldFileReadTerrain)->Unit(benchmark::kMillisecond);

} // namespace
