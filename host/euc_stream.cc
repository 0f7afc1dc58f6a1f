// EUC-JP <-> UTF-8 through two iconv descriptors opened once, and the
// console's stream transcoders around them.
#include "euc_stream.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace btrun {
namespace {

constexpr unsigned char kSingleShift2 = 0x8E;  // half-width katakana follows
constexpr unsigned char kSingleShift3 = 0x8F;  // JIS X 0212 follows
constexpr unsigned char kEucMin = 0xA1;        // a JIS X 0208/0212 byte
constexpr unsigned char kEucMax = 0xFE;
constexpr unsigned char kKatakanaMax = 0xDF;
constexpr unsigned char kAsciiEnd = 0x80;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kGeta = "\xA2\xAE";             // JIS X 0208 0x222E
constexpr size_t kMaxCharBytes = 8;  // room for one character in either encoding

// The bytes of the EUC character that `lead` begins, or 0 when it begins none.
size_t euc_length(unsigned char lead) {
  if (lead < kAsciiEnd) return 1;
  if (lead == kSingleShift2) return 2;
  if (lead == kSingleShift3) return 3;
  if (lead >= kEucMin && lead <= kEucMax) return 2;
  return 0;
}

// Whether `byte` may follow the lead byte `lead` in an EUC character.
bool euc_trail_ok(unsigned char lead, unsigned char byte) {
  unsigned char max = lead == kSingleShift2 ? kKatakanaMax : kEucMax;
  return byte >= kEucMin && byte <= max;
}

bool is_euc_char(std::string_view euc) {
  if (euc.empty() || euc_length(uint8_t(euc[0])) != euc.size()) return false;
  return std::all_of(euc.begin() + 1, euc.end(),
                     [&](char c) { return euc_trail_ok(uint8_t(euc[0]), uint8_t(c)); });
}

size_t ascii_run(std::string_view text) {
  auto end = std::find_if(text.begin(), text.end(), [](char c) { return uint8_t(c) >= kAsciiEnd; });
  return size_t(end - text.begin());
}

// One iconv descriptor for one direction, used for a single character at
// a time so that a failure can be placed exactly.
class Converter {
 public:
  Converter(const char* to, const char* from)
      : cd_(iconv_open(to, from)), open_errno_(cd_ == kClosed ? errno : 0) {}
  ~Converter() {
    if (cd_ != kClosed) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  int open_errno() const { return open_errno_; }

  bool convert(std::string_view in, std::string& out) {
    if (cd_ == kClosed) return false;
    char buf[kMaxCharBytes];
    char* src = const_cast<char*>(in.data());  // iconv does not write through it
    size_t src_left = in.size();
    char* dst = buf;
    size_t dst_left = sizeof buf;
    // A count above 0 means iconv substituted something: not a true form.
    if (iconv(cd_, &src, &src_left, &dst, &dst_left) != 0 || src_left != 0) {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      return false;
    }
    out.append(buf, size_t(dst - buf));
    return true;
  }

 private:
  static inline const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_;
  int open_errno_;
};

Converter& euc_to_utf8() {
  static Converter converter("UTF-8", "EUC-JP");
  return converter;
}

Converter& utf8_to_euc() {
  static Converter converter("EUC-JP", "UTF-8");
  return converter;
}

}  // namespace

Utf8Char next_utf8(std::string_view text) {
  const unsigned char lead = uint8_t(text[0]);
  if (lead < kAsciiEnd) return {Utf8Char::Valid, lead, 1};
  size_t trail_bytes = 0;
  char32_t code = 0;
  // The bounds of the first trail byte exclude overlong forms, UTF-16
  // surrogates and code points past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail_bytes = 1;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail_bytes = 2;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail_bytes = 3;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Utf8Char::Invalid, 0, 1};
  }
  for (size_t i = 1; i <= trail_bytes; ++i) {
    if (i == text.size()) return {Utf8Char::Truncated, 0, i};
    const unsigned char byte = uint8_t(text[i]);
    if (byte < low || byte > high) return {Utf8Char::Invalid, 0, i};
    code = code << 6 | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {Utf8Char::Valid, code, trail_bytes + 1};
}

bool euc_char_to_utf8(std::string_view euc, std::string& out) {
  if (!is_euc_char(euc)) return false;
  if (euc.size() == 1) {
    out += euc[0];
    return true;
  }
  return euc_to_utf8().convert(euc, out);
}

bool utf8_char_to_euc(std::string_view utf8, std::string& out) {
  std::string euc;
  // glibc also gives C1 controls as bare bytes 0x80-0x9F; those are not EUC
  // and would break the reader's framing, so only a true EUC character counts.
  if (!utf8_to_euc().convert(utf8, euc) || !is_euc_char(euc)) return false;
  out += euc;
  return true;
}

const char* euc_converter_error() {
  if (int e = euc_to_utf8().open_errno()) return strerror(e);
  if (int e = utf8_to_euc().open_errno()) return strerror(e);
  return nullptr;
}

void EucToUtf8::convert(std::string_view euc, std::string& out) {
  size_t i = 0;
  while (i < euc.size()) {
    if (pending_.empty()) {
      const size_t run = ascii_run(euc.substr(i));
      out.append(euc.substr(i, run));
      i += run;
      if (i == euc.size()) break;
      if (euc_length(uint8_t(euc[i])) == 0)
        out += kReplacement;
      else
        pending_ += euc[i];
      ++i;
      continue;
    }
    if (!euc_trail_ok(uint8_t(pending_[0]), uint8_t(euc[i]))) {
      out += kReplacement;  // the broken start; euc[i] begins afresh
      pending_.clear();
      continue;
    }
    pending_ += euc[i++];
    if (pending_.size() == euc_length(uint8_t(pending_[0]))) {
      if (!euc_char_to_utf8(pending_, out)) out += kReplacement;
      pending_.clear();
    }
  }
}

void EucToUtf8::finish(std::string& out) {
  if (!pending_.empty()) out += kReplacement;
  pending_.clear();
}

namespace {

void put_euc(std::string_view utf8_char, std::string& out) {
  if (!utf8_char_to_euc(utf8_char, out)) out += kGeta;
}

}  // namespace

void Utf8ToEuc::convert(std::string_view utf8, std::string& out) {
  // First complete a character split from the previous piece.
  while (!pending_.empty() && !utf8.empty()) {
    pending_ += utf8[0];
    const Utf8Char c = next_utf8(pending_);
    if (c.status == Utf8Char::Truncated) {
      utf8.remove_prefix(1);
      continue;
    }
    if (c.status == Utf8Char::Valid) {
      utf8.remove_prefix(1);
      put_euc(pending_, out);
    } else {
      out += kGeta;  // the byte just added broke it and begins afresh
    }
    pending_.clear();
  }
  while (!utf8.empty()) {
    const size_t run = ascii_run(utf8);
    out.append(utf8.substr(0, run));
    utf8.remove_prefix(run);
    if (utf8.empty()) break;
    const Utf8Char c = next_utf8(utf8);
    if (c.status == Utf8Char::Truncated) {
      pending_ = utf8;
      break;
    }
    if (c.status == Utf8Char::Valid)
      put_euc(utf8.substr(0, c.length), out);
    else
      out += kGeta;
    utf8.remove_prefix(c.length);
  }
}

void Utf8ToEuc::finish(std::string& out) {
  if (!pending_.empty()) out += kGeta;
  pending_.clear();
}

}  // namespace btrun
