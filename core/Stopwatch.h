// A millisecond stopwatch that reports to the debug log.
#pragma once

#include <cstdint>

#include "core/DebugLog.h"
#include "platform/Time.h"

class Stopwatch {
public:
    void Reset() { mStart = mStop = 0; }
    void Start() { mStart = mStop = timeGetTime(); }
    void Stop() { mStop = timeGetTime(); }
    uint32_t GetElapsed() const { return mStop - mStart; }
    // "<label> took <n> msec."
    void Print(const char* label) const
    {
        gDebugLog << label << " took " << GetElapsed() << " msec.";
        gDebugLog.Flush();
    }

private:
    uint32_t mStart = 0;
    uint32_t mStop = 0;
};
