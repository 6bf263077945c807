// The worker loop of the exit hosts, which serves a host linked with the
// library and one that found its functions with dlsym: parse a block, check
// every tag's size and bytes, release, for ever. A wrong answer ends the
// process with kWrongAnswer at once.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "brindlex.h"
#include "library_functions.h"

namespace exit_hosts {

// The functions of the library at `path`, opened with dlopen and left open
// until the process ends; exit status 4 when it cannot be.
inline brindlex_test::LibraryFunctions OpenedLibraryCalls(const char* path) {
  void* library = dlopen(path, RTLD_NOW);
  if (library == nullptr) _exit(4);
  const auto calls =
      brindlex_test::LibraryFunctions::Found([library](const char* name) { return dlsym(library, name); });
  if (!calls.Complete()) _exit(4);
  return calls;
}

constexpr int kWrongAnswer = 3;
constexpr unsigned kTags = 40;

// Tags 0..39, each a value of 40 bytes derived from the worker's number.
inline std::vector<std::uint8_t> BlockOf(unsigned worker) {
  std::vector<std::uint8_t> block;
  for (unsigned tag = 0; tag < kTags; ++tag) {
    block.push_back(static_cast<std::uint8_t>(tag));
    block.push_back(40);
    for (unsigned i = 0; i < 40; ++i) block.push_back(static_cast<std::uint8_t>(worker * 31 + tag + i));
  }
  return block;
}

inline void Check(bool good) {
  if (!good) _exit(kWrongAnswer);
}

inline void Round(const brindlex_test::LibraryFunctions& calls, unsigned worker,
                  const std::vector<std::uint8_t>& block) {
  const auto length = static_cast<std::uint16_t>(block.size());
  Check(calls.parse(block.data(), &length) == BRINDLEX_SUCCESS);
  for (std::uint16_t tag = 0; tag < kTags; ++tag) {
    std::uint16_t size = 0;
    std::uint8_t value[40];
    Check(calls.size(&tag, &size) == BRINDLEX_SUCCESS && size == 40);
    Check(calls.data(&tag, value, &size) == BRINDLEX_SUCCESS);
    for (unsigned i = 0; i < 40; ++i) Check(value[i] == static_cast<std::uint8_t>(worker * 31 + tag + i));
  }
  Check(calls.release() == BRINDLEX_SUCCESS);
}

}  // namespace exit_hosts
