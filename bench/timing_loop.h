// A small timing loop for where Google Benchmark is not at hand (the
// mingw-w64 build of the DLL's benchmark): times the cases of measures.h
// the way the Google Benchmark programs do and writes its results in their
// JSON form, so that ratio_table.py reads both.
//
// - A case timed over many Runs: its Run is repeated, doubling the count,
//   until one batch takes at least --min-time seconds; that batch gives
//   the repetition's time per Run.
// - A case that times itself: --thread-starts Runs a repetition, their
//   times summed, as Google Benchmark's manual time, and their medians.
// - Every figure runs --repetitions times, each repetition with a fresh
//   case, all repetitions of all figures in one shuffled order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench_cases.h"

namespace bench {

struct TimingOptions {
  int repetitions = 10;
  double minSeconds = 0.2;
  int threadStarts = 500;
  std::string filter;  // only figures whose names contain it
  std::string out;     // the JSON file; none when empty
};

// Reads --repetitions=N, --min-time=S, --thread-starts=N, --filter=TEXT
// and --out=FILE; false (with a message) on anything else.
bool ParseTimingOptions(int argc, char** argv, TimingOptions* options);

class TimingLoop {
 public:
  explicit TimingLoop(TimingOptions options) : options_(std::move(options)) {}

  template <class Factory>
  void Add(const std::string& name, Factory factory) {
    using Case = decltype(factory());
    if (name.find(options_.filter) == std::string::npos) return;
    const TimingOptions options = options_;
    figures_.push_back({name, [factory, options](Repetition* result) {
      auto measured = factory();
      if constexpr (TimesItself<Case>::value) {
        double total = 0;
        ThreadSamples samples;
        for (int i = 0; i < options.threadStarts; ++i) {
          ThreadSample sample;
          if (!measured.Run(&sample)) return false;
          total += sample.seconds;
          samples.Add(sample);
        }
        result->iterations = static_cast<std::uint64_t>(options.threadStarts);
        result->seconds = total;
        result->medianSeconds = samples.MedianSeconds();
        if (samples.HasFloor()) result->floorMedianSeconds = samples.MedianFloorSeconds();
        return true;
      } else {
        for (std::uint64_t count = 1;; count *= 2) {
          const Clock::time_point start = Clock::now();
          for (std::uint64_t i = 0; i < count; ++i)
            if (!measured.Run()) return false;
          const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
          if (seconds >= options.minSeconds || count >= (std::uint64_t{1} << 40)) {
            result->iterations = count;
            result->seconds = seconds;
            return true;
          }
        }
      }
    }});
  }

  // Runs every figure; prints each one's median to stderr and writes the
  // JSON file. False when a case failed or the file cannot be written.
  bool Run() const;

 private:
  struct Repetition {
    std::uint64_t iterations = 0;
    double seconds = 0;
    double medianSeconds = -1;  // of each Run, for cases that time themselves
    double floorMedianSeconds = -1;
  };
  struct Figure {
    std::string name;
    std::function<bool(Repetition*)> measure;
  };

  TimingOptions options_;
  std::vector<Figure> figures_;
};

}  // namespace bench
