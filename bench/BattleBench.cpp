// A full battle frame of the demo data set at 800x600x16: the game's own tick (simulation step,
// sound, render of terrain, objects, effects and interface) over a mission with 100+ vehicles of
// both sides in view of each other, in software mode and on the platform's emulated 3-D device;
// the split of the frame and the mission load time.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/GameApp.h"
#include "app/WinMain.h"
#include "bench/AllocationCounter.h"
#include "common/renderer/Renderer.h"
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
#include "tools/WorldFileWriter.h"
#include "vehicles/Observer.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// One frame of game time at 30 frames a second.
constexpr DWORD kFrameMs = 33;
// Frames run after the load before the timing starts: the platoons have met and opened fire.
constexpr int kWarmUpFrames = 90;

// The demo data set, made once into a folder of its own that becomes the current one, and the
// name of the mission the benchmarks load.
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
        mMission = FindMission();
        fs::current_path(mFolder);
    }
    ~BattleSet()
    {
        std::error_code error;
        fs::remove_all(mFolder, error);
    }
    const std::string& Mission() const { return mMission; }

private:
    // The set's bench mission; without one, a stand-in written here on the ridge map.
    std::string FindMission()
    {
        for (const char* name : {"bench.IDX", "bench.KAZ"})
            if (fs::exists(mFolder / "Scenarios" / name))
                return name;
        return WriteStandIn();
    }

    // Two lines of eleven platoons of five tanks each, 300 units apart across the ridge map.
    std::string WriteStandIn()
    {
        std::ifstream in(std::string(QUENDRIL_FIXTURES) + "/../../data/maps/ridge.txt");
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WorldFileContents contents;
        std::string error;
        if (!WorldFileWriter::ParseSource(source, contents, error)) {
            std::fprintf(stderr, "battle bench: ridge.txt: %s\n", error.c_str());
            std::abort();
        }
        contents.mTimeStamp = 0;
        WorldFileWriter writer;
        writer.AddTemplate("Platoon", "Unit", WorldRecord());
        writer.AddTemplate("Marker", "GameObject", WorldRecord());
        for (const char* kit : {"us_tank", "cn_tank"}) {
            WorldRecord tank;
            tank.mVisible = tank.mPhysical = tank.mActor = true;
            tank.mResourceName = kit;
            writer.AddTemplate(kit, "Tracked", tank);
        }
        WorldFileWriter layer;
        for (int force = 1; force <= 2; ++force)
            for (int i = 0; i < 11; ++i) {
                WorldRecord platoon;
                platoon.mOwner = force;
                platoon.mPosition = Vector3(1500.0f + float(i) * 100.0f, force == 1 ? 1900.0f : 2200.0f, 0.0f);
                platoon.mHeadingDegrees = force == 1 ? 90.0f : 270.0f;
                for (std::string& member : platoon.mMembers)
                    member = force == 1 ? "us_tank" : "cn_tank";
                layer.AddInstance("Unit", platoon);
            }
        contents.mTemplates = writer.TemplateSection();
        contents.mLayers = {{"Objects", layer.InstanceLayer()}};
        WorldFileWriter::WriteFile((mFolder / "Scenarios" / "battlestandin.KAZ").string(),
                                   WorldFileWriter::Write(contents));
        return "battlestandin.KAZ";
    }

    fs::path mFolder;
    std::string mMission;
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
    if (!gGameApp.mArbiter->LoadMission(Set().Mission().c_str()))
        return Fail("the mission choice");
    const int64_t start = FrameSplit::Now();
    const bool started = gGameApp.StartGame();
    loadSeconds = double(FrameSplit::Now() - start) * 1e-9;
    if (!started || gGameApp.GetState() != GameApp::kStateGame || gGameApp.mObserver == nullptr)
        return Fail("the mission load");
    return true;
}

struct Census {
    int vehicles = 0;
    int effects = 0;
};

Census Count()
{
    Census census;
    if (gGameApp.mObjectManager == nullptr)
        return census;
    for (const auto* node = gGameApp.mObjectManager->GetObjectRegistry().GetFirstNode(); node != nullptr;
         node = node->mNext) {
        const GameObject* object = node->mValue;
        if (!object->mActive)
            continue;
        if (object->HasKind(kKindActor))
            ++census.vehicles;
        else if (object->HasKind(kKindSpecialFX | kKindProjectile))
            ++census.effects;
    }
    return census;
}

// Above the middle of the two lines, behind the first, looking across at the second.
void PlaceCamera()
{
    Observer& observer = *gGameApp.mObserver;
    observer.Follow(nullptr);
    const Vector3 eye(2000.0f, 1650.0f, 220.0f);
    const Vector3 ahead(0.0f, 1.0f, -0.45f);
    const Vector3 forward = ahead * (1.0f / std::sqrt(ahead.LengthSquared()));
    const Vector3 up(0.0f, -forward.z, forward.y);
    const Vector3 left = up.Cross(forward);
    observer.mPosition = eye;
    observer.mOrientation = Quat::FromMatrix(
        Matrix(forward.x, forward.y, forward.z, left.x, left.y, left.z, up.x, up.y, up.z, 0.0f, 0.0f, 0.0f));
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
    if (!StartBattle(software, loadSeconds)) {
        StopBattle();
        state.SkipWithError("the battle did not start");
        return;
    }
    PlaceCamera();
    for (int i = 0; i < kWarmUpFrames; ++i)
        Frame();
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
    int64_t effects = 0;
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
        effects += census.effects;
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
    state.counters["effects"] = double(effects) / frames;
    state.counters["allocs_per_frame"] = double(allocations) / frames;
    state.counters["width"] = gGameApp.GetScreenWidth();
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

// The mission load alone, from the start message to the battle, in software mode.
void BM_BattleMissionLoad(benchmark::State& state)
{
    for (auto _ : state) {
        double loadSeconds = 0.0;
        if (!StartBattle(true, loadSeconds)) {
            StopBattle();
            state.SkipWithError("the battle did not start");
            return;
        }
        state.SetIterationTime(loadSeconds);
    }
    state.counters["vehicles"] = Count().vehicles;
    StopBattle();
}
BENCHMARK(BM_BattleMissionLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
