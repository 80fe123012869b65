// Shared pieces of the core tests: a debug-log listener and a builder of binary input.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DebugLog.h"

// Collects the debug log lines written while it lives.
class LogCapture {
public:
    LogCapture()
    {
        gDebugLog.SetCallback([this](const char* text) { mLines.push_back(text); });
    }
    ~LogCapture() { gDebugLog.SetCallback({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& Lines() const { return mLines; }

    std::vector<std::string> mLines;
};

// Little-endian fields for hand-made binary input.
class Bytes {
public:
    Bytes& I32(int32_t value)
    {
        const uint32_t bits = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            mText.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& F32(float value) { return I32(static_cast<int32_t>(std::bit_cast<uint32_t>(value))); }
    Bytes& Point(float x, float y) { return F32(x).F32(y); }
    // A polygon record of a triangle with no holes; its records follow.
    Bytes& Triangle() { return I32(4).F32(0).F32(0).F32(4).F32(0).F32(0).F32(4).F32(0).F32(0); }
    const std::string& Text() const { return mText; }

private:
    std::string mText;
};
