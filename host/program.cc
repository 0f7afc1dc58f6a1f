/*
 * Maps a fixed-address i386 ELF file into the host's own address space and answers symbol lookups
 * on it. load reads the whole file, checks the headers, copies each loadable segment to its own
 * address, and only then enters the regions in the guest memory table and collects the symbols.
 * Lookups by name and by address both use that one list, sorted by address. The mappings belong to
 * the Program and go with it.
 */
#include "program.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace btrun {
namespace {

constexpr uint32_t kPage = 4096;

uint32_t page_down(uint32_t a) { return a & ~(kPage - 1); }
// Works in 64 bits so that rounding up an end near 4 GB cannot wrap to 0.
uint64_t page_up(uint64_t a) { return (a + kPage - 1) & ~uint64_t(kPage - 1); }

std::string hex(uint32_t v) {
  char s[16];
  snprintf(s, sizeof s, "0x%08x", v);
  return s;
}

// The file's bytes, or the reason it cannot be read.
std::string read_file(const std::string& path, std::vector<char>& data, bool* missing) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *missing = errno == ENOENT || errno == ENOTDIR;
    return strerror(errno);
  }
  // Refused before opening, since opening a FIFO could block.
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return strerror(errno);
  data.assign(std::istreambuf_iterator<char>(in), {});
  return "";
}

// A pointer to `count` items inside the file's bytes, or null when they do not all fit. Comparing
// with what is left after the offset avoids a sum that could overflow. The pointer is good only
// while `data` lives unchanged.
template <class T>
const T* at(const std::vector<char>& data, uint64_t offset, uint64_t count = 1) {
  if (offset > data.size() || count * sizeof(T) > data.size() - offset) return nullptr;
  return reinterpret_cast<const T*>(data.data() + offset);
}

}  // namespace

Program::~Program() { unmap(); }

void Program::unmap() {
  // Clearing the list lets the destructor run after a failed load without unmapping twice.
  for (const Mapping& m : mappings_) munmap(reinterpret_cast<void*>(uintptr_t(m.start)), m.size);
  mappings_.clear();
}

