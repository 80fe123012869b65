// Writes mission description files (".IDX", 984 bytes), well formed or damaged on purpose, for the
// tests, the fuzzers and the demo data set.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct MissionFileSlot {
    std::string mNameKey;
    uint32_t mValue1 = 1;
    uint32_t mId = 0;
    uint32_t mFlag1 = 0;
    uint32_t mFlag2 = 0;
};

// Every field of the file; texts longer than their field are cut to it (no NUL then).
struct MissionFileSpec {
    std::string mWorldFile = "Hills.KAZ";
    uint32_t mTimeStamp = 77;
    std::string mTerrainFile = "Hills.tgf";
    std::string mMapPicture;
    std::string mStrategicMapPicture;
    std::string mNameKey = "NameKey";
    std::string mDescriptionKey = "DescriptionKey";
    uint32_t mMapSizeX = 512;
    uint32_t mMapSizeY = 256;
    uint32_t mForceCount = 2;
    std::array<MissionFileSlot, 4> mSlots{
        {{"Slot1", 1, 0, 0, 0}, {"Slot2", 1, 1, 0, 0}, {"Slot3", 1, 2, 0, 0}, {"Slot4", 1, 3, 0, 1}}};
    uint32_t mMissionValue3 = 9;
    std::array<std::string, 4> mGroups{{"1,3", "2", "", ""}};
    uint32_t mMissionFlag = 1;
};

namespace missionfile {

constexpr size_t kFileSize = 984;

// The file's bytes, cut to `length` bytes when that is shorter.
std::string Bytes(const MissionFileSpec& spec, size_t length = kFileSize);
// Writes the bytes to `path`; false when the file cannot be written.
bool Write(const std::string& path, const MissionFileSpec& spec, size_t length = kFileSize);

} // namespace missionfile
