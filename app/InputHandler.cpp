#include "app/InputHandler.h"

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

bool ShellInputHandler::Init()
{
    return InitOnce(*this);
}

bool MovieInputHandler::Init()
{
    return InitOnce(*this);
}
