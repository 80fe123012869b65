/*
 * Keeps the state of the battle being played and decides when it is over. SetGameType clears
 * players, forces and sides; SetForceCount then makes the neutral force and CreateForce the
 * others, while AddPlayer and AssignSide tie network ids to sides. LoadMission takes only names on
 * the local mission list and sets the world file name and the stamp that IsExpectedWorldFile
 * compares. UpdateOutcome turns force outcomes and completed objectives into a decision. The
 * saved-game code runs the same pair of field visitors for writing and reading, and reads into a
 * SavedSection first so that a refused section changes nothing.
 */
#include "session/RulesEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>

#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/GameSettings.h"
#include "core/PathManager.h"
#include "core/Random.h"
#include "core/TextTokenizer.h"
#include "objects/RecordFields.h"
#include "platform/Files.h"
#include "session/Arbiter.h"
#include "session/Campaign.h"
#include "world/GameServices.h"
#include "world/KAZFile.h"
#include "world/MissionList.h"

namespace {

void LogRange(const char* operation, const char* what, int32_t value)
{
    gDebugLog << "RulesEngine::" << operation << ": " << what << " " << value << " out of range" << '\n';
    gDebugLog.Flush();
}

// Without a path manager the current directory stands in. Callers append names that begin with a
// backslash, so the result must not end with one.
String DataFolder()
{
    return GamePaths() != nullptr ? GamePaths()->GetBaseFolder() : String(".");
}

bool ReadByte(std::istream& in, uint8_t& value)
{
    // get() returns an int, so a byte of 255 stays distinct from end of file. At the end of the
    // stream value is left untouched.
    const int c = in.get();
    if (c == std::char_traits<char>::eof())
        return false;
    value = uint8_t(c);
    return true;
}

} // namespace

RulesEngine::RulesEngine() : RulesEngine(CurrentBattle()) {}

RulesEngine::RulesEngine(BattleParts& battle)
    : mBattle(battle), mForceStructure(std::make_unique<ForceStructureRecord>(this))
{
}

// Left to the implicit member destruction, mForceStructure would go before mForces, since it is
// declared after it. The explicit calls turn that order round.
RulesEngine::~RulesEngine()
{
    // Objectives and forces go before the record that reads them.
    ClearObjectives();
    DeleteForces();
    DeletePlayers();
}

// ---- Game type, forces, sides and players ----

void RulesEngine::DeleteForces()
{
    for (auto& force : mForces)
        force.reset();
}

// mPlayerMap holds plain pointers to the players mPlayers owns, so the two are emptied together,
// and the count with them.
void RulesEngine::DeletePlayers()
{
    for (auto& player : mPlayers)
        player.reset();
    mPlayerMap.clear();
    mPlayerCount = 0;
}

// The common part runs for every type, so a change of type keeps no player, force or side
// assignment. A network game leaves mLocalForce as it was; AssignSide sets it once a side goes to
// this machine. An unknown type only clears the server flag on top of the common reset.
void RulesEngine::SetGameType(int32_t type, bool isServer)
{
    mGameType = type;
    DeletePlayers();
    DeleteForces();
    mSideMachines.fill(kNoMachine);
    mForcePercentages.fill(100);
    mForceStructure->Clear();
    mForceCount = 0;
    mAllDecided = 0;
    if (type == kSinglePlayer) {
        mIsServer = 0;
        mLocalNetworkId = kNoMachine;
        mLocalForce = 1;
    } else if (type == kMultiplayer) {
        mIsServer = isServer ? 1 : 0;
        if (!isServer) {
            // AssignSide accepts ids 0-3 or kNoMachine, so this value matches no side, and no side
            // becomes the local one until a real id replaces it.
            mLocalNetworkId = kUnassigned;
        } else {
            // The host takes id 0. Without settings the game name and password fields keep their
            // earlier values.
            mLocalNetworkId = 0;
            if (const GameSettings* settings = CurrentSettings()) {
                mGameName = settings->mGameName;
                mPassword = settings->mPassword;
                mPasswordRequired = settings->mPasswordRequired;
            }
        }
    } else {
        mIsServer = 0;
    }
}

