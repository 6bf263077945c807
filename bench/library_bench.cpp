// Parses and queries through the shared library as a host links it,
// beside their floors and baselines: measures.h lists them.
#include <benchmark/benchmark.h>

#include "bench_cases.h"
#include "google_benchmark_front.h"
#include "measures.h"
#include "thread_counts.h"

int main(int argc, char** argv) {
  const bench::Api api = bench::Api::Linked();
  bench::SteadyMeasures(api, [](const char* name, auto factory) { bench::RegisterCase(name, factory); });
  bench::ThreadScalingMeasures(api, [](const char* name, auto factory) {
    bench::RegisterCase(name, factory)->Apply(bench::ThreadCounts);
  });
  return bench::RunRegisteredCases(argc, argv);
}
