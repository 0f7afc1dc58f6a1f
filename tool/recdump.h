// The record dump tool: lists the TAD segments of a file's main record,
// one console line per segment.
#ifndef TOOL_RECDUMP_H
#define TOOL_RECDUMP_H

#include <stdint.h>

// One entry of the segment-name table: a segment code (the low byte of a
// header word) and its name.
struct SegmentName {
  const char* name;
  int32_t code;
};
static_assert(sizeof(SegmentName) == 8, "two 32-bit words, as the program's tables lay them out");

// 27 named segment codes, then the fallback "unknown" with code -1.
constexpr int kNamedSegments = 27;
constexpr int kSegmentNameEntries = kNamedSegments + 1;

extern "C" {

extern const SegmentName NameTbl[kSegmentNameEntries];

// The name of a segment code; "unknown" for a code no entry carries.
[[nodiscard]] const char* find_segname(int32_t code);

// Prints one line per segment of the `count` 16-bit words at `words`.
void dump(const uint16_t* words, int32_t count);

}

#endif
