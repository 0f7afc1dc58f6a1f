// A program for the allocator benchmarks: each workload as one function,
// so that one call from the host runs a whole loop.  It is never started;
// the benchmark sets up the allocator with _mem_init first, as start-up
// would.
#include <btron/kernel.h>

#include "../workloads.h"
#include "memory/arena.h"

extern "C" {

// External, so that the linker keeps _mem_init for the benchmark to call.
[[gnu::used]] extern void* const kept_entries[] = {reinterpret_cast<void*>(_mem_init)};

uint32_t runLargeBlock(uint32_t rounds) { return workload::oneLargeBlock(rounds); }
uint32_t runMixedSmall(uint32_t rounds, uint32_t seed) { return workload::mixedSmallBlocks(rounds, seed); }
uint32_t runGrowByRealloc(uint32_t steps) { return workload::growByRealloc(steps); }

[[noreturn]] void _start() { b_ext_prc(0); }

}  // extern "C"
