// Reader of the world file: terrain references, templates, scripts and object layers.
#pragma once

#include <cstdint>

class KAZFile {
public:
    // The whole world file into the application's object manager; false on any failure.
    static bool Read(const char* worldFileName, int, int);
    // Header, environment, game data and elevation: makes the application's terrain.
    static bool ReadTerrainOnly(const char* worldFileName);
    // The terrain materials of a loaded terrain; the readers come with the terrain.
    static bool ReadForMission(const char* worldFileName);
    // The header's time stamp after its marker and version 9; 0 when unreadable. Logs nothing.
    static uint32_t ReadTimeStamp(const char* worldFileName);

    static constexpr uint32_t kSectionMarker = 0x20464648u;
    static constexpr uint32_t kVersion = 9;
};
