/*
 * Checks program addresses against a list of regions. An address has the same value on both sides,
 * so translating it means checking bounds and permission, then returning it as a pointer. add()
 * keeps the list sorted by start, which the binary search in find() depends on.
 */
#include "guest_memory.h"

#include <algorithm>
#include <cstring>

namespace btrun {

void GuestMemory::add(Region region) {
  auto at = std::lower_bound(regions_.begin(), regions_.end(), region.start,
                             [](const Region& r, uint32_t start) { return r.start < start; });
  regions_.insert(at, region);
}

void GuestMemory::remove(uint32_t start) {
  std::erase_if(regions_, [start](const Region& r) { return r.start == start; });
}

const GuestMemory::Region* GuestMemory::find(uint32_t addr) const {
  auto after = std::upper_bound(regions_.begin(), regions_.end(), addr,
                                [](uint32_t a, const Region& r) { return a < r.start; });
  if (after == regions_.begin()) return nullptr;
  const Region& r = *(after - 1);
  // The nearest region starting at or below addr may end before it, which means addr lies in a
  // gap.
  return addr < r.end ? &r : nullptr;
}

uint8_t* GuestMemory::bytes(GuestAddr addr, uint32_t size, Access access) const {
  // No region is looked up here, so the pointer returned must not be dereferenced.
  if (size == 0) return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(addr.value));
  const Region* r = find(addr.value);
  // Comparing with the space left avoids addr + size, which could wrap past 32 bits; find()
  // ensures that the subtraction cannot go negative.
  if (r == nullptr || size > r->end - addr.value) return nullptr;
  if (access == Access::Write && !r->writable) return nullptr;
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(addr.value));
}

std::optional<std::u16string> GuestMemory::tc_string(GuestAddr addr, uint32_t max_chars) const {
  const Region* r = find(addr.value);
  if (r == nullptr) return std::nullopt;
  // The extra unit is for the terminator: with max_chars 256, up to 257 units are examined.
  uint32_t room = std::min<uint32_t>((r->end - addr.value) / 2, max_chars + 1);
  const uint8_t* at = bytes(addr, room * 2, Access::Read);
  std::u16string text;
  for (uint32_t i = 0; i < room; i++, at += 2) {
    char16_t c;
    std::memcpy(&c, at, sizeof c);  // a TC string need not be aligned
    if (c == 0) return text;
    text.push_back(c);
  }
  return std::nullopt;
}

bool GuestMemory::is_code(uint32_t addr) const {
  const Region* r = find(addr);
  return r != nullptr && r->code;
}

}  // namespace btrun
