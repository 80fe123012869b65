// Application states, the main-loop tick and the moves between the shell and a battle.
#include <cmath>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "app/Cursor.h"
#include "app/Display.h"
#include "app/FrameCallbacks.h"
#include "app/GameApp.h"
#include "core/GameSettings.h"
#include "app/GameInputHandler.h"
#include "app/ShellInputHandler.h"
#include "core/LanguageManager.h"
#include "core/MessageList.h"
#include "app/MoviePlayer.h"
#include "core/PathManager.h"
#include "common/renderer/Camera.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/FrameSplit.h"
#include "core/ResourceFileList.h"
#include "multiplayer/NetworkNode.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "screens/BlitTimer.h"
#include "screens/ControlPanel.h"
#include "screens/HeadingDial.h"
#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"
#include "screens/StrategicView.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "session/JournalManager.h"
#include "session/RulesEngine.h"
#include "sound/TollamerSoundManager.h"
#include "effects/BattleMarkers.h"
#include "effects/Gibs.h"
#include "effects/Observer.h"
#include "effects/TreadMark.h"
#include "vehicles/GroundVehicleLooks.h"
#include "world/KAZFile.h"
#include "world/TerrainEngine.h"

namespace {

// The standard message of a file that could not be read, with its one button.
constexpr int kTextSavedGameNotRead = 8;

void ClearTextList()
{
    if (gGameApp.mDisplay != nullptr && gGameApp.mDisplay->GetTextList() != nullptr)
        gGameApp.mDisplay->GetTextList()->Clear();
}

void LoadShellDescription()
{
    if (UIManager* ui = GameUI(); ui != nullptr && gGameApp.mResourceList != nullptr)
        ui->LoadScreenDescription(gGameApp.mResourceList->GetPath(0));
}

void ShowBitmapOnBuffers(const char* name)
{
    Surface* bitmap = gRenderer.GetSurface(name, 0);
    if (bitmap == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gRenderer.GetSurfaceMutex());
    bitmap->BlitFastClip(gRenderer.GetFrontBuffer(), 0, 0);
    bitmap->BlitFastClip(gRenderer.GetBackBuffer(), 0, 0);
}

void RenderFrame()
{
    gRenderer.RenderFrame();
}

void ResetDisplayCursor()
{
    if (gGameApp.mDisplay != nullptr)
        gGameApp.mDisplay->ResetCursor();
}

// The display at the settings' size for the battle of a mission already loaded, without freeing
// what its objects point at. The mission's load steps that follow give the new view its sky.
void ChangeDisplaySize()
{
    GameApp& app = gGameApp;
    if (app.mDisplay == nullptr)
        return;
    // The timer blits into the buffers that the mode change replaces.
    app.StopBlitTimer();
    if (!app.mDisplay->ChangeSize(true)) {
        gDebugLog << "DISPLAY: Could not change the renderer's mode for the battle" << '\n';
        gDebugLog.Flush();
    }
}

} // namespace

void GameApp::SetCallbacks(int32_t state)
{
    CameraCallback camera = ClearViewportCallback;
    FrameEndCallback frameEnd = nullptr;
    switch (state) {
    case kStateEndMovie:
    case kStateIntro: frameEnd = MovieFrameEnd; break;
    case kStateShell: frameEnd = ShellFrameEnd; break;
    case kStateGame:
        camera = mViewMode == 1 ? DrawStrategicView : DrawGameView;
        frameEnd = GameFrameEnd;
        break;
    default: break;
    }
    gRenderer.SetCameraCallback(camera);
    mMainCamera->mCallback = camera;
    gRenderer.SetFrameEndCallback(frameEnd);
}

void GameApp::SetCurrentInputHandler(std::unique_ptr<InputHandler> handler)
{
    mInputHandler = std::move(handler);
    if (mInputHandler != nullptr)
        mInputHandler->Init();
}

