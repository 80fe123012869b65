// A full battle frame of the demo data set at 800x600x16 and 1024x768x16: the game's own tick
// (simulation step, sound, render of terrain, objects, effects and interface) over a mission with
// 100+ vehicles of both sides in view of each other, in software mode and on the platform's
// emulated 3-D device; the split of the frame, the frame against the number of vehicles (the bench
// map's variants of 10 to 200) and the mission load time. BATTLE_BENCH_CLOCK=cpu times the frames
// and their split on the game thread's processor clock instead of the wall clock: figures that
// hold on a busy machine. The same on the valley map (its bench battle
// and its campaign mission), and the route planning of move orders across the valley and its
// river, which runs on the game thread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/WinMain.h"
#include "bench/AllocationCounter.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/DebugLog.h"
#include "core/FrameSplit.h"
#include "core/ContainmentInfo.h"
#include "core/MathConstants.h"
#include "core/Matrix.h"
#include "core/Polygon.h"
#include "core/Quat.h"
#include "objects/Actor.h"
#include "objects/Bridge.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "platform/DirectDraw.h"
#include "platform/GlContext.h"
#include "platform/GlDevice.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "session/Arbiter.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "sound/TollamerSoundManager.h"
#include "tests/tools/DemoDataSupport.h"
#include "units/MoveOrder.h"
#include "units/Unit.h"
#include "units/VehicleController.h"
#include "vehicles/Bridgelayer.h"
#include "effects/Observer.h"
#include "effects/TreadMark.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// The display's height for a width: 4 by 3.
constexpr int HeightFor(int width)
{
    return width * 3 / 4;
}
// One frame of game time at 30 frames a second.
constexpr DWORD kFrameMs = 33;
// Frames run after the load before the timing starts: the platoons have met and opened fire.
constexpr int kWarmUpFrames = 60;
// The renderer's far plane and field of view in the battle.
constexpr float kFarPlane = 1000.0f;
constexpr float kFieldOfView = 60.0f * kPi / 180.0f;

// The demo data set with its benchmark missions in its Scenarios, made once into a folder of its
// own that becomes the current one.
class BattleSet {
public:
    BattleSet()
    {
        gDebugLog.SetDebuggerOutput(false);
        char pattern[] = "/tmp/quendril_battle_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        mFolder = pattern;
        demodata::Report report;
        std::string error;
        if (!demodatatest::MakeSet(mFolder.string(), report, error) ||
            !demodatatest::UseBenchMissions(mFolder.string(), error)) {
            std::fprintf(stderr, "battle bench: the demo set was not made: %s\n", error.c_str());
            std::abort();
        }
        // The one-copy lock wants a private folder.
        fs::create_directories(mFolder / "runtime");
        fs::permissions(mFolder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", (mFolder / "runtime").c_str(), 1);
        fs::current_path(mFolder);
    }
    ~BattleSet()
    {
        std::error_code error;
        fs::remove_all(mFolder, error);
    }

private:
    fs::path mFolder;
};

const BattleSet& Set()
{
    static BattleSet set;
    return set;
}

// Each benchmark ends the game it started: at exit the platform's own lists may be gone first.
void StopBattle()
{
    gGameApp.Shutdown();
    gGameApp = GameApp();
    gRenderer.Release();
}

bool Fail(const char* step)
{
    std::fprintf(stderr, "battle bench: %s failed\n", step);
    return false;
}

// The game started as WinMain starts it, at that size in the given mode, the mission loaded
// through the game's own start; the load's seconds go to loadSeconds.
bool StartBattle(const char* mission, bool software, int width, int height, double& loadSeconds)
{
    Set();
    StopBattle();
    platform::SetHeadless(true);
    platform::ResetWindowSystem();
    platform::UseManualClock(true);
    // The game's generator, which the weapons' aim, hit chance and jitter draw from, starts from
    // the clock: with the clock set, every run fights the same battle.
    demodatatest::StartAlike();
    std::ofstream("Quendril.ini") << "[Quendril]\r\nScreenWidth=" << width << "\r\nScreenHeight=" << height << "\r\n";
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = GameWindowProc;
    windowClass.lpszClassName = kProductName;
    RegisterClassExA(&windowClass);
    if (std::getenv("BATTLE_BENCH_LOG") != nullptr)
        gDebugLog.SetCallback([](const char* text) { std::fputs(text, stderr); });
    std::string line = software ? "window software" : "window";
    if (!gGameApp.Init(nullptr, line.data(), SW_SHOWNORMAL))
        return Fail("init");
    gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
    if (!gGameApp.mBattle.mArbiter->LoadMission(mission))
        return Fail("the mission choice");
    const int64_t start = FrameSplit::Now();
    const bool started = gGameApp.StartGame();
    loadSeconds = double(FrameSplit::Now() - start) * 1e-9;
    if (!started || gGameApp.GetState() != GameApp::kStateGame || gGameApp.mBattle.mObserver == nullptr)
        return Fail("the mission load");
    return true;
}

// StartBattle, or the benchmark skipped with the reason.
bool StartOrSkip(benchmark::State& state, const char* mission, bool software, double& loadSeconds, int width = kWidth,
                 int height = kHeight)
{
    if (StartBattle(mission, software, width, height, loadSeconds))
        return true;
    StopBattle();
    state.SkipWithError("the battle did not start");
    return false;
}

struct Census {
    int vehicles = 0;
    int inView = 0; // in front of the camera, inside the view and its far plane
    int effects = 0;
    int treadMarks = 0;
    int treadVertices = 0; // of all the marks' strips
};

// The observer's view: its place, its axes and the tangents of its half angles.
struct View {
    Vector3 eye;
    Vector3 forward;
    Vector3 left;
    Vector3 up;
    float tanX = 0.0f;
    float tanY = 0.0f;

