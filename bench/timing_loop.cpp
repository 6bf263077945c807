/*
 * Turns command-line options into settings, then measures all the added figures and reports them.
 * Run works in two passes: it first takes every repetition in shuffled order, storing each result
 * beside its figure and repetition index, then walks figures and repetitions in order to build the
 * JSON text and print medians. Figures must be added before Run, and options parsed before the
 * loop is constructed, because it keeps its own copy. A failing case ends the run before anything
 * is written.
 */
#include "timing_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace bench {
namespace {

// Matches the option's whole name followed by '='. For "--out", the argument "--out=a.json" yields
// "a.json", while "--output=a" and a bare "--out" are refused. The value points into the argument
// and is not a copy.
bool TakeValue(const char* argument, const char* option, const char** value) {
  const std::size_t length = std::strlen(option);
  if (std::strncmp(argument, option, length) != 0 || argument[length] != '=') return false;
  *value = argument + length + 1;
  return true;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

bool ParseTimingOptions(int argc, char** argv, TimingOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const char* value = nullptr;
    if (TakeValue(argv[i], "--repetitions", &value)) {
      // atoi gives 0 for text that is no number, so "abc", "0" and "-3" all become 1; the median
      // needs at least one repetition.
      options->repetitions = std::max(1, std::atoi(value));
    } else if (TakeValue(argv[i], "--min-time", &value)) {
      // Zero is allowed here: the first batch, a single Run, then already lasts long enough.
      options->minSeconds = std::atof(value);
    } else if (TakeValue(argv[i], "--thread-starts", &value)) {
      options->threadStarts = std::max(1, std::atoi(value));
    } else if (TakeValue(argv[i], "--filter", &value)) {
      options->filter = value;
    } else if (TakeValue(argv[i], "--out", &value)) {
      options->out = value;
    } else {
      std::fprintf(stderr,
                   "unknown argument %s\nusage: %s [--repetitions=N] [--min-time=SECONDS] "
                   "[--thread-starts=N] [--filter=TEXT] [--out=FILE.json]\n",
                   argv[i], argv[0]);
      return false;
    }
  }
  return true;
}

bool TimingLoop::Run() const {
  struct Result {
    std::size_t figure;
    int index;
    Repetition repetition;
  };
  std::vector<Result> results;
  for (std::size_t f = 0; f < figures_.size(); ++f)
    for (int r = 0; r < options_.repetitions; ++r) results.push_back({f, r, {}});
  // The fixed seed repeats the same order for the same list, while shuffling spreads a slow drift
  // of the machine over all figures.
  std::mt19937 random(20261224u);
  std::shuffle(results.begin(), results.end(), random);

  for (Result& result : results) {
    if (!figures_[result.figure].measure(&result.repetition)) {
      std::fprintf(stderr, "%s: the case failed\n", figures_[result.figure].name.c_str());
      return false;
    }
  }

  std::string json = "{\n  \"context\": {\"library_build_type\": \"timing_loop\"},\n  \"benchmarks\": [";
  // Goes before each object and gains its comma after the first, so the array never ends in a
  // trailing comma.
  const char* separator = "\n";
  for (std::size_t f = 0; f < figures_.size(); ++f) {
    std::vector<double> times;
    for (int r = 0; r < options_.repetitions; ++r) {
      for (const Result& result : results) {
        // Exactly one result matches each figure and index, which undoes the shuffle.
        if (result.figure != f || result.index != r) continue;
        // For example, 0.25 s over 1,000,000 iterations is 250 ns.
        const double nanoseconds =
            result.repetition.seconds * 1e9 / static_cast<double>(result.repetition.iterations);
        times.push_back(nanoseconds);
        char line[512];
        std::snprintf(line, sizeof line,
                      "%s    {\"name\": %s, \"run_name\": %s, \"run_type\": \"iteration\", "
                      "\"repetitions\": %d, \"repetition_index\": %d, \"iterations\": %llu, "
                      "\"real_time\": %.6g, \"cpu_time\": %.6g, \"time_unit\": \"ns\"",
                      separator, Quoted(figures_[f].name).c_str(), Quoted(figures_[f].name).c_str(),
                      options_.repetitions, r,
                      static_cast<unsigned long long>(result.repetition.iterations), nanoseconds,
                      nanoseconds);
        json += line;
        // Negative means not measured, as for cases timed in batches, and the field is left out.
        if (result.repetition.medianSeconds >= 0) {
          std::snprintf(line, sizeof line, ", \"median_ns\": %.6g",
                        result.repetition.medianSeconds * 1e9);
          json += line;
        }
        if (result.repetition.floorMedianSeconds >= 0) {
          std::snprintf(line, sizeof line, ", \"floor_median_ns\": %.6g",
                        result.repetition.floorMedianSeconds * 1e9);
          json += line;
        }
        json += "}";
        separator = ",\n";
      }
    }
    std::fprintf(stderr, "%-45s %12.1f ns (median of %d repetitions' means)\n",
                 figures_[f].name.c_str(), MedianOf(times), options_.repetitions);
  }
  json += "\n  ]\n}\n";

  if (options_.out.empty()) return true;
  // Binary mode keeps the line ends as "\n" on Windows too.
  std::ofstream file(options_.out, std::ios::binary);
  file << json;
  return static_cast<bool>(file);
}

}  // namespace bench
