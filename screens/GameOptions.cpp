// The options screen.
#include "screens/GameOptions.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/InputHandler.h"
#include "common/renderer/Renderer.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/GameSettings.h"
#include "core/PathManager.h"
#include "net/NetHost.h"
#include "platform/Files.h"
#include "screens/BriefingScreen.h"
#include "screens/GameLinks.h"
#include "screens/ScreenManager.h"
#include "screens/SettingsControls.h"
#include "screens/WidgetCalls.h"
#include "session/Arbiter.h"
#include "sound/CdAudioPlayer.h"
#include "sound/TollamerSoundManager.h"
#include "ui/VButton.h"
#include "ui/VDropDownListBox.h"
#include "ui/VSlider.h"
#include "ui/VTextBtnBox.h"
#include "ui/VTextComponent.h"

// Shows the game's settings in a set of controls and writes each change straight into the settings
// object. ApplyColorKey finds the widgets, Show(true) fills them, and HandleEvent passes the
// player's actions to the method for that kind of control. Leave writes the settings to their
// file. The text entries share one index: these names, mEntries and mEntryTexts must keep the same
// order, with the three ports last, because the code tells names from ports by comparing the
// index.
const char* const GameOptions::kEntryNames[kEntryCount] = {
    "PlayerNameEntry", "GameNameEntry", "ServerPasswordEntry", "InfoPortEntry", "AnnouncePortEntry", "JoinPortEntry"};

namespace {

using screens::SetSliderQuietly;
using screens::VolumeStep;

// What ResetBtn restores.
constexpr uint16_t kResetJoinPort = 2346;
constexpr uint16_t kResetAnnouncePort = 2347;
constexpr uint16_t kResetInfoPort = 2348;
// Volumes are stored at ten times the slider's step, so 100 is step 10, the highest that OnSlider
// accepts.
constexpr int32_t kResetVolume = 100;
constexpr float kResetGamma = 1.0f;
constexpr int32_t kResetScreenSize = 10;

// A folder may hold any number of world files; more than this are not looked at.
constexpr size_t kMaxScenarioScan = 10000;

using screens::EnableWidget;
using screens::Press;
using screens::ShowWidget;

// Keeps at most the first length characters. A null text counts as empty, since a std::string must
// not be built from a null pointer.
String Cut(const String& text, int length)
{
    const std::string all = text.GetText() != nullptr ? text.GetText() : "";
    return String(all.substr(0, size_t(length)).c_str());
}

} // namespace

const String& GameOptions::GetClassName() const
{
    static const String kName("GameOptions");
    return kName;
}

// Gives null for a child of another class, so a caller that uses the result directly has to test
// it first.
VButton* GameOptions::Button(const char* name) const
{
    return dynamic_cast<VButton*>(FindChild(name));
}

VSlider* GameOptions::Slider(const char* name) const
{
    return dynamic_cast<VSlider*>(FindChild(name));
}

// Looks up the widgets that are used again and again and sets up the text entries. An entry that
// is absent stays null in mEntries, and its setup is skipped.
void GameOptions::ApplyColorKey()
{
    ProcessContainer::ApplyColorKey();
    mScenarioList = dynamic_cast<VTextBtnBox*>(FindChild("ScenarioList"));
    mHostAddress = dynamic_cast<VDropDownListBox*>(FindChild("HostAddressDD"));
    mGreyRez = FindChild("GreyRez");
    for (int i = 0; i < kEntryCount; ++i) {
        VTextComponent* field = dynamic_cast<VTextComponent*>(FindChild(kEntryNames[i]));
        mEntries[size_t(i)] = field;
        if (field == nullptr)
            continue;
        // The entries have to report while the player types, because OnEntry stores the text key
        // by key.
        field->SetReportKeys(true);
        field->SetMaxChars(EntryLength(i));
        // A port entry takes digits only, a name no more than the settings file gives back.
        if (i >= kInfoPort)
            field->AddStyle(VTextComponent::kNumbersOnly);
    }
    mPlayerNameEntry = mEntries[kPlayerName];
    if (VTextComponent* password = mEntries[kPassword])
        password->SetMasked(true);
}

