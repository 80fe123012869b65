// Text: making the 8-point sans font, drawing a 40-character line with it, and with a bitmap font.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/Font.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "platform/Window.h"

namespace {

// Times creating a font, drawing one line with it, and drawing the same line with a bitmap font
// made on the spot. Each benchmark starts the global renderer before its loop and stops it
// afterwards, so set-up isn't timed. Fonts and surfaces have to be gone or released before the
// renderer stops. The bitmap font is read from a temporary folder that the benchmark fills first
// and removes at the end.
const char* const kLine = "Platoon 3 reached the bridge at 14:05 h.";
// 40 characters and the terminating zero.
static_assert(sizeof("Platoon 3 reached the bridge at 14:05 h.") == 41);

// Messages go to the renderer first; those it doesn't mark as handled get the default treatment.
LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

// The renderer windowed at 640x480, as the game runs it.
bool StartRenderer()
{
    platform::SetHeadless(true);
    platform::ResetWindowSystem();
    platform::ResetDisplayDevice();
    WNDCLASSEXA windowClass;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = BenchProc;
    windowClass.lpszClassName = "FontBench";
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA(0, "FontBench", "", WS_VISIBLE | WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    // Turned off before Initialize; StopRenderer sets it back to 1.
    gRenderer.mUseImageCache = 0;
    return gRenderer.Initialize(0, window) && gRenderer.Window(640, 480);
}

void StopRenderer()
{
    gRenderer.Release();
    gRenderer.mUseImageCache = 1;
    platform::ResetWindowSystem();
}

void FontCreate(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    for (auto _ : state) {
        // The font is constructed and destroyed in each iteration, so its clean-up is timed along
        // with its creation.
        Font font("Arial");
        benchmark::DoNotOptimize(font.Create(8, 65535, 16711935, true, 400));
    }
    StopRenderer();
}
BENCHMARK(FontCreate)->Unit(benchmark::kMillisecond);

void FontDrawLine(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    Font font("Arial");
    Surface back;
    if (!font.Create(8, 65535, 16711935, true, 400) || !gRenderer.GetBackBufferSurface(back)) {
        state.SkipWithError("no font");
        StopRenderer();
        return;
    }
    int y = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(font.DrawString(kLine, 4, y, &back, 0xFFFFFF));
        // Moves the line down 13 rows each time and wraps below 460, so that draws don't keep
        // landing on the same pixels and at least 20 of the 480 rows remain beneath y. For
        // example, 455 is followed by 468 % 460 = 8.
        y = (y + 13) % 460;
    }
    state.SetItemsProcessed(state.iterations());
    back.ReleaseInterfaces();
    StopRenderer();
}
BENCHMARK(FontDrawLine)->Unit(benchmark::kMicrosecond);

// A generated 11 x 1496 font bitmap, every glyph 1 to 9 columns wide.
void WriteFontBitmap(const std::filesystem::path& path)
{
    // A row of 11 pixels takes 33 bytes, padded to 36 because BMP rows are multiples of four
    // bytes. The height is 136 cells of 11 rows.
    const int width = 11, height = 1496, pitch = 36;
    std::vector<uint8_t> file(54 + size_t(pitch) * height, 0);
    // Writes byte by byte, lowest first, as the BMP format requires, whatever the machine's own
    // byte order.
    auto put32 = [&file](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, uint32_t(file.size()));
    // The pixels start at byte 54, after a 14-byte file header and the 40-byte info header whose
    // size follows.
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    file[26] = 1, file[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 1; x <= 1 + (y / 11) % 9; ++x)
            if (y % 11 >= 1 && y % 11 <= 9) {
                // A positive height means rows are stored bottom up, hence the flip. Row y = 14 is
                // row 3 of cell 1, so it has columns 1 and 2 filled and is stored as row 1481. Row
                // 0, row 10 and column 0 of a cell stay black.
                uint8_t* pixel = &file[54 + size_t(height - 1 - y) * pitch + size_t(x) * 3];
                pixel[0] = 255, pixel[2] = 128;
            }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Arg 1: through a kept caption, as the widgets draw their labels every frame.
void BitmapFontDrawLine(benchmark::State& state)
{
    const bool kept = state.range(0) != 0;
    // The process id keeps two runs at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("quendril-fontbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    WriteFontBitmap(folder / "default.bmp");
    if (!StartRenderer()) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    {
        // The inner block ends the lives of the manager, the surface and the caption before
        // StopRenderer releases the renderer.
        FontManager manager;
        manager.SetFontFolder(folder.c_str());
        BitmapFont* font = manager.Get(0);
        Surface back;
        if (font == nullptr || !gRenderer.GetBackBufferSurface(back)) {
            state.SkipWithError("no font");
        } else {
            int y = 0;
            // Declared outside the loop, so whatever DrawCaption keeps in it lasts from one draw
            // to the next. Text, size and colour stay the same; only y changes.
            FontCaption caption;
            for (auto _ : state) {
                benchmark::DoNotOptimize(kept ? font->DrawCaption(caption, kLine, 4, y, 600, 20, &back, 0xFFFFFF)
                                              : font->DrawString(kLine, 4, y, 600, 20, &back, 0xFFFFFF));
                y = (y + 12) % 460;
            }
            state.SetItemsProcessed(state.iterations());
        }
        // The benchmark disposes of the font itself, releasing it before the delete, while the
        // manager and the renderer are still there.
        if (font != nullptr) {
            font->Release();
            delete font;
        }
    }
    StopRenderer();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BitmapFontDrawLine)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
