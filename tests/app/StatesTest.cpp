/*
 * Drives the running game through its states and checks what each change leaves behind: the input
 * handler, the renderer's callbacks, the screen shown and the messages sent. The fixture starts
 * the application, which lands in the shell; the tests then set fields of the global gGameApp
 * directly and call SetState, Tick or one of the start and end methods. A recording router placed
 * in the arbiter captures the messages of a mission's start and end. Time moves by the driven
 * clock, and a spy on window messages counts display mode changes, which must not happen while the
 * bitmap timer runs.
 */
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/Clock.h"
#include "app/Display.h"
#include "app/FrameCallbacks.h"
#include "app/GameInputHandler.h"
#include "app/ShellInputHandler.h"
#include "app/MoviePlayer.h"
#include "core/PathManager.h"
#include "AppTestSupport.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Material.h"
#include "common/renderer/ModelKitManager.h"
#include "core/MultimediaTimer.h"
#include "core/ResourceFileList.h"
#include "platform/Files.h"
#include "screens/ControlPanel.h"
#include "screens/ScreenManager.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "session/RulesEngine.h"
#include "tests/session/RecordingRouter.h"
#include "tools/WorldFileWriter.h"
#include "effects/Observer.h"

namespace {

namespace fs = std::filesystem;

class StatesTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The spy goes in after start-up, so the counters see only the mode changes a test causes
        // itself.
        StartApp();
        // Each mode change of the renderer sizes the window; the bitmap timer must not run then.
        sWindowSpy = [this](UINT message) {
            if (message != WM_SIZE)
                return;
            ++mModeChanges;
            if (MultimediaTimer::GetActive() != nullptr)
                ++mModeChangesWithTimer;
        };
    }

    // A single-machine game whose messages are recorded.
    RecordingRouter* StartSingleGame()
    {
        gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        auto router = std::make_unique<RecordingRouter>();
        // The arbiter takes ownership in the next line, so this plain pointer is kept for reading
        // the record. It is good only until another router is set.
        RecordingRouter* recorder = router.get();
        gGameApp.mBattle.mArbiter->SetRouter(std::move(router));
        return recorder;
    }

    // A single-player battle of one force, decided with this outcome for the local force.
    static void DecideBattle(int32_t outcome)
    {
        RulesEngine& rules = *gGameApp.mBattle.mRulesEngine;
        // A force is created only when there is no local one yet, so a battle already set up keeps
        // its forces and merely gets its outcome.
        if (rules.GetForce(rules.mLocalForce) == nullptr) {
            rules.SetGameType(RulesEngine::kSinglePlayer, false);
            rules.SetForceCount(1);
            rules.CreateForce(1, 1, "Force", false);
        }
        // Both fields are needed to look like a finished battle: the outcome says how it went for
        // the local force, the flag that it is over. Nothing happens until the next Tick notices.
        rules.GetForce(rules.mLocalForce)->mOutcome = outcome;
        rules.mAllDecided = 1;
    }

    // (kind, symbol) of every message sent.
    static std::vector<std::pair<int, int>> Sent(const RecordingRouter& router)
    {
        // Keeps the order of sending, so one comparison covers which messages went out, how many
        // and in what sequence.
        std::vector<std::pair<int, int>> sent;
        for (const SentMessage& message : router.mSent)
            sent.emplace_back(message.mTargetKind, message.mSymbol);
        return sent;
    }

    // The shell's screen description (resource entry 0): the 21 screens and a hidden root dialog.
    static void WriteShellDescription()
    {
        // The resource list holds the game's own form of the path, which has to be turned into the
        // host's before a file can be written there.
        const std::string path = platform::HostPath(gGameApp.mResourceList->GetPath(0).GetText());
        WriteFile(path, ShellDescription());
    }

    int mModeChanges = 0;
    // Has to stay 0 in each test that checks it; the count beside it shows that a mode change took
    // place at all.
    int mModeChangesWithTimer = 0;
};

