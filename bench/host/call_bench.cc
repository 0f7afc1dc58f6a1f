// One kernel call's round trip through the host, next to a Linux system
// call in the same run.
#include <sys/syscall.h>
#include <unistd.h>

#include "../ratio.h"
#include "host.h"
#include "kernel.h"

namespace {

constexpr int kCallsPerIteration = 1000;

// As btrun runs a program: no record of the calls kept.
void KernelCall(benchmark::State& state, bool exact_traps) {
  btrun::Options options;
  options.exact_traps = exact_traps;
  btrun::Host host(options);
  host.kernel().record_calls = false;
  if (host.load(BTRON_BUILD_DIR "/bench/host/bench_calls")) {
    state.SkipWithError("cannot load bench_calls");
    return;
  }
  uint32_t loop = host.symbol("call_loop");
  for (auto _ : state) host.call(loop, {kCallsPerIteration});
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK_CAPTURE(KernelCall, FastPath, false);
BENCHMARK_CAPTURE(KernelCall, Trap, true);

void LinuxGetppid(benchmark::State& state) {
  for (auto _ : state)
    for (int i = 0; i < kCallsPerIteration; i++) benchmark::DoNotOptimize(syscall(SYS_getppid));
  state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(LinuxGetppid);

}  // namespace

int main(int argc, char** argv) { return bench::run_with_ratios(argc, argv, {{"KernelCall/FastPath", "LinuxGetppid"}, {"KernelCall/Trap", "LinuxGetppid"}}); }
