// Runs a benchmark executable's benchmarks and then prints, for each
// pair of (benchmark, its peer), how many times the peer's time per
// iteration the benchmark takes: the figure the benchmarks exist for.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double time(const std::string& name) const {
    auto t = seconds_.find(name);
    return t == seconds_.end() ? 0 : t->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

inline int run_with_ratios(int argc, char** argv, const Pairs& pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [system, peer] : pairs) {
    double s = reporter.time(system), p = reporter.time(peer);
    if (s > 0 && p > 0) printf("ratio %s / %s: %.2f\n", system.c_str(), peer.c_str(), s / p);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
