// The journal of the running game: records the player's commands by game time and replays them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

class BattleParts;

// Lives in memory only; GameApp makes one at each mission load and deletes it when the battle ends.
class JournalManager {
public:
    // The journal of the given battle; the first form's battle is the one the program runs.
    JournalManager();
    explicit JournalManager(BattleParts& battle) : mBattle(battle) {}
    JournalManager(const JournalManager&) = delete;
    JournalManager& operator=(const JournalManager&) = delete;
    ~JournalManager() = default;

    // The command at the current elapsed time, unless it is one never kept. The caller records
    // only while recording, before it carries the command out.
    void RecordCommand(int32_t id);
    // Entries of equal time keep the order they were inserted in. An undefined time is refused.
    void InsertCommand(float time, int32_t id);
    // Advances the journal's clock by dt seconds, logs it, and replays what fell due.
    void Update(float dt);
    // The current input handler carries out every entry from 0.0 s up to and including the
    // elapsed time, in time order; they leave the journal.
    void ReplayDue();

    // Recording and playing back exclude each other: a replayed command is never recorded again.
    void StartRecording();
    void StartPlayback();
    void StopPlayback();

    // ---- Saved games, in the saved-games folder ----
    // The name is a bare name or a campaign folder and a bare name. The file is written beside
    // its place and renamed over it, so a failed save leaves the earlier one whole.
    bool SaveGame(const char* fileName);
    // Reloads the saved battle; true when the whole file was read.
    bool LoadGame(const char* fileName);
    // The sections in order: world file name, arbiter, rules, observer, terrain, objects.
    std::ostream& WriteSavedGame(std::ostream& out) const;
    // Reloads the mission through the router, then overwrites its state section by section; a
    // stop leaves what was applied and logs the section.
    std::istream& ReadSavedGame(std::istream& in);
    // The path of a saved game's name; empty, with a log line, for a name that leaves the folder.
    static std::string SavePath(const char* fileName);

    bool IsRecording() const { return mRecording != 0; }
    bool IsPlayingBack() const { return mPlayingBack != 0; }
    float GetElapsed() const { return mElapsed; }
    const std::multimap<float, int32_t>& GetCommands() const { return mCommands; }
    // Commands 8 and 9 never enter the journal.
    static bool IsRecordable(int32_t id) { return id != 8 && id != 9; }
    // While the journal runs its due commands; they are not recorded again.
    static bool IsReplaying() { return sReplaying > 0; }

private:
    // Static: a replayed command may end the battle and delete the journal.
    static inline int sReplaying = 0;
    // The battle whose commands are kept and whose state is saved and loaded.
    BattleParts& mBattle;
    uint8_t mRecording = 0;
    uint8_t mPlayingBack = 0;
    std::multimap<float, int32_t> mCommands;
    float mElapsed = 0.0f;
};