void GameApp::SetState(int32_t state)
{
    if (mMainCamera == nullptr)
        return;
    switch (state) {
    case kStateEndMovie:
    case kStateIntro:
        SetCallbacks(state);
        mInputHandler.reset();
        SetCurrentInputHandler(std::make_unique<MovieInputHandler>());
        break;
    case kStateMovie: break;
    case kStateShell:
        if (mState == kStateIntro || mState == kStateMovie) {
            ShowBitmapOnBuffers("QuendrilLoading.Bmp");
            LoadShellDescription();
        }
        SetCallbacks(state);
        mInputHandler.reset();
        SetCurrentInputHandler(std::make_unique<ShellInputHandler>());
        break;
    case kStateQuit: SetCallbacks(state); break;
    case kStateGame:
        SetCallbacks(state);
        mInputHandler.reset();
        SetCurrentInputHandler(std::make_unique<GameInputHandler>());
        break;
    default:
        gDebugLog << "GameApp::SetState() refused state " << state << '\n';
        gDebugLog.Flush();
        return;
    }
    mState = state;
}

void GameApp::Tick()
{
    if (mState == kStateQuit) {
        gDebugLog << "Why are we quitting here?" << '\n';
        gDebugLog.Flush();
    }
    if (mInitialized == 0 || mBattle.mClock == nullptr)
        return;
    mBattle.mClock->Update();
    const float dt = mBattle.mClock->GetRate() * mBattle.mClock->GetGameDelta();
    bool goOn = true;
    switch (mState) {
    case kStateEndMovie:
    case kStateIntro:
    case kStateMovie: goOn = TickMovie(dt); break;
    case kStateShell: goOn = TickShell(dt); break;
    case kStateGame: {
        FrameSplit::Scope simulation(gFrameSplit, FrameSplit::kSimulation);
        goOn = TickGame(dt);
        break;
    }
    default: break;
    }
    if (goOn) {
        if (mSoundManager != nullptr)
            mSoundManager->Update(mBattle.mClock->GetRealDelta(), true);
        if (mMinimized == 0)
            RenderFrame();
    }
    gFrameSplit.EndFrame();
}

bool GameApp::TickMovie(float)
{
    if (mMoviePlayer == nullptr)
        return true;
    if (mMoviePlayer->IsPlaying())
        return true;
    if (mState == kStateEndMovie) {
        mMoviePlayer->Close();
        mScreenManager = std::make_unique<ScreenManager>();
        mScreenManager->SwitchTo(ScreenManager::kAAR);
        SetState(kStateShell);
        ShowCursor(TRUE);
        return true;
    }
    if (mState == kStateIntro) {
        String path = mMoviePlayer->GetMovieFolder();
        path += "intro.mpg";
        std::ifstream movie;
        bool rightSize = false;
        if (platform::OpenInput(movie, path)) {
            movie.seekg(0, std::ios::end);
            rightSize = movie.good() && std::streamoff(movie.tellg()) == std::streamoff(kIntroMovieSize);
        }
        if (rightSize) {
            SetState(kStateMovie);
            // The player puts its movie folder in front of the name.
            if (mMoviePlayer->Open("intro.mpg") && mMoviePlayer->Play())
                return true;
            // A movie that did not start ends as a played one on the next tick.
            return true;
        }
    }
    mMoviePlayer->Close();
    if (mSettings != nullptr && mSettings->mMusicOn != 0)
        PlayShellMusic();
    SetState(kStateShell);
    mScreenManager = std::make_unique<ScreenManager>();
    mScreenManager->SwitchTo(ScreenManager::kMainMenu);
    return true;
}

bool GameApp::TickShell(float dt)
{
    if (mStartGameRequest != 0) {
        ShowCursor(FALSE);
        mStartGameRequest = 0;
        if (mDisplay != nullptr) {
            mDisplay->mShellRedraw = 0;
            mDisplay->mMissionReady = 0;
        }
        if (StartGame())
            return false;
        mScreenManager.reset();
        EndDemo();
        if (mScreenManager != nullptr)
            mScreenManager->SwitchTo(ScreenManager::kMainMenu);
        if (mInputHandler != nullptr)
            mInputHandler->mPendingAction = 4;
        if (UIManager* ui = GameUI())
            ui->ShowStandardMessage(true, UIManager::kTextMissionNotStarted, 0);
        return false;
    }
    if (mLoadJournalRequest != 0) {
        if (mJournal == nullptr)
            mJournal = std::make_unique<JournalManager>();
        const int32_t screen = mScreenManager != nullptr ? mScreenManager->GetCurrentScreen() : -1;
        mLoadJournalRequest = 0;
        if (!mJournal->LoadGame(mJournalFileName))
            RefuseSavedGame(screen);
        return false;
    }
    if (mBattle.mArbiter != nullptr)
        mBattle.mArbiter->Update(dt);
    if (mBattle.mNetworkNode != nullptr) {
        if (!(mBattle.mNetworkNode->IsValid() && mBattle.mNetworkNode->IsClosing())) {
            mBattle.mNetworkNode->Poll();
        } else {
            mBattle.mNetworkNode.reset();
            if (mScreenManager != nullptr && mScreenManager->GetCurrentScreen() == ScreenManager::kLoadScreen) {
                LeaveForLoadScreen();
                return false;
            }
        }
    }
    if (UIManager* ui = GameUI())
        if (ProcessContainer* root = ui->GetRootScreen())
            root->Tick(dt);
    return true;
}

