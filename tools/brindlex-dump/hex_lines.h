// Value bytes as text: hex dump lines for people, one hex string for JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brindlex_dump {

// Lines of 16 bytes in the layout of the usual hex tools: the offset within
// the value (4 hex digits), the bytes in two groups of 8, and the printable
// ASCII characters between bars, '.' for any other byte. Each line starts
// with `indent` and ends with '\n'; an empty value gives no line.
std::string HexLines(const std::vector<std::uint8_t>& bytes, const char* indent);

// Two lowercase hex digits a byte, nothing between them.
std::string HexString(const std::vector<std::uint8_t>& bytes);

}  // namespace brindlex_dump
