// dump over records placed right before an unreadable page, so that a
// read past the record faults: a table of shapes, then random records
// against a plain reference walk.
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <random>

#include "tool_test.h"

namespace {

using namespace tool_test;

using Words = std::vector<uint16_t>;

// Runs dump over `words` (or a `count` of them, when given) and returns
// what it printed.
std::string runDump(btrun::Host& host, const Words& words, std::optional<int32_t> count = {}) {
  uint32_t record = placeGuarded(host, words.data(), words.size() * sizeof(uint16_t));
  // The host's console text grows from call to call; this mark lets the last line return just what
  // this call printed.
  size_t before = host.console_output().size();
  btrun::Outcome out = host.call("dump", {record, uint32_t(count.value_or(int32_t(words.size())))});
  // A fault comes back as text in angle brackets, which matches no expected listing, so the
  // comparison fails and shows the cause.
  if (out.kind != btrun::Outcome::Returned) return "<" + describe(out) + ">";
  return host.console_output().substr(before);
}

// One record and its listing. When count is absent, runDump passes the number of words; the rows
// that set it give a negative count for an empty record.
struct DumpCase {
  const char* name;
  Words words;
  std::string lines;
  std::optional<int32_t> count = {};
};

// Offsets in the expected lines are bytes, twice the word index. In the first row ffe1 stands at
// word 4, byte 8. Its 0x18 bytes are 12 words after the two-word header, so the walk resumes at
// word 18, passes two character words and finds ffa2 at word 20, byte 0x28. In the long form the
// data starts at the fourth word after the header code.
const DumpCase kDumpCases[] = {
    {.name = "record of 25 words, character words between segments",
     .words = {0xFFE0, 0x0004, 0x0000, 0x0122,
               0xFFE1, 0x0018, 0, 0, 0x0280, 0x01E0, 0, 0, 0x0280, 0x01E0, 0xFF88, 0xFF88, 0x0021, 0,
               0x2341, 0x2342,
               0xFFA2, 0x0002, 0x0010,
               0xFFE2, 0x0000},
     .lines = "00000000: ffe0 00000004 <TS_INFO>\n"
              "00000008: ffe1 00000018 <TS_TEXT>\n"
              "00000028: ffa2 00000002 <TS_TFONT>\n"
              "0000002e: ffe2 00000000 <TS_TEXTEND>\n"},
    {.name = "header words inside data are stepped over with it",
     .words = {1, 2, 3, 4, 5, 6, 7, 0x0A,
               0xFFE1, 0x0018, 0xFFE3, 0x0000, 0xFFFF, 0xFFFF, 0xFFE4, 0, 0, 0, 0, 0, 0, 0xFFA2,
               0xFFE2, 0x0000},
     .lines = "00000010: ffe1 00000018 <TS_TEXT>\n"
              "0000002c: ffe2 00000000 <TS_TEXTEND>\n"},
    {.name = "long form, low length word first",
     .words = {0xFFE5, 0xFFFF, 0x0010, 0x0000, 0xFFE1, 1, 2, 3, 4, 5, 6, 0xFFE0,
               0xFFE6, 0xFFFF, 0x0000, 0x0001, 0xFFE2, 0x0000},
     .lines = "00000000: ffe5 00000010 <TS_IMAGE>\n"
              "00000018: ffe6 00010000 <TS_VOBJ>\n"},
    {.name = "0xffff after a header word is the escape, never a short length",
     .words = {0xFFE1, 0xFFFF, 0x0002, 0x0000, 0xFFE3, 0xFFE2, 0x0000},
     .lines = "00000000: ffe1 00000002 <TS_TEXT>\n"
              "0000000a: ffe2 00000000 <TS_TEXTEND>\n"},
    {.name = "codes without a name",
     .words = {0xFF00, 0x0000, 0xFF9F, 0x0000, 0xFFFF, 0x0000, 0xFFC0, 0x0000},
     .lines = "00000000: ff00 00000000 <unknown>\n"
              "00000004: ff9f 00000000 <unknown>\n"
              "00000008: ffff 00000000 <unknown>\n"
              "0000000c: ffc0 00000000 <unknown>\n"},
    {.name = "odd length: the walk goes on at the word holding the last data byte",
     .words = {0xFFA3, 0x0003, 0x4142, 0xFFE2, 0x0000},
     .lines = "00000000: ffa3 00000003 <TS_TCHAR>\n"
              "00000006: ffe2 00000000 <TS_TEXTEND>\n"},
    {.name = "segments of length 0 follow each other",
     .words = {0xFFE3, 0x0000, 0xFFE4, 0xFFFF, 0x0000, 0x0000, 0xFFE2, 0x0000},
     .lines = "00000000: ffe3 00000000 <TS_FIG>\n"
              "00000004: ffe4 00000000 <TS_FIGEND>\n"
              "0000000c: ffe2 00000000 <TS_TEXTEND>\n"},
    {.name = "data reaching the end of the record exactly",
     .words = {0xFFE1, 0x0004, 0xFFE2, 0x0000},
     .lines = "00000000: ffe1 00000004 <TS_TEXT>\n"},
    {.name = "a short length past the end ends the walk after its line",
     .words = {0x2341, 0xFFE1, 0x0100, 0xFFE2, 0x0000},
     .lines = "00000002: ffe1 00000100 <TS_TEXT>\n"},
    {.name = "a long length with its top bit set ends the walk after its line",
     .words = {0xFFE5, 0xFFFF, 0x0000, 0x8000, 0xFFE2, 0x0000, 0xFFE2, 0x0000},
     .lines = "00000000: ffe5 80000000 <TS_IMAGE>\n"},
    {.name = "the largest long length",
     .words = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFE2, 0x0000},
     .lines = "00000000: ffff ffffffff <unknown>\n"},
    {.name = "a header as the last word has no length and no line",
     .words = {0xFFE0, 0x0000, 0xFFE1},
     .lines = "00000000: ffe0 00000000 <TS_INFO>\n"},
    {.name = "a long form cut short after the escape has no line",
     .words = {0x0001, 0xFFE5, 0xFFFF, 0x0010},
     .lines = ""},
    {.name = "a long form cut short after the escape alone",
     .words = {0xFFE5, 0xFFFF},
     .lines = ""},
    {.name = "no word of 0xff00 or more", .words = {0x0000, 0x2341, 0xFEFF, 0x000A, 0x2121}, .lines = ""},
    {.name = "no words", .words = {}, .lines = ""},
    {.name = "a negative count reads nothing", .words = {}, .lines = "", .count = -1},
    {.name = "the lowest count reads nothing", .words = {}, .lines = "", .count = INT32_MIN},
};

