// Vehicles per frame: 60 tanks and 30 wheeled vehicles driving circles on sloped ground and
// laying tread marks, and 10 helicopters circling over it, stepped by the object manager; and the fortification and
// camouflage rings of 100 dug-in vehicles submitted to a device that only counts. Heap allocations counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "bench/AllocationCounter.h"
#include "bench/CountingDevice.h"
#include "common/renderer/ModelKit.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "effects/TreadMark.h"
#include "objects/ObjectManager.h"
#include "platform/Direct3D.h"
#include "platform/Window.h"
#include "session/Arbiter.h"
#include "session/Router.h"
#include "session/RulesEngine.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "units/VehicleController.h"
#include "vehicles/GroundDrive.h"
#include "vehicles/RotaryWing.h"
#include "vehicles/Tracked.h"
#include "vehicles/Wheeled.h"
#include "world/TerrainEngine.h"

namespace {

// Times two vehicle workloads, stepping a mixed convoy and drawing rings around it. Convoy fills
// the global battle in gGameApp with rules, objects, terrain, an arbiter and one tread-mark
// template, then registers 100 vehicles that share a few model kits. The stepping benchmark steers
// each vehicle and updates the object manager, while the ring benchmark places the vehicles in
// front of the camera and draws through a counting device. Both read AllocationCount around the
// measured work and report averages per frame. Because the battle and renderer are globals, scope
// objects set them up and tear them down, and the renderer must outlive the convoy when both
// exist.
constexpr float kFrame = 1.0f / 30.0f;
constexpr int kTanks = 60;
constexpr int kWheeled = 30;
constexpr int kHelicopters = 10;
constexpr int kVehicles = kTanks + kWheeled + kHelicopters;

// Offers each message to the renderer first and returns its result only if it set handled;
// everything else gets the default window behaviour.
LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

// The renderer at 640x480x16, headless, for the length of the scope.
struct RendererScope {
    bool mStarted = false;
    RendererScope()
    {
        // Headless mode and the two resets come before the class and window are made, so the
        // window is created in a fresh window system.
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = BenchProc;
        windowClass.lpszClassName = "VehiclesBench";
        RegisterClassExA(&windowClass);
        HWND window =
            CreateWindowExA(0, "VehiclesBench", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        // The && stops at the first failure, so Fullscreen is not tried on a renderer that failed
        // to initialise. The caller must check mStarted before drawing.
        mStarted = gRenderer.Initialize(0, window) && gRenderer.Fullscreen(640, 480, 16);
    }
    ~RendererScope()
    {
        // The camera callback is cleared and the renderer released while the window system still
        // holds its window; the reset of that system comes last.
        gRenderer.SetCameraCallback(nullptr);
        gRenderer.Release();
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        platform::ResetWindowSystem();
    }
};

// A hull with dirt points and wheels.
std::unique_ptr<ModelKit> LoadKit(ModelKitManager& kits, const char* name, const kitwriter::Kit& kit)
{
    // The kit is serialised once and then parsed three times, for damage levels 0, 1 and 2, so all
    // three levels show the same geometry. Each pass needs its own stream because reading uses the
    // stream up.
    const std::vector<uint8_t> bytes = kitwriter::Write(kit);
    auto model = std::make_unique<ModelKit>();
    for (int damage = 0; damage < 3; ++damage) {
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        kits.LoadKitStream(*model, in, name, 0, damage);
    }
    return model;
}

std::unique_ptr<ModelKit> MakeKit(ModelKitManager& kits, const char* name, kitwriter::Vec3 size)
{
    kitwriter::Kit kit;
    kit.materials.push_back(kitwriter::Material());
    // The box is centred at half its height so that it rests on z = 0: a hull 5 high is centred at
    // 2.5.
    kitwriter::Mesh hull = kitwriter::BoxMesh("Hull", {0, 0, size[2] * 0.5f}, size, 1, 1);
    // The named points are what vehicle code can look up on the hull. Those on the left sit at y =
    // 4 and those on the right at y = -4, whatever size is asked for.
    for (const char* point : {"Dirt Point Back Left", "Reverse Dirt Point Front Left", "Front Left Wheel"})
        hull.points.push_back(kitwriter::Point{0, point, {-6, 4, 0}, kitwriter::kIdentity});
    for (const char* point : {"Dirt Point Back Right", "Reverse Dirt Point Front Right", "Front Right Wheel"})
        hull.points.push_back(kitwriter::Point{0, point, {-6, -4, 0}, kitwriter::kIdentity});
    kit.meshes = {hull};
    kit.hierarchy = {{"Hull", "*"}};
    return LoadKit(kits, name, kit);
}

// A fuselage with its two rotor blades, shared by every helicopter.
std::unique_ptr<ModelKit> MakeRotorKit(ModelKitManager& kits)
{
    kitwriter::Kit kit;
    kit.materials.push_back(kitwriter::Material());
    kitwriter::Mesh hull = kitwriter::BoxMesh("Hull", {0, 0, 1.5f}, {12, 3, 3}, 1, 1);
    // The points carry the same names as the blade meshes, and the hierarchy below hangs those
    // meshes under the hull.
    hull.points.push_back(kitwriter::Point{0, "Main Rotor Blade", {0, 0, 3}, kitwriter::kIdentity});
    hull.points.push_back(kitwriter::Point{0, "Tail Rotor Blade", {-6, 0, 2}, kitwriter::kIdentity});
    kit.meshes = {hull, kitwriter::BoxMesh("Main Rotor Blade", {0, 0, 0}, {14, 0.4f, 0.1f}, 1, 1),
                  kitwriter::BoxMesh("Tail Rotor Blade", {0, 0, 0}, {2, 0.1f, 0.4f}, 1, 1)};
    kit.hierarchy = {{"Hull", "*"}, {"Main Rotor Blade", "Hull"}, {"Tail Rotor Blade", "Hull"}};
    return LoadKit(kits, "Models\\benchrotor.kit", kit);
}

struct Convoy {
    // The kits and models are members, so they are destroyed after the destructor body has run.
    // Vehicles keep raw pointers to the models, which therefore have to outlast the object
    // manager.
    ModelKitManager kits;
    std::unique_ptr<ModelKit> hull;
    std::unique_ptr<ModelKit> ring;
    std::unique_ptr<ModelKit> rotor;
    std::vector<Actor*> vehicles;
    // Holds the global WorldExtent from before the convoy, for the destructor to put back.
    uint32_t oldExtent = 0;

