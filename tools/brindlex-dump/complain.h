// brindlex-dump's messages on standard error: its name, then one sentence.
#pragma once

#include <cstdio>
#include <string>

namespace brindlex_dump {

inline void Complain(const std::string& sentence) {
  std::fprintf(stderr, "brindlex-dump: %s\n", sentence.c_str());
}

}  // namespace brindlex_dump
