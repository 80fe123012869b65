// The options screen as the player uses it: what it shows of the settings, what typing, sliding
// and toggling writes into them, the reset, the host addresses, the scenario list and the file
// written at exit.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/GameSettings.h"
#include "core/PathManager.h"
#include "common/renderer/Renderer.h"
#include "net/NetResolver.h"
#include "tests/support/CallRecorder.h"
#include "platform/EscapedText.h"
#include "platform/Files.h"
#include "platform/Mci.h"
#include "platform/Sockets.h"
#include "screens/GameOptions.h"
#include "sound/CdAudioPlayer.h"
#include "sound/TollamerSoundManager.h"
#include "tests/screens/ScreensWorld.h"
#include "ui/VDropDownListBox.h"
#include "ui/VSlider.h"
#include "ui/VStaticText.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"

namespace screentest {
namespace {

class GameOptionsTest : public ScreensWorld {
protected:
    void SetUp() override
    {
        ScreensWorld::SetUp();
        gGameApp.SetState(GameApp::kStateShell);
        WriteFont();
        // One address, answered at once: the host name is itself a dotted address.
        UseHost("10.0.0.7");
        ASSERT_TRUE(Ui().LoadScreenDescription((std::string(QUENDRIL_FIXTURES) + "/ui/options.txt").c_str()));
        gGameApp.mScreenManager = std::make_unique<ScreenManager>();
        gGameApp.mNetworkDisconnectTexts[5] = "Default address";
        // A drive with a disc, so that the music can be seen to start.
        platform::InsertVirtualCd(30, 100000);
        gGameApp.mSoundManager->mCdPlayer = std::make_unique<CdAudioPlayer>();
        gGameApp.mSoundManager->mCdPlayer->SetWindow(gGameApp.GetMainWindow());
    }
    void TearDown() override
    {
        if (gGameApp.mSoundManager != nullptr)
            gGameApp.mSoundManager->mCdPlayer.reset();
        platform::RemoveVirtualCd();
        platform::ResetNameResolver();
        ScreensWorld::TearDown();
    }

    // The machine's name; "twobox" has two addresses, looked up in the background.
    static void UseHost(const std::string& name)
    {
        platform::NameResolver resolver;
        resolver.hostName = [name] { return name; };
        resolver.byName = [](const std::string& host) {
            std::vector<platform::u_long> found;
            if (host == "twobox")
                for (const char* address : {"127.0.0.1", "10.1.2.3", "127.0.0.1"})
                    found.push_back(platform::inet_addr(address));
            return found;
        };
        platform::SetNameResolver(resolver);
    }

