// Registers the cases of measures.h with Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "bench_cases.h"

namespace bench {

// A case that times its own Runs (it starts a thread or two, or times a
// batch of Runs beside its floor's) runs a fixed number of times: timing a
// batch of them the usual way would start hundreds of thousands of threads.
constexpr int kThreadStartsPerRun = 1000;

template <class Factory>
benchmark::internal::Benchmark* RegisterCase(const std::string& name, Factory factory) {
  using Case = decltype(factory());
  auto* registered = benchmark::RegisterBenchmark(name.c_str(), [factory](benchmark::State& state) {
    auto measured = factory();
    ThreadSamples samples;
    for (auto _ : state) {
      if constexpr (TimesItself<Case>::value) {
        ThreadSample sample;
        if (!measured.Run(&sample)) {
          state.SkipWithError("the case failed");
          break;
        }
        state.SetIterationTime(sample.seconds);
        samples.Add(sample);
      } else if (!measured.Run()) {
        state.SkipWithError("the case failed");
        break;
      }
    }
    state.SetItemsProcessed(state.iterations());
    if (!samples.empty()) state.counters["median_ns"] = samples.MedianSeconds() * 1e9;
    if (samples.HasFloor()) state.counters["floor_median_ns"] = samples.MedianFloorSeconds() * 1e9;
  });
  if constexpr (TimesItself<Case>::value) {
    registered->UseManualTime()->Iterations(kThreadStartsPerRun);
  }
  return registered;
}

// Google Benchmark's own main, after the program registered its cases.
inline int RunRegisteredCases(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
