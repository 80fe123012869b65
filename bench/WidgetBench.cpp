// The controls: laying out and wrapping a 10 KB text in a bitmap font, and one frame of the widget
// fixture screen with its drop-down list open.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/FileSearchPath.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "platform/Window.h"
#include "tests/renderer/ImageTestSupport.h"
#include "ui/VDropDownListBox.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"
#include "ui/WidgetManager.h"

namespace {

namespace fs = std::filesystem;

// Times text layout, list wrapping and screen drawing with real controls on a headless renderer.
// Stage writes a small bitmap font and pictures to a temporary folder, starts the renderer on its
// own window and, if that works, sets up a BenchManager that finds its fonts there. Each benchmark
// checks that the stage is ready, looks up or builds the control it needs and skips with an error
// if it cannot. The window procedure passes messages to the renderer before the default handling.
LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

// The fixture's recording panel is a plain container here.
class BenchManager : public WidgetManager {
public:
    // The null test comes before strcmp, which may not be given a null pointer; a null name goes
    // on to the base class unchanged.
    VComponent* CreateWidget(const char* className) override
    {
        return WidgetManager::CreateWidget(
            className != nullptr && std::strcmp(className, "Recorder") == 0 ? "VContainer" : className);
    }
    FontManager* GetFontManager() override { return &mFonts; }
    FontManager mFonts;
};

// A headless renderer windowed at 640x480 and the fixture's images in a folder of their own.
class Stage {
public:
    Stage()
    {
        // The process id in the name keeps two runs at the same time from writing to, or deleting,
        // each other's images.
        mFolder = fs::temp_directory_path() / ("quendril-widgetbench-" + std::to_string(getpid()));
        fs::create_directories(mFolder);
        const int cells = 137, cell = 11;
        // The font is a vertical strip of 137 cells of 11 x 11 pixels, so the bitmap is 11 wide
        // and 1507 high.
        std::vector<imagetest::Rgba> font(size_t(cell * cell * cells), imagetest::Rgba{0, 0, 0, 255});
        // The filled part of a cell is 1 to 7 pixels wide, by cell number: cell 0 gets 1 column,
        // cell 6 gets 7 and cell 7 starts again at 1. The glyphs therefore differ in width, which
        // gives the line breaking uneven words to work on.
        for (int y = 0; y < cell * cells; ++y)
            for (int x = 0; x < 1 + (y / cell) % 7; ++x)
                font[size_t(y * cell + x)] = imagetest::Rgba{128, 0, 255, 255};
        imagetest::WriteFile(mFolder / "default.bmp", imagetest::MakeBmp(cell, cell * cells, font));
        imagetest::WriteFile(mFolder / "face.bmp",
                             imagetest::MakeBmp(40, 80, std::vector<imagetest::Rgba>(3200, {200, 10, 10, 255})));
        for (int picture = 0; picture < 3; ++picture)
            imagetest::WriteFile(mFolder / ("pic" + std::to_string(picture) + ".bmp"),
                                 imagetest::MakeBmp(20, 20, std::vector<imagetest::Rgba>(400, {10, 200, 10, 255})));
        platform::SetHeadless(true);
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = BenchProc;
        windowClass.lpszClassName = "WidgetBench";
        RegisterClassExA(&windowClass);
        HWND window = CreateWindowExA(0, "WidgetBench", "", WS_VISIBLE | WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr,
                                      nullptr, nullptr);
        gRenderer.mUseImageCache = 0; // no cache files beside the program
        // Evaluated left to right and stopped at the first failure, so the search path is touched
        // only once the renderer is running.
        mReady = gRenderer.Initialize(0, window) && gRenderer.Window(640, 480) &&
                 gRenderer.GetSearchPath()->AddDirectory(mFolder.c_str());
        if (mReady) {
            mManager = std::make_unique<BenchManager>();
            // The folder is set before Init, so fonts loaded from then on are looked up there.
            mManager->mFonts.SetFontFolder(mFolder.c_str());
            mManager->Init();
        }
    }
    ~Stage()
    {
        // The manager and its fonts go before the renderer is released, and the image folder is
        // removed last.
        mManager.reset();
        gRenderer.Release();
        gRenderer.mUseImageCache = 1;
        platform::ResetWindowSystem();
        fs::remove_all(mFolder);
    }
    bool Ready() const { return mReady; }
    // Valid only after Ready has returned true; otherwise there is no manager to refer to.
    BenchManager& Manager() { return *mManager; }

private:
    fs::path mFolder;
    bool mReady = false;
    std::unique_ptr<BenchManager> mManager;
};

// About 10 KB of words of 1 to 12 letters.
std::string TenKilobytes()
{
    std::string text;
    // Since 7 and 12 share no factor, the lengths run through all twelve values before repeating:
    // 1, 8, 3, 10, 5, 12, 7, 2, 9, 4, 11, 6. The last word is not cut, so the text ends between
    // 10240 and 10252 characters.
    for (int word = 0; text.size() < 10240; ++word) {
        text.append(size_t(1 + word * 7 % 12), char('a' + word % 26));
        text += ' ';
    }
    return text;
}

void WidgetLayoutLines10KB(benchmark::State& state)
{
    Stage stage;
    // Declared after the stage, so the control is destroyed while the renderer still exists.
    VTextComponent text;
    text.Init();
    text.SetSize(300, 200);
    if (!stage.Ready() || !text.ParsePropertyLine(".set_font default.bmp") || text.GetFont() == nullptr) {
        state.SkipWithError("no font");
        return;
    }
    const String words(TenKilobytes().c_str());
    for (auto _ : state) {
        text.LayoutLines(words);
        // Using the line count keeps the compiler from treating the layout result as unused.
        benchmark::DoNotOptimize(text.GetLineStarts().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * words.Length());
}
BENCHMARK(WidgetLayoutLines10KB)->Unit(benchmark::kMicrosecond);

void WidgetSetWrappedText10KB(benchmark::State& state)
{
    Stage stage;
    if (!stage.Ready() ||
        !stage.Manager().LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/ui/widgets.txt").c_str())) {
        state.SkipWithError("the fixture screen did not load");
        return;
    }
    auto* panel = dynamic_cast<VContainer*>(stage.Manager().GetRoot()->FindChild("Panel"));
    // A missing child and one of another type both end as null, so the single test below covers
    // every failed lookup.
    auto* list = panel != nullptr ? dynamic_cast<VTextBtnBox*>(panel->FindChild("List")) : nullptr;
    if (list == nullptr) {
        state.SkipWithError("no list");
        return;
    }
    const std::string words = TenKilobytes();
    for (auto _ : state) {
        list->SetWrappedText(words.c_str());
        benchmark::DoNotOptimize(list->GetEntryCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(words.size()));
}
BENCHMARK(WidgetSetWrappedText10KB)->Unit(benchmark::kMicrosecond);

void WidgetFrameWithTheListOpen(benchmark::State& state)
{
    Stage stage;
    if (!stage.Ready() ||
        !stage.Manager().LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/ui/widgets.txt").c_str())) {
        state.SkipWithError("the fixture screen did not load");
        return;
    }
    auto* panel = dynamic_cast<VContainer*>(stage.Manager().GetRoot()->FindChild("Panel"));
    auto* choice = panel != nullptr ? dynamic_cast<VDropDownListBox*>(panel->FindChild("Choice")) : nullptr;
    Surface back;
    if (choice == nullptr || !gRenderer.GetBackBufferSurface(back)) {
        state.SkipWithError("no drop-down");
        return;
    }
    // Opened once before the loop, so the timing covers drawing the open list and not the act of
    // opening it.
    choice->SetOpen(true);
    for (auto _ : state)
        stage.Manager().Draw(&back);
    // The surface gives up its interfaces here, before the stage's destructor releases the
    // renderer they came from.
    back.ReleaseInterfaces();
}
BENCHMARK(WidgetFrameWithTheListOpen)->Unit(benchmark::kMicrosecond);

} // namespace
