// The calling thread's CPU time: what a query costs the game thread, without the time that other
// programs on a busy machine take from it.
#pragma once

#include <time.h>

#include <algorithm>
#include <vector>

inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The share-th smallest of the samples (0.5 the median, 0.99 the 99th percentile, 1 the largest).
inline double Percentile(std::vector<double> samples, double share)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(samples.size() - 1, size_t(share * double(samples.size())));
    return samples[index];
}
