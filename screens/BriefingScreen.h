// The three briefing screens of a campaign mission (MissionBrief 3, ForceConfig 13, ForcePlacement
// 14): their tab bar, the spoken briefing with the officer of the player's side, and the platoon
// bar of the two force screens.
#pragma once

#include <array>
#include <cstdint>

#include "core/String.h"
#include "objects/ObjectKind.h"
#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"

class Force;
class GameObject;
class Scenario;
class SoundManager;
class Sound;
class VButton;
class VTextBtnBox;
class Unit;

class BriefingScreen : public ProcessContainer {
public:
    static constexpr int kMissionBriefId = ScreenManager::kMissionBrief;
    static constexpr int kForceConfigId = ScreenManager::kForceConfig;
    static constexpr int kForcePlacementId = ScreenManager::kForcePlacement;
    // The speech plays at this share of the UISoundVolume setting.
    static constexpr float kSpeechVolumeShare = 0.8f;

    // Stops a playing speech, but only while the sound manager that made it is still there: the
    // application deletes its sound manager before the display that holds the screens.
    ~BriefingScreen() override;

    // The post-load step: the toolkit's, then the children are bound.
    void ApplyColorKey() override;
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    // Tab goes to the next briefing screen, Esc to the main menu.
    bool OnChar(const ui::Event& event) override;
    // The toolkit's drawing, then a pending speech starts.
    void Draw(Surface* target) override;

    Sound* GetSpeech() const { return mSpeech; }
    bool IsSpeechPending() const { return mSpeechPending; }
    virtual int GetScreenId() const = 0;

    // The campaign's scenario being played (the rules' current one), or null.
    static const Scenario* CurrentScenario();

protected:
    // This screen's text and speech name in the scenario record.
    virtual String GetSpokenText(const Scenario& scenario) const = 0;
    virtual String GetSpeechName(const Scenario& scenario) const = 0;
    // Finds the children; screens add their own.
    virtual void BindChildren();
    // Show(true) after the portraits and before the text and the heard flag.
    virtual void OnShown() {}
    // Show(false).
    virtual void OnHidden() {}
    // The screen's own tab: nothing but the toolkit's handling.
    bool IsOwnTab(const String& name) const;

    void StopSpeech();
    void StartPendingSpeech();

    VTextBtnBox* mSpokenText = nullptr;
    VComponent* mFaceUS = nullptr;
    VComponent* mFaceChina = nullptr;
    Sound* mSpeech = nullptr;
    // The manager that handed out mSpeech; the speech is only touched while it is the current one.
    SoundManager* mSpeechOwner = nullptr;
    bool mSpeechPending = false;

private:
    // The speech is still one of its manager's streams (a purge or a replay of the name deletes it).
    bool IsSpeechAlive() const;
};

// ForceConfig and ForcePlacement: sixteen platoon toggles in two groups of eight and five vehicle
// buttons.
class PlatoonBarScreen : public BriefingScreen {
public:
    static constexpr int kPlatoonCount = 16;
    static constexpr int kVehicleSlots = 5;
    static constexpr int kGraphicsNames = 8;

    bool HandleEvent(const ui::Event& event) override;
    // "set_vehicle_graphics" and up to eight names (more are read and dropped).
    bool ParseProperty(const char* line, int index, int extra) override;

    // Platoon 0-15 of the local force; any other index does nothing.
    virtual void SelectPlatoon(int index);
    virtual void SelectVehicle(int slot) = 0;
    // After a mission: the first platoon, group A-H, PlatoonToggleA pressed.
    void Reset();
    // The selected platoon's vehicle in that slot, or before the battle (its vehicles not yet made)
    // the template of that place in its list; null when there is none.
    GameObject* GetPlatoonVehicle(int slot) const;
    void ShowPlatoonGroup(bool firstGroup);

    int GetSelectedPlatoon() const { return mPlatoonIndex; }
    int GetSelectedVehicle() const { return mVehicleSlot; }
    int32_t GetCommanderIndex() const { return mCommanderIndex; }
    Unit* GetSelectedUnit() const;
    const String& GetGraphicsName(int i) const { return mGraphicsNames[size_t(i)]; }

protected:
    void BindChildren() override;
    void OnShown() override;
    // What happens to the vehicle buttons and the face when the slot holds no platoon.
    virtual void ShowEmptyPlatoon() = 0;
    // The platoon is there: the screen's own steps (commander, vehicle buttons).
    virtual void ShowPlatoon(Unit& platoon) = 0;
    // ForceConfig re-selects only another platoon; ForcePlacement always.
    virtual bool ReselectsSamePlatoon() const = 0;
    // The icon of the vehicle in a slot onto its button, or nothing; true when the vehicle exists.
    bool ShowVehicleIcon(int slot);
    VButton* TankButton(int slot) const;

    int32_t mCommanderIndex = 0;
    int mPlatoonIndex = 0;
    int mVehicleSlot = 0;
    Force* mForce = nullptr;
    // By id: the platoon may be gone by the next use.
    ObjectId mUnitId = kNoObjectId;
    VContainer* mGroupAtoH = nullptr;
    VContainer* mGroupItoP = nullptr;
    VButton* mPressedToggle = nullptr;
    VButton* mPressedVehicle = nullptr;
    VComponent* mCommanderFace = nullptr;
    VContainer* mPlatoonBar = nullptr;
    std::array<VButton*, kVehicleSlots> mTanks{};
    std::array<String, kGraphicsNames> mGraphicsNames{String(""), String(""), String(""), String(""),
                                                      String(""), String(""), String(""), String("")};
};
