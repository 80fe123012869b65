/*
 * Drives the global application object through start-up and shutdown and checks what it holds,
 * logs and shows on the way. Settings, text tables and world files are written before the start
 * that reads them. Tables that start the application call ResetWorld before each row, because the
 * rows share that one global object. StartApp serves the ordinary starts, while Init is called
 * directly where its result or an exception is what counts. Held and kBeforeDisplay describe which
 * subsystems exist, and both the ordering test and the failed-display test compare against them.
 */
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/Display.h"
#include "app/FrameCallbacks.h"
#include "core/LanguageManager.h"
#include "core/PathManager.h"
#include "multiplayer/NetworkNode.h"
#include "net/NetHost.h"
#include "platform/Sockets.h"
#include "AppTestSupport.h"
#include "platform/DirectXTypes.h"
#include "tools/WorldFileWriter.h"
#include "world/TerrainEngine.h"

namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// The subsystems the application holds at this moment, in the order start-up makes them.
Names Held()
{
    // The order of the result comes from this table and not from the time of creation. One call
    // tells just which subsystems exist; the real order shows when snapshots from different
    // moments are compared. A new subsystem needs a row here at its place in start-up.
    const std::pair<bool, const char*> fields[] = {
        {gGameApp.mPathManager != nullptr, "PathManager"},
        {gGameApp.mLanguageManager != nullptr, "LanguageManager"},
        {gGameApp.mSettings != nullptr, "GameSettings"},
        {gGameApp.mBattle.mRulesEngine != nullptr, "RulesEngine"},
        {gGameApp.mDisplay != nullptr, "Display"},
        {gGameApp.mMainCamera != nullptr, "Camera"},
        {gGameApp.mSoundManager != nullptr, "SoundManager"},
        {gGameApp.mBattle.mClock != nullptr, "Clock"},
        {gGameApp.mBattle.mRandom != nullptr, "Random"},
        {gGameApp.mLoadProgress != nullptr, "LoadProgress"},
        {gGameApp.mInputHandler != nullptr, "InputHandler"},
        {gGameApp.mStrategicView != nullptr, "StrategicView"},
        {gGameApp.mBattle.mArbiter != nullptr, "Arbiter"},
        {gGameApp.mFontManager != nullptr, "FontManager"},
        {gGameApp.mResourceList != nullptr, "ResourceFileList"},
        {gGameApp.mMoviePlayer != nullptr, "MoviePlayer"},
        {gGameApp.mScreenManager != nullptr, "ScreenManager"},
        {gGameApp.mModelKitManager != nullptr, "ModelKitManager"},
        {gGameApp.mBattle.mTerrain != nullptr, "TerrainEngine"},
        {gGameApp.mBattle.mObserver != nullptr, "Observer"},
        {gGameApp.mBattle.mObjectManager != nullptr, "ObjectManager"},
        {gGameApp.mJournal != nullptr, "JournalManager"},
        {gGameApp.mBattle.mNetworkNode != nullptr, "NetworkNode"},
    };
    Names held;
    for (const auto& [present, name] : fields)
        if (present)
            held.emplace_back(name);
    return held;
}

// Display belongs to the list because the application already holds it while its window is being
// created, and still holds it after its initialisation has failed.
const Names kBeforeDisplay = {"PathManager", "LanguageManager", "GameSettings", "RulesEngine", "Display"};

