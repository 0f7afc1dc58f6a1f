// The whole record dump tool run by build/btrun on a record of 16 MiB
// holding a million segments, next to a native program that prints the
// same lines, each as its own process writing to /dev/null.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../ratio.h"

namespace {

constexpr uint32_t kSegments = 1u << 20;
constexpr uint32_t kWordsPerSegment = 8;  // 16 bytes: 16 MiB in all
const std::string kRecord = BTRON_BUILD_DIR "/bench/tool/large.tad";
const std::string kBtrunCommand = "'" BTRON_BUILD_DIR "/btrun' '" BTRON_BUILD_DIR "/recdump' '" + kRecord + "'";
const std::string kReferenceCommand = "'" RECDUMP_REFERENCE "' '" + kRecord + "'";

// Segments of eight words each, in four shapes that turn: a short form
// with six data words, two character words before a short form, a long
// form, and a short form whose data hold header-like words.  The codes
// run over 0xa0 to 0xff, named and unnamed.
std::vector<uint16_t> largeRecord() {
  std::vector<uint16_t> w;
  w.reserve(kSegments * kWordsPerSegment);
  for (uint32_t s = 0; s < kSegments; s++) {
    const uint16_t header = uint16_t(0xFFA0 + s % 0x60);
    switch (s % 4) {
      case 0: w.insert(w.end(), {header, 12, 1, 2, 3, 4, 5, 6}); break;
      case 1: w.insert(w.end(), {0x2341, 0x2342, header, 8, 0x4A38, 0x3D71, 0x2447, 0x2439}); break;
      case 2: w.insert(w.end(), {header, 0xFFFF, 8, 0, 0x0100, 0x0100, 0xFF88, 0xFF88}); break;
      default: w.insert(w.end(), {header, 12, 0xFFE1, 0xFFFF, 0xFFE2, 0, 0xFFA2, 0xFFFF}); break;
    }
  }
  return w;
}

bool writeRecord() {
  std::vector<uint16_t> words = largeRecord();
  std::ofstream out(kRecord, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * sizeof words[0]));
  return bool(out);
}

std::string output(const std::string& command) {
  std::string text;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[1 << 16];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
    pclose(p);
  }
  return text;
}

// Both programs must list the record alike before their times mean anything.
const std::string& setupError() {
  static const std::string error = []() -> std::string {
    if (!writeRecord()) return "cannot write " + kRecord;
    std::string tool = output(kBtrunCommand), reference = output(kReferenceCommand);
    if (reference.empty()) return "the reference printed nothing";
    if (tool != reference) return "recdump under btrun and the reference list the record differently";
    return "";
  }();
  return error;
}

void runToDevNull(benchmark::State& state, const std::string& command) {
  if (!setupError().empty()) {
    state.SkipWithError(setupError().c_str());
    return;
  }
  const std::string quiet = command + " >/dev/null";
  for (auto _ : state) {
    int status = system(quiet.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kSegments);
  state.SetBytesProcessed(state.iterations() * int64_t(kSegments) * kWordsPerSegment * 2);
}

void RecdumpUnderBtrun(benchmark::State& state) { runToDevNull(state, kBtrunCommand); }
BENCHMARK(RecdumpUnderBtrun)->Unit(benchmark::kMillisecond)->UseRealTime();

void NativeReference(benchmark::State& state) { runToDevNull(state, kReferenceCommand); }
BENCHMARK(NativeReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_ratios(argc, argv, {{"RecdumpUnderBtrun/real_time", "NativeReference/real_time"}});
}