    GameOptions& Open()
    {
        gGameApp.mScreenManager->SwitchTo(GameOptions::kScreenId);
        auto* screen = dynamic_cast<GameOptions*>(gGameApp.mScreenManager->GetCurrent());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    GameSettings& Settings() const { return *gGameApp.mSettings; }
    VContainer& Screen() const
    {
        return *dynamic_cast<VContainer*>(gGameApp.mScreenManager->GetScreen(GameOptions::kScreenId));
    }
    template <typename Widget = VComponent>
    Widget* Control(const char* name) const
    {
        return dynamic_cast<Widget*>(Screen().FindChild(name));
    }
    using ScreensWorld::ClickOn;
    void ClickOn(const char* name) { ClickOn(Control(name)); }
    // Characters typed into an entry after a click on it.
    void Type(const char* entry, const std::string& text)
    {
        ClickOn(entry);
        for (char c : text)
            Post(WM_CHAR, 0, 0, WPARAM(uint8_t(c)));
    }
    void Erase(const char* entry, int count)
    {
        ClickOn(entry);
        for (int i = 0; i < count; ++i)
            Post(WM_CHAR, 0, 0, 8);
    }
    std::string Shown(const char* name) const
    {
        if (auto* label = Control<VStaticText>(name))
            return label->GetText().GetText();
        if (auto* entry = Control<VTextComponent>(name))
            return entry->GetText().GetText();
        return "<none>";
    }
    bool On(const char* name) const { return Control<VButton>(name)->IsOn(); }
    bool Enabled(const char* name) const { return Control(name)->TestAttributes(VComponent::kEnabled); }
};

TEST_F(GameOptionsTest, TheScreenShowsTheSettingsAndNeverTheBuiltInPassword)
{
    GameSettings& settings = Settings();
    settings.mUseHardware = 0;
    settings.mScreenWidth = 800;
    settings.mScreenHeight = 600;
    settings.mFogOn = 0;
    settings.mMusicOn = 1;
    settings.m3DSoundVolume = 59;
    settings.mDetailLevel = -1;
    settings.mGamma = 2.75f;
    settings.mPassword = GameSettings::kDefaultPassword;
    settings.mJoinPort = 4000;
    Open();
    EXPECT_FALSE(On("Hardware"));
    EXPECT_FALSE(On("Fog"));
    EXPECT_TRUE(On("Music"));
    EXPECT_EQ(Control<VSlider>("Slider3")->GetValue(), 5);
    EXPECT_EQ(Shown("SoundVolNum"), "5");
    EXPECT_EQ(Shown("GraphicNum"), "-1");
    // (2.75 - 0.5) / 4.5 of 45.
    EXPECT_EQ(Control<VSlider>("Slider4")->GetValue(), 22);
    EXPECT_EQ(Shown("GammaNum"), "22");
    EXPECT_EQ(Shown("JoinPortEntry"), "4000");
    // Without hardware the resolution is 640 x 480 whatever the file said.
    EXPECT_TRUE(On("SixForty"));
    EXPECT_FALSE(On("EightHundred"));
    EXPECT_FALSE(Enabled("EightHundred"));
    EXPECT_TRUE(Control("GreyRez")->IsVisible());
    EXPECT_EQ(settings.mScreenWidth, 640);
    EXPECT_EQ(gGameApp.mDisplay->GetSettingsWidth(), 640);
    // The built-in password is not drawn, and the setting keeps it.
    auto* password = Control<VTextComponent>("ServerPasswordEntry");
    EXPECT_TRUE(password->IsMasked());
    EXPECT_EQ(Shown("ServerPasswordEntry"), "");
    Type("ServerPasswordEntry", "\t");
    Post(WM_KEYDOWN, 0, 0, VK_LEFT);
    EXPECT_EQ(settings.mPassword, GameSettings::kDefaultPassword);
    Type("ServerPasswordEntry", "Z9");
    EXPECT_EQ(settings.mPassword, "Z9");
    // A gamma outside 0.5-5.0 puts the slider at its end.
    for (const auto& [gamma, position] : {std::pair{9.0f, 45}, std::pair{0.1f, 0}, std::pair{-1.0f, 0}}) {
        settings.mGamma = gamma;
        Open();
        EXPECT_EQ(Control<VSlider>("Slider4")->GetValue(), position) << gamma;
    }
}

TEST_F(GameOptionsTest, PortsTakeOnlyOneTo65535AndEntriesWriteOnlyWhenTheirTextChanges)
{
    GameSettings& settings = Settings();
    // Typed into an entry of the screen as it was shown: each key writes the port the text makes;
    // a text that makes none gives back the port from before the typing, never a prefix of it.
    struct Case {
        const char* what;
        const char* typed;
        const char* shown;
        uint16_t port;
    };
    const Case cases[] = {
        {"a new port", "2400", "2400", 2400},       {"a sixth digit is dropped", "123456", "12345", 12345},
        {"beyond 16 bits", "70000", "70000", 1111}, {"zero", "0", "0", 1111},
        {"nothing left", "7\b", "", 1111},          {"letters are not taken", "7x", "7", 7},
    };
    struct Port {
        const char* entry;
        uint16_t GameSettings::*setting;
    };
    for (const Port& p :
         {Port{"InfoPortEntry", &GameSettings::mInfoPort}, Port{"AnnouncePortEntry", &GameSettings::mAnnouncePort},
          Port{"JoinPortEntry", &GameSettings::mJoinPort}})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.entry) + ": " + c.what);
            settings.*p.setting = 1111;
            gGameApp.mScreenManager->SwitchTo(ScreenManager::kMainMenu);
            Open();
            Erase(p.entry, 5);
            Type(p.entry, c.typed);
            EXPECT_EQ(Shown(p.entry), c.shown);
            EXPECT_EQ(settings.*p.setting, c.port);
        }
    uint16_t port = 0;
    EXPECT_TRUE(GameOptions::ParsePort(String("65535"), port));
    EXPECT_FALSE(GameOptions::ParsePort(String("65536"), port));
    EXPECT_FALSE(GameOptions::ParsePort(String("x1"), port));
    // Arrows and Tab change no text, so they write nothing.
    settings.mJoinPort = 999;
    settings.mPlayerName = "Elsewhere";
    Type("JoinPortEntry", "\t");
    Post(WM_KEYDOWN, 0, 0, VK_RIGHT);
    Post(WM_KEYUP, 0, 0, VK_RIGHT);
    ClickOn("PlayerNameEntry");
    Post(WM_KEYDOWN, 0, 0, VK_LEFT);
    EXPECT_EQ(settings.mJoinPort, 999);
    EXPECT_EQ(settings.mPlayerName, "Elsewhere");
    // Names hold what the settings file gives back: 21 characters of the player's, 22 of the game's.
    Erase("GameNameEntry", 30);
    Type("GameNameEntry", "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(settings.mGameName, "abcdefghijklmnopqrstuv");
    Erase("PlayerNameEntry", 30);
    Type("PlayerNameEntry", "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(settings.mPlayerName, "abcdefghijklmnopqrstu");
    EXPECT_EQ(Shown("PlayerNameEntry"), "abcdefghijklmnopqrstu");
}

TEST_F(GameOptionsTest, TheGammaSliderSpansHalfToFiveAndTheRendererFollows)
{
    GameSettings& settings = Settings();
    settings.mGamma = 1.0f;
    Open();
    auto* slider = Control<VSlider>("Slider4");
    slider->SetValue(0);
    EXPECT_FLOAT_EQ(settings.mGamma, 0.5f);
    EXPECT_FLOAT_EQ(gRenderer.mGamma, 0.5f);
    EXPECT_EQ(gRenderer.mGammaRamp[128], 64); // (128/255)^2 x 255
    EXPECT_EQ(Shown("GammaNum"), "0");
    ClickOn(slider->GetNext());
    EXPECT_FLOAT_EQ(settings.mGamma, 0.6f);
    slider->SetValue(45);
    EXPECT_FLOAT_EQ(settings.mGamma, 5.0f);
    EXPECT_FLOAT_EQ(gRenderer.mGamma, 5.0f);
    // A slider without a range leaves gamma alone.
    slider->SetRange(0, 0);
    slider->SetValue(0);
    EXPECT_FLOAT_EQ(settings.mGamma, 5.0f);
}

TEST_F(GameOptionsTest, OneNetworkAddressLeavesTheHostListDisabledOnTheDefault)
{
    GameSettings& settings = Settings();
    settings.mUseDefaultNetworkAddress = 0;
    settings.mPreferredNetworkAddress = "10.0.0.7";
    Open();
    auto* host = Control<VDropDownListBox>("HostAddressDD");
    EXPECT_FALSE(host->TestAttributes(VComponent::kEnabled));
    EXPECT_EQ(host->GetSelectedIndex(), 0);
    EXPECT_EQ(host->GetBox()->GetButtonText(0), "Default address");
    EXPECT_EQ(host->GetBox()->GetButtonText(1), "10.0.0.7");
    // Two addresses, each once and in text order; the preferred one is chosen.
    UseHost("twobox");
    Open();
    NetResolver::WaitUntilIdle();
    settings.mPreferredNetworkAddress = "127.0.0.1";
    GameOptions& screen = Open();
    ASSERT_EQ(screen.GetAddresses().size(), 2u);
    EXPECT_EQ(screen.GetAddresses()[0], "10.1.2.3");
    EXPECT_TRUE(host->TestAttributes(VComponent::kEnabled));
    EXPECT_EQ(host->GetSelectedIndex(), 2);
    // Choosing an address clears the default; the first entry sets it again.
    ClickOn(host->GetArrow());
    ClickOn(host->GetBox()->FindChild("TextBtn2"));
    EXPECT_EQ(settings.mUseDefaultNetworkAddress, 0);
    EXPECT_EQ(settings.mPreferredNetworkAddress, "10.1.2.3");
    ClickOn(host->GetArrow());
    ClickOn(host->GetBox()->FindChild("TextBtn1"));
    EXPECT_EQ(settings.mUseDefaultNetworkAddress, 1);
}

TEST_F(GameOptionsTest, ResetRestoresThePartsValuesAndLeavesThePassword)
{
    GameSettings& settings = Settings();
    settings.mPassword = "Mine";
    settings.mPasswordRequired = 1;
    settings.mJoinPort = 1;
    settings.mUseHardware = 0;
    settings.mMusicOn = 1;
    settings.mBehindFirewall = 1;
    settings.mGamma = 3.0f;
    settings.m2DSoundVolume = 10;
    settings.mScreenSize = 4;
    settings.mPlayerName = "Someone";
    settings.mDetailLevel = 3;
    Open();
    CdAudioPlayer& cd = *gGameApp.mSoundManager->GetCdPlayer();
    cd.ClearPlayList();
    ClickOn("ResetBtn");
    EXPECT_EQ(settings.mJoinPort, 2346);
    EXPECT_EQ(settings.mInfoPort, 2348);
    EXPECT_EQ(settings.mAnnouncePort, 2347);
    EXPECT_EQ(Shown("JoinPortEntry"), "2346");
    EXPECT_EQ(settings.mUseHardware, 1);
    EXPECT_TRUE(Enabled("EightHundred"));
    EXPECT_FALSE(Control("GreyRez")->IsVisible());
    EXPECT_EQ(settings.mScreenWidth, 640);
    EXPECT_EQ(settings.mBehindFirewall, 0);
    EXPECT_FLOAT_EQ(settings.mGamma, 1.0f);
    EXPECT_FLOAT_EQ(gRenderer.mGamma, 1.0f);
    EXPECT_EQ(Control<VSlider>("Slider4")->GetValue(), 5);
    EXPECT_EQ(settings.m2DSoundVolume, 100);
    EXPECT_EQ(Shown("EnviroVolNum"), "10");
    EXPECT_EQ(settings.mScreenSize, 10);
    EXPECT_EQ(settings.mPasswordRequired, 0);
    EXPECT_FALSE(On("PasswordBtn"));
    EXPECT_EQ(settings.mPlayerName, GameSettings::kDefaultPlayerName);
    EXPECT_EQ(Shown("PlayerNameEntry"), GameSettings::kDefaultPlayerName);
    EXPECT_EQ(settings.mDetailLevel, 3);
    // The player's password stays; a pressed Music button is left alone.
    EXPECT_EQ(settings.mPassword, "Mine");
    EXPECT_EQ(Shown("ServerPasswordEntry"), "Mine");
    EXPECT_EQ(cd.GetPlayListCount(), 0);
    EXPECT_EQ(cd.mPlaying, 0);
}

TEST_F(GameOptionsTest, TogglesStoreAtOnceAndMusicAndHardwareActAsWell)
{
    GameSettings& settings = Settings();
    settings.mMusicOn = 0;
    settings.mUseHardware = 1;
    Open();
    CdAudioPlayer& cd = *gGameApp.mSoundManager->GetCdPlayer();
    cd.ClearPlayList();
    ClickOn("Music");
    EXPECT_EQ(settings.mMusicOn, 1);
    EXPECT_EQ(cd.GetPlayListCount(), 2);
    EXPECT_EQ(cd.mPlaying, 1);
    ClickOn("Music");
    EXPECT_EQ(settings.mMusicOn, 0);
    EXPECT_EQ(cd.mPlaying, 0);
    struct Case {
        const char* name;
        uint8_t* setting;
    };
    for (const Case& c :
         {Case{"Fog", &settings.mFogOn}, Case{"Clouds", &settings.mCloudsOn},
          Case{"PasswordBtn", &settings.mPasswordRequired}, Case{"Behindfirewall", &settings.mBehindFirewall}}) {
        SCOPED_TRACE(c.name);
        const uint8_t before = *c.setting;
        ClickOn(c.name);
        EXPECT_EQ(*c.setting, before != 0 ? 0 : 1);
        ClickOn(c.name);
        EXPECT_EQ(*c.setting, before != 0 ? 1 : 0);
    }
    settings.mShowIntroMovies = 0;
    Open();
    ClickOn("Movies");
    EXPECT_EQ(settings.mShowIntroMovies, 1);
    ClickOn("EightHundred");
    EXPECT_EQ(settings.mScreenWidth, 800);
    EXPECT_EQ(gGameApp.mDisplay->GetSettingsHeight(), 600);
    EXPECT_FALSE(On("SixForty"));
    // The chosen resolution stays chosen when pressed again.
    ClickOn("EightHundred");
    EXPECT_TRUE(On("EightHundred"));
    EXPECT_EQ(settings.mScreenWidth, 800);
    // Hardware off: back to 640 x 480, the pop-up says a restart is needed.
    ClickOn("Hardware");
    EXPECT_EQ(settings.mUseHardware, 0);
    EXPECT_EQ(settings.mScreenWidth, 640);
    EXPECT_FALSE(Enabled("EightHundred"));
    EXPECT_TRUE(Popup()->IsVisible());
    EXPECT_EQ(gGameApp.mInputHandler->mPendingAction, 10);
    const auto* text = dynamic_cast<const VTextBtnBox*>(Popup()->FindChild("DialogText"));
    auto said = [text] {
        std::string all;
        for (int i = 0; i < text->GetEntryCount(); ++i)
            all += (i > 0 ? " " : "") + std::string(text->GetEntry(i).GetText());
        return all;
    };
    EXPECT_EQ(said(), GameOptions::kRestartText);
    // The table's own line when it has one.
    Popup()->Show(false);
    gGameApp.mNetworkDisconnectTexts[GameOptions::kHardwarePopupText] = "Restart";
    ClickOn("Hardware");
    EXPECT_EQ(said(), "Restart");
}

TEST_F(GameOptionsTest, LeavingRepairsEmptyNamesAndTheChangesReachTheFileAtExit)
{
    GameSettings& settings = Settings();
    settings.mPlayerName = "Ann";
    Open();
    Erase("PlayerNameEntry", 3);
    Type("PlayerNameEntry", " ?!");
    Erase("GameNameEntry", 30);
    Erase("JoinPortEntry", 5);
    Type("JoinPortEntry", "2400");
    ClickOn(Control<VSlider>("Slider5")->GetPrevious());
    // Esc leaves the screen at once, also while an entry has the keys.
    ClickOn("JoinPortEntry");
    ASSERT_EQ(Ui().GetSlot(WidgetManager::kSlotFocus), Control("JoinPortEntry"));
    Post(WM_CHAR, 0, 0, 27);
    EXPECT_EQ(gGameApp.mScreenManager->GetCurrentScreen(), ScreenManager::kMainMenu);
    EXPECT_EQ(settings.mPlayerName, GameSettings::kDefaultPlayerName);
    EXPECT_EQ(settings.mGameName, GameSettings::kDefaultGameName);
    // The settings object writes the file when it goes.
    const std::string path = settings.mFileName.GetText();
    gGameApp.mSettings.reset();
    std::ifstream file(platform::HostPath(path.c_str()));
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("JoinPort=2400"), std::string::npos);
    EXPECT_NE(text.str().find("ScreenSize=9"), std::string::npos);
    EXPECT_NE(text.str().find("PlayerName=Captain Doe"), std::string::npos);
}

// The player types a port past 16 bits and goes back: the file keeps the port the player had, and
// the entry, seen again, shows it; none of the text's prefixes was kept on the way.
TEST_F(GameOptionsTest, APortTypedPastItsRangeKeepsThePortThePlayerHad)
{
    GameSettings& settings = Settings();
    const std::string path = platform::HostPath(settings.mFileName.GetText());
    for (const char* back : {"ExitBtn", "Esc"}) {
        SCOPED_TRACE(back);
        settings.mJoinPort = 2346;
        settings.mInfoPort = 2348;
        Open();
        Erase("JoinPortEntry", 5);
        Type("JoinPortEntry", "70000");
        Erase("InfoPortEntry", 5);
        Type("InfoPortEntry", "99999");
        if (std::string(back) == "Esc")
            Post(WM_CHAR, 0, 0, 27);
        else
            ClickOn(back);
        ASSERT_EQ(gGameApp.mScreenManager->GetCurrentScreen(), ScreenManager::kMainMenu);
        EXPECT_EQ(settings.mJoinPort, 2346);
        EXPECT_EQ(settings.mInfoPort, 2348);
        EXPECT_EQ(Shown("JoinPortEntry"), "2346");
        EXPECT_EQ(Shown("InfoPortEntry"), "2348");
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_NE(text.str().find("JoinPort=2346"), std::string::npos) << text.str();
        EXPECT_NE(text.str().find("InfoPort=2348"), std::string::npos) << text.str();
    }
}

// Leaving the screen saves what it changed; a file that cannot be written is said in the pop-up,
// with what stood in the way (the file, or the temporary file written first) and why, as the log
// says it: a folder at either name, a full disk, a read-only file, a missing folder. A path too long
// for the box's rows gives up its middle; the reason is read whole.
TEST_F(GameOptionsTest, LeavingSavesTheFileAndAFailedSaveIsSaidInThePopUp)
{
    namespace fs = std::filesystem;
    GameSettings& settings = Settings();
    const FileName kept = settings.mFileName;
    const fs::path file = platform::HostPath(settings.mFileName.GetText());
    const auto contents = [](const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    Open();
    ClickOn(Control<VSlider>("Slider5")->GetPrevious());
    ClickOn("ExitBtn");
    EXPECT_EQ(gGameApp.mScreenManager->GetCurrentScreen(), ScreenManager::kMainMenu);
    EXPECT_NE(contents(file).find("ScreenSize=9"), std::string::npos);
    EXPECT_FALSE(Popup()->IsVisible());

    // The box's rows, one after the other, read without the blanks where they break.
    const auto said = [this] {
        const auto* text = dynamic_cast<const VTextBtnBox*>(Popup()->FindChild("DialogText"));
        std::string words;
        for (int i = 0; text != nullptr && i < text->GetEntryCount(); ++i)
            words += text->GetEntry(i).GetText();
        words.erase(std::remove(words.begin(), words.end(), ' '), words.end());
        return words;
    };
    enum Obstacle { kFolder, kFullDisk, kReadOnly, kNoFolder };
    const fs::path deep = file.parent_path() / std::string(60, 'd') / std::string(60, 'e') / std::string(60, 'f');
    struct Case {
        const char* name;
        Obstacle obstacle;
        fs::path settingsFile;
        fs::path inTheWay;
        const char* reason;
    };
    for (const Case& c :
         {Case{"folder at the temporary file's name", kFolder, file, file.string() + ".tmp", "Is a directory"},
          Case{"folder at the file's name", kFolder, file, file, "Is a directory"},
          Case{"full disk", kFullDisk, file, file, "No space left on device"},
          Case{"read-only file", kReadOnly, file, file, "Permission denied"},
          Case{"missing folder", kNoFolder, file.parent_path() / "gone" / "Quendril.ini",
               file.parent_path() / "gone" / "Quendril.ini", "No such file or directory"},
          Case{"long path", kNoFolder, deep / "Quendril.ini", deep / "Quendril.ini", "No such file or directory"}}) {
        SCOPED_TRACE(c.name);
        settings.mFileName = c.settingsFile.c_str();
        Open();
        ClickOn(Control<VSlider>("Slider5")->GetPrevious());
        if (c.obstacle == kFolder) {
            fs::remove(c.inTheWay);
            fs::create_directories(c.inTheWay / "inside");
        }
        const std::string before = contents(file);
        if (c.obstacle == kReadOnly)
            fs::permissions(file, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
        if (c.obstacle == kFullDisk)
            platform::InjectFailure("MoveFileExA", HRESULT(ENOSPC));
        mLog.clear();
        ClickOn("ExitBtn");
        platform::ClearInjectedFailures();
        EXPECT_EQ(gGameApp.mScreenManager->GetCurrentScreen(), ScreenManager::kMainMenu);
        EXPECT_EQ(contents(file), before);
        EXPECT_TRUE(Logged(platform::Escaped(c.inTheWay.string())));
        EXPECT_TRUE(Logged(std::string("(") + c.reason + "): "));
        EXPECT_TRUE(Logged("the settings are not saved"));
        ASSERT_TRUE(Popup()->IsVisible());
        std::string whole = GameOptions::NotSavedText(c.inTheWay.c_str(), c.reason);
        whole.erase(std::remove(whole.begin(), whole.end(), ' '), whole.end());
        const std::string shown = said();
        if (c.settingsFile == deep / "Quendril.ini") {
            // The start of the path and its end, the folder and the file, around the cut.
            EXPECT_NE(shown, whole);
            EXPECT_EQ(shown.rfind("Theoptionscouldnotbesaved:" + file.string().substr(0, 4), 0), 0u) << shown;
            EXPECT_NE(shown.find(DialogOkPopup::kCut), std::string::npos) << shown;
            const std::string end = "fff/Quendril.inicannotbewritten(Nosuchfileordirectory).";
            EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), end.size())), end) << shown;
        } else {
            EXPECT_EQ(shown, whole);
        }
        ClickOn(Popup()->FindChild("OkBtn2"));
        EXPECT_FALSE(Popup()->IsVisible());
        if (c.obstacle == kFolder)
            fs::remove_all(c.inTheWay);
        if (c.obstacle == kReadOnly)
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        settings.mFileName = kept;
        EXPECT_TRUE(settings.Write(settings.mFileName));
    }
}