TEST_F(StatesTest, EachStateSetsItsHandlerAndCallbacks)
{
    struct Case {
        int32_t state;
        const std::type_info* handler;
        CameraCallback camera;
        FrameEndCallback frameEnd;
    };
    // The game state comes last on purpose: the checks after the loop rely on its handler and on
    // GameFrameEnd still being in place.
    const Case cases[] = {
        {GameApp::kStateEndMovie, &typeid(MovieInputHandler), ClearViewportCallback, MovieFrameEnd},
        {GameApp::kStateIntro, &typeid(MovieInputHandler), ClearViewportCallback, MovieFrameEnd},
        {GameApp::kStateShell, &typeid(ShellInputHandler), ClearViewportCallback, ShellFrameEnd},
        {GameApp::kStateGame, &typeid(GameInputHandler), DrawGameView, GameFrameEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        gGameApp.SetState(c.state);
        EXPECT_EQ(gGameApp.GetState(), c.state);
        ASSERT_NE(gGameApp.mInputHandler, nullptr);
        // Typeid on a reference to a polymorphic object gives the type it was created as, which is
        // what tells the handlers apart.
        const InputHandler& handler = *gGameApp.mInputHandler;
        EXPECT_EQ(typeid(handler), *c.handler);
        EXPECT_TRUE(gGameApp.mInputHandler->IsInitialized());
        EXPECT_EQ(gRenderer.GetCameraCallback(), c.camera);
        // The callback is held in two places, the renderer and the main camera, and a state change
        // has to set both alike.
        EXPECT_EQ(gGameApp.mMainCamera->mCallback, c.camera);
        EXPECT_EQ(gRenderer.GetFrameEndCallback(), c.frameEnd);
    }

    // 2 changes only the state; 5 keeps the handler and drops the frame end.
    InputHandler* kept = gGameApp.mInputHandler.get();
    gGameApp.SetState(GameApp::kStateMovie);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateMovie);
    EXPECT_EQ(gGameApp.mInputHandler.get(), kept);
    EXPECT_EQ(gRenderer.GetFrameEndCallback(), GameFrameEnd);
    gGameApp.SetState(GameApp::kStateQuit);
    EXPECT_EQ(gGameApp.mInputHandler.get(), kept);
    EXPECT_EQ(gRenderer.GetCameraCallback(), ClearViewportCallback);
    EXPECT_EQ(gRenderer.GetFrameEndCallback(), nullptr);

    // Out of range: refused.
    gGameApp.SetState(6);
    // The highest state is 5. A refused number leaves the state as it was and does not fall back
    // to a default.
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateQuit);
}

TEST_F(StatesTest, NothingChangesWithoutTheMainCamera)
{
    // SetState needs the camera to install a callback. Without one it gives up before touching
    // anything, so the state is still the shell that start-up left.
    gGameApp.mMainCamera.reset();
    gGameApp.SetState(GameApp::kStateGame);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
}

TEST_F(StatesTest, LeavingAMovieReloadsTheShell)
{
    WriteShellDescription();
    UIManager* ui = gGameApp.mDisplay->GetUIManager();
    // With the root gone, a shell found later can only have come from the reload.
    ui->ClearRoot();
    gGameApp.SetState(GameApp::kStateIntro);
    gGameApp.SetState(GameApp::kStateShell);
    const VContainer* shell = ui->GetRoot();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->GetName(), "Shell");
    // A reload would replace the root or retire one, so the address and this count together show
    // that going from shell to shell does neither.
    const size_t retired = ui->GetRetiredCount();
    gGameApp.SetState(GameApp::kStateShell); // not from a movie
    EXPECT_EQ(ui->GetRoot(), shell);
    EXPECT_EQ(ui->GetRetiredCount(), retired);
    // The shell's frame end draws the tree into the back buffer.
    Surface* back = gRenderer.GetBackBuffer();
    ASSERT_NE(back, nullptr);
    // Called directly, so the pixel read next comes from this function and not from a whole Tick.
    ShellFrameEnd();
    const auto* pixels = static_cast<const uint8_t*>(back->Lock());
    ASSERT_NE(pixels, nullptr);
    // The pixel at (5, 5). The pitch is in bytes, so the row is multiplied by it alone while the
    // column is multiplied by the pixel's size.
    const DWORD drawn =
        Surface::ReadPixelValue(pixels + 5 * back->GetPitch() + 5 * back->GetBytesPerPixel(), back->GetBytesPerPixel());
    back->Unlock();
    // The expected blue is converted to the surface's own pixel format, so the comparison does not
    // depend on the colour depth.
    EXPECT_EQ(drawn, back->ColorToValue(0, 0, 255, 255));
}

