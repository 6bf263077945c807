// brindlex-dump's command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace brindlex_dump {

struct Options {
  bool json = false;
  bool raw = false;
  bool version = false;
  std::optional<std::uint16_t> tag;  // --tag N: print only this tag
  const char* path = nullptr;        // FILE; "-" is standard input
};

enum class Arguments { kRun, kHelp, kWrong };

// Fills `options` from the arguments. kWrong after writing a sentence that
// says what is wrong to standard error; kHelp when -h or --help was given
// before any mistake.
Arguments ParseArguments(int argc, char** argv, Options* options);

void PrintUsage(std::FILE* out);

}  // namespace brindlex_dump
