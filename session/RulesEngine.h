// The rules of the mission being played: game type, which machine plays which side, the forces and
// players, the sides' commanders, objectives, the force-structure record, the screen quote, the
// campaign, the outcome check and the save-game section.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/String.h"
#include "core/StringTable.h"
#include "net/SystemMessages.h"
#include "objects/BattleRules.h"
#include "session/Force.h"
#include "session/ForceStructureRecord.h"
#include "session/Objective.h"
#include "objects/CommanderProfiles.h"
#include "world/MissionDescription.h"

class BattleParts;
class Campaign;

class RulesEngine final : public BattleRules {
public:
    static constexpr int kPlayerCount = 4;
    // The network id of a side no machine plays (250 as a byte).
    static constexpr int8_t kNoMachine = -6;
    // The network id of a client not yet given a side.
    static constexpr int8_t kUnassigned = -3;
    static constexpr uint8_t kNoSlotPlayer = 250;
    // Longest mission name a saved game may hold, its NUL included.
    static constexpr int kMaxSavedMissionName = 1024;
    static constexpr const char* kQuotesFile = "\\ScreenQuotes.txt";

    // The rules of the given battle; the first form's battle is the one the program runs.
    RulesEngine();
    explicit RulesEngine(BattleParts& battle);
    RulesEngine(const RulesEngine&) = delete;
    RulesEngine& operator=(const RulesEngine&) = delete;
    ~RulesEngine() override;

    bool LoadStringTable(const char* path) { return mStringTable.Load(path); }

    // ---- Game type, forces, sides and players ----
    // Deletes players and forces, frees every side and resets the percentages; type 1 plays
    // force 1 here, type 2 takes the server flag (the host copies its game settings).
    void SetGameType(int32_t type, bool isServer);
    // Deletes the forces and makes force 0, "Neutral"; counts outside 0-4 are refused.
    void SetForceCount(int32_t count);
    // A force 0-4 with that faction; forces 1-4 read their side's commanders. Null outside 0-4.
    Force* CreateForce(int32_t index, int32_t faction, const String& name, bool computerControlled);
    Force* GetForce(int index) const override
    {
        return index >= 0 && index < kForceCount ? mForces[size_t(index)].get() : nullptr;
    }
    void SetForceTeam(int index, int32_t team);
    // The outcome of a force; 0 for a slot without one.
    int32_t GetForceOutcome(int index) const;
    bool IsAllDecided() const { return mAllDecided != 0; }
    SideRecord* GetSideRecord(int32_t side) override;
    const SideRecord* GetSideRecord(int32_t side) const override;
    void MarkCommanderLost(int32_t commander) override;
    // The network id that plays a force; kNoMachine outside 0-4.
    int8_t GetSideMachine(int index) const;
    // Gives side 1-4 to a network id (kNoMachine frees it); a side that held the id loses it first.
    void AssignSide(int32_t side, int32_t networkId);
    // Network ids 0-3.
    void AddPlayer(int32_t networkId, const String& name);
    void RemovePlayer(int32_t networkId);
    Player* GetPlayer(int32_t networkId) const
    {
        return networkId >= 0 && networkId < kPlayerCount ? mPlayers[size_t(networkId)].get() : nullptr;
    }

    // ---- Mission ----
    // Reads the mission's description; the name must be a bare name on the local mission list.
    bool LoadMission(const String& name);
    void SetMissionDescription(const MissionDescription& mission);
    // The local mission list: the world files and mission descriptions in the missions folder.
    static bool IsKnownMission(const String& missionsFolder, const char* name);
    // A bare name on the local mission list.
    static bool IsLocalMission(const String& name);
    // The world file at the path carries the time stamp the mission expects; a line in the log
    // says when it does not. Its stamp (0: none could be read) in `stamp`.
    bool IsExpectedWorldFile(const char* path, uint32_t& stamp) const;

    // ---- Campaign ----
    void SetCampaign(std::unique_ptr<Campaign> campaign);
    Campaign* GetCampaign() const { return mCampaign.get(); }
    void SelectScenario(int32_t index);

    // ---- Objectives ----
    // Refused (a log line) for a force outside 0-4 or an id already held.
    bool AddObjective(const String& textKey, int32_t force, int32_t id);
    void SetObjectiveStatus(int32_t id, bool complete);
    void ClearObjectives();
    Objective* GetObjective(int32_t id) const;
    size_t GetObjectiveCount() const { return mObjectives.size(); }
    // The objectives of a force 0-4 in order of creation; empty outside.
    const std::vector<Objective*>& GetObjectiveList(int32_t force) const;

    // ---- Outcome, quotes, records ----
    // Once a frame: decides the battle.
    void UpdateOutcome();
    // Picks the loading screen's quote from "\ScreenQuotes.txt" in the data folder.
    void PickScreenQuote();
    // The quotes file's text; `name` labels the log lines.
    void ReadScreenQuotes(std::istream& in, const char* name);
    void RecordForceStructure();
    void RecordForceStatus();
    ForceStructureRecord* GetForceStructureRecord() const { return mForceStructure.get(); }

    // ---- The "[RulesEngine]" section of a saved game ----
    bool WriteBinary(std::ostream& out) const;
    // All or nothing: a bad section is refused before anything changes.
    bool ReadBinary(std::istream& in);
    // The section read through without changing anything, for the mission that is not loaded yet,
    // whose world file makes forceCount forces. Its objectives' count is not saved: it is the one after which the
    // section ends right before the next section's tag (and its NUL); that count is given back. The stream ends up
    // where the section ends.
    bool CheckBinary(std::istream& in, int32_t forceCount, const char* nextTag, size_t& objectives) const;

    // The battle these rules decide.
    BattleParts& GetBattle() const { return mBattle; }

