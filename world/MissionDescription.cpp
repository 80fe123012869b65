#include "world/MissionDescription.h"

#include <cstring>
#include <fstream>
#include <istream>
#include <string>

#include "app/GameApp.h"
#include "app/PathManager.h"
#include "core/BinaryStream.h"
#include "core/FileName.h"
#include "platform/Files.h"
#include "session/RulesEngine.h"
#include "world/KAZFile.h"

namespace {

// A NUL-ended text in a fixed field; a field without NUL ends at its width.
String FieldText(const char* field, size_t width)
{
    size_t length = 0;
    while (length < width && field[length] != '\0')
        ++length;
    return String(std::string(field, length).c_str());
}

bool ReadField(std::istream& in, char* out, size_t width)
{
    return bool(in.read(out, std::streamsize(width)));
}

// Empty, or one file name with no folder part.
bool IsSafeName(const String& name)
{
    return name.Length() == 0 || FileName::IsBareFileName(name);
}

// The picture named, or the world file's base name with the suffix; "bmp" either way.
String PictureName(const String& given, const String& worldFile, const char* suffix)
{
    FileName name(given.Length() > 0 ? given : FileName(worldFile).GetBaseName() + suffix);
    name.SetExtension("bmp");
    return name;
}

String MissionsFolder()
{
    return gGameApp.mPathManager != nullptr ? gGameApp.mPathManager->GetScenariosFolder() : String("");
}

bool CanOpen(const String& path)
{
    std::ifstream file;
    return platform::OpenInput(file, path, true);
}

// Each listed number 1 to `count` joins the group; anything else is skipped.
void ReadGroupList(const String& list, uint32_t group, uint32_t count, std::array<uint32_t, 4>& groups)
{
    const char* at = list.GetText();
    while (at != nullptr && *at != '\0') {
        uint32_t number = 0;
        bool digits = false;
        while (*at >= '0' && *at <= '9') {
            // Long digit runs stay large instead of wrapping round into a slot number.
            number = number > 1000 ? number : number * 10 + uint32_t(*at - '0');
            digits = true;
            ++at;
        }
        if (digits && number >= 1 && number <= count && number <= 4)
            groups[number - 1] = group;
        if (*at != '\0')
            ++at;
    }
}

} // namespace

void MissionDescription::Reset()
{
    mValid = 0;
    mDescriptionFile = "";
    mWorldFile = "";
    mTimeStamp = 0;
    mTerrainFile = "";
    mMapPicture = "";
    mStrategicMapPicture = "";
    mMissionFlag = 0;
    mNameKey = "";
    mDescriptionKey = "";
    mMapSizeX = 0;
    mMapSizeY = 0;
    mForceCount = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        mForceNameKeys[size_t(slot)] = "";
        mSlotValues[size_t(slot)] = 0;
        mSlotIds[size_t(slot)] = -1;
        mGroups[size_t(slot)] = 4;
        mSlotFlags1[size_t(slot)] = 0;
        mSlotFlags2[size_t(slot)] = 0;
    }
    mMissionValue3 = 0;
}

bool MissionDescription::ReadFile(const char* name)
{
    Reset();
    if (name == nullptr || !FileName::IsBareFileName(name))
        return false;
    FileName path(MissionsFolder() + name);
    path.SetExtension("IDX");
    std::ifstream in;
    if (!platform::OpenInput(in, path, true))
        return false;
    return Read(in, path.GetFileName());
}

