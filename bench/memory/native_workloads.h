// The allocator workloads over glibc's malloc, in a unit of their own.
#pragma once

#include <cstdint>

uint32_t nativeLargeBlock(uint32_t rounds);
uint32_t nativeMixedSmall(uint32_t rounds, uint32_t seed);
uint32_t nativeGrowByRealloc(uint32_t steps);
