#include "options.h"

#include <cstring>
#include <string>

#include "brindlex.h"
#include "complain.h"

namespace brindlex_dump {

namespace {

// A tag number written in decimal, 0 to 255.
std::optional<std::uint16_t> TagNumber(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const unsigned long number = std::stoul(text);
  if (number > BRINDLEX_END_TAG) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

Arguments Wrong(const std::string& sentence) {
  Complain(sentence);
  return Arguments::kWrong;
}

}  // namespace

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: brindlex-dump [--json] [--tag N [--raw]] [--] FILE\n"
      "       brindlex-dump --version\n"
      "       brindlex-dump -h | --help\n"
      "Parses the tag block in FILE ('-' for standard input) and prints every\n"
      "tag it holds, in ascending order, with its size and value bytes.\n"
      "  --json     print one line of JSON instead of text\n"
      "  --tag N    print only tag N (0 to 255)\n"
      "  --raw      with --tag N, write only that tag's value bytes\n"
      "  --version  print the versions of brindlex-dump and of the library\n"
      "  -h, --help print this help\n"
      "  --         end of the options: the next argument is FILE\n"
      "Exit status: 0 parsed, 1 block cut short (the tags before the fault are\n"
      "printed) or no tag N in the block, 64 usage, 65 block over 65535 bytes,\n"
      "66 cannot read FILE.\n",
      out);
}

Arguments ParseArguments(int argc, char** argv, Options* options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (!isOption) {
      if (options->path != nullptr) return Wrong("More than one FILE was given.");
      options->path = argv[i];
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      return Arguments::kHelp;
    } else if (arg == "--json") {
      options->json = true;
    } else if (arg == "--raw") {
      options->raw = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if (arg == "--tag" || arg.rfind("--tag=", 0) == 0) {
      std::string number;
      if (arg != "--tag") {
        number = arg.substr(std::strlen("--tag="));
      } else if (i + 1 < argc) {
        number = argv[++i];
      } else {
        return Wrong("Option --tag needs a tag number.");
      }
      options->tag = TagNumber(number);
      if (!options->tag) return Wrong("The tag number '" + number + "' is not one from 0 to 255.");
    } else {
      return Wrong("There is no option '" + arg + "'.");
    }
  }
  if (options->version) return Arguments::kRun;
  if (options->raw && !options->tag) return Wrong("Option --raw needs --tag N.");
  if (options->raw && options->json) return Wrong("Options --raw and --json exclude each other.");
  if (options->path == nullptr) return Wrong("No FILE was given.");
  return Arguments::kRun;
}

}  // namespace brindlex_dump
