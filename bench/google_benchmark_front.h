// Registers the cases of measures.h with Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_cases.h"

namespace bench {

// A case that starts a thread a Run runs a fixed number of times: timing
// a batch of them the usual way would start hundreds of thousands.
constexpr int kThreadStartsPerRun = 2000;

template <class Factory>
benchmark::internal::Benchmark* RegisterCase(const std::string& name, Factory factory) {
  using Case = decltype(factory());
  auto* registered = benchmark::RegisterBenchmark(name.c_str(), [factory](benchmark::State& state) {
    auto measured = factory();
    std::vector<double> samples;
    for (auto _ : state) {
      if constexpr (TimesItself<Case>::value) {
        double seconds = 0;
        if (!measured.Run(&seconds)) {
          state.SkipWithError("the case failed");
          break;
        }
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
      } else if (!measured.Run()) {
        state.SkipWithError("the case failed");
        break;
      }
    }
    state.SetItemsProcessed(state.iterations());
    if (!samples.empty()) state.counters["median_ns"] = MedianOf(samples) * 1e9;
  });
  if constexpr (TimesItself<Case>::value) {
    registered->UseManualTime()->Iterations(kThreadStartsPerRun);
  }
  return registered;
}

}  // namespace bench
