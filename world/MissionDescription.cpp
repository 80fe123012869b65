/*
 * Loads a mission's summary from its index file or from a network message, sends it on, and checks
 * it against the files on this machine. Both readers fill a local description and copy it over
 * this one only after the fields are read and the file names in it have passed their tests, so a
 * failed read leaves a reset, invalid description. mValid gates the rest: Write sends nothing
 * after a 0, and the Check methods then return false. The time stamp ties the description to its
 * index file and its world file.
 */
#include "world/MissionDescription.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <istream>
#include <string>

#include "core/BinaryStream.h"
#include "core/FileName.h"
#include "core/PathManager.h"
#include "core/String.h"
#include "core/StringTable.h"
#include "net/CommBuffer.h"
#include "platform/Files.h"
#include "world/GameServices.h"
#include "world/KAZFile.h"

namespace {

// A NUL-ended text in a fixed field; a field without NUL ends at its width.
String FieldText(const char* field, size_t width)
{
    // The scan stops at the width, and the std::string copy adds the NUL that a completely filled
    // field lacks.
    size_t length = 0;
    while (length < width && field[length] != '\0')
        ++length;
    return String(std::string(field, length).c_str());
}

// False on a short read, which ends the callers' && chains.
bool ReadField(std::istream& in, char* out, size_t width)
{
    return bool(in.read(out, std::streamsize(width)));
}

// The same widths as the index file's text fields, used as limits on what the network may send.
constexpr int32_t kNameWidth = 256;
constexpr int32_t kKeyWidth = 32;

// Empty, or one file name with no folder part.
bool IsSafeName(const String& name)
{
    // Empty passes because PictureName then makes up a name from the world file.
    return name.Length() == 0 || FileName::IsBareFileName(name);
}

// A network text that fits its file field.
bool ReadText(CommBuffer& in, String& out, int32_t width)
{
    // A text exactly as long as the field is accepted, as FieldText accepts a field without NUL.
    return in.ReadString(&out) && out.Length() <= width;
}

// The picture named, or the world file's base name with the suffix; "bmp" either way.
String PictureName(const String& given, const String& worldFile, const char* suffix)
{
    // With nothing given, "Alpha.KAZ" and "hires" make "Alphahires.bmp"; a given "map.tga" becomes
    // "map.bmp".
    FileName name(given.Length() > 0 ? given : FileName(worldFile).GetBaseName() + suffix);
    name.SetExtension("bmp");
    return name;
}

String MissionsFolder()
{
    // Without a path manager the folder is empty and file names are opened as they stand.
    return GamePaths() != nullptr ? GamePaths()->GetScenariosFolder() : String("");
}

bool CanOpen(const String& path)
{
    std::ifstream file;
    return platform::OpenInput(file, path, true);
}

// Each listed number 1 to `count` joins the group; anything else is skipped.
void ReadGroupList(const String& list, uint32_t group, uint32_t count, std::array<uint32_t, 4>& groups)
{
    // Slots are numbered from 1 in the text and from 0 in the array: "1,3" for group 2 sets
    // groups[0] and groups[2] to 2. "12" is read as twelve and skipped, not as slots 1 and 2. A
    // slot listed for several groups keeps the last one read.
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
        // The test against 4 keeps the index inside the array whatever count the caller passes.
        if (digits && number >= 1 && number <= count && number <= 4)
            groups[number - 1] = group;
        // Steps over one separator, whatever it is; at the closing NUL it stays put so that the
        // loop ends.
        if (*at != '\0')
            ++at;
    }
}

} // namespace

// The start state of every read. Group 4 means that no list named the slot, since real groups run
// from 0 to 3.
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

bool MissionDescription::IsBareNameWith(const String& name, std::initializer_list<const char*> extensions,
                                        int32_t width)
{
    // The width is tested along with the form, and the extension without regard to case. An empty
    // name fails because it has no extension to match.
    if (name.Length() > width || !FileName::IsBareFileName(name))
        return false;
    const String extension = FileName(name).GetExtension();
    for (const char* wanted : extensions)
        if (EqualNoCase(extension, wanted))
            return true;
    return false;
}

bool MissionDescription::ReadFile(const char* name)
{
    return ReadFileFrom(MissionsFolder(), name);
}

bool MissionDescription::ReadFileFrom(const String& folder, const char* name)
{
    // Clears the strings before the name is read, so the name must not point into this same
    // description.
    Reset();
    // The mission's own name or its world file's; both come from other machines and files.
    if (name == nullptr || !IsBareNameWith(name, {"IDX", "KAZ"}))
        return false;
    FileName file(name);
    // Either name leads to the index: "Alpha.KAZ" opens "Alpha.IDX".
    file.SetExtension("IDX");
    std::ifstream in;
    if (!platform::OpenInput(in, folder + file, true))
        return false;
    return Read(in, file);
}