    static constexpr int32_t GetMessageDelay() { return 333; }
    static constexpr float GetProximityDistance() { return 65.0f; }

    // Fields, in the order of the design (the game type, server flag, local force and the damage
    // and centre-of-mass switches are BattleRules'); the screens and the network code read them
    // directly.
    MissionDescription mMission;
    uint8_t mLoading = 0;
    uint8_t mLoadFailed = 0;
    uint8_t mMissionLoaded = 0;
    uint32_t mLoadedDatestamp = 0;
    uint32_t mExpectedDatestamp = 0;
    String mWorldFileName;
    String mGameName;
    uint8_t mHostOption = 0;
    int8_t mLocalNetworkId = kNoMachine;
    uint8_t mAllDecided = 0;
    // Kept with the saved game.
    uint8_t mFlag = 1;
    uint8_t mTimeLimitOn = 0;
    float mTimeLimit = 600.0f;
    uint8_t mNetworkOptionA = 1;
    // The world file's game-data value; the screens give it its meaning.
    int32_t mGameDataValue = 0;
    uint8_t mNetworkOptionB = 1;
    int32_t mNetworkOptionValue = 60;
    std::array<std::unique_ptr<Force>, kForceCount> mForces;
    std::array<int8_t, kForceCount> mSideMachines{kNoMachine, kNoMachine, kNoMachine, kNoMachine, kNoMachine};
    std::array<int32_t, kForceCount> mForcePercentages{100, 100, 100, 100, 100};
    int32_t mForceCount = 0;
    std::array<std::unique_ptr<Player>, kPlayerCount> mPlayers;
    // The players by network id, ascending.
    std::map<int8_t, Player*> mPlayerMap;
    int32_t mPlayerCount = 0;
    std::array<SideRecord, kSideCount> mSideRecords;
    StringTable mStringTable;
    uint8_t mVictoryCheckDisabled = 0;
    uint8_t mBattleStarted = 0;
    String mQuoteText;
    String mQuoteAttribution;
    int32_t mCurrentScenario = 0;
    uint8_t mReplay = 0;

    // The network game's set-up, as the screens and the host read it.
    NetVersion mVersion{1, 0, 'a'};
    NetVersion mOldestVersion{1, 0, 'a'};
    // Never logged, shown or saved.
    String mPassword;
    uint8_t mPasswordRequired = 0;
    std::array<int32_t, kForceCount> mSideValues{};
    std::array<int32_t, kForceCount> mColourSets{};
    // Set: the campaign status is not saved at the mission's end.
    uint8_t mSaveSuppress = 1;
    uint8_t mCommanderFlag = 0;
    uint8_t mFogOfWar = 0;
    // Flipped by the debug console; the rules' own code gives them their meaning.
    uint8_t mCenterMass = 0;
    uint8_t mRookenvale = 0;
    // The planning (briefing) time before a network battle, in seconds.
    uint8_t mPlanningAllowed = 0;
    uint8_t mPlanningTimerRunning = 0;
    uint32_t mPlanningStartTime = 0;
    int32_t mPlanningLength = 0;
    // Force slots of the set-up screens, 1-4 (entry 0 unused).
    int32_t mSlotCount = 0;
    uint8_t mCustomSlots = 0;
    std::array<uint8_t, kForceCount> mSlotFlagsA{};
    std::array<uint8_t, kForceCount> mSlotFlagsB{};
    int32_t mBasePoints = 0;
    std::array<int32_t, kForceCount> mSlotPercentages{100, 100, 100, 100, 100};
    std::array<uint8_t, kForceCount> mSlotPlayers{kNoSlotPlayer, kNoSlotPlayer, kNoSlotPlayer, kNoSlotPlayer,
                                                  kNoSlotPlayer};
    // Written when the network game enters its planning phase.
    uint32_t mPhase2Time = 0;

private:
    // A saved section as read, before anything of it is applied.
    struct SavedSection {
        bool mHasMission = false;
        std::string mMissionName;
        uint8_t mAllDecided = 0;
        uint8_t mFlag = 0;
        std::array<ForceRecord, kForceCount> mForces;
        std::vector<uint8_t> mCompletion;
        std::unique_ptr<ForceStructureRecord> mForceStructure;
        uint8_t mVictoryCheckDisabled = 0;
    };
    // The section's fields in order, for the binary visitors of objects/RecordFields.h, with the
    // parts in forms of their own written out in their places: up to the objectives (the
    // mission, the two flags, the forces), and from them on (the objectives' completion, the
    // force structure, the last flag).
    template <class Record, class Fields, class Parts>
    static void VisitSavedHead(Record& r, Fields& f, Parts part);
    template <class Record, class Fields, class Parts>
    static void VisitSavedTail(Record& r, Fields& f, Parts part);
    // Up to the objectives: the mission, the two flags and the records of the forces held (a
    // forceCount below 0) or of those a world file of forceCount forces makes.
    bool ReadSavedHead(std::istream& in, int32_t forceCount, SavedSection& out) const;
    // The objectives' completion, the force structure and the last flag.
    bool ReadSavedTail(std::istream& in, size_t objectives, SavedSection& out) const;
    void DeleteForces();
    void DeletePlayers();
    // Sides 1-4 freed and their percentages 100, in a network game.
    void ResetSides();
    void PlayObjectiveVoice() const;
    void UpdateSinglePlayerOutcome();

    BattleParts& mBattle;
    std::map<int32_t, std::unique_ptr<Objective>> mObjectives;
    std::array<std::vector<Objective*>, kForceCount> mObjectiveLists;
    std::unique_ptr<ForceStructureRecord> mForceStructure;
    std::unique_ptr<Campaign> mCampaign;
};

// The same in the battle given.
Force* LocalForceOf(const BattleParts& battle);