bool GameApp::TickGame(float dt)
{
    if (mBattle.mRulesEngine != nullptr && mBattle.mRulesEngine->IsAllDecided()) {
        if (mEndOfGameCountdown == 0.0f) {
            mEndOfGameCountdown = kEndOfGameDelay;
            mFlags &= ~kFlagDebug64;
            const int32_t result = mBattle.mRulesEngine->GetForceOutcome(mBattle.mRulesEngine->mLocalForce);
            String text;
            if (result == 1 || result == 2) {
                if (UIManager* ui = GameUI())
                    text = result == 1 ? ui->mVictoryText : ui->mDefeatText;
                CdAudioPlayer* cd = mSoundManager != nullptr ? mSoundManager->GetCdPlayer() : nullptr;
                if (cd != nullptr) {
                    cd->Stop();
                    if (mSettings != nullptr && mSettings->mMusicOn != 0) {
                        cd->ClearPlayList();
                        cd->PlayTrack(mSoundManager->mTrackBase + 15, 1);
                    }
                }
                if (mSoundManager != nullptr && mSettings != nullptr && mLanguageManager != nullptr) {
                    String voice = mLanguageManager->GetLanguageName(mSettings->mLanguage);
                    const bool us = mBattle.mRulesEngine->GetLocalFaction() == 1;
                    voice += result == 1 ? (us ? "\\va_s1.wav" : "\\ca_s1.wav") : (us ? "\\va_f1.wav" : "\\ca_f1.wav");
                    mSoundManager->PlayAt(voice, float(mSettings->m2DSoundVolume), false);
                }
            }
            if (mDisplay != nullptr && mDisplay->GetTextList() != nullptr)
                mDisplay->GetTextList()->AddLine(text.Length() > 0 ? text.GetText() : "", 0, 0xFFFFFF);
        } else if (mEndOfGameCountdown > 0.0f) {
            mEndOfGameCountdown -= dt;
            if (mEndOfGameCountdown <= 0.0f) {
                if (mBattle.mArbiter != nullptr && mBattle.mArbiter->GetRouter() != nullptr)
                    mBattle.mArbiter->GetRouter()->SendMessage(Router::kTargetNone, MessageArg(),
                                                               GameSymbol::kEndBattle, MessageArg(), MessageArg());
                mEndOfGameCountdown = -1.0f;
                return false;
            }
        }
    }
    if (mBattle.mNetworkNode != nullptr) {
        if (!(mBattle.mNetworkNode->IsValid() && mBattle.mNetworkNode->IsClosing())) {
            mBattle.mNetworkNode->Poll();
        } else {
            mBattle.mNetworkNode.reset();
            EndMission();
            if (mScreenManager != nullptr)
                mScreenManager->SwitchTo(ScreenManager::kMultiplayerSetup);
        }
    }
    if (mState == kStateShell)
        return false;
    if (mJournal != nullptr) {
        if (mJournal->IsRecording() || mJournal->IsPlayingBack())
            Resume();
        mJournal->Update(dt);
    }
    if (mBattle.mObjectManager != nullptr)
        mBattle.mObjectManager->Update(dt);
    if (mBattle.mArbiter != nullptr)
        mBattle.mArbiter->Update(dt);
    if (mBattle.mNetworkNode != nullptr)
        mBattle.mNetworkNode->Flush();
    // The listener hears from the camera: its place and its turn, for distance and pan.
    if (mSoundManager != nullptr && mBattle.mObserver != nullptr) {
        mSoundManager->SetListenerPosition(mBattle.mObserver->GetPosition());
        mSoundManager->SetListenerOrientation(mBattle.mObserver->GetOrientation());
    }
    if (mControlPanel != nullptr)
        mControlPanel->Tick(dt);
    if (mViewMode == 0) {
        if (mBattle.mTerrain != nullptr) {
            if (mBattle.mObserver != nullptr)
                mBattle.mTerrain->SetView(mBattle.mObserver->GetPosition(), mBattle.mObserver->GetViewOrientation(),
                                          mMainCamera.get());
            mBattle.mTerrain->Animate(dt);
        }
    } else if (mStrategicView != nullptr) {
        mStrategicView->Update(dt, 0);
    }
    if (mInputHandler != nullptr)
        mInputHandler->Idle();
    return true;
}

