// The host kernel's error codes, in one place.  A code is negative with
// its class in the upper half, in the space where -0x20000 (bad
// parameter, also a message too large for the receive buffer) and
// -0x80000 (no memory) already stand.
#pragma once

#include <cstdint>

namespace btrun {

enum Error : int32_t {
  ER_ADR = -0x10000,    // an address outside the program's memory
  ER_PAR = -0x20000,    // a bad parameter; a message larger than the buffer
  ER_ID = -0x30000,     // no such descriptor, link, port or memory block
  ER_NOEXS = -0x40000,  // no such file, record or message
  ER_ACCES = -0x50000,  // access denied
  ER_OBJ = -0x60000,    // not a regular file
  ER_IO = -0x70000,     // an I/O error
  ER_NOMEM = -0x80000,  // no memory, or the memory limit reached
  ER_LIMIT = -0x90000,  // too large for a 32-bit size
  ER_NOSPT = -0xA0000,  // an unsupported call, item or request
};

struct ErrorInfo {
  Error code;
  const char* name;
  const char* meaning;
};

inline constexpr ErrorInfo kErrors[] = {
    {ER_ADR, "ER_ADR", "bad address"},
    {ER_PAR, "ER_PAR", "bad parameter"},
    {ER_ID, "ER_ID", "no such object"},
    {ER_NOEXS, "ER_NOEXS", "not found"},
    {ER_ACCES, "ER_ACCES", "access denied"},
    {ER_OBJ, "ER_OBJ", "not a regular file"},
    {ER_IO, "ER_IO", "I/O error"},
    {ER_NOMEM, "ER_NOMEM", "no memory"},
    {ER_LIMIT, "ER_LIMIT", "too large"},
    {ER_NOSPT, "ER_NOSPT", "unsupported"},
};

// The entry for a code, or null for one that is not the host's own.
constexpr const ErrorInfo* find_error(int32_t code) {
  for (const ErrorInfo& e : kErrors)
    if (e.code == code) return &e;
  return nullptr;
}

// A host errno as the kernel's code.
Error error_from_errno(int err);

}  // namespace btrun