// ---- Showing the settings ----

int32_t GameOptions::GammaToSlider(float gamma, int32_t maximum)
{
    // Without a usable range the position is 0.
    if (maximum <= 0)
        return 0;
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // at 0.
    if (!(gamma >= kGammaLow))
        return 0;
    if (gamma > kGammaHigh)
        return maximum;
    // Maps the range from kGammaLow to kGammaHigh onto 0 to maximum and cuts off the fraction. A
    // gamma halfway between the two gives 5 on a slider that ends at 10.
    const double position = double(gamma - kGammaLow) / double(kGammaHigh - kGammaLow) * double(maximum);
    return std::clamp<int32_t>(int32_t(position), 0, maximum);
}

// Reads the leading digits, at most kPortDigits of them, and stops at the first other character,
// so "2346" gives 2346 and "80a" gives 80. On failure port is left as it was.
bool GameOptions::ParsePort(const String& text, uint16_t& port)
{
    const char* chars = text.GetText() != nullptr ? text.GetText() : "";
    int32_t value = 0;
    int digits = 0;
    for (; digits < kPortDigits && chars[digits] >= '0' && chars[digits] <= '9'; ++digits)
        value = value * 10 + (chars[digits] - '0');
    // No digits, 0 and numbers past 65535 are refused. The check comes before the cast, which
    // would otherwise wrap 65536 round to 0.
    if (digits == 0 || value < 1 || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

int GameOptions::EntryLength(int entry)
{
    if (entry == kPlayerName)
        return GameSettings::kMaxPlayerNameLength;
    // Depends on the order of the entries: those up to kPassword are names and those after it are
    // ports.
    return entry <= kPassword ? kNameLength : kPortDigits;
}

// Returns null for an entry that is not a port, and when there are no settings, so callers test it
// before use.
uint16_t* GameOptions::PortSetting(int entry)
{
    GameSettings* settings = CurrentSettings();
    if (settings == nullptr)
        return nullptr;
    switch (entry) {
    case kInfoPort: return &settings->mInfoPort;
    case kAnnouncePort: return &settings->mAnnouncePort;
    case kJoinPort: return &settings->mJoinPort;
    default: return nullptr;
    }
}

// Stores the ports that OnEntry falls back on when a typed text names none. It runs when the
// settings are shown and after a reset, but not during typing, so the stored values stay those
// from before the typing.
void GameOptions::KeepPortsAsTheyAre()
{
    for (int entry = kInfoPort; entry < kEntryCount; ++entry)
        if (const uint16_t* port = PortSetting(entry))
            mPortsBefore[size_t(entry - kInfoPort)] = *port;
}

void GameOptions::ShowEntry(int entry, const String& text)
{
    // The text is remembered as well as shown. OnEntry compares against it, so a text set by the
    // program is not taken for one typed by the player.
    mEntryTexts[size_t(entry)] = text;
    if (VTextComponent* field = mEntries[size_t(entry)]) {
        field->SetText(text.GetText());
        // The field may cut it: what it holds is what it shows.
        mEntryTexts[size_t(entry)] = field->GetText();
        field->Invalidate();
    }
}

void GameOptions::ShowNumber(const char* name, int32_t value)
{
    screens::ShowText(FindChild(name), String(std::to_string(value).c_str()));
}

// Copies the settings into the controls. The resolution, the world files and the host addresses
// have methods of their own, which Show calls after this one.
void GameOptions::ShowSettings()
{
    const GameSettings* settings = CurrentSettings();
    if (settings == nullptr)
        return;
    Press(Button("Hardware"), settings->mUseHardware != 0);
    Press(Button("Fog"), settings->mFogOn != 0);
    Press(Button("Music"), settings->mMusicOn != 0);
    Press(Button("Movies"), settings->mShowIntroMovies != 0);
    Press(Button("Clouds"), settings->mCloudsOn != 0);
    Press(Button("PasswordBtn"), settings->mPasswordRequired != 0);
    Press(Button("Behindfirewall"), settings->mBehindFirewall != 0);
    ShowNumber("GraphicNum", settings->mDetailLevel);
    SetSliderQuietly(Slider("Slider3"), VolumeStep(settings->m3DSoundVolume));
    ShowNumber("SoundVolNum", VolumeStep(settings->m3DSoundVolume));
    SetSliderQuietly(Slider("EnviroSlider"), VolumeStep(settings->m2DSoundVolume));
    ShowNumber("EnviroVolNum", VolumeStep(settings->m2DSoundVolume));
    SetSliderQuietly(Slider("Slider2"), VolumeStep(settings->mUISoundVolume));
    ShowNumber("SoundUIVolNum", VolumeStep(settings->mUISoundVolume));
    // The gamma's position depends on the slider's maximum, so without the slider its number is
    // not shown either.
    if (VSlider* gamma = Slider("Slider4")) {
        const int32_t position = GammaToSlider(settings->mGamma, gamma->GetMaximum());
        SetSliderQuietly(gamma, position);
        ShowNumber("GammaNum", position);
    }
    SetSliderQuietly(Slider("Slider5"), settings->mScreenSize);
    ShowNumber("ScreensizeNum", settings->mScreenSize);
    ShowEntry(kPlayerName, settings->mPlayerName);
    ShowEntry(kGameName, settings->mGameName);
    // A built-in password is never shown; the setting keeps it until the player types.
    ShowEntry(kPassword, settings->mPassword == GameSettings::kDefaultPassword ? String("") : settings->mPassword);
    ShowEntry(kInfoPort, String(std::to_string(settings->mInfoPort).c_str()));
    ShowEntry(kAnnouncePort, String(std::to_string(settings->mAnnouncePort).c_str()));
    ShowEntry(kJoinPort, String(std::to_string(settings->mJoinPort).c_str()));
    KeepPortsAsTheyAre();
}

void GameOptions::FillScenarioList()
{
    if (mScenarioList == nullptr)
        return;
    // The world file chosen before stays chosen and in view, wherever the folder's order puts it.
    const int chosenIndex = mScenarioList->GetSelectedEntry();
    // A copy, because the list is cleared just below and the text is still needed to find the
    // entry again.
    const String chosen = chosenIndex >= 0 && chosenIndex < mScenarioList->GetEntryCount()
                              ? mScenarioList->GetEntry(chosenIndex)
                              : String();
    mScenarioList->Clear();
    std::vector<String> names;
    if (const PathManager* paths = gGameApp.mPathManager.get()) {
        WIN32_FIND_DATAA found{};
        HANDLE search = FindFirstFileA(paths->GetScenariosFolder() + "*.kaz", &found);
        // With no matching file the search handle is invalid. The list then stays empty, and there
        // is no handle to close.
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                    names.emplace_back(found.cFileName);
            } while (names.size() < kMaxScenarioScan && FindNextFileA(search, &found));
            FindClose(search);
        }
    }
    // The directory's own order is arbitrary.
    std::sort(names.begin(), names.end());
    // The limit is applied after sorting, so a folder with too many files loses those that sort
    // last and not a random part.
    for (size_t i = 0; i < names.size() && i < size_t(kMaxScenarios); ++i)
        mScenarioList->AddEntry(names[i].GetText());
    mScenarioList->ResetScroll();
    int found = -1;
    // Stops at the first match. With nothing chosen before, the text is empty and the loop does
    // not run.
    for (int i = 0; chosen.Length() > 0 && i < mScenarioList->GetEntryCount() && found < 0; ++i)
        if (mScenarioList->GetEntry(i) == chosen)
            found = i;
    if (found >= 0)
        mScenarioList->ScrollTo(found);
    else
        mScenarioList->ClearSelection();
}

