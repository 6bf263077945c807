// brindlex-dump: reads a tag block from a file (or standard input), parses
// it through the library's exported functions as any host would, and prints
// the tags present with their sizes and value bytes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "block_walk.h"
#include "brindlex.h"
#include "complain.h"
#include "options.h"
#include "report.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace brindlex_dump;

// Exit statuses.
constexpr int kOk = 0;
constexpr int kCutShortOrNoSuchTag = 1;
constexpr int kUsage = 64;
constexpr int kTooLarge = 65;
constexpr int kCannotRead = 66;

constexpr std::size_t kMaxBlock = 65535;

std::string VersionText(std::uint32_t word) {
  return std::to_string(word >> 24) + "." + std::to_string((word >> 16) & 0xFF) + "." +
         std::to_string((word >> 8) & 0xFF) + "." + std::to_string(word & 0xFF);
}

// Reads at most kMaxBlock + 1 bytes, enough to tell a block that is too large.
int ReadBlock(const char* path, std::vector<std::uint8_t>* block) {
  const bool fromStdin = std::strcmp(path, "-") == 0;
  std::FILE* in = fromStdin ? stdin : std::fopen(path, "rb");
  const std::string quoted = std::string("'") + path + "'";
  if (in == nullptr) {
    Complain("Cannot open " + quoted + ": " + std::strerror(errno) + ".");
    return kCannotRead;
  }
  block->resize(kMaxBlock + 1);
  const std::size_t got = std::fread(block->data(), 1, block->size(), in);
  const bool failed = std::ferror(in) != 0;
  const int savedErrno = errno;
  if (!fromStdin) std::fclose(in);
  if (failed) {
    Complain("Cannot read " + quoted + ": " + std::strerror(savedErrno) + ".");
    return kCannotRead;
  }
  if (got > kMaxBlock) {
    Complain(quoted + " holds more than 65535 bytes, the most a tag block may hold.");
    return kTooLarge;
  }
  block->resize(got);
  return kOk;
}

// The record of `number` in this thread's last parse. Tag 255 answers every
// size query, so it has a record only when its data query succeeds too.
std::optional<Record> ReadRecord(std::uint16_t number) {
  std::uint16_t size = 0;
  if (VyrGetTagDataSize(&number, &size) != BRINDLEX_SUCCESS) return std::nullopt;
  Record record{number, std::vector<std::uint8_t>(size)};
  if (VyrGetTagData(&number, record.value.data(), &size) != BRINDLEX_SUCCESS) return std::nullopt;
  return record;
}

// Every record, ascending, or only that of `only` when it is given.
std::vector<Record> ReadRecords(std::optional<std::uint16_t> only) {
  std::vector<Record> records;
  for (std::uint16_t number = 0; number <= BRINDLEX_END_TAG; ++number) {
    if (only && number != *only) continue;
    if (std::optional<Record> record = ReadRecord(number)) records.push_back(std::move(*record));
  }
  return records;
}

// Says on standard error what went wrong: a block cut short, a tag asked
// for that the block lacks. The exit status that goes with it.
int Complaints(const Report& report, const Options& options) {
  const std::string quoted = std::string("'") + options.path + "'";
  int status = kOk;
  if (!report.complete) {
    if (const auto& fault = report.walk.fault) {
      Complain("The block in " + quoted + " is cut short at offset " +
               std::to_string(fault->offset) + ": " + FaultDetail(*fault) + ".");
    } else {
      Complain("The library could not parse the block in " + quoted +
               ", though every element lies inside it.");
    }
    status = kCutShortOrNoSuchTag;
  }
  if (options.tag && report.records.empty()) {
    Complain("The block in " + quoted + " has no tag " + std::to_string(*options.tag) + ".");
    status = kCutShortOrNoSuchTag;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // Blocks and values are bytes, and the text output is the same on every
  // platform: text mode would stop reading at 0x1A and write "\r\n".
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  Options options;
  switch (ParseArguments(argc, argv, &options)) {
    case Arguments::kHelp:
      PrintUsage(stdout);
      return kOk;
    case Arguments::kWrong:
      PrintUsage(stderr);
      return kUsage;
    case Arguments::kRun:
      break;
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
  Report report{loaded, length, complete, ReadRecords(options.tag), WalkBlock(block)};
  VyrReleaseTagData();

  const int status = Complaints(report, options);
  if (options.tag && report.records.empty()) return status;

  if (options.raw) {
    const std::vector<std::uint8_t>& value = report.records.front().value;
    // An empty vector's data() may be null, which fwrite must not be given.
    if (!value.empty()) std::fwrite(value.data(), 1, value.size(), stdout);
  } else if (options.json) {
    PrintJson(report);
  } else {
    PrintText(report);
  }
  return status;
}
