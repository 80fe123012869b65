// The process entry: joins the arguments into one command line for the game's entry.
#include <cstdio>
#include <string>

#include "app/CommandLine.h"
#include "app/WinMain.h"
#include "platform/Window.h"

int main(int argc, char** argv)
{
    if (CommandLine::AsksForHelp(argc, argv)) {
        std::fputs(CommandLine::Usage(), stdout);
        return 0;
    }
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(nullptr, nullptr, commandLine.data(), SW_SHOWNORMAL);
}
