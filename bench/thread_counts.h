// The thread counts every scaling benchmark runs with: 1, 2, 4 and 8
// threads (as many of them as the process has cores for) and every core.
// The cores are those the process may run on (taskset, a container's CPU
// set), not every core the machine has: more threads than those would
// measure the scheduler's turns rather than the library.
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace bench {

inline int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

inline void ThreadCounts(benchmark::internal::Benchmark* b) {
  const int cores = UsableCores();
  for (int threads = 1; threads <= 8 && threads < cores; threads *= 2) b->Threads(threads);
  b->Threads(cores);
  b->UseRealTime();
}

}  // namespace bench
