// The formatting engine through sprintf and printf: every conversion,
// flag, width and precision, arguments read in order (two words for a
// 64-bit integer or a double), the count as well as the bytes.
#include <climits>
#include <cmath>

#include "text_program.h"

namespace btrun {
namespace {

using namespace std::string_literals;

// One variadic argument, as the test writes it.
struct Arg {
  // Says which field below holds the value: bits for Word and Wide, and real, text or tc for the
  // others.
  enum Kind { Word, Wide, Real, Bytes, Tc } kind;
  uint64_t bits = 0;
  double real = 0;
  std::string text;
  std::u16string tc;
};
// Keeps the low 32 bits, so I(-1) is 0xFFFFFFFF, which %d prints as -1 and %u as 4294967295.
Arg I(int64_t v) { return {Arg::Word, uint32_t(v)}; }
Arg L(int64_t v) { return {Arg::Wide, uint64_t(v)}; }
Arg D(double v) { return {Arg::Real, 0, v}; }
Arg S(std::string s) { return {Arg::Bytes, 0, 0, std::move(s)}; }
Arg T(std::u16string s) { return {Arg::Tc, 0, 0, "", std::move(s)}; }

struct Row {
  std::string format;
  std::vector<Arg> args;
  std::string expected;
};

class Format : public TextProgram {
 protected:
  // The argument words of a call: the leading words, then each argument's slots.
  std::vector<uint32_t> words(std::vector<uint32_t> leading, const std::vector<Arg>& args) {
    for (const Arg& arg : args) {
      switch (arg.kind) {
        case Arg::Word: leading.push_back(uint32_t(arg.bits)); break;
        case Arg::Wide:
          // Low word first: L(1LL << 40) is pushed as 0, then 0x100.
          leading.push_back(uint32_t(arg.bits));
          leading.push_back(uint32_t(arg.bits >> 32));
          break;
        case Arg::Real:
          for (uint32_t w : double_words(arg.real)) leading.push_back(w);
          break;
        case Arg::Bytes: leading.push_back(bytes(arg.text)); break;
        case Arg::Tc: leading.push_back(tc_string(arg.tc)); break;
      }
    }
    return leading;
  }

  // Runs the rows through sprintf: the count, the bytes, the NUL after
  // them and nothing written beyond it.
  void check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      // A fresh buffer for each row, so bytes left by an earlier row can't pass for this one's
      // output.
      uint32_t buf = buffer(kRoom);
      int32_t n = call("sprintf", words({buf, bytes(row.format)}, row.args));
      // A mismatch must stop here: n is the length and offset of the reads below, and a negative n
      // would become a huge size.
      ASSERT_EQ(n, int32_t(row.expected.size())) << row.format;
      EXPECT_EQ(read(buf, n), row.expected) << row.format;
      EXPECT_EQ(read(buf + n, 2), "\0"s + kUnwritten) << row.format;
    }
  }

  static constexpr uint32_t kRoom = 4096;
};

TEST_F(Format, IntegersWithFlagsWidthsAndModifiers) {
  // Precision leaves integers alone (%.3d of 5 is 5), h does not narrow, and a 0 flag fills with
  // zeros even after '-'. With # and zero fill the prefix comes on top of the width: %#010x of 255
  // is 0x and ten digits. Without zero fill it counts, so %#5o of 9 is two spaces and 011.
  check({
      {"%08x: %04x %08x <%s>\n", {I(0x1234), I(0xABC), I(77), S("TS_TEXT")}, "00001234: 0abc 0000004d <TS_TEXT>\n"},
      {"%d|%5d|%-5d|%05d|%-05d|%+d|% d|%+05d|% 05d",
       std::vector<Arg>(9, I(42)),
       "42|   42|42   |00042|00042|+42| 42|+0042| 0042"},
      {"%d|%5d|%-5d|%05d|%-05d|%+d|% d|%+05d|% 05d",
       std::vector<Arg>(9, I(-42)),
       "-42|  -42|-42  |-0042|-0042|-42|-42|-0042|-0042"},
      {"%+ d|%  d|% +d", {I(7), I(8), I(9)}, "+7| 8|+9"},
      {"%d %i %u %o %x %X", std::vector<Arg>(6, I(-1)), "-1 -1 4294967295 37777777777 ffffffff FFFFFFFF"},
      {"%d %d", {I(INT_MIN), I(INT_MAX)}, "-2147483648 2147483647"},
      {"%Ld|%Lu|%Lo|%LX",
       {L(INT64_MIN), L(-1), L(-1), L(0x123456789ABCDEF0)},
       "-9223372036854775808|18446744073709551615|1777777777777777777777|123456789ABCDEF0"},
      {"%Ld %d %Lx", {L(1LL << 40), I(7), L(0xFFFFFFFFLL)}, "1099511627776 7 ffffffff"},
      {"%#o %#x %#X %#o %#x %#010x %#05o",
       {I(8), I(255), I(255), I(0), I(0), I(255), I(8)},
       "010 0xff 0XFF 0 0 0x00000000ff 000010"},
      {"%.3d %.0d %5.3d", {I(5), I(0), I(5)}, "5 0     5"},
      {"%hd|%ld", {I(70000), I(70000)}, "70000|70000"},
      {"%-+5d|%+-5d|%- 5d|% -5d|", std::vector<Arg>(4, I(3)), "+3   |+3   | 3   | 3   |"},
      {"%#5o|%#-6x|", {I(9), I(9)}, "  011|0x9   |"},
      {"%05s|%05c|%+5u|% u|%+x|", {S("ab"), I(0x41), I(7), I(8), I(255)}, "   ab|    A|    7|8|ff|"},
  });
}

