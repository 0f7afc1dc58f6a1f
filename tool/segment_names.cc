// The names of the TAD segment codes.
#include "recdump.h"

namespace {

constexpr int32_t kNoCode = -1;  // the fallback entry's code, which no lookup compares

}  // namespace

extern "C" constexpr SegmentName NameTbl[kSegmentNameEntries] = {
    {"TS_INFO", 0xE0},   {"TS_TEXT", 0xE1},   {"TS_TEXTEND", 0xE2}, {"TS_FIG", 0xE3},
    {"TS_FIGEND", 0xE4}, {"TS_IMAGE", 0xE5},  {"TS_VOBJ", 0xE6},    {"TS_DFUSEN", 0xE7},
    {"TS_FFUSEN", 0xE8}, {"TS_SFUSEN", 0xE9}, {"TS_TPAGE", 0xA0},   {"TS_TRULER", 0xA1},
    {"TS_TFONT", 0xA2},  {"TS_TCHAR", 0xA3},  {"TS_TATTR", 0xA4},   {"TS_TSTYLE", 0xA5},
    {"TS_TVAR", 0xAD},   {"TS_TMEMO", 0xAE},  {"TS_TAPPL", 0xAF},   {"TS_FPRIM", 0xB0},
    {"TS_FDEF", 0xB1},   {"TS_FGRP", 0xB2},   {"TS_FMAC", 0xB3},    {"TS_FATTR", 0xB4},
    {"TS_FPAGE", 0xB5},  {"TS_FMEMO", 0xBE},  {"TS_FAPPL", 0xBF},   {"unknown", kNoCode},
};

namespace {

// Every named code is a byte that no other entry carries, so the lookup's
// first match is the only one.
constexpr bool namedCodesAreDistinctBytes() {
  for (int i = 0; i < kNamedSegments; i++) {
    if (NameTbl[i].code < 0 || NameTbl[i].code > 0xFF) return false;
    for (int j = 0; j < i; j++)
      if (NameTbl[i].code == NameTbl[j].code) return false;
  }
  return true;
}
static_assert(namedCodesAreDistinctBytes());
static_assert(NameTbl[kNamedSegments].code == kNoCode);

}  // namespace

extern "C" const char* find_segname(int32_t code) {
  for (int i = 0; i < kNamedSegments; i++)
    if (NameTbl[i].code == code) return NameTbl[i].name;
  return NameTbl[kNamedSegments].name;
}