TEST_F(StatesTest, StartGameSendsTheLoadAndStartMessagesInOrder)
{
    // The loading steps need a real world file and terrain; without them the sequence would stop
    // early.
    WriteFile(mFolder / "scenarios" / "m.kaz", WorldFileWriter::PlainWorldFile());
    ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
    const RecordingRouter* router = StartSingleGame();
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "m.kaz";
    // Set to something other than 0 so that the check at the end proves StartGame clears it.
    gGameApp.mPauseCount = 3;
    ASSERT_TRUE(gGameApp.StartGame());
    // In each pair the first number is the kind of target: 4 goes with the game's symbols, 1 with
    // those of platoons and vehicles, 2 with those of forces. The order matters, as the world has
    // to be loaded before anything is created in it.
    const std::vector<std::pair<int, int>> expected = {
        {4, GameSymbol::kStartLoad},           {4, GameSymbol::kLoadObjects},
        {4, GameSymbol::kLoadTerrain},         {4, GameSymbol::kLoadInterface},
        {1, PlatoonSymbol::kCreateController}, {4, GameSymbol::kPreparePathfinding},
        {1, PlatoonSymbol::kCreateVehicles},   {1, VehicleSymbol::kCreateWeapons},
        {2, ForceSymbol::kStartController},    {4, GameSymbol::kStartBattle}};
    // This has to stop the test on a mismatch, because the entries 0, 8 and 9 are read by index
    // below.
    ASSERT_EQ(Sent(*router), expected);
    const std::vector<SentMessage>& delivered = router->mSent;
    ASSERT_NE(delivered[0].mArg1.GetString(), nullptr);
    // The load message carries the name of the world file, while the one that starts the battle
    // carries no argument.
    EXPECT_EQ(*delivered[0].mArg1.GetString(), gGameApp.mBattle.mRulesEngine->mWorldFileName);
    EXPECT_EQ(delivered[8].mTarget.GetInt(), -2);
    EXPECT_EQ(delivered[9].mArg1.GetTag(), MessageArg::kNone);
    EXPECT_EQ(gGameApp.mPauseCount, 0);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
}

