// The benchmarks of measures.h against brindlex.dll, as a Windows host
// loads it, timed by timing_loop.h in one process: the library's figures
// and their floors side by side. tools/run-benchmarks runs it under Wine.
// Only the registries of one entry: a thread start under Wine takes most
// of a millisecond, so filling a registry of 10,000 would take seconds for
// every repetition.
#include <cstdio>
#include <string>

#include "bench_cases.h"
#include "measures.h"
#include "system.h"
#include "timing_loop.h"

namespace {

// The DLL beside this program, so that no other copy is found.
std::string DllPath() {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, length);
  path.erase(path.find_last_of("\\/") + 1);
  return path + "brindlex.dll";
}

}  // namespace

int main(int argc, char** argv) {
  bench::TimingOptions options;
  if (!bench::ParseTimingOptions(argc, argv, &options)) return 2;
  bench::TimingLoop loop(options);
  auto add = [&loop](const char* name, auto factory) { loop.Add(name, factory); };

  // One load serves every figure. The steady cases take the functions of
  // the load that stands when each is made: the loop makes every case just
  // before it runs it, after any reload the cases before it made.
  bench::FreshRegistry registry(DllPath());
  if (!registry.Prepare(1)) {
    std::fprintf(stderr, "cannot load %s\n", DllPath().c_str());
    return 1;
  }
  bench::NewThreadMeasures(registry, false, add);
  bench::SteadyMeasures(registry.api(), add);
  const bool ok = loop.Run();
  // The figures that start threads load the library afresh for a registry
  // of the size they need, and again whenever a new thread was given an id
  // that had an entry.
  std::fprintf(stderr, "brindlex.dll loaded %u times\n", registry.loads());
  return ok ? 0 : 1;
}
