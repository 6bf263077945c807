/*
 * Turns the command line into an Options and a verdict on what to do next. One pass from left to
 * right hands each argument to the file, long-option or short-option handler. A handler returns an
 * empty optional to carry on, or a verdict that ends the pass at once. An option whose number is a
 * separate argument moves the shared index past it. Rules on combinations wait until the pass is
 * over, so they hold for any order of options.
 */
#include "options.h"

#include <cstddef>

#include "brindlex.h"
#include "complain.h"

namespace brindlex_dump {

namespace {

// Expects a hexadecimal digit: any other character would still give some number, so TagNumber
// checks the whole text first.
int DigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return digit - 'A' + 10;
}

// A tag number from 0 to 255, in decimal or, after "0x", in hexadecimal.
std::optional<std::uint16_t> TagNumber(const std::string& text) {
  // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and refused for its
  // 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) return std::nullopt;
  const unsigned base = hex ? 16 : 10;
  unsigned number = 0;
  for (const char digit : digits) {
    // "0x1f" goes 1, then 1 * 16 + 15 = 31; "300" goes 3, 30, 300 and is refused.
    number = number * base + static_cast<unsigned>(DigitValue(digit));
    if (number > BRINDLEX_END_TAG) return std::nullopt;  // also stops any overflow
  }
  return static_cast<std::uint16_t>(number);
}

// Returns the verdict so that a caller can report and stop in one return statement.
Arguments Wrong(const std::string& sentence) {
  Complain(sentence);
  std::fputs("Try 'brindlex-dump --help'.\n", stderr);
  return Arguments::kWrong;
}

// Walks the arguments: long options (--tag N, --tag=N), clusters of short
// ones (-j, -rt 7, -t7), "--", and at most one FILE.
class ArgumentReader {
 public:
  ArgumentReader(int argc, char** argv, Options* options)
      : argc_(argc), argv_(argv), options_(options) {}

  Arguments Read() {
    for (index_ = 1; index_ < argc_; ++index_) {
      const std::string arg = argv_[index_];
      // Stays empty while the walk should go on.
      std::optional<Arguments> stop;
      // A lone "-" and an empty argument count as FILE, and so does everything after "--", even
      // "--json".
      if (optionsEnded_ || arg == "-" || arg.empty() || arg[0] != '-') {
        stop = File();
      } else if (arg == "--") {
        optionsEnded_ = true;
      } else if (arg.compare(0, 2, "--") == 0) {
        stop = LongOption(arg);
      } else {
        stop = ShortOptions(arg);
      }
      if (stop) return *stop;
    }
    // --version skips the combination checks below, so "--version --raw" is accepted; a mistake
    // found during the walk has already returned.
    if (options_->version) return Arguments::kRun;
    if (options_->raw && !options_->tag) return Wrong("Option --raw needs --tag N.");
    if (options_->raw && options_->json) return Wrong("Options --raw and --json exclude each other.");
    return Arguments::kRun;
  }

 private:
  std::optional<Arguments> File() {
    if (options_->path != nullptr) return Wrong("More than one FILE was given.");
    // Points into argv, not into Read's local copy, which is gone after this round; argv must
    // outlive the Options.
    options_->path = argv_[index_];
    return std::nullopt;
  }

  std::optional<Arguments> LongOption(const std::string& arg) {
    const std::size_t equals = arg.find('=');
    // Without '=', equals is npos and substr takes the whole argument.
    const std::string name = arg.substr(0, equals);
    if (name == "--tag") {
      if (equals != std::string::npos) return Tag(name, arg.substr(equals + 1));
      return TagFromNextArgument(name);
    }
    if (name != "--help" && name != "--json" && name != "--raw" && name != "--version")
      return Wrong("There is no option '" + name + "'.");
    if (equals != std::string::npos) return Wrong("Option " + name + " takes no value.");
    // Tells the four names apart by the letter after the dashes, so a new flag needs a first
    // letter of its own.
    return Flag(name[2]);
  }

  std::optional<Arguments> ShortOptions(const std::string& arg) {
    for (std::size_t i = 1; i < arg.size(); ++i) {
      const char letter = arg[i];
      if (letter == 't') {
        // The rest of the cluster is the number: "-rt7" sets raw, then reads "7". With nothing
        // left, as in "-rt 7", the next argument is used.
        const std::string name = "-t";
        if (i + 1 < arg.size()) return Tag(name, arg.substr(i + 1));
        return TagFromNextArgument(name);
      }
      // Keeps out 'v', which Flag would accept: --version has no short form.
      if (letter != 'h' && letter != 'j' && letter != 'r')
        return Wrong(std::string("There is no option '-") + letter + "'.");
      if (std::optional<Arguments> stop = Flag(letter)) return stop;
    }
    return std::nullopt;
  }

  // The flags, by the first letter of their long names.
  std::optional<Arguments> Flag(char letter) {
    switch (letter) {
      case 'h':
        return Arguments::kHelp;
      case 'j':
        options_->json = true;
        break;
      case 'r':
        options_->raw = true;
        break;
      case 'v':
        options_->version = true;
        break;
    }
    return std::nullopt;
  }

  std::optional<Arguments> TagFromNextArgument(const std::string& name) {
    if (index_ + 1 >= argc_) return Wrong("Option " + name + " needs a tag number.");
    // The increment makes Read's loop skip the number. Whatever comes next is taken, even an
    // option: "--tag --json" fails on "--json" as a number.
    return Tag(name, argv_[++index_]);
  }

  // A repeated option overwrites the earlier tag, so the last one counts.
  std::optional<Arguments> Tag(const std::string& name, const std::string& number) {
    options_->tag = TagNumber(number);
    if (!options_->tag)
      return Wrong("Option " + name + " takes a tag number from 0 to 255, in decimal or as 0x and " +
                   "hexadecimal digits, not '" + number + "'.");
    return std::nullopt;
  }

  const int argc_;
  char** const argv_;
  Options* const options_;
  int index_ = 1;
  bool optionsEnded_ = false;
};

}  // namespace

// Repeats the option names and the tag range that the parsing above accepts, so a change there
// needs one here.
std::string UsageText() {
  return "usage: brindlex-dump [-j | --json] [-t N | --tag N [-r | --raw]] [--] [FILE]\n"
         "       brindlex-dump --version\n"
         "       brindlex-dump -h | --help\n"
         "Parses the tag block in FILE (standard input when FILE is '-' or not\n"
         "given) and prints every tag it holds, in ascending order, with its\n"
         "size, the offset of its element in the block, and its value bytes.\n"
         "  -j, --json     print one line of JSON instead of text\n"
         "  -t, --tag N    print only tag N: 0 to 255, or 0x00 to 0xff\n"
         "  -r, --raw      with --tag N, write only that tag's value bytes\n"
         "      --version  print the versions of brindlex-dump and of the library\n"
         "  -h, --help     print this help\n"
         "  --             end of the options: the next argument is FILE\n"
         "Exit status: 0 parsed, 1 block cut short (the tags before the fault are\n"
         "printed) or no tag N in the block, 64 usage, 65 block over 65535 bytes,\n"
         "66 cannot read FILE, 74 cannot write standard output.\n";
}

// Expects a fresh Options: only what the arguments name is written, and a path already set would
// make the first FILE count as a second.
Arguments ParseArguments(int argc, char** argv, Options* options) {
  return ArgumentReader(argc, argv, options).Read();
}

}  // namespace brindlex_dump
