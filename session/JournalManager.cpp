#include "session/JournalManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/BinaryStream.h"
#include "core/DebugLog.h"
#include "core/FileName.h"
#include "core/GameSettings.h"
#include "core/PathManager.h"
#include "objects/GameObject.h"
#include "objects/MessageSymbols.h"
#include "objects/ObjectManager.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "session/Arbiter.h"
#include "session/Campaign.h"
#include "session/ForceStructureRecord.h"
#include "world/GameServices.h"
#include "session/MissionFlow.h"
#include "session/RulesEngine.h"
#include "session/ScriptEngine.h"
#include "units/Unit.h"
#include "effects/Observer.h"
#include "world/KAZFile.h"
#include "world/TerrainEngine.h"

void JournalManager::RecordCommand(int32_t id)
{
    if (IsRecordable(id))
        InsertCommand(mElapsed, id);
}

void JournalManager::InsertCommand(float time, int32_t id)
{
    // A NaN key would break the map's order.
    if (std::isnan(time)) {
        gDebugLog << "JournalManager: command " << id << " has no time and is not kept" << '\n';
        gDebugLog.Flush();
        return;
    }
    // A multimap insert goes behind the entries of an equal key.
    mCommands.emplace(time, id);
}

void JournalManager::Update(float dt)
{
    mElapsed += dt;
    // A line a frame would fill the log to its limit within minutes of a battle and silence every
    // later warning: only a raised logging level asks for it.
    if (const GameSettings* settings = CurrentSettings(); settings != nullptr && settings->mLoggingLevel > 0) {
        gDebugLog << "JournalManager elapsed time = " << mElapsed << " ( " << dt << " )" << '\n';
        gDebugLog.Flush();
    }
    if (mPlayingBack != 0) {
        if (mCommands.empty())
            StopPlayback();
        if (mPlayingBack != 0)
            ReplayDue();
    }
}

void JournalManager::ReplayDue()
{
    // Nothing lies from 0.0 up to a negative or undefined time.
    if (!(mElapsed >= 0.0f))
        return;
    const auto first = mCommands.lower_bound(0.0f);
    const auto last = mCommands.upper_bound(mElapsed);
    if (first == last)
        return;
    // The due commands leave the journal before any runs: a command may switch the input
    // handler or end the battle, and with it this journal, so nothing here is touched after.
    std::vector<int32_t> due;
    for (auto it = first; it != last; ++it)
        due.push_back(it->second);
    mCommands.erase(first, last);
    ++sReplaying;
    for (int32_t id : due)
        GameMissionFlow().ExecuteInputCommand(id);
    --sReplaying;
}

void JournalManager::StartRecording()
{
    mPlayingBack = 0;
    mRecording = 1;
}

void JournalManager::StartPlayback()
{
    mRecording = 0;
    mPlayingBack = 1;
}

void JournalManager::StopPlayback()
{
    mRecording = 0;
    mPlayingBack = 0;
}

// ---- Saved games ----

namespace {

constexpr size_t kMaxTagLength = 39;
constexpr const char* kTagWorldFile = "[KAZFilename]";
constexpr const char* kTagArbiter = "[Arbiter]";
constexpr const char* kTagRules = "[RulesEngine]";
constexpr const char* kTagObserver = "[Observer]";
constexpr const char* kTagEnvironment = "[EnvironInfo]";
constexpr const char* kTagObjects = "[Number Of Objects]";

void WriteTag(std::ostream& out, const char* tag)
{
    out.write(tag, std::streamsize(std::strlen(tag) + 1));
}

// Up to and including the next NUL; a tag of 40 or more characters never matches.
bool ReadTag(std::istream& in, const char* tag)
{
    std::string read;
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof())
            return false;
        if (c == 0)
            break;
        if (read.size() == kMaxTagLength)
            return false;
        read += char(c);
    }
    return read == tag;
}

// A string whose count goes beyond the bytes left is refused before anything is allocated.
bool ReadBoundedString(std::istream& in, String& text)
{
    const long long left = BinaryStream::BytesLeft(in);
    uint32_t count = 0;
    if (!BinaryStream::ReadU32(in, count))
        return false;
    if (left >= 0 && int64_t(count) > left - 4)
        return false;
    in.seekg(-4, std::ios::cur);
    return bool(in) && text.ReadBinary(in);
}

void Stop(const char* section)
{
    gDebugLog << "JournalManager::ReadSavedGame: reading stopped at " << section << '\n';
    gDebugLog.Flush();
}

