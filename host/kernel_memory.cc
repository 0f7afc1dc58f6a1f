// Memory blocks: whole units of fresh memory, within the memory limit.
#include <sys/mman.h>

#include <cstring>

#include "errors.h"
#include "kernel.h"

namespace btrun {
namespace {

constexpr uint32_t kUnitSize = 4096;

// Blocks given back are kept, up to this many bytes in all, and handed out
// again, cleared, for a request of the same size.  A fresh mapping costs a
// page fault for every page the program touches, and a program whose
// allocator takes and gives back blocks in turn would spend most of its
// time there.
constexpr uint64_t kKeptBlockBytes = 4 << 20;

struct MemoryStatus {
  uint32_t unit_size;
  uint32_t free_units;
  uint32_t total_units;
};
static_assert(sizeof(MemoryStatus) == 12);

}  // namespace

// b_mbk_sts(status): the unit size and the units free and in all.
int32_t Kernel::b_mbk_sts(const uint32_t* args) {
  auto* status = memory.object<MemoryStatus>(GuestAddr{args[0]}, Access::Write);
  if (status == nullptr) return ER_ADR;
  *status = {kUnitSize, uint32_t((options.memory_limit - block_bytes_) / kUnitSize),
             options.memory_limit / kUnitSize};
  return 0;
}

// b_get_mbk(address word, units, attribute): a new block of whole units.
int32_t Kernel::b_get_mbk(const uint32_t* args) {
  auto* address = memory.object<uint32_t>(GuestAddr{args[0]}, Access::Write);
  int32_t units = int32_t(args[1]);
  if (address == nullptr) return ER_ADR;
  if (units <= 0) return ER_PAR;
  uint64_t bytes = uint64_t(units) * kUnitSize;
  if (bytes > options.memory_limit - block_bytes_) return ER_NOMEM;
  void* block = take_kept_block(size_t(bytes));
  if (block == nullptr)
    block = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return ER_NOMEM;
  uint32_t start = uint32_t(reinterpret_cast<uintptr_t>(block));
  blocks_[start] = uint32_t(bytes);
  block_bytes_ += bytes;
  memory.add({start, uint32_t(start + bytes), true, false});
  *address = start;
  return 0;
}

// b_rel_mbk(block): gives back a block that b_get_mbk handed out.
int32_t Kernel::b_rel_mbk(const uint32_t* args) {
  auto block = blocks_.find(args[0]);
  if (block == blocks_.end()) return ER_ID;
  void* start = reinterpret_cast<void*>(uintptr_t(block->first));
  if (kept_bytes_ + block->second <= kKeptBlockBytes) {
    kept_blocks_.push_back({start, block->second});
    kept_bytes_ += block->second;
  } else {
    munmap(start, block->second);
  }
  memory.remove(block->first);
  block_bytes_ -= block->second;
  blocks_.erase(block);
  return 0;
}

// The kept block of `bytes` given back last, cleared as a fresh one would
// be, or null.
void* Kernel::take_kept_block(size_t bytes) {
  for (auto m = kept_blocks_.rbegin(); m != kept_blocks_.rend(); ++m) {
    if (m->size != bytes) continue;
    void* block = m->start;
    kept_blocks_.erase(std::next(m).base());
    kept_bytes_ -= bytes;
    memset(block, 0, bytes);
    return block;
  }
  return nullptr;
}

}  // namespace btrun