    static View OfObserver()
    {
        const Observer& observer = *gGameApp.mBattle.mObserver;
        View view;
        view.eye = observer.mPosition;
        view.forward = observer.mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
        view.left = observer.mOrientation.Rotate(Vector3(0.0f, 1.0f, 0.0f));
        view.up = observer.mOrientation.Rotate(Vector3(0.0f, 0.0f, 1.0f));
        view.SetAngles();
        return view;
    }
    // The renderer's field of view spans the view's width.
    void SetAngles()
    {
        const Viewport* viewport = gRenderer.GetCurrentViewport();
        tanX = std::tan(kFieldOfView * 0.5f);
        tanY = tanX * float(viewport->GetHeight()) / float(viewport->GetWidth());
    }
    // In front of the camera, inside the view and its far plane.
    bool Sees(const Vector3& point) const
    {
        const Vector3 offset = point - eye;
        const float ahead = offset.Dot(forward);
        return ahead > 1.0f && offset.LengthSquared() < kFarPlane * kFarPlane &&
               std::fabs(offset.Dot(left)) < ahead * tanX && std::fabs(offset.Dot(up)) < ahead * tanY;
    }
};

Census Count()
{
    Census census;
    if (gGameApp.mBattle.mObjectManager == nullptr)
        return census;
    const View view = View::OfObserver();
    for (const auto* node = gGameApp.mBattle.mObjectManager->GetObjectRegistry().GetFirstNode(); node != nullptr;
         node = node->mNext) {
        const GameObject* object = node->mValue;
        if (!object->mActive)
            continue;
        if (object->HasKind(kKindActor)) {
            ++census.vehicles;
            if (view.Sees(object->mPosition))
                ++census.inView;
        } else if (object->HasKind(kKindSpecialFX))
            ++census.effects;
        else if (const auto* mark = dynamic_cast<const TreadMark*>(object)) {
            ++census.treadMarks;
            census.treadVertices += int(mark->GetStrip().size());
        }
    }
    return census;
}

// The camera at its highest over the ground at (x, y), turned yaw degrees from +x and pitched
// down by pitch degrees, as the player could hold it over the battle.
View ViewFrom(float x, float y, float yawDegrees, float pitchDegrees)
{
    const float yaw = yawDegrees * kPi / 180.0f;
    const float pitch = pitchDegrees * kPi / 180.0f;
    View view;
    const float ground = gGameApp.mBattle.mTerrain->GetSurfaceHeight(Vector3(x, y, 0.0f));
    view.eye = Vector3(x, y, ground + Observer::kDefaultMaxHeight);
    view.forward = Vector3(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), -std::sin(pitch));
    view.left = Vector3(0.0f, 0.0f, 1.0f).Cross(view.forward);
    view.left = view.left * (1.0f / std::sqrt(view.left.LengthSquared()));
    view.up = view.forward.Cross(view.left);
    view.SetAngles();
    return view;
}