void SendStartBattle(const BattleParts& battle)
{
    Arbiter* arbiter = battle.GetArbiter();
    Router* router = arbiter != nullptr ? arbiter->GetRouter() : nullptr;
    if (router != nullptr)
        router->SendMessage(Router::kTargetNone, MessageArg(), GameSymbol::kStartBattle, MessageArg(), MessageArg());
}

// Far more than any battle writes; a larger file is no saved game.
constexpr size_t kMaxSavedGameSize = 64u << 20;

// Every section read through as the load reads it, on a second battle built from the saved
// world's file: the saved world's templates go into that battle's object manager, and nothing of
// the running battle changes. The section that fails, or null. The objectives' count is not
// saved: the rules' section gives back the count it holds.
const char* CheckSections(const BattleParts& battle, std::istream& in, size_t& objectives)
{
    String worldFile;
    if (!ReadTag(in, kTagWorldFile) || !ReadBoundedString(in, worldFile) || !RulesEngine::IsLocalMission(worldFile))
        return kTagWorldFile;
    const RulesEngine* rules = battle.Rules();
    const PathManager* paths = GamePaths();
    if (rules == nullptr || paths == nullptr || battle.GetArbiter() == nullptr)
        return kTagWorldFile;
    SpareBattleScope spare;
    BattleParts& aside = spare.GetBattle();
    ScriptEngine scripts(aside);
    int32_t forceCount = 0;
    if (!KAZFile::ReadTemplatesAndScripts(aside, paths->GetMissionPath(worldFile), scripts, forceCount))
        return kTagWorldFile;
    uint8_t fireEnabled = 0;
    if (!ReadTag(in, kTagArbiter) || !Arbiter::ReadBinary(in, scripts, fireEnabled))
        return kTagArbiter;
    if (!ReadTag(in, kTagRules) || !rules->CheckBinary(in, forceCount, kTagObserver, objectives))
        return kTagRules;
    Observer camera;
    if (!ReadTag(in, kTagObserver) || !ReadObject(in, camera))
        return kTagObserver;
    TerrainEngine environment;
    if (!ReadTag(in, kTagEnvironment) || !environment.LoadState(in))
        return kTagEnvironment;
    if (!aside.Objects()->CheckObjects(in))
        return kTagObjects;
    return nullptr;
}

// The file from here checked whole, then the stream back here for the load; the section that
// fails, or null.
const char* CheckSavedGame(const BattleParts& battle, std::istream& in, size_t& objectives)
{
    // Read through, then read again from here for the load itself.
    const std::istream::pos_type start = in.tellg();
    const long long size = BinaryStream::BytesLeft(in);
    if (start == std::istream::pos_type(-1) || size < 0 || uint64_t(size) > kMaxSavedGameSize)
        return kTagWorldFile;
    const char* failed = CheckSections(battle, in, objectives);
    if (failed == nullptr) {
        in.clear();
        in.seekg(start);
    }
    return failed;
}

} // namespace

JournalManager::JournalManager() : JournalManager(CurrentBattle()) {}

std::string JournalManager::SavePath(const char* fileName)
{
    const PathManager* paths = GamePaths();
    const std::string name = fileName != nullptr ? fileName : "";
    const size_t split = name.find_first_of("\\/");
    const std::string folder = split == std::string::npos ? "" : name.substr(0, split);
    const std::string bare = split == std::string::npos ? name : name.substr(split + 1);
    const bool good = paths != nullptr && Campaign::IsValidName(bare.c_str()) &&
                      FileName::IsBareFileName(bare.c_str()) &&
                      (split == std::string::npos || Campaign::IsValidName(folder.c_str()));
    if (!good) {
        gDebugLog << "JournalManager: \"" << LogEscaped(name) << "\" does not name a saved game" << '\n';
        gDebugLog.Flush();
        return "";
    }
    const std::string base = paths->GetSaveFolder().GetText();
    return split == std::string::npos ? base + bare : base + folder + "\\" + bare;
}

bool JournalManager::SaveGame(const char* fileName)
{
    const std::string path = SavePath(fileName);
    if (path.empty())
        return false;
    std::ostringstream bytes;
    if (!WriteSavedGame(bytes)) {
        gDebugLog << "JournalManager::SaveGame: the game could not be written" << '\n';
        gDebugLog.Flush();
        return false;
    }
    const std::string text = bytes.str();
    // No saved game's name ends in a dot, so the file beside it is never one of them.
    const std::string temporary = path + ".";
    std::FILE* file = platform::OpenForWriteNoFollow(temporary.c_str());
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    if (!written || !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temporary.c_str());
        gDebugLog << "JournalManager::SaveGame: cannot write " << LogEscapedPath(path) << '\n';
        gDebugLog.Flush();
        return false;
    }
    return true;
}

