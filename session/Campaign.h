// A single-player campaign: its scenarios, the player's progress and the side's commanders.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/String.h"

class Scenario {
public:
    Scenario() = default;
    Scenario(const Scenario&) = default;
    Scenario& operator=(const Scenario&) = default;
    virtual ~Scenario() = default;

    String GetMissionFileName() const { return mMissionFile; }

    // Texts 1-4 come from the brief file, 5-8 from the scenario list.
    std::array<String, 8> mTexts;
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

    // Makes the campaign's folder below the saved-games folder; a name that cannot be a folder
    // leaves the campaign without one.
    explicit Campaign(const String& name);
    Campaign(const Campaign&) = delete;
    Campaign& operator=(const Campaign&) = delete;
    virtual ~Campaign();

    // Faction 1 reads "\Demous.mis", faction 2 "\Demochina.mis"; any other faction reads nothing.
    bool ReadScenarioList(int32_t faction);
    bool SaveCampaignStatus() const;
    bool ReadCampaignStatus();
    void AdvanceScenario();
    // The scenario being played: one less while it is replayed.
    int32_t GetCurrentScenario() const { return mReplay != 0 ? mCurrentScenario - 1 : mCurrentScenario; }
    int32_t GetScenarioCount() const { return int32_t(mScenarios.size()); }
    // Null outside the list.
    const Scenario* GetScenario(int32_t index) const
    {
        return index >= 0 && index < GetScenarioCount() ? &mScenarios[size_t(index)] : nullptr;
    }
    const String& GetName() const { return mName; }
    // Empty when the name was refused.
    const String& GetFolder() const { return mFolder; }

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
};
