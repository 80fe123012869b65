#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/GameSettings.h"
#include "app/InputHandler.h"
#include "app/LanguageManager.h"
#include "app/PathManager.h"
#include "AppTestSupport.h"
#include "screens/ScreenManager.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "sound/SoundManager.h"

namespace {

namespace fs = std::filesystem;

using Trace = std::vector<std::string>;

TEST_F(AppTest, SubsystemsAreMadeAndDeletedInTheirFixedOrder)
{
    SetSubsystemTracing(true);
    StartApp();
    const Trace made = {"PathManager", "LanguageManager", "Winsock",         "GameSettings",   "RulesEngine",
                        "Display",     "Camera",          "SoundManager",    "Clock",          "Random",
                        "LoadProgress", "StrategicView",  "Arbiter",         "FontManager",    "ResourceFileList",
                        "MoviePlayer", "ScreenManager",   "ModelKitManager"};
    EXPECT_EQ(SubsystemTrace(), made);
    EXPECT_EQ(gGameApp.mInitialized, 1);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);

    SubsystemTrace().clear();
    gGameApp.Shutdown();
    const Trace deleted = {"~StrategicView", "~ModelKitManager", "~ScreenManager", "~MoviePlayer",
                           "~Arbiter",       "~RulesEngine",     "~InputHandler",  "~SoundManager",
                           "~Clock",         "~Random",          "~Camera",        "~Display",
                           "~GameSettings",  "~LanguageManager", "~PathManager",   "~FontManager",
                           "~ResourceFileList", "~LoadProgress", "~Winsock"};
    EXPECT_EQ(SubsystemTrace(), deleted);
    EXPECT_EQ(gGameApp.mInitialized, 0);

    // A second shutdown (the destructor's) finds nothing left.
    SubsystemTrace().clear();
    gGameApp.Shutdown();
    EXPECT_TRUE(SubsystemTrace().empty());
}

