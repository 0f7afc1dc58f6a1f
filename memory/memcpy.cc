// memcpy: copies whole words while both ends are word-aligned, then bytes.
// The build keeps the compiler from turning these loops into a memcpy call.
#include <stdint.h>
#include <string.h>

namespace {
typedef uint32_t __attribute__((__may_alias__)) Word;
}

extern "C" void* memcpy(void* dst, const void* src, size_t n) {
  auto* to = static_cast<unsigned char*>(dst);
  auto* from = static_cast<const unsigned char*>(src);
  if (((reinterpret_cast<uintptr_t>(to) | reinterpret_cast<uintptr_t>(from)) & (sizeof(Word) - 1)) == 0) {
    for (; n >= sizeof(Word); n -= sizeof(Word), to += sizeof(Word), from += sizeof(Word))
      *reinterpret_cast<Word*>(to) = *reinterpret_cast<const Word*>(from);
  }
  for (; n != 0; --n) *to++ = *from++;
  return dst;
}
