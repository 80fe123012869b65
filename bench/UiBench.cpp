// The toolkit: one frame of a 150-widget screen beside one full fill, mouse moves through six levels,
// and reading a 15,000-line screen description; the game's start on the demo set up to its main menu.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/GameApp.h"
#include "app/WinMain.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/DebugLog.h"
#include "platform/DirectDraw.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "screens/ScreenManager.h"
#include "tests/tools/DemoDataSupport.h"
#include "ui/VContainer.h"
#include "ui/WidgetManager.h"

namespace {

class BenchManager : public WidgetManager {
public:
    FontManager* GetFontManager() override { return nullptr; }
};

// A 640x480 root of 10 panels in two rows, each holding 14 coloured widgets: 151 in all.
std::string MenuScreen()
{
    std::string text = "VContainer Menu 0 0 640 480\n{\n.set_color 10 20 30\n";
    for (int panel = 0; panel < 10; ++panel) {
        text += "VContainer Panel" + std::to_string(panel) + " " + std::to_string(panel % 5 * 128) + " " +
                std::to_string(panel / 5 * 240) + " 128 240\n{\n.set_color 40 40 " + std::to_string(panel * 20) + "\n";
        for (int item = 0; item < 14; ++item)
            text += "VComponent Item" + std::to_string(item) + " 4 " + std::to_string(4 + item * 16) +
                    " 120 14\n{\n.set_color " + std::to_string(item * 15) + " 200 90\n}\n";
        text += "}\n";
    }
    return text + "}\n";
}

// Six containers inside one another, each with three siblings before it.
std::string NestedScreen()
{
    std::string text;
    for (int level = 0; level < 6; ++level) {
        text +=
            "VContainer Level" + std::to_string(level) + " " + (level == 0 ? "0 0 640 480" : "10 10 500 400") + "\n";
        for (int sibling = 0; sibling < 3; ++sibling)
            text += "VComponent S" + std::to_string(sibling) + " " + std::to_string(400 + sibling * 20) +
                    " 0 10 10\n{\n}\n";
    }
    for (int level = 0; level < 6; ++level)
        text += "}\n";
    return text;
}

// 15,000 lines: a root and 2,999 children of five lines each.
std::string LongScreen()
{
    std::string text = "VContainer Long 0 0 640 480\n{\n.set_color 1 2 3\n";
    for (int child = 0; child < 2999; ++child)
        text += "VComponent C" + std::to_string(child) + " 1 2 3 4\n{\n.set_value 7\n.set_attributes VISIBLE\n}\n";
    return text + "}\n";
}

bool Load(WidgetManager& manager, const std::string& text)
{
    std::istringstream in(text);
    return manager.LoadScreenDescription(in, "bench") && manager.GetRoot() != nullptr;
}

void Setup()
{
    platform::SetHeadless(true);
    platform::ResetWindowSystem();
    platform::ResetDisplayDevice();
}

void UiFrameOf150Widgets(benchmark::State& state)
{
    Setup();
    BenchManager manager;
    manager.Init();
    if (!Load(manager, MenuScreen())) {
        state.SkipWithError("the screen did not load");
        return;
    }
    Surface target(640, 480);
    for (auto _ : state)
        manager.Draw(&target);
}
BENCHMARK(UiFrameOf150Widgets)->Unit(benchmark::kMicrosecond);

void UiFullSurfaceFill(benchmark::State& state)
{
    Setup();
    Surface target(640, 480);
    const DWORD value = target.ColorToValue(10, 20, 30, 255);
    for (auto _ : state)
        target.Fill(nullptr, value);
}
BENCHMARK(UiFullSurfaceFill)->Unit(benchmark::kMicrosecond);

void UiMouseMoveSixLevels(benchmark::State& state)
{
    Setup();
    BenchManager manager;
    manager.Init();
    if (!Load(manager, NestedScreen())) {
        state.SkipWithError("the screen did not load");
        return;
    }
    // Alternately over the innermost container and over a sibling on the outermost level.
    const LPARAM inner = MakeLParam(100, 100), outer = MakeLParam(405, 5);
    bool flip = false;
    for (auto _ : state) {
        manager.HandleWindowMessage(WM_MOUSEMOVE, 0, flip ? inner : outer);
        flip = !flip;
    }
}
BENCHMARK(UiMouseMoveSixLevels);

void UiLoad15000Lines(benchmark::State& state)
{
    Setup();
    const std::string text = LongScreen();
    for (auto _ : state) {
        BenchManager manager;
        manager.Init();
        if (!Load(manager, text)) {
            state.SkipWithError("the screen did not load");
            return;
        }
    }
}
BENCHMARK(UiLoad15000Lines)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;

// The demo data set, made once into a folder of its own, removed when the program ends.
struct StartFolder {
    fs::path path;
    StartFolder()
    {
        char pattern[] = "/tmp/quendril_start_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        path = pattern;
        demodata::Report report;
        std::string error;
        if (!demodatatest::MakeSet(pattern, report, error)) {
            std::fprintf(stderr, "start bench: the demo set was not made: %s\n", error.c_str());
            std::abort();
        }
        fs::remove(path / "tollamer.rsf"); // the set names its own screen files
        // The one-copy lock wants a private folder.
        fs::create_directories(path / "runtime");
        fs::permissions(path / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    ~StartFolder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

const fs::path& StartSet()
{
    static const StartFolder folder;
    return folder.path;
}

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void StopGame()
{
    gGameApp.Shutdown();
    gGameApp = GameApp();
    gRenderer.Release();
}

// The game started as WinMain starts it, windowed, then ticked until its main menu is up: the
// process's CPU time for it (the other benchmarks' folder and environment are given back).
void UiStartUpToTheMainMenu(benchmark::State& state)
{
    const fs::path& folder = StartSet();
    const fs::path oldFolder = fs::current_path();
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string keptRuntime = oldRuntime != nullptr ? oldRuntime : "";
    setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    fs::current_path(folder);
    gDebugLog.SetDebuggerOutput(false);
    StopGame();
    platform::SetHeadless(true);
    platform::UseManualClock(true);
    for (auto _ : state) {
        platform::ResetWindowSystem();
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(WNDCLASSEXA);
        windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        windowClass.lpfnWndProc = GameWindowProc;
        windowClass.lpszClassName = kProductName;
        RegisterClassExA(&windowClass);
        const double start = CpuSeconds();
        std::string line = "window";
        bool up = gGameApp.Init(nullptr, line.data(), SW_SHOWNORMAL);
        for (int i = 0; up && i < 50; ++i) {
            if (gGameApp.GetState() == GameApp::kStateShell && gGameApp.mScreenManager != nullptr &&
                gGameApp.mScreenManager->GetCurrentScreen() == ScreenManager::kMainMenu)
                break;
            platform::AdvanceClock(20);
            gGameApp.Tick();
        }
        up = up && gGameApp.GetState() == GameApp::kStateShell && gGameApp.mScreenManager != nullptr &&
             gGameApp.mScreenManager->GetCurrentScreen() == ScreenManager::kMainMenu;
        state.SetIterationTime(CpuSeconds() - start);
        StopGame();
        if (!up) {
            state.SkipWithError("the main menu did not come up");
            break;
        }
    }
    platform::UseManualClock(false);
    fs::current_path(oldFolder);
    if (oldRuntime != nullptr)
        setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}
BENCHMARK(UiStartUpToTheMainMenu)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
