// The toolkit: one frame of a 150-widget screen beside one full fill, mouse moves through six levels,
// and reading a 15,000-line screen description.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "common/renderer/Surface.h"
#include "platform/DirectDraw.h"
#include "platform/Window.h"
#include "ui/VContainer.h"
#include "ui/WidgetManager.h"

namespace {

class BenchManager : public WidgetManager {
public:
    SoundManager* GetSoundSystem() override { return nullptr; }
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
        text += "VContainer Level" + std::to_string(level) + " " + (level == 0 ? "0 0 640 480" : "10 10 500 400") + "\n";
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

} // namespace
