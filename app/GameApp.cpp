// Start-up, shutdown, text tables, window input and the screen size.
#include "app/GameApp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/Clock.h"
#include "app/CommandLine.h"
#include "app/Display.h"
#include "core/GameSettings.h"
#include "app/GameInputHandler.h"
#include "core/LanguageManager.h"
#include "app/MoviePlayer.h"
#include "core/PathManager.h"
#include "app/WinMain.h"
#include "common/renderer/Camera.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/ModelKitManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/DebugLog.h"
#include "core/FastSqrt.h"
#include "core/Random.h"
#include "core/ResourceFileList.h"
#include "multiplayer/NetworkNode.h"
#include "net/NetHost.h"
#include "objects/ObjectManager.h"
#include "platform/EscapedText.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "screens/BlitTimer.h"
#include "screens/ControlPanel.h"
#include "screens/InterfaceLink.h"
#include "screens/LoadProgress.h"
#include "screens/ScreenManager.h"
#include "screens/StrategicView.h"
#include "screens/UIManager.h"
#include "session/Arbiter.h"
#include "session/JournalManager.h"
#include "session/MissionFlow.h"
#include "session/RulesEngine.h"
#include "sound/TollamerSoundManager.h"
#include "effects/Observer.h"
#include "world/TerrainEngine.h"

// Constructed before main begins and destroyed after it ends. Its parts are made later, by Init,
// so code that runs earlier finds null pointers in it.
GameApp gGameApp;

namespace {

// Looks the list up at each call, so that kAppServices can hold this function from the start and
// still follow a display that is created or released later.
MessageList* DisplayReportLines()
{
    return gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetTextList() : nullptr;
}

// The application's side of a mission's flow, asked for by the simulation.
class AppMissionFlow final : public MissionFlow {
public:
    // The class has no data of its own; it passes calls on to gGameApp. The constexpr constructor
    // lets gMissionFlow be constinit, so it is ready before any dynamic initialisation uses it.
    constexpr AppMissionFlow() = default;
    bool LoadMission(const char* worldFileName) override { return gGameApp.LoadMission(worldFileName); }
    bool LoadMissionObjects(const char* worldFileName) override { return gGameApp.LoadMissionObjects(worldFileName); }
    bool LoadMissionTerrain(const char* worldFileName) override { return gGameApp.LoadMissionTerrain(worldFileName); }
    void UnloadMission() override { gGameApp.UnloadMission(); }
    void LoadGameInterface() override { gGameApp.LoadGameInterface(); }
    void LoadEffectTextures() override { gGameApp.LoadEffectTextures(); }
    void EnterBattle() override { gGameApp.EnterBattle(); }
    void EndMission() override { gGameApp.EndMission(); }
    void EndDemo() override { gGameApp.EndDemo(); }
    void SetLoading(bool loading) override { gGameApp.mLoading = loading ? 1 : 0; }
    // Ties the simulation's count of these lines to the application's: changing one alone stops
    // the build instead of letting the index ranges drift apart.
    static_assert(kMiscTexts == GameApp::kMiscTextCount);
    const String& MiscText(int line) const override { return gGameApp.GetMiscText(line); }
    void KeepLoadStopReason(const String& text) override { gGameApp.mLoadStopReason = text; }
    void SetPendingInputAction(int32_t action) override
    {
        // The action is left in the handler for later, while ExecuteInputCommand below acts at
        // once. Both requests are dropped without notice while there is no input handler.
        if (gGameApp.mInputHandler != nullptr)
            gGameApp.mInputHandler->mPendingAction = action;
    }
    void ExecuteInputCommand(int32_t command) override
    {
        if (InputHandler* handler = gGameApp.mInputHandler.get())
            handler->ExecuteCommand(command);
    }
};

constinit AppMissionFlow gMissionFlow;

} // namespace

