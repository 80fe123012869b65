// Text data files of the demo data set.
#include "tools/TextFileWriter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/FileName.h"

namespace textwriter {

namespace {

// Returns false so that a check can set the message and leave in one statement.
bool Fail(std::string& error, const std::string& message)
{
    error = message;
    return false;
}

// Appends the line when it is short enough for the readers' line buffer.
bool AddLine(std::string& out, const std::string& line, std::string& error)
{
    // The limit leaves out the line end: 1023 characters still pass. A refused line adds nothing
    // to out.
    if (line.size() > kMaxLine)
        return Fail(error,
                    "line longer than " + std::to_string(kMaxLine) + " characters: " + line.substr(0, 40) + "...");
    out += line;
    out += "\r\n";
    return true;
}

bool QuotedLine(const std::vector<std::string>& tokens, std::string& out, std::string& error)
{
    std::string line;
    for (const std::string& token : tokens) {
        std::string quoted;
        if (!Quote(token, quoted))
            return Fail(error, "text cannot be quoted: " + token);
        // A quoted token has at least its two quotes, so line is empty only before the first
        // token, and an empty token still keeps its place: {"a", ""} becomes "a" "".
        if (!line.empty())
            line += ' ';
        line += quoted;
    }
    return AddLine(out, line, error);
}

// Callers that write the name without quotes test for blanks themselves, as a blank would split
// the name into two words.
bool IsBare(const std::string& name)
{
    return FileName::IsBareFileName(name.c_str());
}

// %g keeps six significant digits and drops trailing zeros: 1.0 becomes 1 and 0.1234567 becomes
// 0.123457. It would print infinities and NaN as words, so callers test isfinite first.
std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

} // namespace

// There is no escape form, so a quote mark or control character, tab included, refuses the whole
// text and leaves out alone. The unsigned copy lets bytes above 127 pass, where a signed char
// would be negative and count as below 32.
bool Quote(const std::string& text, std::string& out)
{
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || u < 32 || u == 127)
            return false;
    }
    out = "\"" + text + "\"";
    return true;
}

// An empty text is fine but an empty key is not; repeated keys are written as they come. After a
// false result out may hold the lines before the bad pair, so the caller must look at the result
// before using it.
bool WriteStringTable(const Pairs& pairs, std::string& out, std::string& error)
{
    out.clear();
    if (pairs.size() > kMaxStringPairs)
        return Fail(error, "more than " + std::to_string(kMaxStringPairs) + " pairs");
    for (const auto& [key, text] : pairs) {
        if (key.empty())
            return Fail(error, "empty key");
        if (!QuotedLine({key, text}, out, error))
            return false;
    }
    return true;
}

bool WriteLanguageList(const std::vector<std::string>& names, std::string& out, std::string& error)
{
    out.clear();
    AddLine(out, std::to_string(names.size()), error);
    for (const std::string& name : names) {
        if (!IsBare(name) || name.find(' ') != std::string::npos)
            return Fail(error, "language folder is not a plain name: " + name);
        if (!AddLine(out, name, error))
            return false;
    }
    return true;
}

bool WriteScreenQuotes(const Pairs& quotes, std::string& out, std::string& error)
{
    out.clear();
    if (quotes.empty())
        return Fail(error, "no quotes");
    // Counts pairs, which is also the number of lines that follow, since quote and attribution
    // share one line.
    AddLine(out, std::to_string(quotes.size()), error);
    for (const auto& [quote, attribution] : quotes) {
        if (!QuotedLine({quote, attribution}, out, error))
            return false;
    }
    return true;
}

bool WriteResourceList(const std::vector<std::string>& names, std::string& out, std::string& error)
{
    out.clear();
    // The message spells out the limit in words, so it has to change along with kMaxResourceNames.
    if (names.empty() || names.size() > kMaxResourceNames)
        return Fail(error, "a resource list holds one to four names");
    for (const std::string& name : names) {
        if (!IsBare(name) || name.find(' ') != std::string::npos)
            return Fail(error, "resource name is not a plain name: " + name);
        if (!AddLine(out, name, error))
            return false;
    }
    return true;
}

