// Reading the vehicle files of the force configuration screen.
#include "screens/VehicleFiles.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <string>

#include "core/FileName.h"
#include "core/TextTokenizer.h"

namespace vehiclefiles {

namespace {

// Reads model entries and descriptions from vehicle files and derives kit paths from model names.
// FindModelLine searches a stream for the word "model" and passes the rest of that line to
// ParseModelLine, which takes two numbers and a name. The readers write their output only on
// success, so a failed call leaves the caller's value alone.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A decimal number of 0-65535 after optional blanks; the cursor moves past it.
bool ReadShort(const char*& cursor, uint16_t& out)
{
    while (IsBlank(*cursor))
        ++cursor;
    // A sign is not a digit, so "-1" and "+1" are refused.
    if (!std::isdigit(static_cast<unsigned char>(*cursor)))
        return false;
    unsigned long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*cursor))) {
        value = value * 10 + unsigned(*cursor - '0');
        // Testing after every digit keeps the value below 655360, so it cannot overflow however
        // long the number is. "65536" fails at its last digit.
        if (value > 0xFFFF)
            return false;
        ++cursor;
    }
    out = uint16_t(value);
    return true;
}

} // namespace

bool ParseModelLine(const char* rest, ModelLine& out)
{
    if (rest == nullptr)
        return false;
    ModelLine line;
    const char* cursor = rest;
    if (!ReadShort(cursor, line.mFirst) || !ReadShort(cursor, line.mSecond))
        return false;
    while (IsBlank(*cursor))
        ++cursor;
    size_t length = std::strlen(cursor);
    // Trailing blanks include the carriage return of a Windows line ending. From " 3 12 my tank
    // \r" come 3, 12 and "my tank"; blanks inside the name stay.
    while (length > 0 && IsBlank(cursor[length - 1]))
        --length;
    if (length == 0 || length > kMaxModelName)
        return false;
    line.mName = std::string(cursor, length).c_str();
    out = line;
    return true;
}

bool FindModelLine(std::istream& in, ModelLine& out)
{
    std::string text;
    while (std::getline(in, text)) {
        // The excess is dropped, not read as another line.
        if (text.size() > kMaxLineLength)
            text.resize(kMaxLineLength);
        // A NUL would end the parsed text early; nothing past it counts.
        text.resize(std::strlen(text.c_str()));
        size_t pos = 0;
        while (pos < text.size()) {
            while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
                ++pos;
            const size_t start = pos;
            while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])))
                ++pos;
            // Only whole words of five characters are compared, in any case: "MODEL" matches,
            // "model:" does not.
            if (pos - start == 5) {
                std::string word = text.substr(start, 5);
                for (char& c : word)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                // The first match decides: if the rest of its line does not parse, later lines are
                // not tried.
                if (word == "model")
                    return ParseModelLine(text.c_str() + pos, out);
            }
        }
    }
    return false;
}

String KitPathFromModelName(const String& name)
{
    std::string text = name.GetText() != nullptr ? name.GetText() : "";
    if (text.size() > 1) {
        // Starting at 1 and testing f + 1 guarantees a character on both sides to overwrite:
        // "ab3f1.x" becomes "ab5f0.x". The search runs before lower-casing, so a capital F does
        // not count.
        const size_t f = text.find('f', 1);
        if (f != std::string::npos && f + 1 < text.size()) {
            text[f - 1] = '5';
            text[f + 1] = '0';
        }
    }
    const size_t slash = text.find_last_of("\\/");
    std::string part = slash == std::string::npos ? text : text.substr(slash + 1);
    for (char& c : part)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // An empty result means that no path could be made.
    if (!FileName::IsBareFileName(part.c_str()))
        return String("");
    return String("Models\\") + String(part.c_str());
}

bool ReadDescription(std::istream& in, String& out)
{
    TextTokenizer tokens(in);
    const bool read = tokens.NextToken();
    if (tokens.HadLineError() || tokens.HadQuoteError())
        return false;
    // An empty stream without errors succeeds with an empty description.
    out = read ? tokens.GetToken() : String("");
    return true;
}

} // namespace vehiclefiles
