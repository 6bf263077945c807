// brindlex-dump's output: the records of one block, as text or as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "block_walk.h"

namespace brindlex_dump {

// One tag's record, as the library answered for it, and where in the block
// the element that gave it its value starts.
struct Record {
  std::uint16_t tag;
  std::optional<unsigned> offset;
  std::vector<std::uint8_t> value;
};

struct Report {
  std::string libraryVersion;
  unsigned blockSize;
  bool complete;                         // the library's parse succeeded
  std::optional<std::uint16_t> tagAsked;  // --tag N
  std::vector<Record> records;           // ascending by tag; for --tag N, N's or none
  BlockWalk walk;
};

// "tag 2 declares a value of 5 bytes, but only 1 byte is left (4 bytes
// missing)": what runs past the end, as the middle of a sentence.
std::string FaultDetail(const Fault& fault);

// The text report: a line on the block, then each record's line and hex
// lines, then the notes. A fault is left to the caller's message.
std::string TextReport(const Report& report);

// The whole report, fault included, as one line of JSON.
std::string JsonReport(const Report& report);

}  // namespace brindlex_dump