bool JournalManager::LoadGame(const char* fileName)
{
    const std::string path = SavePath(fileName);
    if (path.empty())
        return false;
    std::ifstream file;
    if (!platform::OpenInput(file, path.c_str(), true)) {
        gDebugLog << "JournalManager::LoadGame: cannot open " << LogEscapedPath(path) << '\n';
        gDebugLog.Flush();
        return false;
    }
    ReadSavedGame(file);
    return bool(file);
}

std::ostream& JournalManager::WriteSavedGame(std::ostream& out) const
{
    const RulesEngine* rules = mBattle.Rules();
    const Arbiter* arbiter = mBattle.GetArbiter();
    const GameObject* observer = mBattle.GetObserver();
    const ObjectManager* objects = mBattle.Objects();
    if (rules == nullptr || arbiter == nullptr || observer == nullptr || objects == nullptr) {
        out.setstate(std::ios::failbit);
        return out;
    }
    WriteTag(out, kTagWorldFile);
    rules->mWorldFileName.WriteBinary(out);
    WriteTag(out, kTagArbiter);
    arbiter->WriteBinary(out);
    WriteTag(out, kTagRules);
    rules->WriteBinary(out);
    WriteTag(out, kTagObserver);
    WriteObject(out, *observer);
    WriteTag(out, kTagEnvironment);
    // The terrain engine's two environment values (its cloud drift); zeros without a terrain.
    if (const TerrainEngine* terrain = mBattle.Terrain()) {
        terrain->SaveState(out);
    } else {
        BinaryStream::WriteFloat(out, 0.0f);
        BinaryStream::WriteFloat(out, 0.0f);
    }
    objects->SaveObjects(out);
    return out;
}

std::istream& JournalManager::ReadSavedGame(std::istream& in)
{
    auto stop = [&in](const char* section) -> std::istream& {
        Stop(section);
        in.setstate(std::ios::failbit);
        return in;
    };
    // The records are not length-prefixed and a stop half-way would leave half a mission: the
    // whole file is checked before the running game is unloaded.
    size_t objectives = 0;
    if (const char* section = CheckSavedGame(mBattle, in, objectives))
        return stop(section);
    String worldFile;
    if (!ReadTag(in, kTagWorldFile) || !ReadBoundedString(in, worldFile))
        return stop(kTagWorldFile);
    Arbiter* arbiter = mBattle.GetArbiter();
    RulesEngine* rules = mBattle.Rules();
    if (arbiter == nullptr || rules == nullptr || !arbiter->LoadMission(worldFile) ||
        !RulesEngine::IsLocalMission(rules->mWorldFileName))
        return stop(kTagWorldFile);
    GameMissionFlow().UnloadMission();
    // The saved sessions are read between the world file's load and the set-up of the game.
    const char* failed = kTagWorldFile;
    const bool started = arbiter->SendMissionStart([&] {
        failed = kTagArbiter;
        if (!ReadTag(in, kTagArbiter) || !arbiter->ReadBinary(in))
            return false;
        // The mission made its objectives again; the saved section holds as many as it had then.
        failed = kTagRules;
        return ReadTag(in, kTagRules) && rules->GetObjectiveCount() == objectives && rules->ReadBinary(in);
    });
    if (!started)
        return stop(failed);
    GameObject* observer = mBattle.GetObserver();
    if (!ReadTag(in, kTagObserver) || observer == nullptr || !ReadObject(in, *observer))
        return stop(kTagObserver);
    if (!ReadTag(in, kTagEnvironment))
        return stop(kTagEnvironment);
    if (TerrainEngine* terrain = mBattle.Terrain()) {
        if (!terrain->LoadState(in))
            return stop(kTagEnvironment);
    } else {
        float ignored[2] = {};
        if (!BinaryStream::ReadFloat(in, ignored[0]) || !BinaryStream::ReadFloat(in, ignored[1]))
            return stop(kTagEnvironment);
    }
    ObjectManager* objects = mBattle.Objects();
    if (objects == nullptr || !objects->LoadObjects(in))
        return stop(kTagObjects);
    Unit::ReportRestoredContacts(mBattle);
    // The battle's start records the forces as they stand. A loaded battle keeps the record it was
    // saved with: the vehicles it started with include those that had gone before the save.
    ForceStructureRecord* structure = rules->GetForceStructureRecord();
    if (structure == nullptr) {
        SendStartBattle(mBattle);
        return in;
    }
    const ForceStructureRecord saved = *structure;
    SendStartBattle(mBattle);
    *structure = saved;
    return in;
}