bool WriteResourceFile(const std::vector<std::string>& descriptionLines, const std::vector<kitwriter::IndexLine>& kits,
                       std::string& out, std::string& error)
{
    out.clear();
    for (const std::string& line : descriptionLines) {
        // A line end inside the text would turn one description line into two. The message set
        // here replaces the one AddLine gives for a line that is too long.
        if (line.find('\n') != std::string::npos || !AddLine(out, line, error))
            return Fail(error, "bad description line: " + line.substr(0, 40));
        // The kit index reader takes the word "model" wherever it stands.
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            for (char& c : word)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // Only a whole word between blanks counts, in any case: "Model" is refused, "models"
            // and "model," pass.
            if (word == "model")
                return Fail(error, "the word \"model\" belongs to kit lines only: " + line);
        }
    }
    if (kits.empty())
        return Fail(error, "no kit");
    // All kits are checked before the index is written, so a refused kit leaves only description
    // lines in out.
    for (const kitwriter::IndexLine& kit : kits) {
        if (kit.lod < 0 || kit.lod > 2 || kit.damage < 0 || kit.damage > 2)
            return Fail(error, "level of detail and damage run from 0 to 2: " + kit.file);
        if (kit.file.empty() || !FileName::IsDataTreeName(kit.file.c_str()) || kit.file.size() > kMaxNameBytes)
            return Fail(error, "kit name refused: " + kit.file);
        // The search starts at index 1, so a name may begin with f: "fort" passes, "turf" does
        // not.
        if (kit.file.find_first_of("fF", 1) != std::string::npos)
            return Fail(error, "kit name holds an \"f\" after its first letter: " + kit.file);
        if (kit.file.find_first_of(" \t") != std::string::npos)
            return Fail(error, "kit name holds a blank: " + kit.file);
    }
    out += kitwriter::WriteIndex(kits);
    return true;
}

// Each entry becomes a block from "material" to "end", and settings at their unset value are left
// out. AddLine's result is checked only for the lines whose length depends on names; the others
// hold a few short numbers and always fit.
bool WriteMaterialFile(const std::vector<MaterialEntry>& entries, std::string& out, std::string& error)
{
    out.clear();
    for (const MaterialEntry& entry : entries) {
        if (!IsBare(entry.name) || entry.name.find_first_of(" \t") != std::string::npos)
            return Fail(error, "material name refused: " + entry.name);
        std::string block = "material " + entry.name;
        if (!AddLine(out, block, error))
            return false;
        auto rgb = [](const char* word, const std::array<int, 3>& c) {
            return std::string("  ") + word + " " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                   std::to_string(c[2]);
        };
        // Both colours are checked even when their flags are off, so an unused colour must hold
        // valid channels too.
        for (const auto& c : {entry.key, entry.lightColor})
            for (const int channel : c)
                if (channel < 0 || channel > 255)
                    return Fail(error, "colour channel out of range in " + entry.name);
        if (entry.colorKey)
            AddLine(out, rgb("colorkey", entry.key), error);
        if (entry.light)
            AddLine(out, rgb("light", entry.lightColor), error);
        if (!std::isfinite(entry.illuminate) || !std::isfinite(entry.frameTime))
            return Fail(error, "number not finite in " + entry.name);
        if (entry.illuminate != 0.0f)
            AddLine(out, "  illuminate " + Number(entry.illuminate), error);
        if (entry.transparent > 255)
            return Fail(error, "transparency above 255 in " + entry.name);
        // Zero is a value of its own and is written; any negative number leaves the line out.
        if (entry.transparent >= 0)
            AddLine(out, "  transparent " + std::to_string(entry.transparent), error);
        if (entry.mipMaps < 0 || entry.mipMaps > 12)
            return Fail(error, "mip-map count out of range in " + entry.name);
        if (entry.mipMaps > 0)
            AddLine(out, "  mipmap " + std::to_string(entry.mipMaps), error);
        if (entry.textureFormat) {
            if (entry.format[0] < 0 || entry.format[0] > 1)
                return Fail(error, "texture format palette flag not 0 or 1 in " + entry.name);
            std::string line = "  textureformat";
            for (size_t i = 0; i < entry.format.size(); ++i) {
                // The first number is the palette flag, already checked above; the other four are
                // bit counts from 0 to 8. {0, 5, 6, 5, 0} gives "textureformat 0 5 6 5 0".
                if (i > 0 && (entry.format[i] < 0 || entry.format[i] > 8))
                    return Fail(error, "texture format bits out of range in " + entry.name);
                line += " " + std::to_string(entry.format[i]);
            }
            AddLine(out, line, error);
        }
        if (entry.noFlip)
            AddLine(out, "  noflip", error);
        if (entry.noBlow)
            AddLine(out, "  noblow", error);
        if (!entry.frames.empty()) {
            // A frame time of 0 or less is refused only when there are frames; without them the
            // number is ignored.
            if (!(entry.frameTime > 0.0f))
                return Fail(error, "frame time must be above 0 in " + entry.name);
            // The frame count stands before the names: two frames at the default time give
            // "animated 0 0.5 2 a b".
            std::string line = "  animated 0 " + Number(entry.frameTime) + " " + std::to_string(entry.frames.size());
            for (const std::string& frame : entry.frames) {
                if (!FileName::IsDataTreeName(frame.c_str()) || frame.find_first_of(" \t\"") != std::string::npos)
                    return Fail(error, "frame name refused: " + frame);
                line += " " + frame;
            }
            // The number of frames has no limit of its own, so the line length is what bounds it.
            if (!AddLine(out, line, error))
                return false;
        }
        AddLine(out, "end", error);
    }
    return true;
}