// The entries are addresses of gGameApp's members, not their present contents. A member that is
// still null at start, such as mSettings, therefore becomes visible through this table as soon as
// it is filled, and null again after Shutdown. Addresses of a static object are constants, which
// is what allows constinit.
constinit const GameServices kAppServices = {
    .battle = &gGameApp.mBattle,
    .settings = &gGameApp.mSettings,
    .paths = &gGameApp.mPathManager,
    .languages = &gGameApp.mLanguageManager,
    .modelKits = &gGameApp.mModelKitManager,
    .sounds = &gGameApp.mSoundManager,
    .accelerationScale = &gGameApp.mAccelerationScale,
    .speedScale = &gGameApp.mSpeedScale,
    .state = &gGameApp.mState,
    .viewMode = &gGameApp.mViewMode,
    .flags = &gGameApp.mFlags,
    .deactivated = &gGameApp.mDeactivated,
    .reportLines = DisplayReportLines,
    .missionFlow = &gMissionFlow,
};

// The simulation reaches the game's parts from the start, before the application is made.
[[maybe_unused]] const bool kAppServicesInstalled = (gGameServices = kAppServices, true);

Cursor* GameCursor()
{
    // Null before the display is made and after Shutdown has released it, so callers have to test
    // the result; the same holds for GameUI.
    return gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetCursor() : nullptr;
}

UIManager* GameUI()
{
    return gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetUIManager() : nullptr;
}

namespace {

// The text getters return references, so an index out of range needs a string that outlives the
// call; this one serves for all of them.
const String kEmptyText;

// The environmental sounds follow the one application's state, settings and terrain.
SoundGameState ReadSoundGameState()
{
    // A fresh snapshot is built at each call. Without settings the volume keeps the default of
    // SoundGameState. The constructor hands this function to the sound side, so it can be asked
    // before any subsystem exists.
    SoundGameState state;
    if (gGameApp.mSettings != nullptr)
        state.soundVolume = float(gGameApp.mSettings->m2DSoundVolume);
    state.inBattle = gGameApp.GetState() == GameApp::kStateGame;
    state.paused = gGameApp.mPaused != 0;
    state.terrainLoaded = gGameApp.mBattle.mTerrain != nullptr;
    return state;
}

} // namespace

int FloatBitsToInt(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = int((bits >> 23) & 0xFF) - 127;
    // The magnitude is below 1, which includes 0 itself and the denormals.
    if (exponent < 0)
        return 0;
    // From 2^24 (16,777,216) upwards, and for infinities and NaN, the shift count below would be
    // negative, which C++ leaves undefined.
    if (exponent > 23)
        return 0; // outside the range callers keep to
    const uint32_t mantissa = (bits & 0x7FFFFF) | 0x800000;
    const int magnitude = int(mantissa >> (23 - exponent));
    return (bits & 0x80000000u) != 0 ? -magnitude : magnitude;
}

GameApp::GameApp()
{
    FillForceColours();
    // What the destructor may still reach at process exit must outlive this object.
    DebugLog::Get();
    // C++ destroys static objects in the reverse order of their completed construction. Whatever
    // static object these calls create is finished before this constructor is, and so is destroyed
    // after gGameApp.
    Renderer::Get();
    platform::GetMainWindow();
    SetSoundGameStateSource(&ReadSoundGameState);
    SetInterfaceObserver(&InterfaceLink::Get());
    // These are defaults only: the command line may change them in Init, and CreateSubsystems adds
    // kFlagSoftware when the settings ask for it.
    mFlags &= ~uint32_t(1 | kFlagSoftware | kFlagDebug16);
    mFlags |= kFlagFullScreen | kFlagInterface | kFlagDebug32 | kFlagDebug64;
}

GameApp::GameApp(GameApp&&) noexcept = default;
GameApp& GameApp::operator=(GameApp&&) noexcept = default;

GameApp::~GameApp()
{
    // Shutdown may already have run by now. A second run does no harm: the owning pointers are
    // null and the Winsock flag is cleared.
    Shutdown();
}

