// The allocation operations over a control block of the test's own, with
// memory blocks served from the program's memory in units of 4096 bytes;
// and the public interface over _Lmacb with the host's own kernel.
#include <cstring>

#include "allocator_fixture.h"

namespace btrun::memory_test {
namespace {

using Sizes = std::vector<uint32_t>;

// The payload of a block's top area: its units less the header and sentinel.
constexpr uint32_t topPayload(uint32_t units) { return units * kUnit - 16; }

// Each test builds a layout with malloc and free, then checks three things: the free payloads
// left, the kernel calls recorded, and, through holds, which areas are in use. The sizes follow
// from an 8-byte header per area, payloads rounded up to a multiple of 8 with a least payload of
// 16, and an 8-byte sentinel at the end of a memory block.
class AllocationTest : public AllocatorTest {
 protected:
  // Fills the current block exactly, so that nothing is left free in it.
  uint32_t takeRest() {
    // Works only while a single free area exists. Its payload is already a rounded size, so asking
    // for exactly that much leaves nothing over to split off.
    Sizes rest = freePayloads();
    EXPECT_EQ(rest.size(), 1u);
    return rest.empty() ? 0 : malloc(rest[0]);
  }
  // The index counts from the last clear_calls, so a test clears the record just before the
  // operation it measures. at() throws if the kernel was not asked that often.
  uint32_t getUnits(size_t i) const { return calls("b_get_mbk").at(i).args[1]; }
};

// The unit count is the rounded payload plus 16 bytes, rounded up to whole units. For 4081 the
// payload is 4088, and 4104 bytes need 2 units; of the 8176 payload bytes these give, 4088 and one
// more header are used, leaving 4080.
TEST_F(AllocationTest, MallocRoundsAndSplitsAndTakesWholeUnits) {
  struct Row {
    uint32_t request;
    uint32_t payload;  // 0: null
    uint32_t units;    // asked of b_get_mbk; 0: not asked
    Sizes freeLeft;
  };
  const Row rows[] = {
      {0, 0, 0, {}},
      {1, 16, 1, {4056}},
      {16, 16, 1, {4056}},
      {17, 24, 1, {4048}},
      {4056, 4056, 1, {16}},    // 24 left: just enough to split
      {4064, 4080, 1, {}},      // 16 left: kept as surplus
      {4073, 4080, 1, {}},
      {4080, 4080, 1, {}},
      {4081, 4088, 2, {4080}},
      {3 * kUnit, 3 * kUnit, 4, {kUnit - 24}},
      {0xFFFFFFF9, 0, 0, {}},   // rounds past 2^32 - 1
      {0xFFFFFFFF, 0, 0, {}},
      {0xFFFFFFF8, 0, 0, {}},   // its unit count would wrap to 1
      {0xFFFFEFF8, 0, 0, {}},   // the first whose unit count would pass 2^32 - 1
      {0xFFFFEFF0, 0, 0xFFFFF, {}},  // the last count that can be formed; the kernel has too little
  };
  // All rows share one control block. That works because each successful row frees its only area,
  // which sends the memory block back and leaves the arena empty for the next row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    host.clear_calls();
    uint32_t p = malloc(row.request);
    ASSERT_EQ(p != 0, row.payload != 0);
    auto gets = calls("b_get_mbk");
    // A request of zero, or one that overflows, must be turned down before the kernel is asked, so
    // here the number of calls matters as much as the null result.
    ASSERT_EQ(gets.size(), row.units ? 1u : 0u);
    if (row.units) {
      EXPECT_EQ(gets[0].args[1], row.units);
      EXPECT_EQ(gets[0].args[2], kStartupAttr);
    }
    if (p == 0) {
      EXPECT_TRUE(holds({}));
      continue;
    }
    EXPECT_EQ(p, blocks.live().front().address + 8) << "the block's top area";
    EXPECT_EQ(payload(p), row.payload);
    EXPECT_EQ(freePayloads(), row.freeLeft);
    EXPECT_TRUE(holds({p}));
    free(p);
    // The freed area merges with whatever was split off, the block is then wholly free, and it
    // goes back at once rather than being kept for later requests.
    auto releases = calls("b_rel_mbk");
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].args[0], p - 8) << "the address b_get_mbk gave";
    EXPECT_EQ(releases[0].result, 0);
    EXPECT_TRUE(holds({}));
  }
  EXPECT_TRUE(blocks.strayReleases().empty());
}