    Convoy()
    {
        gDebugLog.SetDebuggerOutput(false);
        oldExtent = WorldExtent;
        // The extent must cover the grid laid out below, whose last vehicle, number 99, stands at
        // 300 + 9 * 300 = 3000 on both axes.
        WorldExtent = 4096;
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        gGameApp.mBattle.mRulesEngine->mGameType = RulesEngine::kSinglePlayer;
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        gGameApp.mBattle.mTerrain = std::make_unique<TerrainEngine>();
        gGameApp.mBattle.mTerrain->SetBareGround({.slopeX = 0.02f, .slopeY = 0.01f});
        gGameApp.mBattle.mArbiter = std::make_unique<Arbiter>();
        gGameApp.mBattle.mArbiter->SetRouter(std::make_unique<Router>());
        auto mark = std::make_unique<TreadMark>();
        mark->mTemplateName = "TreadMark";
        // The tread-mark template goes in before any vehicle is stepped, and the manager takes
        // ownership of it.
        gGameApp.mBattle.mObjectManager->AddTemplate(std::move(mark));
        hull = MakeKit(kits, "Models\\benchhull.kit", {20, 10, 5});
        ring = MakeKit(kits, "Models\\benchring.kit", {4, 2, 3});
        rotor = MakeRotorKit(kits);
        for (int i = 0; i < kVehicles; ++i) {
            Actor* vehicle = nullptr;
            // The index alone decides the kind: 0 to 59 are tracked, 60 to 89 wheeled and 90 to 99
            // rotary-wing. The model choice below relies on the same limits.
            if (i < kTanks)
                vehicle = Make<Tracked>();
            else if (i < kTanks + kWheeled)
                vehicle = Make<Wheeled>();
            else
                vehicle = Make<RotaryWing>();
            vehicle->mId = gGameApp.mBattle.mObjectManager->NextObjectId(true);
            // Helicopters start on the ground; their resources lift them into their band.
            vehicle->mPosition = Vector3(300.0f + float(i % 10) * 300.0f, 300.0f + float(i / 10) * 300.0f, 0.0f);
            vehicle->mModel = i < kTanks + kWheeled ? hull.get() : rotor.get();
            if (i >= kTanks + kWheeled) {
                // A top speed, so that the bank follows the speed.
                vehicle->mBaseMaxSpeed = 60.0f;
                vehicle->mMaxSpeed = 60.0f;
            }
            // Binding works on mModel, so the model is assigned first. The id is likewise set
            // before Register enters the vehicle in the manager.
            vehicle->BindModel(0, 0);
            vehicle->ReadResources(nullptr);
            vehicle->Register();
            // A goal behind keeps the vehicles laying marks.
            vehicle->mController = std::make_unique<VehicleController>(vehicle->mId, 0.0f);
            vehicles.push_back(vehicle);
        }
    }