// A saved game reads its sessions between the world's load and the set-up, and a host flushes
// after each set-up step: both hooks of the one mission-start sequence.
TEST_F(StatesTest, TheMissionStartSequenceRunsItsHooksBetweenTheSteps)
{
    WriteFile(mFolder / "scenarios" / "m.kaz", WorldFileWriter::PlainWorldFile());
    ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
    // The sequence is split where the first hook runs, so the same two lists serve the run that
    // goes on and the one that stops.
    const std::vector<std::pair<int, int>> load = {
        {4, GameSymbol::kStartLoad}, {4, GameSymbol::kLoadObjects}, {4, GameSymbol::kLoadTerrain}};
    const std::vector<std::pair<int, int>> setUp = {
        {4, GameSymbol::kLoadInterface},      {1, PlatoonSymbol::kCreateController},
        {4, GameSymbol::kPreparePathfinding}, {1, PlatoonSymbol::kCreateVehicles},
        {1, VehicleSymbol::kCreateWeapons},   {2, ForceSymbol::kStartController}};
    // The value the first hook returns. True lets the set-up go ahead; false ends the start after
    // the three load steps, as when a saved game could not be read.
    for (const bool restored : {true, false}) {
        // Each round gets a new router, so its record starts empty.
        const RecordingRouter* router = StartSingleGame();
        gGameApp.mBattle.mRulesEngine->mWorldFileName = "m.kaz";
        std::vector<std::pair<int, int>> sentBeforeHook;
        std::vector<int32_t> steps;
        const bool started = gGameApp.mBattle.mArbiter->SendMissionStart(
            [&] {
                // Copied inside the hook, because the record goes on growing once the hook has
                // returned.
                sentBeforeHook = Sent(*router);
                return restored;
            },
            [&](int32_t symbol) { steps.push_back(symbol); });
        EXPECT_EQ(started, restored);
        EXPECT_EQ(sentBeforeHook, load);
        std::vector<std::pair<int, int>> expected = load;
        if (restored)
            expected.insert(expected.end(), setUp.begin(), setUp.end());
        EXPECT_EQ(Sent(*router), expected) << restored;
        const std::vector<int32_t> expectedSteps =
            restored ? std::vector<int32_t>{GameSymbol::kLoadInterface,      PlatoonSymbol::kCreateController,
                                            GameSymbol::kPreparePathfinding, PlatoonSymbol::kCreateVehicles,
                                            VehicleSymbol::kCreateWeapons,   ForceSymbol::kStartController}
                     : std::vector<int32_t>{};
        // The second hook gets the symbol of each set-up step in turn. The load steps do not call
        // it, and neither does a run the first hook has stopped.
        EXPECT_EQ(steps, expectedSteps);
        // The second round must start with no mission loaded, as the first one did.
        gGameApp.UnloadMission();
    }
    // The loading screen's steps are the sequence's, up to the weapons.
    std::vector<int32_t> shown;
    for (const auto& [kind, symbol] : load)
        shown.push_back(symbol);
    for (const auto& [kind, symbol] : setUp)
        shown.push_back(symbol);
    // Removes ForceSymbol::kStartController, the last set-up step, which the loading screen does
    // not show.
    shown.pop_back();
    EXPECT_EQ(std::vector<int32_t>(std::begin(Arbiter::kLoadingSteps), std::end(Arbiter::kLoadingSteps)), shown);
}

TEST_F(StatesTest, AMissionLoadedForItsBriefingKeepsTheMaterialsAndKitsItsObjectsHoldAsTheBattleStarts)
{
    WriteFile(mFolder / "scenarios" / "m.kaz", WorldFileWriter::PlainWorldFile());
    ASSERT_TRUE(WorldFileWriter::WriteTinyTerrain(mFolder.string()));
    StartSingleGame();
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "m.kaz";
    // The same load the briefing makes, without starting the battle. StartGame further down then
    // finds the mission already loaded.
    ASSERT_TRUE(gGameApp.LoadMission(gGameApp.mPathManager->GetMissionPath("m.kaz")));
    // What the objects took while the briefing was shown.
    Material* held = gRenderer.GetMaterial("held.tga", false);
    ASSERT_NE(held, nullptr);
    // A mark on this one material. A material created anew, or reset to its defaults, would not
    // carry it.
    held->mIllumination = 0.25f;
    const ModelKitManager* kits = gGameApp.mModelKitManager.get();
    ASSERT_NE(kits, nullptr);
    // Starting the battle may add kits for what it creates, so the count is compared with "at
    // least". What was there must not be dropped.
    const int kitCount = kits->GetKitCount();
    ASSERT_TRUE(gGameApp.StartGame());
    EXPECT_EQ(mModeChanges, 0) << "the settings ask for the shell's size: the device stays";
    EXPECT_EQ(held->mIllumination, 0.25f);
    // The same name has to lead to the same object, since the mission's objects keep pointers to
    // it.
    EXPECT_EQ(gRenderer.GetMaterial("held.tga", false), held);
    EXPECT_EQ(gGameApp.mModelKitManager.get(), kits);
    EXPECT_GE(kits->GetKitCount(), kitCount);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateGame);
}