// A rest needs 24 bytes to stand alone: 8 for its header and 16 of payload. From an area of 40, a
// request for 24 leaves 16, so all 40 are handed out; a request for 16 leaves 24, which become a
// free area of 16.
TEST_F(AllocationTest, FreeAreaIsSplitOnlyWhenTheRestCanStandAlone) {
  struct Row {
    uint32_t request;
    uint32_t payload;
    Sizes freeLeft;
  };
  const Row rows[] = {
      {24, 40, {}},    // 16 over: too few for a header and the least payload
      {32, 40, {}},
      {16, 16, {16}},  // 24 over: split
      {40, 40, {}},
      {41, 48, {40, 4024}},  // too large: a new block
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    // The areas of the previous row are not freed, so a new control block is needed to keep their
    // free space from meeting this row's request.
    macb = newControlBlock();
    uint32_t area = malloc(40);
    // With the tail in use, the area of 40 has no free neighbour to merge with and is the one
    // candidate when it is freed.
    uint32_t rest = takeRest();
    free(area);
    ASSERT_EQ(freePayloads(), Sizes{40});
    uint32_t p = malloc(row.request);
    EXPECT_EQ(payload(p), row.payload);
    // Requests up to 40 must reuse the freed area at its old address. 41 rounds to 48 and comes
    // from a second block, which keeps 4080 - 48 - 8 = 4024 free.
    if (row.request <= 40) EXPECT_EQ(p, area);
    EXPECT_EQ(freePayloads(), row.freeLeft);
    EXPECT_TRUE(holds({p, rest}));
  }
}

TEST_F(AllocationTest, BestFitTakesTheSmallestLargeEnoughAndEqualSizesInFreedOrder) {
  // Free areas of 24, 40, 104, 40 between areas kept in use.
  uint32_t a = malloc(24), g1 = malloc(16), b = malloc(40), g2 = malloc(16);
  // takeRest has to come last: it takes the tail, so that requests can be met only from the four
  // areas freed next.
  uint32_t c = malloc(104), g3 = malloc(16), d = malloc(40), g4 = takeRest();
  for (uint32_t p : {a, b, c, d}) free(p);
  ASSERT_EQ(freePayloads(), (Sizes{24, 40, 40, 104}));
  std::set<uint32_t> live{g1, g2, g3, g4};
  struct Row {
    uint32_t request;
    uint32_t expected;
  };
  // Requests round to 32, 40, 24 and 48. The first finds two areas of 40 and gets b, freed before
  // d; the 8 bytes over cannot be split off, so b is used up and the next request gets d. 48 fits
  // only c.
  for (const Row& row : {Row{25, b}, Row{40, d}, Row{17, a}, Row{41, c}}) {
    uint32_t p = malloc(row.request);
    EXPECT_EQ(p, row.expected) << row.request;
    live.insert(p);
    EXPECT_TRUE(holds(live));
  }
}