bool GameApp::Init(HINSTANCE instance, char* commandLine, int showCommand)
{
    // Has to come first, because CreateSubsystems reads the start mode, the world file name and
    // the flags that this sets.
    ParseCommandLine(commandLine);
    InitInverseSqrtTable();
    if (!CreateSubsystems(instance, showCommand))
        return false;
    mInitialized = 1;

    if (mWorldFileName.Length() > 0) {
        const String path = mPathManager->GetMissionPath(mWorldFileName);
        // Messages carry the bare name; the mission load resolves it in the missions folder.
        if (path.Length() > 0)
            mBattle.mArbiter->LoadMission(mWorldFileName);
    }
    // Any other start mode stays in the main menu, which CreateSubsystems has already opened if
    // the shell's screens could be set up.
    switch (mStartMode) {
    case kStartDirectGame:
        mBattle.mArbiter->SetMode(Arbiter::kModeSingle, false);
        // Without its mission a direct start has nothing to show: the game cannot go on.
        if (!StartGame())
            FatalExit(GetMissionNotStartedText());
        break;
    case kStartClient: {
        mBattle.mArbiter->SetMode(Arbiter::kModeNetwork, false);
        // The mode is set first, since the node looked up here must suit it. The cast gives null
        // for a missing node and for one of another kind alike, so a single test covers both
        // before Connect is tried.
        auto* client = dynamic_cast<ClientNode*>(mBattle.mNetworkNode.get());
        if (client == nullptr || !client->Connect(mServerAddress))
            FatalExit(GetErrorText(2));
        break;
    }
    case kStartServer: {
        mBattle.mArbiter->SetMode(Arbiter::kModeNetwork, true);
        auto* server = dynamic_cast<ServerNode*>(mBattle.mNetworkNode.get());
        if (server == nullptr || !server->Start())
            FatalExit(GetErrorText(3));
        break;
    }
    default: break;
    }
    return true;
}

void GameApp::FillForceColours()
{
    // A colour in the toolkit's order: red in the low byte, then green and blue.
    constexpr auto rgb = [](uint32_t red, uint32_t green, uint32_t blue) { return red | green << 8 | blue << 16; };
    // Per colour set: no force, then forces 1 to 4 in blue, red, green and yellow. Each is light
    // enough to read on the slate of the chat panels and the dark report (4.5:1 and more).
    constexpr uint32_t kColours[kForceColourSets][kForceColourColumns] = {
        {rgb(200, 200, 200), rgb(110, 170, 255), rgb(255, 120, 105), rgb(100, 220, 100), rgb(255, 220, 60)},
        {rgb(220, 220, 220), rgb(140, 200, 255), rgb(255, 140, 180), rgb(160, 240, 120), rgb(255, 180, 80)},
        {rgb(190, 195, 205), rgb(160, 165, 255), rgb(255, 130, 60), rgb(80, 220, 180), rgb(230, 230, 120)},
        {rgb(235, 235, 235), rgb(90, 200, 255), rgb(255, 120, 170), rgb(180, 230, 80), rgb(255, 200, 140)},
        {rgb(185, 185, 195), rgb(170, 190, 255), rgb(255, 160, 150), rgb(150, 230, 150), rgb(255, 235, 150)}};
    // The table is stored flat, one set after the other. With the five columns above, force 3 of
    // set 2 lands at 3 + 5 * 2 = 13 and is rgb(80, 220, 180).
    for (int set = 0; set < kForceColourSets; ++set)
        for (int force = 0; force < kForceColourColumns; ++force)
            mForceColours[size_t(force + kForceColourColumns * set)] = kColours[set][force];
    mNoPlayerColour = rgb(170, 170, 180);
}

bool GameApp::ParseCommandLine(char* commandLine)
{
    CommandLineOptions options;
    // The present values go in and the results come back out, so whatever Parse leaves alone keeps
    // its value. The function itself returns true in every case, and Init does not look at the
    // result.
    options.mFlags = mFlags;
    options.mStartMode = mStartMode;
    options.mServerAddress = mServerAddress;
    options.mWorldFileName = mWorldFileName;
    CommandLine::Parse(commandLine, options);
    mFlags = options.mFlags;
    mStartMode = options.mStartMode;
    mServerAddress = options.mServerAddress;
    mWorldFileName = options.mWorldFileName;
    return true;
}