bool MissionDescription::Read(std::istream& in, const char* fileName)
{
    Reset();
    MissionDescription read;
    char world[256], terrain[256], map[32], strategic[32], nameKey[32], descriptionKey[32];
    bool ok = ReadField(in, world, sizeof world) && BinaryStream::ReadU32(in, read.mTimeStamp) &&
              ReadField(in, terrain, sizeof terrain) && ReadField(in, map, sizeof map) &&
              ReadField(in, strategic, sizeof strategic) && ReadField(in, nameKey, sizeof nameKey) &&
              ReadField(in, descriptionKey, sizeof descriptionKey) && BinaryStream::ReadU32(in, read.mMapSizeX) &&
              BinaryStream::ReadU32(in, read.mMapSizeY) && BinaryStream::ReadU32(in, read.mForceCount);
    for (int slot = 0; ok && slot < kSlotCount; ++slot) {
        char key[32];
        uint32_t id = 0, flag1 = 0, flag2 = 0;
        ok = ReadField(in, key, sizeof key) && BinaryStream::ReadU32(in, read.mSlotValues[size_t(slot)]) &&
             BinaryStream::ReadU32(in, id) && BinaryStream::ReadU32(in, flag1) && BinaryStream::ReadU32(in, flag2);
        read.mForceNameKeys[size_t(slot)] = FieldText(key, sizeof key);
        read.mSlotIds[size_t(slot)] = int32_t(id);
        read.mSlotFlags1[size_t(slot)] = flag1 != 0 ? 1 : 0;
        read.mSlotFlags2[size_t(slot)] = flag2 != 0 ? 1 : 0;
    }
    ok = ok && BinaryStream::ReadU32(in, read.mMissionValue3);
    char groups[4][32];
    for (auto& group : groups)
        ok = ok && ReadField(in, group, sizeof group);
    uint32_t missionFlag = 0;
    ok = ok && BinaryStream::ReadU32(in, missionFlag);
    if (!ok || read.mForceCount > uint32_t(kSlotCount))
        return false;
    read.mWorldFile = FieldText(world, sizeof world);
    read.mTerrainFile = FieldText(terrain, sizeof terrain);
    const String mapName = FieldText(map, sizeof map);
    const String strategicName = FieldText(strategic, sizeof strategic);
    // Every name here is opened later in the missions or terrain folder.
    for (const String* name : std::initializer_list<const String*>{&read.mWorldFile, &read.mTerrainFile, &mapName, &strategicName})
        if (!IsSafeName(*name))
            return false;
    if (read.mWorldFile.Length() == 0)
        return false;
    read.mMapPicture = PictureName(mapName, read.mWorldFile, "hires");
    read.mStrategicMapPicture = PictureName(strategicName, read.mWorldFile, "strat");
    read.mNameKey = FieldText(nameKey, sizeof nameKey);
    read.mDescriptionKey = FieldText(descriptionKey, sizeof descriptionKey);
    for (uint32_t group = 0; group < 4; ++group)
        ReadGroupList(FieldText(groups[group], sizeof groups[group]), group, read.mForceCount, read.mGroups);
    read.mMissionFlag = missionFlag != 0 ? 1 : 0;
    read.mDescriptionFile = fileName != nullptr ? fileName : "";
    read.mValid = 1;
    *this = read;
    return true;
}

bool MissionDescription::CheckIndexFile() const
{
    if (!IsValid())
        return false;
    MissionDescription again;
    return again.ReadFile(mDescriptionFile) && again.mTimeStamp == mTimeStamp;
}

bool MissionDescription::CheckWorldFile() const
{
    if (!IsValid())
        return false;
    const uint32_t stamp = KAZFile::ReadTimeStamp(MissionsFolder() + mWorldFile);
    return stamp != 0 && stamp == mTimeStamp;
}

bool MissionDescription::CheckTerrainFiles() const
{
    if (!IsValid())
        return false;
    MissionDescription again;
    if (!again.ReadFile(mDescriptionFile))
        return false;
    const String folder = MissionsFolder();
    for (const String* name : std::initializer_list<const String*>{&mWorldFile, &mMapPicture, &mStrategicMapPicture})
        if (!CanOpen(folder + *name))
            return false;
    const String base = gGameApp.mPathManager != nullptr ? gGameApp.mPathManager->GetBaseFolder() : String(".");
    FileName terrain(base + "\\terrain\\" + mTerrainFile);
    if (mTerrainFile.Length() > 0 && CanOpen(terrain))
        return true;
    String other;
    if (terrain.GetExtension() == "tgf")
        other = "tgz";
    else if (terrain.GetExtension() == "tgz")
        other = "tgf";
    else
        return false;
    terrain.SetExtension(other);
    return CanOpen(terrain);
}

String MissionDescription::LookupText(const String& key)
{
    const RulesEngine* rules = gGameApp.mRulesEngine.get();
    return rules != nullptr ? rules->mStringTable.Lookup(key) : key;
}

String MissionDescription::GetForceName(int32_t slot) const
{
    if (slot < 1 || slot > kSlotCount)
        return String("");
    return LookupText(mForceNameKeys[size_t(slot - 1)]);
}