// The order is seen from what happens on the way: the main window's creation and destruction,
// the log lines of the start-up's missing files, and the settings file written at the end.
TEST_F(AppTest, SubsystemsAreMadeAndDeletedInTheirFixedOrder)
{
    WriteLanguage();
    WriteFile(mFolder / "text" / "English" / "ErrorStrings.txt", "Start failed\n");
    // A snapshot taken inside start-up or shutdown. The error text is kept along with the names to
    // show whether the text tables had been read by then.
    struct Moment {
        Names held;
        std::string errorText;
    };
    std::map<std::string, Moment> seen;
    auto note = [&seen](const std::string& what) {
        const char* errorText = gGameApp.GetErrorText(0).GetText();
        // emplace keeps the first snapshot under a name, so a repeated log line or window message
        // does not overwrite it. A null text is stored as an empty string, since std::string
        // cannot be built from null.
        seen.emplace(what, Moment{Held(), errorText != nullptr ? errorText : ""});
    };
    sWindowSpy = [&note](UINT message) {
        if (message == WM_CREATE)
            note("window made");
        // The test writes no settings file of its own, so if one exists at this moment the
        // application saved it before the window went. That order gets its own key, which is later
        // expected to be absent.
        if (message == WM_DESTROY)
            note(fs::exists("Quendril.ini") ? "window destroyed after the settings" : "window destroyed");
    };
    // Neither of these files is supplied, so the log line about each marks the moment when
    // start-up tries to read it.
    gDebugLog.SetCallback([&note](const char* line) {
        if (std::strstr(line, "resourcefiles.txt") != nullptr)
            note("resource list read");
        if (std::strstr(line, "QuendrilLoading-D.Bmp") != nullptr)
            note("loading picture shown");
    });
    StartApp();
    EXPECT_EQ(gGameApp.mInitialized, 1);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);

    // The text tables are read before the display is made.
    EXPECT_EQ(seen["window made"].held, kBeforeDisplay);
    EXPECT_EQ(seen["window made"].errorText, "Start failed");
    // The expected list grows from one moment to the next, so each check also proves that the
    // subsystems added afterwards did not exist yet.
    Names held = kBeforeDisplay;
    held.insert(held.end(), {"Camera", "SoundManager", "Clock", "Random", "LoadProgress", "InputHandler",
                             "StrategicView", "Arbiter", "FontManager", "ResourceFileList"});
    EXPECT_EQ(seen["resource list read"].held, held);
    held.emplace_back("MoviePlayer");
    EXPECT_EQ(seen["loading picture shown"].held, held);
    held.insert(held.end(), {"ScreenManager", "ModelKitManager"});
    // The finished shell has no terrain, observer, object manager, journal or network node; Held
    // would list them if they were there.
    EXPECT_EQ(Held(), held);

    gGameApp.Shutdown();
    EXPECT_EQ(gGameApp.mInitialized, 0);
    // Everything that uses the display is gone before it; the settings are written after it.
    EXPECT_EQ(seen.count("window destroyed after the settings"), 0u);
    // Display is not listed although its window is only now being destroyed: the application's
    // pointer already reads as null by then.
    EXPECT_EQ(seen["window destroyed"].held, (Names{"PathManager", "LanguageManager", "GameSettings", "LoadProgress",
                                                    "FontManager", "ResourceFileList"}));
    EXPECT_TRUE(fs::exists("Quendril.ini"));
    EXPECT_TRUE(Held().empty());

    // A second shutdown (the destructor's) finds nothing left.
    seen.clear();
    gGameApp.Shutdown();
    EXPECT_TRUE(seen.empty());
}

