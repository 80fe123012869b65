// Writes the text data files of the demo data set: string tables, the language list, screen
// quotes, the resource list, objects' resource files with their kit index, material description
// files (".cxp"), commander lists and profiles, campaign scenario lists and brief files.
// Every writer refuses (false and a message) what the game's readers could not take back.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tools/KitWriter.h"

namespace textwriter {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Limits the readers keep.
constexpr size_t kMaxLine = 1023;
constexpr size_t kMaxStringPairs = 10000;
constexpr size_t kMaxResourceNames = 4;
constexpr size_t kMaxCommanders = 22;
constexpr size_t kMaxNameBytes = 31; // char[32] names

// A token the text tokenizer reads back unchanged: in double quotes; no quote, line end or
// control character inside. False when the text cannot be written so.
bool Quote(const std::string& text, std::string& out);

// Key and text pairs, one a line, both quoted.
bool WriteStringTable(const Pairs& pairs, std::string& out, std::string& error);
// The count, then one language folder name a line; each a bare file name.
bool WriteLanguageList(const std::vector<std::string>& names, std::string& out, std::string& error);
// The count, then quote and attribution pairs.
bool WriteScreenQuotes(const Pairs& quotes, std::string& out, std::string& error);
// One to four bare archive names, one a line.
bool WriteResourceList(const std::vector<std::string>& names, std::string& out, std::string& error);

// An object's resource file: its description lines as given, then its kit index. Kit names are
// paths in the data tree below Models\, without an "f" after their first character (the vehicle
// description rewrites names around that letter); level of detail and damage 0 to 2.
bool WriteResourceFile(const std::vector<std::string>& descriptionLines, const std::vector<kitwriter::IndexLine>& kits,
                       std::string& out, std::string& error);

// One block of a material description file.
struct MaterialEntry {
    std::string name; // image base name
    bool colorKey = false;
    std::array<int, 3> key{0, 0, 0};
    bool light = false;
    std::array<int, 3> lightColor{255, 255, 255};
    float illuminate = 0.0f;
    int transparent = -1; // -1: not written
    int mipMaps = 0;
    // The device texture format asked for: palettized (0 or 1), then red, green, blue and alpha
    // bits; an alpha keeps the image's alpha channel in the texture.
    bool textureFormat = false;
    std::array<int, 5> format{0, 0, 0, 0, 0};
    bool noFlip = false;
    bool noBlow = false;
    float frameTime = 0.5f;
    std::vector<std::string> frames; // animation frame images, when animated
};
bool WriteMaterialFile(const std::vector<MaterialEntry>& entries, std::string& out, std::string& error);

// A commander's record in a side's list and the profile file it names.
struct CommanderEntry {
    std::string file; // profile file name without ".txt": a bare name
    std::string listText;
    std::string kind; // "recon", "armor", "aircav", "engineer", or "none" for a place without one
    std::array<float, 3> ratings{0, 0, 0};
    int flag = 0;
    std::string name;
    std::string profileText;
};
bool WriteCommanderList(const std::vector<CommanderEntry>& commanders, std::string& out, std::string& error);
bool WriteCommanderProfile(const CommanderEntry& commander, std::string& out, std::string& error);

// A scenario of a campaign list and its brief file.
struct ScenarioEntry {
    std::string briefFile;                 // bare name of the brief file
    std::array<std::string, 4> briefTexts; // title, briefing, force set-up, placement
    std::array<std::string, 4> listTexts;  // speech files of the three screens, then a spare text
    std::array<float, 2> values{1.0f, 1.0f};
    std::string missionFile; // bare name of the mission's world file
    std::array<int, 2> numbers{1, 2};
};
bool WriteScenarioList(const std::vector<ScenarioEntry>& scenarios, std::string& out, std::string& error);
bool WriteBriefFile(const ScenarioEntry& scenario, std::string& out, std::string& error);

} // namespace textwriter