TEST_F(Format, WidthsAndPrecisionsFromTheArguments) {
  // A negative width from an argument means no padding, not left justification: -6 with 42 gives a
  // bare 42. A negative precision sets no limit, so xyz comes out whole. In the last row the 4 is
  // never read.
  check({
      {"%*d|%-*d|%*d|%.*s|%.*s",
       {I(6), I(42), I(6), I(42), I(-6), I(42), I(2), S("abcdef"), I(-1), S("xyz")},
       "    42|42    |42|ab|xyz"},
      {"%0*d|", {I(5), I(42)}, "00042|"},
      {"%-*d|", {I(-4), I(5)}, "5|"},
      {"%*5d", {I(3), I(4)}, "5d"},  // '5' after the '*' is the conversion
  });
}

TEST_F(Format, BytesAndStrings) {
  // %c keeps the low byte, so 0x142 prints 0x42, 'B'. %5.1s cuts before it pads. The s suffix
  // keeps the leading NUL in the expected text, and the split literal stops a hex escape from
  // swallowing the 1.
  check({
      {"%s|%.2s|%10s|%-10s|%.0s|%5.1s|", std::vector<Arg>(6, S("hello")), "hello|he|     hello|hello     ||    h|"},
      {"%c", {I(0x142)}, "B"},
      {"%c%c|", {I(0), I(0x41)}, "\0A|"s},
      {"%\xA4\xA2", {}, "\xA4\xA2"},  // EUC bytes pass through, also right after a '%'
      {"\xA4\xA2%d\xA4\xA2", {I(1)}, "\xA4\xA2" "1\xA4\xA2"},
  });
}

TEST_F(Format, TronCodeCharactersAndStrings) {
  std::u16string mixed = u"\x2422\x0041\x2341";
  std::u16string rejected = u"\x0041\x2422\xFE21\x0042";
  // Width counts bytes but precision counts characters: mixed makes four bytes, so %5S adds one
  // space, while %.1S keeps both bytes of the first character. A rejected code prints nothing but
  // still gets its fill, so %3C of 0x0080 is three spaces.
  check({
      {"%C", {I(0x2341)}, "A"},
      {"%C", {I(0x2422)}, "\xA4\xA2"},
      {"%3C", {I(0x2422)}, " \xA4\xA2"},
      {"%-3C|", {I(0x41)}, "A  |"},
      {"%C", {I(0)}, ""},
      {"[%C][%3C][%-3C]", {I(0xFE21), I(0x0080), I(0x8000)}, "[][   ][   ]"},
      {"%S", {T(mixed)}, "\xA4\xA2" "AA"},
      {"%5S", {T(mixed)}, " \xA4\xA2" "AA"},
      {"%-5S|", {T(mixed)}, "\xA4\xA2" "AA |"},
      {"%.1S|", {T(mixed)}, "\xA4\xA2|"},
      {"%.2S|", {T(mixed)}, "\xA4\xA2" "A|"},
      {"%S|", {T(rejected)}, "A\xA4\xA2|"},  // the rejected TC ends the string
      {"%5S|", {T(rejected)}, "  A\xA4\xA2|"},
      {"%5.3S|%5.0S|", {T(u"ABCD"), T(u"ABCD")}, "  ABC|     |"},
      {"%.*S|", {I(-3), T(u"ABCD")}, "ABCD|"},  // a negative precision is none
      {"usage: %S [filename]\n", {T(u"\x2372\x2364\x2375\x236D\x2370")}, "usage: rdump [filename]\n"},
  });
}

TEST_F(Format, DoublesTakeTwoWordsAndOnlyWidthAndLeftJustify) {
  // The last %d of the first row prints 3 only if the double used up exactly two words. %012f pads
  // with spaces, + adds no sign, and a negative precision falls back to six places.
  check({
      {"%d %f %d", {I(1), D(2.5), I(3)}, "1 2.500000 3"},
      {"%012f|", {D(1.5)}, "    1.500000|"},
      {"%-+10.2e|", {D(1.5)}, "1.50e+00  |"},
      {"%# 8.3f|%-8g|", {D(3.14159), D(100)}, "   3.142|100     |"},
      {"%E|%G|%.*f", {D(1234.5), D(0.00001), I(-1), D(0.5)}, "1.234500E+03|1.000000E-05|0.500000"},
      {"%Lf", {D(2)}, "2.000000"},
      {"%5f|%-6E|%4g|", {D(INFINITY), D(-INFINITY), D(NAN)}, "  inf|-INF  | nan|"},
  });
}

