// A long run of random malloc, calloc, realloc and free calls against a
// plain model of the live blocks, with the kernel now and then refusing a
// memory block.  After every call the arena's invariants hold, no memory
// block is kept that holds a single free area, no two live blocks overlap,
// and every live block still holds what was last written to it; once all
// is freed every memory block is back with the kernel.
// MEMORY_TEST_SEED=n reruns one seed.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>

#include "allocator_fixture.h"

namespace btrun::memory_test {
namespace {

constexpr uint32_t kSteps = 4000;
constexpr size_t kManyLive = 48;     // above this, frees become likelier
constexpr uint32_t kRefuseOneIn = 25;

struct LiveBlock {
  uint32_t size;  // as asked for
  uint8_t seed;   // of the pattern last written to it
};

class RandomTest : public AllocatorTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  RandomTest() : rng(GetParam()) {
    blocks.refuse = [this](uint32_t) { return std::uniform_int_distribution<uint32_t>(1, kRefuseOneIn)(rng) == 1; };
  }

  uint32_t randomSize() {
    switch (pick(10)) {
      case 0: return 0;
      case 1: case 2: case 3: case 4: case 5: return pick(257);
      case 6: case 7: case 8: return pick(kUnit + 1);
      default: return pick(3 * kUnit + 64);
    }
  }
  uint32_t pick(uint32_t below) { return std::uniform_int_distribution<uint32_t>(0, below - 1)(rng); }
  uint32_t randomLive() {
    auto it = live.begin();
    std::advance(it, pick(uint32_t(live.size())));
    return it->first;
  }

  // Records a new block, or checks that a null result had a reason.
  void took(uint32_t p, uint32_t size, uint32_t refusedBefore) {
    if (size == 0) {
      EXPECT_EQ(p, 0u) << "a request of 0";
      return;
    }
    if (p == 0) {
      EXPECT_GT(blocks.refused(), refusedBefore) << "null for " << size << " bytes with no refusal";
      return;
    }
    EXPECT_EQ(p % 8, 0u);
    EXPECT_GE(payload(p), size);
    uint8_t seed = uint8_t(pick(256));
    fill(p, size, seed);
    live[p] = {size, seed};
  }

  void step() {
    const uint32_t refusedBefore = blocks.refused();
    const uint32_t choice = live.empty() ? 0 : pick(live.size() > kManyLive ? 14 : 10);
    if (choice < 3) {
      uint32_t size = randomSize();
      took(malloc(size), size, refusedBefore);
    } else if (choice < 4) {
      uint32_t count = pick(5), size = randomSize() / 4;
      uint32_t p = calloc(count, size);
      if (p != 0) {
        const auto* bytes = host.at<uint8_t>(p);
        EXPECT_TRUE(std::all_of(bytes, bytes + count * size, [](uint8_t b) { return b == 0; })) << "calloc not cleared";
      }
      took(p, count * size, refusedBefore);
    } else if (choice < 7) {
      uint32_t ptr = pick(8) == 0 ? 0 : randomLive();
      uint32_t size = randomSize();
      uint32_t q = realloc(ptr, size);
      if (ptr == 0) return took(q, size, refusedBefore);
      LiveBlock old = live[ptr];
      if (size == 0) {
        EXPECT_EQ(q, 0u);
        live.erase(ptr);
      } else if (q == 0) {
        EXPECT_GT(blocks.refused(), refusedBefore) << "realloc to " << size << " failed with no refusal";
      } else {
        EXPECT_TRUE(holdsPattern(q, std::min(old.size, size), old.seed)) << "realloc lost the contents";
        live.erase(ptr);
        took(q, size, refusedBefore);
      }
    } else {
      uint32_t ptr = randomLive();
      free(ptr);
      live.erase(ptr);
    }
  }

  std::set<uint32_t> handedOut() const {
    std::set<uint32_t> pointers;
    for (const auto& [p, block] : live) pointers.insert(p);
    return pointers;
  }

  // Everything that must hold between two calls.
  void check() {
    ASSERT_TRUE(holds(handedOut()));
    for (const KernelBlock& block : blocks.live()) {
      const auto* top = host.at<AreaHeader>(block.address);
      const uint32_t sentinel = block.address + block.size - AREA_HEADER_SIZE;
      ASSERT_FALSE((top->prev & AREA_USED) == 0 && uint32_t(reinterpret_cast<uintptr_t>(top->next)) == sentinel)
          << "the memory block at 0x" << std::hex << block.address << " holds a single free area";
    }
    uint32_t end = 0;
    for (const auto& [p, block] : live) {
      ASSERT_GE(p, end) << "live blocks overlap";
      end = p + block.size;
      ASSERT_TRUE(holdsPattern(p, block.size, block.seed));
    }
  }

  void run() {
    for (uint32_t i = 0; i < kSteps; ++i) {
      step();
      check();
      if (HasFatalFailure() || HasFailure()) return;
    }
    blocks.refuse = [](uint32_t) { return false; };
    while (!live.empty()) {
      uint32_t ptr = randomLive();
      free(ptr);
      live.erase(ptr);
      check();
      if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(blocks.live().empty()) << blocks.live().size() << " memory blocks not given back";
    EXPECT_TRUE(blocks.strayReleases().empty()) << "a block given back that the kernel never gave";
    EXPECT_TRUE(holds({}));
  }

  std::mt19937 rng;
  std::map<uint32_t, LiveBlock> live;
};

std::vector<uint32_t> seeds() {
  if (const char* given = std::getenv("MEMORY_TEST_SEED")) return {uint32_t(std::strtoul(given, nullptr, 0))};
  // Fixed seeds for runs that can be compared, and one new each run.
  uint32_t fresh = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
  return {1, 2, 3, fresh};
}

TEST_P(RandomTest, ModelAgreesAfterEveryCall) {
  SCOPED_TRACE(::testing::Message() << "seed " << GetParam() << " (rerun with MEMORY_TEST_SEED=" << GetParam() << ")");
  run();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTest, ::testing::ValuesIn(seeds()));

}  // namespace
}  // namespace btrun::memory_test
