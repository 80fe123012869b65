// The one application object: owns the subsystems, runs the states, the tick and the mission flow.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

#include "battle/Battle.h"
#include "core/FileName.h"
#include "core/String.h"
#include "net/NetAddress.h"
#include "platform/Window.h"
#include "world/GameServices.h"

class Arbiter;
class BlitTimer;
class Camera;
class Clock;
class ControlPanel;
class Cursor;
class Display;
class Force;
class FontManager;
class GameSettings;
class InputHandler;
class JournalManager;
class LaggedFibonacciRandom;
class LanguageManager;
class LoadProgress;
class ModelKitManager;
class MoviePlayer;
class NetworkNode;
class ObjectManager;
class Observer;
class PathManager;
class ResourceFileList;
class Router;
class RulesEngine;
class ScreenManager;
class StrategicView;
class TerrainEngine;
class TollamerSoundManager;
class UIManager;
struct Vector3;

// The value truncated toward zero (0 below magnitude 1), from the float's bits; magnitudes
// must stay below 2^24.
int FloatBitsToInt(float value);

class GameApp {
public:
    static constexpr uint32_t kFlagFullScreen = 2;
    static constexpr uint32_t kFlagSoftware = 4;
    static constexpr uint32_t kFlagInterface = 8;
    static constexpr uint32_t kFlagDebug16 = kGameFlagDebug16;
    static constexpr uint32_t kFlagDebug32 = kGameFlagDebug32;
    static constexpr uint32_t kFlagDebug64 = kGameFlagDebug64;

    static constexpr int32_t kStateEndMovie = 0;
    static constexpr int32_t kStateIntro = 1;
    static constexpr int32_t kStateMovie = 2;
    static constexpr int32_t kStateShell = 3;
    static constexpr int32_t kStateGame = kGameStateBattle;
    static constexpr int32_t kStateQuit = 5;

    static constexpr int32_t kStartMenus = 0;
    static constexpr int32_t kStartDirectGame = 1;
    static constexpr int32_t kStartClient = 2;
    static constexpr int32_t kStartServer = 3;

    static constexpr int kNetworkTextCount = 10;
    static constexpr int kNetworkTextsRead = 9;
    static constexpr int kErrorTextCount = 4;
    static constexpr int kMiscTextCount = 14;
    static constexpr uint32_t kIntroMovieSize = 30290504;
    static constexpr float kEndOfGameDelay = 4.5f;
    static constexpr uint32_t kDemoEndMinimumMs = 8000;
    static constexpr uint32_t kDemoEndBlitPeriodMs = 200;
    // The working folder, named relatively, for when its full name cannot be read.
    static constexpr const char* kFallbackBaseFolder = ".";

    GameApp();
    GameApp(GameApp&&) noexcept;
    GameApp& operator=(GameApp&&) noexcept;
    virtual ~GameApp();

    // Start-up and shutdown.
    bool Init(HINSTANCE instance, char* commandLine, int showCommand);
    bool ParseCommandLine(char* commandLine);
    bool CreateSubsystems(HINSTANCE instance, int showCommand);
    void SetDataFolders();
    // The working folder holds what the start words ask for: the shell's screens for the menus, or
    // the world file of a battle started at once; a network game brings its own.
    bool HasWhatTheStartNeeds() const;
    // Says on standard error (and in the log) that the folder is not the game's data folder, and
    // where the demo set is written.
    static void ReportNoDataFolder(const String& folder);
    bool LoadNetworkDisconnectTexts();
    bool LoadErrorTexts();
    bool LoadMiscTexts();
    void LoadTextTables();
    // The force colours and the no-player colour, the same at every start.
    void FillForceColours();
    bool Shutdown();

    int GetScreenWidth() const;
    int GetScreenHeight() const;

    // Window messages after the renderer and the window procedure have had them.
    bool HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnActivate(HWND window, bool active);

    // States, tick and mission flow.
    void SetState(int32_t state);
    int32_t GetState() const { return mState; }
    void Tick();
    bool TickMovie(float dt);
    bool TickShell(float dt);
    bool TickGame(float dt);
    bool StartGame();
    void Pause();
    void Resume();
    void SetViewMode(int32_t mode);
    bool LoadMission(const char* worldFileName);
    bool LoadMissionObjects(const char* worldFileName);
    bool LoadMissionTerrain(const char* worldFileName);
    void UnloadMission();
    void EnterBattle();
    bool EndDemo();
    bool EndMission();
    bool LeaveForLoadScreen();
    // A saved game that did not load: the shell screen it was asked from (shown again when the
    // load got as far as its load screen) with the could-not-load message.
    void RefuseSavedGame(int32_t screen);
    // The shell on one of its screens after a mission load that did not finish.
    void BackToShellScreen(int32_t screen);
    void LoadGameInterface();
    void LoadEffectTextures();
    void LayoutGameView();
    void SetUISoundVolume(float volume);