std::string Program::load(const std::string& path, GuestMemory& memory, bool* missing) {
  *missing = false;
  std::vector<char> data;
  if (std::string why = read_file(path, data, missing); !why.empty()) return why;

  const auto* eh = at<Elf32_Ehdr>(data, 0);
  if (eh == nullptr || memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0) return "not an ELF executable";
  if (eh->e_ident[EI_CLASS] != ELFCLASS32) return "not a 32-bit ELF file";
  if (eh->e_ident[EI_DATA] != ELFDATA2LSB || eh->e_machine != EM_386) return "not an i386 program";
  if (eh->e_type != ET_EXEC) return "not a statically linked executable";
  const auto* ph = at<Elf32_Phdr>(data, eh->e_phoff, eh->e_phnum);
  if (ph == nullptr || eh->e_phentsize != sizeof(Elf32_Phdr)) return "damaged program headers";

  std::vector<GuestMemory::Region> regions;
  for (int i = 0; i < eh->e_phnum; i++) {
    const Elf32_Phdr& p = ph[i];
    if (p.p_type == PT_INTERP) return "a dynamically linked program";
    if (p.p_type != PT_LOAD || p.p_memsz == 0) continue;
    uint64_t end = uint64_t(p.p_vaddr) + p.p_memsz;
    // The limit keeps the page-rounded end within 32 bits. Memory beyond p_filesz is never copied
    // to and stays zero from the fresh mapping, as .bss needs.
    if (p.p_filesz > p.p_memsz || end > 0xFFFFF000u || at<char>(data, p.p_offset, p.p_filesz) == nullptr)
      return "damaged segment " + std::to_string(i);
    // For p_vaddr 0x08049f10 and p_memsz 0x200, start is 0x08049000, the rounded end 0x0804b000
    // and size 0x2000.
    uint32_t start = page_down(p.p_vaddr);
    uint32_t size = uint32_t(page_up(end) - start);
    void* want = reinterpret_cast<void*>(uintptr_t(start));
    // Fails rather than replace a mapping of the host. A system that does not know the flag takes
    // the address as a hint, hence the test of got against want.
    void* got = mmap(want, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED || got != want) {
      if (got != MAP_FAILED) munmap(got, size);
      unmap();
      return "segment at " + hex(p.p_vaddr) + " overlaps memory the host already uses";
    }
    mappings_.push_back({start, size});
    memcpy(reinterpret_cast<void*>(uintptr_t(p.p_vaddr)), data.data() + p.p_offset, p.p_filesz);
    int prot = (p.p_flags & PF_R ? PROT_READ : 0) | (p.p_flags & PF_W ? PROT_WRITE : 0) |
               (p.p_flags & PF_X ? PROT_EXEC : 0);
    // Only after the copy, because code and constants are usually not writable.
    mprotect(got, size, prot);
    regions.push_back({p.p_vaddr, uint32_t(end), (p.p_flags & PF_W) != 0, (p.p_flags & PF_X) != 0});
  }
  if (mappings_.empty()) return "no loadable segment";
  // Entered once every segment is mapped, so a refused file adds no regions.
  for (const auto& r : regions) memory.add(r);
  entry_ = eh->e_entry;

  // The symbol table, for calls by name and for fault reports.
  const auto* sh = at<Elf32_Shdr>(data, eh->e_shoff, eh->e_shnum);
  // A missing or damaged table does not fail the load; the program just has no symbols.
  for (int i = 0; sh != nullptr && i < eh->e_shnum; i++) {
    if (sh[i].sh_type != SHT_SYMTAB || sh[i].sh_link >= eh->e_shnum) continue;
    const auto* syms = at<Elf32_Sym>(data, sh[i].sh_offset, sh[i].sh_size / sizeof(Elf32_Sym));
    const Elf32_Shdr& strtab = sh[sh[i].sh_link];
    if (syms == nullptr || at<char>(data, strtab.sh_offset, strtab.sh_size) == nullptr) continue;
    for (uint32_t k = 0; k < sh[i].sh_size / sizeof(Elf32_Sym); k++) {
      int type = ELF32_ST_TYPE(syms[k].st_info);
      if ((type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) || syms[k].st_shndx == SHN_UNDEF ||
          syms[k].st_name >= strtab.sh_size)
        continue;
      const char* name = data.data() + strtab.sh_offset + syms[k].st_name;
      // Bounded by the string table's end, in case the last name has no terminator.
      size_t len = strnlen(name, strtab.sh_size - syms[k].st_name);
      if (len > 0) symbols_.push_back({syms[k].st_value, syms[k].st_size, std::string(name, len)});
    }
  }
  // symbolize's binary search depends on this order.
  std::sort(symbols_.begin(), symbols_.end(),
            [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
  return "";
}

// A linear search, as the list is ordered by address; of several symbols with one name, the lowest
// address wins.
uint32_t Program::symbol(std::string_view name) const {
  for (const Symbol& s : symbols_)
    if (s.name == name) return s.address;
  return 0;
}

std::string Program::symbolize(uint32_t address) const {
  auto after = std::upper_bound(symbols_.begin(), symbols_.end(), address,
                                [](uint32_t a, const Symbol& s) { return a < s.address; });
  if (after == symbols_.begin()) return "";
  // The nearest symbol at or below the address: with symbols at 0x08048100 and 0x08048200,
  // 0x0804811c is the first one's "+0x1c". Symbol sizes are not consulted.
  const Symbol& s = *(after - 1);
  bool in_image = std::any_of(mappings_.begin(), mappings_.end(), [address](const Mapping& m) {
    // Unsigned, so an address below m.start wraps to a large value and one comparison covers both
    // ends. Without this check a stack address above the program would be named after its last
    // symbol.
    return address - m.start < m.size;
  });
  if (!in_image) return "";
  char off[16];
  snprintf(off, sizeof off, "+0x%x", address - s.address);
  return s.name + (address == s.address ? "" : off);
}

}  // namespace btrun
