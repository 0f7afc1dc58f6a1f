// The same workloads over glibc's malloc, built with the BTRON program's
// optimisation level.
#include "native_workloads.h"

#include "workloads.h"

uint32_t nativeLargeBlock(uint32_t rounds) { return workload::oneLargeBlock(rounds); }
uint32_t nativeMixedSmall(uint32_t rounds, uint32_t seed) { return workload::mixedSmallBlocks(rounds, seed); }
uint32_t nativeGrowByRealloc(uint32_t steps) { return workload::growByRealloc(steps); }
