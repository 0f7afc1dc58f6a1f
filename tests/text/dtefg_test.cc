// Doubles as text: the exponent, fixed and general layouts of _dtefg
// over the 15 digits of _dtoa, and frexp, _pow10 and dblstr beside them.
#include <cmath>
#include <limits>

#include "text_program.h"

namespace btrun {
namespace {

// Calls the program's number formatting with doubles split into 32-bit words and compares the text
// or value that comes back. Most tests are tables of Row fed through format, which runs _dtefg
// into a fresh buffer and uses the returned end address to find the text's length. The frexp and
// _pow10 tests go through real instead, and dblstr is called directly. Expected texts are exact,
// so a change in one digit, sign or exponent width fails a row.
class Dtefg : public TextProgram {
 protected:
  // The text _dtefg writes; nothing may be written after it.
  std::string format(char letter, double value, int precision) {
    // The longest text tested, the largest double with two decimals, takes 313 bytes, well within
    // kRoom.
    uint32_t out = buffer(kRoom);
    std::vector<uint32_t> words = {uint32_t(letter)};
    for (uint32_t w : double_words(value)) words.push_back(w);
    words.push_back(uint32_t(precision));
    words.push_back(out);
    uint32_t end = uint32_t(call("_dtefg", words));
    EXPECT_TRUE(end >= out && end < out + kRoom) << letter << " " << value;
    // The expectation above does not stop the test, so a bad end address must be turned away here
    // before it is read through or used as a length.
    if (end < out || end >= out + kRoom) return "";
    // _dtefg adds no terminator: the byte at the returned address must still hold the fill, and a
    // caller that wants a C string has to end it itself.
    EXPECT_EQ(*host.at<char>(end), kUnwritten) << letter << " " << value;
    return read(out, end - out);
  }
  double real(const char* name, const std::vector<uint32_t>& words) {
    Outcome out = host.call(name, words);
    EXPECT_EQ(out.kind, Outcome::Returned) << name;
    // A function returning double leaves it on top of the x87 stack, so EAX is of no use here.
    return out.st0;
  }

