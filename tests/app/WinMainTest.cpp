/*
 * Runs the whole program in-process through WinMain and checks how each run ends: the exit code,
 * the message boxes, the log, the settings file and what is left in the globals. A second group
 * starts the app without the message loop and hands single window messages straight to
 * GameWindowProc, with a handler that records what reaches it. Both groups share the process-wide
 * gGameApp, gRenderer and gDebugLog and steer the platform layer through its hooks, such as a
 * frame limit or an injected failure. Tests that start the game several times therefore call
 * ResetWorld before each round.
 */
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "app/Display.h"
#include "app/InputHandler.h"
#include "app/WinMain.h"
#include "platform/WindowExtras.h"
#include "AppTestSupport.h"
#include "platform/DebugOutput.h"
#include "platform/DirectXTypes.h"
#include "platform/DisplayLoss.h"
#include "platform/FileMapping.h"
#include "screens/PauseHold.h"
#include "screens/UIManager.h"
#include "session/RulesEngine.h"
#include "platform/Mci.h"
#include "sound/TollamerSoundManager.h"
#include "tests/support/OutsideNames.h"
#include "tests/ui/RecordingScreen.h"

namespace {

namespace fs = std::filesystem;

// Returns WinMain's exit code once the complete run, shutdown included, is over. The run happens
// on the calling thread, so messages posted before the call are already in its queue and the
// globals can be checked right after it.
int RunWinMain(const char* commandLine = "window")
{
    // WinMain takes a writable command line, so the literal is copied into a string that lives
    // until the run returns.
    std::string line = commandLine;
    return WinMain(nullptr, nullptr, line.data(), SW_SHOWNORMAL);
}

// The second copy ends at once and silently: no window, no box, no log, nothing on standard error.
TEST_F(AppTest, SecondCopyExitsWithOneAndNoWindow)
{
    // This handle plays the first copy: it holds the name that the instance check looks for. It
    // must stay open until the run is over, or WinMain would start a real game.
    HANDLE first = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32, kProductName);
    ASSERT_NE(first, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunWinMain(), kExitAlreadyRunning);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform::GetMainWindow(), nullptr);
    EXPECT_TRUE(platform::ShownMessageBoxes().empty());
    EXPECT_FALSE(fs::exists(mFolder / "Debug.txt"));
    EXPECT_EQ(said, "");
    CloseHandle(first);
}

// A normal run from start to quit: exit code 0 is not enough, the log and the settings must be on
// disk and the display gone.
TEST_F(AppTest, HeadlessRunQuitsWithZeroAndLeavesLogAndSettings)
{
    // Nobody closes the window in a headless run; the limit of 5 frames is what ends the loop.
    platform::SetCloseAfterFrames(5);
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateQuit);
    EXPECT_TRUE(fs::exists(mFolder / "Debug.txt"));
    EXPECT_TRUE(fs::exists(mFolder / "Quendril.ini"));
    EXPECT_EQ(gGameApp.mDisplay, nullptr); // shut down
    // The lock is free again: another run may start.
    HANDLE again = nullptr;
    // False means that no other copy was found. The call hands back a handle of its own, which is
    // closed below so that this check does not itself stand in the way of a later run.
    EXPECT_FALSE(CheckSingleInstance(&again));
    CloseHandle(again);
}