// Changes only the widgets: without hardware drawing 640 is pressed, 800 is disabled and the grey
// cover is shown. It does not store a resolution, so callers that need 640 call SetResolution as
// well.
void GameOptions::ShowHardwareCover(bool hardware)
{
    VButton* eightHundred = Button("EightHundred");
    if (!hardware) {
        Press(Button("SixForty"), true);
        Press(eightHundred, false);
        EnableWidget(eightHundred, false);
    } else {
        EnableWidget(eightHundred, true);
    }
    ShowWidget(mGreyRez, !hardware);
}

// Keeps the settings, the display and the two buttons in step. The buttons change even when there
// are no settings or no display.
void GameOptions::SetResolution(bool eightHundred)
{
    const int width = eightHundred ? 800 : 640;
    const int height = eightHundred ? 600 : 480;
    if (GameSettings* settings = CurrentSettings()) {
        settings->mScreenWidth = width;
        settings->mScreenHeight = height;
    }
    if (gGameApp.mDisplay != nullptr)
        gGameApp.mDisplay->SetSettingsSize(width, height);
    Press(Button("SixForty"), !eightHundred);
    Press(Button("EightHundred"), eightHundred);
}

void GameOptions::ShowResolution()
{
    ShowWidget(mGreyRez, false);
    const GameSettings* settings = CurrentSettings();
    // Without hardware drawing this does more than show: it also puts 640 by 480 into the settings
    // and the display.
    if (settings != nullptr && settings->mUseHardware == 0) {
        SetResolution(false);
        ShowHardwareCover(false);
        return;
    }
    // The display's size comes first, then the one in the settings, and 640 when neither exists.
    const int width = gGameApp.mDisplay != nullptr ? gGameApp.mDisplay->GetSettingsWidth()
                      : settings != nullptr        ? settings->mScreenWidth
                                                   : 640;
    EnableWidget(Button("EightHundred"), true);
    Press(Button("SixForty"), width == 640);
    // Any width other than 640 is shown as the 800 choice, so one of the two buttons is always
    // pressed.
    Press(Button("EightHundred"), width != 640);
}

