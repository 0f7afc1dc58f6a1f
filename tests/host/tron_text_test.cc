// The host's text conversions: command-line words to TRON code, TRON-code
// file names and trace strings to UTF-8, and the console's EUC streams.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "euc_stream.h"
#include "tron_text.h"

namespace btrun {
namespace {

using namespace std::string_literals;

constexpr std::string_view kFffd = "\xEF\xBF\xBD";
constexpr std::string_view kGeta = "\xA2\xAE";

std::string hex(std::u16string_view tc) {
  std::string text;
  for (char16_t c : tc) text += testing::PrintToString(unsigned(c)) + " ";
  return text;
}

TEST(HostWordToTc, ConvertsEachCharacter) {
  struct Case {
    std::string word;
    std::u16string tc;
  } const cases[] = {
      {"a", u"\x2361"},
      {"/", u"\x213F"},
      {".", u"\x2125"},
      {"Z9~", u"\x235A\x2339\x2131"},
      {"\\", u"\x216F"},         // the backslash goes to the yen sign's code
      {"\uFFE5", u"\x216F"},     // as does the full-width yen sign itself
      {"\uFF3C", u"\x2140"},     // the full-width backslash keeps its own
      {"\uFF21", u"\x2341"},     // a full-width letter: the same code as 'A'
      {"\u2212", u"\x215D"},     // the minus sign: the same code as '-'
      {"\u3042", u"\x2422"},     // hiragana a
      {"\u6F22\u5B57", u"\x3441\x3B7A"},
      {"d/\u30D5\u30A1.t", u"\x2364\x213F\x2555\x2521\x2125\x2374"},
  };
  for (const Case& c : cases) {
    std::string why;
    std::optional<std::u16string> tc = host_word_to_tc(c.word, &why);
    ASSERT_TRUE(tc) << c.word << ": " << why;
    EXPECT_EQ(*tc, c.tc) << c.word << " gave " << hex(*tc);
  }
}

TEST(HostWordToTc, RefusesWhatCannotBeOneWord) {
  struct Case {
    std::string word;
    std::string why;
  } const cases[] = {
      {"", "an empty argument cannot be carried"},
      {"a b", "a space cannot be part of a word"},
      {"a\u3000b", "an ideographic space cannot be part of a word"},
      {"a\tb", "control character U+0009"},
      {"\x7F", "control character U+007F"},
      {"\u0085", "control character U+0085"},
      {"\u00E9", "U+00E9 '\u00E9' has no JIS X 0208 form"},
      {"\uFF5E", "U+FF5E '\uFF5E' has no JIS X 0208 form"},  // only in JIS X 0212
      {"\uFF71", "U+FF71 '\uFF71' has no JIS X 0208 form"},  // half-width katakana
      {"\u00A5", "U+00A5 '\u00A5' has no JIS X 0208 form"},  // EUC-JP's one-byte 0x5C
      {"\U0001F600", "U+1F600 '\U0001F600' has no JIS X 0208 form"},
      {"ab\xFF", "invalid UTF-8 at byte 2 (0xFF)"},
      {"\x80", "invalid UTF-8 at byte 0 (0x80)"},
      {"\xC0\xAF", "invalid UTF-8 at byte 0 (0xC0)"},          // overlong '/'
      {"a\xED\xA0\x80", "invalid UTF-8 at byte 1 (0xED)"},     // a surrogate
      {"\xF4\x90\x80\x80", "invalid UTF-8 at byte 0 (0xF4)"},  // past U+10FFFF
      {"\u3042\xE3\x81", "invalid UTF-8 at byte 3 (0xE3)"},    // cut short
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(host_word_to_tc(c.word, &why), std::nullopt) << c.word;
    EXPECT_EQ(why, c.why) << c.word;
  }
  EXPECT_EQ(host_word_to_tc("a b", nullptr), std::nullopt);
}

TEST(TcToHost, ConvertsFileNames) {
  struct Case {
    std::u16string tc;
    std::optional<std::string> host;
  } const cases[] = {
      {u"A", "A"},
      {u"\x000A", "\n"},
      {u"\x2121", " "},
      {u"\x216F", "\\"},
      {u"\x2140", "\uFF3C"},
      {u"\x2131", "~"},
      {u"\x2149", "\""},
      {u"\x2341\x2362", "Ab"},
      {u"\x2125\x213F\x2422", "./\u3042"},
      {u"\x3441\x3B7A", "\u6F22\u5B57"},
      {u"", ""},
      {u"\x0000"s, std::nullopt},
      {u"\x0080", std::nullopt},
      {u"\x00FF", std::nullopt},
      {u"\x0100", std::nullopt},
      {u"\x2180", std::nullopt},
      {u"\x217F", std::nullopt},
      {u"\x8000", std::nullopt},
      {u"\xA4A2", std::nullopt},  // the EUC bytes, not the JIS code
      {u"\x2921", std::nullopt},  // a row JIS X 0208 leaves empty
      {u"\x7427", std::nullopt},  // past the last kanji
      {u"\x7F21", std::nullopt},
      {u"ab\x2180", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tc_to_host(c.tc), c.host) << hex(c.tc);
}

TEST(TcForDisplay, EscapesForAQuotedTrace) {
  struct Case {
    std::u16string tc;
    std::string shown;
  } const cases[] = {
      {u"abc", "abc"},
      {u"\"\\", "\\\"\\\\"},
      {u"\x2149\x216F", "\\\"\\\\"},  // the same after folding
      {u"a\nb\tc\r", "a\\nb\\tc\\r"},
      {u"\x0001\x007F", "\\x{0001}\\x{007F}"},
      {u"\x0000"s, "\\x{0000}"},
      {u"\x2180\xFE21", "\\x{2180}\\x{FE21}"},
      {u"\x3441\xFFFF\x2422", "\u6F22\\x{FFFF}\u3042"},
  };
  for (const Case& c : cases) EXPECT_EQ(tc_for_display(c.tc), c.shown) << hex(c.tc);
}

TEST(TronText, PrintableAsciiRoundTrips) {
  for (char c = 0x21; c < 0x7F; ++c) {
    const std::string word(1, c);
    std::optional<std::u16string> tc = host_word_to_tc(word, nullptr);
    ASSERT_TRUE(tc) << word;
    ASSERT_EQ(tc->size(), 1u);
    EXPECT_GE((*tc)[0], 0x2121) << word;  // a full-width form, not ASCII
    EXPECT_LE((*tc)[0], 0x237A) << word;
    EXPECT_EQ(tc_to_host(*tc), word);
  }
}

TEST(TronText, JisRowsRoundTrip) {
  struct Range {
    char16_t first, last;
  } const ranges[] = {
      {0x2122, 0x217E},  // symbols, including the folded forms
      {0x2421, 0x2473},  // hiragana
      {0x2521, 0x2576},  // katakana
      {0x3021, 0x307E},  // the first kanji row
      {0x4F21, 0x4F53},  // the end of level 1
      {0x5021, 0x507E},  // the start of level 2
      {0x7421, 0x7426},  // the last kanji
  };
  for (const Range& range : ranges) {
    for (char16_t code = range.first; code <= range.last; ++code) {
      const std::u16string tc(1, code);
      std::optional<std::string> host = tc_to_host(tc);
      ASSERT_TRUE(host) << hex(tc);
      std::string why;
      EXPECT_EQ(host_word_to_tc(*host, &why), tc) << hex(tc) << why;
    }
  }
}

// Feeds `input` split in two at every position, and one byte at a time,
// through one converter, which each finish must leave ready for the next.
template <class Converter>
void expect_every_split(std::string_view input, std::string_view expected) {
  Converter converter;
  for (size_t split = 0; split <= input.size(); ++split) {
    std::string out;
    converter.convert(input.substr(0, split), out);
    converter.convert(input.substr(split), out);
    converter.finish(out);
    EXPECT_EQ(out, expected) << testing::PrintToString(std::string(input)) << " split at " << split;
  }
  std::string out;
  for (char c : input) converter.convert(std::string_view(&c, 1), out);
  converter.finish(out);
  EXPECT_EQ(out, expected) << testing::PrintToString(std::string(input)) << " byte by byte";
}

struct StreamCase {
  std::string input;
  std::string expected;
};

TEST(EucStream, MixedTextBothWays) {
  const StreamCase texts[] = {
      {"Hi, \xA4\xA2\xB4\xC1!\n", "Hi, \u3042\u6F22!\n"},
      {"\x8E\xB1\x8F\xB0\xA1\t\0z"s, "\uFF71\u4E02\t\0z"s},  // katakana, JIS X 0212, NUL
      {"\xA1\xEF\xA1\xC0\\", "\uFFE5\uFF3C\\"},
      {std::string(300, 'x') + "\xA4\xA2", std::string(300, 'x') + "\u3042"},
  };
  for (const StreamCase& text : texts) {
    expect_every_split<EucToUtf8>(text.input, text.expected);
    expect_every_split<Utf8ToEuc>(text.expected, text.input);
  }
}

TEST(EucStream, BadEucBecomesReplacementCharacters) {
  const std::string fffd(kFffd);
  const StreamCase cases[] = {
      {"\xA4", fffd},                          // cut short at the end
      {"\xA4" "A", fffd + "A"},                // lead byte, then ASCII
      {"\xA4\xA4\xA2", "\u3044" + fffd},       // a pair, then a lone lead
      {"\x80", fffd},
      {"\xA0", fffd},
      {"\xFF" "a", fffd + "a"},
      {"\xA4\xFF", fffd + fffd},
      {"\xA9\xA1x", fffd + "x"},               // an empty code: one for the pair
      {"\x8E\xE0", fffd + fffd},               // not katakana; 0xE0 starts afresh
      {"\x8E" "A", fffd + "A"},
      {"\x8F\xB0" "A", fffd + "A"},
      {"\x8F\xA1\xA1", fffd},                  // an empty JIS X 0212 code
  };
  for (const StreamCase& c : cases) expect_every_split<EucToUtf8>(c.input, c.expected);
}

TEST(EucStream, UnconvertibleInputBecomesGeta) {
  const std::string geta(kGeta);
  const StreamCase cases[] = {
      {"\xFF", geta},
      {"a\x80" "b", "a" + geta + "b"},
      {"\xC0\xAF", geta + geta},
      {"\xE3\x81", geta},                      // cut short at the end
      {"\xE3\x81" "A", geta + "A"},
      {"\xED\xA0\x80", geta + geta + geta},    // a surrogate
      {"\xF0\x9F\x98", geta},
      {"\U0001F600", geta},
      {"\u0085", geta},                        // a C1 control is no EUC
      {"\u00E9", "\x8F\xAB\xB1"},              // JIS X 0212 is EUC-JP
      {"\u00A5", "\\"},
  };
  for (const StreamCase& c : cases) expect_every_split<Utf8ToEuc>(c.input, c.expected);
}

TEST(EucStream, EveryJisPairRoundTripsOrIsReplaced) {
  for (unsigned high = 0xA1; high <= 0xFE; ++high) {
    for (unsigned low = 0xA1; low <= 0xFE; ++low) {
      const std::string euc{char(high), char(low)};
      std::string utf8, back;
      EucToUtf8 to_utf8;
      to_utf8.convert(euc, utf8);
      if (utf8 == kFffd) continue;
      Utf8ToEuc to_euc;
      to_euc.convert(utf8, back);
      EXPECT_EQ(back, euc) << testing::PrintToString(euc);
    }
  }
}

}  // namespace
}  // namespace btrun
