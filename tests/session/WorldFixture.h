// Writes the world file's game-data block, and world files that a session loads: header,
// environment, game data, an elevation layer without terrain, the templates and the marker.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/objects/WorldFileWriter.h"

struct GameDataFields {
    int32_t mForceCount = 2;
    std::array<int32_t, 4> mFactions{1, 2, 1, 2};
    std::array<int32_t, 4> mReinforcements{0, 0, 0, 0};
    int32_t mRulesValue = 0;
    // Raw field bytes: cut at 32, NUL-padded, so a 32-byte text has no terminator.
    std::array<std::string, 4> mTeams{"1", "2", "", ""};
};

namespace worldfixture {

constexpr uint32_t kMarker = 0x20464648u;
constexpr int kGameDataSize = 460;

// Where each field of the block ends: a block cut anywhere before the last one is short.
inline std::vector<int> GameDataFieldEnds()
{
    const int sizes[] = {32, 32, 4, 4, 4, 4, 4, 32, 32, 32, 32, 4, 4, 4, 4, 4, 32, 32, 32, 32,
                         32, 4,  32, 4, 4, 4, 4, 4, 4,  4,  4};
    std::vector<int> ends;
    int at = 0;
    for (int size : sizes)
        ends.push_back(at += size);
    return ends;
}

inline std::string GameDataBlock(const GameDataFields& f)
{
    std::string out;
    WorldFileWriter::PutName(out, "Mission");
    WorldFileWriter::PutName(out, "Author");
    WorldFileWriter::PutI32(out, f.mForceCount);
    for (int32_t faction : f.mFactions)
        WorldFileWriter::PutI32(out, faction);
    for (const char* name : {"Blue", "Red", "Green", "Grey"})
        WorldFileWriter::PutName(out, name);
    for (int32_t value : f.mReinforcements)
        WorldFileWriter::PutI32(out, value);
    WorldFileWriter::PutI32(out, f.mRulesValue);
    for (const std::string& team : f.mTeams)
        WorldFileWriter::PutName(out, team);
    WorldFileWriter::PutName(out, "Briefing");
    WorldFileWriter::PutI32(out, 7);
    WorldFileWriter::PutName(out, "Debriefing");
    for (int i = 0; i < 8; ++i)
        WorldFileWriter::PutI32(out, 100 + i);
    return out;
}

// A template section holding "Platoon" (a Unit) unless told otherwise.
inline std::string TemplateSection(bool withPlatoon = true)
{
    WorldFileWriter writer;
    WorldRecord record;
    if (withPlatoon)
        writer.AddTemplate("Platoon", "Unit", record);
    writer.AddTemplate("Marker", "GameObject", record);
    return writer.TemplateSection();
}

inline std::string WorldFile(const std::string& gameData, const std::string& templates, uint32_t stamp = 0)
{
    std::string out;
    WorldFileWriter::PutU32(out, kMarker);
    WorldFileWriter::PutU32(out, 9);
    WorldFileWriter::PutU32(out, stamp);
    WorldFileWriter::PutName(out, "Environment");
    WorldFileWriter::PutI32(out, -1);
    out.append(524, '\0');
    out += gameData;
    WorldFileWriter::PutU32(out, kMarker);
    out.append(256, '\0'); // no terrain: the elevation layer ends with its name
    out += templates;
    WorldFileWriter::PutU32(out, kMarker);
    return out;
}

// Two forces, a "Platoon" template: what a single-player mission needs.
inline std::string PlainWorldFile(uint32_t stamp = 0)
{
    return WorldFile(GameDataBlock(GameDataFields()), TemplateSection(), stamp);
}

} // namespace worldfixture
