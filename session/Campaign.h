// A single-player campaign: its scenarios, the player's progress and the side's commanders.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "core/String.h"

class Scenario {
public:
    Scenario() = default;
    Scenario(const Scenario&) = default;
    Scenario& operator=(const Scenario&) = default;
    virtual ~Scenario() = default;

    String GetMissionFileName() const { return mMissionFile; }
    // The briefing screens' texts (texts 2-4) and speech file names (texts 5-7).
    String GetMissionBriefText() const { return mTexts[1]; }
    String GetForceConfigText() const { return mTexts[2]; }
    String GetForcePlacementText() const { return mTexts[3]; }
    String GetMissionBriefSpeech() const { return mTexts[4]; }
    String GetForceConfigSpeech() const { return mTexts[5]; }
    String GetForcePlacementSpeech() const { return mTexts[6]; }

    // Texts 1-4 from the brief file of that name in the language's "MissionBrief" folder. A name
    // that is not a plain file name, or a file that cannot be opened, leaves them empty.
    bool ReadBriefFile(const String& fileName);
    // Four tokens; a file that ends early keeps the texts read before it (path names it in the log).
    bool ReadBrief(std::istream& stream, const String& path);

    // Texts 1-4 come from the brief file, 5-8 from the scenario list.
    std::array<String, 8> mTexts;
    // Values 1 and 2 and numbers 1 and 2 are unused record fields: read with the scenario and kept;
    // nothing else reads them.
    float mValue1 = 1.0f;
    float mValue2 = 1.0f;
    String mMissionFile;
    int32_t mNumber1 = 1;
    int32_t mNumber2 = 2;
};

class Campaign {
public:
    static constexpr int kCommanderCount = 22;
    static constexpr int kStatusValues = 3 + kCommanderCount;
    // A commander's status while not lost.
    static constexpr int32_t kNotLost = 22;
    // A status names the scenario a commander was lost in, so scenarios past index 21 could not be
    // told from "not lost": a longer list is cut.
    static constexpr int32_t kMaxScenarios = kNotLost;
    static constexpr int kMaxNameLength = 64;
    // Faction, current scenario, counter, then the commander statuses: the status file's order.
    using StatusValues = std::array<int32_t, kStatusValues>;
    // Why the status was not written: the file the write failed on (the status file, or what
    // stands at the name it is written under first) and the system's error (0: something that is
    // not a plain file stands there).
    struct SaveFailure {
        String path;
        int error = 0;
    };

    // A name that can be one folder below the saved-games folder: not empty, "." or "..", at most
    // kMaxNameLength bytes, none of \ / : * ? " < > | or control characters, no trailing dot or blank.
    static bool IsValidName(const char* name);
    // The scenario list of a faction (1 or 2) in the scenarios folder; empty for any other faction.
    static String GetScenarioListPath(int32_t faction);
    // The records of a scenario list, each with its brief. False when the count is missing or
    // negative (the caller keeps its list); otherwise the complete records read, at most
    // kMaxScenarios, even when the file ends or turns unreadable before the count is reached.
    static bool ParseScenarioList(std::istream& stream, const String& path, std::vector<Scenario>* scenarios);
    // All 25 values present as numbers, faction 1 or 2, statuses 0 to kNotLost; else false.
    static bool ParseCampaignStatus(std::istream& stream, const String& path, StatusValues* values);

    // Makes the campaign's folder below the saved-games folder; a name that cannot be a folder
    // leaves the campaign without one.
    explicit Campaign(const String& name);
    Campaign(const Campaign&) = delete;
    Campaign& operator=(const Campaign&) = delete;
    virtual ~Campaign();

    // Faction 1 reads "\Demous.mis", faction 2 "\Demochina.mis"; any other faction reads nothing.
    bool ReadScenarioList(int32_t faction);
    // Written beside "campaign.svc" and renamed over it: a failed write keeps the old file, and
    // says why in failure when one is given.
    bool SaveCampaignStatus(SaveFailure* failure = nullptr) const;
    // Deletes the campaign of that name: its "campaign.svc" (nothing else goes when that fails),
    // every "*.Sav" in its folder, then the folder when nothing else is left in it. The name must
    // pass IsValidName and its folder be a real folder (not a link) in the saved-games folder.
    // True when the status file was deleted.
    static bool DeleteFiles(const String& name);
    // The faction's scenario list is read with the status, so that the current scenario is known
    // to lie within it; a refused file changes nothing.
    bool ReadCampaignStatus();
    // The next scenario, saved; false (the campaign advanced all the same) when the save failed.
    bool AdvanceScenario(SaveFailure* failure = nullptr);
    // The scenario being played: one less while it is replayed.
    int32_t GetCurrentScenario() const { return mReplay != 0 ? mCurrentScenario - 1 : mCurrentScenario; }
    int32_t GetScenarioCount() const { return int32_t(mScenarios.size()); }
    // Null outside the list.
    const Scenario* GetScenario(int32_t index) const
    {
        return index >= 0 && index < GetScenarioCount() ? &mScenarios[size_t(index)] : nullptr;
    }
    const String& GetName() const { return mName; }
    // Empty when the name was refused or the folder could not be made.
    const String& GetFolder() const { return mFolder; }
    // Why the folder could not be made: the system's error, 0 when it was not tried or was made.
    int GetFolderError() const { return mFolderError; }
    // The folder + "\campaign.svc".
    String GetStatusPath() const { return mFolder + "\\campaign.svc"; }

    std::vector<Scenario> mScenarios;
    int32_t mFaction = 0;
    int32_t mCurrentScenario = 0;
    int32_t mCounter = 1;
    int32_t mScenarioCount = 0;
    uint8_t mReplay = 0;
    std::array<int32_t, kCommanderCount> mCommanderStatus;

private:
    String mName;
    String mFolder;
    int mFolderError = 0;
};
