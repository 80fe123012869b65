/*
 * Binds and handles the keys of the menus and of a playing movie. Init fills the bindings; the
 * base's OnKey then finds a stroke's command and calls ExecuteCommand, which saves a screenshot in
 * the menus and stops the movie in the movie handler.
 */
#include "app/ShellInputHandler.h"

#include "app/Display.h"
#include "app/GameApp.h"
#include "app/MoviePlayer.h"
#include "platform/Window.h"

namespace {

void StopMovie()
{
    if (gGameApp.mMoviePlayer != nullptr)
        gGameApp.mMoviePlayer->Stop();
}

} // namespace

bool ShellInputHandler::Init()
{
    BindKeys();
    mInitialized = true;
    return true;
}

bool ShellInputHandler::BindKeys()
{
    // The screens react to these through the UI manager; here they are only consumed.
    BindKey(2, MakeStroke(VK_ESCAPE), false);
    BindKey(3, MakeStroke(VK_SPACE), false);
    BindKey(0, MakeStroke(VK_TAB), false);
    BindKey(1, MakeStroke(VK_RETURN), false);
    // Bound to the release, because Windows sends no key-down message for Print Screen.
    BindKey(kCommandScreenShot, MakeStroke(VK_SNAPSHOT, true), false);
    return true;
}

void ShellInputHandler::ExecuteCommand(int32_t id)
{
    if (id == kCommandScreenShot && gGameApp.mDisplay != nullptr)
        gGameApp.mDisplay->SaveScreenShot();
}

bool MovieInputHandler::Init()
{
    BindKeys();
    mInitialized = true;
    return true;
}

bool MovieInputHandler::BindKeys()
{
    // The three keys can share command 0, as ExecuteCommand ignores the number.
    BindKey(0, MakeStroke(VK_ESCAPE), false);
    BindKey(0, MakeStroke(VK_SPACE), false);
    BindKey(0, MakeStroke(VK_RETURN), false);
    return true;
}

bool MovieInputHandler::OnMouseUp(int, int, int, bool, bool, bool)
{
    StopMovie();
    return true;
}

void MovieInputHandler::ExecuteCommand(int32_t)
{
    StopMovie();
}
