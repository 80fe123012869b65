// The briefing screens: a force configuration frame with its turning model in software at 800x600,
// and a mission brief frame with a 4 KB brief wrapped into its text box.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/GameApp.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/DebugLog.h"
#include "core/PathManager.h"
#include "objects/Actor.h"
#include "objects/ObjectManager.h"
#include "platform/DirectDraw.h"
#include "platform/Window.h"
#include "screens/ForceConfig.h"
#include "screens/MissionBrief.h"
#include "screens/UIManager.h"
#include "screens/WidgetCalls.h"
#include "session/Force.h"
#include "session/RulesEngine.h"
#include "tests/renderer/ImageTestSupport.h"
#include "tools/KitFixtures.h"
#include "tools/KitWriter.h"
#include "ui/VTextBtnBox.h"
#include "units/Unit.h"

namespace {

namespace fs = std::filesystem;

// Times two briefing screens against a small session built in the global gGameApp. Each benchmark
// first constructs a BriefingSession, which writes its files to a temporary folder and fills the
// globals, and then a SoftwareRenderer, which opens the window whose messages pass through this
// procedure. The renderer is declared second, so it is released before the session's globals go,
// also on the early returns after SkipWithError. One benchmark draws from the renderer's camera
// callback into the back buffer, the other draws the UI tree onto a surface of its own.
LRESULT BenchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    LRESULT result = 0;
    gRenderer.HandleWindowMessage(handled, result, window, message, wParam, lParam);
    return handled ? result : DefWindowProcA(window, message, wParam, lParam);
}

