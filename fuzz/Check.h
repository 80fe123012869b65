// A harness's own promise: a broken one stops the run as a crash the fuzzer reports.
#pragma once

inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
