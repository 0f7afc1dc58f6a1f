#include "fast_path.h"

#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "kernel.h"

extern "C" {
void btrun_gate();
extern uint32_t btrun_gate_resume;
}

namespace btrun {
namespace {

// A stub as platform/stubs.S makes it:
//   0  b8 imm32      movl $code, %eax
//   5  8d 54 24 04   leal 4(%esp), %edx
//   9  cd 81        int $0x81
//  11  c3           ret
// Bytes 5 to 10 become a jump to the stub's thunk (and an int3 that is
// never reached); the ret stays where the trap would return to.
constexpr uint8_t kStubLea[] = {0x8D, 0x54, 0x24, 0x04, 0xCD, 0x81, 0xC3};
constexpr uint32_t kStubLength = 12;
constexpr uint32_t kLeaAt = 5;
constexpr uint32_t kRetAt = 11;
constexpr uint8_t kMovImm32ToEax = 0xB8;
constexpr uint8_t kJmpRel32 = 0xE9;
constexpr uint8_t kInt3 = 0xCC;
constexpr uint32_t kPage = 4096;

// movl $resume, btrun_gate_resume; jmp btrun_gate
struct [[gnu::packed]] Thunk {
  uint8_t mov_opcode[2] = {0xC7, 0x05};
  uint32_t resume_variable;
  uint32_t resume;
  uint8_t jmp_opcode = kJmpRel32;
  int32_t jmp_offset;
};
static_assert(sizeof(Thunk) == 15);

uint32_t address_of(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

void put_jump(uint8_t* at, uint32_t target) {
  int32_t offset = int32_t(target - (address_of(at) + 5));
  at[0] = kJmpRel32;
  memcpy(at + 1, &offset, 4);
}

// The addresses of the stubs of the standard form in a code region.
std::vector<uint32_t> stubs_in(const GuestMemory::Region& r) {
  std::vector<uint32_t> stubs;
  const auto* code = reinterpret_cast<const uint8_t*>(uintptr_t(r.start));
  for (uint32_t i = 0; r.end - r.start >= kStubLength && i <= r.end - r.start - kStubLength; i++)
    if (code[i] == kMovImm32ToEax && memcmp(code + i + kLeaAt, kStubLea, sizeof kStubLea) == 0)
      stubs.push_back(r.start + i);
  return stubs;
}

// Makes the stub at `stub` jump to `thunk`, which sends it to the gate.
void rewrite_stub(uint32_t stub, Thunk& thunk) {
  thunk = Thunk{};
  thunk.resume_variable = address_of(&btrun_gate_resume);
  thunk.resume = stub + kRetAt;
  thunk.jmp_offset = int32_t(address_of(reinterpret_cast<void*>(btrun_gate)) - (address_of(&thunk) + sizeof(Thunk)));
  auto* code = reinterpret_cast<uint8_t*>(uintptr_t(stub));
  put_jump(code + kLeaAt, address_of(&thunk));
  code[kLeaAt + 5] = kInt3;
}

}  // namespace

uint32_t rewrite_trap_sites(Kernel& kernel) {
  struct CodeStubs {
    const GuestMemory::Region* region;
    std::vector<uint32_t> stubs;
  };
  std::vector<CodeStubs> found;
  size_t count = 0;
  for (const GuestMemory::Region& r : kernel.memory.regions()) {
    if (!r.code) continue;
    std::vector<uint32_t> stubs = stubs_in(r);
    count += stubs.size();
    if (!stubs.empty()) found.push_back({&r, std::move(stubs)});
  }
  if (count == 0) return 0;

  size_t thunk_bytes = (count * sizeof(Thunk) + kPage - 1) / kPage * kPage;
  void* page = mmap(nullptr, thunk_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return 0;  // the traps still work
  kernel.own_mapping(page, thunk_bytes);
  Thunk* thunk = static_cast<Thunk*>(page);

  // Each code region is made writable once for all its stubs, then given
  // its own protection back.  Segments are mapped in whole pages of their own.
  uint32_t rewritten = 0;
  for (const auto& [region, stubs] : found) {
    uintptr_t first = region->start & ~uintptr_t(kPage - 1);
    size_t span = (region->end - first + kPage - 1) & ~size_t(kPage - 1);
    void* pages = reinterpret_cast<void*>(first);
    if (mprotect(pages, span, PROT_READ | PROT_WRITE) != 0) continue;  // its stubs keep their traps
    for (uint32_t stub : stubs) rewrite_stub(stub, *thunk++);
    mprotect(pages, span, PROT_READ | PROT_EXEC | (region->writable ? PROT_WRITE : 0));
    rewritten += uint32_t(stubs.size());
  }
  mprotect(page, thunk_bytes, PROT_READ | PROT_EXEC);
  return rewritten;
}

}  // namespace btrun