TEST(Dump, ListsTheSegmentsOfEachRecord) {
  btrun::Host host(capturing());
  ASSERT_NO_FATAL_FAILURE(load(host, kRecdump));
  for (const DumpCase& c : kDumpCases) EXPECT_EQ(runDump(host, c.words, c.count), c.lines) << c.name;
}

// The walk written as plainly as possible, for comparison.
std::string referenceWalk(const Words& w) {
  std::string lines;
  // i counts words in 64 bits, so even the largest length, 0xFFFFFFFF, moves it past the end
  // instead of wrapping.
  uint64_t i = 0;
  while (i < w.size()) {
    if (w[i] < 0xFF00) {
      i++;
      continue;
    }
    uint64_t length, data;
    if (i + 1 >= w.size()) break;
    if (w[i + 1] == 0xFFFF) {
      // Both length words must be there: in the record 0001 ffe5 ffff 0010, i is 1 and i + 3 is 4,
      // the size, so the walk stops without a line.
      if (i + 3 >= w.size()) break;
      // The ull keeps the product out of int, where 0xFFFF * 0x10000 would overflow.
      length = w[i + 2] + w[i + 3] * 0x10000ull;
      data = i + 4;
    } else {
      length = w[i + 1];
      data = i + 2;
    }
    char line[64];
    snprintf(line, sizeof line, "%08" PRIx64 ": %04x %08" PRIx64 " <%s>\n", 2 * i, w[i], length, "?");
    // The line is added before the length is held against the record, so a segment reaching past
    // the end is still listed; the loop condition then ends the walk.
    lines += line;
    // Halving rounds down: a length of 3 moves one word past the start of the data, to the word
    // holding the third byte.
    i = data + length / 2;
  }
  return lines;
}