bool MissionDescription::Read(std::istream& in, const char* fileName)
{
    Reset();
    MissionDescription read;
    // Raw fields are read in the file's order with no padding between them, so the sequence of the
    // chain is the format. The first short field stops it.
    char world[256], terrain[256], map[32], strategic[32], nameKey[32], descriptionKey[32];
    bool ok = ReadField(in, world, sizeof world) && BinaryStream::ReadU32(in, read.mTimeStamp) &&
              ReadField(in, terrain, sizeof terrain) && ReadField(in, map, sizeof map) &&
              ReadField(in, strategic, sizeof strategic) && ReadField(in, nameKey, sizeof nameKey) &&
              ReadField(in, descriptionKey, sizeof descriptionKey) && BinaryStream::ReadU32(in, read.mMapSizeX) &&
              BinaryStream::ReadU32(in, read.mMapSizeY) && BinaryStream::ReadU32(in, read.mForceCount);
    // The file holds a record for each of the kSlotCount slots, even when fewer forces play, so
    // all are read to reach the fields behind them.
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
    // The force count later limits the slots that are sent and named in groups, so 0 or more than
    // kSlotCount fails the whole file.
    if (!ok || read.mForceCount == 0 || read.mForceCount > uint32_t(kSlotCount))
        return false;
    read.mWorldFile = FieldText(world, sizeof world);
    read.mTerrainFile = FieldText(terrain, sizeof terrain);
    const String mapName = FieldText(map, sizeof map);
    const String strategicName = FieldText(strategic, sizeof strategic);
    // Every name here is opened later in the missions or terrain folder.
    for (const String* name : {&mapName, &strategicName})
        if (!IsSafeName(*name))
            return false;
    // The world file must be named; the terrain name may be left empty here.
    if (!IsBareNameWith(read.mWorldFile, {"KAZ"}) ||
        (read.mTerrainFile.Length() > 0 && !IsBareNameWith(read.mTerrainFile, {"tgf", "tgz"})))
        return false;
    read.mMapPicture = PictureName(mapName, read.mWorldFile, "hires");
    read.mStrategicMapPicture = PictureName(strategicName, read.mWorldFile, "strat");
    read.mNameKey = FieldText(nameKey, sizeof nameKey);
    read.mDescriptionKey = FieldText(descriptionKey, sizeof descriptionKey);
    // A list's place in the file is its group number, and only slots up to the force count can
    // join.
    for (uint32_t group = 0; group < 4; ++group)
        ReadGroupList(FieldText(groups[group], sizeof groups[group]), group, read.mForceCount, read.mGroups);
    read.mMissionFlag = missionFlag != 0 ? 1 : 0;
    read.mDescriptionFile = fileName != nullptr ? fileName : "";
    read.mValid = 1;
    *this = read;
    return true;
}

// The order and widths must match Read(CommBuffer&) field for field, as nothing in the stream
// marks where a field starts. Map sizes travel in 16 bits, the force count, slot values, groups
// and the last value in 8.
bool MissionDescription::Write(CommBuffer& out) const
{
    if (!out.WriteUInt8(mValid))
        return false;
    if (mValid == 0)
        return true;
    bool ok = out.WriteString(mDescriptionFile) && out.WriteString(mWorldFile) && out.WriteString(mMapPicture) &&
              out.WriteString(mStrategicMapPicture) && out.WriteUInt32(mTimeStamp) && out.WriteString(mTerrainFile) &&
              out.WriteString(mNameKey) && out.WriteUInt8(mMissionFlag) && out.WriteString(mDescriptionKey) &&
              out.WriteUInt16(uint16_t(mMapSizeX)) && out.WriteUInt16(uint16_t(mMapSizeY)) &&
              out.WriteUInt8(uint8_t(mForceCount));
    // Only the slots in use are sent; the receiver counts them by the force count sent just
    // before.
    for (uint32_t slot = 0; ok && slot < mForceCount && slot < uint32_t(kSlotCount); ++slot)
        ok = out.WriteString(mForceNameKeys[slot]) && out.WriteUInt8(uint8_t(mSlotValues[slot])) &&
             out.WriteInt16(int16_t(mSlotIds[slot])) && out.WriteUInt8(uint8_t(mGroups[slot])) &&
             out.WriteUInt8(mSlotFlags1[slot]) && out.WriteUInt8(mSlotFlags2[slot]);
    return ok && out.WriteUInt8(uint8_t(mMissionValue3));
}

