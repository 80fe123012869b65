// Reader of the world file: header, environment, game data, elevation layer, templates, scripts and object layers.
// The readers that fill the session's parts (the arbiter's game data, the object manager, the script
// engine, the terrain) are defined in session/KAZFile.cpp, beside what they fill; the time stamp,
// which the mission descriptions read, in world/KAZFile.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

class BattleParts;
class Camera;
class ScriptEngine;

class KAZFile {
public:
    static constexpr uint32_t kSectionMarker = 0x20464648u;
    static constexpr uint32_t kVersion = 9;
    static constexpr size_t kEnvironmentRecordSize = 524;
    // The largest map side, in height samples: 64 quadrants of 64.
    static constexpr uint32_t kMaxMapSide = 4096;
    using EnvironmentRecord = std::array<uint8_t, kEnvironmentRecordSize>;

    virtual ~KAZFile() = default;

    // The whole world file into the battle's object manager (and its arbiter): game data, templates, script
    // layers (withScripts) and instance layers (withInstances). False on any failure.
    static bool Read(BattleParts& battle, const char* worldFileName, int withScripts, int withInstances);
    // The templates into the battle's object manager and the script layers into the given
    // engine, and the number of forces its game data makes; the game data is not applied and the
    // map's size stays as it was. False on any failure.
    static bool ReadTemplatesAndScripts(BattleParts& battle, const char* worldFileName, ScriptEngine& scripts,
                                        int32_t& forceCount);
    // Header, environment and elevation layer: makes and loads the terrain engine, whose
    // projection follows the camera (when there is one); it becomes the battle's only on
    // success.
    static bool ReadTerrainOnly(BattleParts& battle, const char* worldFileName, const Camera* camera);
    // The ground materials, transitions and environment into the battle's terrain engine.
    static bool ReadForMission(BattleParts& battle, const char* worldFileName);
    // The header's time stamp after its marker and version 9; 0 when unreadable. Logs nothing.
    static uint32_t ReadTimeStamp(const char* worldFileName);

    // Four bytes compared with the section marker; a wrong or missing marker is logged.
    static bool CheckMarker(std::FILE* file);
    // The environment's name (logged), the script parameter and the 524-byte record; null when short.
    static std::unique_ptr<EnvironmentRecord> ReadEnvironment(std::FILE* file, int32_t& scriptParameter);
    // Degrees in [0, 360) from the time of day; a day length of 0 or less counts as 86400.
    static float SunAzimuth(int32_t timeOfDay, int32_t dayLength);
};