// The order matters. The folders come first, the settings are read from the base folder, the texts
// need the language from the settings, the display needs the screen size and the flags, and the
// sound needs the display's window. When a step returns false, the parts made so far stay in place
// until Shutdown releases them.
bool GameApp::CreateSubsystems(HINSTANCE instance, int showCommand)
{
    mPathManager = std::make_unique<PathManager>();
    mLanguageManager = std::make_unique<LanguageManager>();
    SetDataFolders();
    // Outside its data folder a start into the menus, or into a battle whose world file is not there,
    // would only open a black window: the game says where it must run instead.
    if (!HasWhatTheStartNeeds()) {
        ReportNoDataFolder(mPathManager->GetBaseFolder());
        return false;
    }

    // A failure here does not stop the start. The result is remembered so that Shutdown calls
    // WinsockCleanup only after a successful start.
    mWinsockStarted = WinsockStartup() ? 1 : 0;
    // The machine's own name is looked up in the background now, so that a network game started
    // later finds its address without waiting.
    if (mWinsockStarted != 0)
        NetHost::GetLocalAddress();

    mSettings = std::make_unique<GameSettings>(mPathManager->GetBaseFolder().GetText());
    // The flag is only ever added here, so software drawing already chosen by the start words is
    // not undone by the settings.
    if (mSettings->mUseHardware == 0)
        mFlags |= kFlagSoftware;

    mBattle.mRulesEngine = std::make_unique<RulesEngine>();
    {
        // The objectives are read from the language's own folder, which is known only once the
        // settings are loaded.
        String path = mPathManager->GetLanguageFolder(*mLanguageManager, mSettings->mLanguage);
        path += "\\ObjectivesStrTable.txt";
        mBattle.mRulesEngine->LoadStringTable(path);
    }

    LoadTextTables();

    mDisplay = std::make_unique<Display>(640, 480, mSettings->mScreenWidth, mSettings->mScreenHeight,
                                         (mFlags & kFlagSoftware) != 0, (mFlags & kFlagFullScreen) != 0);
    if (!mDisplay->Initialize(instance, showCommand)) {
        DebugLogLine("Display::Initialize() failed.");
        return false;
    }

    mSoundManager = std::make_unique<TollamerSoundManager>();
    // The reverse of the setting: with a stored device GUID in use, the devices are not
    // enumerated. Both values are set before Initialize so that they are in place when it runs.
    mSoundManager->mEnumerateDevices = mSettings->mUseSoundDeviceGuid == 0 ? 1 : 0;
    mSoundManager->SetDeviceGuid(mSettings->mSoundDeviceGuid);
    if (!mSoundManager->Initialize(mDisplay->GetWindow(), true, 613, 0)) {
        DebugLogLine("SoundManager::Initialize() failed.");
        // The error texts were loaded further up, so the message is available here even though
        // most subsystems do not exist yet.
        FatalExit(GetErrorText(1));
        return false; // only when a second fatal exit was already under way
    }
    mSoundManager->SetSoundFolder(".\\Sounds\\");
    mSoundManager->mCopyToTemporary = 0;
    mSoundManager->mPurgeMode = SoundManager::kPurgeByBudget;
    mSoundManager->mByteBudget = 3000000;
    mSoundManager->SetDistanceFactor(1.0f);
    mSoundManager->SetRolloffFactor(1.0f);
    mSoundManager->SetDopplerFactor(1.0f);
    mSoundManager->mMaxSounds = mSettings->mMaxSounds;

    SetState(kStateShell);

    mBattle.mClock = std::make_unique<Clock>();
    // The seed is the system's millisecond counter in whole seconds: 1,234,567 ms gives 1234, so
    // two starts within the same second get the same seed. The largest 32-bit count is about 4.29
    // million seconds, well inside the range FloatBitsToInt accepts.
    mBattle.mRandom =
        std::make_unique<LaggedFibonacciRandom>(uint32_t(FloatBitsToInt(float(double(timeGetTime()) * 0.001))));
    mLoadProgress = std::make_unique<LoadProgress>();

    // A handler that already exists is kept, but it is still initialised below.
    if (mInputHandler == nullptr)
        mInputHandler = std::make_unique<GameInputHandler>();
    if (!mInputHandler->Init())
        return false;

    mStrategicView = std::make_unique<StrategicView>();
    mBattle.mArbiter = std::make_unique<Arbiter>();
    if (!mBattle.mArbiter->Init())
        return false;

    mFontManager = std::make_unique<FontManager>();
    mFontManager->SetFontFolder(mPathManager->GetFontFolder());

    mResourceList = std::make_unique<ResourceFileList>();
    mResourceList->SetDirectory(mPathManager->GetBaseFolder());
    {
        String path = mPathManager->GetBaseFolder();
        path += "\\";
        path += ResourceFileList::kListFile;
        mResourceList->Load(path);
    }

    mMoviePlayer = std::make_unique<MoviePlayer>();
    mMoviePlayer->SetMovieFolder(".\\Videos\\");

    if (mSettings->mMusicOn != 0)
        PlayShellMusic();

    // The picture goes to the front buffer to be seen at once, and to the back buffer so that a
    // flip does not replace it with older contents. The surface mutex is held for both copies. If
    // the bitmap cannot be had, the start goes on without it.
    if (Surface* loading = gRenderer.GetSurface("QuendrilLoading-D.Bmp", 0)) {
        std::lock_guard<std::mutex> lock(gRenderer.GetSurfaceMutex());
        loading->BlitFastClip(gRenderer.GetFrontBuffer(), 0, 0);
        loading->BlitFastClip(gRenderer.GetBackBuffer(), 0, 0);
    }
    // Uses the first path of the resource list, so the list must have been loaded before this
    // point.
    if (UIManager* ui = mDisplay->GetUIManager())
        ui->LoadScreenDescription(mResourceList->GetPath(0));

    SetState(kStateShell);

    // A battle or a network game started by the start words needs no menus: without the shell's
    // screens it goes on all the same (a start into the menus was stopped above, outside the data).
    mScreenManager = std::make_unique<ScreenManager>();
    // A manager that could not set itself up is released again, which leaves a null pointer
    // instead of an object without screens.
    if (mScreenManager->IsInitialized()) {
        mScreenManager->SwitchTo(ScreenManager::kMainMenu);
    } else {
        DebugLogLine("GameApp::Init() no shell screens");
        mScreenManager.reset();
    }

    mModelKitManager = std::make_unique<ModelKitManager>();
    return true;
}