// Of the camera places within the far plane of the vehicles (every 100 units, turned every 15
// degrees, pitched down 10 to 30 degrees), the one with the most vehicles in view becomes the
// observer's.
void AimAtTheBattle()
{
    std::vector<Vector3> vehicles;
    for (const auto* node = gGameApp.mBattle.mObjectManager->GetObjectRegistry().GetFirstNode(); node != nullptr;
         node = node->mNext)
        if (node->mValue->mActive && node->mValue->HasKind(kKindActor))
            vehicles.push_back(node->mValue->mPosition);
    if (vehicles.empty())
        return;
    Vector3 low = vehicles.front();
    Vector3 high = low;
    for (const Vector3& vehicle : vehicles) {
        low = Vector3(std::min(low.x, vehicle.x), std::min(low.y, vehicle.y), 0.0f);
        high = Vector3(std::max(high.x, vehicle.x), std::max(high.y, vehicle.y), 0.0f);
    }
    // On the grid of 100 from 100, so that a map's choice does not hang on where its vehicles are.
    const auto gridFrom = [](float at) { return std::max(100.0f, std::floor((at - kFarPlane) / 100.0f) * 100.0f); };
    int best = -1;
    View chosen;
    for (float x = gridFrom(low.x); x < high.x + kFarPlane; x += 100.0f)
        for (float y = gridFrom(low.y); y < high.y + kFarPlane; y += 100.0f)
            for (float yaw = 0.0f; yaw < 360.0f; yaw += 15.0f)
                for (float pitch = 10.0f; pitch <= 30.0f; pitch += 5.0f) {
                    const View view = ViewFrom(x, y, yaw, pitch);
                    int seen = 0;
                    for (const Vector3& vehicle : vehicles)
                        seen += view.Sees(vehicle) ? 1 : 0;
                    if (seen > best) {
                        best = seen;
                        chosen = view;
                    }
                }
    Observer& observer = *gGameApp.mBattle.mObserver;
    observer.Follow(nullptr);
    observer.mPosition = chosen.eye;
    const Vector3& f = chosen.forward;
    const Vector3& l = chosen.left;
    const Vector3& u = chosen.up;
    observer.mOrientation = Quat::FromMatrix(Matrix(f.x, f.y, f.z, l.x, l.y, l.z, u.x, u.y, u.z, 0.0f, 0.0f, 0.0f));
}

void Frame()
{
    platform::AdvanceClock(kFrameMs);
    gGameApp.Tick();
}

// Whether BATTLE_BENCH_CLOCK asks for the game thread's processor clock.
bool UsesCpuClock()
{
    const char* clock = std::getenv("BATTLE_BENCH_CLOCK");
    return clock != nullptr && std::string(clock) == "cpu";
}

