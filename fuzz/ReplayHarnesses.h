// The harnesses of the replay program, by name.
#pragma once

#include <cstddef>
#include <cstdint>

struct ReplayHarness {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

extern const ReplayHarness kReplayHarnesses[];
extern const size_t kReplayHarnessCount;