TEST_F(StatesTest, StartGameStopsAtTheFirstFailedLoadStep)
{
    const RecordingRouter* router = StartSingleGame();
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "missing.kaz";
    EXPECT_FALSE(gGameApp.StartGame());
    // The first message is sent before its failure is known. That no second one follows shows that
    // the sequence stops there.
    const std::vector<std::pair<int, int>> expected = {{4, GameSymbol::kStartLoad}};
    EXPECT_EQ(Sent(*router), expected);
}

TEST_F(StatesTest, FailedStartFromTheShellReturnsToItsFirstScreen)
{
    WriteShellDescription();
    gGameApp.mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
    gGameApp.mBattle.mRulesEngine->mWorldFileName = "missing.kaz";
    // The shell asks for a battle by this flag and the next Tick acts on it. It must be cleared
    // even when the start fails, or every later Tick would try again.
    gGameApp.mStartGameRequest = 1;
    gGameApp.Tick();
    EXPECT_EQ(gGameApp.mStartGameRequest, 0);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
    ASSERT_NE(gGameApp.mScreenManager, nullptr);
    EXPECT_EQ(gGameApp.mScreenManager->GetCurrentScreen(), ScreenManager::kMainMenu);
    EXPECT_EQ(gGameApp.mInputHandler->mPendingAction, 4);
    const VComponent* dialog = gGameApp.mDisplay->GetUIManager()->GetDialog(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsVisible());
    EXPECT_FALSE(gGameApp.IsBlitTimerRunning());
    // The failed start has to go through a mode change at least once. Otherwise the check that
    // none met a running timer would prove nothing.
    EXPECT_GT(mModeChanges, 0);
    EXPECT_EQ(mModeChangesWithTimer, 0);
}

TEST_F(StatesTest, PauseAndResume)
{
    // The test owns this observer; the battle only points to it.
    auto owned = std::make_unique<Observer>();
    gGameApp.mBattle.mObserver = owned.get();
    Observer& camera = *gGameApp.mBattle.mObserver;
    // All four inputs are set first, so the zeros found after Pause are its doing and not the
    // starting values.
    camera.MoveForward();
    camera.MoveLeft();
    camera.TurnLeft();
    camera.IncreasePitch();
    gGameApp.mPauseCount = 2;
    gGameApp.Pause();
    EXPECT_EQ(gGameApp.mPaused, 1);
    EXPECT_TRUE(gGameApp.mBattle.mClock->IsPaused());
    // Forward motion, turning and pitching stop; sideways motion goes on.
    EXPECT_EQ(camera.mLinearInput.x, 0.0f);
    EXPECT_EQ(camera.mLinearInput.y, Observer::kMoveInput);
    EXPECT_EQ(camera.mAngularInput.y, 0.0f);
    EXPECT_EQ(camera.mAngularInput.z, 0.0f);
    // Pausing leaves the count alone; it is Resume that sets it back to 0.
    EXPECT_EQ(gGameApp.mPauseCount, 2);
    gGameApp.Resume();
    EXPECT_EQ(gGameApp.mPaused, 0);
    EXPECT_FALSE(gGameApp.mBattle.mClock->IsPaused());
    EXPECT_EQ(gGameApp.mPauseCount, 0);
}

TEST_F(StatesTest, ViewModeChangesOnlyWhenDifferent)
{
    // Counts the caption swaps and the refreshes of the action buttons.
    struct CountingPanel : ControlPanel {
        void SwapToggleCaption() override { ++mToggleSwaps; }
        void UpdateActionButtons() override { ++mActionButtonUpdates; }
        int mToggleSwaps = 0;
        int mActionButtonUpdates = 0;
    };
    CountingPanel panel;
    // The game keeps a plain pointer to this local panel, so it is set to null again before the
    // panel goes out of scope.
    gGameApp.mControlPanel = &panel;
    gGameApp.SetState(GameApp::kStateGame);
    gGameApp.SetViewMode(1);
    gGameApp.SetViewMode(1);
    // The second call asks for the mode already in use and must return without swapping the
    // caption back.
    EXPECT_EQ(panel.mToggleSwaps, 1);
    // Once by the mode's end (no platoon here), once by the view change.
    EXPECT_EQ(panel.mActionButtonUpdates, 2);
    EXPECT_EQ(gRenderer.GetCameraCallback(), DrawStrategicView);
    EXPECT_EQ(gRenderer.GetFrameEndCallback(), GameFrameEnd);
    gGameApp.SetViewMode(0);
    // Going back to mode 0 restores the callback that the game state itself had installed.
    EXPECT_EQ(gRenderer.GetCameraCallback(), DrawGameView);
    gGameApp.mControlPanel = nullptr;
}

