// EUC-JP and UTF-8: one character each way through glibc's iconv, and the
// console's stream transcoders, which take text in pieces of any size and
// keep a character split between two pieces until its last byte arrives.
//
// EUC here is what EUC-JP holds: ASCII as one byte below 0x80, a JIS X 0208
// character as two bytes 0xA1-0xFE, a half-width katakana as 0x8E and one
// byte 0xA1-0xDF, a JIS X 0212 character as 0x8F and two bytes 0xA1-0xFE.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace btrun {

// The first UTF-8 character of a text that is not empty.
struct Utf8Char {
  enum Status { Valid, Invalid, Truncated };
  Status status = Invalid;
  char32_t code = 0;  // the code point, when Valid
  // Valid: the character's bytes.  Invalid: the bytes of the broken
  // sequence up to, not including, the byte that broke it (at least 1).
  // Truncated: the whole text, a sound start that has not ended yet.
  size_t length = 0;
};
[[nodiscard]] Utf8Char next_utf8(std::string_view text);

// One whole EUC character to UTF-8, appended to out; false (out unchanged)
// when the bytes are not one EUC character or iconv has no mapping for it.
[[nodiscard]] bool euc_char_to_utf8(std::string_view euc, std::string& out);
// One whole UTF-8 character to EUC, appended to out; false (out unchanged)
// when EUC-JP has no form for it.
[[nodiscard]] bool utf8_char_to_euc(std::string_view utf8, std::string& out);
// Why the iconv converters could not be opened, or null when they are.
[[nodiscard]] const char* euc_converter_error();

// Console output: EUC bytes to UTF-8.  ASCII, control bytes and NUL pass
// unchanged.  Each bad sequence becomes one U+FFFD: a whole EUC character
// that iconv cannot map, or the bytes of a broken one up to the byte that
// broke it, where conversion resumes; a byte that cannot begin a character
// is a bad sequence of its own.
class EucToUtf8 {
 public:
  void convert(std::string_view euc, std::string& out);
  // The end of the stream: a character still waiting for its trail bytes
  // becomes U+FFFD.
  void finish(std::string& out);

 private:
  std::string pending_;  // the first bytes of a split character
};

// Console input: UTF-8 from the terminal to EUC bytes.  ASCII passes
// unchanged; a character with no EUC form and each bad UTF-8 sequence (as
// next_utf8 delimits it) become the geta mark 0xA2 0xAE.
class Utf8ToEuc {
 public:
  void convert(std::string_view utf8, std::string& out);
  void finish(std::string& out);

 private:
  std::string pending_;
};

}  // namespace btrun