void GameOptions::FillHostAddresses()
{
    mAddresses.clear();
    // The set removes duplicates and gives a sorted order, so the rows do not depend on the order
    // in which the addresses are found.
    std::set<String> found;
    NetHost::ListLocalAddresses(&found);
    for (const String& address : found)
        if (address.Length() > 0)
            mAddresses.push_back(address);
    if (mHostAddress == nullptr)
        return;
    mHostAddress->ClearItems();
    // Row 0 is the default address. The address at index i therefore stands in row i + 1, which
    // ChooseHostAddress has to undo.
    mHostAddress->AddItem(gGameApp.GetNetworkText(kDefaultAddressText).GetText());
    for (const String& address : mAddresses)
        mHostAddress->AddItem(address.GetText());
    const GameSettings* settings = CurrentSettings();
    // With fewer than two addresses there is nothing to choose, so row 0 is selected and the box
    // disabled. The settings are left alone.
    if (mAddresses.size() < 2 || settings == nullptr) {
        mHostAddress->Enable(true);
        mHostAddress->SelectEntry(0);
        mHostAddress->Enable(false);
        // Disabling empties the shown text: the player still reads the address the game uses, the
        // machine's only one, or the default.
        if (auto* shown = dynamic_cast<VButton*>(mHostAddress->FindOptionalChild("TextAreaBtn")))
            shown->SetText(mAddresses.size() == 1 ? mAddresses[0].GetText()
                                                  : gGameApp.GetNetworkText(kDefaultAddressText).GetText());
        return;
    }
    mHostAddress->Enable(true);
    // Row 0 stays when the default is in use or when the preferred address is no longer among
    // those found. A preferred address at index 1 gives row 2.
    int row = 0;
    if (settings->mUseDefaultNetworkAddress == 0)
        for (size_t i = 0; i < mAddresses.size(); ++i)
            if (mAddresses[i] == settings->mPreferredNetworkAddress)
                row = int(i) + 1;
    mHostAddress->SelectEntry(row);
}