TEST_F(GameOptionsTest, TheScenarioListShowsTheWorldFilesByNameAndLoadsTheChosenOne)
{
    const std::filesystem::path folder = platform::HostPath(gGameApp.mPathManager->GetScenariosFolder().GetText());
    for (const char* name : {"b.kaz", "A.KAZ", "notes.txt", "c.Kaz"})
        WriteFile(folder / name, "x");
    std::filesystem::create_directories(folder / "d.kaz");
    Open();
    auto* list = Control<VTextBtnBox>("ScenarioList");
    ASSERT_EQ(list->GetEntryCount(), 3);
    EXPECT_EQ(list->GetEntry(0), "A.KAZ");
    EXPECT_EQ(list->GetEntry(1), "b.kaz");
    EXPECT_EQ(list->GetEntry(2), "c.Kaz");
    mRouter->mSent.clear();
    ClickOn(list->FindChild("TextBtn2"));
    ASSERT_EQ(mRouter->Count(GameSymbol::kLoadMission), 1);
    EXPECT_EQ(*mRouter->mSent[0].mArg1.GetString(), "b.kaz");
}

// The world file the player chose stays chosen, in a row he sees, when he comes back to the screen:
// however far down the list it is, and only while it is still there.
TEST_F(GameOptionsTest, TheChosenWorldFileIsShownChosenWhenTheScreenShowsAgain)
{
    const std::filesystem::path folder = platform::HostPath(gGameApp.mPathManager->GetScenariosFolder().GetText());
    for (const char* name : {"a.kaz", "b.kaz", "c.kaz", "d.kaz", "e.kaz", "f.kaz", "g.kaz"})
        WriteFile(folder / name, "x");
    Open();
    auto* list = Control<VTextBtnBox>("ScenarioList");
    ASSERT_EQ(list->GetEntryCount(), 7);
    auto* slider = dynamic_cast<VSlider*>(list->FindChild("TextSlider"));
    ASSERT_NE(slider, nullptr);
    const auto rowShowing = [list](const char* name) {
        for (int row = 0; row < 3; ++row)
            if (list->GetButtonText(row) == name)
                return row;
        return -1;
    };
    for (int clicks = 0; clicks < 10 && rowShowing("f.kaz") < 0; ++clicks)
        ClickOn(slider->GetNext());
    const int row = rowShowing("f.kaz");
    ASSERT_GE(row, 0);
    mRouter->mSent.clear();
    ClickOn(list->FindChild(("TextBtn" + std::to_string(row + 1)).c_str()));
    ASSERT_EQ(mRouter->Count(GameSymbol::kLoadMission), 1);

    ClickOn("ExitBtn");
    Open();
    const int shown = rowShowing("f.kaz");
    ASSERT_GE(shown, 0);
    EXPECT_TRUE(list->FindChild(("TextBtn" + std::to_string(shown + 1)).c_str())->TestAttributes(VComponent::kPressed));
    EXPECT_EQ(list->GetSelectedText(), "f.kaz");

    // Gone from the folder: nothing is shown chosen, and no other file takes its place.
    ClickOn("ExitBtn");
    std::filesystem::remove(folder / "f.kaz");
    Open();
    EXPECT_EQ(list->GetSelectedEntry(), -1);
    for (int r = 0; r < 3; ++r)
        EXPECT_FALSE(list->FindChild(("TextBtn" + std::to_string(r + 1)).c_str())->TestAttributes(VComponent::kPressed))
            << r;
}

// The list is the folder's world files, whatever their names: what a player is not to be offered is
// kept out of the folder, not out of the list.
TEST_F(GameOptionsTest, TheScenarioListOffersEveryWorldFileOfTheFolderWhateverItsName)
{
    const std::filesystem::path folder = platform::HostPath(gGameApp.mPathManager->GetScenariosFolder().GetText());
    const std::vector<std::string> names = {"Bench_25.kaz", "a_BENCH_b.kaz", "bench.KAZ", "ridge.KAZ",
                                            "valley_bench.KAZ"};
    for (const std::string& name : names)
        WriteFile(folder / name, "x");
    Open();
    auto* list = Control<VTextBtnBox>("ScenarioList");
    ASSERT_EQ(list->GetEntryCount(), int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(list->GetEntry(int(i)), names[i].c_str()) << i;
}

} // namespace
} // namespace screentest
