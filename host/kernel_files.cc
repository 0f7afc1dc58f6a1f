// Files.  A regular host file is a BTRON file with one record, its main
// TAD record, holding the file's bytes.  A link record names a resolved
// host path by its index in the kernel's table; directories, devices and
// FIFOs are refused at open, so no call ever blocks on one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "errors.h"
#include "kernel.h"
#include "tron_text.h"

namespace btrun {
namespace {

constexpr uint32_t kLinkMagic = 0x4B4E494C;  // "LINK"
constexpr uint32_t kLinkBytes = 52;
constexpr uint32_t kMaxNameChars = 4096;
constexpr uint32_t kMainRecordTypeMask = 1u << 1;  // the main TAD record is of type 1

struct LinkRecord {
  uint32_t magic;
  uint32_t index;
  uint32_t unused[11];
};
static_assert(sizeof(LinkRecord) == kLinkBytes);

// A word the caller may leave out with a null address: false only when
// the address is given and is not the program's.
bool optional_word(const GuestMemory& memory, uint32_t address, int32_t*& word) {
  word = address == 0 ? nullptr : memory.object<int32_t>(GuestAddr{address}, Access::Write);
  return address == 0 || word != nullptr;
}

}  // namespace

Error error_from_errno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return ER_NOEXS;
    case EACCES:
    case EPERM:
      return ER_ACCES;
    case EFAULT:
      return ER_ADR;
    case ENOMEM:
      return ER_NOMEM;
    case EOVERFLOW:
    case EFBIG:
      return ER_LIMIT;
    case ENAMETOOLONG:
    case EINVAL:
      return ER_PAR;
    default:
      return ER_IO;
  }
}

// b_get_lnk(name, link, mode): resolves a TRON-code file name, relative
// to the working directory like a shell path, to a host file that exists.
int32_t Kernel::b_get_lnk(const uint32_t* args) {
  auto* link = memory.object<LinkRecord>(GuestAddr{args[1]}, Access::Write);
  std::optional<std::u16string> name = memory.tc_string(GuestAddr{args[0]}, kMaxNameChars);
  if (link == nullptr || !name) return ER_ADR;
  std::optional<std::string> path = tc_to_host(*name);
  if (!path || path->empty()) return ER_PAR;
  struct stat st;
  if (stat(path->c_str(), &st) != 0) return error_from_errno(errno);
  links_.push_back(*path);
  *link = LinkRecord{kLinkMagic, uint32_t(links_.size() - 1), {}};
  return 0;
}

// b_opn_fil(link, mode, 0): opens a regular file for reading.
int32_t Kernel::b_opn_fil(const uint32_t* args) {
  const auto* link = memory.object<LinkRecord>(GuestAddr{args[0]}, Access::Read);
  if (link == nullptr) return ER_ADR;
  if (link->magic != kLinkMagic || link->index >= links_.size()) return ER_ID;
  const std::string& path = links_[link->index];
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return error_from_errno(errno);
  if (!S_ISREG(st.st_mode)) return ER_OBJ;
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return error_from_errno(errno);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
    Error e = S_ISREG(st.st_mode) ? ER_LIMIT : ER_OBJ;
    close(fd);
    return e;
  }
  int32_t descriptor = next_descriptor_++;
  files_[descriptor] = OpenFile{fd, uint32_t(st.st_size), false};
  return descriptor;
}

// b_fnd_rec(fd, mode, type mask, subtype, 0): the file's one record is
// its main TAD record; a search whose type mask takes that type finds it
// and makes it current.  The result is its record number, 0.
int32_t Kernel::b_fnd_rec(const uint32_t* args) {
  auto file = files_.find(int32_t(args[0]));
  if (file == files_.end()) return ER_ID;
  if ((args[2] & kMainRecordTypeMask) == 0) return ER_NOEXS;
  file->second.record_found = true;
  return 0;
}

// b_rea_rec(fd, offset, buffer, size, size word, subtype word): stores
// the record's size and subtype where asked and reads up to `size` bytes
// from the offset into the buffer.
int32_t Kernel::b_rea_rec(const uint32_t* args) {
  auto file = files_.find(int32_t(args[0]));
  if (file == files_.end()) return ER_ID;
  const OpenFile& f = file->second;
  if (!f.record_found) return ER_NOEXS;
  int32_t offset = int32_t(args[1]);
  int32_t size = int32_t(args[3]);
  if (offset < 0 || uint32_t(offset) > f.size || size < 0) return ER_PAR;
  uint32_t count = std::min(uint32_t(size), f.size - uint32_t(offset));
  uint8_t* buffer = memory.bytes(GuestAddr{args[2]}, count, Access::Write);
  int32_t* size_word = nullptr;
  int32_t* subtype_word = nullptr;
  if ((count > 0 && buffer == nullptr) || !optional_word(memory, args[4], size_word) || !optional_word(memory, args[5], subtype_word))
    return ER_ADR;
  for (uint32_t done = 0; done < count;) {
    ssize_t n = pread(f.fd, buffer + done, count - done, off_t(offset) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error_from_errno(errno);
    if (n == 0) return ER_IO;  // the file shrank under the program
    done += uint32_t(n);
  }
  if (size_word != nullptr) *size_word = int32_t(f.size);
  if (subtype_word != nullptr) *subtype_word = 0;
  return 0;
}

int32_t Kernel::b_cls_fil(const uint32_t* args) {
  auto file = files_.find(int32_t(args[0]));
  if (file == files_.end()) return ER_ID;
  close(file->second.fd);
  files_.erase(file);
  return 0;
}

}  // namespace btrun
