// Helpers for tests that drive CMProfTagParser directly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "parser/tag_parser.h"

namespace parser_records {

using Bytes = std::vector<std::uint8_t>;
using Records = std::map<std::uint16_t, Bytes>;

// The parser's records as plain values; every record's size must be backed
// by a buffer (and size 0 by none).
inline Records RecordsOf(const CMProfTagParser& parser) {
  Records records;
  for (const auto& [tag, info] : parser.tags) {
    EXPECT_EQ(info.size == 0, info.data == nullptr) << "tag " << tag;
    records[tag] = Bytes(info.data, info.data + info.size);
  }
  return records;
}

// Parses from a heap copy of exactly the block's size, so that a read past
// its end is caught by the sanitizer builds.
inline int Parse(CMProfTagParser& parser, const Bytes& block) {
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[block.size()]);
  std::copy(block.begin(), block.end(), exact.get());
  return parser.TagParse(exact.get(), static_cast<std::uint16_t>(block.size()));
}

}  // namespace parser_records
