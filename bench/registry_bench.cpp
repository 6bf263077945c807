// A new thread's first parse and first query, against registries of 1 and
// of 10,000 entries, and the floor of the parse: the same thread start and
// a walk-and-copy of the block. The registry only grows while the library
// is loaded, so this program loads the real shared library itself and
// reloads it whenever a case needs a registry of another size.
#include <benchmark/benchmark.h>

#include "bench_cases.h"
#include "google_benchmark_front.h"
#include "measures.h"

#ifndef BRINDLEX_LIBRARY_PATH
#error "BRINDLEX_LIBRARY_PATH must name the shared library"
#endif

int main(int argc, char** argv) {
  bench::FreshRegistry registry(BRINDLEX_LIBRARY_PATH);
  bench::NewThreadMeasures(registry, true,
                           [](const char* name, auto factory) { bench::RegisterCase(name, factory); });
  return bench::RunRegisteredCases(argc, argv);
}
