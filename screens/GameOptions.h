// The shell's options screen (screen 4): display, sound, player and network settings, each
// written into the settings object as its control changes; the file is written when the screen
// is left and at exit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"

class VButton;
class VDropDownListBox;
class VSlider;
class VTextBtnBox;
class VTextComponent;

class GameOptions : public ProcessContainer {
public:
    static constexpr int kScreenId = ScreenManager::kGameOptions;
    static constexpr int kMaxScenarios = 100;
    static constexpr int kNameLength = 22;
    static constexpr int kPortDigits = 5;
    static constexpr int32_t kCharEscape = 27;
    static constexpr float kGammaLow = 0.5f;
    static constexpr float kGammaHigh = 5.0f;
    // The shell pop-up after a change of hardware use, and its text.
    static constexpr int32_t kHardwarePopupReason = 10;
    static constexpr int kHardwarePopupText = 9;
    // Said instead when the text table has no such line.
    static constexpr const char* kRestartText = "The change takes effect when the game is started again.";
    // Said when leaving the screen could not write the settings file: path, the host file that
    // stood in the way (the settings file, or the one written first); reason, why
    // (platform::WriteFailureReason's words).
    static std::string NotSavedText(const char* path, const std::string& reason);
    // The application's text naming the default host address.
    static constexpr int kDefaultAddressText = 5;

    // The six entries that report their keys, in this order.
    enum Entry { kPlayerName, kGameName, kPassword, kInfoPort, kAnnouncePort, kJoinPort, kEntryCount };
    static const char* const kEntryNames[kEntryCount];

    const String& GetClassName() const override;
    // Finds the kept controls; the entries report their keys and the password entry is masked.
    void ApplyColorKey() override;
    // Shown: every setting into its control, the scenario list and the host addresses. Hidden: a
    // player or game name without a letter or digit becomes the default.
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    // Esc goes back to the main menu, as ExitBtn does (see Leave).
    bool OnChar(const ui::Event& event) override;
    // An open host-address list is drawn over the other controls.
    void Draw(Surface* target) override;

    // The slider position of a gamma for a slider maximum: 0 to the maximum, a gamma outside
    // 0.5-5.0 at the nearer end.
    static int32_t GammaToSlider(float gamma, int32_t maximum);
    // The port of an entry's text: its leading digits (at most five) when they make 1-65535;
    // false otherwise.
    static bool ParsePort(const String& text, uint16_t& port);
    // The most characters an entry takes.
    static int EntryLength(int entry);

    const std::vector<String>& GetAddresses() const { return mAddresses; }

private:
    void ShowSettings();
    void FillScenarioList();
    void ShowResolution();
    void FillHostAddresses();
    void ChooseHostAddress();
    void OnSlider(VSlider& slider);
    // True when the toggle was one of the screen's.
    bool OnToggle(VButton& button);
    void OnEntry(int entry, VTextComponent& field);
    void OnReset();
    // Back to the main menu, writing the settings file; a write that fails is said in a pop-up.
    void Leave();
    void LoadScenario();
    // The resolution into the settings and the display; the buttons follow.
    void SetResolution(bool eightHundred);
    void ShowHardwareCover(bool hardware);
    void RestartMusic();
    // An entry's text, remembered as the text the setting already holds.
    void ShowEntry(int entry, const String& text);
    // The setting of a port entry; null for the other entries or without settings.
    static uint16_t* PortSetting(int entry);
    // The ports as they stand become the ones a text that names no port gives back.
    void KeepPortsAsTheyAre();
    void ShowNumber(const char* name, int32_t value);
    VButton* Button(const char* name) const;
    VSlider* Slider(const char* name) const;

    VTextBtnBox* mScenarioList = nullptr; // children
    VTextComponent* mPlayerNameEntry = nullptr;
    VDropDownListBox* mHostAddress = nullptr;
    VComponent* mGreyRez = nullptr;
    std::array<VTextComponent*, kEntryCount> mEntries{};
    // What each entry showed when its setting was last shown or written: keys that change no
    // text (arrows, Tab) write nothing.
    std::array<String, kEntryCount> mEntryTexts;
    // The info, announce and join ports as they were when the screen was shown or reset.
    std::array<uint16_t, kEntryCount - kInfoPort> mPortsBefore{};
    // The local machine's addresses, each once, in ascending text order.
    std::vector<String> mAddresses;
};
