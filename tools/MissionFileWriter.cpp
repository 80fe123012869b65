/*
 * Builds a mission description file in memory as fixed-width text fields and little-endian
 * numbers, then saves it. Bytes appends the fields in file order through two small helpers, and
 * Write sends its result to disk in one go.
 */
#include "tools/MissionFileWriter.h"

#include <fstream>

namespace missionfile {

namespace {

void Text(std::string& out, const std::string& value, size_t width)
{
    std::string field(width, '\0');
    // Replaces as many NULs as it copies characters, so the field keeps its width and the offsets
    // after it never shift.
    field.replace(0, std::min(width, value.size()), value, 0, std::min(width, value.size()));
    out += field;
}

void U32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += char((value >> shift) & 0xff);
}

} // namespace

std::string Bytes(const MissionFileSpec& spec, size_t length)
{
    std::string out;
    Text(out, spec.mWorldFile, 256);
    U32(out, spec.mTimeStamp);
    Text(out, spec.mTerrainFile, 256);
    Text(out, spec.mMapPicture, 32);
    Text(out, spec.mStrategicMapPicture, 32);
    Text(out, spec.mNameKey, 32);
    Text(out, spec.mDescriptionKey, 32);
    U32(out, spec.mMapSizeX);
    U32(out, spec.mMapSizeY);
    U32(out, spec.mForceCount);
    for (const MissionFileSlot& slot : spec.mSlots) {
        Text(out, slot.mNameKey, 32);
        for (uint32_t value : {slot.mValue1, slot.mId, slot.mFlag1, slot.mFlag2})
            U32(out, value);
    }
    U32(out, spec.mMissionValue3);
    for (const std::string& group : spec.mGroups)
        Text(out, group, 32);
    U32(out, spec.mMissionFlag);
    // The full layout is 256 + 4 + 256 + 128 + 12 + 4 x 48 + 4 + 128 + 4 = 984 bytes; a greater
    // length adds no padding.
    if (length < out.size())
        out.resize(length);
    return out;
}

bool Write(const std::string& path, const MissionFileSpec& spec, size_t length)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = Bytes(spec, length);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file);
}

} // namespace missionfile