void GameOptions::Show(bool on)
{
    // OnEntry stores each key, so a name may have been left empty or without a letter or digit.
    // Hiding the screen is where such names get their defaults.
    if (!on) {
        if (GameSettings* settings = CurrentSettings()) {
            if (!ContainsAlphanumeric(settings->mPlayerName)) {
                settings->mPlayerName = GameSettings::kDefaultPlayerName;
                ShowEntry(kPlayerName, settings->mPlayerName);
            }
            if (!ContainsAlphanumeric(settings->mGameName)) {
                settings->mGameName = GameSettings::kDefaultGameName;
                ShowEntry(kGameName, settings->mGameName);
            }
        }
        // A port entry left with a text that names no port shows the port kept.
        for (int entry = kInfoPort; entry < kEntryCount; ++entry)
            if (const uint16_t* port = PortSetting(entry))
                if (const String shown(std::to_string(*port).c_str());
                    mEntries[size_t(entry)] != nullptr && mEntries[size_t(entry)]->GetText() != shown)
                    ShowEntry(entry, shown);
        ProcessContainer::Show(false);
        return;
    }
    ProcessContainer::Show(true);
    // Everything is read again each time the screen is shown, so changes in the scenario folder or
    // in the machine's addresses appear.
    ShowSettings();
    FillScenarioList();
    ShowResolution();
    FillHostAddresses();
}

// ---- Changes ----

void GameOptions::OnSlider(VSlider& slider)
{
    GameSettings* settings = CurrentSettings();
    if (settings == nullptr)
        return;
    const String& name = slider.GetName();
    const int32_t value = slider.GetValue();
    // A range from the screen file may reach past what a volume holds.
    const bool volume = value >= 0 && value <= 10;
    if (name == "Slider3") {
        // The steps are compared, not the volumes, so a stored volume between two steps is kept
        // until the slider really moves. Step 7 is stored as 70.
        if (volume && value != VolumeStep(settings->m3DSoundVolume)) {
            settings->m3DSoundVolume = value * 10;
            ShowNumber("SoundVolNum", value);
        }
    } else if (name == "EnviroSlider") {
        if (volume && value != VolumeStep(settings->m2DSoundVolume)) {
            settings->m2DSoundVolume = value * 10;
            ShowNumber("EnviroVolNum", value);
        }
    } else if (name == "Slider2") {
        if (volume && value != VolumeStep(settings->mUISoundVolume)) {
            // The interface volume is set through the game object, while the other two volumes are
            // written straight into the settings.
            gGameApp.SetUISoundVolume(float(value * 10));
            ShowNumber("SoundUIVolNum", value);
        }
    } else if (name == "Slider4") {
        // The gamma divides by the maximum.
        const int32_t maximum = slider.GetMaximum();
        // Returns for a maximum of 0 or less, and for a position that the current gamma already
        // gives, so the gamma is not set anew without need.
        if (maximum <= 0 || value == GammaToSlider(settings->mGamma, maximum))
            return;
        // The reverse of GammaToSlider: half of the maximum gives the gamma midway between the two
        // ends. The clamp holds for a slider whose value lies outside 0 to maximum.
        const float gamma =
            std::clamp(float(value) / float(maximum) * (kGammaHigh - kGammaLow) + kGammaLow, kGammaLow, kGammaHigh);
        settings->mGamma = gamma;
        gRenderer.SetGamma(gamma);
        ShowNumber("GammaNum", value);
    } else if (name == "Slider5") {
        if (value != settings->mScreenSize) {
            settings->mScreenSize = value;
            ShowNumber("ScreensizeNum", value);
        }
    }
}

void GameOptions::RestartMusic()
{
    gGameApp.PlayShellMusic();
}