void RulesEngine::SetForceCount(int32_t count)
{
    if (count < 0 || count > kSideCount) {
        LogRange("SetForceCount", "count", count);
        return;
    }
    // Only force 0 exists after this call, so forces 1 to count must be made with CreateForce
    // afterwards. A refused count has already returned with the old forces intact.
    DeleteForces();
    mForceStructure->Clear();
    mForceCount = count;
    CreateForce(0, 0, "Neutral", false);
}

Force* RulesEngine::CreateForce(int32_t index, int32_t faction, const String& name, bool computerControlled)
{
    if (index < 0 || index >= kForceCount) {
        LogRange("CreateForce", "force", index);
        return nullptr;
    }
    auto force = std::make_unique<Force>(mBattle, name, index, computerControlled);
    force->SetIndex(index);
    force->mFaction = faction;
    // A force already in the slot is destroyed here, so pointers to it obtained from GetForce end
    // with this line.
    mForces[size_t(index)] = std::move(force);
    // Side records have no entry for the neutral force: force 1 uses mSideRecords[0] and force 4
    // uses mSideRecords[3]. A commander list that cannot be read is only logged, and the force is
    // still made and returned.
    if (index >= 1) {
        const String list = DataFolder() + (faction == 1 ? "\\USCommanders.txt" : "\\ChineseCommanders.txt");
        SideRecord& side = mSideRecords[size_t(index - 1)];
        if (!CommanderProfiles::Read(side, list)) {
            gDebugLog << "RulesEngine: no commanders read from " << LogEscapedPath(list) << '\n';
            gDebugLog.Flush();
        }
    }
    return mForces[size_t(index)].get();
}

void RulesEngine::SetForceTeam(int index, int32_t team)
{
    Force* force = GetForce(index);
    if (force == nullptr) {
        LogRange("SetForceTeam", "force", index);
        return;
    }
    force->mTeam = team;
}

int32_t RulesEngine::GetForceOutcome(int index) const
{
    const Force* force = GetForce(index);
    return force != nullptr ? force->mOutcome : 0;
}

SideRecord* RulesEngine::GetSideRecord(int32_t side)
{
    if (side < 1 || side > kSideCount) {
        LogRange("GetSideRecord", "side", side);
        return nullptr;
    }
    return &mSideRecords[size_t(side - 1)];
}

const SideRecord* RulesEngine::GetSideRecord(int32_t side) const
{
    // Dropping const is harmless here because the other overload only checks the range, logs and
    // returns an address.
    return const_cast<RulesEngine*>(this)->GetSideRecord(side);
}

void RulesEngine::MarkCommanderLost(int32_t commander)
{
    // The campaign notes in which scenario the commander was lost, but only while its own current
    // scenario is the one selected. Playing another scenario leaves the campaign's status alone.
    Campaign* campaign = GetCampaign();
    if (mGameType == kSinglePlayer && campaign != nullptr && mCurrentScenario == campaign->GetCurrentScenario())
        campaign->mCommanderStatus[size_t(commander)] = campaign->GetCurrentScenario();
    // mLocalForce is -1 when this machine has lost its side, which is a normal state. Testing the
    // range first keeps GetSideRecord from logging it as an error.
    const int32_t side = mLocalForce;
    if (side >= 1 && side <= kSideCount)
        if (SideRecord* record = GetSideRecord(side))
            CommanderProfiles::GetProfile(*record, commander).mLost = true;
}

int8_t RulesEngine::GetSideMachine(int index) const
{
    return index >= 0 && index < kForceCount ? mSideMachines[size_t(index)] : kNoMachine;
}

void RulesEngine::AssignSide(int32_t side, int32_t networkId)
{
    if (side < 1 || side > kSideCount) {
        LogRange("AssignSide", "side", side);
        return;
    }
    // A machine plays at most one side: 0-3, or none.
    if (networkId != kNoMachine && (networkId < 0 || networkId >= kPlayerCount)) {
        LogRange("AssignSide", "network id", networkId);
        return;
    }
    // The id is taken off its old side first, which keeps the rule of one side per machine; for
    // that reason the search can stop at the first match.
    if (networkId != kNoMachine)
        for (int other = 1; other <= kSideCount; ++other)
            if (mSideMachines[size_t(other)] == networkId) {
                mSideMachines[size_t(other)] = kNoMachine;
                break;
            }
    // With local id 0 on side 1, assigning id 0 to side 3 frees side 1 and makes mLocalForce 3. If
    // id 2 then takes side 3, wasLocal is true and mLocalForce becomes -1.
    const bool wasLocal = mLocalForce == side;
    mSideMachines[size_t(side)] = int8_t(networkId);
    // The test against kNoMachine matters because mLocalNetworkId may itself be kNoMachine, as in
    // single player; freeing a side would otherwise make it the local one.
    if (networkId != kNoMachine && networkId == mLocalNetworkId)
        mLocalForce = side;
    else if (wasLocal)
        mLocalForce = -1;
}