TEST_F(AllocationTest, FreeMergesWithFreeNeighboursOnBothSides) {
  // Three neighbours freed in every order merge into one area of their
  // payloads and two headers; with nothing else in the block it goes back.
  const std::vector<std::vector<int>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  // The guarded run keeps the rest of the block in use, so the merged area stays and can be
  // measured. In the other run the third area is itself the rest, so the last free empties the
  // block.
  for (bool guarded : {true, false}) {
    for (const auto& order : orders) {
      SCOPED_TRACE(::testing::Message() << (guarded ? "guarded " : "alone ") << order[0] << order[1] << order[2]);
      macb = newControlBlock();
      host.clear_calls();
      uint32_t p[3] = {malloc(16), malloc(24), 0};
      uint32_t guard = 0;
      if (guarded) {
        p[2] = malloc(32);
        guard = takeRest();
      } else {
        p[2] = takeRest();
      }
      // Read before the frees, since the block leaves the live list once it is released.
      const uint32_t block = blocks.live().front().address;
      std::set<uint32_t> live{p[0], p[1], p[2]};
      if (guard) live.insert(guard);
      for (int i : order) {
        free(p[i]);
        live.erase(p[i]);
        // Checked after each free, so that a wrong link or size shows at the merge that caused it
        // and not only at the end.
        ASSERT_TRUE(holds(live));
      }
      if (guarded) {
        // The headers of the second and third areas become payload: 16 + 24 + 32 + 2 * 8 = 88.
        EXPECT_EQ(freePayloads(), Sizes{16 + 24 + 32 + 16});
        EXPECT_TRUE(calls("b_rel_mbk").empty());
      } else {
        EXPECT_EQ(freePayloads(), Sizes{});
        auto releases = calls("b_rel_mbk");
        ASSERT_EQ(releases.size(), 1u);
        EXPECT_EQ(releases[0].args[0], block);
      }
    }
  }
}

TEST_F(AllocationTest, FreeOfNullDoesNothing) {
  uint32_t p = malloc(16);
  host.clear_calls();
  free(0);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_TRUE(holds({p}));
}

// The wrapped products are chosen to look harmless: 0x20000001 * 8 is 2^32 + 8, which would pass
// as a request for 8 bytes and return an area far too small.
TEST_F(AllocationTest, CallocClearsTheBytesAskedForAndRefusesWrappedProducts) {
  struct Row {
    uint32_t count, size;
    uint32_t payload;  // 0: null, and no block asked for
  };
  const Row rows[] = {
      {3, 10, 32},          {1, 4080, 4080},        {0, 10, 0},
      {10, 0, 0},           {0x10000, 0x10000, 0},  // wraps to 0
      {0x20000001, 8, 0},   // wraps to 8
      {1, 0xFFFFFFF9, 0},   // rounds past 2^32 - 1
      {0xFFFFFFF8, 1, 0},   // its unit count would wrap
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.count << " x " << row.size);
    // Gives each row a block fresh from the kernel, whose bytes still hold kFreshByte wherever
    // calloc has not written.
    macb = newControlBlock();
    host.clear_calls();
    uint32_t p = calloc(row.count, row.size);
    ASSERT_EQ(p != 0, row.payload != 0);
    if (p == 0) {
      EXPECT_TRUE(calls("b_get_mbk").empty());
      continue;
    }
    EXPECT_EQ(payload(p), row.payload);
    // Cannot wrap here, because the rows whose product wraps expect null and have already left the
    // loop.
    const uint32_t total = row.count * row.size;
    const auto* bytes = host.at<uint8_t>(p);
    // For 3 x 10 the payload is 32: bytes 0 to 29 must be zero, while 30 and 31 must be untouched,
    // which shows that the clearing stops at the size asked for.
    for (uint32_t i = 0; i < row.payload; ++i)
      ASSERT_EQ(bytes[i], i < total ? 0 : kFreshByte) << "byte " << i;
    EXPECT_TRUE(holds({p}));
  }
}

TEST_F(AllocationTest, ReallocOfNullAllocatesAndToZeroFrees) {
  host.clear_calls();
  EXPECT_EQ(realloc(0, 0), 0u);
  EXPECT_TRUE(host.calls().empty());

  uint32_t p = realloc(0, 10);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(payload(p), 16u);
  EXPECT_EQ(freePayloads(), Sizes{4056});
  // Sits between p and the free tail, so that freeing p leaves a separate area of 16 instead of
  // merging.
  uint32_t guard = malloc(16);
  EXPECT_TRUE(holds({p, guard}));

  EXPECT_EQ(realloc(p, 0), 0u);
  EXPECT_TRUE(holds({guard}));
  EXPECT_EQ(freePayloads(), (Sizes{16, 4056 - 24}));
  host.clear_calls();
  EXPECT_EQ(realloc(guard, 0), 0u);
  ASSERT_EQ(calls("b_rel_mbk").size(), 1u);
  // p is no longer in use and serves only as a number: it was the first area, so its header's
  // address is the block's address.
  EXPECT_EQ(calls("b_rel_mbk")[0].args[0], p - 8);
  EXPECT_TRUE(holds({}));
}

