// The single-player campaign set-up (screen 2): the campaigns kept in the saved-games folder, a
// new campaign's name and side, deleting one, the missions reached so far, and starting a mission
// (the campaign's current one, an earlier one again, or a mission's saved game).
#pragma once

#include <cstdint>
#include <string>

#include "screens/ProcessContainer.h"
#include "screens/ScreenManager.h"

class Campaign;
class VButton;
class VTextBtnBox;
class VTextComponent;

class SinglePlayerSetup : public ProcessContainer {
public:
    static constexpr int kScreenId = ScreenManager::kSinglePlayerSetup;
    // The most campaigns the list holds: the listing stops at it, and New campaign makes none past
    // it (every campaign made can be found in the list).
    static constexpr int kMaxListed = 99;
    // Questions asked through the pop-up, kept in the input handler's mode word.
    static constexpr int32_t kAskLoadSavedGame = 6;
    static constexpr int32_t kAskDelete = 7;
    static constexpr int32_t kAskOverwrite = 8;
    // Not a question: the pop-up said why no campaign was made (or deleted); its OK gives the name
    // field back its keys.
    static constexpr int32_t kToldNotDone = 9;
    // The pop-up's notice when a listed campaign's status could not be read, worded as the one of
    // a saved game that could not be read.
    static constexpr const char* kNotReadText = "The campaign could not be read.";

    const String& GetClassName() const override;
    // The post-load step: the toolkit's, then the children are bound.
    void ApplyColorKey() override;
    // Shown: the campaigns are listed again and the last one shown (or the new-campaign panel
    // opened). Hidden: the load progress goes back to 0.
    void Show(bool on) override;
    bool HandleEvent(const ui::Event& event) override;
    // Enter confirms a new campaign; Esc cancels it, or goes back to the main menu.
    bool OnChar(const ui::Event& event) override;

    // The name filter over a whole text: what remains once each character the name field refuses
    // is taken out (language 0 takes letters and digits, and blanks after one of them).
    static String FilterName(const char* text, int language);
    // The pop-up's words when no name was typed, when a name cannot be a campaign's folder, and
    // when a campaign cannot be made or deleted on disk (path: what stands in the way; reason: why
    // it could not be written, platform::WriteFailureReason's words).
    static std::string NoNameText();
    static std::string RefusedNameText();
    static std::string NameTakenText(const char* name, const char* path);
    static std::string NotMadeText(const char* name, const char* path, const std::string& reason);
    static std::string NotDeletedText(const char* name, const char* path);
    // The pop-up's words when the list holds kMaxListed campaigns and New campaign makes none.
    static std::string ListFullText();
    // campaign folder + the mission's file name with the extension "Sav"; empty when either is
    // missing.
    static String SavedGamePath(const Campaign& campaign, int32_t scenario);
    // The same saved game as the journal names it, below the saved-games folder: the campaign's
    // name + "\" + the mission's base name + ".Sav" (the pause menu's name for it); empty when
    // either is missing.
    static String SavedGameName(const Campaign& campaign, int32_t scenario);

    // Selects the listed campaign of that name (any letter case) and shows it; nothing when it is
    // not listed.
    void ShowCampaignNamed(const String& name);

    const String& GetSavedGamePath() const { return mSavedGamePath; }
    bool IsNewCampaignOpen() const;

protected:
    // The steps of the screen, in the order the screen runs them.
    virtual void FillList();
    virtual void SetMode(bool flip);
    virtual void ShowCampaign();
    virtual void CreateCampaign(bool confirm);
    virtual void CancelNewCampaign();
    virtual void DeleteCampaign(const String& name);
    virtual void Resume();
    virtual void Briefing();
    virtual void LoadSavedGame();
    // Loads the selected mission with its progress frames and shows its brief; false (and back
    // on this screen) when the world file does not load.
    virtual bool LoadSelectedMission();
    bool HasSavedGame();

private:
    void BindChildren();
    void AnswerPopup(int32_t answer);
    // Shows the text in the pop-up with its OK button alone; the path in it, when one is given, is
    // what gives way when the text is too long for the pop-up.
    void Tell(const std::string& text, const std::string& path = std::string());
    void FilterNameEntry();
    void TakeFocusBack();
    void SetCommanderAvailability() const;
    // The list holds kMaxListed campaigns: a new one could not be shown in it.
    bool IsListFull() const;
    // The listed campaign whose name matches without regard to ASCII case; -1 for none.
    int FindListed(const char* name) const;
    Campaign* ShownCampaign() const;

    String mSavedGamePath{""};
    VContainer* mCampaignInfo = nullptr;
    VContainer* mNewCampaign = nullptr;
    VComponent* mDisabledSurface = nullptr;
    VComponent* mSideText = nullptr;
    VComponent* mDifficulty = nullptr;
    VTextBtnBox* mMissionList = nullptr;
    VTextBtnBox* mCampaignList = nullptr;
    VTextComponent* mNameEntry = nullptr;
    VButton* mNewButton = nullptr;
    VButton* mResumeButton = nullptr;
    VButton* mDeleteButton = nullptr;
    VButton* mBriefingButton = nullptr;
    VButton* mUSAll = nullptr;
    VButton* mChinaAll = nullptr;
    VComponent* mOk = nullptr;
    VComponent* mCancel = nullptr;
    VComponent* mFlagUs = nullptr;
    VComponent* mFlagCh = nullptr;
};