bool GameApp::HasWhatTheStartNeeds() const
{
    if (mStartMode == kStartClient || mStartMode == kStartServer)
        return true; // a network game is set up over the network
    if (ResourceFileList::IsDataFolder(mPathManager->GetBaseFolder()))
        return true;
    // A direct start may run outside the data folder, but only if it names a world file and that
    // file exists. The check runs before the settings and the display are made, so it may rely on
    // nothing but the path manager and the start words.
    if (mStartMode != kStartDirectGame || mWorldFileName.Length() == 0)
        return false;
    const String path = mPathManager->GetMissionPath(mWorldFileName);
    return path.Length() > 0 && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

void GameApp::ReportNoDataFolder(const String& folder)
{
    // Both folders are the system's names, the second from $XDG_DATA_HOME or $HOME.
    const std::string dataFolder = platform::UserDataFolder("quendril");
    // Escaping keeps control characters in a folder name from reaching the terminal. When the
    // system gives no folder, a fixed name takes its place in the message.
    const std::string demoSet = dataFolder.empty() ? "~/.local/share/quendril" : platform::Escaped(dataFolder);
    std::fprintf(stderr,
                 "Quendril: %s is not a data folder of the game (it holds no %s).\n"
                 "The game runs in its data folder: `make run` writes the demo data set into %s and starts the "
                 "game there\n(`make data` writes the set alone, into build/data); later, start the game in %s "
                 "again.\n",
                 platform::Escaped(folder.GetText()).c_str(), ResourceFileList::kListFile, demoSet.c_str(),
                 demoSet.c_str());
    gDebugLog << "GameApp: " << LogEscaped(folder) << " holds no " << ResourceFileList::kListFile
              << ": not a data folder" << '\n';
    gDebugLog.Flush();
}

void GameApp::SetDataFolders()
{
    if (mPathManager == nullptr || mLanguageManager == nullptr)
        return;
    String base;
    // Called with a size of 0, the function returns the size needed including the closing null, or
    // 0 on failure. A path of 7 characters gives 8, and the buffer gets 9.
    const DWORD length = GetCurrentDirectoryA(0, nullptr);
    std::vector<char> buffer(size_t(length) + 1, '\0');
    if (length == 0 || GetCurrentDirectoryA(DWORD(buffer.size()), buffer.data()) == 0) {
        // The working folder's name cannot be read: "." still names it.
        gDebugLog << "OPTIONS: Error getting current directory: " << std::strerror(errno) << '\n';
        gDebugLog.Flush();
        gDebugLog << "OPTIONS: Using default of " << kFallbackBaseFolder << '\n';
        gDebugLog.Flush();
        base = kFallbackBaseFolder;
    } else {
        base = buffer.data();
    }
    mPathManager->SetFolders(base);
    mPathManager->FindProgramFolder();
    // Comes last because the text folder is known only after the folders above have been set.
    mLanguageManager->Load(mPathManager->GetTextFolder());
}

// Reads one text per line into texts, which must have room for limit entries. A file with fewer
// lines leaves the remaining entries as they were, and lines past the limit are ignored. False
// means the file was not opened or a needed part is missing; nothing has been changed then.
bool GameApp::LoadTextTable(const char* fileName, String* texts, int limit)
{
    if (mPathManager == nullptr || mLanguageManager == nullptr || mSettings == nullptr)
        return false;
    String path = mPathManager->GetLanguageFolder(*mLanguageManager, mSettings->mLanguage);
    // The path is joined without a separator, so the callers' file names begin with a backslash.
    path += fileName;
    std::ifstream stream;
    if (!platform::OpenInput(stream, path, false))
        return false;
    std::string line;
    for (int index = 0; index < limit && std::getline(stream, line); ++index) {
        // getline removes only the line feed; files with Windows line ends would otherwise keep a
        // carriage return at the end of each text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        texts[index] = line.c_str();
    }
    return true;
}

bool GameApp::LoadNetworkDisconnectTexts()
{
    // The number of lines read is a constant separate from kNetworkTextCount, which bounds
    // GetNetworkText. It must not exceed the size of the array.
    return LoadTextTable("\\NetworkDisconnectText.txt", mNetworkDisconnectTexts.data(), kNetworkTextsRead);
}

bool GameApp::LoadErrorTexts()
{
    return LoadTextTable("\\ErrorStrings.txt", mErrorTexts.data(), kErrorTextCount);
}

bool GameApp::LoadMiscTexts()
{
    return LoadTextTable("\\MiscStrings.txt", mMiscTexts.data(), kMiscTextCount);
}

void GameApp::LoadTextTables()
{
    // The results are not looked at: a table that cannot be opened leaves its texts as they were,
    // and the start continues.
    LoadNetworkDisconnectTexts();
    LoadErrorTexts();
    LoadMiscTexts();
}

// Releases the parts in a fixed order: the timer is stopped before its object goes, and the
// mission's parts, the screens and the sound go before the display and the settings. The path and
// language managers follow near the end. Moving a line can leave a destructor reaching for a part
// that is already gone.
bool GameApp::Shutdown()
{
    mInitialized = 0;
    StopBlitTimer();
    mBlitTimer.reset();
    mStrategicView.reset();
    mJournal.reset();
    // This pointer and mObserver do not own what they point to, so they are only cleared and
    // nothing is deleted through them.
    mControlPanel = nullptr;
    mBattle.mObserver = nullptr;
    mBattle.mObjectManager.reset();
    mBattle.mTerrain.reset();
    mModelKitManager.reset();
    mScreenManager.reset();
    mMoviePlayer.reset();
    mBattle.mArbiter.reset();
    mBattle.mRulesEngine.reset();
    mInputHandler.reset();
    mSoundManager.reset();
    mBattle.mClock.reset();
    mBattle.mRandom.reset();
    mMainCamera.reset();
    mDisplay.reset();
    mSettings.reset();
    mBattle.mNetworkNode.reset();
    mLanguageManager.reset();
    mPathManager.reset();
    mFontManager.reset();
    mResourceList.reset();
    mLoadProgress.reset();
    // Winsock is closed only after the network node has been released, so that no socket of the
    // node outlives it. Clearing the flag keeps a second Shutdown from cleaning up twice.
    if (mWinsockStarted != 0) {
        WinsockCleanup();
        mWinsockStarted = 0;
    }
    return true;
}

int GameApp::GetScreenWidth() const
{
    // The current viewport wins over the display, so the size shrinks along with a smaller view.
    // Callers that want the whole display have to ask mDisplay instead.
    if (gRenderer.HasCurrentViewport())
        return gRenderer.GetViewportWidth();
    return mDisplay != nullptr ? mDisplay->GetWidth() : 0;
}

int GameApp::GetScreenHeight() const
{
    if (gRenderer.HasCurrentViewport())
        return gRenderer.GetViewportHeight();
    return mDisplay != nullptr ? mDisplay->GetHeight() : 0;
}

// Offers a message to the release filter, then to the interface, then to the input handler; the
// first to take it ends the chain. True means it was handled, false leaves it to the caller.
bool GameApp::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (DropsRelease(message, wParam, lParam))
        return true;
    // While a movie state is on, the interface is passed over and input goes straight to the input
    // handler.
    const bool movieState = mState == kStateEndMovie || mState == kStateIntro || mState == kStateMovie;
    if (mDisplay != nullptr && mDisplay->GetUIManager() != nullptr && !movieState &&
        mDisplay->GetUIManager()->HandleWindowMessage(message, wParam, lParam))
        return true;
    if (mInputHandler == nullptr)
        return false;

    // The position and the modifier bits are valid only for mouse messages; the key and activation
    // cases below do not use them.
    const int x = LowWord(uintptr_t(lParam));
    const int y = HighWord(uintptr_t(lParam));
    const bool shift = (wParam & MK_SHIFT) != 0;
    const bool control = (wParam & MK_CONTROL) != 0;
    // Mouse messages carry Shift and Control in wParam but not Alt, so its state is asked for
    // separately. The bit 0x8000 is set while the key is down.
    const bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;

    // Gives 1 for left, 2 for right and 4 for middle. The default is right for the middle button
    // because only button messages are passed in.
    auto button = [](UINT msg) {
        switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: return 1;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: return 2;
        default: return 4;
        }
    };
    switch (message) {
    case WM_MOUSEMOVE: return mInputHandler->OnMouseMove(x, y, shift, control, alt);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // Takes the keyboard focus, so that key messages reach the window that was clicked.
        SetFocus(window);
        return mInputHandler->OnMouseDown(x, y, button(message), shift, control, alt);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: SetFocus(window); return mInputHandler->OnMouseUp(x, y, button(message), shift, control, alt);
    case WM_LBUTTONDBLCLK: return mInputHandler->OnDoubleClick(x, y, int(WM_LBUTTONDBLCLK), shift, control, alt);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const KeyEvent key = MakeKeyEvent(message, wParam);
        return mInputHandler->OnKey(key);
    }
    // Returns false although the change has been dealt with, so that the caller can still process
    // the message further.
    case WM_ACTIVATEAPP: OnActivate(window, wParam != 0); return false;
    default: return false;
    }
}