bool GameApp::StartGame()
{
    if (mBattle.mArbiter == nullptr || mBattle.mRulesEngine == nullptr)
        return false;
    Router* router = mBattle.mArbiter->GetRouter();
    if (router == nullptr)
        return false;
    if (!mBattle.mArbiter->SendMissionStart())
        return false;
    const MessageArg none;
    router->SendMessage(Router::kTargetNone, none, GameSymbol::kStartBattle, none, none);
    mPauseCount = 0;
    return true;
}

void GameApp::Pause()
{
    mPaused = 1;
    if (mBattle.mClock != nullptr)
        mBattle.mClock->SetPaused(true);
    if (mBattle.mObserver != nullptr) {
        mBattle.mObserver->StopForward();
        mBattle.mObserver->StopTurn();
        mBattle.mObserver->StopPitch();
    }
}

void GameApp::Resume()
{
    mPauseCount = 0;
    mPaused = 0;
    if (mBattle.mClock != nullptr)
        mBattle.mClock->SetPaused(false);
}

void GameApp::SetViewMode(int32_t mode)
{
    if (mode == mViewMode || (mode != 0 && mode != 1))
        return;
    if (mInputHandler != nullptr)
        mInputHandler->SetCommandMode(0, false);
    if (mControlPanel != nullptr)
        mControlPanel->SwapToggleCaption();
    CameraCallback camera = mode == 0 ? DrawGameView : DrawStrategicView;
    gRenderer.SetCameraCallback(camera);
    if (mMainCamera != nullptr)
        mMainCamera->mCallback = camera;
    mViewMode = mode;
    if (mControlPanel != nullptr)
        mControlPanel->UpdateActionButtons();
}

namespace {

// What a frame of the battle would otherwise look for on disk at its first use, found (and
// loaded) with the mission's terrain, whose season picks some of it: the tread marks, the ground
// vehicles' tracks and rings, and the viewpoint's marks.
void FindBattleLooks(int32_t season)
{
    gRenderer.GetMaterial(TreadMark::SeasonTexture(season), true);
    GroundVehicleLooks::Find(season);
    gRenderer.GetMaterial(BattleMarkers::kSelectionImage, true);
    gRenderer.GetMaterial(BattleMarkers::kTargetImage, true);
}

} // namespace

bool GameApp::LoadMission(const char* worldFileName)
{
    return LoadMissionObjects(worldFileName) && LoadMissionTerrain(worldFileName);
}

bool GameApp::LoadMissionObjects(const char* worldFileName)
{
    if (mBattle.mObjectManager != nullptr)
        return true;
    mBattle.mObjectManager = std::make_unique<ObjectManager>();
    if (!KAZFile::Read(mBattle, worldFileName, 1, 1)) {
        // Half a world is no loaded mission: the next load must read the file again, not find a
        // manager and take the mission as loaded (a client whose briefing load failed goes on to
        // the host's load messages without unloading).
        mBattle.mObjectManager.reset();
        return false;
    }
    if (mBattle.mRulesEngine != nullptr)
        mBattle.mRulesEngine->ClearObjectives();
    if (mBattle.mArbiter != nullptr) {
        mBattle.mArbiter->InitializeForces();
        mBattle.mArbiter->GetScriptEngine().BindObjectPrograms();
        mBattle.mArbiter->FireScriptEvent10();
    }
    return true;
}