// Each run loads the mission afresh in the mode (software or the emulated 3-D device) at the
// display width, runs the warm-up and times the game's tick alone (the driven clock's listeners
// are left out), on the wall clock or the thread's processor clock.
void TimeBattleFrames(benchmark::State& state, const char* mission, bool software, int width = kWidth)
{
    double loadSeconds = 0.0;
    if (!StartOrSkip(state, mission, software, loadSeconds, width, HeightFor(width)))
        return;
    for (int i = 0; i < kWarmUpFrames; ++i)
        Frame();
    AimAtTheBattle();
    // BATTLE_BENCH_SHOT=<folder> keeps a picture of the first timed frame of each mode and size there.
    if (const char* shots = std::getenv("BATTLE_BENCH_SHOT")) {
        Frame();
        const std::string stem = std::string(mission).substr(0, std::string(mission).find('.'));
        const std::string name = std::string(shots) + "/" + stem + "_" + std::to_string(width) +
                                 (software ? "_software.bmp" : "_device.bmp");
        SaveSurfaceToBitmap(gRenderer.mBackBuffer.mSurface, name.c_str());
    }
    const Census before = Count();
    const bool cpuClock = UsesCpuClock();
    FrameSplit::SetClock(cpuClock ? FrameSplit::kThreadCpuClock : FrameSplit::kWallClock);
    gFrameSplit.ResetTotals();
    double seconds = 0.0;
    uint64_t allocations = 0;
    int64_t vehicles = 0;
    int64_t inView = 0;
    int64_t effects = 0;
    int fewestVehicles = before.vehicles;
    int mostVehicles = 0;
    int fewestEffects = -1;
    int mostEffects = 0;
    Census last;
    platform::GlDevice::ResetCounters();
    // BATTLE_BENCH_ALLOC_SITES=<file> writes the call stack of each allocation of the timed
    // frames there (see SetAllocationSites).
    const char* sitesFile = std::getenv("BATTLE_BENCH_ALLOC_SITES");
    const int sites = sitesFile != nullptr ? open(sitesFile, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    const int soundsBefore = gGameApp.mSoundManager != nullptr ? gGameApp.mSoundManager->mInstanceCount : 0;
    for (auto _ : state) {
        platform::AdvanceClock(kFrameMs);
        const uint64_t allocated = AllocationCount();
        SetAllocationSites(sites);
        const int64_t start = FrameSplit::Now();
        // The card's time of a frame is the frame's, and goes to the parts that drew it.
        gFrameSplit.WaitForCard();
        gGameApp.Tick();
        const double elapsed = double(FrameSplit::Now() - start) * 1e-9;
        SetAllocationSites(-1);
        allocations += AllocationCount() - allocated;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        const Census census = Count();
        vehicles += census.vehicles;
        inView += census.inView;
        effects += census.effects;
        fewestVehicles = std::min(fewestVehicles, census.vehicles);
        mostVehicles = std::max(mostVehicles, census.vehicles);
        fewestEffects = fewestEffects < 0 ? census.effects : std::min(fewestEffects, census.effects);
        mostEffects = std::max(mostEffects, census.effects);
        last = census;
    }
    if (sites >= 0)
        close(sites);
    FrameSplit::SetClock(FrameSplit::kWallClock);
    const double frames = double(state.iterations());
    state.counters["fps"] = frames / seconds;
    const double frameMs = seconds * 1e3 / frames;
    double parts = 0.0;
    for (int part = 0; part < FrameSplit::kPartCount; ++part) {
        const auto which = FrameSplit::Part(part);
        const double ms = double(gFrameSplit.GetTotal(which)) * 1e-6 / double(gFrameSplit.GetFrames());
        state.counters[std::string(FrameSplit::GetName(which)) + "_ms"] = ms;
        parts += ms;
    }
    state.counters["other_ms"] = frameMs - parts;
    state.counters["load_s"] = loadSeconds;
    state.counters["vehicles_at_start"] = before.vehicles;
    state.counters["vehicles"] = double(vehicles) / frames;
    state.counters["vehicles_in_view"] = double(inView) / frames;
    state.counters["vehicles_min"] = fewestVehicles;
    state.counters["vehicles_max"] = mostVehicles;
    state.counters["effects"] = double(effects) / frames;
    state.counters["effects_min"] = std::max(fewestEffects, 0);
    state.counters["effects_max"] = mostEffects;
    state.counters["cpu_clock"] = cpuClock ? 1 : 0;
    state.counters["allocs_per_frame"] = double(allocations) / frames;
    // The sound instances made during the timed frames: each one loads a file's samples.
    state.counters["sounds_made"] =
        (gGameApp.mSoundManager != nullptr ? gGameApp.mSoundManager->mInstanceCount : 0) - soundsBefore;
    state.counters["tread_marks"] = last.treadMarks;
    state.counters["tread_vertices"] = last.treadVertices;
    state.counters["display_width"] = gGameApp.mDisplay->GetWidth();
    // The 3-D view: what the control panel leaves of the display.
    state.counters["view_width"] = gGameApp.GetScreenWidth();
    state.counters["triangles"] = gRenderer.mTrianglesDrawn;
    // On the OpenGL device: the draws (and fills) sent to the card a frame, draws in a row alike
    // going as one.
    state.counters["card_draws"] = double(platform::GlDevice::CardDraws()) / frames;
    // And the frames read back from the card into memory, for the game's own drawing or to show
    // them.
    state.counters["read_backs"] = double(platform::GlDevice::ReadBacks()) / frames;
    StopBattle();
}

// The bench map: eleven platoons a side on the ridge terrain. Args: 1 software mode, 0 the
// emulated 3-D device; the display's width (800x600 or 1024x768).
void BM_BattleFrame(benchmark::State& state)
{
    TimeBattleFrames(state, "bench.IDX", state.range(0) != 0, int(state.range(1)));
}
BENCHMARK(BM_BattleFrame)
    ->ArgNames({"software", "width"})
    ->Args({1, 800})
    ->Args({0, 800})
    ->Args({1, 1024})
    ->Args({0, 1024})
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// The same battle on the OpenGL device (Mesa's software renderer where the machine has no card):
// 800x600 beside the two modes above, and 1600x1200 on a desktop large enough for it.
void BM_BattleFrameOnOpenGl(benchmark::State& state)
{
    const int width = int(state.range(0));
    platform::SetHardwareDevice(platform::HardwareDevice::OpenGl);
    platform::DisplaySetup setup = platform::GetDisplaySetup();
    const platform::DisplaySetup before = setup;
    setup.desktopWidth = std::max(setup.desktopWidth, width);
    setup.desktopHeight = std::max(setup.desktopHeight, HeightFor(width));
    platform::SetDisplaySetup(setup);
    if (platform::HardwareDeviceIsOpenGl())
        TimeBattleFrames(state, "bench.IDX", false, width);
    else
        state.SkipWithError(("no OpenGL context: " + platform::gl::Problem()).c_str());
    platform::SetDisplaySetup(before);
    platform::SetHardwareDevice(platform::HardwareDevice::Automatic);
}
BENCHMARK(BM_BattleFrameOnOpenGl)
    ->ArgNames({"width"})
    ->Arg(800)
    ->Arg(1600)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// The valley bench map: thirteen platoons a side on the valley terrain, on the main road between
// its western forests and the river.
void BM_ValleyFrame(benchmark::State& state)
{
    TimeBattleFrames(state, "valley_bench.IDX", state.range(0) != 0);
}
BENCHMARK(BM_ValleyFrame)
    ->ArgName("software")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// The frame against the number of vehicles: the bench map's variants with 10, 25, 50, 100 and
// 200 vehicles, in software mode at 800x600.
void BM_BattleVehicles(benchmark::State& state)
{
    const std::string mission = "bench_" + std::to_string(state.range(0)) + ".IDX";
    TimeBattleFrames(state, mission.c_str(), true);
}
BENCHMARK(BM_BattleVehicles)
    ->ArgName("vehicles")
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// A long battle in software mode: the tread marks alive (and their strip vertices) after each
// minute of game time, the most of them at any frame, and the allocations of the game's ticks in
// the last minute.
void BM_BattleLongRun(benchmark::State& state)
{
    constexpr int kFramesPerMinute = 60 * 1000 / int(kFrameMs);
    constexpr int kMinutes = 4;
    for (auto _ : state) {
        double loadSeconds = 0.0;
        if (!StartOrSkip(state, "bench.IDX", true, loadSeconds))
            return;
        int mostMarks = 0;
        uint64_t allocations = 0;
        // BATTLE_BENCH_ALLOC_SITES=<file>: the call stacks of the last minute's allocations.
        const char* sitesFile = std::getenv("BATTLE_BENCH_ALLOC_SITES");
        for (int minute = 1; minute <= kMinutes; ++minute) {
            const int sites =
                sitesFile != nullptr && minute == kMinutes ? open(sitesFile, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
            // The game's tick alone, as in the timed frames: the driven clock's listeners are left out.
            allocations = 0;
            for (int i = 0; i < kFramesPerMinute; ++i) {
                platform::AdvanceClock(kFrameMs);
                const uint64_t allocated = AllocationCount();
                SetAllocationSites(sites);
                gGameApp.Tick();
                SetAllocationSites(-1);
                allocations += AllocationCount() - allocated;
                if (i % 30 == 0)
                    mostMarks = std::max(mostMarks, Count().treadMarks);
            }
            if (sites >= 0)
                close(sites);
            const Census census = Count();
            state.counters["marks_min" + std::to_string(minute)] = census.treadMarks;
            state.counters["mark_vertices_min" + std::to_string(minute)] = census.treadVertices;
        }
        state.counters["marks_most"] = mostMarks;
        state.counters["vehicles_end"] = Count().vehicles;
        state.counters["allocs_per_frame_last_min"] = double(allocations) / kFramesPerMinute;
        StopBattle();
    }
}
BENCHMARK(BM_BattleLongRun)->Iterations(1)->Unit(benchmark::kSecond);

// The mission load alone, from the start message to the battle, in software mode.
void TimeMissionLoad(benchmark::State& state, const char* mission)
{
    for (auto _ : state) {
        double loadSeconds = 0.0;
        if (!StartOrSkip(state, mission, true, loadSeconds))
            return;
        state.SetIterationTime(loadSeconds);
    }
    state.counters["vehicles"] = Count().vehicles;
    StopBattle();
}

void BM_BattleMissionLoad(benchmark::State& state)
{
    TimeMissionLoad(state, "bench.IDX");
}
BENCHMARK(BM_BattleMissionLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The valley campaign mission, as the player starts it.
void BM_ValleyMissionLoad(benchmark::State& state)
{
    TimeMissionLoad(state, "valley.IDX");
}
BENCHMARK(BM_ValleyMissionLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The valley: a map of 8 x 8 quadrants split north to south by a river near x = 4096. The player's
// force starts in the circle of radius 600 around (1200, 4096) on the west bank; the river is
// crossed by a standing bridge near (4096, 6600) and, once laid, one at (4096, 4096).
constexpr float kValleyStartX = 1200.0f;
constexpr float kValleyStartY = 4096.0f;
constexpr float kValleyStartRadius = 600.0f;
constexpr int kOrders = 100;

// Where a move order of the path benchmark may end: a box of the map.
struct GoalBox {
    float x0, y0, x1, y1;
};

// Inside a legal land region and out of its holes: where a ground platoon may stand.
bool OnLand(const Vector2& point)
{
    const ContainmentInfo& land = gGameApp.mBattle.mTerrain->GetLandContainment();
    int region = -1;
    int hole = -1;
    return land.FindPolygon(point, region) && !land.FindNeighbourPolygon(point, region, hole);
}

// A point on land drawn from the generator by the picker; false after 1000 tries without one.
template <typename Picker>
bool DrawOnLand(std::mt19937& rng, Picker pick, Vector2& out)
{
    for (int tries = 0; tries < 1000; ++tries) {
        out = pick(rng);
        if (OnLand(out))
            return true;
    }
    return false;
}

// The first platoon of the force whose members all drive on the ground (no bridge layer: it
// stops at a gap to lay its bridge), or null.
Unit* GroundPlatoon(int force)
{
    const Force* side = gGameApp.mBattle.mRulesEngine->GetForce(force);
    if (side == nullptr)
        return nullptr;
    for (int slot = 0; slot < side->GetPlatoonCount(); ++slot) {
        Unit* platoon = gGameApp.mBattle.mObjectManager->FindUnit(side->GetUnitAt(slot));
        if (platoon == nullptr)
            continue;
        int members = 0;
        bool ground = true;
        for (int member = 0; member < Unit::kMaxVehicles; ++member)
            if (const GameObject* vehicle = platoon->GetVehicle(member)) {
                ++members;
                ground = ground && (vehicle->HasKind(kKindTracked) || vehicle->HasKind(kKindWheeled)) &&
                         !vehicle->HasKind(kKindBridgelayer);
            }
        if (members > 0 && ground)
            return platoon;
    }
    return nullptr;
}

// A bridge layer of the player's force, made at the west end of the main road's gap, lays its
// bridge across the river at the bridge site (4096, 4096); true when the terrain holds one
// bridge more.
bool LayBridgeAtSite()
{
    const size_t before = gGameApp.mBattle.mTerrain->GetBridges().size();
    const Vector2 from(3970.0f, 4096.0f);
    const Vector2 to(4222.0f, 4096.0f);
    GameObject* layer = gGameApp.mBattle.mArbiter->CreateNetworkObject(
        String("Beaver"), 1, Vector3(from.x - 20.0f, from.y, gGameApp.mBattle.mTerrain->GetSurfaceHeightAt(from)));
    if (layer == nullptr || !layer->HasKind(kKindBridgelayer))
        return false;
    MessageArg a;
    MessageArg b;
    a.SetVector2(from);
    b.SetVector2(to);
    SendObjectMessage(layer, BridgelayerSymbol::kLay, a, b);
    return gGameApp.mBattle.mTerrain->GetBridges().size() == before + 1;
}

// Whether the route drives over one of the terrain's bridges: the point of one of its legs
// nearest to a bridge's middle lies on the bridge.
bool CrossesABridge(const Polygon& route)
{
    for (const Bridge* bridge : gGameApp.mBattle.mTerrain->GetBridges()) {
        if (bridge == nullptr)
            continue;
        const Vector2 middle = (bridge->mEndA + bridge->mEndB) * 0.5f;
        for (int k = 1; k < route.GetPointCount(); ++k) {
            const Vector2 a = route.GetPoint(k - 1);
            const Vector2 leg = route.GetPoint(k) - a;
            const float squared = leg.LengthSquared();
            const float t = squared > 0.0f ? std::clamp((middle - a).Dot(leg) / squared, 0.0f, 1.0f) : 0.0f;
            const Vector2 nearest = a + leg * t;
            if (bridge->CoversPoint(nearest.x, nearest.y))
                return true;
        }
    }
    return false;
}

// The platoon and its members put at the point in column, heading east, each member's goal where
// it stands: the order's lead-in starts from there, as after a drive.
void PlacePlatoon(Unit& platoon, const Vector2& at)
{
    platoon.mPosition = Vector3(at.x, at.y, gGameApp.mBattle.mTerrain->GetSurfaceHeightAt(at));
    platoon.mHeading = 0.0f;
    for (int member = 0; member < Unit::kMaxVehicles; ++member)
        if (auto* vehicle = dynamic_cast<Actor*>(platoon.GetVehicle(member))) {
            const Vector2 place(at.x - 20.0f * float(member), at.y);
            vehicle->mPosition = Vector3(place.x, place.y, gGameApp.mBattle.mTerrain->GetSurfaceHeightAt(place));
            if (auto* controller = vehicle->GetController())
                controller->mGoal = place;
        }
}

// Arg: 0 across the map (from the player's start to the far east side), 1 across the river (to
// the east bank by the village, over the standing bridge), 2 the same with a bridge laid at the
// bridge site. A ground platoon of the player's force is given
// 100 move orders, each from a start drawn in the player's start circle to a goal drawn in the
// box, both on land; each order is timed from its making, which plans its route on the game
// thread, to its return: the stall the player's click costs. Reports the worst, the median and
// the first order, the orders refused, and the routes' mean length and points.
void BM_ValleyMoveOrder(benchmark::State& state)
{
    static const GoalBox kGoals[] = {
        {7000.0f, 800.0f, 7800.0f, 7400.0f},  // the far east side
        {4300.0f, 3300.0f, 5300.0f, 4900.0f}, // the east bank between the river and the village
        {4300.0f, 3300.0f, 5300.0f, 4900.0f},
    };
    const GoalBox& box = kGoals[state.range(0)];
    double loadSeconds = 0.0;
    if (!StartOrSkip(state, "valley.IDX", true, loadSeconds))
        return;
    Unit* platoon = GroundPlatoon(1);
    if (platoon == nullptr) {
        StopBattle();
        state.SkipWithError("the player's force has no ground platoon");
        return;
    }
    if (state.range(0) == 2 && !LayBridgeAtSite()) {
        StopBattle();
        state.SkipWithError("no bridge was laid at the bridge site");
        return;
    }
    // The same starts and goals with and without the laid bridge.
    std::mt19937 rng(uint32_t(17 + std::min<int64_t>(state.range(0), 1)));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto start = [&](std::mt19937& r) {
        const float angle = unit(r) * kTwoPi;
        const float radius = kValleyStartRadius * std::sqrt(unit(r));
        return Vector2(kValleyStartX + radius * std::cos(angle), kValleyStartY + radius * std::sin(angle));
    };
    const auto goal = [&](std::mt19937& r) {
        return Vector2(box.x0 + (box.x1 - box.x0) * unit(r), box.y0 + (box.y1 - box.y0) * unit(r));
    };
    std::vector<double> milliseconds;
    milliseconds.reserve(kOrders);
    int refused = 0;
    int crossed = 0;
    int overBridge = 0;
    double length = 0.0;
    double points = 0.0;
    for (auto _ : state) {
        milliseconds.clear();
        for (int order = 0; order < kOrders; ++order) {
            Vector2 from;
            Vector2 to;
            if (!DrawOnLand(rng, start, from) || !DrawOnLand(rng, goal, to)) {
                StopBattle();
                state.SkipWithError("no land in the start circle or the goal box");
                return;
            }
            PlacePlatoon(*platoon, from);
            const int64_t begin = FrameSplit::Now();
            MoveOrder move(platoon->mId, Vector3(to.x, to.y, 0.0f));
            const double elapsed = double(FrameSplit::Now() - begin) * 1e-6;
            milliseconds.push_back(elapsed);
            if (!move.IsValid()) {
                ++refused;
                continue;
            }
            const Polygon& route = move.GetRoute();
            length += route.GetLength();
            points += route.GetPointCount();
            // The route's end on the far bank: the river was crossed.
            crossed += route.GetPointCount() > 0 && route.GetPoint(route.GetPointCount() - 1).x > 4300.0f ? 1 : 0;
            overBridge += CrossesABridge(route) ? 1 : 0;
        }
        double total = 0.0;
        for (double ms : milliseconds)
            total += ms;
        state.SetIterationTime(total * 1e-3);
    }
    const double first = milliseconds.front();
    std::sort(milliseconds.begin(), milliseconds.end());
    const int planned = kOrders - refused;
    state.counters["orders"] = kOrders;
    state.counters["worst_ms"] = milliseconds.back();
    state.counters["median_ms"] = (milliseconds[kOrders / 2 - 1] + milliseconds[kOrders / 2]) * 0.5;
    state.counters["first_ms"] = first;
    state.counters["refused"] = refused;
    state.counters["crossed"] = crossed;
    state.counters["over_bridge"] = overBridge;
    state.counters["route_length"] = planned > 0 ? length / planned : 0.0;
    state.counters["route_points"] = planned > 0 ? points / planned : 0.0;
    state.counters["bridges"] = double(gGameApp.mBattle.mTerrain->GetBridges().size());
    StopBattle();
}
BENCHMARK(BM_ValleyMoveOrder)
    ->ArgName("river")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
