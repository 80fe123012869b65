// The journal of the running game: records the player's commands by game time and replays them.
#pragma once

#include <cstdint>
#include <map>

// Lives in memory only; GameApp makes one at each mission load and deletes it when the battle ends.
class JournalManager {
public:
    JournalManager() = default;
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

    // Saved games are not written or read yet: both log a line and return false.
    bool SaveGame(const char* fileName);
    bool LoadGame(const char* fileName);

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
    uint8_t mRecording = 0;
    uint8_t mPlayingBack = 0;
    std::multimap<float, int32_t> mCommands;
    float mElapsed = 0.0f;
};