TEST_F(StatesTest, EndOfGameMessageComesOnceAfterTheDelay)
{
    const RecordingRouter* router = StartSingleGame();
    gGameApp.SetState(GameApp::kStateGame);
    DecideBattle(1);
    auto count125 = [router] { return router->Count(GameSymbol::kEndBattle); };
    gGameApp.Tick(); // sees the end: the countdown starts
    // The tick that notices the end only sets the countdown to its full length; no time is taken
    // off it yet.
    EXPECT_FLOAT_EQ(gGameApp.mEndOfGameCountdown, GameApp::kEndOfGameDelay);
    EXPECT_EQ(gGameApp.mFlags & GameApp::kFlagDebug64, 0u);
    platform::AdvanceClock(4000);
    // Four seconds are not enough, and 4.6 are. The two seconds spent paused between them would
    // make it 6 if they counted, so the message would already have gone out before Resume.
    gGameApp.Tick();
    EXPECT_EQ(count125(), 0);
    // A paused clock holds the countdown.
    gGameApp.Pause();
    platform::AdvanceClock(2000);
    gGameApp.Tick();
    EXPECT_EQ(count125(), 0);
    gGameApp.Resume();
    platform::AdvanceClock(600);
    gGameApp.Tick();
    EXPECT_EQ(count125(), 1);
    // A value of -1 means that no countdown is running. The battle is still decided at this point,
    // and the next five seconds show that it does not start a second one.
    EXPECT_EQ(gGameApp.mEndOfGameCountdown, -1.0f);
    platform::AdvanceClock(5000);
    gGameApp.Tick();
    EXPECT_EQ(count125(), 1);
}

TEST_F(StatesTest, TheEndOfGameTextReachesTheRenderer)
{
    struct Case {
        int32_t result;
        const char* text;
    };
    for (const Case& c : {Case{1, "Well done"}, Case{2, "Too bad"}}) {
        SCOPED_TRACE(c.text);
        // Each case starts from a new application, so the battle decided in the first cannot carry
        // its outcome or its text into the second.
        ResetWorld();
        StartApp();
        UIManager* ui = gGameApp.mDisplay->GetUIManager();
        ui->mVictoryText = "Well done";
        ui->mDefeatText = "Too bad";
        gGameApp.SetState(GameApp::kStateGame);
        // Outcome 1 picks the victory text and outcome 2 the defeat text.
        DecideBattle(c.result);
        gGameApp.Tick(); // sees the end and draws the frame
        EXPECT_STREQ(gRenderer.GetText(0), c.text);
    }
}

TEST_F(StatesTest, BlitTimerStopsBeforeTheDisplayIsReset)
{
    ASSERT_TRUE(gGameApp.StartBlitTimer("demoend.BMP"));
    EXPECT_TRUE(gGameApp.IsBlitTimerRunning());
    // Gives the timer time to fire, so the reset meets one that has really been at work.
    platform::AdvanceClock(600);
    platform::WaitForTimers();
    ASSERT_TRUE(gGameApp.ResetDisplay(false));
    EXPECT_FALSE(gGameApp.IsBlitTimerRunning());
    // Exactly one mode change took place, and the timer was already gone when it did.
    EXPECT_EQ(mModeChanges, 1);
    EXPECT_EQ(mModeChangesWithTimer, 0);
}

