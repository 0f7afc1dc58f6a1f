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

}  // namespace

uint32_t rewrite_trap_sites(Kernel& kernel) {
  struct Site {
    uint32_t address;
    int protection;  // of its segment, given back once the stub is rewritten
  };
  std::vector<Site> sites;
  for (const GuestMemory::Region& r : kernel.memory.regions()) {
    if (!r.code || r.end - r.start < kStubLength) continue;
    const int protection = PROT_READ | PROT_EXEC | (r.writable ? PROT_WRITE : 0);
    const auto* code = reinterpret_cast<const uint8_t*>(uintptr_t(r.start));
    for (uint32_t i = 0; i + kStubLength <= r.end - r.start; i++)
      if (code[i] == kMovImm32ToEax && memcmp(code + i + kLeaAt, kStubLea, sizeof kStubLea) == 0)
        sites.push_back({r.start + i, protection});
  }
  if (sites.empty()) return 0;

  size_t size = (sites.size() * sizeof(Thunk) + kPage - 1) / kPage * kPage;
  void* page = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return 0;  // the traps still work
  kernel.own_mapping(page, size);
  auto* thunks = static_cast<Thunk*>(page);
  for (size_t i = 0; i < sites.size(); i++) {
    Thunk& t = thunks[i];
    t = Thunk{};
    t.resume_variable = address_of(&btrun_gate_resume);
    t.resume = sites[i].address + kRetAt;
    t.jmp_offset = int32_t(address_of(reinterpret_cast<void*>(btrun_gate)) - (address_of(&t) + sizeof(Thunk)));
  }
  mprotect(page, size, PROT_READ | PROT_EXEC);

  uint32_t rewritten = 0;
  for (size_t i = 0; i < sites.size(); i++) {
    auto* stub = reinterpret_cast<uint8_t*>(uintptr_t(sites[i].address));
    uintptr_t first = uintptr_t(stub + kLeaAt) & ~uintptr_t(kPage - 1);
    uintptr_t last = uintptr_t(stub + kRetAt) & ~uintptr_t(kPage - 1);
    size_t span = last - first + kPage;
    if (mprotect(reinterpret_cast<void*>(first), span, PROT_READ | PROT_WRITE) != 0) continue;  // it keeps its trap
    put_jump(stub + kLeaAt, address_of(&thunks[i]));
    stub[kLeaAt + 5] = kInt3;
    mprotect(reinterpret_cast<void*>(first), span, sites[i].protection);
    rewritten++;
  }
  return rewritten;
}

}  // namespace btrun
