// memset: fills bytes up to a word boundary, then whole words, then bytes.
// The build keeps the compiler from turning these loops into a memset call.
#include <stdint.h>
#include <string.h>

namespace {
typedef uint32_t __attribute__((__may_alias__)) Word;
}

extern "C" void* memset(void* dst, int value, size_t n) {
  auto* to = static_cast<unsigned char*>(dst);
  auto byte = static_cast<unsigned char>(value);
  for (; n != 0 && (reinterpret_cast<uintptr_t>(to) & (sizeof(Word) - 1)) != 0; --n) *to++ = byte;
  Word pattern = byte * Word(0x01010101);
  for (; n >= sizeof(Word); n -= sizeof(Word), to += sizeof(Word)) *reinterpret_cast<Word*>(to) = pattern;
  for (; n != 0; --n) *to++ = byte;
  return dst;
}