void RulesEngine::AddPlayer(int32_t networkId, const String& name)
{
    if (networkId < 0 || networkId >= kPlayerCount) {
        LogRange("AddPlayer", "network id", networkId);
        return;
    }
    auto& slot = mPlayers[size_t(networkId)];
    // Adding an id that is already present replaces its player without counting it twice. The map
    // entry is then pointed at the new object, as the old one is gone.
    if (slot == nullptr)
        ++mPlayerCount;
    slot = std::make_unique<Player>(name);
    mPlayerMap[int8_t(networkId)] = slot.get();
}

void RulesEngine::RemovePlayer(int32_t networkId)
{
    if (networkId < 0 || networkId >= kPlayerCount) {
        LogRange("RemovePlayer", "network id", networkId);
        return;
    }
    // Sides are freed before the slot is looked at, so an id that was given a side but has no
    // player entry is released as well.
    for (int side = 1; side <= kSideCount; ++side)
        if (mSideMachines[size_t(side)] == networkId)
            mSideMachines[size_t(side)] = kNoMachine;
    if (mPlayers[size_t(networkId)] == nullptr)
        return;
    mPlayerMap.erase(int8_t(networkId));
    mPlayers[size_t(networkId)].reset();
    --mPlayerCount;
}

// ---- Mission ----

void RulesEngine::ResetSides()
{
    // Outside a network game the assignments stay. Entry 0, the neutral force, is left alone in
    // either case.
    if (!IsMultiplayer())
        return;
    for (int side = 1; side <= kSideCount; ++side) {
        mSideMachines[size_t(side)] = kNoMachine;
        mForcePercentages[size_t(side)] = 100;
    }
}

bool RulesEngine::IsKnownMission(const String& missionsFolder, const char* name)
{
    if (name == nullptr)
        return false;
    // A description that reads, or a world file one of them names.
    MissionList missions;
    // The folder must end with a separator, because the search pattern below is appended to it
    // directly.
    missions.ReadFolder(missionsFolder);
    if (missions.IsKnownName(name))
        return true;
    // A world file of the folder still loads on its own, without a description.
    String wanted(name);
    // Both names are lowered so that case does not matter, as with Windows file names. The wanted
    // name is compared with each entry and never used as a search pattern, so wildcards in it
    // match nothing.
    wanted.ToLower();
    WIN32_FIND_DATAA found{};
    HANDLE handle = FindFirstFileA(missionsFolder + "*.kaz", &found);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool known = false;
    // FindFirstFileA has already delivered the first entry, so the body runs before the next one
    // is fetched. A match ends the loop, and the handle is closed on either way out.
    do {
        String candidate(found.cFileName);
        candidate.ToLower();
        known = candidate == wanted;
    } while (!known && FindNextFileA(handle, &found));
    FindClose(handle);
    return known;
}

namespace {

// The stamp the load's datestamp check expects of the world file: the one its description names. A
// world file without a description has none to match.
uint32_t DescribedDatestamp(const MissionDescription& mission)
{
    return mission.IsValid() ? mission.mTimeStamp : 0;
}

} // namespace

bool RulesEngine::IsLocalMission(const String& name)
{
    // Without a path manager no mission counts as local. The bare-name test comes before the
    // lookup, so a name with a path in it never reaches the folder scan.
    const PathManager* paths = GamePaths();
    return paths != nullptr && FileName::IsBareFileName(name) && IsKnownMission(paths->GetScenariosFolder(), name);
}

bool RulesEngine::IsExpectedWorldFile(const char* path, uint32_t& stamp) const
{
    // The stamp is handed back whether or not it matches. LoadMission or SetMissionDescription
    // must have run before, since they set the value it is compared with.
    stamp = KAZFile::ReadTimeStamp(path);
    if (stamp == mExpectedDatestamp)
        return true;
    gDebugLog << "[MISSION LOAD]: Mission datestamp (" << stamp << ") does not match expected value ("
              << mExpectedDatestamp << ")" << '\n';
    gDebugLog.Flush();
    return false;
}