    template <typename T>
    static T* Make()
    {
        // The clone outlives the local prototype. The cast is unchecked, so T's Clone must return
        // an object of type T.
        T prototype;
        return static_cast<T*>(prototype.Clone());
    }

    // Every vehicle circles: its desired velocity turns with the frame.
    void Steer(int frame)
    {
        for (size_t i = 0; i < vehicles.size(); ++i) {
            Actor* vehicle = vehicles[i];
            // Adding the index gives each vehicle its own phase. The angle grows 0.03 per frame,
            // which is 0.9 radians per second at 30 frames, so a full turn takes about 209 frames.
            const float angle = float(frame) * 0.03f + float(i);
            // The drive vector has a constant length of 15. At 0.9 radians per second a vehicle
            // that follows it exactly runs a circle of radius 15 / 0.9, about 16.7 units.
            vehicle->mDriveVector = Vector3(std::cos(angle) * 15.0f, std::sin(angle) * 15.0f, 0.0f);
            vehicle->mDesiredHeading = angle;
            vehicle->mAtRest = false;
            // The local offset is 50 units behind the vehicle. Its rotated form is added to the
            // position below, so the goal moves along with the vehicle each frame.
            const Vector3 back = vehicle->ToWorld(Vector3(-50.0f, 0.0f, 0.0f));
            vehicle->GetController()->mGoal = Vector2(vehicle->mPosition.x + back.x, vehicle->mPosition.y + back.y);
        }
    }

