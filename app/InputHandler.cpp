#include "app/InputHandler.h"

#include "app/GameApp.h"
#include "session/JournalManager.h"

namespace {

bool InitOnce(InputHandler& handler)
{
    handler.mInitialized = handler.BindKeys();
    return handler.mInitialized;
}

} // namespace

bool GameInputHandler::Init()
{
    return InitOnce(*this);
}

void GameInputHandler::ExecuteCommand(int32_t id)
{
    if (JournalManager* journal = gGameApp.mJournal.get(); journal != nullptr && journal->IsRecording())
        journal->RecordCommand(id);
}

bool ShellInputHandler::Init()
{
    return InitOnce(*this);
}

bool MovieInputHandler::Init()
{
    return InitOnce(*this);
}