bool RulesEngine::LoadMission(const String& name)
{
    // The refusal comes before any change, and ReadBinary relies on that to stay all or nothing.
    if (!IsLocalMission(name)) {
        gDebugLog << "[MISSION LOAD]: Refused mission name \"" << LogEscaped(name.GetText()) << "\"" << '\n';
        gDebugLog.Flush();
        return false;
    }
    // In a network game this frees every side, so sides have to be assigned after the mission is
    // loaded, not before.
    ResetSides();
    // A world file named on its own loads without a description.
    const bool described = mMission.ReadFile(name);
    // With a description, the name given is the description's and the world file is the one it
    // names. Otherwise the name is itself the world file, and the expected stamp is 0.
    mWorldFileName = described ? mMission.mWorldFile : name;
    mExpectedDatestamp = described ? DescribedDatestamp(mMission) : 0;
    return true;
}

void RulesEngine::SetMissionDescription(const MissionDescription& mission)
{
    ResetSides();
    mMission = mission;
    // An invalid description keeps the previous world file name, while the expected stamp still
    // drops to 0.
    if (mMission.IsValid())
        mWorldFileName = mMission.mWorldFile;
    mExpectedDatestamp = DescribedDatestamp(mMission);
}

// ---- Campaign ----

void RulesEngine::SetCampaign(std::unique_ptr<Campaign> campaign)
{
    // The engine takes ownership and any earlier campaign is destroyed. A new campaign at once
    // selects its current scenario, which loads that scenario's mission; null only removes the old
    // campaign.
    mCampaign = std::move(campaign);
    if (mCampaign != nullptr)
        SelectScenario(mCampaign->GetCurrentScenario());
}

void RulesEngine::SelectScenario(int32_t index)
{
    mCurrentScenario = index;
    const Scenario* scenario = mCampaign != nullptr ? mCampaign->GetScenario(index) : nullptr;
    // A scenario whose mission is refused (or missing) leaves nothing to load, not the last one.
    if (scenario != nullptr && !LoadMission(scenario->GetMissionFileName()))
        mWorldFileName = "";
}

// ---- Outcome ----

void RulesEngine::UpdateOutcome()
{
    if (IsMultiplayer()) {
        bool all = true;
        // The bound on kForceCount guards the slot arrays, since mForceCount is a public field.
        // Force 0 is neutral and takes no part in the decision.
        for (int i = 1; i <= mForceCount && i < kForceCount; ++i)
            all = all && GetForceOutcome(i) != Force::kUndecided;
        mAllDecided = all ? 1 : 0;
        return;
    }
    // The switch holds back both the single-player decision and the objectives check, but not the
    // network branch above.
    if (mVictoryCheckDisabled != 0)
        return;
    UpdateSinglePlayerOutcome();
    for (int i = 1; i <= mForceCount && i < kForceCount; ++i) {
        const std::vector<Objective*>& list = mObjectiveLists[size_t(i)];
        // A force without objectives must not win by default, so an empty list counts as
        // incomplete.
        bool complete = !list.empty();
        for (const Objective* objective : list)
            complete = complete && objective->IsComplete();
        if (complete) {
            // The loop stops at the first force whose objectives are all complete, so when two
            // qualify the lower-numbered one is announced.
            if (Arbiter* arbiter = mBattle.GetArbiter())
                arbiter->SendOutcomeWon(i);
            break;
        }
    }
}

void RulesEngine::UpdateSinglePlayerOutcome()
{
    Force* local = GetForce(mLocalForce);
    if (local == nullptr)
        return;
    // A local outcome already set stands and settles the battle, whatever the other forces' state.
    if (local->mOutcome != Force::kUndecided) {
        mAllDecided = 1;
        return;
    }
    // Every enemy counts, not only the last one: the player wins only when all of them lost.
    bool walked = false;
    bool anyWon = false;
    // One undecided opponent is enough to leave the battle open. If the local force is 1, force 2
    // has lost and force 3 has won, anyWon is true and force 1 loses; had both lost, force 1 would
    // win. Empty slots are passed over.
    for (int i = 1; i <= mForceCount && i < kForceCount; ++i) {
        const Force* other = GetForce(i);
        if (i == mLocalForce || other == nullptr)
            continue;
        if (other->mOutcome == Force::kUndecided) {
            mAllDecided = 0;
            return;
        }
        walked = true;
        anyWon = anyWon || other->mOutcome == Force::kWon;
    }
    // With no other force there is nobody to decide against.
    mAllDecided = walked ? 1 : 0;
    if (walked)
        local->mOutcome = anyWon ? Force::kLost : Force::kWon;
}

