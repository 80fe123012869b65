// Model kits per frame: submission of 50 and 200 three-part kits (432 triangles a part) to a device
// that only counts, the same frames rasterised in software at 640x480x16, smooth normals of 1,000
// and 5,000 faces, and loading one kit file.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/CountingDevice.h"
#include "common/renderer/Drawable.h"
#include "common/renderer/Light.h"
#include "common/renderer/Mesh.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "platform/Direct3D.h"
#include "platform/Window.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"

namespace {

// The count grows with the square of this value: 8 would give 768 triangles a part.
constexpr int kCuts = 6; // 12 x 6 x 6 = 432 triangles a part

// The parts are tied together by name: the hull's points, the mesh names and the hierarchy all use
// "Turret" and "Wheel", so a renamed part has to change in all three lists. The hull is the root,
// with "*" in place of a parent.
kitwriter::Kit ThreePartKit()
{
    kitwriter::Kit kit;
    kit.materials.push_back(kitwriter::Material{});
    kitwriter::Mesh hull = kitwriter::BoxMesh("Hull", {0, 0, 0.5f}, {4, 2, 1}, kCuts, 1);
    hull.points = {{0, "Turret", {0, 0, 1}, kitwriter::kIdentity}, {0, "Wheel", {1, 1, 0.3f}, kitwriter::kIdentity}};
    kit.meshes = {hull, kitwriter::BoxMesh("Turret", {0, 0, 0.25f}, {1.5f, 1, 0.5f}, kCuts, 1),
                  kitwriter::BoxMesh("Wheel", {0, 0, 0}, {0.6f, 0.2f, 0.6f}, kCuts, 1)};
    kit.hierarchy = {{"Hull", "*"}, {"Turret", "Hull"}, {"Wheel", "Hull"}};
    return kit;
}

// The bytes are copied by range into a string because the loader reads from a string stream; zero
// bytes inside the kit survive that way.
std::string KitBytes()
{
    const std::vector<uint8_t> bytes = kitwriter::Write(ThreePartKit());
    return std::string(bytes.begin(), bytes.end());
}

// The renderer sees every message first, and what it does not mark as handled goes to the default
// procedure.
LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

// The renderer at 640x480x16 with one kit loaded and lit, and copies of it placed in view.
struct KitScene {
    std::unique_ptr<ModelKitManager> manager;
    std::vector<std::unique_ptr<ModelKit>> kits;
    std::vector<Vector3> places;

