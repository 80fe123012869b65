// The runtime's small linear congruential generator (15-bit output).
#include "platform/CRuntime.h"

#include <atomic>

namespace {

// Keeps one generator state for the whole process, which Rand steps atomically and SRand replaces;
// it starts as SRand(1) would leave it.
std::atomic<unsigned long> gNext{1};

} // namespace

namespace platform {

int Rand()
{
    unsigned long current = gNext.load(std::memory_order_relaxed);
    unsigned long next;
    // A failed exchange reloads current, so next is computed afresh and concurrent callers each
    // take their own step.
    do {
        next = (current * 1103515245UL + 12345UL) & 0xFFFFFFFFUL;
    } while (!gNext.compare_exchange_weak(current, next, std::memory_order_relaxed));
    // From state 1, next is 1103527590 and the result 16838.
    return int((next / 65536UL) % 32768UL);
}

void SRand(unsigned int seed)
{
    gNext.store(seed, std::memory_order_relaxed);
}

} // namespace platform
