// The world file's time stamp, read on its own by the mission descriptions; the readers of the
// rest of the file, which fill the session's parts, are in session/KAZFile.cpp.
#include "world/KAZFile.h"

#include <fstream>

#include "platform/Files.h"

uint32_t KAZFile::ReadTimeStamp(const char* worldFileName)
{
    if (worldFileName == nullptr || *worldFileName == '\0')
        return 0;
    std::ifstream file;
    if (!platform::OpenInput(file, worldFileName, true))
        return 0;
    uint8_t bytes[12];
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return 0;
    auto word = [&bytes](int at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    if (word(0) != kSectionMarker || word(4) != kVersion)
        return 0;
    return word(8);
}