void GameApp::OnActivate(HWND window, bool active)
{
    // A network game is neither paused nor resumed here, because it goes on for the other players
    // while this window is in the background.
    const bool multiplayer =
        mBattle.mRulesEngine != nullptr && mBattle.mRulesEngine->mGameType == RulesEngine::kMultiplayer;
    if (active) {
        DebugLogLine("Reactivating!");
        mDeactivated = 0;
        if (mInputHandler != nullptr)
            SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
        if ((mFlags & kFlagFullScreen) != 0) {
            ShowWindow(window, SW_RESTORE);
            // DirectDraw surfaces can lose their memory while a full-screen program is minimised,
            // so they are restored once the window is back and before the game resumes.
            gRenderer.RestoreSurfaces();
            mMinimized = 0;
        }
        if (!multiplayer && mDisplay != nullptr && mDisplay->GetUIManager() != nullptr) {
            // The pause stays while the root dialog is up, and while any pausing dialog holds it:
            // resuming under it would clear its share of the count and run the clock behind it.
            const VComponent* root = mDisplay->GetUIManager()->GetDialog(0);
            if ((root == nullptr || !root->IsVisible()) && mPauseCount <= 0)
                Resume();
        }
    } else {
        DebugLogLine("Deactivating!");
        // The counterpart of the branch above: the game is paused and the process priority
        // lowered, and a full-screen window is minimised so that the desktop can be used.
        mDeactivated = 1;
        if (!multiplayer)
            Pause();
        if (mInputHandler != nullptr)
            SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
        if ((mFlags & kFlagFullScreen) != 0) {
            ShowWindow(window, SW_MINIMIZE);
            mMinimized = 1;
        }
    }
}

