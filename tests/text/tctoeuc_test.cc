// TRON code to EUC: ASCII and the folded full-width forms give one byte,
// the other JIS X 0208 codes two, codes with bit 7 set in either byte
// none; a null buffer measures the same counts.
#include <map>

#include "text_program.h"

namespace btrun {
namespace {

class TcToEuc : public TextProgram {
 protected:
  // The result of tctoeuc with a buffer and the bytes it counted; the
  // bytes after them must be left as they were.
  std::pair<int32_t, std::string> convert(uint32_t tc) {
    memset(host.at<char>(buf), kUnwritten, kRoom);
    int32_t n = call("tctoeuc", {buf, tc});
    size_t counted = n > 0 ? size_t(n) : 0;
    EXPECT_EQ(read(buf + counted, kRoom - counted), std::string(kRoom - counted, kUnwritten)) << std::hex << tc;
    return {n, read(buf, counted)};
  }
  static constexpr uint32_t kRoom = 4;
  uint32_t buf = buffer(kRoom);
};

TEST_F(TcToEuc, ListedCharactersGiveTheirBytes) {
  struct Row {
    uint32_t tc;
    int32_t result;
    std::string bytes;
  } rows[] = {
      {0x0000, 0, ""},
      {0x000A, 1, "\x0A"},
      {0x0041, 1, "A"},
      {0x007F, 1, "\x7F"},
      {0x0080, -1, ""},
      {0x00FF, -1, ""},
      {0x2180, -1, ""},
      {0x8000, -1, ""},
      {0xFE21, -1, ""},
      {0x2121, 1, " "},  // the TRON-code space
      {0x2341, 1, "A"},
      {0x237A, 1, "z"},
      {0x2330, 1, "0"},
      {0x2149, 1, "\""},
      {0x216F, 1, "\\"},  // the yen sign folds to the reverse solidus
      {0x2131, 1, "~"},
      {0x2122, 2, "\xA1\xA2"},  // in the folded rows but no ASCII form
      {0x2140, 2, "\xA1\xC0"},  // the full-width reverse solidus stays two bytes
      {0x2422, 2, "\xA4\xA2"},
      {0x7E7E, 2, "\xFE\xFE"},
      {0x0100, 2, "\x81\x80"},
      {0x12341, 1, "A"},  // only the low 16 bits are read
  };
  for (const Row& row : rows) {
    auto [n, stored] = convert(row.tc);
    EXPECT_EQ(n, row.result) << std::hex << row.tc;
    EXPECT_EQ(stored, row.bytes) << std::hex << row.tc;
    EXPECT_EQ(call("tctoeuc", {0, row.tc}), row.result) << "measuring " << std::hex << row.tc;
  }
}

// _asctotc: the control codes and DEL stand for themselves, digits and
// letters for 0x2300 plus their code, the space and punctuation for
// their row-1 characters; tctoeuc folds each form back to its code.
TEST_F(TcToEuc, AsciiTableHoldsTheFullWidthFormsThatFoldBack) {
  const std::map<char, uint16_t> row1 = {
      {' ', 0x2121}, {'!', 0x212A}, {'"', 0x2149}, {'#', 0x2174}, {'$', 0x2170}, {'%', 0x2173}, {'&', 0x2175},
      {'\'', 0x2147}, {'(', 0x214A}, {')', 0x214B}, {'*', 0x2176}, {'+', 0x215C}, {',', 0x2124}, {'-', 0x215D},
      {'.', 0x2125}, {'/', 0x213F}, {':', 0x2127}, {';', 0x2128}, {'<', 0x2163}, {'=', 0x2161}, {'>', 0x2164},
      {'?', 0x2129}, {'@', 0x2177}, {'[', 0x214E}, {'\\', 0x216F}, {']', 0x214F}, {'^', 0x2130}, {'_', 0x2132},
      {'`', 0x212E}, {'{', 0x2150}, {'|', 0x2143}, {'}', 0x2151}, {'~', 0x2131},
  };
  const uint16_t* table = host.at<uint16_t>(host.symbol("_asctotc"));
  for (int code = 0; code < 128; code++) {
    bool control = code < 0x20 || code == 0x7F;
    uint16_t form = control ? code : isalnum(code) ? 0x2300 + code : row1.at(char(code));
    EXPECT_EQ(table[code], form) << std::hex << code;
    if (!control) EXPECT_EQ(convert(table[code]), std::make_pair(1, std::string(1, char(code)))) << std::hex << code;
  }
}

TEST_F(TcToEuc, EveryCodeMeasuresWhatItStores) {
  int totals[4] = {};  // results -1, 0, 1, 2
  for (uint32_t tc = 0; tc <= 0xFFFF; tc++) {
    int32_t n = convert(tc).first;
    ASSERT_TRUE(n >= -1 && n <= 2) << std::hex << tc;
    ASSERT_EQ(call("tctoeuc", {0, tc}), n) << std::hex << tc;
    totals[n + 1]++;
  }
  EXPECT_EQ(totals[0], 49152);
  EXPECT_EQ(totals[1], 1);
  EXPECT_EQ(totals[2], 222);
  EXPECT_EQ(totals[3], 16161);
}

}  // namespace
}  // namespace btrun