    ~Convoy()
    {
        // The arbiter goes first and the rules engine last, with the objects removed while terrain
        // and rules still exist.
        gGameApp.mBattle.mArbiter.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mTerrain.reset();
        gGameApp.mBattle.mRulesEngine.reset();
        WorldExtent = oldExtent;
    }
};

int CountMarks()
{
    int marks = 0;
    // The registry holds objects of all kinds, so the dynamic_cast picks out the tread marks and
    // the rest add 0.
    gGameApp.mBattle.mObjectManager->GetObjectRegistry().ForEach(
        [&marks](GameObject* object) { marks += dynamic_cast<TreadMark*>(object) != nullptr ? 1 : 0; });
    return marks;
}

// One frame of the object manager with the 100 vehicles; 60 frames a run after 30 to settle.
void VehiclesObjectManagerFrame(benchmark::State& state)
{
    Convoy convoy;
    // The frame number runs on from the settling loop into the timed one, so the steering angle
    // does not jump when timing starts.
    int frame = 0;
    for (; frame < 30; ++frame) {
        convoy.Steer(frame);
        gGameApp.mBattle.mObjectManager->Update(kFrame);
    }
    const int marksBefore = CountMarks();
    uint64_t allocations = 0;
    int frames = 0;
    for (auto _ : state) {
        convoy.Steer(frame++);
        // Read after Steer, so the allocation figure covers the manager's update alone, although
        // the measured time includes the steering.
        const uint64_t before = AllocationCount();
        gGameApp.mBattle.mObjectManager->Update(kFrame);
        allocations += AllocationCount() - before;
        ++frames;
    }
    // This is a net change: marks that expire during the run are subtracted from those laid, so
    // the counter can be lower than the number created.
    const int newMarks = CountMarks() - marksBefore;
    // A helicopter that tripped its tilt test would be timed as a falling wreck.
    for (const Actor* vehicle : convoy.vehicles)
        if (vehicle->HasKind(kKindRotaryWing) && vehicle->mDamageState == PhysicalObject::kDestroyed) {
            state.SkipWithError("a helicopter was destroyed");
            return;
        }
    state.counters["live_marks"] = double(marksBefore);
    state.counters["allocations_per_frame"] = double(allocations) / double(std::max(frames, 1));
    // The max keeps the division defined if no frame was run.
    state.counters["new_marks_per_frame"] = double(newMarks) / double(std::max(frames, 1));
    // Seconds per vehicle and frame, shown with its SI prefix.
    state.counters["vehicle_step"] = benchmark::Counter(double(frames) * double(kVehicles),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The fixed 60 iterations keep the simulated stretch the same from run to run. Each of the five
// repetitions builds a new convoy and settles it again.
BENCHMARK(VehiclesObjectManagerFrame)->Iterations(60)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// The rings of 100 vehicles fully dug in or hidden: 8 pieces each, half with the actor test.
void VehicleRings(benchmark::State& state)
{
    // Declared before the convoy so that it is destroyed after it, which leaves the renderer alive
    // while the convoy's models are freed.
    RendererScope renderer;
    if (!renderer.mStarted) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    Convoy convoy;
    // In view of the renderer's camera: 20 to 60 ahead, spread across.
    for (size_t i = 0; i < convoy.vehicles.size(); ++i) {
        Actor* vehicle = convoy.vehicles[i];
        // Depth cycles through ten steps from 20 to 56, and the sideways offsets are multiplied by
        // it so that far vehicles keep the same angle from the view axis. Vehicle 99 gets x = 2 *
        // 56 * 0.35 = 39.2 and y = -0.5 * 56 * 0.2 = -5.6.
        const float depth = 20.0f + float(i % 10) * 4.0f;
        vehicle->mPosition =
            Vector3((float(i / 10 % 5) - 2.0f) * depth * 0.35f, (float(i / 50) - 1.5f) * depth * 0.2f, depth);
        vehicle->mPrepTimer = 0.0f;
    }
    // Counting starts after the convoy is built, so loading the kits adds nothing to the draw
    // total.
    CountingDeviceScope counting;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = AllocationCount();
        gRenderer.BeginScene();
        for (size_t i = 0; i < 100; ++i) {
            const Actor& vehicle = *convoy.vehicles[i % convoy.vehicles.size()];
            GroundDrive::DrawRing(vehicle, convoy.ring.get(), 8.0f, i % 2 == 0, 2);
        }
        gRenderer.EndScene();
        allocations += AllocationCount() - before;
    }
    // The device's draw count has piled up over all iterations, so it is divided by their number.
    state.counters["draws_per_frame"] =
        double(counting.mDevice.mDraws) / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["allocations_per_frame"] = double(allocations) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(VehicleRings)->Unit(benchmark::kMicrosecond);

} // namespace
