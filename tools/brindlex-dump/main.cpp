// brindlex-dump: reads a tag block from a file (or standard input), parses
// it through the library's exported functions as any host would, and prints
// every tag present with its size and value bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brindlex.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Exit codes.
constexpr int kOk = 0;
constexpr int kUsage = 64;
constexpr int kCannotRead = 66;
constexpr int kTooLarge = 65;
constexpr int kCutShort = 1;

constexpr std::size_t kMaxBlock = 65535;

struct Options {
  bool json = false;
  bool version = false;
  const char* path = nullptr;
};

struct Tag {
  std::uint16_t number;
  std::vector<std::uint8_t> value;
};

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: brindlex-dump [--json] FILE\n"
      "       brindlex-dump --version\n"
      "Parses the tag block in FILE ('-' for standard input) and prints every\n"
      "tag it holds, in ascending order, with its size and value bytes.\n"
      "Exit status: 0 parsed, 1 block cut short (the tags before the fault are\n"
      "printed), 64 usage, 65 block over 65535 bytes, 66 cannot read FILE.\n",
      out);
}

std::string VersionText(std::uint32_t word) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(word >> 24),
                static_cast<unsigned>((word >> 16) & 0xFF), static_cast<unsigned>((word >> 8) & 0xFF),
                static_cast<unsigned>(word & 0xFF));
  return text;
}

bool ParseArguments(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      options->json = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      std::exit(kOk);
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "brindlex-dump: unknown option '%s'\n", argv[i]);
      return false;
    } else if (options->path != nullptr) {
      std::fprintf(stderr, "brindlex-dump: more than one FILE given\n");
      return false;
    } else {
      options->path = argv[i];
    }
  }
  if (options->version) return true;
  if (options->path == nullptr) std::fprintf(stderr, "brindlex-dump: no FILE given\n");
  return options->path != nullptr;
}

// Reads at most kMaxBlock + 1 bytes, enough to tell a block that is too large.
int ReadBlock(const char* path, std::vector<std::uint8_t>* block) {
  const bool fromStdin = std::strcmp(path, "-") == 0;
#if defined(_WIN32)
  // A block is bytes: text mode would stop at the first 0x1A.
  if (fromStdin) _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::FILE* in = fromStdin ? stdin : std::fopen(path, "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "brindlex-dump: cannot open '%s': %s\n", path, std::strerror(errno));
    return kCannotRead;
  }
  block->resize(kMaxBlock + 1);
  const std::size_t got = std::fread(block->data(), 1, block->size(), in);
  const bool failed = std::ferror(in) != 0;
  const int savedErrno = errno;
  if (!fromStdin) std::fclose(in);
  if (failed) {
    std::fprintf(stderr, "brindlex-dump: cannot read '%s': %s\n", path, std::strerror(savedErrno));
    return kCannotRead;
  }
  if (got > kMaxBlock) {
    std::fprintf(stderr, "brindlex-dump: '%s' holds more than %zu bytes, the most a tag block may\n",
                 path, kMaxBlock);
    return kTooLarge;
  }
  block->resize(got);
  return kOk;
}

// Every tag the thread's records hold, ascending. Tag 255 answers every size
// query, so it counts only when its data query succeeds.
std::vector<Tag> CollectTags() {
  std::vector<Tag> tags;
  for (std::uint16_t number = 0; number <= BRINDLEX_END_TAG; ++number) {
    std::uint16_t size = 0;
    if (VyrGetTagDataSize(&number, &size) != BRINDLEX_SUCCESS) continue;
    Tag tag{number, std::vector<std::uint8_t>(size)};
    if (VyrGetTagData(&number, tag.value.data(), &size) != BRINDLEX_SUCCESS) continue;
    tags.push_back(std::move(tag));
  }
  return tags;
}

std::string Hex(const std::vector<std::uint8_t>& bytes, const char* separator) {
  std::string text;
  char digits[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += separator;
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

void PrintText(const std::string& version, std::size_t blockSize, bool complete,
               const std::vector<Tag>& tags) {
  std::printf("brindlex %s\n", version.c_str());
  std::printf("block: %zu bytes, %s\n", blockSize, complete ? "parsed" : "cut short");
  for (const Tag& tag : tags) {
    std::printf("tag %3u  size %3zu", static_cast<unsigned>(tag.number), tag.value.size());
    if (tag.number == BRINDLEX_END_TAG) std::printf("  (end of block)");
    if (!tag.value.empty()) std::printf("  %s", Hex(tag.value, " ").c_str());
    std::printf("\n");
  }
  if (!complete) std::printf("the block was cut short: these are the tags read before the fault\n");
}

void PrintJson(const std::string& version, std::size_t blockSize, bool complete,
               const std::vector<Tag>& tags) {
  std::printf("{\"version\":\"%s\",\"blockSize\":%zu,\"complete\":%s,\"tags\":[", version.c_str(),
              blockSize, complete ? "true" : "false");
  for (std::size_t i = 0; i < tags.size(); ++i) {
    std::printf("%s{\"tag\":%u,\"size\":%zu,\"data\":\"%s\"}", i > 0 ? "," : "",
                static_cast<unsigned>(tags[i].number), tags[i].value.size(),
                Hex(tags[i].value, "").c_str());
  }
  std::printf("]}\n");
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The same bytes as on every other system: text mode would write CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  Options options;
  if (!ParseArguments(argc, argv, &options)) {
    PrintUsage(stderr);
    return kUsage;
  }
  const std::string loaded = VersionText(VyrbrindlexVer());
  if (options.version) {
    std::printf("brindlex-dump %s (library %s)\n", BRINDLEX_VERSION_STRING, loaded.c_str());
    return kOk;
  }

  std::vector<std::uint8_t> block;
  if (const int status = ReadBlock(options.path, &block); status != kOk) return status;

  const auto length = static_cast<std::uint16_t>(block.size());
  const bool complete = VyrTagParse(block.data(), &length) == BRINDLEX_SUCCESS;
  const std::vector<Tag> tags = CollectTags();
  VyrReleaseTagData();

  if (options.json) {
    PrintJson(loaded, block.size(), complete, tags);
  } else {
    PrintText(loaded, block.size(), complete, tags);
  }
  if (!complete) {
    std::fprintf(stderr, "brindlex-dump: '%s': the block was cut short\n", options.path);
    return kCutShort;
  }
  return kOk;
}
