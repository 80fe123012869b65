// Reading the program's command line.
#include "app/CommandLine.h"

#include <cctype>
#include <cstring>

#include "core/DebugLog.h"
#include "core/FileName.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}

// The word after the first "=" at or after `from`, cut at its first blank; null without "=".
const char* FindValue(const char* from, int* length)
{
    const char* equals = std::strchr(from, '=');
    if (equals == nullptr)
        return nullptr;
    const char* value = equals + 1;
    int count = 0;
    while (value[count] != '\0' && !IsBlank(value[count]))
        ++count;
    *length = count;
    return value;
}

void Refuse(const char* option, const char* why)
{
    gDebugLog << "[COMMAND LINE] Option \"" << option << "\" ignored: " << why << '\n';
    gDebugLog.Flush();
}

// host[:port] as the scan "%[a-z.1234567890]:%d" reads it, with the host width limited.
void ParseClient(const char* match, CommandLineOptions& options)
{
    int length = 0;
    const char* value = FindValue(match, &length);
    int hostLength = 0;
    while (value != nullptr && hostLength < length && IsHostCharacter(value[hostLength]))
        ++hostLength;
    if (hostLength == 0) {
        Refuse("-client", "no host name");
        return;
    }
    if (hostLength > CommandLine::kMaxHostLength) {
        Refuse("-client", "host name too long");
        return;
    }

    long long port = CommandLine::kDefaultPort;
    int at = hostLength;
    if (at < length && value[at] == ':') {
        ++at;
        bool negative = false;
        if (at < length && (value[at] == '+' || value[at] == '-')) {
            negative = value[at] == '-';
            ++at;
        }
        if (at < length && std::isdigit(static_cast<unsigned char>(value[at]))) {
            long long number = 0;
            for (; at < length && std::isdigit(static_cast<unsigned char>(value[at])); ++at)
                if (number <= 65536)
                    number = number * 10 + (value[at] - '0');
            port = negative ? -number : number;
        }
    }
    if (port < 1 || port > 65535) {
        Refuse("-client", "port outside 1-65535");
        return;
    }

    const String host = String(value).Left(hostLength);
    NetAddress address;
    if (!address.Set(NetAddress::kTcpIp, host, static_cast<uint16_t>(port))) {
        Refuse("-client", "address not accepted");
        return;
    }
    options.mStartMode = CommandLine::kStartClient;
    options.mServerAddress = address;
}

void ParseWorldFile(const char* match, CommandLineOptions& options)
{
    int length = 0;
    const char* value = FindValue(match, &length);
    if (value == nullptr)
        return;
    if (length > CommandLine::kMaxWorldFileNameLength) {
        Refuse("kazfile", "name too long");
        return;
    }
    const String name = String(value).Left(length);
    if (!FileName::IsBareFileName(name)) {
        Refuse("kazfile", "not a plain file name");
        return;
    }
    options.mWorldFileName = name;
}

} // namespace

bool CommandLine::Parse(char* commandLine, CommandLineOptions& options)
{
    char empty[1] = {'\0'};
    char* line = commandLine != nullptr ? commandLine : empty;
    for (char* p = line; *p != '\0'; ++p)
        *p = char(std::tolower(static_cast<unsigned char>(*p)));

    if (std::strstr(line, "window") == nullptr)
        options.mFlags |= kFullScreenFlag;
    else
        options.mFlags &= ~kFullScreenFlag;
    if (std::strstr(line, "software") != nullptr)
        options.mFlags |= kSoftwareFlag;
    else
        options.mFlags &= ~kSoftwareFlag;

    if (std::strstr(line, "gogogo") != nullptr)
        options.mStartMode = kStartDirectGame;
    if (std::strstr(line, "-server") != nullptr)
        options.mStartMode = kStartServer;
    if (const char* match = std::strstr(line, "-client"))
        ParseClient(match, options);
    if (const char* match = std::strstr(line, "kazfile"))
        ParseWorldFile(match, options);
    return true;
}

bool CommandLine::AsksForHelp(int argc, const char* const* argv)
{
    for (int i = 1; i < argc && argv != nullptr; ++i)
        if (argv[i] != nullptr && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0))
            return true;
    return false;
}

const char* CommandLine::Usage()
{
    return "Usage: Quendril [window] [software] [gogogo] [kazfile=<world file>] [-server | -client=<host>[:<port>]]\n"
           "\n"
           "Quendril runs in its data folder, the one holding resourcefiles.txt: `make run` writes the demo\n"
           "data set into ~/.local/share/quendril (or $XDG_DATA_HOME/quendril) and starts the game there.\n"
           "\n"
           "Start words, in any order and letter case:\n"
           "  window                   a window with a title bar, which may be resized, instead of full screen\n"
           "  software                 the game's own software renderer instead of the 3-D device\n"
           "  gogogo                   straight into a battle, without the menus (the world file of kazfile=)\n"
           "  kazfile=<name>           the world file to load, a name in the Scenarios folder (valley.KAZ)\n"
           "  -server                  host a network game on the JoinPort of Quendril.ini\n"
           "  -client=<host>[:<port>]  join the network game of that host (port 2346 unless given)\n"
           "  -h, --help               this text; the game does not start\n"
           "\n"
           "For example: Quendril window gogogo kazfile=valley.KAZ\n"
           "\n"
           "Environment:\n"
           "  QUENDRIL_HEADLESS=1            no window, and sound to SDL's silent output\n"
           "  QUENDRIL_HEADLESS_FRAMES=N     close the window after N frames\n"
           "  QUENDRIL_3D_DEVICE=emulated    the emulated 3-D device instead of OpenGL\n"
           "  QUENDRIL_FONT_DIR=<folder>     the Liberation font files from that folder, not through fontconfig\n"
           "  QUENDRIL_MISSING_FILES=<file>  add to that file every data name that could not be opened\n"
           "  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=<file>  record the sound instead of playing it\n"
           "  XDG_RUNTIME_DIR                the folder of the one-copy lock (else ~/.cache/quendril)\n";
}
