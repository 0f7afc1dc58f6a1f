// The arena: setting up a control block, the best-fit search and the two
// queues, driven one queue operation at a time over blocks laid out by hand.
#include <cstring>

#include "allocator_fixture.h"
#include "errors.h"

namespace btrun::memory_test {
namespace {

using Rings = std::vector<std::vector<uint32_t>>;

class ArenaTest : public AllocatorTest {
 protected:
  uint32_t freeQueueHead() const { return uint32_t(reinterpret_cast<uintptr_t>(&controlBlock()->freeQue)); }
  uint32_t search(uint32_t size) { return call("searchFreeArea", {size, macb}); }
  static uint32_t linkOf(uint32_t area) { return area + offsetof(FreeArea, freeLink); }
  Rings rings() const { return arena::freeRings(macb); }
};

void expectEmptyQueues(const MACB* block) {
  EXPECT_EQ(block->areaQue.next, &block->areaQue);
  EXPECT_EQ(block->areaQue.prev, reinterpret_cast<uintptr_t>(&block->areaQue));
  EXPECT_EQ(block->freeQue.next, &block->freeQue);
  EXPECT_EQ(block->freeQue.prev, &block->freeQue);
}

TEST_F(ArenaTest, InitEmptiesBothQueuesAndTakesTheKernelsUnitSize) {
  uint32_t storage = host.alloc(sizeof(MACB));
  std::memset(host.at<void>(storage), 0xCC, sizeof(MACB));
  ASSERT_EQ(call("_mem_init", {0x1234, storage}), 0u);
  const MACB* block = host.at<MACB>(storage);
  expectEmptyQueues(block);
  EXPECT_EQ(block->unitSize, kUnit);
  EXPECT_EQ(block->memAttr, 0x1234u);
  EXPECT_EQ(block->chkLevel, 0);
  EXPECT_EQ(block->reserved[0], 0xCCCCCCCCu);
  EXPECT_EQ(block->reserved[1], 0xCCCCCCCCu);
  macb = storage;
  for (uint32_t size : {1u, 16u, 1024u, 1025u, kUnit, 0xFFFFFFFFu}) EXPECT_EQ(search(size), freeQueueHead()) << size;
  EXPECT_TRUE(holds({}));

  // Memory blocks are asked for with the attribute given here.
  host.clear_calls();
  uint32_t p = malloc(16);
  ASSERT_EQ(calls("b_get_mbk").size(), 1u);
  EXPECT_EQ(calls("b_get_mbk")[0].args[2], 0x1234u);
  EXPECT_TRUE(holds({p}));
}

TEST_F(ArenaTest, FailedStatusLeavesNoUnitSoNoRequestIsMet) {
  host.script("b_mbk_sts", [](Call&) { return ER_NOSPT; });
  uint32_t storage = host.alloc(sizeof(MACB));
  std::memset(host.at<void>(storage), 0xCC, sizeof(MACB));
  EXPECT_EQ(int32_t(call("_mem_init", {kStartupAttr, storage})), ER_NOSPT);
  const MACB* block = host.at<MACB>(storage);
  expectEmptyQueues(block);
  EXPECT_EQ(block->unitSize, 0u);
  EXPECT_EQ(block->chkLevel, 0);
  macb = storage;
  host.clear_calls();
  for (uint32_t size : {1u, 16u, kUnit}) EXPECT_EQ(malloc(size), 0u) << size;
  EXPECT_TRUE(calls("b_get_mbk").empty());
}

TEST_F(ArenaTest, MisalignedControlBlockIsUsedFromTheMultipleOfEightBelow) {
  // A control block given 4 above a multiple of 8, inside storage that
  // shows whether anything outside the fields in use is written.
  constexpr uint32_t kStorage = 64, kGivenAt = 12;
  const uint32_t storage = host.alloc(kStorage);
  std::memset(host.at<void>(storage), 0xCC, kStorage);
  macb = storage + kGivenAt;
  ASSERT_EQ(macb % 8, 4u);
  ASSERT_EQ(call("_mem_init", {kStartupAttr, macb}), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&controlBlock()->areaQue), macb + 4);

  uint32_t p = malloc(100);
  uint32_t q = malloc(16);
  EXPECT_TRUE(holds({p, q}));
  free(p);
  EXPECT_TRUE(holds({q}));
  EXPECT_EQ(freePayloads(), (std::vector<uint32_t>{104, 4080 - 104 - 8 - 16 - 8}));
  free(q);
  EXPECT_TRUE(holds({}));