// ---- Screen quote ----

void RulesEngine::PickScreenQuote()
{
    // A missing or unreadable file is not logged, and the quote fields keep what they held.
    const String path = DataFolder() + kQuotesFile;
    std::ifstream in;
    if (!FileName(path).Exists() || !platform::OpenInput(in, path, false))
        return;
    ReadScreenQuotes(in, path);
}

void RulesEngine::ReadScreenQuotes(std::istream& in, const char* name)
{
    // The text is a count followed by pairs of tokens, the quote and then its author.
    TextTokenizer tokenizer(in);
    const char* label = name != nullptr ? name : "";
    if (!tokenizer.NextToken()) {
        gDebugLog << "RulesEngine: no quote count in " << LogEscapedPath(label) << '\n';
        gDebugLog.Flush();
        return;
    }
    // Text that is not a number gives 0 and is refused by the same test as a zero or negative
    // count.
    const long count = std::strtol(tokenizer.GetTokenText(), nullptr, 10);
    if (count < 1) {
        gDebugLog << "RulesEngine: " << LogEscapedPath(label) << " announces " << count << " quotes" << '\n';
        gDebugLog.Flush();
        return;
    }
    LaggedFibonacciRandom& random = mBattle.Random();
    // The draw is the zero-based number of the pair to keep, and the loop reads up to and
    // including it. With a count of 5 and a draw of 2, three pairs are read and the third stays.
    // The cap makes the long fit an int.
    const int draw = random.RangeInt(0, int(std::min<long>(count, INT32_MAX) - 1));
    for (int i = 0; i <= draw; ++i) {
        if (!tokenizer.NextToken())
            break; // fewer quotes than announced: the last one read stands
        const String quote = tokenizer.GetToken();
        if (!tokenizer.NextToken()) {
            gDebugLog << "RulesEngine: a quote without its author in " << LogEscapedPath(label) << '\n';
            gDebugLog.Flush();
            return;
        }
        // Both fields are set only once the author has been read, so text and attribution always
        // come from the same pair.
        mQuoteText = quote;
        mQuoteAttribution = tokenizer.GetToken();
    }
    if (tokenizer.HadLineError()) {
        gDebugLog << "RulesEngine: " << LogEscapedPath(label) << " was read only up to an over-long line" << '\n';
        gDebugLog.Flush();
    }
}

// ---- Force structure ----

void RulesEngine::RecordForceStructure()
{
    if (mForceStructure != nullptr)
        mForceStructure->FillFromForces();
}

void RulesEngine::RecordForceStatus()
{
    if (mForceStructure != nullptr)
        mForceStructure->RecordLiveVehicles();
}

// ---- Saved game ----

namespace {

// The result is always false so that callers can log and refuse in one return statement.
// CheckBinary uses it too, so its refusals are also logged under ReadBinary.
bool RefuseSection(const char* why)
{
    gDebugLog << "RulesEngine::ReadBinary: " << why << '\n';
    gDebugLog.Flush();
    return false;
}

// Whether a part of the section was read; a part refused is logged with why, unless a record in
// it refused itself and said why (no why).
bool SectionRead(bool read, const char* why)
{
    if (!read && why != nullptr)
        RefuseSection(why);
    return read;
}

// The places in the section where a part in a form of its own goes.
enum class SectionPart {
    kMission,    // whether there is one, then its name ended by a zero byte
    kForces,     // each force's record
    kObjectives, // each objective's completion byte
    kStructure,  // the force structure's record
};

} // namespace

// The order of these calls is the layout of the section, so moving one changes the format for
// writer and reader alike. Record is the engine itself when writing and a SavedSection when
// reading, so the fields visited need the same names in both.
template <class Record, class Fields, class Parts>
void RulesEngine::VisitSavedHead(Record& r, Fields& f, Parts part)
{
    part(SectionPart::kMission);
    f(r.mAllDecided);
    f(r.mFlag);
    part(SectionPart::kForces);
}