// Without a usable lock folder the game still runs, and a normal end is still a success.
TEST_F(AppTest, ARunWithoutTheInstanceLockStillEndsWithZero)
{
    // Mode 0744 lets others read the folder, which makes it unfit for the lock and sends the run
    // on to its second choice under the cache folder.
    fs::permissions(mFolder / "runtime", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    // A plain file under the folder's name keeps a directory from being made there, so the second
    // choice fails as well.
    WriteFile(mFolder / "cache" / "quendril", "a file where the lock folder belongs");
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned. Whether the variable
    // was set at all is kept apart in oldCache, so that an unset variable is unset again and not
    // left empty.
    const std::string keptCache = oldCache != nullptr ? oldCache : "";
    setenv("XDG_CACHE_HOME", (mFolder / "cache").c_str(), 1);
    platform::SetCloseAfterFrames(2);
    testing::internal::CaptureStderr();
    const int code = RunWinMain();
    const std::string said = testing::internal::GetCapturedStderr();
    if (oldCache != nullptr)
        setenv("XDG_CACHE_HOME", keptCache.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    // The warning on standard error is the one sign that the lock was given up; the exit code and
    // the end state are those of any normal run.
    EXPECT_NE(said.find("will not be detected"), std::string::npos) << said;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateQuit);
}

// A failure before there is a window must still come back as a failure code, with no window left
// behind.
TEST_F(AppTest, FailedClassRegistrationEndsWithFailureCode)
{
    RegisterGameClass(); // the name is taken, so WinMain's registration fails
    EXPECT_EQ(RunWinMain(), kExitFatal);
    // Pins the constant itself: if it were 0, the check above would pass while the caller of the
    // program saw a success.
    EXPECT_NE(kExitFatal, 0);
    EXPECT_EQ(platform::GetMainWindow(), nullptr);
}

// The box needs the error text table. With the table its first entry is shown; without it the
// start fails with the same exit code but no box appears.
TEST_F(AppTest, FailedStartShowsErrorTextZeroWhenLoaded)
{
    struct Case {
        // Whether ErrorStrings.txt is written for the round.
        bool withTable;
        size_t boxes;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.withTable);
        ResetWorld();
        // The table written in the first round would otherwise still be there in the second, which
        // is about its absence. WriteLanguage has to run after the removal, since that takes the
        // whole text folder.
        fs::remove_all(mFolder / "text");
        WriteLanguage();
        if (c.withTable)
            WriteFile(mFolder / "text" / "English" / "ErrorStrings.txt",
                      "Start failed\nNo sound\nNo server\nNo host\n");
        // Makes the start fail at the display, after the texts have had their chance to load.
        platform::InjectFailure("DirectDrawCreate", DDERR_GENERIC);
        EXPECT_EQ(RunWinMain(), kExitInitFailed);
        // An ASSERT, because the lines below read element 0 and must not run on an empty list.
        ASSERT_EQ(platform::ShownMessageBoxes().size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_EQ(platform::ShownMessageBoxes()[0].text, "Start failed");
            EXPECT_EQ(platform::ShownMessageBoxes()[0].caption, "Quendril");
            EXPECT_EQ(platform::ShownMessageBoxes()[0].type, MB_OK | MB_ICONEXCLAMATION);
        }
        // The next round removes and rewrites files and resets the globals, so the app is shut
        // down and the log file closed first.
        gGameApp.Shutdown();
        gDebugLog.CloseFile();
    }
}