// The area holds 104. Shrinking to 80 leaves 24, a header and a payload of 16; 81 rounds to 88 and
// leaves 16, which stays with the area as surplus.
TEST_F(AllocationTest, ReallocInPlaceSplitsOffOnlyARestThatCanStandAlone) {
  struct Row {
    uint32_t size;
    uint32_t payload;
    Sizes freeLeft;
  };
  const Row rows[] = {
      {104, 104, {}}, {100, 104, {}},  {88, 104, {}},  // 16 over: kept
      {81, 104, {}},  {80, 80, {16}},  {17, 24, {72}}, {1, 16, {80}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    macb = newControlBlock();
    uint32_t p = malloc(100);
    // Keeps the successor in use, so that a split-off tail shows with its own size.
    uint32_t guard = takeRest();
    fill(p, 100, 1);
    EXPECT_EQ(realloc(p, row.size), p);
    EXPECT_EQ(payload(p), row.payload);
    EXPECT_EQ(freePayloads(), row.freeLeft);
    // Only 100 bytes were filled, so the row that asks for 104 is compared over 100.
    EXPECT_TRUE(holdsPattern(p, std::min(row.size, 100u), 1));
    EXPECT_TRUE(holds({p, guard}));
  }
}

// Together p, the successor's header and its payload give 16 + 8 + 64 = 88 bytes, the most that p
// can grow to in place. For 17, rounded to 24, the rest is 88 - 24 - 8 = 56.
TEST_F(AllocationTest, ReallocGrowsIntoAFreeSuccessor) {
  struct Row {
    uint32_t size;
    uint32_t payload;  // 0: it had to move
    Sizes freeLeft;
  };
  // p of 16, then a free area of 64, then an area in use.
  const Row rows[] = {
      {17, 24, {56}},  // the successor is taken whole, and the rest split off again
      {40, 40, {40}},
      {64, 64, {16}},
      {72, 88, {}},    // 16 over: kept
      {88, 88, {}},
      {89, 0, {88, topPayload(1) - 96 - 8}},  // moves; p and its successor are freed as one
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    macb = newControlBlock();
    uint32_t p = malloc(16), successor = malloc(64), guard = malloc(16);
    uint32_t rest = takeRest();
    // Freed only after takeRest, which expects to find a single free area. With the rest taken, a
    // move has to go to a new block, which the count of two live blocks confirms.
    free(successor);
    fill(p, 16, 2);
    uint32_t q = realloc(p, row.size);
    ASSERT_NE(q, 0u);
    EXPECT_EQ(q == p, row.payload != 0);
    if (row.payload) EXPECT_EQ(payload(q), row.payload);
    EXPECT_TRUE(holdsPattern(q, 16, 2));
    if (q != p) EXPECT_EQ(blocks.live().size(), 2u);
    EXPECT_EQ(freePayloads(), row.freeLeft);
    EXPECT_TRUE(holds({q, guard, rest}));
  }
}

// Cutting 104 to 40 releases 64 bytes, header included. They join the free area of 3968 to make
// 4032; without the merge two areas, of 56 and 3968, would be left.
TEST_F(AllocationTest, ReallocShrinkMergesTheTailWithAFreeSuccessor) {
  uint32_t p = malloc(104);
  ASSERT_EQ(freePayloads(), Sizes{4080 - 112});
  EXPECT_EQ(realloc(p, 40), p);
  EXPECT_EQ(payload(p), 40u);
  EXPECT_EQ(freePayloads(), Sizes{4080 - 48});
  EXPECT_TRUE(holds({p}));
}

TEST_F(AllocationTest, ReallocThatMovesCopiesTheWholeFormerPayloadAndFreesIt) {
  // The whole payload is copied, the surplus beyond the request included.
  uint32_t p = malloc(4064);  // takes all 4080 bytes of its block
  ASSERT_EQ(payload(p), 4080u);
  fill(p, 4080, 3);
  // Computed before the move, as p is its block's only area and the block goes back to the kernel
  // when realloc frees it.
  const uint32_t oldBlock = p - 8;
  host.clear_calls();
  uint32_t q = realloc(p, 5000);
  ASSERT_NE(q, 0u);
  EXPECT_EQ(getUnits(0), 2u);
  EXPECT_TRUE(holdsPattern(q, 4080, 3));
  auto releases = calls("b_rel_mbk");
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].args[0], oldBlock);
  EXPECT_EQ(freePayloads(), Sizes{topPayload(2) - 5000 - 8});
  EXPECT_TRUE(holds({q}));
}

