// TRON code <-> host UTF-8.  TRON code holds ASCII as 0x0001-0x007F and a
// JIS X 0208 character as its two-byte JIS code; EUC-JP holds the same JIS
// code with bit 7 set in each byte, so iconv's EUC-JP does the JIS part.
#include "tron_text.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "euc_stream.h"
#include "text/asctotc_table.h"

namespace btrun {
namespace {

constexpr uint16_t kAsciiToTc[128] = {ASCII_TO_TC_TABLE};

constexpr char32_t kSpace = 0x20;
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kLastControl = 0x9F;  // the end of the C1 controls
constexpr char32_t kIdeographicSpace = 0x3000;
constexpr unsigned kJisMin = 0x21;  // each byte of a JIS X 0208 code
constexpr unsigned kJisMax = 0x7E;
constexpr unsigned kEucBit = 0x80;

constexpr bool is_jis_byte(unsigned byte) { return byte >= kJisMin && byte <= kJisMax; }

// The ASCII character whose full-width form is `tc`, or -1.  The forms of
// 0x20-0x7E are all different, so there is at most one.
constexpr int folded_ascii(char16_t tc) {
  for (unsigned c = kSpace; c < kDelete; ++c)
    if (kAsciiToTc[c] == tc) return int(c);
  return -1;
}

constexpr bool forms_are_distinct() {
  for (unsigned c = kSpace; c < kDelete; ++c)
    if (folded_ascii(kAsciiToTc[c]) != int(c)) return false;
  return true;
}
static_assert(forms_are_distinct());
static_assert(kAsciiToTc['a'] == 0x2361 && kAsciiToTc['/'] == 0x213F && kAsciiToTc['.'] == 0x2125);
static_assert(kAsciiToTc[' '] == 0x2121 && kAsciiToTc['\\'] == 0x216F);
static_assert(folded_ascii(0x2140) == -1);  // the full-width backslash stays itself

bool is_control(char32_t c) { return c < kSpace || (c >= kDelete && c <= kLastControl); }

std::string code_point_name(char32_t c) {
  char name[16];
  snprintf(name, sizeof name, "U+%04X", unsigned(c));
  return name;
}

// The JIS X 0208 code of one character that is not ASCII: its EUC-JP form
// must be two bytes 0xA1-0xFE, which excludes half-width katakana (0x8E)
// and JIS X 0212 (0x8F).
std::optional<char16_t> jis_code(std::string_view utf8_char) {
  std::string euc;
  if (!utf8_char_to_euc(utf8_char, euc) || euc.size() != 2) return std::nullopt;
  const unsigned high = uint8_t(euc[0]) ^ kEucBit, low = uint8_t(euc[1]) ^ kEucBit;
  if (!is_jis_byte(high) || !is_jis_byte(low)) return std::nullopt;
  return char16_t(high << 8 | low);
}

// Why a valid character cannot be part of a word.
std::string refusal(char32_t c, std::string_view utf8_char) {
  if (c == kSpace) return "a space cannot be part of a word";
  if (c == kIdeographicSpace) return "an ideographic space cannot be part of a word";
  if (is_control(c)) return "control character " + code_point_name(c);
  if (const char* error = euc_converter_error())
    return "no EUC-JP converter on this host: " + std::string(error);
  return code_point_name(c) + " '" + std::string(utf8_char) + "' has no JIS X 0208 form";
}

// Names the byte where a broken UTF-8 sequence starts.
std::string invalid_utf8(std::string_view word, size_t at) {
  char text[64];
  snprintf(text, sizeof text, "invalid UTF-8 at byte %zu (0x%02X)", at, unsigned(uint8_t(word[at])));
  return text;
}

std::nullopt_t refuse(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return std::nullopt;
}

// The TRON code of one valid character of a word, or nullopt when it
// cannot be part of one.
std::optional<char16_t> word_char(char32_t c, std::string_view utf8_char) {
  if (c > kSpace && c < kDelete) return char16_t(kAsciiToTc[c]);
  if (c == kSpace || c == kIdeographicSpace || is_control(c)) return std::nullopt;
  return jis_code(utf8_char);
}

// Appends the host form of one TRON-code character; false when it has none.
bool append_host_char(char16_t tc, std::string& out) {
  if (tc != 0 && tc <= kDelete) {
    out += char(tc);
    return true;
  }
  if (!is_jis_byte(tc >> 8) || !is_jis_byte(tc & 0xFF)) return false;
  if (const int c = folded_ascii(tc); c >= 0) {
    out += char(c);
    return true;
  }
  const char euc[2] = {char(tc >> 8 | kEucBit), char((tc & 0xFF) | kEucBit)};
  return euc_char_to_utf8(std::string_view(euc, sizeof euc), out);
}

void append_code_escape(unsigned code, std::string& out) {
  char escape[16];
  snprintf(escape, sizeof escape, "\\x{%04X}", code);
  out += escape;
}

// An ASCII byte as a trace shows it inside double quotes.
void append_shown(char c, std::string& out) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  if (uint8_t(c) < kSpace || uint8_t(c) == kDelete)
    append_code_escape(uint8_t(c), out);
  else
    out += c;
}

}  // namespace

std::optional<std::u16string> host_word_to_tc(std::string_view utf8, std::string* why) {
  if (utf8.empty()) return refuse(why, "an empty argument cannot be carried");
  std::u16string tc;
  for (size_t at = 0; at < utf8.size();) {
    const Utf8Char c = next_utf8(utf8.substr(at));
    if (c.status != Utf8Char::Valid) return refuse(why, invalid_utf8(utf8, at));
    const std::string_view bytes = utf8.substr(at, c.length);
    const std::optional<char16_t> code = word_char(c.code, bytes);
    if (!code) return refuse(why, refusal(c.code, bytes));
    tc += *code;
    at += c.length;
  }
  return tc;
}

std::optional<std::string> tc_to_host(std::u16string_view tc) {
  std::string host;
  for (char16_t c : tc)
    if (!append_host_char(c, host)) return std::nullopt;
  return host;
}

std::string tc_for_display(std::u16string_view tc) {
  std::string shown;
  for (char16_t c : tc) {
    std::string host;
    if (!append_host_char(c, host))
      append_code_escape(c, shown);
    else if (host.size() == 1)
      append_shown(host[0], shown);
    else
      shown += host;
  }
  return shown;
}

std::string utf8_for_display(std::string_view utf8) {
  std::string shown;
  for (char c : utf8) append_shown(c, shown);
  return shown;
}

}  // namespace btrun