// Replaces each line's name with "?": names are find_segname's, tested
// on their own.
std::string withoutNames(const std::string& lines) {
  std::string out;
  for (size_t at = 0; at < lines.size();) {
    size_t open = lines.find('<', at), end = lines.find('\n', at);
    // A line without a name part, or a fault text from runDump, ends the rewrite and is kept after
    // a marker, so the comparison fails with the text in view.
    if (open == std::string::npos || end == std::string::npos || open > end) return out + "<malformed>" + lines.substr(at);
    out += lines.substr(at, open - at + 1) + "?>\n";
    at = end + 1;
  }
  return out;
}

// A record of headers, short and long lengths of every kind (odd, past
// the end, top bit set), data words and loose words, cut at a random
// place so that headers also come last.
Words randomRecord(std::mt19937& rng) {
  auto below = [&](uint32_t n) { return uint32_t(rng() % n); };
  // 0xFFFF is both a header code and the long-form escape, so it gets an extra one-in-eight
  // chance.
  auto header = [&] { return uint16_t(below(8) == 0 ? 0xFFFF : 0xFF00 | below(0x100)); };
  auto length = [&]() -> uint32_t {
    switch (below(5)) {
      case 0: return below(24);                       // a few words, odd or even
      case 1: return below(0x10000);                  // anything a short length holds
      case 2: return 0x80000000u | uint32_t(rng());   // top bit set
      // At most 23 pieces of at most 15 words make 690 bytes, so no record reaches 0x10000.
      case 3: return 0x10000 + below(0x10000);        // past any record here
      default: return 2 * below(8) + 1;               // odd
    }
  };
  Words w;
  const uint32_t pieces = below(24);
  for (uint32_t p = 0; p < pieces; p++) {
    switch (below(4)) {
      case 0: w.push_back(uint16_t(below(0xFF00))); break;  // a loose word
      case 1: w.push_back(uint16_t(rng())); break;          // any word at all
      default: {
        w.push_back(header());
        uint32_t n = length();
        // 0xFFFF can't be a short length because it is the escape, so it and larger values take
        // the long form; about a third of the smaller ones take it too.
        if (n <= 0xFFFE && below(3) != 0) {
          w.push_back(uint16_t(n));
        } else {
          w.insert(w.end(), {0xFFFF, uint16_t(n), uint16_t(n >> 16)});
        }
        // At most 11 data words are written, often fewer than the length claims, so later pieces
        // can land inside the data and dump must step over their headers.
        for (uint32_t d = std::min<uint32_t>(n / 2, below(12)); d > 0; d--) w.push_back(uint16_t(rng()));
      }
    }
  }
  // below gives at most the current size, so this never lengthens the record; the + 1 lets it stay
  // whole and avoids a division by 0 when w is empty.
  w.resize(below(uint32_t(w.size()) + 1));
  return w;
}

TEST(Dump, AgreesWithAPlainWalkOnRandomRecords) {
  // mt19937 gives the same sequence for the same seed, so a failing record turns up again on the
  // next run.
  constexpr uint32_t kSeed = 20261222;
  constexpr int kRecords = 400;
  std::mt19937 rng(kSeed);
  btrun::Host host(capturing());
  ASSERT_NO_FATAL_FAILURE(load(host, kRecdump));
  for (int r = 0; r < kRecords; r++) {
    Words w = randomRecord(rng);
    std::string record;
    for (uint16_t word : w) record += " " + std::to_string(word);
    ASSERT_EQ(withoutNames(runDump(host, w)), referenceWalk(w)) << "record " << r << ":" << record;
  }
}

}  // namespace
