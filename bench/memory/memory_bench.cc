// The allocator next to glibc's malloc in the same run, on the same three
// workloads: the record dump tool's one large block, many small blocks of
// mixed sizes freed in a shuffled order, and a block grown by realloc step
// by step.  The BTRON side runs each whole loop in the program, so a call
// from the host costs one round trip per loop, not per allocation.  The
// large block's rounds are also run on memory blocks taken straight from
// the kernel, which shows how much of their time is the kernel's.
#include "../ratio.h"
#include "host.h"
#include "native_workloads.h"

namespace {

constexpr uint32_t kRounds = 100;
constexpr uint32_t kSeed = 12345;
constexpr uint32_t kGrowthSteps = 2000;
constexpr uint32_t kStartupAttr = 0x8000;

// The benchmark program with its allocator set up as start-up would.
struct Guest {
  btrun::Host host;

  bool load(benchmark::State& state) {
    if (host.load(BTRON_BUILD_DIR "/bench/memory/bench_memory")) {
      state.SkipWithError("cannot load bench_memory");
      return false;
    }
    if (host.call("_mem_init", {kStartupAttr, host.symbol("_Lmacb")}).eax != 0) {
      state.SkipWithError("_mem_init failed");
      return false;
    }
    return true;
  }
  // Runs a workload; a result of 0 means an allocation failed.
  bool run(benchmark::State& state, uint32_t entry, const std::vector<uint32_t>& args) {
    btrun::Outcome out = host.call(entry, args);
    if (out.kind != btrun::Outcome::Returned || out.eax == 0) {
      state.SkipWithError("the workload failed in the program");
      return false;
    }
    return true;
  }
};

void runBtron(benchmark::State& state, const char* name, std::vector<uint32_t> args, uint32_t allocations) {
  Guest g;
  if (!g.load(state)) return;
  uint32_t entry = g.host.symbol(name);
  for (auto _ : state)
    if (!g.run(state, entry, args)) return;
  state.SetItemsProcessed(state.iterations() * allocations);
}

template <class Workload>
void runGlibc(benchmark::State& state, Workload workload, uint32_t allocations) {
  for (auto _ : state) {
    uint32_t sum = workload();
    benchmark::DoNotOptimize(sum);
    if (sum == 0) return state.SkipWithError("glibc's malloc failed");
  }
  state.SetItemsProcessed(state.iterations() * allocations);
}

void BtronLargeBlock(benchmark::State& state) { runBtron(state, "runLargeBlock", {kRounds}, kRounds); }
void GlibcLargeBlock(benchmark::State& state) {
  runGlibc(state, [] { return nativeLargeBlock(kRounds); }, kRounds);
}
void KernelLargeBlock(benchmark::State& state) { runBtron(state, "runLargeBlockFromKernel", {kRounds}, kRounds); }
void BtronMixedSmall(benchmark::State& state) {
  runBtron(state, "runMixedSmall", {kRounds, kSeed}, kRounds * 256);
}
void GlibcMixedSmall(benchmark::State& state) {
  runGlibc(state, [] { return nativeMixedSmall(kRounds, kSeed); }, kRounds * 256);
}
void BtronGrowByRealloc(benchmark::State& state) {
  runBtron(state, "runGrowByRealloc", {kGrowthSteps}, kGrowthSteps);
}
void GlibcGrowByRealloc(benchmark::State& state) {
  runGlibc(state, [] { return nativeGrowByRealloc(kGrowthSteps); }, kGrowthSteps);
}

BENCHMARK(BtronLargeBlock);
BENCHMARK(GlibcLargeBlock);
BENCHMARK(KernelLargeBlock);
BENCHMARK(BtronMixedSmall);
BENCHMARK(GlibcMixedSmall);
BENCHMARK(BtronGrowByRealloc);
BENCHMARK(GlibcGrowByRealloc);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_ratios(argc, argv,
                                {{"BtronLargeBlock", "GlibcLargeBlock"},
                                 {"BtronLargeBlock", "KernelLargeBlock"},
                                 {"BtronMixedSmall", "GlibcMixedSmall"},
                                 {"BtronGrowByRealloc", "GlibcGrowByRealloc"}});
}
