// Reader of the world file: terrain references, templates, scripts and object layers.
#pragma once

class KAZFile {
public:
    // The whole world file into the application's object manager; false on any failure.
    static bool Read(const char* worldFileName, int, int);
    // Header, environment, game data and elevation: makes the application's terrain.
    static bool ReadTerrainOnly(const char* worldFileName);
};