// A text face that cannot be had ends the start with the face's file named: the display's words
// would send the player to the device chooser, which cannot mend it.
TEST_F(AppTest, AStartWithoutItsTextFaceNamesTheFaceFile)
{
    // The face folder lies inside the test's own folder, so the result does not depend on the
    // fonts installed on the machine.
    const fs::path faces = mFolder / "faces";
    const std::string file = (faces / "LiberationSans-Regular.ttf").string();
    const struct {
        const char* kind;
        bool present;
        // Only the beginning of the expected text; the box may go on after it.
        std::string said;
    } cases[] = {
        {"damaged", true, "Quendril could not read its text face " + file + ": the file is damaged"},
        {"missing", false, "Quendril could not find its text face " + file + ". Install the Debian package"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ResetWorld();
        fs::remove_all(mFolder / "text");
        fs::remove_all(faces);
        fs::create_directories(faces);
        WriteLanguage();
        // The table is there on purpose: its "Start failed" could be shown, so the check proves
        // that the face's own message takes its place.
        WriteFile(mFolder / "text" / "English" / "ErrorStrings.txt", "Start failed\nNo sound\nNo server\nNo host\n");
        // 2000 equal bytes: the file exists and can be read but holds no font, which leads to
        // "damaged" and not to "missing".
        if (c.present)
            WriteFile(faces / "LiberationSans-Regular.ttf", std::string(2000, '\x5A'));
        setenv("QUENDRIL_FONT_DIR", faces.c_str(), 1);
        // Counted before the run, so that the check below asks for exactly one new box whatever
        // was shown earlier.
        const size_t boxes = platform::ShownMessageBoxes().size();
        const int code = RunWinMain();
        // Unset before the checks: an ASSERT that fails leaves the test at once, and later runs
        // would then look for their face in this folder.
        unsetenv("QUENDRIL_FONT_DIR");
        EXPECT_EQ(code, kExitInitFailed);
        ASSERT_EQ(platform::ShownMessageBoxes().size(), boxes + 1);
        const std::string shown = platform::ShownMessageBoxes().back().text;
        // rfind with position 0 can match only at the very start, so this tests for a prefix
        // without searching the rest of the text.
        EXPECT_EQ(shown.rfind(c.said, 0), 0u) << shown;
        EXPECT_NE(shown.find("fonts-liberation"), std::string::npos) << shown;
        gGameApp.Shutdown();
        gDebugLog.CloseFile();
    }
}

// Started in a folder from outside that holds no game data, with $XDG_DATA_HOME from outside too:
// standard error and Debug.txt name both folders escaped, and still readably.
TEST_F(AppTest, AStartOutsideTheDataFolderNamesTheFoldersEscaped)
{
    // The name contains characters that must not reach a terminal or a log raw. The folder is
    // really created under it; only the printed form is escaped.
    const fs::path folder = mFolder / testsupport::kHostileName;
    const std::string shownFolder = mFolder.string() + "/" + testsupport::kHostileNameEscaped;
    // The game adds "/quendril" to $XDG_DATA_HOME, so the expected path is the escaped variable
    // followed by that plain part.
    const std::string shownSet = mFolder.string() + "/data" + testsupport::kHostileNameEscaped + "/quendril";
    fs::create_directories(folder);
    // The run takes the current folder as its data folder and writes Debug.txt there, which is why
    // the log is read from this folder below.
    fs::current_path(folder);
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const std::string oldDataHome = dataHome != nullptr ? dataHome : "";
    setenv("XDG_DATA_HOME", (mFolder.string() + "/data" + testsupport::kHostileName).c_str(), 1);
    testing::internal::CaptureStderr();
    const int code = RunWinMain();
    const std::string said = testing::internal::GetCapturedStderr();
    if (dataHome != nullptr)
        setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    gGameApp.Shutdown();
    // The log must be closed before Debug.txt is read, so that its last lines are in the file.
    gDebugLog.CloseFile();
    // Relative paths should lead to the fixture's folder again and not to the one made for this
    // test.
    fs::current_path(mFolder);
    EXPECT_EQ(code, kExitInitFailed);
    std::ifstream in(folder / "Debug.txt");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("Quendril: " + shownFolder +
                        " is not a data folder of the game (it holds no "
                        "resourcefiles.txt).\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("writes the demo data set into " + shownSet + " and starts the game there"), std::string::npos)
        << said;
    EXPECT_NE(said.find("start the game in " + shownSet + " again.\n"), std::string::npos) << said;
    // The log has its own, shorter wording, so it is checked apart from the text on standard
    // error.
    EXPECT_NE(log.find("GameApp: " + shownFolder + " holds no resourcefiles.txt: not a data folder\n"),
              std::string::npos)
        << log;
    // RawControlIn gives back what it finds unescaped; an empty string means nothing. The line
    // ends that both texts contain do not count.
    for (const std::string& text : {said, log})
        EXPECT_EQ(testsupport::RawControlIn(text), "") << text;
}

// A text face in a folder from outside that cannot be had: the box's words on standard error and the
// log's line name its file escaped.
TEST_F(AppTest, ATextFaceFromOutsideIsNamedEscaped)
{
    const fs::path faces = mFolder / testsupport::kHostileName;
    // Only the folder's part of the path is escaped; the file's name is plain and appears
    // unchanged.
    const std::string shown = mFolder.string() + "/" + testsupport::kHostileNameEscaped + "/LiberationSans-Regular.ttf";
    const struct {
        const char* kind;
        bool present;
        std::string said;
    } cases[] = {
        {"damaged", true, "Quendril could not read its text face " + shown + ": the file is damaged"},
        {"missing", false, "Quendril could not find its text face " + shown + ". Install the Debian package"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ResetWorld();
        fs::remove_all(faces);
        fs::create_directories(faces);
        // Without this, the log check of the second round could be met by a line from the first.
        fs::remove(mFolder / "Debug.txt");
        fs::remove_all(mFolder / "text");
        WriteLanguage();
        if (c.present)
            WriteFile(faces / "LiberationSans-Regular.ttf", std::string(2000, '\x5A'));
        setenv("QUENDRIL_FONT_DIR", faces.c_str(), 1);
        testing::internal::CaptureStderr();
        const int code = RunWinMain();
        const std::string said = testing::internal::GetCapturedStderr();
        unsetenv("QUENDRIL_FONT_DIR");
        gGameApp.Shutdown();
        gDebugLog.CloseFile();
        EXPECT_EQ(code, kExitInitFailed);
        std::ifstream in(mFolder / "Debug.txt");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Standard error carries the box's words behind the program's name; the log check below
        // looks for the same words without that prefix.
        EXPECT_NE(said.find("Quendril: " + c.said), std::string::npos) << said;
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
        for (const std::string& text : {said, log})
            EXPECT_EQ(testsupport::RawControlIn(text), "") << text;
    }
}

// The display goes away: the log's last line names it as $DISPLAY gave it, escaped. The end ends the
// process: it runs in a child, whose log lines go to its standard error.
TEST_F(AppTest, TheLastLineNamesALostDisplayEscaped)
{
    // This style runs the test program anew for the child instead of only forking it. A plain fork
    // copies just the calling thread, which is fragile once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child and is not meant to return: it plays one game, breaks the display
    // connection and waits to be ended.
    const auto lose = [this] {
        platform::SetCloseAfterFrames(1);
        RunWinMain(); // the game's last words are set
        // The child's own folder goes now: its end leaves no time for the fixture's.
        gGameApp.Shutdown();
        gDebugLog.CloseFile();
        // Steps out of the folder before deleting it, since it is still the current one.
        fs::current_path(mOldFolder);
        fs::remove_all(mFolder);
        // Set only after the game's own run, so the lines of start and shutdown do not fill the
        // output that the parent matches.
        gDebugLog.SetCallback([](const char* line) { std::fputs(line, stderr); });
        // The pair plays the connection to the display: ends[0] is the game's side, and closing
        // ends[1] looks like the server hanging up.
        int ends[2];
        // _Exit(10) marks a failed setup and the _Exit(4) below a loss that nobody noticed, so the
        // exit code tells the two apart.
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            std::_Exit(10);
        platform::WatchDisplaySocket(ends[0], (std::string(":7") + testsupport::kHostileName).c_str());
        // Stays alive until the process ends, so the connection breaks while a DisplayCall exists.
        const platform::DisplayCall call;
        close(ends[1]);
        // The end has to come from elsewhere while this thread sleeps. The 30 seconds are only an
        // upper limit; a passing run does not wait them out.
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::_Exit(4);
    };
    const std::string shown = std::string(":7") + testsupport::kHostileNameEscaped;
    // The matchers see everything the child wrote to standard error: both closing lines must be
    // there with the name escaped, and nothing raw anywhere in the text.
    EXPECT_EXIT(lose(), testing::ExitedWithCode(kExitDisplayLost),
                testing::AllOf(
                    testing::HasSubstr("The display " + shown + " was lost: ending\n"),
                    testing::HasSubstr("The display " + shown + " was lost: the game ends here\n"),
                    testing::Truly([](const std::string& said) { return testsupport::RawControlIn(said).empty(); })));
}

TEST_F(AppTest, FatalExitShowsTextAndEndsWithFailureOnlyOnce)
{
    // The window handle 1 is a dummy value. The renderer is put into full screen only so that
    // FatalExit has a desktop mode to bring back.
    gRenderer.Initialize(0, reinterpret_cast<HWND>(1));
    gRenderer.Fullscreen(640, 480, 16);
    UINT code = 0;
    // Under the test support the end of the process arrives as a ProcessExit exception that
    // carries the exit code. Reaching FAIL means that FatalExit came back to its caller.
    try {
        FatalExit("Sound failed");
        FAIL() << "FatalExit returned";
    } catch (const ProcessExit& exit) {
        code = exit.mCode;
    }
    EXPECT_NE(code, 0u);
    EXPECT_FALSE(gRenderer.mIsFullscreen); // the desktop mode came back before the box
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].text, "Sound failed");
    // The second call returns quietly, without an exception or another box, so a failure during
    // the fatal end cannot start it over.
    EXPECT_NO_THROW(FatalExit("again"));
    EXPECT_EQ(platform::ShownMessageBoxes().size(), 1u);
}

// The log's last line goes on after the message: a message that ends its sentence with a full stop
// (as the texts' files do) must not read ".:" there. The box shows the message as it is.
TEST_F(AppTest, FatalExitLastLogLineRunsOnFromTheMessage)
{
    // The last case shows the rule: "Wait for it... " loses its space and all three dots in the
    // log, not just one character, while the box keeps them.
    const struct {
        const char* message;
        const char* line;
    } cases[] = {
        {"The game could not be hosted on its join port.", "Fatal: The game could not be hosted on its join port: "
                                                           "the game ends here"},
        {"No sound", "Fatal: No sound: the game ends here"},
        {"Wait for it... ", "Fatal: Wait for it: the game ends here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // FatalExit acts once per process. Without the reset the second case would return quietly
        // and EXPECT_THROW would fail.
        ResetExitOnceFlags();
        const size_t boxes = platform::ShownMessageBoxes().size();
        EXPECT_THROW(FatalExit(c.message), ProcessExit);
        ASSERT_FALSE(mLog.empty());
        // Cuts the line ends off before comparing. For a line of nothing but line ends,
        // find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty string.
        EXPECT_EQ(mLog.back().substr(0, mLog.back().find_last_not_of('\n') + 1), c.line);
        ASSERT_EQ(platform::ShownMessageBoxes().size(), boxes + 1);
        EXPECT_EQ(platform::ShownMessageBoxes().back().text, c.message);
    }
}

// Ctrl-C or a termination request (here during start-up) quits as the menu's quit does: the loop
// ends after the tick that follows, and the shutdown writes the settings and the log's last lines.
TEST_F(AppTest, QuitSignalEndsTheRunThroughTheNormalShutdown)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ResetWorld();
        // Both files are removed so that finding them after the run proves that this round wrote
        // them.
        fs::remove(mFolder / "Quendril.ini");
        fs::remove(mFolder / "Debug.txt");
        // Counted from 0 in each round, so the 1 expected below stands for the single tick that
        // follows the signal.
        gRenderer.mFrameNumber = 0;
        bool raised = false;
        bool settingsBefore = false;
        // The log callback serves as a hook into start-up: the line about the loading picture
        // comes before the loop begins. The raised flag keeps a second such line from sending the
        // signal again.
        gDebugLog.SetCallback([&, signal](const char* line) {
            if (!raised && std::string(line).find("QuendrilLoading-D.Bmp") != std::string::npos) {
                raised = true;
                // Remembered at the moment of the signal: no settings yet means that the file
                // found later comes from the shutdown.
                settingsBefore = fs::exists(mFolder / "Quendril.ini");
                // raise returns only after the handler has run on this thread, so start-up goes on
                // with the quit request already noted.
                raise(signal);
            }
        });
        EXPECT_EQ(RunWinMain(), 0);
        // The callback refers to this round's local variables and must be gone before they are.
        gDebugLog.SetCallback(nullptr);
        ASSERT_TRUE(raised);
        EXPECT_FALSE(settingsBefore);
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateQuit);
        EXPECT_EQ(gRenderer.mFrameNumber, 1u);
        EXPECT_EQ(gGameApp.mDisplay, nullptr);
        EXPECT_TRUE(fs::exists(mFolder / "Quendril.ini"));
        EXPECT_TRUE(fs::exists(mFolder / "Debug.txt"));
        // The run's end gave the signal its earlier action back.
        struct sigaction now {};
        // A null new action makes sigaction only report the current one.
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

TEST_F(AppTest, QuitInBurstEndsLoopBeforeNextTick)
{
    // The first tick draws one frame; the burst behind it holds WM_QUIT in its middle.
    PostMessageA(nullptr, WM_USER, 0, 0);
    // The queue now holds WM_USER, WM_QUIT and WM_USER + 1, all posted before the run starts.
    PostQuitMessage(0);
    PostMessageA(nullptr, WM_USER + 1, 0, 0);
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_EQ(gRenderer.mFrameNumber, 1u);
    MSG left;
    // The message behind WM_QUIT is still queued: the loop stopped reading at the quit instead of
    // emptying the queue first.
    ASSERT_TRUE(PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(left.message, WM_USER + 1);
}

TEST_F(AppTest, AssertionEndsWithNormalShutdown)
{
    std::vector<std::string> output;
    // The hook collects into a local vector, so it is taken away again before the test ends.
    platform::SetDebugOutputHook([&](const char* text) { output.emplace_back(text); });
    // Raised from deep inside start-up, where the loading picture is missing.
    gDebugLog.SetCallback([](const char* line) {
        // The exception leaves the log callback and passes up through start-up to WinMain. The
        // made-up file and the number 42 are looked for in the debug output below.
        if (std::string(line).find("QuendrilLoading-D.Bmp") != std::string::npos)
            throw AssertException{42, "Somewhere.cpp"};
    });
    // Ends the run if the assertion never comes. That run would return 0 as well, so the text in
    // the debug output is what proves that the assertion was handled.
    platform::SetCloseAfterFrames(3);
    EXPECT_EQ(RunWinMain(), 0);
    platform::SetDebugOutputHook(nullptr);
    bool found = false;
    for (const auto& text : output)
        found = found || text.find("Assertion Failed!\nFile Somewhere.cpp\nLine 42") != std::string::npos;
    EXPECT_TRUE(found);
    EXPECT_EQ(gGameApp.mDisplay, nullptr);
}

// An input handler that writes down what reached it.
class RecordingHandler : public InputHandler {
public:
    bool Init() override { return true; }
    // The released flag takes the place of the second coordinate: C going up with Control held
    // reads "key 67,1 b0 s0 c1 a0".
    bool OnKey(const KeyEvent& key) override
    {
        Record("key", int(key.mKeyCode), key.mReleased, key.mShift, key.mControl, key.mAlt);
        return true;
    }
    bool OnMouseMove(int x, int y, bool shift, bool control, bool alt) override
    {
        Record("move", x, y, shift, control, alt);
        return true;
    }
    bool OnMouseDown(int x, int y, int button, bool shift, bool control, bool alt) override
    {
        Record("down", x, y, shift, control, alt, button);
        return true;
    }
    bool OnMouseUp(int x, int y, int button, bool shift, bool control, bool alt) override
    {
        Record("up", x, y, shift, control, alt, button);
        return true;
    }
    bool OnDoubleClick(int x, int y, int button, bool shift, bool control, bool alt) override
    {
        Record("double", x, y, shift, control, alt, button);
        return true;
    }

    // Writes one call as a single string, so a test compares the name, position, button and
    // modifiers in one step. A right press at 30,40 with Shift gives "down 30,40 b2 s1 c0 a0";
    // calls without a button show b0.
    void Record(const char* what, int a, int b, int shift, int control, int alt, int button = 0)
    {
        mCalls.push_back(std::string(what) + " " + std::to_string(a) + "," + std::to_string(b) + " b" +
                         std::to_string(button) + " s" + std::to_string(shift) + " c" + std::to_string(control) + " a" +
                         std::to_string(alt));
    }
    // The recorded calls, oldest first. They pile up until a test clears them.
    std::vector<std::string> mCalls;
};

// Starts the app and puts the recording handler in the place of its own, so that tests can call
// GameWindowProc directly and see what gets through to the input side.
class WindowProcTest : public AppTest {
protected:
    void SetUp() override
    {
        // The order matters: the base prepares the world, StartApp makes the window and the app's
        // own handler, and only then can that handler be replaced.
        AppTest::SetUp();
        StartApp();
        mWindow = gGameApp.GetMainWindow();
        ASSERT_NE(mWindow, nullptr);
        auto handler = std::make_unique<RecordingHandler>();
        // The plain pointer is taken before the move, which leaves the local unique_ptr empty.
        mHandler = handler.get();
        gGameApp.mInputHandler = std::move(handler);
    }

    HWND mWindow = nullptr;
    // Borrowed: gGameApp.mInputHandler owns the object, so this pointer is good only as long as
    // the app keeps that handler.
    RecordingHandler* mHandler = nullptr;
};

TEST_F(WindowProcTest, MessagesReachTheInputHandlerByTheTable)
{
    // One message and the string it should leave in the handler. Mouse messages bring Shift and
    // Control in wParam but not Alt; key messages bring none of them. What is missing there comes
    // from the key state, hence keyDown.
    struct Case {
        UINT message;
        WPARAM wParam;
        int keyDown;          // virtual key held down while the message arrives, 0 none
        const char* expected; // null: nothing reaches the handler
    };
    // The low half holds x and the high half y. The key rows receive the same value, and their
    // expected strings do not depend on it.
    const LPARAM at = MakeLParam(30, 40);
    // The buttons are 1, 2 and 4 for left, right and middle. The double click passes 515 instead,
    // which is the value of WM_LBUTTONDBLCLK (0x0203) itself.
    const Case cases[] = {
        {WM_MOUSEMOVE, 0, 0, "move 30,40 b0 s0 c0 a0"},
        {WM_MOUSEMOVE, MK_SHIFT | MK_CONTROL, VK_MENU, "move 30,40 b0 s1 c1 a1"},
        {WM_LBUTTONDOWN, 0, 0, "down 30,40 b1 s0 c0 a0"},
        {WM_RBUTTONDOWN, MK_SHIFT, 0, "down 30,40 b2 s1 c0 a0"},
        {WM_MBUTTONDOWN, 0, 0, "down 30,40 b4 s0 c0 a0"},
        {WM_LBUTTONUP, 0, 0, "up 30,40 b1 s0 c0 a0"},
        {WM_RBUTTONUP, MK_CONTROL, 0, "up 30,40 b2 s0 c1 a0"},
        {WM_MBUTTONUP, 0, 0, "up 30,40 b4 s0 c0 a0"},
        {WM_LBUTTONDBLCLK, 0, 0, "double 30,40 b515 s0 c0 a0"},
        {WM_RBUTTONDBLCLK, 0, 0, nullptr},
        {WM_MBUTTONDBLCLK, 0, 0, nullptr},
        {WM_KEYDOWN, 'A', VK_SHIFT, "key 65,0 b0 s1 c0 a0"},
        {WM_SYSKEYDOWN, 'B', VK_MENU, "key 66,0 b0 s0 c0 a1"},
        {WM_KEYUP, 'C', VK_CONTROL, "key 67,1 b0 s0 c1 a0"},
        {WM_SYSKEYUP, 'D', 0, "key 68,1 b0 s0 c0 a0"},
        {WM_CHAR, 'x', 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        mHandler->mCalls.clear();
        if (c.keyDown != 0)
            platform::SetKeyDown(c.keyDown, true);
        const LRESULT result = GameWindowProc(mWindow, c.message, c.wParam, at);
        // Released before the checks, because a failing ASSERT leaves the test and the key would
        // stay down for those that follow.
        if (c.keyDown != 0)
            platform::SetKeyDown(c.keyDown, false);
        if (c.expected == nullptr) {
            EXPECT_TRUE(mHandler->mCalls.empty());
        } else {
            ASSERT_EQ(mHandler->mCalls.size(), 1u);
            EXPECT_EQ(mHandler->mCalls[0], c.expected);
            EXPECT_EQ(result, 0);
        }
    }
}

TEST_F(WindowProcTest, ButtonsTakeTheKeyboardFocus)
{
    // Takes the focus away first; otherwise the window might have it already and the check would
    // prove nothing.
    SetFocus(nullptr);
    GameWindowProc(mWindow, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(GetFocus(), mWindow);
}

TEST_F(WindowProcTest, RendererThenOwnMessagesThenInterfaceThenHandler)
{
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    ASSERT_NE(ui, nullptr);
    uitest::RecordingScreen* root = uitest::InstallRecordingRoot(*ui);
    // The button covers the square from 0,0 to 100,100, so the point 10,10 used below hits it.
    auto* button = uitest::Make<uitest::ClickTaker>("Button", 0, 0, 100, 100);
    root->AddChild(button);
    const LPARAM onButton = MakeLParam(10, 10);

    // The renderer answers: nobody else sees the message.
    MINMAXINFO limits{};
    EXPECT_EQ(GameWindowProc(mWindow, WM_GETMINMAXINFO, 0, LPARAM(&limits)), 0);
    EXPECT_GT(limits.ptMaxTrackSize.x, 0); // the renderer filled it in
    EXPECT_EQ(button->mPresses, 0);
    EXPECT_TRUE(mHandler->mCalls.empty());

    // The interface takes it: the handler does not.
    button->mConsume = true;
    GameWindowProc(mWindow, WM_LBUTTONDOWN, 0, onButton);
    EXPECT_EQ(button->mPresses, 1);
    EXPECT_TRUE(mHandler->mCalls.empty());

    // The interface lets it pass: the handler gets it.
    button->mConsume = false;
    GameWindowProc(mWindow, WM_LBUTTONDOWN, 0, onButton);
    // The button counts the press even when it does not consume it; mConsume decides only whether
    // the message travels on to the handler.
    EXPECT_EQ(button->mPresses, 2);
    EXPECT_EQ(mHandler->mCalls.size(), 1u);

    // While a movie plays, the interface is skipped.
    gGameApp.mState = GameApp::kStateMovie;
    button->mConsume = true;
    GameWindowProc(mWindow, WM_LBUTTONDOWN, 0, onButton);
    // Still 2 although the button would consume: the interface was not asked, and the handler got
    // its second call.
    EXPECT_EQ(button->mPresses, 2);
    EXPECT_EQ(mHandler->mCalls.size(), 2u);
}

TEST_F(WindowProcTest, RendererFailureQuitsOnce)
{
    // A resize whose device objects cannot be made again: the renderer cannot go on.
    platform::InjectFailure("DirectDraw::CreateSurface", DDERR_OUTOFMEMORY, 0, 1000);
    // WM_SIZE packs the width into the low half and the height into the high half: 1200 by 900.
    const LPARAM larger = LPARAM((900 << 16) | 1200);
    EXPECT_EQ(GameWindowProc(mWindow, WM_SIZE, SIZE_RESTORED, larger), 0);
    EXPECT_EQ(gRenderer.mIsReady, 0);
    // The same message again, now with a renderer that has already given up: it must not post a
    // second quit.
    EXPECT_EQ(GameWindowProc(mWindow, WM_SIZE, SIZE_RESTORED, larger), 0);
    EXPECT_TRUE(mHandler->mCalls.empty());
    int quits = 0;
    MSG message;
    // Empties the queue and counts only WM_QUIT, since other messages may be waiting there too.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        quits += message.message == WM_QUIT ? 1 : 0;
    EXPECT_EQ(quits, 1);
}

TEST_F(WindowProcTest, CloseDestroysTheWindowAndPostsQuit)
{
    EXPECT_EQ(GameWindowProc(mWindow, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(mWindow));
    MSG message;
    // The null window asks for any message of this thread, so it works although the window is
    // already destroyed.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
}

TEST_F(WindowProcTest, CdNotifyReachesThePlayerOnlyForItsDeviceAndSuccess)
{
    // A disc of 10 tracks played in the "next" mode: a forwarded end moves the player on a track.
    struct Disc {
        // Tied to a scope so that the disc is removed even when an ASSERT leaves the test early.
        Disc() { platform::InsertVirtualCd(10, 1000); }
        ~Disc() { platform::RemoveVirtualCd(); }
    } disc;
    gGameApp.mSoundManager->mCdPlayer = std::make_unique<CdAudioPlayer>();
    CdAudioPlayer* player = gGameApp.mSoundManager->GetCdPlayer();
    player->SetWindow(mWindow);
    // The notification carries the device's id in lParam; own + 1 below stands for some other
    // device.
    const LPARAM own = LPARAM(player->mDeviceId);
    struct Case {
        WPARAM status;
        LPARAM device;
        int track;
    };
    // Status 1 is a successful end, 2 a superseded and 4 an aborted one. Only 1 from the own
    // device moves the player from track 3 to 4; the other three rows leave it at 3.
    for (const Case& c : {Case{1, own, 4}, Case{2, own, 3}, Case{1, own + 1, 3}, Case{4, own + 1, 3}}) {
        ASSERT_TRUE(player->PlayTrack(3, CdAudioPlayer::kModeNext));
        EXPECT_EQ(GameWindowProc(mWindow, MM_MCINOTIFY, c.status, c.device), 0);
        EXPECT_EQ(player->mCurrentTrack, c.track);
    }
    // The player goes first, while the disc is still in; the disc leaves at the end of the scope.
    gGameApp.mSoundManager->mCdPlayer.reset();
    EXPECT_TRUE(mHandler->mCalls.empty());
}

// Three effects with different conditions: the priority drops in every row, the pause depends on
// the game type and minimizing on full screen. Coming back undoes all three.
TEST_F(WindowProcTest, ActivationPausesAndResumesOutsideMultiplayer)
{
    struct Case {
        int32_t gameType;
        bool fullScreen;
        bool pausedAfterDeactivate;
    };
    for (const Case& c : {Case{RulesEngine::kSinglePlayer, false, true}, Case{RulesEngine::kMultiplayer, true, false},
                          Case{RulesEngine::kSinglePlayer, true, true}}) {
        // One number for both settings: the game type times ten plus 1 for full screen.
        SCOPED_TRACE(c.gameType * 10 + c.fullScreen);
        gGameApp.mBattle.mRulesEngine->mGameType = c.gameType;
        gGameApp.mFlags =
            c.fullScreen ? (gGameApp.mFlags | GameApp::kFlagFullScreen) : (gGameApp.mFlags & ~GameApp::kFlagFullScreen);
        gGameApp.mPaused = 0;
        // Cleared so that a "Deactivating!" from the round before cannot satisfy this one.
        mLog.clear();
        EXPECT_NE(GameWindowProc(mWindow, WM_ACTIVATEAPP, 0, 0), 1);
        EXPECT_TRUE(Logged("Deactivating!"));
        EXPECT_EQ(gGameApp.mPaused != 0, c.pausedAfterDeactivate);
        EXPECT_EQ(gGameApp.mDeactivated, 1);
        EXPECT_EQ(gGameApp.mMinimized != 0, c.fullScreen);
        EXPECT_EQ(platform::GetPriorityClassSet(), int(NORMAL_PRIORITY_CLASS));

        GameWindowProc(mWindow, WM_ACTIVATEAPP, 1, 0);
        EXPECT_TRUE(Logged("Reactivating!"));
        EXPECT_EQ(gGameApp.mPaused, 0);
        EXPECT_EQ(gGameApp.mDeactivated, 0);
        EXPECT_EQ(gGameApp.mMinimized, 0);
        EXPECT_EQ(platform::GetPriorityClassSet(), int(HIGH_PRIORITY_CLASS));
    }
}

TEST_F(WindowProcTest, ReactivationKeepsThePauseWhileTheRootDialogIsUp)
{
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    // The root carries the name "RootDialog" so that the standard message has a dialog to appear
    // in.
    uitest::InstallRecordingRoot(*ui, {"RootDialog"});
    ui->ShowStandardMessage(true, 0, 2);
    GameWindowProc(mWindow, WM_ACTIVATEAPP, 0, 0);
    GameWindowProc(mWindow, WM_ACTIVATEAPP, 1, 0);
    // Without the dialog the same two messages end at 0, as the test above shows.
    EXPECT_EQ(gGameApp.mPaused, 1);
}

// A pausing dialog's share of the count outlives a switch to another program and back, and an
// explicit resume under a dialog (the console's toggle) never drives the count below 0.
TEST_F(WindowProcTest, ADialogsPauseSurvivesActivationAndTheCountNeverGoesBelowZero)
{
    gGameApp.mState = GameApp::kStateGame;
    // In a multiplayer game the switch would not pause at all, and the test would say nothing
    // about the count.
    gGameApp.mBattle.mRulesEngine->mGameType = RulesEngine::kSinglePlayer;
    // The count, the 0 or 1 flag and the battle's clock must agree at each step, so they are
    // checked together.
    auto expectPaused = [](int32_t count) {
        EXPECT_EQ(gGameApp.mPauseCount, count);
        EXPECT_EQ(gGameApp.mPaused, count > 0 ? 1 : 0);
        EXPECT_EQ(gGameApp.mBattle.mClock->IsPaused(), count > 0);
    };
    PauseHold options;
    PauseHold popup;
    options.Take();
    GameWindowProc(mWindow, WM_ACTIVATEAPP, 0, 0);
    GameWindowProc(mWindow, WM_ACTIVATEAPP, 1, 0);
    EXPECT_TRUE(Logged("Reactivating!"));
    expectPaused(1);
    options.Release();
    expectPaused(0);
    // The next dialog still pauses.
    options.Take();
    expectPaused(1);

    // Two dialogs up, then an explicit resume: closing them leaves the count at 0, not below.
    popup.Take();
    expectPaused(2);
    // Resume clears both shares at once, so the two releases that follow find nothing left to give
    // back.
    gGameApp.Resume();
    popup.Release();
    options.Release();
    expectPaused(0);
    // Shows that nothing hides below 0: had the releases left the count at -1, this Take would
    // only reach 0 and the dialog would not pause.
    popup.Take();
    expectPaused(1);
    popup.Release();
    expectPaused(0);
}

} // namespace
