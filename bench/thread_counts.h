// The thread counts every scaling benchmark runs with: 1, 2, 4 and 8
// threads (as many of them as the machine has cores for) and every core.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

namespace bench {

inline void ThreadCounts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int threads = 1; threads <= 8 && threads < cores; threads *= 2) b->Threads(threads);
  b->Threads(cores);
  b->UseRealTime();
}

}  // namespace bench