    // Called when the renderer has a device of the given size, with the main camera made for it.
    void OnDeviceCreated(Camera* camera, int width, int height);
    // The renderer is about to delete its cameras with the device.
    void OnDeviceDestroyed() { mMainCamera.reset(); }
    // Rebuilds the display; the bitmap timer is stopped first, since it blits into the buffers.
    bool ResetDisplay(bool inGame);
    bool StartBlitTimer(const char* bitmapName);
    void StopBlitTimer();
    bool IsBlitTimerRunning() const;
    const BlitTimer* GetBlitTimer() const { return mBlitTimer.get(); }
    // Shell music: clear the CD play list, tracks 2 and 5, play the track base + 2.
    void PlayShellMusic();
    // The text of a table line, empty outside the table.
    const String& GetErrorText(int index) const;
    // What a failed start says to the player: the cause, when the part that failed knew it (a text
    // face that cannot be read), else error text 0.
    const String& GetStartFailureText() const;
    void SetStartFailure(const String& text) { mStartFailure = text; }
    const String& GetMiscText(int index) const;
    const String& GetNetworkText(int index) const;
    // What the player is told of a mission that could not be loaded; empty without the text table.
    const String& GetMissionNotStartedText() const;
    // The text shown while a loading step runs: symbols 121, 122, 123, 120, 12, 13, 14, 16.
    const String& GetLoadingText(int32_t symbol) const;
    HWND GetMainWindow() const;

    // Fields read and written by the other subsystems.
    uint32_t mFlags = 0;
    // Scales every body's acceleration cap (a console setting).
    float mAccelerationScale = 1.0f;
    // Scales every vehicle's speed limit: the steering speed, a platoon's pace and an aircraft's
    // cruise (the console's ScaleSpeed).
    float mSpeedScale = 1.0f;
    std::unique_ptr<Display> mDisplay;
    std::unique_ptr<TollamerSoundManager> mSoundManager;
    // A link only: the renderer's camera list owns the main camera ("Terrain").
    struct CameraLink {
        void operator()(Camera*) const {}
    };
    std::unique_ptr<Camera, CameraLink> mMainCamera;
    // The battle the application runs: its objects, rules, arbiter, terrain, clock, random numbers,
    // network node and viewpoint.
    Battle mBattle;
    std::unique_ptr<InputHandler> mInputHandler;
    std::unique_ptr<JournalManager> mJournal;
    ControlPanel* mControlPanel = nullptr; // not owned
    std::unique_ptr<ModelKitManager> mModelKitManager;
    std::unique_ptr<MoviePlayer> mMoviePlayer;
    std::unique_ptr<ScreenManager> mScreenManager;
    std::unique_ptr<GameSettings> mSettings;
    std::unique_ptr<PathManager> mPathManager;
    std::unique_ptr<LanguageManager> mLanguageManager;
    std::unique_ptr<FontManager> mFontManager;
    std::unique_ptr<ResourceFileList> mResourceList;
    std::unique_ptr<StrategicView> mStrategicView;
    int32_t mStartMode = kStartMenus;
    NetAddress mServerAddress;
    std::unique_ptr<LoadProgress> mLoadProgress;
    std::array<String, kNetworkTextCount> mNetworkDisconnectTexts;
    std::array<String, kErrorTextCount> mErrorTexts;
    String mStartFailure;
    std::array<String, kMiscTextCount> mMiscTexts;
    std::array<String, 8> mLoadingTexts;
    uint8_t mInitialized = 0;
    uint8_t mPaused = 0;
    uint8_t mMinimized = 0;
    // Set on deactivation, cleared on reactivation.
    uint8_t mDeactivated = 0;
    uint8_t mStartGameRequest = 0;
    uint8_t mLoadJournalRequest = 0;
    // Set while a mission loads.
    uint8_t mLoading = 0;
    // Why a network game's mission load stopped (a line of the misc texts), said when the player
    // is taken back from the loading screen; empty otherwise.
    String mLoadStopReason;
    int32_t mState = kStateShell;
    String mWorldFileName;
    FileName mJournalFileName;
    int32_t mViewMode = 0;
    int32_t mPauseCount = 0;
    float mEndOfGameCountdown = 0.0f;
    // Seconds of game time since the battle began (after-action reports).
    float mMissionStartTime = 0.0f;
    // Five colour sets of five forces (force + 5 x set; force 0 of the last set is a player who
    // plays no force), and the colour of no player; in the toolkit's order, red in the low byte.
    static constexpr int kForceColourSets = 5;
    static constexpr int kForceColourColumns = 5;
    std::array<uint32_t, kForceColourSets * kForceColourColumns> mForceColours{};
    uint32_t mNoPlayerColour = 0;

private:
    bool LoadTextTable(const char* fileName, String* texts, int limit);
    void SetCallbacks(int32_t state);
    void SetCurrentInputHandler(std::unique_ptr<InputHandler> handler);
    bool ReturnToShell(bool missionEnd);
    // Drops the mouse and key presses waiting in the queue; a button or key whose press went and
    // that is still held keeps its release for DropsRelease. A key's release whose press came
    // before is kept.
    void DropWaitingPresses();
    // True for the release (or key repeat) of a press DropWaitingPresses took: it goes the same way.
    bool DropsRelease(UINT message, WPARAM wParam, LPARAM lParam);

    uint8_t mWinsockStarted = 0;
    // Mouse buttons (bit 0 left, 1 right, 2 middle) and keys whose presses were dropped and whose
    // releases are yet to come.
    uint8_t mDroppedButtons = 0;
    std::bitset<256> mDroppedKeys;
    std::unique_ptr<BlitTimer> mBlitTimer;
};

// The application object of the process.
extern GameApp gGameApp;

// The display's cursor and interface manager; null before the display is made.
Cursor* GameCursor();
UIManager* GameUI();