// True means that the message was read, not that it holds a mission: a leading 0 gives true and
// leaves this description reset. Callers must still look at the validity.
bool MissionDescription::Read(CommBuffer& in)
{
    Reset();
    MissionDescription read;
    if (!in.ReadUInt8(&read.mValid))
        return false;
    if (read.mValid == 0)
        return true;
    uint16_t sizeX = 0, sizeY = 0;
    uint8_t forces = 0, value3 = 0;
    // The force count is tested at the end of this chain, before the loop below uses it as an
    // index limit.
    bool ok = ReadText(in, read.mDescriptionFile, kNameWidth) && ReadText(in, read.mWorldFile, kNameWidth) &&
              ReadText(in, read.mMapPicture, kKeyWidth) && ReadText(in, read.mStrategicMapPicture, kKeyWidth) &&
              in.ReadUInt32(&read.mTimeStamp) && ReadText(in, read.mTerrainFile, kNameWidth) &&
              ReadText(in, read.mNameKey, kKeyWidth) && in.ReadUInt8(&read.mMissionFlag) &&
              ReadText(in, read.mDescriptionKey, kKeyWidth) && in.ReadUInt16(&sizeX) && in.ReadUInt16(&sizeY) &&
              in.ReadUInt8(&forces) && forces >= 1 && forces <= kSlotCount;
    for (uint32_t slot = 0; ok && slot < forces; ++slot) {
        uint8_t value1 = 0, group = 0;
        int16_t id = 0;
        // Group 4, no group, is allowed. The id is read as a signed 16-bit number so that -1 comes
        // through as -1.
        ok = ReadText(in, read.mForceNameKeys[slot], kKeyWidth) && in.ReadUInt8(&value1) && in.ReadInt16(&id) &&
             in.ReadUInt8(&group) && group <= 4 && in.ReadUInt8(&read.mSlotFlags1[slot]) &&
             in.ReadUInt8(&read.mSlotFlags2[slot]);
        read.mSlotValues[slot] = value1;
        read.mSlotIds[slot] = id;
        read.mGroups[slot] = group;
    }
    ok = ok && in.ReadUInt8(&value3);
    // Every name is opened later in the world-file or terrain folder of this machine.
    ok = ok && IsBareNameWith(read.mDescriptionFile, {"IDX"}) && IsBareNameWith(read.mWorldFile, {"KAZ"}) &&
         IsBareNameWith(read.mMapPicture, {"bmp"}, kKeyWidth) &&
         IsBareNameWith(read.mStrategicMapPicture, {"bmp"}, kKeyWidth) &&
         IsBareNameWith(read.mTerrainFile, {"tgf", "tgz"});
    // Up to here only the local copy has changed, so a bad name or a short message leaves nothing
    // of itself behind.
    if (!ok)
        return false;
    read.mMapSizeX = sizeX;
    read.mMapSizeY = sizeY;
    read.mForceCount = forces;
    read.mMissionValue3 = value3;
    *this = read;
    return true;
}

// True when this machine's index file of that name can be read and carries the same time stamp.
bool MissionDescription::CheckIndexFile() const
{
    if (!IsValid())
        return false;
    // A second object takes the read, because ReadFile would reset this one and the very name it
    // is given.
    MissionDescription again;
    return again.ReadFile(mDescriptionFile) && again.mTimeStamp == mTimeStamp;
}

bool MissionDescription::CheckWorldFile() const
{
    if (!IsValid())
        return false;
    const uint32_t stamp = KAZFile::ReadTimeStamp(MissionsFolder() + mWorldFile);
    // 0 is what ReadTimeStamp returns for an unreadable file, so it must not count as a match even
    // when the description's own stamp is 0.
    return stamp != 0 && stamp == mTimeStamp;
}

bool MissionDescription::CheckTerrainFiles() const
{
    if (!IsValid())
        return false;
    MissionDescription again;
    // The index must be present and readable, but its stamp is not compared here. The names tested
    // below are this description's, not those just read.
    if (!again.ReadFile(mDescriptionFile))
        return false;
    const String folder = MissionsFolder();
    for (const String* name : std::initializer_list<const String*>{&mWorldFile, &mMapPicture, &mStrategicMapPicture})
        if (!CanOpen(folder + *name))
            return false;
    const String base = GamePaths() != nullptr ? GamePaths()->GetBaseFolder() : String(".");
    FileName terrain(base + "\\terrain\\" + mTerrainFile);
    // The named file, else the other form (plain or packed), as the terrain loader looks: a form
    // that is not there is no failed open.
    if (mTerrainFile.Length() > 0 && terrain.Exists())
        return CanOpen(terrain);
    // If "Hills.tgf" is not there, "Hills.tgz" is tried, and the other way round. A name with
    // neither extension has no second form and fails.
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
    const StringTable* texts = GameStringTable();
    // Without a table the key itself is returned, so the caller has some text to show.
    return texts != nullptr ? texts->Lookup(key) : key;
}

String MissionDescription::GetForceName(int32_t slot) const
{
    // Slots count from 1 here, so slot 1 reads mForceNameKeys[0]; a number outside the range gives
    // an empty text.
    if (slot < 1 || slot > kSlotCount)
        return String("");
    return LookupText(mForceNameKeys[size_t(slot - 1)]);
}