bool GameApp::LoadMissionTerrain(const char* worldFileName)
{
    if (mBattle.mTerrain != nullptr)
        return true;
    if (!KAZFile::ReadTerrainOnly(mBattle, worldFileName, mMainCamera.get()) || mBattle.mTerrain == nullptr)
        return false;
    mBattle.mTerrain->SetProjection(60.0f, 1.0f, 1.0f, 1000.0f);
    mBattle.mTerrain->SetFog(475.0f, 525.0f);
    mBattle.mTerrain->GetLandContainment().ClearRecords();
    mBattle.mTerrain->GetAirContainment().ClearRecords();
    // The map's relief is sampled from the terrain: only now is it the application's (the
    // engine's own ready call comes while the reader still holds it).
    if (mStrategicView != nullptr)
        mStrategicView->SetUpGrid();
    if (mBattle.mArbiter == nullptr || mBattle.mArbiter->CreateObserver() == nullptr)
        return false;
    const Vector3& position = mBattle.mObserver->GetPosition();
    if (mMainCamera != nullptr)
        mMainCamera->SetPosition(position.x, position.y, position.z);
    if (mSoundManager != nullptr)
        mSoundManager->SetListenerPosition(position);
    if (mSoundManager != nullptr && mBattle.mClock != nullptr && mBattle.mTerrain != nullptr)
        mSoundManager->SelectEnvironmentSounds(mBattle.mTerrain->GetEnvironmentSounds());
    FindBattleLooks(mBattle.mTerrain->GetSeason());
    return true;
}

void GameApp::UnloadMission()
{
    // The map view forgets the mission's marks, text points and picture.
    if (mStrategicView != nullptr)
        mStrategicView->Reset();
    mBattle.mObserver = nullptr;
    mBattle.mObjectManager.reset();
    mBattle.mTerrain.reset();
}

void GameApp::EnterBattle()
{
    if (UIManager* ui = GameUI())
        ui->EnterGameInterface();
    LayoutGameView();
    mEndOfGameCountdown = 0.0f;
    mScreenManager.reset();
    SetState(kStateGame);
    SetViewMode(0);
    ResetDisplayCursor();
    if (mBattle.mArbiter != nullptr)
        mBattle.mArbiter->FireScriptEvent0();
    if (mControlPanel != nullptr)
        mControlPanel->SelectFirstPlatoon();
    if (mBattle.mArbiter != nullptr)
        mBattle.mArbiter->RecordForceStructure();
    if (mBattle.mRulesEngine != nullptr) {
        mBattle.mRulesEngine->mVictoryCheckDisabled = 0;
        mBattle.mRulesEngine->mBattleStarted = 1;
    }
    mFlags |= kFlagDebug64 | kFlagDebug32;
    mFlags &= ~kFlagDebug16;
    if (mBattle.mArbiter != nullptr)
        mBattle.mArbiter->mFireEnabled = 1;
    if (mSoundManager != nullptr) {
        if (mBattle.mClock != nullptr && mBattle.mTerrain != nullptr)
            mSoundManager->SelectEnvironmentSounds(mBattle.mTerrain->GetEnvironmentSounds());
        if (CdAudioPlayer* cd = mSoundManager->GetCdPlayer())
            cd->Stop();
    }
    if (mBattle.mClock != nullptr) {
        Pause();
        mBattle.mClock->Update();
        mBattle.mClock->SetGameTime(0.0f);
        Resume();
        mMissionStartTime = mBattle.mClock->GetGameTime();
    }
}

