#include "app/GameInputHandler.h"

#include "app/GameApp.h"
#include "session/JournalManager.h"

bool GameInputHandler::Init()
{
    mInitialized = true;
    return true;
}

void GameInputHandler::ExecuteCommand(int32_t id)
{
    if (JournalManager* journal = gGameApp.mJournal.get(); journal != nullptr && journal->IsRecording())
        journal->RecordCommand(id);
}
