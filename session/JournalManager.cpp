#include "session/JournalManager.h"

#include <cmath>
#include <vector>

#include "app/GameApp.h"
#include "app/InputHandler.h"
#include "core/DebugLog.h"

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
    gDebugLog << "JournalManager elapsed time = " << mElapsed << " ( " << dt << " )" << '\n';
    gDebugLog.Flush();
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
        if (InputHandler* handler = gGameApp.mInputHandler.get())
            handler->ExecuteCommand(id);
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

bool JournalManager::SaveGame(const char* fileName)
{
    gDebugLog << "JournalManager::SaveGame: saved games are not written yet (" << (fileName != nullptr ? fileName : "")
              << ")" << '\n';
    gDebugLog.Flush();
    return false;
}

bool JournalManager::LoadGame(const char* fileName)
{
    gDebugLog << "JournalManager::LoadGame: saved games are not read yet (" << (fileName != nullptr ? fileName : "")
              << ")" << '\n';
    gDebugLog.Flush();
    return false;
}
