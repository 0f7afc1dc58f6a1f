// A BTRON program's image: an ELF32 i386 executable whose loadable
// segments are mapped at their own addresses in this process, and its
// symbol table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "guest_memory.h"

namespace btrun {

class Program {
 public:
  Program() = default;
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Maps the executable at path; on failure returns the reason (and
  // sets *missing when the file does not exist) and maps nothing.
  [[nodiscard]] std::string load(const std::string& path, GuestMemory& memory, bool* missing);

  uint32_t entry() const { return entry_; }
  uint32_t symbol(std::string_view name) const;
  std::string symbolize(uint32_t address) const;  // "name+0x1c", or ""

  struct Symbol {
    uint32_t address;
    uint32_t size;
    std::string name;
  };

  struct Mapping {
    uint32_t start;
    uint32_t size;
  };
  const std::vector<Mapping>& mappings() const { return mappings_; }

 private:
  void unmap();

  uint32_t entry_ = 0;
  std::vector<Mapping> mappings_;
  std::vector<Symbol> symbols_;  // sorted by address
};

}  // namespace btrun
