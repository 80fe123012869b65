// The journal of the running game: records and replays its commands, loads saved games.
#pragma once

#include "core/FileName.h"

class JournalManager {
public:
    JournalManager() = default;
    virtual ~JournalManager() = default;

    bool IsRecording() const { return mRecording; }
    bool IsReplaying() const { return mReplaying; }
    void Update(float dt) { mUpdatedTime += dt; }
    // No save-game reader yet.
    bool LoadGame(const FileName& name)
    {
        mLoadedGame = name;
        return false;
    }

    bool mRecording = false;
    bool mReplaying = false;
    float mUpdatedTime = 0.0f;
    FileName mLoadedGame;
};
