#include "bench/AllocationCounter.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> gAllocations{0};
std::atomic<int> gSites{-1};
// Taking a call stack may allocate the first time: that allocation is not followed.
thread_local bool tWritingSite = false;

__attribute__((noinline)) void Counted()
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const int descriptor = gSites.load(std::memory_order_relaxed);
    if (descriptor < 0 || tWritingSite)
        return;
    tWritingSite = true;
    void* frames[24];
    const int count = backtrace(frames, 24);
    // The first frames are this function and the operator.
    if (count > 2)
        backtrace_symbols_fd(frames + 2, count - 2, descriptor);
    const ssize_t written = write(descriptor, "--\n", 3);
    (void)written;
    tWritingSite = false;
}
} // namespace

void SetAllocationSites(int descriptor)
{
    if (descriptor >= 0) {
        // Loads the unwinder now, outside the frames followed.
        void* frame[1];
        tWritingSite = true;
        backtrace(frame, 1);
        tWritingSite = false;
    }
    gSites.store(descriptor, std::memory_order_relaxed);
}

uint64_t AllocationCount()
{
    return gAllocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size)
{
    Counted();
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

// The no-throw form too (the library's temporary buffers use it): every form frees with free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    Counted();
    return std::malloc(size != 0 ? size : 1);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