TEST_F(StatesTest, EndOfMissionReturnsToTheShellWithTheTimerStopped)
{
    gGameApp.SetState(GameApp::kStateGame);
    // A battle runs without a screen manager. While one exists, the game takes it that the shell
    // is already up and refuses to end the mission.
    gGameApp.mScreenManager.reset();
    // Unsigned subtraction gives the right span even if the millisecond counter wraps around in
    // between.
    const uint32_t before = timeGetTime();
    ASSERT_TRUE(gGameApp.EndDemo());
    // The end picture stays up for a minimum time, and EndDemo does not return before that has
    // passed.
    EXPECT_GE(timeGetTime() - before, GameApp::kDemoEndMinimumMs);
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
    EXPECT_EQ(gGameApp.mScreenManager->GetCurrentScreen(), ScreenManager::kAAR);
    EXPECT_FALSE(gGameApp.IsBlitTimerRunning());

    // With a screen manager up, there is nothing to leave.
    EXPECT_FALSE(gGameApp.EndMission());
    gGameApp.mScreenManager.reset();
    ASSERT_TRUE(gGameApp.EndMission());
    EXPECT_EQ(gGameApp.mScreenManager->GetCurrentScreen(), ScreenManager::kMPAAR);
    // One mode change for each of the two returns to the shell; the refused call made none.
    EXPECT_EQ(mModeChanges, 2);
    EXPECT_EQ(mModeChangesWithTimer, 0);
}

// What waits in the queue when a battle is left (every way, with its end picture held or not) was
// made at the end picture: the presses of the mouse's buttons and of keys go, the pointer's moves
// and everything else stay in their order, and a key pressed before and let go then is let go. A
// quit that came first still quits: it and all behind it stay for the main loop.
TEST_F(StatesTest, PressesWaitingWhenTheBattleIsLeftAreDroppedAndTheRestStays)
{
    HWND window = gGameApp.GetMainWindow();
    const std::vector<UINT> presses = {WM_LBUTTONDOWN, WM_LBUTTONUP,   WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                       WM_RBUTTONUP,   WM_MBUTTONDOWN, WM_MBUTTONUP,     WM_KEYDOWN,
                                       WM_CHAR,        WM_KEYUP,       WM_SYSKEYDOWN,    WM_SYSKEYUP};
    using Waiting = std::vector<std::pair<UINT, LPARAM>>;
    // Runs all four combinations, as both ways of leaving a battle must treat the queue alike,
    // with and without a quit in front.
    for (const bool network : {false, true}) {
        for (const bool quit : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (network ? "network mission end" : "single player") << ", "
                                              << (quit ? "a quit first" : "no quit"));
            gGameApp.SetState(GameApp::kStateGame);
            gGameApp.mScreenManager.reset();
            MSG message;
            // Empties the queue first, since messages left from start-up or the previous round
            // would show up among those compared below.
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            }
            Waiting posted, kept;
            // The quit goes in before everything else. It is posted by its own call, so the loop
            // that posts the rest has to skip it.
            if (quit) {
                PostQuitMessage(7);
                posted.emplace_back(WM_QUIT, 0);
            }
            // Each press with a move before it, at its own point.
            for (size_t i = 0; i < presses.size(); ++i) {
                // The x coordinate is the running number, 0 to 11, so each move can be told from
                // the others and a changed order would show.
                posted.emplace_back(WM_MOUSEMOVE, MakeLParam(int(i), 1));
                posted.emplace_back(presses[i], MakeLParam(65, 450));
                kept.emplace_back(WM_MOUSEMOVE, MakeLParam(int(i), 1));
            }
            posted.emplace_back(WM_MOUSEWHEEL, 0);
            kept.emplace_back(WM_MOUSEWHEEL, 0);
            // Shift let go in the hold, pressed before it: the interface sees it go (last).
            posted.emplace_back(WM_KEYUP, MakeLParam(1, 0xC000));
            // The high word 0xC000 sets the two top bits of a key message: the key was down before
            // and is now going up. The WM_KEYUP among the presses carries 450 there, which leaves
            // both bits clear, and that one is dropped.
            kept.emplace_back(WM_KEYUP, MakeLParam(1, 0xC000));
            // The same marker picks the key: Shift for the release that must survive, Enter for
            // all the others.
            for (const auto& [number, at] : posted)
                if (number != WM_QUIT)
                    ASSERT_TRUE(PostMessageA(window, number, at == MakeLParam(1, 0xC000) ? VK_SHIFT : VK_RETURN, at));
            // The network case leaves by EndMission and the single-player case by EndDemo, which
            // is why the screens checked at the end differ.
            ASSERT_TRUE(network ? gGameApp.EndMission() : gGameApp.EndDemo());
            Waiting left;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                left.emplace_back(message.message, message.message == WM_QUIT ? 0 : message.lParam);
            // Behind a quit even the presses remain, in their order; without one, the moves, the
            // wheel and the Shift release are all that is left.
            EXPECT_EQ(left, quit ? posted : kept);
            EXPECT_EQ(gGameApp.mScreenManager->GetCurrentScreen(),
                      network ? ScreenManager::kMPAAR : ScreenManager::kAAR);
        }
    }
}