    // Brings up the window, the renderer and one loaded kit, then copies that kit count times. The
    // renderer must be running before the kit loads, because the materials come from it. On false
    // the scene may be half built; the destructor cleans up either way. A count of 0 is allowed
    // and leaves no kits to draw.
    bool Start(int flags, int count)
    {
        gDebugLog.SetDebuggerOutput(false);
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = BenchProc;
        windowClass.lpszClassName = "KitBench";
        RegisterClassExA(&windowClass);
        HWND window = CreateWindowExA(0, "KitBench", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        // These are the values the destructor puts back, so a run starts the same whatever ran
        // before it.
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        if (!gRenderer.Initialize(flags, window) || !gRenderer.Fullscreen(640, 480, 16))
            return false;
        manager = std::make_unique<ModelKitManager>();
        ModelKit shared;
        std::istringstream in(KitBytes());
        if (!manager->LoadKitStream(shared, in, "Models\\bench.kit", 0, 0))
            return false;
        // The shared kit is lit once, before it is copied, so no lighting call falls inside the
        // timed frames.
        shared.LightParts(DirectionalLight(Vector3(0.3f, 0.5f, 1.0f)), 0, 0);
        // A grid of kits 20 to 60 units ahead, all inside the view.
        for (int i = 0; i < count; ++i) {
            // Sideways and vertical offsets scale with depth, so a column keeps its angle from the
            // view axis at every distance. For i = 137 the depth is 20 + 7 x 4 = 48, the column is
            // 13 % 5 = 3 and the row is 2, which gives x = 1 x 48 x 0.35 = 16.8 and y = 0.5 x 48 x
            // 0.2 = 4.8. With 50 kits there is only row 0.
            kits.push_back(std::make_unique<ModelKit>(shared));
            const float depth = 20.0f + float(i % 10) * 4.0f;
            places.emplace_back((float(i / 10 % 5) - 2.0f) * depth * 0.35f, (float(i / 50) - 1.5f) * depth * 0.2f,
                                depth);
        }
        return true;
    }

    // All kits go through the opaque pass before the first translucent one, because translucent
    // surfaces blend with what is already in the frame. Swapping the two loops would mix the
    // passes.
    void Draw()
    {
        const Quat turn = Quat::FromAxisAngle(Vector3(1.0f, 0.2f, 0.0f), 0.7f);
        for (uint32_t pass : {Drawable::kOpaquePass, Drawable::kTranslucentPass})
            for (size_t i = 0; i < kits.size(); ++i)
                kits[i]->Draw(places[i], turn, Vector3(1.0f, 1.0f, 1.0f), 0, 0, pass);
    }

    // The order matters: the kits go before the manager that loaded the first of them, and both go
    // before the renderer whose materials they use. The camera callback is dropped before the
    // release, as it leads back to a scene that is going away.
    ~KitScene()
    {
        kits.clear();
        manager.reset();
        gRenderer.SetCameraCallback(nullptr);
        gRenderer.Release();
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        platform::ResetWindowSystem();
    }
};

// The camera callback is a lambda without captures, so it reaches the scene through this pointer.
// It is set only while KitSoftwareFrame runs its loop.
KitScene* gScene = nullptr;

// The CPU side of a frame: walking the kits, matrices, states and materials, into a device that
// only counts.
void KitSubmission(benchmark::State& state)
{
    KitScene scene;
    if (!scene.Start(0, int(state.range(0)))) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    // Installed after Start, so nothing drawn while loading is counted. As a later local it is
    // also destroyed before the scene, while the renderer is still up.
    CountingDeviceScope counting;
    for (auto _ : state) {
        // The scene is opened and closed by hand instead of through RenderFrame, which keeps the
        // rest of a full frame out of the measurement.
        gRenderer.BeginScene();
        scene.Draw();
        gRenderer.EndScene();
    }
    // At least 1, so the divisions below never divide by zero. If every part is drawn once, 50
    // kits should report 50 x 3 x 432 = 64,800 triangles a frame.
    const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["draws"] = double(counting.mDevice.mDraws) / frames;
    state.counters["triangles"] = double(counting.mDevice.mTriangles) / frames;
}
BENCHMARK(KitSubmission)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// Whole software frames: clear, transform, clip and rasterise every kit, present.
void KitSoftwareFrame(benchmark::State& state)
{
    KitScene scene;
    if (!scene.Start(Renderer::kSoftwareFlags, int(state.range(0)))) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    gScene = &scene;
    // RenderFrame reaches the kits through this callback, so gScene must be set before the first
    // frame.
    gRenderer.SetCameraCallback([](Camera*) { gScene->Draw(); });
    uint64_t triangles = 0;
    for (auto _ : state) {
        gRenderer.RenderFrame();
        // Summing relies on mTrianglesDrawn holding the count of the last frame alone.
        triangles += gRenderer.mTrianglesDrawn;
    }
    // The pointer refers to a local. The callback itself stays installed until the scene's
    // destructor clears it.
    gScene = nullptr;
    state.counters["triangles"] =
        double(triangles) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(KitSoftwareFrame)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// A height grid of columns x rows squares, two faces each, every face with records of its own.
std::unique_ptr<Mesh> GridMesh(int columns, int rows)
{
    auto mesh = std::make_unique<Mesh>();
    // Corners are shared by neighbouring squares, so there is one more position than squares in
    // each direction: 20 x 25 squares need 21 x 26 = 546 positions for their 1,000 faces.
    mesh->mPositions.SetSize((columns + 1) * (rows + 1));
    // The heights repeat through five steps from 0 to 1.2, so neighbouring faces tilt differently
    // and their normals really have to be averaged. (1, 0) gives 7 % 5 = 2 and a height of 0.6;
    // (1, 1) gives 20 % 5 = 0.
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x)
            mesh->SetVertex(y * (columns + 1) + x, Vector3(float(x), float(y), float((x * 7 + y * 13) % 5) * 0.3f));
    const int faces = 2 * columns * rows;
    mesh->mFaces.SetSize(faces);
    mesh->mRecords.SetSize(3 * faces);
    int f = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            // a and b are the square's corners on row y, c and d those above them. With 20
            // columns, square (2, 1) has a = 23, b = 24, c = 44 and d = 45. Both triangles,
            // 23-24-44 and 24-45-44, run the same way round, so their planes face the same side.
            const int a = y * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
            const int triangles[2][3] = {{a, b, c}, {b, d, c}};
            for (const int* corners : triangles) {
                MeshFace& face = mesh->GetFace(f);
                face.mMesh = mesh.get();
                face.SetPositionIndices(corners[0], corners[1], corners[2]);
                // No record is shared: face 2 owns records 6, 7 and 8. Each corner of each face
                // can so receive a normal of its own.
                face.SetRecordIndices(3 * f, 3 * f + 1, 3 * f + 2);
                ++f;
            }
        }
    }
    // Bounds and planes are worked out from the positions and faces, so they come after both are
    // filled.
    mesh->ComputeBounds();
    mesh->ComputeFacePlanes();
    return mesh;
}

void SmoothNormals(benchmark::State& state)
{
    gDebugLog.SetDebuggerOutput(false);
    const int faces = int(state.range(0));
    // 2 x 20 x 25 gives 1,000 faces and 2 x 50 x 50 gives 5,000. Every argument other than 1000
    // gets the larger mesh, so a new size needs a case here; the counter reports the real face
    // count.
    auto mesh = faces == 1000 ? GridMesh(20, 25) : GridMesh(50, 50);
    for (auto _ : state)
        mesh->CalculateVertexNormals();
    state.counters["faces"] = double(mesh->GetFaceCount());
}
BENCHMARK(SmoothNormals)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Reading the three-part kit and building its drawables, from memory.
void KitLoad(benchmark::State& state)
{
    // The materials come from the renderer.
    KitScene scene;
    // With a count of 0 no kits are placed, but the renderer is up and can supply materials.
    if (!scene.Start(0, 0)) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    const std::string bytes = KitBytes();
    for (auto _ : state) {
        // A new manager for each pass means no kit can be reused from the pass before. The kit is
        // declared after it and so destroyed first; both destructions are part of the timing.
        ModelKitManager manager;
        ModelKit kit;
        std::istringstream in(bytes);
        if (!manager.LoadKitStream(kit, in, "Models\\bench.kit", 0, 0)) {
            state.SkipWithError("the kit did not load");
            return;
        }
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(KitLoad)->Unit(benchmark::kMicrosecond);

} // namespace
