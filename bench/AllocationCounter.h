// Every heap allocation of the benchmark program is counted, so that a benchmark can show that a
// steady frame makes none: read the count before and after the frames.
#pragma once

#include <cstdint>

uint64_t AllocationCount();
