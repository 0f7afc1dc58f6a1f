/*
 * Runs the allocator's program inside a host and answers its memory block requests from that
 * host's memory. A request passes from the program through the scripted handlers, which keep the
 * list of live blocks that the arena checks compare against. Tests reach the allocator by symbol
 * name through call, which turns a fault into a test failure. The control block must be set up
 * before a layout is built, because layOut links its areas into that block's queues.
 */
#include "allocator_fixture.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "errors.h"

namespace btrun::memory_test {
namespace {

const std::string kProgram = BTRON_BUILD_DIR "/tests/memory/memory_allocator";

// Larger requests are refused, as a kernel with this much memory would.
constexpr uint64_t kMaxBlockBytes = 64u << 20;

// The multiplier alone repeats after 256 bytes; adding i >> 8 shifts each further run, so with
// seed 0 byte 0 is 0 and byte 256 is 1. Data moved by a multiple of 256 thus still shows.
uint8_t patternByte(uint32_t i, uint8_t seed) { return uint8_t(seed + i * 7 + (i >> 8)); }

}  // namespace

ScriptedBlocks::ScriptedBlocks(Host& host) : host_(host) {
  host.script("b_get_mbk", [this](Call& call) { return get(call); });
  host.script("b_rel_mbk", [this](Call& call) { return release(call); });
}

std::optional<int32_t> ScriptedBlocks::get(Call& call) {
  const uint32_t units = call.args[1];
  // Widened before multiplying: 0x100000 units would wrap to 0 in 32 bits and pass the size check.
  const uint64_t bytes = uint64_t(units) * kUnit;
  if (units == 0 || bytes > kMaxBlockBytes || refuse(units)) {
    ++refused_;
    return ER_NOMEM;
  }
  const uint32_t size = uint32_t(bytes);
  auto& spare = spare_[size];
  uint32_t block;
  if (spare.empty()) {
    block = host_.alloc(size, /*guard_after=*/true);
  } else {
    block = spare.back();
    spare.pop_back();
  }
  std::memset(host_.at<void>(block), kFreshByte, size);
  live_.insert(live_.begin(), {block, size});
  *host_.at<uint32_t>(call.args[0]) = block;
  return 0;
}

std::optional<int32_t> ScriptedBlocks::release(Call& call) {
  const uint32_t block = call.args[0];
  // Only the exact start address of a live block matches, so a second release of the same block
  // counts as a stray.
  auto it = std::find_if(live_.begin(), live_.end(), [&](const KernelBlock& b) { return b.address == block; });
  if (it == live_.end()) {
    strays_.push_back(block);
    return ER_ID;
  }
  spare_[it->size].push_back(block);
  live_.erase(it);
  return 0;
}

AllocatorTest::AllocatorTest() {
  LoadError error = host.load(kProgram);
  EXPECT_FALSE(error) << error.message;
  macb = newControlBlock();
}

uint32_t AllocatorTest::call(const char* name, const std::vector<uint32_t>& args) {
  Outcome out = host.call(name, args);
  EXPECT_EQ(out.kind, Outcome::Returned) << name << " faulted at " << out.fault.symbol << ", address 0x"
                                         << std::hex << out.fault.address;
  return out.eax;
}

uint32_t AllocatorTest::newControlBlock(uint32_t attr) {
  // Blocks of the previous control block leave the live list but are not put up for reuse.
  blocks.abandonAll();
  uint32_t block = host.alloc(sizeof(MACB));
  EXPECT_EQ(call("_mem_init", {attr, block}), 0u);
  return block;
}

std::vector<CallRecord> AllocatorTest::calls(const char* name) const {
  std::vector<CallRecord> found;
  for (const CallRecord& record : host.calls())
    if (record.name != nullptr && std::strcmp(record.name, name) == 0) found.push_back(record);
  return found;
}

void AllocatorTest::fill(uint32_t ptr, uint32_t n, uint8_t seed) {
  auto* bytes = reinterpret_cast<uint8_t*>(uintptr_t(ptr));
  for (uint32_t i = 0; i < n; ++i) bytes[i] = patternByte(i, seed);
}

::testing::AssertionResult AllocatorTest::holdsPattern(uint32_t ptr, uint32_t n, uint8_t seed) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(uintptr_t(ptr));
  for (uint32_t i = 0; i < n; ++i)
    if (bytes[i] != patternByte(i, seed))
      return ::testing::AssertionFailure() << "byte " << i << " of the " << n << " at 0x" << std::hex << ptr
                                           << " is 0x" << int(bytes[i]) << ", not 0x" << int(patternByte(i, seed));
  return ::testing::AssertionSuccess();
}

std::vector<uint32_t> AllocatorTest::layOut(const std::vector<AreaSpec>& areas) {
  // One header per area plus a closing one: payloads 24 and 16 with 8-byte headers take 8 + 32 +
  // 24 = 64 bytes.
  const uint32_t size = std::accumulate(areas.begin(), areas.end(), AREA_HEADER_SIZE,
                                        [](uint32_t sum, const AreaSpec& a) { return sum + AREA_HEADER_SIZE + a.payload; });
  const uint32_t block = host.alloc(size, /*guard_after=*/true);
  const uint32_t head = uint32_t(reinterpret_cast<uintptr_t>(&controlBlock()->areaQue));
  const uint32_t end = block + size - AREA_HEADER_SIZE;
  call("insertAreaQue", {head, end});
  call("insertAreaQue", {head, block});
  // Flags are set after linking, since insertAreaQue clears those of the header it inserts but
  // keeps its successor's.
  host.at<AreaHeader>(block)->prev |= AREA_TOP;
  host.at<AreaHeader>(end)->prev |= AREA_END;
  std::vector<uint32_t> addresses{block};
  for (size_t i = 1; i < areas.size(); ++i) {
    addresses.push_back(addresses.back() + AREA_HEADER_SIZE + areas[i - 1].payload);
    call("insertAreaQue", {addresses[i - 1], addresses[i]});
  }
  for (size_t i = 0; i < areas.size(); ++i) {
    if (areas[i].used) host.at<AreaHeader>(addresses[i])->prev |= AREA_USED;
    else call("appendFreeArea", {addresses[i], macb});
  }
  // From here the allocator can give this block back without it counting as a stray.
  blocks.adopt({block, size});
  return addresses;
}

}  // namespace btrun::memory_test
