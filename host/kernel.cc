/*
 * Sets up the memory a program's run stands on and releases it with the kernel. Host mappings are
 * listed at full size, guard pages included, for munmap; the memory table gets only the bytes the
 * program may use, and the calls check its pointers against that table.
 */
#include "kernel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

namespace btrun {
namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kStackSize = 8u << 20;

uint32_t address_of(void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

Kernel::Kernel(const Options& o)
    : options(o), console(Console::Setup{o.euc, o.capture_console, o.console_input}) {
  for (const QueuedMessage& m : options.messages) queue(m);

  // The stack has an unmapped guard page below it, so an overflow faults.
  void* stack = mmap(nullptr, kStackSize + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // No access at all, so a return into this page faults at a known address.
  void* trap = mmap(nullptr, kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED || trap == MAP_FAILED) throw std::runtime_error("btrun: no memory for the program's stack");
  mprotect(stack, kPage, PROT_NONE);
  mappings_.push_back({stack, kStackSize + kPage});
  mappings_.push_back({trap, kPage});
  // For a mapping at 0x40000000, bottom is 0x40001000 and stack_top 0x40801000, one past the last
  // usable byte.
  uint32_t bottom = address_of(stack) + kPage;
  stack_top = bottom + kStackSize;
  return_trap = address_of(trap);
  memory.add({bottom, stack_top, true, false});
}

// A block is in blocks_ or in kept_blocks_, never in both, so none is unmapped twice.
Kernel::~Kernel() {
  console.finish();
  for (const auto& [descriptor, file] : files_) close(file.fd);
  for (const auto& [start, size] : blocks_) munmap(reinterpret_cast<void*>(uintptr_t(start)), size);
  for (const Mapping& m : kept_blocks_) munmap(m.start, m.size);
  for (const Mapping& m : mappings_) munmap(m.start, m.size);
}

uint32_t Kernel::map_for_program(uint32_t size, bool guard_after) {
  uint32_t data = (size + kPage - 1) / kPage * kPage;
  if (data == 0) data = kPage;
  void* p = mmap(nullptr, data + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::runtime_error("btrun: no memory for the program");
  mprotect(static_cast<char*>(p) + data, kPage, PROT_NONE);
  mappings_.push_back({p, data + kPage});
  // With a guard, 100 bytes start at offset 3996 of their page and end where the unreadable page
  // begins.
  uint32_t start = address_of(p) + (guard_after ? data - size : 0);
  memory.add({start, start + size, true, false});
  return start;
}

}  // namespace btrun