// A failed realloc must leave the caller's pointer usable: same payload size, same bytes, same
// free successor, and nothing released. 0xFFFFFFF9 would round to 0 if allowed to wrap, and size 0
// means free.
TEST_F(AllocationTest, ReallocThatCannotBeMetLeavesTheBlockAsItWas) {
  struct Row {
    uint32_t size;
    bool asksKernel;
  };
  const Row rows[] = {
      {8000, true},        // the kernel refuses
      {0xFFFFFFF9, false}, // rounds past 2^32 - 1: not taken for a request to free
      {0xFFFFFFFF, false},
      {0xFFFFFFF8, false}, // its unit count would wrap to 1
      {0xFFFFEFF8, false}, // its unit count would pass 2^32 - 1
  };
  // One unit is still granted, so the first malloc of each row succeeds, while 8000 bytes need two
  // units and are refused.
  blocks.refuse = [](uint32_t units) { return units > 1; };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    macb = newControlBlock();
    uint32_t p = malloc(16);
    fill(p, 16, 4);
    ASSERT_EQ(freePayloads(), Sizes{4056});  // a free successor it absorbs and gives back
    host.clear_calls();
    EXPECT_EQ(realloc(p, row.size), 0u);
    EXPECT_EQ(calls("b_get_mbk").size(), row.asksKernel ? 1u : 0u);
    EXPECT_TRUE(calls("b_rel_mbk").empty());
    EXPECT_EQ(payload(p), 16u);
    EXPECT_TRUE(holdsPattern(p, 16, 4));
    EXPECT_EQ(freePayloads(), Sizes{4056});
    EXPECT_TRUE(holds({p}));
  }
}

// 5000 does not fit the 4056 left free, so both malloc and calloc must go to the kernel; the count
// of two refusals proves that they did.
TEST_F(AllocationTest, MallocWhenTheKernelRefusesChangesNothing) {
  uint32_t p = malloc(16);
  blocks.refuse = [](uint32_t) { return true; };
  EXPECT_EQ(malloc(5000), 0u);
  EXPECT_EQ(calloc(1, 5000), 0u);
  EXPECT_EQ(blocks.refused(), 2u);
  EXPECT_EQ(freePayloads(), Sizes{4056});
  EXPECT_TRUE(holds({p}));
}

