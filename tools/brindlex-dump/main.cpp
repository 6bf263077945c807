// brindlex-dump: reads a tag block from a file (or standard input), parses
// it through the library's exported functions as any host would, and prints
// the tags present with their sizes, offsets and value bytes.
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
#include "standard_output.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace brindlex_dump;

// Exit statuses, those above 1 from sysexits.h.
constexpr int kOk = 0;
constexpr int kCutShortOrNoSuchTag = 1;
constexpr int kUsage = 64;
constexpr int kTooLarge = 65;
constexpr int kCannotRead = 66;
constexpr int kCannotWrite = 74;

constexpr std::size_t kMaxBlock = 65535;

// Where the block comes from, as the messages name it.
class Source {
 public:
  explicit Source(const char* path)
      : path_(path != nullptr && std::strcmp(path, "-") != 0 ? path : nullptr) {}

  bool IsStandardInput() const { return path_ == nullptr; }
  const char* path() const { return path_; }
  // "'demo.blk'" or "standard input".
  std::string Name() const { return path_ ? std::string("'") + path_ + "'" : "standard input"; }
  // "in 'demo.blk'" or "on standard input".
  std::string Where() const { return (path_ ? "in " : "on ") + Name(); }

 private:
  const char* path_;
};

std::string VersionText(std::uint32_t word) {
  return std::to_string(word >> 24) + "." + std::to_string((word >> 16) & 0xFF) + "." +
         std::to_string((word >> 8) & 0xFF) + "." + std::to_string(word & 0xFF);
}

std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Reads at most kMaxBlock + 1 bytes, enough to tell a block that is too large.
int ReadBlock(const Source& source, std::vector<std::uint8_t>* block) {
  std::FILE* in = source.IsStandardInput() ? stdin : std::fopen(source.path(), "rb");
  if (in == nullptr) {
    Complain("Cannot open " + source.Name() + ": " + std::strerror(errno) + ".");
    return kCannotRead;
  }
  block->resize(kMaxBlock + 1);
  const std::size_t got = std::fread(block->data(), 1, block->size(), in);
  const bool failed = std::ferror(in) != 0;
  const int savedErrno = errno;
  if (!source.IsStandardInput()) std::fclose(in);
  if (failed) {
    Complain("Cannot read " + source.Name() + ": " + std::strerror(savedErrno) + ".");
    return kCannotRead;
  }
  if (got > kMaxBlock) {
    Complain(Capitalised(source.Name()) +
             " holds more than 65535 bytes, the most a tag block may hold.");
    return kTooLarge;
  }
  block->resize(got);
  return kOk;
}

// The record of `number` in this thread's last parse. Tag 255 answers every
// size query, so it has a record only when its data query succeeds too.
std::optional<Record> ReadRecord(std::uint16_t number, const BlockWalk& walk) {
  std::uint16_t size = 0;
  if (VyrGetTagDataSize(&number, &size) != BRINDLEX_SUCCESS) return std::nullopt;
  Record record{number, walk.valueOffsets[number], std::vector<std::uint8_t>(size)};
  if (VyrGetTagData(&number, record.value.data(), &size) != BRINDLEX_SUCCESS) return std::nullopt;
  return record;
}

// Every record, ascending, or only that of `only` when it is given.
std::vector<Record> ReadRecords(std::optional<std::uint16_t> only, const BlockWalk& walk) {
  std::vector<Record> records;
  for (std::uint16_t number = 0; number <= BRINDLEX_END_TAG; ++number) {
    if (only && number != *only) continue;
    if (std::optional<Record> record = ReadRecord(number, walk)) records.push_back(std::move(*record));
  }
  return records;
}

bool TagMissing(const Report& report) {
  return report.tagAsked && report.records.empty();
}

// Says on standard error what the text and raw outputs leave out: a block
// cut short, a tag asked for that the block lacks.
void ComplainAboutBlock(const Report& report, const Source& source) {
  if (!report.complete) {
    if (const auto& fault = report.walk.fault) {
      Complain("The block " + source.Where() + " is cut short at offset " +
               std::to_string(fault->offset) + ": " + FaultDetail(*fault) + ".");
    } else {
      Complain("The library could not parse the block " + source.Where() +
               ", though every element lies inside it; memory may have run out.");
    }
  }
  if (TagMissing(report))
    Complain("The block " + source.Where() + " has no tag " + std::to_string(*report.tagAsked) + ".");
}

int Written(const std::string& output, int status) {
  return WriteStandardOutput(output) ? status : kCannotWrite;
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
      return Written(UsageText(), kOk);
    case Arguments::kWrong:
      return kUsage;
    case Arguments::kRun:
      break;
  }
  const std::string loaded = VersionText(VyrbrindlexVer());
  if (options.version)
    return Written("brindlex-dump " BRINDLEX_VERSION_STRING " (library " + loaded + ")\n", kOk);

  const Source source(options.path);
  std::vector<std::uint8_t> block;
  if (const int status = ReadBlock(source, &block); status != kOk) return status;

  const auto length = static_cast<std::uint16_t>(block.size());
  const bool complete = VyrTagParse(block.data(), &length) == BRINDLEX_SUCCESS;
  BlockWalk walk = WalkBlock(block);
  std::vector<Record> records = ReadRecords(options.tag, walk);
  VyrReleaseTagData();
  const Report report{loaded, length, complete, options.tag, std::move(records), std::move(walk)};
  const int status = !complete || TagMissing(report) ? kCutShortOrNoSuchTag : kOk;

  // The JSON document says everything, the fault and a missing tag too; the
  // text and the raw bytes leave those to one sentence each on standard
  // error, after the output.
  if (options.json) return Written(JsonReport(report), status);
  std::string output;
  if (TagMissing(report)) {
    // Nothing to print, but standard output is still closed and checked.
  } else if (options.raw) {
    const std::vector<std::uint8_t>& value = report.records.front().value;
    output.assign(value.begin(), value.end());
  } else {
    output = TextReport(report);
  }
  if (!WriteStandardOutput(output)) return kCannotWrite;
  ComplainAboutBlock(report, source);
  return status;
}