// A display that cannot start ends start-up with the display's own lines, before the sound.
TEST_F(AppTest, AFailedDisplayStopsStartUpWithItsMessages)
{
    struct Case {
        const char* name;
        bool classRegistered;
        const char* failingCall; // made to fail, or null
        std::vector<const char*> logged;
    };
    const Case cases[] = {
        {"no window class",
         false,
         nullptr,
         {"CreateWindow() failed with error = 1407(0x57f)", "InitializeWindow() failed.",
          "Display::Initialize() failed."}},
        {"no display device",
         true,
         "DirectDrawCreate",
         {"InitializeRenderer() failed.", "Display::Initialize() failed."}},
        {"no surfaces",
         true,
         "DirectDraw::CreateSurface",
         {"InitializeRenderer() failed.", "Display::Initialize() failed."}},
        {"no 3-D device",
         true,
         "Direct3D::CreateDevice",
         {"InitializeRenderer() failed.", "Display::Initialize() failed."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        if (c.classRegistered)
            RegisterGameClass();
        // The count of 100 is far more than one attempt needs, so a second try at another size or
        // device fails as well.
        if (c.failingCall != nullptr)
            platform::InjectFailure(c.failingCall, DDERR_GENERIC, 0, 100);
        mLog.clear();
        // Init takes a writable character buffer, so the command line is held in a string and not
        // passed as a literal.
        std::string line = "window";
        EXPECT_FALSE(gGameApp.Init(nullptr, line.data(), SW_SHOWNORMAL));
        for (const char* text : c.logged)
            EXPECT_TRUE(Logged(text)) << text;
        // Start-up stops where it failed and does not undo its work: the display is still held,
        // while the camera and sound manager were never made. That is why Shutdown is called even
        // after a failed Init.
        EXPECT_EQ(Held(), kBeforeDisplay);
        EXPECT_EQ(gGameApp.mInitialized, 0);
        EXPECT_TRUE(platform::ShownMessageBoxes().empty());
        gGameApp.Shutdown();
    }
}

TEST_F(AppTest, HardwareKeyChoosesTheSoftwareRenderer)
{
    struct Case {
        const char* ini;
        const char* commandLine;
        bool software;
    };
    // Of the values tried, 0 alone selects software; a missing key and 2 both leave hardware on.
    // The third row shows that the word on the command line wins over UseHardware=1.
    const Case cases[] = {
        {"", "window", false},
        {"[Quendril]\nUseHardware=0\n", "window", true},
        {"[Quendril]\nUseHardware=1\n", "window software", true},
        {"[Quendril]\nUseHardware=2\n", "window", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        ResetWorld();
        WriteFile(mFolder / "Quendril.ini", c.ini);
        StartApp(c.commandLine);
        EXPECT_EQ((gGameApp.mFlags & GameApp::kFlagSoftware) != 0, c.software);
        gGameApp.Shutdown();
    }
}

TEST_F(AppTest, ConstructionSetsShellStateAndFlags)
{
    // A separate object that is never started, so the values seen come from the constructor alone.
    const GameApp app;
    EXPECT_EQ(app.GetState(), GameApp::kStateShell);
    // Compared for equality and not bit by bit, so an additional default flag fails the test too.
    EXPECT_EQ(app.mFlags,
              GameApp::kFlagFullScreen | GameApp::kFlagInterface | GameApp::kFlagDebug32 | GameApp::kFlagDebug64);
    EXPECT_EQ(app.mEndOfGameCountdown, 0.0f);
    for (int i = 0; i < GameApp::kErrorTextCount; ++i)
        EXPECT_EQ(app.GetErrorText(i).Length(), 0);
    // The indexes just below and just past the table must give an empty text and not read outside
    // it.
    EXPECT_EQ(app.GetErrorText(-1).Length(), 0);
    EXPECT_EQ(app.GetErrorText(GameApp::kErrorTextCount).Length(), 0);
}

TEST_F(AppTest, TextTablesAreCutToTheirLimits)
{
    WriteLanguage();
    std::string network;
    // Twelve lines against a limit of nine. This file ends its lines with \r\n and the next with
    // \n alone; the exact comparisons below show that neither ending stays in the text.
    for (int i = 0; i < 12; ++i)
        network += "net" + std::to_string(i) + "\r\n";
    WriteFile(mFolder / "text" / "English" / "NetworkDisconnectText.txt", network);
    WriteFile(mFolder / "text" / "English" / "ErrorStrings.txt", "e0\ne1\ne2\ne3\ne4\n");
    StartApp();
    EXPECT_EQ(gGameApp.GetNetworkText(0), "net0");
    EXPECT_EQ(gGameApp.GetNetworkText(8), "net8");
    EXPECT_EQ(gGameApp.GetNetworkText(9).Length(), 0); // only nine are read
    EXPECT_EQ(gGameApp.GetErrorText(3), "e3");
    // No misc table: its texts stay empty and the load reports it.
    EXPECT_EQ(gGameApp.GetMiscText(0).Length(), 0);
    EXPECT_FALSE(gGameApp.LoadMiscTexts());
}

TEST_F(AppTest, UnreadableWorkingFolderFallsBackToTheCurrentFolderName)
{
    const fs::path gone = mFolder / "gone";
    // Deleting the folder the process stands in makes asking for the current directory fail, which
    // is the case under test.
    fs::create_directories(gone);
    fs::current_path(gone);
    fs::remove(gone);
    // The two managers are made by hand so that SetDataFolders can run without a whole start-up,
    // which could not read its files from a deleted folder.
    gGameApp.mPathManager = std::make_unique<PathManager>();
    gGameApp.mLanguageManager = std::make_unique<LanguageManager>();
    gGameApp.SetDataFolders();
    // Back to a folder that exists before anything can fail, since the clean-up and later tests
    // use relative paths.
    fs::current_path(mFolder);
    EXPECT_TRUE(Logged("OPTIONS: Error getting current directory: "));
    EXPECT_TRUE(Logged("OPTIONS: Using default of ."));
    EXPECT_FALSE(Logged(":\\"));
    EXPECT_EQ(gGameApp.mPathManager->GetBaseFolder(), ".");
}

TEST_F(AppTest, WorldFileWithDirectStartEntersTheBattle)
{
    WriteFile(mFolder / "scenarios" / "mission.kaz", WorldFileWriter::PlainWorldFile());
    ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
    // The file on disk is mission.kaz and the command line says Mission.KAZ, so the search for it
    // must ignore case.
    StartApp("window gogogo kazfile=Mission.KAZ");
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    EXPECT_NE(gGameApp.mBattle.mTerrain, nullptr);
    EXPECT_NE(gGameApp.mBattle.mObserver, nullptr);
    // A direct start goes around the menus, so the manager of their screens is not held.
    EXPECT_EQ(gGameApp.mScreenManager, nullptr);
}

// Full screen, the pointer is kept on the game's display while a battle runs (edge scrolling follows
// it there); in the menus, and in a window, it is free.
TEST_F(AppTest, TheFullScreenBattleKeepsThePointerOnTheDisplay)
{
    WriteFile(mFolder / "scenarios" / "mission.kaz", WorldFileWriter::PlainWorldFile());
    ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
    struct Case {
        const char* commandLine;
        int state;
        bool kept;
    };
    // The last two rows differ just in the word "window", so the differing result comes from the
    // window mode and not from the mission.
    for (const Case& c :
         {Case{"", GameApp::kStateShell, false}, Case{"gogogo kazfile=Mission.KAZ", GameApp::kStateGame, true},
          Case{"window gogogo kazfile=Mission.KAZ", GameApp::kStateGame, false}}) {
        SCOPED_TRACE(c.commandLine);
        ResetWorld();
        StartApp(c.commandLine);
        // Checked first, because a mission that failed to load would also leave the pointer free
        // and make the windowed row pass for the wrong reason.
        EXPECT_EQ(gGameApp.GetState(), c.state);
        EXPECT_EQ(platform::IsCursorClipped(), c.kept);
    }
}

TEST_F(AppTest, FailedNetworkStartsEndTheProcessWithTheirTexts)
{
    struct Case {
        const char* commandLine;
        const char* text;
    };
    for (const Case& c : {Case{"window -server", "No host"}}) {
        SCOPED_TRACE(c.commandLine);
        ResetWorld();
        WriteLanguage();
        WriteFile(mFolder / "text" / "English" / "ErrorStrings.txt", "Start failed\nNo sound\nNo server\nNo host\n");
        RegisterGameClass();
        // A machine that knows no address of its own cannot host.
        platform::NameResolver nowhere;
        // The machine has a name, but looking it up gives no addresses, so the host finds none of
        // its own.
        nowhere.hostName = [] { return std::string("nowhere"); };
        nowhere.byName = [](const std::string&) { return std::vector<platform::u_long>(); };
        platform::SetNameResolver(nowhere);
        // An address found earlier would be remembered and the resolver above never asked. It is
        // forgotten again after the real resolver is back, so the result of this case does not
        // carry over.
        NetHost::ForgetLocalAddress();
        std::string line = c.commandLine;
        // In the tests the end of the process arrives as an exception, so Init does not return
        // here and the half-started application still has to be shut down.
        EXPECT_THROW(gGameApp.Init(nullptr, line.data(), SW_SHOWNORMAL), ProcessExit);
        platform::ResetNameResolver();
        NetHost::ForgetLocalAddress();
        // An ASSERT, because the next line reads element 0 and the list might be empty.
        ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(platform::ShownMessageBoxes()[0].text, c.text);
        gGameApp.Shutdown();
    }
    // A client's connection is made without blocking: the start goes on in the joining phase, and
    // a host that never answers ends in the node's time-out and notice instead.
    ResetWorld();
    WriteLanguage();
    RegisterGameClass();
    std::string line = "window -client=127.0.0.1:3000";
    // No server runs at this address, yet Init must neither throw nor show a message: phase 0
    // below is the joining phase, still waiting for an answer.
    ASSERT_NO_THROW(gGameApp.Init(nullptr, line.data(), SW_SHOWNORMAL));
    EXPECT_TRUE(platform::ShownMessageBoxes().empty());
    ASSERT_NE(gGameApp.mBattle.mNetworkNode, nullptr);
    EXPECT_EQ(gGameApp.mBattle.mNetworkNode->GetPhase(), 0);
    gGameApp.Shutdown();
}

TEST(FloatBitsToIntTest, TruncatesTowardZero)
{
    struct Case {
        float value;
        int expected;
    };
    // -2.75 gives -2, where rounding down would give -3. 16777215 is 2^24 - 1, which a float still
    // holds exactly. 86400.123f is stored as 86400.125, since floats of that size are 1/128 apart,
    // and the fraction is dropped.
    for (const Case& c : {Case{0.0f, 0}, Case{0.99f, 0}, Case{-0.5f, 0}, Case{1.0f, 1}, Case{2.75f, 2},
                          Case{-2.75f, -2}, Case{16777215.0f, 16777215}, Case{86400.123f, 86400}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FloatBitsToInt(c.value), c.expected);
    }
}

TEST_F(AppTest, ScreenSizeComesFromTheViewportThenTheDisplay)
{
    // Before start-up there is neither a viewport nor a display to ask, and the answer is 0.
    EXPECT_EQ(gGameApp.GetScreenWidth(), 0);
    StartApp();
    EXPECT_EQ(gGameApp.GetScreenWidth(), 640);
    EXPECT_EQ(gGameApp.GetScreenHeight(), 480);
    // Changes the viewport and leaves the display at 640x480, so the new values show that the
    // viewport is asked first.
    gRenderer.SetViewportSize(300, 200);
    EXPECT_EQ(gGameApp.GetScreenWidth(), 300);
    EXPECT_EQ(gGameApp.GetScreenHeight(), 200);
}

// The game's terrain is drawn for the main camera, the screen's size and the display's switch;
// before there is a display, for no camera and no screen, and shown.
TEST_F(AppTest, TheTerrainIsDrawnForTheMainCameraTheScreenAndTheDisplaysSwitch)
{
    // Called before StartApp on purpose: the view must be usable with no display and no camera to
    // read from.
    TerrainView view = GameTerrainView();
    EXPECT_EQ(view.camera, nullptr);
    EXPECT_EQ(view.width, 0);
    EXPECT_EQ(view.height, 0);
    EXPECT_TRUE(view.shown);

    StartApp();
    ASSERT_NE(gGameApp.mMainCamera, nullptr);
    gRenderer.SetViewportSize(300, 200);
    // The view is a copy of the state at the time of the call, so it has to be fetched again after
    // each change.
    view = GameTerrainView();
    EXPECT_EQ(view.camera, gGameApp.mMainCamera.get());
    EXPECT_EQ(view.width, 300);
    EXPECT_EQ(view.height, 200);
    EXPECT_TRUE(view.shown);
    // The switch is read from the display at each call, so the next view shows it without a redraw
    // or reset.
    gGameApp.mDisplay->mTerrainOn = 0;
    EXPECT_FALSE(GameTerrainView().shown);
}

} // namespace
