// The process entry: joins the arguments into one command line for the game's entry.
#include <string>

#include "app/WinMain.h"
#include "platform/QuitSignals.h"
#include "platform/Window.h"

int main(int argc, char** argv)
{
    platform::IgnoreBrokenPipes();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(nullptr, nullptr, commandLine.data(), SW_SHOWNORMAL);
}
