// The demo data set made for a test (no outside programs: silent sounds, no intro movie), and the
// test for a debug-log line that reports a fault.
#pragma once

#include <cctype>
#include <string>

#include "tools/DemoData.h"

namespace demodatatest {

inline bool MakeSet(const std::string& folder, demodata::Report& report, std::string& error)
{
    demodata::Options options;
    options.sourceFolder = std::string(QUENDRIL_FIXTURES) + "/../../data";
    options.outFolder = folder;
    options.runPrograms = false;
    return demodata::Make(options, report, error);
}

// The readers log their progress too (the world file and the terrain); a line that reports a
// fault carries one of these words.
inline bool IsErrorLine(std::string line)
{
    for (char& c : line)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kWords[] = {"error", "fail", "could not", "cannot", "can't", "refused", "not found",
                                         "missing", "invalid", "not a valid", "bad ", "unknown", "too many",
                                         "truncated", "not a plain", "ignored", "dropped", "no screen"};
    for (const char* word : kWords)
        if (line.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace demodatatest
