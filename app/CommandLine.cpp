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

// Upper-case letters need no test because Parse lower-cases the line first. A hyphen ends the
// host: "my-host:99" yields the host "my", and since the next character is not a colon, the
// default port.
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
    // "=" followed at once by a blank or the end of the line gives a non-null value of length 0,
    // which ParseClient refuses as a missing host name.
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
        // Without a digit after the colon the default stays, so "host:" and "host:abc" both mean
        // port 2346.
        if (at < length && std::isdigit(static_cast<unsigned char>(value[at]))) {
            long long number = 0;
            // Every digit is consumed, but the number stops growing once it passes 65536, so it
            // cannot overflow: "99999999" stays at 99999 and fails the range check below.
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

    // The value runs on to the end of the whole line, so the host has to be cut out by its length.
    const String host = String(value).Left(hostLength);
    NetAddress address;
    if (!address.Set(NetAddress::kTcpIp, host, static_cast<uint16_t>(port))) {
        Refuse("-client", "address not accepted");
        return;
    }
    // Both fields are written only after every check has passed; a refused option keeps the start
    // mode chosen before it.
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
    // The loop and the searches need a real string, so a null line is replaced by this local one.
    char empty[1] = {'\0'};
    char* line = commandLine != nullptr ? commandLine : empty;
    // Option values are lower-cased too, so the world file name arrives in lower case. The cast
    // matters because tolower is undefined for negative char values.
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

    // Later tests overwrite earlier ones: "gogogo -server" starts the server, and an accepted
    // "-client" beats both.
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