TEST_F(Format, UnlistedConversionsAndUnfinishedSpecifications) {
  // An unlisted conversion prints its own character, without width or precision, and reads no
  // argument: %hd still gets 1 and %ld gets 2. In %lld the second l is such a character, so ld
  // comes out.
  check({
      {"%%|%5%|%k|%5.3k|%p|%F|%lld|%hd|%ld|%y|%z", {I(1), I(2), I(3)}, "%|%|k|k|p|F|ld|1|2|y|z"},
      {"%0-5d|", {I(3)}, "-5d|"},
      {"abc%", {}, "abc"},
      {"abc%-", {}, "abc"},
      {"abc%5", {}, "abc"},
      {"abc%.", {}, "abc"},
      {"abc%l", {}, "abc"},
      {"abc%0", {}, "abc"},
      {"%", {}, ""},
      {"", {}, ""},
  });
}

// A zero fill or a precision too long for the 1024-byte work area is cut
// to what fits; the width is still honoured with spaces.
TEST_F(Format, FieldsTooLongForTheWorkAreaAreCut) {
  // Digits with their zero fill stop at 1022 characters: %02000d has 1021 zeros and the 5, and 978
  // spaces make up the 2000. Decimal places stop at 713, so the negative row is exactly 1024: a
  // sign, 309 digits, the point and 713 places.
  check({
      {"%02000d", {I(5)}, std::string(978, ' ') + std::string(1021, '0') + "5"},
      {"%#01100x", {I(255)}, std::string(76, ' ') + "0x" + std::string(1020, '0') + "ff"},
      {"%.1000f", {D(1)}, "1." + std::string(713, '0')},
      {"%.1000e", {D(1)}, "1." + std::string(713, '0') + "e+00"},
      {"%.1000f", {D(-1.7976931348623157e308)}, "-179769313486232" + std::string(294, '0') + "." + std::string(713, '0')},
  });
}

TEST_F(Format, CountStoresTheBytesSoFar) {
  uint32_t first = host.alloc(4), second = host.alloc(4), buf = buffer(16);
  // The first cell gets 2, after "ab", and the second 5, after " cd". %5Ln prints nothing, so its
  // width adds no spaces.
  EXPECT_EQ(call("sprintf", {buf, bytes("ab%n cd%5Ln"), first, second}), 5);
  EXPECT_EQ(read(buf, 6), "ab cd\0"s);
  EXPECT_EQ(*host.at<int32_t>(first), 2);
  EXPECT_EQ(*host.at<int32_t>(second), 5);
}

class Printf : public Format {
 protected:
  int32_t print(const std::string& format, const std::vector<Arg>& args) {
    return call("printf", words({bytes(format)}, args));
  }
};

TEST_F(Printf, WritesTheTextToTheConsoleAndReturnsItsLength) {
  EXPECT_EQ(print("%s|%d\n", {S("x"), I(5)}), 4);
  // The longest text that still arrives whole; the next test goes beyond it.
  std::string full(1023, 'a');
  EXPECT_EQ(print("%s", {S(full)}), 1023);
  EXPECT_EQ(host.console_output(), "x|5\n" + full);
}

TEST_F(Printf, ATextBeyondTheBufferIsCutButCountedWhole) {
  std::string text(1500, 'b');
  // Marks the last byte that is kept, the 1023rd, so a cut one byte off shows in the comparison.
  text[1022] = 'c';
  EXPECT_EQ(print("%s%n", {S(text), I(host.alloc(4))}), 1500);
  EXPECT_EQ(host.console_output(), text.substr(0, 1023));
  // Each number is a digit, the point and 713 zeros, 715 bytes, so the count with the bar is 1431.
  EXPECT_EQ(print("%.1000f|%.1000f", {D(1), D(2)}), 2 * 715 + 1);
  EXPECT_EQ(host.console_output().size(), 2 * 1023u);
}

TEST_F(Printf, ConsoleFailureGivesMinusOne) {
  EXPECT_EQ(print("a%cb", {I(0)}), 3);  // the console sees only the bytes before the 0
  EXPECT_EQ(host.console_output(), "a");
  EXPECT_EQ(print("", {}), -1);  // the driver wrote nothing
  ASSERT_FALSE(host.calls().empty());
  EXPECT_EQ(host.calls().back().args[2], 0u);
  // The console now fails with -5, and printf must give -1 rather than pass that code on.
  host.script("console_out", [](Call&) -> std::optional<int32_t> { return -5; });
  EXPECT_EQ(print("text", {}), -1);
}

}  // namespace
}  // namespace btrun
