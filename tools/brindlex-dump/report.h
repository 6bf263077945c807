// brindlex-dump's output: the records of one block, as text or as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "block_walk.h"

namespace brindlex_dump {

// One tag's record, as the library answered for it.
struct Record {
  std::uint16_t tag;
  std::vector<std::uint8_t> value;
};

struct Report {
  std::string libraryVersion;
  unsigned blockSize;
  bool complete;                // the library's parse succeeded
  std::vector<Record> records;  // ascending by tag
  BlockWalk walk;
};

// "tag 2 declares a value of 5 bytes, but only 1 byte is left (4 bytes
// missing)": what runs past the end, as the middle of a sentence.
std::string FaultDetail(const Fault& fault);

void PrintText(const Report& report);
void PrintJson(const Report& report);

}  // namespace brindlex_dump