// Applies a button by its name and returns whether it knew that name; for others HandleEvent goes
// on to the container.
bool GameOptions::OnToggle(VButton& button)
{
    GameSettings* settings = CurrentSettings();
    if (settings == nullptr)
        return false;
    const String& name = button.GetName();
    // The setting follows the button's present state and does not flip its own value, so the two
    // cannot drift apart.
    const bool on = button.IsOn();
    if (name == "Hardware") {
        settings->mUseHardware = on ? 1 : 0;
        // Switching hardware drawing off also stores 640 by 480, since 800 cannot be chosen
        // without it. Switching it on leaves the resolution as it was.
        if (!on)
            SetResolution(false);
        ShowHardwareCover(on);
        if (gGameApp.mInputHandler != nullptr)
            gGameApp.mInputHandler->mPendingAction = kHardwarePopupReason;
        if (UIManager* ui = screens::Manager()) {
            // If the game has no text of its own for this message, the built-in kRestartText is
            // shown.
            const String& text = gGameApp.GetNetworkText(kHardwarePopupText);
            ui->ShowMessage(true, text.Length() > 0 ? text.GetText() : kRestartText, 1);
        }
    } else if (name == "Fog") {
        settings->mFogOn = on ? 1 : 0;
    } else if (name == "Clouds") {
        settings->mCloudsOn = on ? 1 : 0;
    } else if (name == "Movies") {
        settings->mShowIntroMovies = on ? 1 : 0;
    } else if (name == "PasswordBtn") {
        settings->mPasswordRequired = on ? 1 : 0;
    } else if (name == "Behindfirewall") {
        settings->mBehindFirewall = on ? 1 : 0;
    } else if (name == "Music") {
        settings->mMusicOn = on ? 1 : 0;
        // Both the sound manager and its CD player may be absent; the setting has already changed
        // by then.
        if (!on) {
            if (gGameApp.mSoundManager != nullptr)
                if (CdAudioPlayer* cd = gGameApp.mSoundManager->GetCdPlayer())
                    cd->Stop();
        } else {
            RestartMusic();
        }
    } else if (name == "SixForty" || name == "EightHundred") {
        // One of the two is always chosen: pressing the chosen one again keeps it.
        SetResolution(name == "EightHundred");
    } else {
        return false;
    }
    return true;
}

// Stores what the player typed. It runs for each event of an entry, so it first finds out whether
// the text has changed.
void GameOptions::OnEntry(int entry, VTextComponent& field)
{
    GameSettings* settings = CurrentSettings();
    if (settings == nullptr)
        return;
    const int limit = EntryLength(entry);
    // The length is checked here too, so that a longer text does not reach the settings even if
    // the field lets it through.
    if (int(field.GetText().Length()) > limit)
        field.SetText(Cut(field.GetText(), limit).GetText());
    const String text = field.GetText();
    // This also guards the built-in password. That one is shown as an empty text, so an event that
    // leaves the entry empty matches the remembered text and does not overwrite the setting.
    if (text == mEntryTexts[size_t(entry)])
        return;
    mEntryTexts[size_t(entry)] = text;
    switch (entry) {
    case kPlayerName: settings->mPlayerName = text; break;
    case kGameName: settings->mGameName = text; break;
    case kPassword: settings->mPassword = text; break;
    default: {
        // Each key stores the port its text makes. A text that makes none (empty, 0, past 65535)
        // gives back the port from before the typing, not the last prefix that was one: "70000"
        // typed must not leave 7000.
        uint16_t* setting = PortSetting(entry);
        uint16_t port = 0;
        if (setting != nullptr)
            *setting = ParsePort(text, port) ? port : mPortsBefore[size_t(entry - kInfoPort)];
        break;
    }
    }
}

void GameOptions::ChooseHostAddress()
{
    GameSettings* settings = CurrentSettings();
    if (settings == nullptr || mHostAddress == nullptr)
        return;
    const int row = mHostAddress->GetSelectedIndex();
    // Row 1 is the address at index 0, so one is subtracted. The upper bound keeps the row within
    // the addresses found when the screen was shown.
    if (row >= 1 && size_t(row) <= mAddresses.size()) {
        settings->mUseDefaultNetworkAddress = 0;
        settings->mPreferredNetworkAddress = mAddresses[size_t(row) - 1];
        return;
    }
    // Row 0, no row and a row past the end all mean the default address. The preferred address is
    // kept in the settings but not used.
    settings->mUseDefaultNetworkAddress = 1;
    if (row != 0)
        mHostAddress->SelectEntry(0);
}