bool GameApp::ReturnToShell(bool missionEnd)
{
    if (mScreenManager != nullptr)
        return false;
    SetViewMode(0);
    ClearTextList();
    ResetDisplay(false);
    const bool won = mBattle.mRulesEngine != nullptr &&
                     mBattle.mRulesEngine->GetForceOutcome(mBattle.mRulesEngine->mLocalForce) == 1;
    const uint32_t started = timeGetTime();
    StartBlitTimer(won ? "demoend.BMP" : "demoend2.BMP");
    if (missionEnd && mBattle.mNetworkNode != nullptr)
        mBattle.mNetworkNode->Flush();
    if (CdAudioPlayer* cd = mSoundManager != nullptr ? mSoundManager->GetCdPlayer() : nullptr)
        cd->Stop();
    // Both reports show each force's losses: the live counts are taken before the mission goes.
    if (mBattle.mArbiter != nullptr)
        mBattle.mArbiter->RecordForceStatus();
    UnloadMission();
    mModelKitManager.reset();
    if (mSoundManager != nullptr)
        mSoundManager->PurgeSounds();
    LoadShellDescription();
    mScreenManager = std::make_unique<ScreenManager>();
    if (!mScreenManager->IsInitialized()) {
        mScreenManager.reset();
        StopBlitTimer();
        return false;
    }
    mModelKitManager = std::make_unique<ModelKitManager>();
    mControlPanel = nullptr;
    mScreenManager->SwitchTo(missionEnd ? ScreenManager::kMPAAR : ScreenManager::kAAR);
    SetState(kStateShell);
    ResetDisplayCursor();
    mJournal.reset();
    ShowCursor(TRUE);
    if (mBattle.mRulesEngine != nullptr)
        mBattle.mRulesEngine->mBattleStarted = 0;
    mFlags |= kFlagDebug64;
    if (!missionEnd) {
        // The end picture stays up for a while; a driven clock is moved on instead of waited for.
        for (uint32_t elapsed = timeGetTime() - started; elapsed < kDemoEndMinimumMs;
             elapsed = timeGetTime() - started) {
            if (platform::IsManualClock()) {
                platform::AdvanceClock(kDemoEndMinimumMs - elapsed);
                platform::WaitForTimers();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    StopBlitTimer();
    DropWaitingPresses();
    return true;
}

namespace {

// The mouse button of a button message: 0 left, 1 right, 2 middle; -1 for any other message.
int ButtonOf(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: return 1;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: return 2;
    default: return -1;
    }
}

bool IsButtonUp(UINT message)
{
    return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
}

bool IsKeyDown(UINT message)
{
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

bool IsKeyUp(UINT message)
{
    return message == WM_KEYUP || message == WM_SYSKEYUP;
}

// The last of the keyboard's messages (characters, dead keys and their system forms included).
constexpr UINT kLastKeyMessage = 264;

} // namespace

void GameApp::DropWaitingPresses()
{
    // The main loop emptied the queue before this tick, and the tick held the end picture on the
    // screen: every press waiting now was made at that picture, not at the screen that follows.
    mDroppedButtons = 0;
    mDroppedKeys.reset();
    // A key pressed before the hold keeps its release: the interface counts Shift, Ctrl and Alt as
    // held until it sees them go.
    std::vector<MSG> earlierKeys;
    MSG message;
    for (const auto& [first, last] : {std::pair<UINT, UINT>{WM_KEYDOWN, kLastKeyMessage},
                                      std::pair<UINT, UINT>{WM_LBUTTONDOWN, WM_MBUTTONDBLCLK}}) {
        // Looked at before it is taken: a peek that takes nothing counts as the end of a frame.
        bool quit = false;
        while (!quit && PeekMessageA(&message, nullptr, first, last, PM_NOREMOVE)) {
            // A quit comes with any filter: it stays for the main loop, which then ends.
            quit = message.message == WM_QUIT;
            if (quit)
                break;
            PeekMessageA(&message, nullptr, first, last, PM_REMOVE);
            if (const int button = ButtonOf(message.message); button >= 0) {
                const uint8_t bit = uint8_t(1u << button);
                mDroppedButtons =
                    IsButtonUp(message.message) ? uint8_t(mDroppedButtons & ~bit) : uint8_t(mDroppedButtons | bit);
            } else if (IsKeyDown(message.message)) {
                mDroppedKeys.set(size_t(message.wParam & 0xFF));
            } else if (IsKeyUp(message.message)) {
                if (!mDroppedKeys.test(size_t(message.wParam & 0xFF)))
                    earlierKeys.push_back(message);
                mDroppedKeys.reset(size_t(message.wParam & 0xFF));
            }
        }
        if (quit)
            break;
    }
    for (const MSG& release : earlierKeys)
        PostMessageA(release.hwnd, release.message, release.wParam, release.lParam);
}

bool GameApp::DropsRelease(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (const int button = ButtonOf(message); button >= 0) {
        const uint8_t bit = uint8_t(1u << button);
        if ((mDroppedButtons & bit) == 0)
            return false;
        // Its release ends the dropped press; a new press is the player's own.
        mDroppedButtons = uint8_t(mDroppedButtons & ~bit);
        return IsButtonUp(message);
    }
    if (!IsKeyDown(message) && !IsKeyUp(message))
        return false;
    const size_t key = size_t(wParam & 0xFF);
    if (!mDroppedKeys.test(key))
        return false;
    // A held key repeats its press (bit 30: it was down before) until its release.
    const bool repeat = IsKeyDown(message) && (uintptr_t(lParam) & (uintptr_t(1) << 30)) != 0;
    if (repeat)
        return true;
    mDroppedKeys.reset(key);
    return IsKeyUp(message);
}

bool GameApp::EndDemo()
{
    return ReturnToShell(false);
}

bool GameApp::EndMission()
{
    return ReturnToShell(true);
}

void GameApp::BackToShellScreen(int32_t screen)
{
    UnloadMission();
    mModelKitManager.reset();
    ClearTextList();
    ResetDisplay(false);
    SetState(kStateShell);
    LoadShellDescription();
    if (mScreenManager == nullptr)
        mScreenManager = std::make_unique<ScreenManager>();
    mModelKitManager = std::make_unique<ModelKitManager>();
    mControlPanel = nullptr;
    mJournal.reset();
    mScreenManager->SwitchTo(screen);
    RenderFrame();
}

bool GameApp::LeaveForLoadScreen()
{
    if (mState != kStateShell)
        return false;
    const bool aloneOrServer = mBattle.mRulesEngine == nullptr ||
                               mBattle.mRulesEngine->mGameType != RulesEngine::kMultiplayer ||
                               mBattle.mRulesEngine->mIsServer;
    // A mission that did not load is said as such: on this machine, or (a client) with the reason
    // its load stopped. Otherwise the game ended, or the host went.
    const bool loadFailed = mBattle.mRulesEngine != nullptr && mBattle.mRulesEngine->mLoadFailed != 0;
    const String reason = mLoadStopReason;
    mLoadStopReason = "";
    BackToShellScreen(ScreenManager::kMultiplayerSetup);
    if (mInputHandler != nullptr)
        mInputHandler->mPendingAction = 5;
    if (UIManager* ui = GameUI()) {
        if (aloneOrServer)
            ui->ShowStandardMessage(true, loadFailed ? UIManager::kTextMissionNotStarted : 5, 1);
        else if (loadFailed && reason.Length() > 0)
            ui->ShowMessage(true, reason.GetText(), 1);
        else
            ui->ShowMessage(true, GetNetworkText(1).GetText(), 1);
    }
    ResetDisplayCursor();
    ShowCursor(TRUE);
    return true;
}

void GameApp::LoadGameInterface()
{
    RenderFrame();
    RenderFrame();
    if (mDisplay != nullptr)
        mDisplay->ResetUI();
    const bool china = mBattle.mRulesEngine != nullptr && mBattle.mRulesEngine->GetLocalFaction() == 2;
    if (UIManager* ui = GameUI(); ui != nullptr && mResourceList != nullptr)
        ui->LoadScreenDescription(mResourceList->GetPath(china ? 1 : 2));
    if (mScreenManager != nullptr) {
        mScreenManager->ResetLoadScreen();
        mScreenManager->SwitchTo(ScreenManager::kLoadScreen);
    }
    RenderFrame();
}

void GameApp::LoadEffectTextures()
{
    // The mission runs, from its load screen on, at the size the settings chose. One loaded already
    // (for its briefing, whose placements live in its objects) holds the renderer's materials and
    // the kits: the renderer only changes its mode, which keeps them, and the kits stay.
    const bool missionHeld = mBattle.mObjectManager != nullptr;
    if (missionHeld) {
        ChangeDisplaySize();
    } else {
        mModelKitManager.reset();
        ResetDisplay(true);
    }
    SetState(kStateShell);
    if (mScreenManager == nullptr) {
        LoadShellDescription();
        mScreenManager = std::make_unique<ScreenManager>();
    }
    if (UIManager* ui = GameUI(); ui != nullptr && mResourceList != nullptr)
        ui->LoadScreenDescription(mResourceList->GetPath(3));
    mScreenManager->SwitchTo(ScreenManager::kLoadScreen);
    RenderFrame();
    if (mJournal == nullptr)
        mJournal = std::make_unique<JournalManager>();
    if (!missionHeld || mModelKitManager == nullptr)
        mModelKitManager = std::make_unique<ModelKitManager>();
    for (const char* name :
         {"explosion.tga", "scorchmark.tga", "light_star.tga", "light_star_rot.tga", "smoke1-group.tga",
          "explodeflash1.tga", "scorchmark.tga", "scorchmark2.tga", "scorchmark3.tga", "scorchmark4.tga",
          "scorchmark5.tga", "explodering1.tga", "mgflash1.tga", "mgflash2.tga", "mgflash3.tga", "mgimpactgroup1.tga",
          "fire1.tga", "tankmuzzleflash-group1.tga"})
        gRenderer.GetMaterial(name, true);
    Gibs::LoadDebrisModels();
}

void GameApp::LayoutGameView()
{
    if (mDisplay == nullptr)
        return;
    const int border = mControlPanel != nullptr ? mControlPanel->GetRightBorderWidth() : 0;
    const int bottom = mControlPanel != nullptr ? mControlPanel->GetBottomPanelHeight() : 0;
    const int availableWidth = std::max(0, mDisplay->GetWidth() - border);
    const int availableHeight = std::max(0, mDisplay->GetHeight() - bottom);
    const float scale = mSettings != nullptr ? mSettings->GetViewScale() : 1.0f;
    const int width = int(std::lround(float(availableWidth) * scale));
    const int height = int(std::lround(float(availableHeight) * scale));
    // Centred in the area beside and above the panels.
    const int marginX = (availableWidth - width) / 2;
    const int marginY = (availableHeight - height) / 2;
    const int viewWidth = availableWidth - 2 * marginX;
    const int viewHeight = availableHeight - 2 * marginY;
    // Never past the render target.
    const int fitWidth = std::min(viewWidth, gRenderer.mRenderWidth - marginX);
    const int fitHeight = std::min(viewHeight, gRenderer.mRenderHeight - marginY);
    if (Viewport* view = gRenderer.GetCurrentViewport();
        view != nullptr && fitWidth > 0 && fitHeight > 0 && view->SetRect(marginX, marginY, fitWidth, fitHeight)) {
        ClampViewportRect(view);
        view->Update();
    }
    if (height > 0) {
        gRenderer.SetAspectRatio(float(width) / float(height));
        if (mMainCamera != nullptr)
            mMainCamera->mAspectRatio = float(width) / float(height);
    }
    // The dial sits 10 pixels inside the view's bottom-right corner.
    if (HeadingDial* dial = mDisplay->GetHeadingDial()) {
        dial->mCentreX = float(marginX + viewWidth) - dial->mWidth / 2.0f - 10.0f;
        dial->mCentreY = float(marginY + viewHeight) - dial->mHeight / 2.0f - 10.0f;
    }
    // The frame-rate line keeps to the view's top-left corner.
    gRenderer.mFpsX = marginX + 4;
    gRenderer.mFpsY = marginY + 4;
}

bool GameApp::ResetDisplay(bool inGame)
{
    // The timer blits into the buffers that the reset replaces.
    StopBlitTimer();
    return mDisplay != nullptr && mDisplay->Reset(inGame);
}

bool GameApp::StartBlitTimer(const char* bitmapName)
{
    StopBlitTimer();
    mBlitTimer = std::make_unique<BlitTimer>();
    return mBlitTimer->Start(kDemoEndBlitPeriodMs, gRenderer.GetSurface(bitmapName, 0));
}

void GameApp::StopBlitTimer()
{
    if (mBlitTimer != nullptr)
        mBlitTimer->Stop();
}

bool GameApp::IsBlitTimerRunning() const
{
    return mBlitTimer != nullptr && mBlitTimer->IsRunning();
}

void GameApp::PlayShellMusic()
{
    if (mSoundManager == nullptr)
        return;
    CdAudioPlayer* cd = mSoundManager->GetCdPlayer();
    if (cd == nullptr)
        return;
    cd->ClearPlayList();
    cd->AddToPlayList(2);
    cd->AddToPlayList(5);
    cd->PlayTrack(mSoundManager->mTrackBase + 2, 3);
}

void GameApp::RefuseSavedGame(int32_t screen)
{
    // The saved game is checked whole before anything is unloaded; what stops later is the
    // mission's own files (a world file changed since the save), with the load screen up by then.
    if (mState == kStateShell && screen >= 0 &&
        (mScreenManager == nullptr || mScreenManager->GetCurrentScreen() != screen))
        BackToShellScreen(screen);
    // The pop-up's answer goes to the screen: it is no answer to the question that asked for the load.
    if (mInputHandler != nullptr)
        mInputHandler->mPendingAction = 0;
    if (UIManager* ui = GameUI())
        ui->ShowStandardMessage(true, kTextSavedGameNotRead, UIManager::kModeSingleOk);
}
