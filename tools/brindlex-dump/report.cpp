#include "report.h"

#include <cstdio>

#include "brindlex.h"
#include "hex_lines.h"

namespace brindlex_dump {

namespace {

std::string Bytes(unsigned count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// "0", "0 and 5", "0, 5 and 10".
std::string Offsets(const std::vector<unsigned>& offsets) {
  std::string text;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    if (i > 0) text += i + 1 == offsets.size() ? " and " : ", ";
    text += std::to_string(offsets[i]);
  }
  return text;
}

std::string JoinedNumbers(const std::vector<unsigned>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(numbers[i]);
  }
  return text;
}

const char* FieldName(Fault::Field field) {
  return field == Fault::Field::kLength ? "length" : "value";
}

}  // namespace

std::string FaultDetail(const Fault& fault) {
  const std::string tag = "tag " + std::to_string(fault.tag);
  const std::string missing = " (" + Bytes(fault.needed - fault.left) + " missing)";
  if (fault.field == Fault::Field::kLength)
    return tag + "'s length byte lies past the block's end" + missing;
  return tag + " declares a value of " + Bytes(fault.needed) + ", but only " + Bytes(fault.left) +
         (fault.left == 1 ? " is" : " are") + " left" + missing;
}

void PrintText(const Report& report) {
  std::printf("brindlex %s\n", report.libraryVersion.c_str());
  std::printf("block: %u bytes, %s\n", report.blockSize, report.complete ? "parsed" : "cut short");
  for (const Record& record : report.records) {
    std::printf("tag %3u  size %3u%s\n", static_cast<unsigned>(record.tag),
                static_cast<unsigned>(record.value.size()),
                record.tag == BRINDLEX_END_TAG ? "  (end of block)" : "");
    std::fputs(HexLines(record.value, "    ").c_str(), stdout);
  }
  for (const RepeatedTag& repeated : report.walk.repeatedTags) {
    std::printf("note: tag %u is given %u times, at offsets %s; the value at offset %u is kept.\n",
                repeated.tag, static_cast<unsigned>(repeated.offsets.size()), Offsets(repeated.offsets).c_str(),
                repeated.offsets.back());
  }
  if (const auto& ignored = report.walk.ignored) {
    std::printf("note: the %s after the end tag, from offset %u, %s ignored.\n",
                Bytes(ignored->count).c_str(), ignored->offset, ignored->count == 1 ? "is" : "are");
  }
  if (report.complete) return;
  if (const auto& fault = report.walk.fault) {
    std::printf("The block is cut short at offset %u: %s.\n", fault->offset,
                FaultDetail(*fault).c_str());
    std::printf("The tags above were read before that element.\n");
  } else {
    std::printf("The library could not parse the block, though every element lies inside it; "
                "memory may have run out.\n");
  }
}

void PrintJson(const Report& report) {
  std::printf("{\"version\":\"%s\",\"blockSize\":%u,\"complete\":%s,\"tags\":[",
              report.libraryVersion.c_str(), report.blockSize, report.complete ? "true" : "false");
  for (std::size_t i = 0; i < report.records.size(); ++i) {
    const Record& record = report.records[i];
    std::printf("%s{\"tag\":%u,\"size\":%u,\"data\":\"%s\"}", i > 0 ? "," : "",
                static_cast<unsigned>(record.tag), static_cast<unsigned>(record.value.size()),
                HexString(record.value).c_str());
  }
  std::printf("],\"fault\":");
  const auto& fault = report.walk.fault;
  if (fault && !report.complete) {
    std::printf("{\"offset\":%u,\"tag\":%u,\"field\":\"%s\",\"needed\":%u,\"left\":%u}",
                fault->offset, fault->tag, FieldName(fault->field), fault->needed, fault->left);
  } else {
    std::printf("null");
  }
  std::printf(",\"notes\":[");
  const char* separator = "";
  for (const RepeatedTag& repeated : report.walk.repeatedTags) {
    std::printf("%s{\"note\":\"repeatedTag\",\"tag\":%u,\"offsets\":[%s]}", separator,
                repeated.tag, JoinedNumbers(repeated.offsets).c_str());
    separator = ",";
  }
  if (const auto& ignored = report.walk.ignored) {
    std::printf("%s{\"note\":\"ignoredBytes\",\"offset\":%u,\"size\":%u}", separator,
                ignored->offset, ignored->count);
  }
  std::printf("]}\n");
}

}  // namespace brindlex_dump
