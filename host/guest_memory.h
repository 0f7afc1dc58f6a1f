// The program's memory as the host sees it: its image, its stack, its
// memory blocks and whatever a test hands it.  Every address a program
// passes to a call goes through one checked translation before the host
// reads or writes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace btrun {

// An address in the program's memory, never used as a host pointer
// without GuestMemory::bytes().
struct GuestAddr {
  uint32_t value = 0;
};

enum class Access { Read, Write };

class GuestMemory {
 public:
  struct Region {
    uint32_t start;
    uint32_t end;  // one past the last byte
    bool writable;
    bool code;
  };

  void add(Region region);
  void remove(uint32_t start);

  // The host view of [addr, addr + size) when it lies within one region
  // that allows the access, else null.  A size of 0 is always allowed.
  [[nodiscard]] uint8_t* bytes(GuestAddr addr, uint32_t size, Access access) const;

  template <class T>
  [[nodiscard]] T* object(GuestAddr addr, Access access) const {
    return reinterpret_cast<T*>(bytes(addr, sizeof(T), access));
  }

  // A TRON-code string at addr, at most max_chars long before its 0 TC.
  // Null when it leaves the program's memory or is longer.
  [[nodiscard]] std::optional<std::u16string> tc_string(GuestAddr addr, uint32_t max_chars) const;

  bool is_code(uint32_t addr) const;
  const std::vector<Region>& regions() const { return regions_; }
  const Region* find(uint32_t addr) const;

 private:
  std::vector<Region> regions_;  // sorted by start, never overlapping
};

}  // namespace btrun
