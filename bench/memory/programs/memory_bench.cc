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

// The large block's rounds with the memory block taken straight from the
// kernel and given back, as many units as the allocator asks for: what
// the allocator's rounds cost without the allocator.
uint32_t runLargeBlockFromKernel(uint32_t rounds) {
  const uint32_t unit = _Lmacb.unitSize;
  const uint32_t units = (workload::kRecordSize + 2 * AREA_HEADER_SIZE + unit - 1) / unit;
  uint32_t sum = 0;
  for (uint32_t r = 0; r < rounds; ++r) {
    void* block;
    if (b_get_mbk(&block, int(units), _Lmacb.memAttr) < 0) return 0;
    sum += workload::touchRecord(static_cast<unsigned char*>(block), r);
    (void)b_rel_mbk(block);
  }
  return sum;
}

uint32_t runMixedSmall(uint32_t rounds, uint32_t seed) { return workload::mixedSmallBlocks(rounds, seed); }
uint32_t runGrowByRealloc(uint32_t steps) { return workload::growByRealloc(steps); }

[[noreturn]] void _start() { b_ext_prc(0); }

}  // extern "C"