// The visit is split here because reading the tail needs the number of objectives, which the
// section does not store. CheckBinary works that number out between the two halves.
template <class Record, class Fields, class Parts>
void RulesEngine::VisitSavedTail(Record& r, Fields& f, Parts part)
{
    part(SectionPart::kObjectives);
    part(SectionPart::kStructure);
    f(r.mVictoryCheckDisabled);
}

bool RulesEngine::WriteBinary(std::ostream& out) const
{
    ObjectRecord::BinaryWriter writer(out);
    const auto parts = [&](SectionPart part) {
        switch (part) {
        case SectionPart::kMission:
            // When CheckTerrainFiles fails, the section says there is no mission, and reading it
            // back resets the description. What is stored is the description file's name, not the
            // world file's.
            if (mMission.CheckTerrainFiles()) {
                out.put(char(1));
                const String& name = mMission.mDescriptionFile;
                out.write(name.GetText(), std::streamsize(name.Length()));
                out.put('\0');
            } else {
                out.put(char(0));
            }
            break;
        case SectionPart::kForces:
            // Neither a count nor slot numbers are written, so the reader must already know which
            // slots were filled.
            for (const auto& force : mForces)
                if (force != nullptr)
                    force->WriteBinary(out);
            break;
        case SectionPart::kObjectives:
            // The map runs in ascending id order, not in order of creation. ReadBinary hands the
            // bytes back in the same order.
            for (const auto& [id, objective] : mObjectives)
                out.put(char(objective->mComplete));
            break;
        case SectionPart::kStructure: mForceStructure->WriteBinary(out); break;
        }
    };
    VisitSavedHead(*this, writer, parts);
    VisitSavedTail(*this, writer, parts);
    return writer.Done();
}

bool RulesEngine::ReadSavedHead(std::istream& in, int32_t forceCount, SavedSection& out) const
{
    // Why the section is refused; none when a force refused its record and said why.
    const char* why = "the section is cut short";
    const auto refuse = [&](const char* reason) {
        why = reason;
        return false;
    };
    ObjectRecord::BinaryReader reader(in);
    VisitSavedHead(out, reader, [&](SectionPart part) {
        if (part == SectionPart::kMission) {
            reader.Part([&] {
                uint8_t hasMission = 0;
                if (!ReadByte(in, hasMission))
                    return refuse("the section is empty");
                out.mHasMission = hasMission != 0;
                if (!out.mHasMission)
                    return true;
                for (;;) {
                    uint8_t c = 0;
                    if (!ReadByte(in, c))
                        return refuse("the mission name is cut short");
                    if (c == 0)
                        return true;
                    // The terminating zero counts towards the limit of 1024, so a name of 1023
                    // characters passes and one more is refused.
                    if (out.mMissionName.size() + 1 >= size_t(kMaxSavedMissionName))
                        return refuse("the mission name is too long");
                    out.mMissionName.push_back(char(c));
                }
            });
            return;
        }
        reader.Part([&] {
            // With a forceCount of 2, records for slots 0, 1 and 2 are read and 3 and 4 are passed
            // over. With -1, the slots that hold a force now decide. A wrong choice would shift
            // every byte that follows.
            for (int i = 0; i < kForceCount; ++i) {
                // The forces held, or those a world file of forceCount forces makes (the neutral one too).
                if (forceCount < 0 ? GetForce(i) == nullptr : i > forceCount)
                    continue;
                if (!Force::ReadRecord(in, out.mForces[size_t(i)]))
                    return refuse("a force record is cut short");
                if (!Force::AcceptsRecord(out.mForces[size_t(i)], i)) {
                    why = nullptr;
                    return false;
                }
            }
            return true;
        });
    });
    return SectionRead(reader.Done(), why);
}

bool RulesEngine::ReadSavedTail(std::istream& in, size_t objectives, SavedSection& out) const
{
    // Why the section is refused; none when the force structure refused its record and said why.
    const char* why = "the section is cut short";
    ObjectRecord::BinaryReader reader(in);
    VisitSavedTail(out, reader, [&](SectionPart part) {
        if (part == SectionPart::kObjectives) {
            reader.Part([&] {
                // The count comes from the caller: the objectives held when loading, or the number
                // CheckBinary has found.
                out.mCompletion.resize(objectives);
                for (uint8_t& complete : out.mCompletion)
                    if (!ReadByte(in, complete)) {
                        why = "the objectives are cut short";
                        return false;
                    }
                return true;
            });
            return;
        }
        reader.Part([&] {
            // The record is read into an object of its own, so the live one stays as it is if the
            // data is refused.
            out.mForceStructure = std::make_unique<ForceStructureRecord>(this);
            if (out.mForceStructure->ReadBinary(in))
                return true;
            why = nullptr;
            return false;
        });
    });
    return SectionRead(reader.Done(), why);
}

