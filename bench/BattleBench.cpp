// A full battle frame of the demo data set at 800x600x16: the game's own tick (simulation step,
// sound, render of terrain, objects, effects and interface) over a mission with 100+ vehicles of
// both sides in view of each other, in software mode and on the platform's emulated 3-D device;
// the split of the frame and the mission load time.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "core/Matrix.h"
#include "core/Quat.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "session/Arbiter.h"
#include "tests/tools/DemoDataSupport.h"
#include "vehicles/Observer.h"
#include "vehicles/TreadMark.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// One frame of game time at 30 frames a second.
constexpr DWORD kFrameMs = 33;
// Frames run after the load before the timing starts: the platoons have met and opened fire.
constexpr int kWarmUpFrames = 60;
// The renderer's far plane and field of view in the battle.
constexpr float kFarPlane = 1000.0f;
constexpr float kFieldOfView = 60.0f * 3.14159265f / 180.0f;

// The demo data set, made once into a folder of its own that becomes the current one.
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
        if (!demodatatest::MakeSet(mFolder.string(), report, error)) {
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

// The game started as WinMain starts it, at 800x600 in the given mode, the bench mission loaded
// through the game's own start; the load's seconds go to loadSeconds.
bool StartBattle(bool software, double& loadSeconds)
{
    Set();
    StopBattle();
    platform::SetHeadless(true);
    platform::ResetWindowSystem();
    platform::UseManualClock(true);
    std::ofstream("Quendril.ini") << "[Quendril]\r\nScreenWidth=" << kWidth << "\r\nScreenHeight=" << kHeight
                                  << "\r\n";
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
    gGameApp.mArbiter->SetMode(Arbiter::kModeSingle, false);
    if (!gGameApp.mArbiter->LoadMission("bench.IDX"))
        return Fail("the mission choice");
    const int64_t start = FrameSplit::Now();
    const bool started = gGameApp.StartGame();
    loadSeconds = double(FrameSplit::Now() - start) * 1e-9;
    if (!started || gGameApp.GetState() != GameApp::kStateGame || gGameApp.mObserver == nullptr)
        return Fail("the mission load");
    return true;
}

// StartBattle, or the benchmark skipped with the reason.
bool StartOrSkip(benchmark::State& state, bool software, double& loadSeconds)
{
    if (StartBattle(software, loadSeconds))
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
        const Observer& observer = *gGameApp.mObserver;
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
    if (gGameApp.mObjectManager == nullptr)
        return census;
    const View view = View::OfObserver();
    for (const auto* node = gGameApp.mObjectManager->GetObjectRegistry().GetFirstNode(); node != nullptr;
         node = node->mNext) {
        const GameObject* object = node->mValue;
        if (!object->mActive)
            continue;
        if (object->HasKind(kKindActor)) {
            ++census.vehicles;
            if (view.Sees(object->mPosition))
                ++census.inView;
        }
        else if (object->HasKind(kKindSpecialFX))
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
    const float yaw = yawDegrees * 3.14159265f / 180.0f;
    const float pitch = pitchDegrees * 3.14159265f / 180.0f;
    View view;
    const float ground = gGameApp.mTerrain->GetSurfaceHeight(Vector3(x, y, 0.0f));
    view.eye = Vector3(x, y, ground + Observer::kDefaultMaxHeight);
    view.forward = Vector3(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), -std::sin(pitch));
    view.left = Vector3(0.0f, 0.0f, 1.0f).Cross(view.forward);
    view.left = view.left * (1.0f / std::sqrt(view.left.LengthSquared()));
    view.up = view.forward.Cross(view.left);
    view.SetAngles();
    return view;
}

// Of the camera places over the map (every 100 units, turned every 15 degrees, pitched down 10 to
// 30 degrees), the one with the most vehicles in view becomes the observer's.
void AimAtTheBattle()
{
    std::vector<Vector3> vehicles;
    for (const auto* node = gGameApp.mObjectManager->GetObjectRegistry().GetFirstNode(); node != nullptr;
         node = node->mNext)
        if (node->mValue->mActive && node->mValue->HasKind(kKindActor))
            vehicles.push_back(node->mValue->mPosition);
    int best = -1;
    View chosen;
    for (float x = 100.0f; x < 4000.0f; x += 100.0f)
        for (float y = 100.0f; y < 4000.0f; y += 100.0f)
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
    Observer& observer = *gGameApp.mObserver;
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

// Arg: 1 software mode, 0 the emulated 3-D device. Each run loads the mission afresh, runs the
// warm-up and times the game's tick alone (the driven clock's listeners are left out).
void BM_BattleFrame(benchmark::State& state)
{
    const bool software = state.range(0) != 0;
    double loadSeconds = 0.0;
    if (!StartOrSkip(state, software, loadSeconds))
        return;
    for (int i = 0; i < kWarmUpFrames; ++i)
        Frame();
    AimAtTheBattle();
    // BATTLE_BENCH_SHOT=<folder> keeps a picture of the first timed frame of each mode there.
    if (const char* shots = std::getenv("BATTLE_BENCH_SHOT")) {
        Frame();
        const std::string name = std::string(shots) + (software ? "/battle_software.bmp" : "/battle_device.bmp");
        SaveSurfaceToBitmap(gRenderer.mBackBuffer.mSurface, name.c_str());
    }
    const Census before = Count();
    gFrameSplit.ResetTotals();
    double seconds = 0.0;
    uint64_t allocations = 0;
    int64_t vehicles = 0;
    int64_t inView = 0;
    int64_t effects = 0;
    Census last;
    for (auto _ : state) {
        platform::AdvanceClock(kFrameMs);
        const uint64_t allocated = AllocationCount();
        const int64_t start = FrameSplit::Now();
        gGameApp.Tick();
        const double elapsed = double(FrameSplit::Now() - start) * 1e-9;
        allocations += AllocationCount() - allocated;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        const Census census = Count();
        vehicles += census.vehicles;
        inView += census.inView;
        effects += census.effects;
        last = census;
    }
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
    state.counters["effects"] = double(effects) / frames;
    state.counters["allocs_per_frame"] = double(allocations) / frames;
    state.counters["tread_marks"] = last.treadMarks;
    state.counters["tread_vertices"] = last.treadVertices;
    state.counters["display_width"] = gGameApp.mDisplay->GetWidth();
    // The 3-D view: what the control panel leaves of the display.
    state.counters["view_width"] = gGameApp.GetScreenWidth();
    state.counters["triangles"] = gRenderer.mTrianglesDrawn;
    StopBattle();
}
BENCHMARK(BM_BattleFrame)
    ->ArgName("software")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// A long battle in software mode: the tread marks alive (and their strip vertices) after each
// minute of game time, the most of them at any frame, and the allocations of the last minute.
void BM_BattleLongRun(benchmark::State& state)
{
    constexpr int kFramesPerMinute = 60 * 1000 / int(kFrameMs);
    constexpr int kMinutes = 4;
    for (auto _ : state) {
        double loadSeconds = 0.0;
        if (!StartOrSkip(state, true, loadSeconds))
            return;
        int mostMarks = 0;
        uint64_t allocations = 0;
        for (int minute = 1; minute <= kMinutes; ++minute) {
            const uint64_t allocated = AllocationCount();
            for (int i = 0; i < kFramesPerMinute; ++i) {
                Frame();
                if (i % 30 == 0)
                    mostMarks = std::max(mostMarks, Count().treadMarks);
            }
            allocations = AllocationCount() - allocated;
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
void BM_BattleMissionLoad(benchmark::State& state)
{
    for (auto _ : state) {
        double loadSeconds = 0.0;
        if (!StartOrSkip(state, true, loadSeconds))
            return;
        state.SetIterationTime(loadSeconds);
    }
    state.counters["vehicles"] = Count().vehicles;
    StopBattle();
}
BENCHMARK(BM_BattleMissionLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
