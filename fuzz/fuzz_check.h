// FUZZ_CHECK: a mismatch between the library and the model is a crash, so
// that libFuzzer keeps the input and the replay test fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "%s:%d: mismatch with the model: %s\n", __FILE__,   \
                   __LINE__, #condition);                                       \
      std::abort();                                                             \
    }                                                                           \
  } while (0)
