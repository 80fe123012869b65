// The program's command line: display options, start mode, server address and world file.
#pragma once

#include <cstdint>

#include "core/String.h"
#include "net/NetAddress.h"

// What the command line decides. GameApp copies its flags, start mode, server address and world
// file name in, and takes them back after parsing: fields the line does not touch keep their values.
struct CommandLineOptions {
    uint32_t mFlags = 0;
    int32_t mStartMode = 0;
    NetAddress mServerAddress;
    String mWorldFileName;
};

class CommandLine {
public:
    // GameApp flag bits that the line sets or clears.
    static constexpr uint32_t kFullScreenFlag = 2;
    static constexpr uint32_t kSoftwareFlag = 4;

    static constexpr int32_t kStartMenus = 0;
    static constexpr int32_t kStartDirectGame = 1;
    static constexpr int32_t kStartClient = 2;
    static constexpr int32_t kStartServer = 3;

    static constexpr uint16_t kDefaultPort = 2346;
    // A longer host text does not fit the scan buffer; the option is refused.
    static constexpr int kMaxHostLength = 250;
    // The world file is a name inside the missions folder, never a path.
    static constexpr int kMaxWorldFileNameLength = 259;

    // Options are found anywhere as substrings of the line, which is lower-cased in place first.
    // Always true: a malformed option is logged and ignored. A null line counts as empty.
    static bool Parse(char* commandLine, CommandLineOptions& options);
};
