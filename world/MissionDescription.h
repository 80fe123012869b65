// A mission's description: the index file beside its world file, which names the world and
// terrain files, the map pictures, the text keys and the four force slots.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>

#include "core/String.h"

class CommBuffer;

class MissionDescription {
public:
    static constexpr int kSlotCount = 4;
    // The index file's size.
    static constexpr int kFileSize = 984;

    MissionDescription() { Reset(); }
    MissionDescription(const MissionDescription&) = default;
    MissionDescription& operator=(const MissionDescription&) = default;
    virtual ~MissionDescription() = default;

    void Reset();
    // Reads the index file of that name ("IDX" in the missions folder). A short file, a force
    // count of 0 or above 4 or a file name that is not a bare name leaves the record reset: false.
    bool ReadFile(const char* name);
    // The same from another folder (the mission list's scan).
    bool ReadFileFrom(const String& folder, const char* name);
    // The index file's bytes; `fileName` becomes the description file name.
    bool Read(std::istream& in, const char* fileName);

    // The network form. Read takes bytes from another machine: bad counts, long texts and names
    // that are not bare names with their kind's extension leave the record reset: false.
    bool Write(CommBuffer& out) const;
    bool Read(CommBuffer& in);

    // A bare name (no folder, drive, "..", control character) with one of the extensions
    // (any case), at most `width` bytes long.
    static bool IsBareNameWith(const String& name, std::initializer_list<const char*> extensions, int32_t width = 256);

    // The index file still reads and carries the same time stamp.
    bool CheckIndexFile() const;
    // The world file carries the expected time stamp.
    bool CheckWorldFile() const;
    // The index, world and picture files and the terrain file exist.
    bool CheckTerrainFiles() const;

    // The mission's text for the key, the key itself when there is none.
    static String LookupText(const String& key);
    String GetDisplayName() const { return LookupText(mNameKey); }
    String GetDescription() const { return LookupText(mDescriptionKey); }
    // The name of force slot 1 to 4; empty outside.
    String GetForceName(int32_t slot) const;
    bool IsValid() const { return mValid != 0; }
    bool operator==(const MissionDescription& other) const = default;

    uint8_t mValid = 0;
    String mDescriptionFile;
    String mWorldFile;
    uint32_t mTimeStamp = 0;
    String mTerrainFile;
    String mMapPicture;
    String mStrategicMapPicture;
    uint8_t mMissionFlag = 0;
    String mNameKey;
    String mDescriptionKey;
    uint32_t mMapSizeX = 0;
    uint32_t mMapSizeY = 0;
    uint32_t mForceCount = 0;
    std::array<String, kSlotCount> mForceNameKeys;
    std::array<uint32_t, kSlotCount> mSlotValues{};
    std::array<int32_t, kSlotCount> mSlotIds{};
    // 4: no group.
    std::array<uint32_t, kSlotCount> mGroups{};
    std::array<uint8_t, kSlotCount> mSlotFlags1{};
    // Set: the slot is not open to a player.
    std::array<uint8_t, kSlotCount> mSlotFlags2{};
    uint32_t mMissionValue3 = 0;
};