bool RulesEngine::ReadBinary(std::istream& in)
{
    SavedSection section;
    // Everything is read before anything is applied. The -1 selects the forces that exist now, so
    // the forces and objectives of the saved battle must have been created already.
    if (!ReadSavedHead(in, -1, section) || !ReadSavedTail(in, mObjectives.size(), section))
        return false;
    if (section.mHasMission) {
        // This is the last step that can fail, so it comes before the first assignment to the
        // engine's own state.
        if (!LoadMission(section.mMissionName.c_str()))
            return false;
    } else {
        mMission.Reset();
    }
    mAllDecided = section.mAllDecided;
    mFlag = section.mFlag;
    for (int i = 0; i < kForceCount; ++i)
        if (Force* force = GetForce(i))
            force->ApplyRecord(section.mForces[size_t(i)]);
    // One completion byte was read for each objective held, so next cannot run past the end of
    // mCompletion.
    size_t next = 0;
    for (auto& [id, objective] : mObjectives)
        objective->mComplete = section.mCompletion[next++];
    *mForceStructure = *section.mForceStructure;
    mVictoryCheckDisabled = section.mVictoryCheckDisabled;
    return true;
}

bool RulesEngine::CheckBinary(std::istream& in, int32_t forceCount, const char* nextTag, size_t& objectives) const
{
    SavedSection section;
    if (!ReadSavedHead(in, forceCount, section))
        return false;
    // The name is only tested, by the same check LoadMission makes, since this method must leave
    // the engine unchanged.
    if (section.mHasMission && !IsLocalMission(section.mMissionName.c_str()))
        return RefuseSection("the mission is not on the local mission list");
    // Completion bytes are 0 or 1; the first count after which the record and its last byte end
    // right at the next tag is the count the saved battle had.
    const std::istream::pos_type first = in.tellg();
    // The terminating zero is part of what must match, so a longer tag that merely begins with
    // this one is not accepted.
    const std::string tag = std::string(nextTag) + '\0';
    bool found = false;
    for (size_t count = 0; !found; ++count) {
        // A failed try may leave the stream at its end or in error, and reading would then go on
        // failing, so the flags are cleared before each new position.
        in.clear();
        in.seekg(first + std::streamoff(count));
        // Each round tests only the byte it newly counts as a completion byte, the earlier ones
        // having passed in earlier rounds. With three objectives, counts 0 to 2 normally miss the
        // tag and count 3 meets it. A byte above 1, or the end of the stream, ends the search.
        if (count > 0) {
            in.seekg(-1, std::ios::cur);
            uint8_t complete = 0;
            if (!ReadByte(in, complete) || complete > 1)
                break;
        }
        uint8_t last = 0;
        std::string next(tag.size(), '\0');
        found = ForceStructureRecord::SkipBinary(in) && ReadByte(in, last) &&
                in.read(next.data(), std::streamsize(next.size())) && next == tag;
        objectives = count;
    }
    // The search leaves the stream at an arbitrary place, so it goes back to the first completion
    // byte. ReadSavedTail then reads the tail properly with the count found and stops just before
    // the next tag.
    in.clear();
    in.seekg(first);
    if (!found)
        return RefuseSection("the section does not end before the next one");
    return ReadSavedTail(in, objectives, section);
}

BattleRules* BattleRulesOf(const BattleParts& battle)
{
    return battle.Rules();
}

Force* LocalForceOf(const BattleParts& battle)
{
    // Null comes back when the battle has no rules, and also when mLocalForce is -1, because
    // GetForce rejects that index.
    const RulesEngine* rules = battle.Rules();
    return rules != nullptr ? rules->GetForce(rules->mLocalForce) : nullptr;
}

const StringTable* GameStringTable()
{
    // The table belongs to the running battle's rules, so the pointer is good only as long as they
    // exist.
    const RulesEngine* rules = CurrentBattle().Rules();
    return rules != nullptr ? &rules->mStringTable : nullptr;
}