void Write(const fs::path& path, const std::string& bytes)
{
    // An output stream does not create missing folders, so they are made first. The temporary
    // stream closes at the end of its statement, which leaves the file complete for the next
    // reader.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A working folder of its own with the session the briefing screens read: a local force of
// faction 1 with one platoon of one tank, whose resource file names a kit of 1,296 triangles.
class BriefingSession {
public:
    BriefingSession()
    {
        gDebugLog.SetDebuggerOutput(false);
        // Kept before the working folder changes, because the destructor has to return to it.
        mOld = fs::current_path();
        // The process id keeps two runs at the same time out of each other's folder; remove_all
        // then clears what an earlier process with the same id may have left.
        mFolder = fs::temp_directory_path() / ("quendril-briefing-bench-" + std::to_string(getpid()));
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        fs::current_path(mFolder);
        const std::vector<uint8_t> kit = kitwriter::Write(kitwriter::VehicleKit(false, 6));
        Write(mFolder / "Models" / "m5f0.kit", std::string(kit.begin(), kit.end()));
        Write(mFolder / "m1a1-Fall.rsc", "model 3 7 Kits\\m1f2.kit\n");
        // The font: one 11-pixel cell per character, each glyph five columns wide.
        std::vector<imagetest::Rgba> pixels(size_t(11 * 11 * 137), imagetest::Rgba{0, 0, 0, 255});
        // The cells are stacked in one column, so the image is 11 wide and 11 * 137 = 1507 rows
        // high. Row 12, column 3 is pixel 12 * 11 + 3 = 135, in the second cell. Columns 5 to 10
        // keep the black fill.
        for (int y = 0; y < 11 * 137; ++y)
            for (int x = 0; x < 5; ++x)
                pixels[size_t(y * 11 + x)] = imagetest::Rgba{128, 0, 255, 255};
        imagetest::WriteFile(mFolder / "font" / "default.bmp", imagetest::MakeBmp(11, 11 * 137, pixels));

        gGameApp.mPathManager = std::make_unique<PathManager>();
        gGameApp.mPathManager->SetFolders(mFolder.c_str());
        gGameApp.mBattle.mRulesEngine = std::make_unique<RulesEngine>();
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        rules.SetGameType(RulesEngine::kSinglePlayer, false);
        rules.SetForceCount(1);
        Force* force = rules.CreateForce(1, 1, "Force", false);
        // The same 1 is the owner of the platoon and the tank below; change them together.
        rules.mLocalForce = 1;
        gGameApp.mBattle.mObjectManager = std::make_unique<ObjectManager>();
        auto* platoon = new Unit;
        // Ids come from the object manager, so it has to exist by now, and each object gets its id
        // before Register.
        platoon->mId = gGameApp.mBattle.mObjectManager->NextObjectId(false);
        platoon->mOwner = 1;
        platoon->Register();
        auto* tank = new Actor;
        tank->mId = gGameApp.mBattle.mObjectManager->NextObjectId(false);
        tank->mOwner = 1;
        tank->mUnitId = platoon->mId;
        tank->mTemplateName = "M1A1";
        GameObject::NameToField("m1a1", tank->mResourceName);
        tank->Register();
        // The link runs both ways and by id: the tank holds the platoon's id in mUnitId, and the
        // platoon holds the tank's in its first slot.
        platoon->mVehicles[0] = tank->mId;
        force->AddPlatoon(platoon->mId);
        gGameApp.mModelKitManager = std::make_unique<ModelKitManager>();
    }

    // Takes the globals down in the reverse of the order they were set up. The display and the
    // fonts exist only in the mission brief benchmark; resetting an empty pointer does nothing.
    ~BriefingSession()
    {
        gGameApp.mDisplay.reset();
        gGameApp.mFontManager.reset();
        gGameApp.mModelKitManager.reset();
        gGameApp.mBattle.mObjectManager.reset();
        gGameApp.mBattle.mRulesEngine.reset();
        gGameApp.mPathManager.reset();
        fs::current_path(mOld);
        std::error_code ignored;
        // The working folder has been left by now. The overload with an error code reports a
        // failed removal there instead of throwing out of a destructor.
        fs::remove_all(mFolder, ignored);
    }

    fs::path mFolder;
    fs::path mOld;
};

// The software renderer at 800x600x16 on the headless display; released again when it goes.
class SoftwareRenderer {
public:
    SoftwareRenderer()
    {
        platform::SetHeadless(true);
        // The benchmark library may call a benchmark function several times in one process, so
        // this constructor starts from a reset window system before it registers the same class
        // name again.
        platform::ResetWindowSystem();
        platform::ResetDisplayDevice();
        WNDCLASSEXA windowClass;
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = BenchProc;
        windowClass.lpszClassName = "BriefingBench";
        RegisterClassExA(&windowClass);
        HWND window =
            CreateWindowExA(0, "BriefingBench", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        // Fullscreen is tried only if Initialize succeeds; a failure of either leaves mStarted
        // false.
        mStarted = gRenderer.Initialize(Renderer::kSoftwareFlags, window) && gRenderer.Fullscreen(800, 600, 16);
    }
    ~SoftwareRenderer()
    {
        gRenderer.SetCameraCallback(nullptr);
        gRenderer.Release();
        // gRenderer is a global that outlives this object, so its settings are put back by hand
        // for the next user.
        gRenderer.mSoftwareRasteriser = 0;
        gRenderer.mSystemMemorySurfaces = 0;
        platform::ResetWindowSystem();
    }
    bool mStarted = false;
};

// The camera callback captures nothing and finds the screen through this pointer. It is set before
// the callback is installed and cleared after the callback is removed, so the callback does not
// meet a null here.
ForceConfig* gConfig = nullptr;

void ForceConfigFrameWithTurningModel(benchmark::State& state)
{
    BriefingSession session;
    SoftwareRenderer renderer;
    if (!renderer.mStarted) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    {
        ForceConfig config;
        config.Init();
        config.SelectPlatoon(0);
        // Without a model the frame would time something else, so the run is skipped with an
        // error.
        if (config.GetModelKit() == nullptr) {
            state.SkipWithError("no model");
        } else {
            gConfig = &config;
            gRenderer.SetCameraCallback([](Camera*) { gConfig->Draw(gRenderer.GetBackBuffer()); });
            uint64_t triangles = 0;
            for (auto _ : state) {
                gRenderer.RenderFrame();
                triangles += gRenderer.mTrianglesDrawn;
            }
            // The average per frame; the lower bound of 1 keeps the division defined when no
            // iteration ran.
            state.counters["triangles"] =
                double(triangles) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
            // Removed while config is still alive, since the callback draws through it.
            gRenderer.SetCameraCallback(nullptr);
            gConfig = nullptr;
        }
    }
}
BENCHMARK(ForceConfigFrameWithTurningModel)->Unit(benchmark::kMillisecond);

void MissionBriefFrameWith4KBrief(benchmark::State& state)
{
    BriefingSession session;
    // The fonts' bitmaps are the renderer's surfaces.
    SoftwareRenderer renderer;
    gGameApp.mFontManager = std::make_unique<FontManager>();
    gGameApp.mFontManager->SetFontFolder((session.mFolder / "font").c_str());
    gGameApp.mDisplay = std::make_unique<Display>(800, 600, 800, 600, true, false);
    gGameApp.mDisplay->ResetUI();
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    Surface target(800, 600);
    // The null test comes first, so LoadScreenDescription is not called without a UI manager.
    if (ui == nullptr || !ui->LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/screens/shell.txt").c_str())) {
        state.SkipWithError("no shell");
        return;
    }
    // A dynamic_cast of null gives null, so a missing child and one of another type both end in
    // the check below.
    auto* brief = dynamic_cast<MissionBrief*>(ui->GetRoot()->FindChild("MissionBrief"));
    if (brief == nullptr) {
        state.SkipWithError("no brief");
        return;
    }
    std::string text;
    // The sentence has 77 characters, so the loop stops after 54 copies at 4158, and the resize
    // cuts the last copy to 15 characters to give exactly 4096.
    while (text.size() < 4096)
        text += "Advance along the river road and hold the bridge until the engineers arrive. ";
    text.resize(4096);
    screens::ShowText(screens::FindNamed(brief, "SpokenText"), String(text.c_str()));
    brief->SetAttributes(VComponent::kVisible, true);
    for (auto _ : state) {
        // Requested anew in each iteration, so that each Draw is asked for the same work; the text
        // itself is set once, outside the timing.
        brief->RequestRedraw();
        ui->Draw(&target);
    }
    state.counters["lines"] =
        double(dynamic_cast<VTextBtnBox*>(screens::FindNamed(brief, "SpokenText"))->GetEntryCount());
}
BENCHMARK(MissionBriefFrameWith4KBrief)->Unit(benchmark::kMicrosecond);

} // namespace
