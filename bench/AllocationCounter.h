// Every heap allocation of the benchmark program is counted, so that a benchmark can show that a
// steady frame makes none: read the count before and after the frames.
#pragma once

#include <cstdint>

uint64_t AllocationCount();

// While a file descriptor is set (not -1), each allocation of any thread also writes the return
// addresses of its call stack there, one line each, ended by a line "--": where a steady frame
// still allocates, to be read back with addr2line.
void SetAllocationSites(int descriptor);