void GameOptions::LoadScenario()
{
    if (mScenarioList == nullptr || gGameApp.mBattle.mArbiter == nullptr)
        return;
    const String& name = mScenarioList->GetEntry(mScenarioList->GetSelectedEntry());
    if (name.Length() == 0)
        return;
    // The name comes from a list of file names and must have no folder part before it goes to the
    // arbiter.
    if (!FileName::IsBareFileName(name.GetText())) {
        gDebugLog << "GameOptions: refused scenario name \"" << LogEscaped(name) << "\"" << '\n';
        gDebugLog.Flush();
        return;
    }
    gGameApp.mBattle.mArbiter->LoadMission(name.GetText());
}

// Sets each setting and its control side by side, because changing a control from code is not
// relied on to run OnToggle or OnSlider. The file is not written here; Leave does that.
void GameOptions::OnReset()
{
    GameSettings* settings = CurrentSettings();
    if (settings == nullptr)
        return;
    settings->mJoinPort = kResetJoinPort;
    settings->mInfoPort = kResetInfoPort;
    settings->mAnnouncePort = kResetAnnouncePort;
    ShowEntry(kJoinPort, String(std::to_string(kResetJoinPort).c_str()));
    ShowEntry(kInfoPort, String(std::to_string(kResetInfoPort).c_str()));
    ShowEntry(kAnnouncePort, String(std::to_string(kResetAnnouncePort).c_str()));
    // Makes the reset ports the ones to fall back on. Without this, a bad text typed afterwards
    // would bring back the port from before the reset.
    KeepPortsAsTheyAre();
    Press(Button("Hardware"), true);
    settings->mUseHardware = 1;
    ShowWidget(mGreyRez, false);
    Press(Button("Fog"), true);
    settings->mFogOn = 1;
    // Music that is already on is left alone, so a reset does not start the playing track again.
    if (VButton* music = Button("Music"); music != nullptr && !music->IsOn()) {
        music->SetPressed(true);
        settings->mMusicOn = 1;
        RestartMusic();
    }
    Press(Button("Movies"), true);
    settings->mShowIntroMovies = 1;
    Press(Button("Clouds"), true);
    settings->mCloudsOn = 1;
    EnableWidget(Button("EightHundred"), true);
    // The reset goes to 640 by 480 although hardware drawing is now on; 800 stays enabled for the
    // player to choose.
    SetResolution(false);
    Press(Button("Behindfirewall"), false);
    settings->mBehindFirewall = 0;
    settings->m3DSoundVolume = kResetVolume;
    SetSliderQuietly(Slider("Slider3"), VolumeStep(kResetVolume));
    ShowNumber("SoundVolNum", VolumeStep(kResetVolume));
    // Sets the interface volume through the same call as OnSlider, so both ways have the same
    // effect.
    gGameApp.SetUISoundVolume(float(kResetVolume));
    SetSliderQuietly(Slider("Slider2"), VolumeStep(kResetVolume));
    ShowNumber("SoundUIVolNum", VolumeStep(kResetVolume));
    settings->m2DSoundVolume = kResetVolume;
    SetSliderQuietly(Slider("EnviroSlider"), VolumeStep(kResetVolume));
    ShowNumber("EnviroVolNum", VolumeStep(kResetVolume));
    settings->mGamma = kResetGamma;
    // The renderer is told as well as the settings, so the picture changes at once.
    gRenderer.SetGamma(kResetGamma);
    if (VSlider* gamma = Slider("Slider4")) {
        const int32_t position = GammaToSlider(kResetGamma, gamma->GetMaximum());
        SetSliderQuietly(gamma, position);
        ShowNumber("GammaNum", position);
    }
    settings->mScreenSize = kResetScreenSize;
    SetSliderQuietly(Slider("Slider5"), kResetScreenSize);
    ShowNumber("ScreensizeNum", kResetScreenSize);
    // The server password is the player's own: a reset leaves it.
    settings->mPasswordRequired = 0;
    Press(Button("PasswordBtn"), false);
    settings->mPlayerName = GameSettings::kDefaultPlayerName;
    ShowEntry(kPlayerName, settings->mPlayerName);
    settings->mGameName = GameSettings::kDefaultGameName;
    ShowEntry(kGameName, settings->mGameName);
}

