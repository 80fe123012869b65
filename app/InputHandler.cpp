#include "app/InputHandler.h"

namespace {

// A handler initialisation that is to report failure (bindings that cannot be built).
bool gFailInit = false;
int gInitsBeforeFailure = 0;

bool InitOnce(InputHandler& handler)
{
    if (gFailInit && gInitsBeforeFailure-- == 0) {
        gFailInit = false;
        return false;
    }
    handler.mInitialized = handler.BindKeys();
    return handler.mInitialized;
}

} // namespace

void FailNextInputHandlerInit(int initsBefore)
{
    gFailInit = true;
    gInitsBeforeFailure = initsBefore;
}

bool GameInputHandler::Init()
{
    return InitOnce(*this);
}

bool ShellInputHandler::Init()
{
    return InitOnce(*this);
}

bool MovieInputHandler::Init()
{
    return InitOnce(*this);
}