// The program's recordingHook logs its arguments and gives back hookAnswer. install puts it in
// place, and hookPointers reads the log and empties it, so each reading covers the operations
// since the one before.
class CheckHookTest : public AllocationTest {
 protected:
  // A control block given 4 above a multiple of 8, so that the hook shows
  // it is handed the address rounded down.
  CheckHookTest() {
    const uint32_t storage = host.alloc(sizeof(MACB) + 4);
    macb = storage + 4;
    EXPECT_EQ(macb % 8, 4u);
    EXPECT_EQ(call("_mem_init", {kStartupAttr, macb}), 0u);
  }
  // Overlays the entries of the program's hookLog, so its three 32-bit words must keep the order
  // and size used there.
  struct HookCall {
    uint32_t ptr, value, macb;
  };
  // An answer of 0 makes the hook refuse and 1 makes it accept. The level is raised here too,
  // since the hook is consulted only at a level above zero.
  void install(int32_t answer) {
    *host.at<uint32_t>(host.symbol("_mem_chkalloc")) = host.symbol("recordingHook");
    *host.at<int32_t>(host.symbol("hookAnswer")) = answer;
    controlBlock()->chkLevel = 1;
  }
  std::vector<uint32_t> hookPointers() {
    uint32_t count = *host.at<uint32_t>(host.symbol("hookCalls"));
    const auto* log = host.at<HookCall>(host.symbol("hookLog"));
    std::vector<uint32_t> pointers;
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(log[i].value, 0u);
      EXPECT_EQ(log[i].macb, macb & ~7u);
      pointers.push_back(log[i].ptr);
    }
    *host.at<uint32_t>(host.symbol("hookCalls")) = 0;
    return pointers;
  }
};

