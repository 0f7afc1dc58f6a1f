// What the allocator's tests share: the test program loaded into a host,
// memory blocks served in the kernel's place from the program's memory,
// a control block of the test's own, and calls to the allocator by name.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "arena_view.h"
#include "host.h"

namespace btrun::memory_test {

using arena::KernelBlock;

constexpr uint32_t kUnit = 4096;           // the unit size the host reports
constexpr uint32_t kStartupAttr = 0x8000;  // the attribute start-up passes
constexpr uint8_t kFreshByte = 0xA5;       // what a new memory block holds

// b_get_mbk and b_rel_mbk answered from the program's memory: each block
// ends at an unreadable page, so a write past it faults, and comes filled
// with kFreshByte, so nothing can rely on new memory being clear.  Blocks
// given back are kept for reuse by later requests of the same size.
class ScriptedBlocks {
 public:
  explicit ScriptedBlocks(Host& host);

  // The blocks handed out and not given back, newest first.
  const std::vector<KernelBlock>& live() const { return live_; }
  // Forgets every live block, as when a test turns to a new control block.
  void abandonAll() { live_.clear(); }
  // Takes a block the test laid out itself as if the kernel had given it.
  void adopt(KernelBlock block) { live_.insert(live_.begin(), block); }
  // Every address given back that was not a block handed out.
  const std::vector<uint32_t>& strayReleases() const { return strays_; }
  // Asked before each request; true refuses it with ER_NOMEM.
  std::function<bool(uint32_t units)> refuse = [](uint32_t) { return false; };
  // Requests refused so far, by refuse or for their size.
  uint32_t refused() const { return refused_; }

 private:
  std::optional<int32_t> get(Call& call);
  std::optional<int32_t> release(Call& call);

  Host& host_;
  std::vector<KernelBlock> live_;
  std::map<uint32_t, std::vector<uint32_t>> spare_;  // by size
  std::vector<uint32_t> strays_;
  uint32_t refused_ = 0;
};

class AllocatorTest : public ::testing::Test {
 protected:
  AllocatorTest();

  // Calls a function of the program and gives EAX; a fault fails the test.
  uint32_t call(const char* name, const std::vector<uint32_t>& args);

  // A control block in the program's memory, set up with _mem_init.
  uint32_t newControlBlock(uint32_t attr = kStartupAttr);

  uint32_t malloc(uint32_t size) { return call("_mem_malloc", {size, macb}); }
  uint32_t calloc(uint32_t count, uint32_t size) { return call("_mem_calloc", {count, size, macb}); }
  uint32_t realloc(uint32_t ptr, uint32_t size) { return call("_mem_realloc", {ptr, size, macb}); }
  void free(uint32_t ptr) { call("_mem_free", {ptr, macb}); }

  // The payload size of the area handed out at ptr.
  static uint32_t payload(uint32_t ptr) { return arena::payloadOf(ptr - AREA_HEADER_SIZE); }
  std::vector<uint32_t> freePayloads() const { return arena::freePayloads(macb); }
  ::testing::AssertionResult holds(const std::set<uint32_t>& handedOut) const {
    return arena::arenaHolds(macb, blocks.live(), handedOut);
  }

  // The kernel calls of that name since the last clear_calls.
  std::vector<CallRecord> calls(const char* name) const;

  // Fills n bytes at ptr with a pattern that starts from seed, and checks it.
  static void fill(uint32_t ptr, uint32_t n, uint8_t seed);
  static ::testing::AssertionResult holdsPattern(uint32_t ptr, uint32_t n, uint8_t seed);

  MACB* controlBlock() const { return alignedControlBlock(host.at<MACB>(macb)); }

  // Lays out one memory block by hand with the queue operations: areas of
  // the given payloads, back to back, the used ones marked handed out and
  // the free ones queued in order.  Gives the areas' header addresses.
  struct AreaSpec {
    uint32_t payload;
    bool used;
  };
  std::vector<uint32_t> layOut(const std::vector<AreaSpec>& areas);

  Host host;
  ScriptedBlocks blocks{host};
  uint32_t macb = 0;
};

}  // namespace btrun::memory_test