void GameApp::OnDeviceCreated(Camera* camera, int width, int height)
{
    if (camera == nullptr)
        return;
    // Takes ownership of the camera and destroys the previous one, so the caller must not delete
    // it. A null camera has been turned away above and leaves the old one in place.
    mMainCamera.reset(camera);
    // Without a height the camera keeps its own aspect ratio and a division by zero is avoided;
    // 640 x 480 gives 1.33.
    if (height > 0)
        mMainCamera->mAspectRatio = float(width) / float(height);
}

const String& GameApp::GetErrorText(int index) const
{
    // The line order of the error file is fixed by its users: 0 is the general start failure, 1
    // the sound, 2 the client's connection and 3 the server's start. An index out of range gives
    // the empty text.
    return index >= 0 && index < kErrorTextCount ? mErrorTexts[size_t(index)] : kEmptyText;
}

const String& GameApp::GetStartFailureText() const
{
    // A specific reason, when one has been stored, takes precedence over the general text.
    return mStartFailure.Length() > 0 ? mStartFailure : GetErrorText(0);
}

const String& GameApp::GetMiscText(int index) const
{
    return index >= 0 && index < kMiscTextCount ? mMiscTexts[size_t(index)] : kEmptyText;
}

const String& GameApp::GetNetworkText(int index) const
{
    return index >= 0 && index < kNetworkTextCount ? mNetworkDisconnectTexts[size_t(index)] : kEmptyText;
}