std::string GameOptions::NotSavedText(const char* path, const std::string& reason)
{
    return std::string("The options could not be saved: ") + path + " cannot be written (" + reason + ").";
}

void GameOptions::Leave()
{
    // The switch stands before the write, so that when it hides this screen, the default names
    // that Show(false) puts in can still reach the file.
    screens::SwitchTo(ScreenManager::kMainMenu);
    // Saved now, so that the player hears of a file that cannot be written while still here to
    // read it; the exit saves again.
    GameSettings* settings = CurrentSettings();
    GameSettings::WriteFailure failure;
    // A successful write ends here, and so does a call without settings, as there is nothing to
    // save.
    if (settings == nullptr || settings->Write(settings->mFileName, &failure))
        return;
    // What stood in the way, the settings file or the one written first, and why.
    const char* named = settings->mFileName.GetText();
    // The failure's own path is preferred, since another file than the settings file may have been
    // the one that failed. A null file name becomes an empty text.
    const std::string path = !failure.path.empty() ? failure.path : std::string(named != nullptr ? named : "");
    if (UIManager* ui = screens::Manager())
        ui->ShowMessage(true, NotSavedText(path.c_str(), platform::WriteFailureReason(failure.error)).c_str(),
                        UIManager::kModeSingleOk, path.c_str());
}

// Sorts events by type and then by source. What no branch takes, including an event without a
// source, goes to the container.
bool GameOptions::HandleEvent(const ui::Event& event)
{
    VComponent* source = event.mSource;
    if (source == nullptr)
        return ProcessContainer::HandleEvent(event);
    const String& name = source->GetName();
    switch (event.mType) {
    case ui::kEventValueChanged:
        // Only a slider placed directly on the screen counts as a setting; one inside another
        // widget is left to the container.
        if (auto* slider = dynamic_cast<VSlider*>(source); slider != nullptr && slider->GetParent() == this) {
            OnSlider(*slider);
            return true;
        }
        break;
    case ui::kEventPressed:
        // Compared by pointer. The source is not null here, so a list that was not found cannot
        // match. Pressing an entry loads that world file at once.
        if (source == mScenarioList) {
            LoadScenario();
            return true;
        }
        if (source == mHostAddress) {
            ChooseHostAddress();
            return true;
        }
        // The parent test leaves out buttons inside other widgets, such as the text button of the
        // address box.
        if (auto* button = dynamic_cast<VButton*>(source); button != nullptr && button->GetParent() == this)
            if (OnToggle(*button))
                return true;
        break;
    case ui::kEventClicked:
        // The text entries report their changes as clicks, so they are looked for before the named
        // buttons.
        for (int i = 0; i < kEntryCount; ++i)
            if (source == mEntries[size_t(i)]) {
                OnEntry(i, *mEntries[size_t(i)]);
                return true;
            }
        if (name == "ExitBtn") {
            Leave();
            return true;
        }
        if (name == "ResetBtn") {
            OnReset();
            return true;
        }
        break;
    default: break;
    }
    return ProcessContainer::HandleEvent(event);
}

bool GameOptions::OnChar(const ui::Event& event)
{
    // Escape does the same as ExitBtn, saving included.
    if (event.mA == kCharEscape) {
        Leave();
        return true;
    }
    return ProcessContainer::OnChar(event);
}

void GameOptions::Draw(Surface* target)
{
    // An open address list reaches over its neighbours, so it is moved to the top before drawing;
    // otherwise they could cover it.
    if (mHostAddress != nullptr && mHostAddress->IsOpen())
        BringToTop(mHostAddress);
    ProcessContainer::Draw(target);
}
