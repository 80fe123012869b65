// The two per-vehicle files the force configuration screen reads: the "model" line of a vehicle's
// resource file (which kit to show) and the first token of its description file.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/String.h"

namespace vehiclefiles {

// Longest kit name a model line may give.
constexpr size_t kMaxModelName = 255;
// Longest resource-file line looked at.
constexpr size_t kMaxLineLength = 4096;

struct ModelLine {
    uint16_t mFirst = 0;
    uint16_t mSecond = 0;
    String mName{""};
};

// The rest of a line after the word "model": two 16-bit numbers, then the name up to the line's
// end (trailing blanks dropped). False when a number is missing or out of range, or the name is
// missing or longer than kMaxModelName.
bool ParseModelLine(const char* rest, ModelLine& out);
// Reads words until one is "model" (any case) and parses the rest of its line. False when there
// is none or its line does not parse.
bool FindModelLine(std::istream& in, ModelLine& out);
// The kit file for a model name: when an "f" follows the first character and another character
// follows it, the one before becomes '5' and the one after '0'; then the file part, lower-cased,
// in "Models\". Empty when the file part is not a bare file name.
String KitPathFromModelName(const String& name);
// The description's first token (empty for an empty file). False, with out unchanged, when the
// tokenizer fails: a line too long or an unterminated quote.
bool ReadDescription(std::istream& in, String& out);

} // namespace vehiclefiles
