// The four exported functions a host's workers call, as pointers, so that
// one worker loop serves a host linked with the library and one that found
// the functions with dlsym; and that loop: parse a block, check every tag's
// size and bytes, release, for ever. A wrong answer ends the process with
// kWrongAnswer at once.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "brindlex.h"

namespace exit_hosts {

struct LibraryCalls {
  decltype(&VyrTagParse) parse;
  decltype(&VyrGetTagDataSize) size;
  decltype(&VyrGetTagData) data;
  decltype(&VyrReleaseTagData) release;
};

// The functions of the library the host is linked with.
inline LibraryCalls LinkedLibraryCalls() {
  return LibraryCalls{VyrTagParse, VyrGetTagDataSize, VyrGetTagData, VyrReleaseTagData};
}

// The functions of the library at `path`, opened with dlopen and left open
// until the process ends; exit status 4 when it cannot be.
inline LibraryCalls OpenedLibraryCalls(const char* path) {
  void* library = dlopen(path, RTLD_NOW);
  if (library == nullptr) _exit(4);
  auto find = [library](const char* name) {
    void* function = dlsym(library, name);
    if (function == nullptr) _exit(4);
    return function;
  };
  LibraryCalls calls{};
  calls.parse = reinterpret_cast<decltype(calls.parse)>(find("VyrTagParse"));
  calls.size = reinterpret_cast<decltype(calls.size)>(find("VyrGetTagDataSize"));
  calls.data = reinterpret_cast<decltype(calls.data)>(find("VyrGetTagData"));
  calls.release = reinterpret_cast<decltype(calls.release)>(find("VyrReleaseTagData"));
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

inline void Round(const LibraryCalls& calls, unsigned worker, const std::vector<std::uint8_t>& block) {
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