TEST_F(StatesTest, IntroPlaysOnlyAtItsExactSize)
{
    // One byte too short, one too long and the exact size, so an "at least" comparison would fail
    // here.
    for (uint32_t size : {GameApp::kIntroMovieSize - 1, GameApp::kIntroMovieSize + 1, GameApp::kIntroMovieSize}) {
        SCOPED_TRACE(size);
        WriteFile(mFolder / "Videos" / "intro.mpg", "");
        // The file is written empty and then stretched, which fills it with zeros: the right
        // length, but nothing that can be played.
        fs::resize_file(mFolder / "Videos" / "intro.mpg", size);
        gGameApp.SetState(GameApp::kStateIntro);
        gGameApp.Tick();
        if (size == GameApp::kIntroMovieSize) {
            // Not a movie: it did not start, and ends as a played one on the next tick.
            EXPECT_EQ(gGameApp.GetState(), GameApp::kStateMovie);
            EXPECT_FALSE(gGameApp.mMoviePlayer->IsOpen());
            gGameApp.Tick();
        }
        // For the two wrong sizes a single Tick leads straight here; the right size needs the
        // second one.
        EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
        EXPECT_EQ(gGameApp.mScreenManager->GetCurrentScreen(), ScreenManager::kMainMenu);
    }
}

TEST_F(StatesTest, EndOfCampaignMovieOpensScreenNine)
{
    gGameApp.SetState(GameApp::kStateEndMovie);
    gGameApp.Tick();
    EXPECT_EQ(gGameApp.GetState(), GameApp::kStateShell);
    // The movie at the end of a campaign leads to this screen, where the intro leads to the main
    // menu.
    EXPECT_EQ(gGameApp.mScreenManager->GetCurrentScreen(), ScreenManager::kAAR);
    // The shell is worked with the mouse, so the pointer has to be visible by the time it appears.
    EXPECT_TRUE(platform::IsCursorShown());
}

TEST_F(StatesTest, TickDoesNothingBeforeStartUpFinished)
{
    gGameApp.mInitialized = 0;
    // The frame number goes up by one for each frame drawn, so it shows whether a Tick got as far
    // as drawing.
    const uint32_t frames = gRenderer.mFrameNumber;
    gGameApp.Tick();
    EXPECT_EQ(gRenderer.mFrameNumber, frames);
    gGameApp.mInitialized = 1;
    gGameApp.Tick();
    EXPECT_EQ(gRenderer.mFrameNumber, frames + 1);
    // Minimized, a fully started game draws no frame either, so the number stays where the last
    // Tick left it.
    gGameApp.mMinimized = 1;
    gGameApp.Tick();
    EXPECT_EQ(gRenderer.mFrameNumber, frames + 1);
}

} // namespace