// In the refused cases the hook sees exactly one pointer, so the operation stopped at its own
// check. realloc(0, 100) logs a single 0: had it gone on to allocate, that step would have logged
// another.
TEST_F(CheckHookTest, RefusingHookStopsFreeAndReallocButNotMalloc) {
  uint32_t p = malloc(16);
  // Done before install, so that the set-up's own malloc does not appear in the log.
  fill(p, 16, 5);
  install(0);
  struct Row {
    const char* what;
    std::function<uint32_t()> op;
    uint32_t result;
    Sizes hookSaw;
  };
  const Row rows[] = {
      {"free", [&] { free(p); return 0u; }, 0, {p}},
      {"free null", [&] { free(0); return 0u; }, 0, {}},
      {"grow", [&] { return realloc(p, 100); }, 0, {p}},
      {"shrink", [&] { return realloc(p, 0); }, 0, {p}},
      {"realloc null", [&] { return realloc(0, 100); }, 0, {0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host.clear_calls();
    EXPECT_EQ(row.op(), row.result);
    EXPECT_EQ(hookPointers(), row.hookSaw);
    EXPECT_TRUE(host.calls().empty()) << "no kernel call";
    EXPECT_EQ(payload(p), 16u);
    EXPECT_TRUE(holdsPattern(p, 16, 5));
    EXPECT_TRUE(holds({p}));
  }
  // malloc reports to the hook with a null pointer but goes on whatever the answer, so it succeeds
  // even while the hook refuses.
  uint32_t q = malloc(16);
  EXPECT_NE(q, 0u);
  EXPECT_EQ(hookPointers(), Sizes{0});
  EXPECT_TRUE(holds({p, q}));
}

TEST_F(CheckHookTest, AcceptingHookSeesEveryStepOfAMove) {
  uint32_t p = malloc(16);
  // Blocks growth in place and so forces the move. The hook then sees p for realloc itself, 0 for
  // the new allocation and p again for freeing the old area.
  uint32_t guard = malloc(16);
  install(1);
  uint32_t q = realloc(p, 100);
  ASSERT_NE(q, 0u);
  EXPECT_EQ(hookPointers(), (Sizes{p, 0, p}));
  EXPECT_TRUE(holds({q, guard}));
}

// install is left out, so the level alone asks for checking; the operations must then run as they
// do unchecked.
TEST_F(CheckHookTest, RaisedLevelWithoutAHookIsNotCalled) {
  controlBlock()->chkLevel = 1;
  uint32_t p = malloc(16);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(realloc(p, 40), p);
  free(p);
  EXPECT_TRUE(holds({}));
}

// The installed hook would refuse, so a call to it would make realloc return null and leave p in
// use. The level of -1 shows that the comparison is signed, not a test for nonzero.
TEST_F(CheckHookTest, LevelNotAboveZeroNeverCallsTheHook) {
  install(0);
  for (int32_t level : {0, -1}) {
    SCOPED_TRACE(level);
    // Overrides the level of 1 that install has set.
    controlBlock()->chkLevel = level;
    uint32_t p = malloc(16);
    EXPECT_EQ(realloc(p, 40), p);
    free(p);
    EXPECT_EQ(hookPointers(), Sizes{});
    EXPECT_TRUE(holds({}));
  }
}

// The standard interface on _Lmacb, with the host's own memory blocks.
class PublicInterfaceTest : public ::testing::Test {
 protected:
  // The program is loaded but not started, so the constructor itself makes the start-up calls:
  // first the library lock, then the control block that the public functions work on.
  PublicInterfaceTest() {
    LoadError error = host.load(BTRON_BUILD_DIR "/tests/memory/memory_allocator");
    EXPECT_FALSE(error) << error.message;
    lmacb = host.symbol("_Lmacb");
    EXPECT_EQ(call("_init_liblock", {}), 0u);
    EXPECT_EQ(call("_mem_init", {kStartupAttr, lmacb}), 0u);
  }
  uint32_t call(const char* name, const std::vector<uint32_t>& args) {
    Outcome out = host.call(name, args);
    EXPECT_EQ(out.kind, Outcome::Returned) << name;
    return out.eax;
  }
  Host host;
  uint32_t lmacb = 0;
};

TEST_F(PublicInterfaceTest, OperationsWorkOnLmacbThroughTheKernel) {
  ASSERT_EQ(lmacb % 8, 0u);
  uint32_t p = call("malloc", {16});
  ASSERT_NE(p, 0u);
  // This reference into the call record is used only before the next operation adds to it.
  const CallRecord& get = host.calls().back();
  EXPECT_STREQ(get.name, "b_get_mbk");
  EXPECT_EQ(get.args[1], 1u);
  EXPECT_EQ(get.args[2], kStartupAttr);
  const uint32_t block = p - 8;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(host.at<MACB>(lmacb)->areaQue.next), block);

  uint32_t q = call("calloc", {3, 10});
  // The first area takes 8 bytes of header and 16 of payload, so the next payload starts 24 bytes
  // on, in the same memory block.
  EXPECT_EQ(q, p + 24);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(host.at<uint8_t>(q)[i], 0) << i;
  EXPECT_EQ(call("realloc", {q, 200}), q);
  EXPECT_EQ(call("realloc", {0, 0}), 0u);
  EXPECT_EQ(call("malloc", {0}), 0u);
  // One block and two areas: the two null results before this must have left nothing behind in the
  // arena.
  EXPECT_TRUE(arena::arenaHolds(lmacb, {{block, kUnit}}, {p, q}));

  call("free", {p});
  // q is the last area in use, so freeing it through a size of 0 empties the block and makes
  // b_rel_mbk the latest call recorded.
  EXPECT_EQ(call("realloc", {q, 0}), 0u);
  const CallRecord& release = host.calls().back();
  EXPECT_STREQ(release.name, "b_rel_mbk");
  EXPECT_EQ(release.args[0], block);
  EXPECT_EQ(release.result, 0) << "the host knew the block";
  EXPECT_TRUE(arena::arenaHolds(lmacb, {}, {}));
}

// Neither the lock number, the timeout nor the last argument changes the outcome. For the unlock
// only its normal return is checked, inside call.
TEST_F(PublicInterfaceTest, LibraryLockAlwaysSucceeds) {
  host.clear_calls();
  EXPECT_EQ(call("_lib_lock", {0, 1}), 0u);
  EXPECT_EQ(call("_lib_locktmo", {0, 0xFFFFFFFF, 1}), 0u);
  EXPECT_EQ(call("_lib_locktmo", {7, 100, 0}), 0u);
  call("_lib_unlock", {0});
  EXPECT_TRUE(host.calls().empty()) << "the lock makes no kernel call";
}

}  // namespace
}  // namespace btrun::memory_test
