// The C runtime's shared random source as the game knows it: 15-bit values.
#pragma once

namespace platform {

constexpr int kRandMax = 32767;

// Next value in 0..kRandMax from the process-wide generator.
int Rand();
void SRand(unsigned int seed);

} // namespace platform