const String& GameApp::GetMissionNotStartedText() const
{
    const UIManager* ui = mDisplay != nullptr ? mDisplay->GetUIManager() : nullptr;
    // This text belongs to the interface's dialogs, not to the tables loaded here, so without an
    // interface it is empty.
    return ui != nullptr ? ui->GetDialogText(UIManager::kTextMissionNotStarted) : kEmptyText;
}

const String& GameApp::GetLoadingText(int32_t symbol) const
{
    // The position of the symbol among the loading steps is also the index of its text, so both
    // arrays must keep the same order, and mLoadingTexts needs at least as many entries. An
    // unknown symbol gives the empty text.
    for (size_t i = 0; i < std::size(Arbiter::kLoadingSteps); ++i)
        if (Arbiter::kLoadingSteps[i] == symbol)
            return mLoadingTexts[i];
    return kEmptyText;
}

HWND GameApp::GetMainWindow() const
{
    return mDisplay != nullptr ? mDisplay->GetWindow() : nullptr;
}

void GameApp::SetUISoundVolume(float volume)
{
    // The settings and the interface are updated independently, so the volume is kept even when no
    // interface exists to use it yet.
    if (mSettings != nullptr)
        mSettings->SetUISoundVolume(volume);
    if (mDisplay != nullptr && mDisplay->GetUIManager() != nullptr)
        mDisplay->GetUIManager()->SetUISoundVolume(volume);
}
