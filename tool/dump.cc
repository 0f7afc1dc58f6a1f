// The segment walk over a record image of 16-bit little-endian words.
#include <stdio.h>

#include "recdump.h"

namespace {

constexpr uint16_t kFirstHeaderWord = 0xFF00;  // header words are 0xFF00 to 0xFFFF
constexpr uint16_t kLongLengthEscape = 0xFFFF;  // in place of a short length: 32 bits follow
constexpr uint32_t kShortHeaderWords = 2;      // header word, length
constexpr uint32_t kLongHeaderWords = 4;       // header word, escape, length low, length high
constexpr uint16_t kSegmentCodeMask = 0xFF;

}  // namespace

// The index runs unsigned: a data start is at most `count`, and a length
// halved is below 2^31, so their sum never wraps.  A segment whose data
// reach the end of the record or beyond thus ends the walk after its
// line, and a long length with its top bit set, which no record can hold,
// moves the walk forward past the end like any other such length.
extern "C" void dump(const uint16_t* words, int32_t count) {
  if (count <= 0) return;
  const uint32_t end = uint32_t(count);
  uint32_t i = 0;
  while (i < end) {
    const uint32_t h = i;
    const uint16_t w = words[h];
    if (w < kFirstHeaderWord) {
      i = h + 1;
      continue;
    }
    // A header whose length words would lie past the record ends the
    // walk without a line: there is no length to show, and no word past
    // the record is read.
    if (end - h < kShortHeaderWords) return;
    uint32_t length;
    uint32_t data;
    if (words[h + 1] == kLongLengthEscape) {
      if (end - h < kLongHeaderWords) return;
      length = words[h + 2] | uint32_t(words[h + 3]) << 16;
      data = h + kLongHeaderWords;
    } else {
      length = words[h + 1];
      data = h + kShortHeaderWords;
    }
    printf("%08x: %04x %08x <%s>\n", 2 * h, unsigned(w), length, find_segname(w & kSegmentCodeMask));
    i = data + length / 2;
  }
}