  static constexpr uint32_t kRoom = 1024;
};

struct Row {
  char letter;
  double value;
  int precision;
  const char* text;
};

// A negative precision selects the default of six places, as in "1.500000".
constexpr int kDefault = -1;
const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Size alone does not pick the 'g' layout: 1000000 takes an exponent, while the larger
// 123456789012 is written out, rounded to 1234568 and filled with zeros. At precision 0 the
// exponent layout keeps its point and the fixed one drops it. A negative value that rounds to zero
// keeps its sign.
TEST_F(Dtefg, Layouts) {
  const Row rows[] = {
      {'e', 1.5, kDefault, "1.500000e+00"},
      {'f', 1.5, kDefault, "1.500000"},
      {'g', 1.5, kDefault, "1.500000"},  // %g keeps the trailing zeros
      {'g', 100, kDefault, "100"},
      {'g', 100000, kDefault, "100000"},
      {'g', 1000000, kDefault, "1.000000e+06"},
      {'g', 0.0001, kDefault, "0.000100"},
      {'g', 0.00001, kDefault, "1.000000e-05"},
      {'g', 0.0001234, kDefault, "0.000123"},
      {'g', 123456789012, kDefault, "123456800000"},
      {'e', 1, 0, "1.e+00"},
      {'f', 1, 0, "1"},
      {'e', -1, 2, "-1.00e+00"},
      {'f', -0.001, 2, "-0.00"},
      {'e', 1e99, 2, "1.00e+99"},
      {'f', 1234.5678, 2, "1234.57"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(format(row.letter, row.value, row.precision), row.text) << row.letter << " " << row.value;
}

// Ties go away from zero, not to even: 2.5 gives 3. A carry through all the digits adds a place in
// the fixed layout, 9.99 to 10.0, and raises the exponent in the other, to 1.0e+01.
TEST_F(Dtefg, RoundsHalfUpOnTheNextDigitWithCarry) {
  const Row rows[] = {
      {'f', 1.5, 0, "2"},
      {'f', 2.5, 0, "3"},
      {'f', 0.5, 0, "1"},
      {'f', 0.125, 2, "0.13"},
      {'f', 0.006, 2, "0.01"},
      {'f', 9.99, 1, "10.0"},
      {'e', 9.99, 1, "1.0e+01"},
      {'f', 999.96, 1, "1000.0"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(format(row.letter, row.value, row.precision), row.text) << row.letter << " " << row.value;
}

// Negative zero prints without a sign, unlike -0.001 at two places, which gives "-0.00".
TEST_F(Dtefg, ZeroOfEitherSign) {
  for (double zero : {0.0, -0.0}) {
    EXPECT_EQ(format('e', zero, kDefault), "0.000000e+00");
    EXPECT_EQ(format('e', zero, 0), "0.e+00");
    EXPECT_EQ(format('f', zero, 2), "0.00");
    EXPECT_EQ(format('g', zero, kDefault), "0");
    EXPECT_EQ(format('f', zero, 20), "0.00000000000000000000");
  }
}

// Fifteen digits and '0' beyond them; the estimate of the point is
// corrected once only, so some values below 0.1 start with a 0 digit.
TEST_F(Dtefg, FifteenDigitsAndASingleCorrection) {
  // The digits of 0.07 come out as 0, 7, 0 and so on with exponent -1, hence "0.700000e-01". At
  // precision 0 the 7 is the digit that decides the rounding and lifts the leading 0 to 1, giving
  // "1.e-01".
  const Row rows[] = {
      {'f', 1e20, 3, "100000000000000000000.000"},
      {'f', 1.0 / 3, 20, "0.33333333333333300000"},
      {'e', 1.0 / 3, 20, "3.33333333333333000000e-01"},
      {'e', 0.07, 6, "0.700000e-01"},
      {'e', 0.07, 0, "1.e-01"},
      {'f', 0.07, 6, "0.070000"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(format(row.letter, row.value, row.precision), row.text) << row.letter << " " << row.value;
}

TEST_F(Dtefg, UpperCaseLettersWriteAnUpperCaseE) {
  const Row rows[] = {
      {'E', 1234.5, kDefault, "1.234500E+03"},
      {'G', 1234.5, kDefault, "1234.500000"},
      {'G', 0.00001, 2, "1.00E-05"},
      {'G', 100, kDefault, "100"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(format(row.letter, row.value, row.precision), row.text) << row.letter << " " << row.value;
}

// The exponent has at least two digits and gains a third only when needed: 1e99 ends in e+99,
// 1e100 in e+100.
TEST_F(Dtefg, ExponentsOfThreeDigits) {
  const Row rows[] = {
      {'e', 1e100, 2, "1.00e+100"},
      {'e', 1e-300, 2, "1.00e-300"},
      {'e', 1.7976931348623157e308, 14, "1.79769313486232e+308"},
      {'g', 2.2250738585072014e-308, kDefault, "2.225074e-308"},
      {'E', 1e-100, 0, "1.E-100"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(format(row.letter, row.value, row.precision), row.text) << row.letter << " " << row.value;
}

TEST_F(Dtefg, SubnormalsShowTheirDigits) {
  // Subnormals are multiples of about 4.94e-324, so few digits survive: -3e-320 is stored as 6072
  // such steps, which is -2.999967e-320.
  const Row rows[] = {
      {'e', 4.9406564584124654e-324, 3, "4.941e-324"},
      {'e', 2.2250738585072009e-308, 5, "2.22507e-308"},
      {'e', 1e-310, 2, "1.00e-310"},
      {'g', -3e-320, kDefault, "-2.999967e-320"},
      {'f', 1e-310, 3, "0.000"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(format(row.letter, row.value, row.precision), row.text) << row.letter << " " << row.value;
}

// Each product and quotient is rounded to double where it is formed;
// kept in the x87's extended format the last digits of the first three
// would be 7, 3 and 9.  Rounded to the x87's 64-bit significand first and
// only then to double, the quotients of the last two by 10^18 and 10^30
// would come out a unit too large, and their last digits would be 8 and 4.
TEST_F(Dtefg, IntermediatesAreRoundedToDouble) {
  // Precision 14 shows one digit before the point and 14 after it, the full 15 of _dtoa, so an
  // error of one unit in the last digit stays visible.
  const Row rows[] = {
      {'e', 2.84783063574247478e+181, 14, "2.84783063574248e+181"},
      {'e', 7.79949923349332489e-109, 14, "7.79949923349332e-109"},
      {'e', 5.88015370753948492e-269, 14, "5.88015370753948e-269"},
      {'e', 5.5722956689508751e+18, 14, "5.57229566895087e+18"},
      {'f', -8.2298020773373355e+29, 2, "-822980207733733000000000000000.00"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(format(row.letter, row.value, row.precision), row.text) << row.letter << " " << row.value;
}

// Infinity keeps its sign and NaN loses it. The precision has no effect, and the letter's case
// sets the case of the word.
TEST_F(Dtefg, InfinitiesAndNaNsAreWords) {
  const Row rows[] = {
      {'e', kInf, kDefault, "inf"},
      {'f', -kInf, 2, "-inf"},
      {'g', kNan, kDefault, "nan"},
      {'f', -kNan, kDefault, "nan"},
      {'E', kInf, kDefault, "INF"},
      {'G', -kInf, kDefault, "-INF"},
      {'E', kNan, kDefault, "NAN"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(format(row.letter, row.value, row.precision), row.text) << row.letter << " " << row.value;
}

// The longest fixed text, DBL_MAX, fills exactly the room the engine gives.
TEST_F(Dtefg, TheLargestDoubleInTheFixedLayout) {
  std::string text = format('f', -1.7976931348623157e308, 2);
  // 15 digits and 294 zeros make the 309 digits before the point.
  EXPECT_EQ(text, "-179769313486232" + std::string(294, '0') + ".00");
}

// The mantissa's magnitude lies from 0.5 up to but not including 1, so 1024 is 0.5 times 2 to the
// 11th and 0.1 is 0.8 times 2 to the -3rd. Zero gives 0 and exponent 0.
TEST_F(Dtefg, FrexpSplitsOnTheBits) {
  struct Case {
    double value, mantissa;
    int exponent;
  } cases[] = {{1.5, 0.75, 1}, {0.1, 0.8, -3}, {-3, -0.75, 2}, {-0.0, 0.0, 0}, {1024, 0.5, 11}};
  uint32_t exponent = host.alloc(4);
  for (const Case& c : cases) {
    std::vector<uint32_t> words = double_words(c.value);
    words.push_back(exponent);
    double mantissa = real("frexp", words);
    EXPECT_EQ(mantissa, c.mantissa) << c.value;
    // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
    EXPECT_FALSE(std::signbit(mantissa) && c.value == 0) << "zero comes back positive";
    EXPECT_EQ(*host.at<int32_t>(exponent), c.exponent) << c.value;
  }
}

// Negative powers are passed as their 32-bit two's complement. Powers beyond a double's range give
// infinity at 400 and 0 at -400.
TEST_F(Dtefg, PowersOfTenFromTheTable) {
  EXPECT_EQ(real("_pow10", {0}), 1.0);
  EXPECT_EQ(real("_pow10", {22}), 1e22);
  EXPECT_EQ(real("_pow10", {40}), 1e40);
  EXPECT_EQ(real("_pow10", {uint32_t(-1)}), 0.1);
  EXPECT_EQ(real("_pow10", {400}), std::numeric_limits<double>::infinity());
  EXPECT_EQ(real("_pow10", {uint32_t(-400)}), 0.0);
}

// 1.0 is 0x3FF0000000000000 and -2.5 is 0xC004000000000000, shown lowest byte first with a space
// after each byte, the last included.
TEST_F(Dtefg, DblstrShowsTheBytesInMemoryOrder) {
  std::vector<uint32_t> one = double_words(1.0), minus = double_words(-2.5);
  EXPECT_EQ(std::string(host.at<char>(uint32_t(call("dblstr", one)))), "00 00 00 00 00 00 f0 3f ");
  uint32_t str = uint32_t(call("dblstr", minus));
  EXPECT_EQ(std::string(host.at<char>(str)), "00 00 00 00 00 00 04 c0 ");
}

}  // namespace
}  // namespace btrun
