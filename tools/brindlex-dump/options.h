// brindlex-dump's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brindlex_dump {

struct Options {
  bool json = false;
  bool raw = false;
  bool version = false;
  std::optional<std::uint16_t> tag;  // --tag N: print only this tag
  const char* path = nullptr;        // FILE; null or "-" is standard input
};

enum class Arguments { kRun, kHelp, kWrong };

// Fills `options` from the arguments. kWrong after writing to standard
// error a sentence that says what is wrong and where to find the usage;
// kHelp when -h or --help was given before any mistake.
Arguments ParseArguments(int argc, char** argv, Options* options);

std::string UsageText();

}  // namespace brindlex_dump
