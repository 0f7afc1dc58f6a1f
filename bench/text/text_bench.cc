// The console text functions next to their glibc peers in the same run:
// sprintf against snprintf on the record dump tool's line and on a mix
// of integer, string and TRON-code conversions, the double conversions
// against glibc's %e, %f and %g on the same doubles, and tctoeuc over a
// long text against iconv converting the same text to EUC-JP.
#include <iconv.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <random>
#include <string>

#include "../ratio.h"
#include "host.h"

namespace {

constexpr int kCallsPerIteration = 1000;
constexpr uint32_t kBufferSize = 1024;
constexpr int kDoubles = 1000;
constexpr int kTextLength = 4096;

// The benchmark program under a host, with a buffer of its own.
struct Guest {
  btrun::Host host;
  uint32_t buf = 0;

  bool load(benchmark::State& state) {
    if (host.load(BTRON_BUILD_DIR "/bench/text/bench_text")) {
      state.SkipWithError("cannot load bench_text");
      return false;
    }
    buf = host.alloc(kBufferSize);
    return true;
  }
  uint32_t copy(const void* data, size_t size) {
    uint32_t address = host.alloc(uint32_t(size));
    memcpy(host.at<char>(address), data, size);
    return address;
  }
  uint32_t string(const char* s) { return copy(s, strlen(s) + 1); }
};

void BtronSegmentLine(benchmark::State& state) {
  Guest g;
  if (!g.load(state)) return;
  uint32_t loop = g.host.symbol("format_lines");
  for (auto _ : state) g.host.call(loop, {kCallsPerIteration, g.buf});
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(BtronSegmentLine);

void GlibcSegmentLine(benchmark::State& state) {
  char buf[kBufferSize];
  for (auto _ : state) {
    for (int i = 0; i < kCallsPerIteration; i++) {
      snprintf(buf, sizeof buf, "%08x: %04x %08x <%s>\n", i * 2, 0xFFE1, i * 7, "TS_TEXT");
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(GlibcSegmentLine);

// "TRON" in full-width letters and three hiragana; glibc gets the same
// characters as wide text and writes them in UTF-8.
const char16_t kTronText[] = u"\x2354\x2352\x234F\x234E\x2422\x2424\x2426";
constexpr uint32_t kTronCharacter = 0x2422;
const wchar_t kWideText[] = L"TRON\u3042\u3044\u3046";
constexpr wchar_t kWideCharacter = L'\u3042';

void BtronMixed(benchmark::State& state) {
  Guest g;
  if (!g.load(state)) return;
  uint32_t loop = g.host.symbol("format_mixed");
  uint32_t text = g.copy(kTronText, sizeof kTronText);
  for (auto _ : state) g.host.call(loop, {kCallsPerIteration, g.buf, text, kTronCharacter});
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(BtronMixed);

void GlibcMixed(benchmark::State& state) {
  if (!setlocale(LC_ALL, "C.UTF-8")) {
    state.SkipWithError("no C.UTF-8 locale");
    return;
  }
  char buf[kBufferSize];
  for (auto _ : state) {
    for (int i = 0; i < kCallsPerIteration; i++) {
      snprintf(buf, sizeof buf, "%d|%s|%ls|%lc|%5u|%-8x|", -i, "segment", kWideText, wint_t(kWideCharacter), i, i * 31);
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
  setlocale(LC_ALL, "C");
}
BENCHMARK(GlibcMixed);

// Doubles of every sign and of magnitudes from 1e-20 to 1e20.
std::vector<double> sample_doubles() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> power(-20, 20);
  std::vector<double> values(kDoubles);
  for (double& v : values) v = mantissa(rng) * std::pow(10.0, power(rng));
  return values;
}

void BtronDoubles(benchmark::State& state, const char* format) {
  Guest g;
  if (!g.load(state)) return;
  std::vector<double> values = sample_doubles();
  uint32_t loop = g.host.symbol("format_doubles");
  uint32_t guest_values = g.copy(values.data(), values.size() * sizeof(double));
  uint32_t guest_format = g.string(format);
  for (auto _ : state) g.host.call(loop, {guest_format, guest_values, kDoubles, g.buf});
  state.SetItemsProcessed(state.iterations() * kDoubles);
}
BENCHMARK_CAPTURE(BtronDoubles, e, "%e");
BENCHMARK_CAPTURE(BtronDoubles, f, "%f");
BENCHMARK_CAPTURE(BtronDoubles, g, "%g");

void GlibcDoubles(benchmark::State& state, const char* format) {
  std::vector<double> values = sample_doubles();
  char buf[kBufferSize];
  for (auto _ : state) {
    for (double v : values) {
      snprintf(buf, sizeof buf, format, v);
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(state.iterations() * kDoubles);
}
BENCHMARK_CAPTURE(GlibcDoubles, e, "%e");
BENCHMARK_CAPTURE(GlibcDoubles, f, "%f");
BENCHMARK_CAPTURE(GlibcDoubles, g, "%g");

// Japanese-looking text: mostly hiragana, some kanji, the ideographic
// full stop (which goes through the full-width search and stays two
// bytes) and ASCII letters.
std::u16string sample_tron_text() {
  std::u16string text;
  for (int i = 0; i < kTextLength; i++) {
    int slot = i % 16;
    if (slot < 10)
      text += char16_t(0x2421 + (i * 7) % 83);  // hiragana
    else if (slot < 13)
      text += char16_t(0x3021 + (i * 13) % 94);  // kanji of row 0x30
    else if (slot == 13)
      text += char16_t(0x2123);  // the ideographic full stop
    else
      text += char16_t('a' + i % 26);
  }
  return text;
}

// The EUC bytes of a TRON-code text whose characters are ASCII or JIS X 0208.
std::string jis_to_euc(const std::u16string& text) {
  std::string euc;
  for (char16_t c : text) {
    if (c < 0x80) {
      euc += char(c);
    } else {
      euc += char((c >> 8) | 0x80);
      euc += char((c & 0xFF) | 0x80);
    }
  }
  return euc;
}

void BtronTcToEuc(benchmark::State& state) {
  Guest g;
  if (!g.load(state)) return;
  std::u16string text = sample_tron_text();
  std::string expected = jis_to_euc(text);
  uint32_t loop = g.host.symbol("text_to_euc");
  uint32_t guest_text = g.copy(text.data(), text.size() * 2);
  uint32_t out = g.host.alloc(uint32_t(expected.size()));
  for (auto _ : state) g.host.call(loop, {guest_text, kTextLength, out});
  if (std::string(g.host.at<char>(out), expected.size()) != expected) state.SkipWithError("tctoeuc gave other bytes");
  state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(BtronTcToEuc);

// The same text as UTF-16, converted to EUC-JP by iconv.
void IconvToEuc(benchmark::State& state) {
  std::string euc = jis_to_euc(sample_tron_text());
  iconv_t to_utf16 = iconv_open("UTF-16LE", "EUC-JP");
  iconv_t to_euc = iconv_open("EUC-JP", "UTF-16LE");
  if (to_utf16 == iconv_t(-1) || to_euc == iconv_t(-1)) {
    state.SkipWithError("iconv has no EUC-JP");
    return;
  }
  std::string utf16(euc.size() * 2, '\0'), out(euc.size() + 16, '\0');
  char* in = euc.data();
  char* to = utf16.data();
  size_t in_left = euc.size(), to_left = utf16.size();
  iconv(to_utf16, &in, &in_left, &to, &to_left);
  utf16.resize(utf16.size() - to_left);
  for (auto _ : state) {
    char* src = utf16.data();
    char* dst = out.data();
    size_t src_left = utf16.size(), dst_left = out.size();
    iconv(to_euc, &src, &src_left, &dst, &dst_left);
    benchmark::DoNotOptimize(out.data());
  }
  if (out.compare(0, euc.size(), euc) != 0) state.SkipWithError("iconv gave other bytes");
  iconv_close(to_utf16);
  iconv_close(to_euc);
  state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(IconvToEuc);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_ratios(argc, argv,
                                {{"BtronSegmentLine", "GlibcSegmentLine"},
                                 {"BtronMixed", "GlibcMixed"},
                                 {"BtronDoubles/e", "GlibcDoubles/e"},
                                 {"BtronDoubles/f", "GlibcDoubles/f"},
                                 {"BtronDoubles/g", "GlibcDoubles/g"},
                                 {"BtronTcToEuc", "IconvToEuc"}});
}
