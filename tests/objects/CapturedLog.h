// Collects the debug log's messages for the life of a test.
#pragma once

#include <string>
#include <vector>

#include "core/DebugLog.h"

class CapturedLog {
public:
    CapturedLog()
    {
        gDebugLog.SetCallback([this](const char* text) { mLines.emplace_back(text); });
    }
    // Takes the callback out before mLines is destroyed, since a message logged later would
    // otherwise append to a dead vector.
    ~CapturedLog() { gDebugLog.SetCallback({}); }
    // The callback holds this object's address: a copy would collect nothing, yet its destructor
    // would still cut off the original.
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    bool Contains(const std::string& text) const
    {
        for (const std::string& line : mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    const std::vector<std::string>& Lines() const { return mLines; }
    void Clear() { mLines.clear(); }

private:
    std::vector<std::string> mLines;
};
