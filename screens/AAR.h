// The after-action report of a single-player mission (screen 9): won or lost, the mission time and
// map, the objectives, the losses of both sides with each platoon's commander and vehicles, and the
// way on: the next mission, the same one again, or the main menu. It writes the campaign's progress.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"
#include "session/Campaign.h"

class ForceStructureRecord;
class VButton;
class VTextBtnBox;

class AAR : public ProcessContainer {
public:
    static constexpr int kScreenId = ScreenManager::kAAR;
    static constexpr int kObjectiveCount = 3;
    static constexpr int kVehicleSlots = 5;
    static constexpr int kPlatoonCount = 16;

    const String& GetClassName() const override;
    // The post-load step: the toolkit's, then the children are bound.
    void ApplyColorKey() override;
    // Shown: the report is filled in (and a first win advances the campaign).
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    // Enter is taken and does nothing; Esc returns to the main menu.
    bool OnChar(const ui::Event& event) override;
    bool OnKeyDown(const ui::Event& event) override;

    // The first tick of the report in the shell says what the report could not save.
    void Tick(float dt) override;

    // Hours, minutes and seconds, each of two digits at least: 3725 reads "01:02:05". A negative
    // or non-finite time reads "00:00:00".
    static String MissionTimeText(float seconds);
    // The pop-up's words when the campaign's progress could not be written: the file (a host path)
    // and why.
    static std::string NotSavedText(const char* path, const std::string& reason);

    bool IsWon() const { return mWon; }
    bool IsLastMission() const { return mLastMission; }
    int GetLocalSlot() const { return mLocalSlot; }
    int GetEnemySlot() const { return mEnemySlot; }
    const String& GetObjectiveText(int i) const { return mObjectives[size_t(i)]; }

protected:
    virtual void Replay();
    virtual void Next();
    // The campaign leaves its replay and the main menu shows.
    virtual void ReturnToMenu();
    // Platoon 0-15 of the local or enemy slot into its view; anything else (or no force) clears it.
    virtual void ShowLostPlatoon(int platoon);
    virtual void ShowKilledPlatoon(int platoon);

private:
    void BindChildren();
    void ShowResult();
    void ShowObjectives();
    void ShowStatistics();
    void ShowObjective(int i);
    // The commander's face, its killed text and the five vehicle pictures of one view.
    void ShowPlatoon(int slot, int platoon, int faction, bool local);
    // The shell stops redrawing and the briefing-entry screen shows while a mission loads; once it
    // has loaded the shell redraws again and its brief shows.
    void StartLoading();
    void ShowLoadedBrief();
    // After a failed load: the progress is 0 and the set-up shows the campaign again.
    void BackToCampaign();
    // Marks the side's commanders by the campaign's statuses (and on Replay revives those lost in
    // the mission just played).
    void MarkCommanders(bool revive) const;
    // The event's source is a button named between the group's first and last toggle (byte order).
    static bool IsToggleOf(const ui::Event& event, const char* first, const char* last);
    // Keeps the words for a save that failed, for the pop-up.
    void NoteNotSaved(const Campaign::SaveFailure& failure);
    // Shows the kept words in the pop-up, once.
    void TellNotSaved();

    VContainer* mAtoHLost = nullptr;
    VContainer* mItoPLost = nullptr;
    VContainer* mAtoHKilled = nullptr;
    VContainer* mItoPKilled = nullptr;
    VButton* mPressedLost = nullptr;
    VButton* mPressedKilled = nullptr;
    VComponent* mCommanderLost = nullptr;
    VComponent* mCommanderKilled = nullptr;
    std::array<VComponent*, kVehicleSlots> mTanksLost{};
    std::array<VComponent*, kVehicleSlots> mTanksKilled{};
    VButton* mCompletedWords = nullptr;
    std::array<VButton*, kObjectiveCount> mObjectiveButtons{};
    VTextBtnBox* mObjectiveText = nullptr;
    std::array<String, kObjectiveCount> mObjectives{String(""), String(""), String("")};
    std::array<bool, kObjectiveCount> mCompleted{};
    const ForceStructureRecord* mRecord = nullptr;
    int mLocalSlot = -1;
    int mEnemySlot = -1;
    bool mWon = false;
    bool mLastMission = false;
    // What the pop-up is to say of a failed save, empty when all was saved, and the file it names.
    std::string mNotSaved;
    std::string mNotSavedPath;
};