// Writes one line per commander and checks only the fields that go into it; name and profileText
// are checked by WriteCommanderProfile.
bool WriteCommanderList(const std::vector<CommanderEntry>& commanders, std::string& out, std::string& error)
{
    out.clear();
    if (commanders.empty() || commanders.size() > kMaxCommanders)
        return Fail(error, "a commander list holds one to 22 commanders");
    for (const CommanderEntry& c : commanders) {
        // The name and the kind stand unquoted on the line, so blanks and quote marks in the name
        // would shift the fields after it.
        if (!IsBare(c.file) || c.file.size() > 64 || c.file.find_first_of(" \t\"") != std::string::npos)
            return Fail(error, "commander file name refused: " + c.file);
        // "none" is a place without a commander: the game reads any other word as that kind too.
        if (c.kind != "recon" && c.kind != "armor" && c.kind != "aircav" && c.kind != "engineer" && c.kind != "none")
            return Fail(error, "unknown commander kind: " + c.kind);
        for (const float rating : c.ratings)
            if (!std::isfinite(rating))
                return Fail(error, "rating not finite for " + c.file);
        std::string listText;
        if (!Quote(c.listText, listText))
            return Fail(error, "list text cannot be quoted for " + c.file);
        // Only the list text is quoted, as it may hold blanks. A line looks like: cmd1 "First"
        // armor 1 0.5 2 0.
        const std::string line = c.file + " " + listText + " " + c.kind + " " + Number(c.ratings[0]) + " " +
                                 Number(c.ratings[1]) + " " + Number(c.ratings[2]) + " " + std::to_string(c.flag);
        if (!AddLine(out, line, error))
            return false;
    }
    return true;
}

bool WriteCommanderProfile(const CommanderEntry& commander, std::string& out, std::string& error)
{
    out.clear();
    // The limit counts bytes, not characters, so a letter stored in two bytes uses up two of the
    // 31. The profile text may be empty.
    if (commander.name.empty() || commander.name.size() > kMaxNameBytes)
        return Fail(error, "commander name must have 1 to 31 bytes: " + commander.name);
    return QuotedLine({commander.name, commander.profileText}, out, error);
}

// After the count line each scenario takes nine lines in a fixed order, so two scenarios give 19
// lines. Names are quoted here, which is why blanks in them get no test of their own.
bool WriteScenarioList(const std::vector<ScenarioEntry>& scenarios, std::string& out, std::string& error)
{
    out.clear();
    if (scenarios.empty())
        return Fail(error, "no scenario");
    AddLine(out, "NumberScenarios " + std::to_string(scenarios.size()), error);
    int number = 0;
    for (const ScenarioEntry& s : scenarios) {
        // Raised before the checks, so messages and the Scenario line both count from 1.
        ++number;
        if (!IsBare(s.briefFile) || !IsBare(s.missionFile))
            return Fail(error, "brief or mission name is not a plain name in scenario " + std::to_string(number));
        for (const float value : s.values)
            if (!std::isfinite(value))
                return Fail(error, "value not finite in scenario " + std::to_string(number));
        if (!QuotedLine({"Scenario", std::to_string(number), s.briefFile}, out, error))
            return false;
        // Matched to listTexts by index; the two must keep the same length and order.
        static const char* const kLabels[] = {"BriefSpeech", "ForceConfigSpeech", "PlacementSpeech", "Note"};
        for (size_t i = 0; i < s.listTexts.size(); ++i) {
            // Speech names are file names the screens open.
            if (i < 3 && !s.listTexts[i].empty() && !IsBare(s.listTexts[i]))
                return Fail(error, "speech name is not a plain name: " + s.listTexts[i]);
            if (!QuotedLine({kLabels[i], s.listTexts[i]}, out, error))
                return false;
        }
        AddLine(out, "Values " + Number(s.values[0]) + " " + Number(s.values[1]), error);
        if (!QuotedLine({"Mission", s.missionFile}, out, error))
            return false;
        AddLine(out, "Number1 " + std::to_string(s.numbers[0]), error);
        AddLine(out, "Number2 " + std::to_string(s.numbers[1]), error);
    }
    return true;
}

// Writes one quoted line for each of the four texts; an empty one becomes "", so the later texts
// keep their line.
bool WriteBriefFile(const ScenarioEntry& scenario, std::string& out, std::string& error)
{
    out.clear();
    std::string text;
    for (const std::string& brief : scenario.briefTexts) {
        if (!QuotedLine({brief}, text, error))
            return false;
    }
    // The lines are gathered in a separate string, so out stays empty if any text is refused.
    out = text;
    return true;
}

} // namespace textwriter