  // In use: from areaQue, 4 bytes into the given storage, to chkLevel's end.
  const uint32_t usedFrom = macb + 4, usedTo = macb + 4 + sizeof(MACB) - offsetof(MACB, areaQue);
  const auto* bytes = host.at<uint8_t>(storage);
  for (uint32_t a = storage; a < storage + kStorage; ++a)
    if (a < usedFrom || a >= usedTo) EXPECT_EQ(bytes[a - storage], 0xCC) << "byte " << a - macb << " from the given address";
}

TEST_F(ArenaTest, SearchGivesExactFitElseSmallestLargerElseHead) {
  // Requests up to a quarter unit walk up from the small end, larger ones
  // down from the large end; both must land on the same entry.
  auto a = layOut({{24, false}, {16, true}, {40, false}, {16, true}, {104, false}, {16, true},
                   {1024, false}, {16, true}, {1032, false}, {16, true}, {2000, false}, {16, true}});
  ASSERT_TRUE(holds({a[1] + 8, a[3] + 8, a[5] + 8, a[7] + 8, a[9] + 8, a[11] + 8}));
  const uint32_t head = freeQueueHead();
  struct Row {
    uint32_t size;
    uint32_t found;
  };
  const Row rows[] = {
      {1, linkOf(a[0])},     {16, linkOf(a[0])},     {24, linkOf(a[0])},   {25, linkOf(a[2])},
      {40, linkOf(a[2])},    {41, linkOf(a[4])},     {104, linkOf(a[4])},  {105, linkOf(a[6])},
      {1024, linkOf(a[6])},  {1025, linkOf(a[8])},   {1032, linkOf(a[8])}, {1033, linkOf(a[10])},
      {2000, linkOf(a[10])}, {2001, head},           {0xFFFFFFFF, head},
  };
  for (const Row& row : rows) EXPECT_EQ(search(row.size), row.found) << "size " << row.size;
}

TEST_F(ArenaTest, LargeRequestsBelowEveryEntryGetTheSmallest) {
  // Above a quarter unit the walk starts at the largest entry and passes
  // over every entry larger than the request.
  auto a = layOut({{2000, false}, {16, true}, {3000, false}, {16, true}});
  EXPECT_EQ(search(1025), linkOf(a[0]));
  EXPECT_EQ(search(2001), linkOf(a[2]));
  EXPECT_EQ(search(3001), freeQueueHead());
}

TEST_F(ArenaTest, AQuarterUnitDecidesTheEndTheSearchStartsFrom) {
  // On a queue put out of order by hand, 2000 before 24, the two walks
  // part and show where each begins: up to a quarter unit at the small
  // end, where 2000 comes first; above it at the large end, where 24 is
  // the first entry not above the request and the head follows it.
  auto a = layOut({{2000, false}, {16, true}, {24, false}, {16, true}});
  ASSERT_EQ(rings(), (Rings{{a[2]}, {a[0]}}));
  call("removeFreeQue", {linkOf(a[2])});
  auto* head = &controlBlock()->freeQue;
  auto* small = host.at<QueLink>(linkOf(a[2]));
  *small = {head, head->prev};
  head->prev->next = small;
  head->prev = small;
  ASSERT_EQ(rings(), (Rings{{a[0]}, {a[2]}}));
  EXPECT_EQ(search(kUnit / 4), linkOf(a[0]));
  EXPECT_EQ(search(kUnit / 4 + 1), freeQueueHead());
}

TEST_F(ArenaTest, EqualSizesShareOneEntryAndComeBackInQueuedOrder) {
  auto a = layOut({{24, false}, {16, true}, {24, false}, {16, true}, {24, false}, {16, true}, {40, false}});
  ASSERT_TRUE(holds({a[1] + 8, a[3] + 8, a[5] + 8}));
  EXPECT_EQ(rings(), (Rings{{a[0], a[2], a[4]}, {a[6]}}));

  // Each removal of the entry puts its first member in its place.
  for (uint32_t expected : {a[0], a[2], a[4]}) {
    uint32_t entry = search(24);
    EXPECT_EQ(entry, linkOf(expected));
    call("removeFreeQue", {entry});
  }
  EXPECT_EQ(rings(), (Rings{{a[6]}}));
}

TEST_F(ArenaTest, RemovingAMemberLeavesItsEntryInPlace) {
  auto a = layOut({{24, false}, {16, true}, {24, false}, {16, true}, {24, false}, {16, true}, {24, false}});
  call("removeFreeQue", {linkOf(a[4])});
  EXPECT_EQ(rings(), (Rings{{a[0], a[2], a[6]}}));
  call("removeFreeQue", {linkOf(a[0])});
  EXPECT_EQ(rings(), (Rings{{a[2], a[6]}}));
  call("removeFreeQue", {linkOf(a[6])});
  EXPECT_EQ(rings(), (Rings{{a[2]}}));
  call("removeFreeQue", {linkOf(a[2])});
  EXPECT_EQ(rings(), Rings{});
}

TEST_F(ArenaTest, FreeAreasQueueInAscendingOrderWhateverTheOrderTheyCome) {
  // Queued largest, smallest, middle: the new largest goes last, the rest
  // before the smallest entry above them.
  auto a = layOut({{4000, false}, {16, true}, {24, false}, {16, true}, {40, false}, {16, true}, {8000, false}});
  EXPECT_EQ(rings(), (Rings{{a[2]}, {a[4]}, {a[0]}, {a[6]}}));
}

TEST_F(ArenaTest, InsertClearsTheNewHeadersFlagsAndKeepsTheSuccessors) {
  uint32_t headers = host.alloc(3 * sizeof(AreaHeader));
  auto* h = host.at<AreaHeader>(headers);
  const uint32_t first = headers, second = headers + 8, third = headers + 16;
  // A ring of two: first <-> third, third carrying every flag.
  h[0] = {&h[2], third | AREA_TOP};
  h[2] = {&h[0], first | AREA_FLAGS};
  h[1] = {nullptr, 0xFFFFFFF8 | AREA_FLAGS};
  call("insertAreaQue", {first, second});
  EXPECT_EQ(h[0].next, &h[1]);
  EXPECT_EQ(h[0].prev, third | AREA_TOP);
  EXPECT_EQ(h[1].next, &h[2]);
  EXPECT_EQ(h[1].prev, first);
  EXPECT_EQ(h[2].prev, second | AREA_FLAGS);

  call("removeAreaQue", {second});
  EXPECT_EQ(h[0].next, &h[2]);
  EXPECT_EQ(h[2].prev, first | AREA_FLAGS);
  EXPECT_EQ(h[1].next, &h[2]) << "the removed header keeps its words";
  EXPECT_EQ(h[1].prev, first);
}

}  // namespace
}  // namespace btrun::memory_test