TEST_F(AppTest, EachFailingStepStopsStartUpWithItsMessage)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* logLine;    // null: no line is written
        const char* lastMade;   // the last subsystem made before the stop
        bool fatal;             // ends the process instead of returning
    };
    const Case cases[] = {
        {"display", [] { Display::FailNextInitialize(); }, "Display::Initialize() failed.", "Display", false},
        {"sound", [] { SoundManager::FailNextInitialize(); }, "SoundManager::Initialize() failed.", "SoundManager",
         true},
        // The shell's handler, made by the first state change, is initialised a second time.
        {"input handler", [] { FailNextInputHandlerInit(1); }, nullptr, "LoadProgress", false},
        {"arbiter", [] { Arbiter::FailNextInit(); }, nullptr, "Arbiter", false},
        {"screen manager", [] { ScreenManager::FailNextInitialize(); }, nullptr, "~ScreenManager", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        RegisterGameClass();
        WriteLanguage();
        WriteFile(mFolder / "text" / "English" / "ErrorStrings.txt", "Start failed\nNo sound\nNo server\nNo host\n");
        mLog.clear();
        SetSubsystemTracing(true);
        c.fail();
        std::string line = "window";
        bool exited = false;
        bool result = true;
        try {
            result = gGameApp.Init(nullptr, line.data(), SW_SHOWNORMAL);
        } catch (const ProcessExit& exit) {
            exited = true;
            EXPECT_NE(exit.mCode, 0u);
        }
        EXPECT_EQ(exited, c.fatal);
        if (c.fatal) {
            ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
            EXPECT_EQ(platform::ShownMessageBoxes()[0].text, "No sound");
        } else {
            EXPECT_FALSE(result);
        }
        if (c.logLine != nullptr) {
            EXPECT_TRUE(Logged(c.logLine));
        }
        ASSERT_FALSE(SubsystemTrace().empty());
        EXPECT_EQ(SubsystemTrace().back(), c.lastMade);
        EXPECT_EQ(gGameApp.mInitialized, 0);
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
    const GameApp app;
    EXPECT_EQ(app.GetState(), GameApp::kStateShell);
    EXPECT_EQ(app.mFlags, GameApp::kFlagFullScreen | GameApp::kFlagInterface | GameApp::kFlagDebug32 |
                              GameApp::kFlagDebug64);
    EXPECT_EQ(app.mEndOfGameCountdown, 0.0f);
    for (int i = 0; i < GameApp::kErrorTextCount; ++i)
        EXPECT_EQ(app.GetErrorText(i).Length(), 0);
    EXPECT_EQ(app.GetErrorText(-1).Length(), 0);
    EXPECT_EQ(app.GetErrorText(GameApp::kErrorTextCount).Length(), 0);
}

TEST_F(AppTest, TextTablesAreCutToTheirLimits)
{
    WriteLanguage();
    std::string network;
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
    fs::create_directories(gone);
    fs::current_path(gone);
    fs::remove(gone);
    gGameApp.mPathManager = std::make_unique<PathManager>();
    gGameApp.mLanguageManager = std::make_unique<LanguageManager>();
    gGameApp.SetDataFolders();
    fs::current_path(mFolder);
    EXPECT_TRUE(Logged("OPTIONS: Error getting current directory: "));
    EXPECT_TRUE(Logged("OPTIONS: Using default of ."));
    EXPECT_FALSE(Logged(":\\"));
    EXPECT_EQ(gGameApp.mPathManager->GetBaseFolder(), ".");
}

TEST_F(AppTest, WorldFileWithDirectStartEntersTheBattle)
{
    WriteFile(mFolder / "scenarios" / "mission.kaz", "world");
    StartApp("window gogogo kazfile=Mission.KAZ");
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
    EXPECT_NE(gGameApp.mTerrain, nullptr);
    EXPECT_NE(gGameApp.mObserver, nullptr);
    EXPECT_EQ(gGameApp.mScreenManager, nullptr);
}

TEST_F(AppTest, FailedNetworkStartsEndTheProcessWithTheirTexts)
{
    struct Case {
        const char* commandLine;
        const char* text;
    };
    for (const Case& c : {Case{"window -client=host.example:3000", "No server"}, Case{"window -server", "No host"}}) {
        SCOPED_TRACE(c.commandLine);
        ResetWorld();
        WriteLanguage();
        WriteFile(mFolder / "text" / "English" / "ErrorStrings.txt", "Start failed\nNo sound\nNo server\nNo host\n");
        RegisterGameClass();
        std::string line = c.commandLine;
        EXPECT_THROW(gGameApp.Init(nullptr, line.data(), SW_SHOWNORMAL), ProcessExit);
        ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(platform::ShownMessageBoxes()[0].text, c.text);
        gGameApp.Shutdown();
    }
}

TEST(FloatBitsToIntTest, TruncatesTowardZero)
{
    struct Case {
        float value;
        int expected;
    };
    for (const Case& c : {Case{0.0f, 0}, Case{0.99f, 0}, Case{-0.5f, 0}, Case{1.0f, 1}, Case{2.75f, 2},
                          Case{-2.75f, -2}, Case{16777215.0f, 16777215}, Case{86400.123f, 86400}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FloatBitsToInt(c.value), c.expected);
    }
}

TEST_F(AppTest, ScreenSizeComesFromTheViewportThenTheDisplay)
{
    EXPECT_EQ(gGameApp.GetScreenWidth(), 0);
    StartApp();
    EXPECT_EQ(gGameApp.GetScreenWidth(), 640);
    EXPECT_EQ(gGameApp.GetScreenHeight(), 480);
    gRenderer.SetViewportSize(300, 200);
    EXPECT_EQ(gGameApp.GetScreenWidth(), 300);
    EXPECT_EQ(gGameApp.GetScreenHeight(), 200);
}

} // namespace
