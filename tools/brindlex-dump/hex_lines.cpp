/*
 * Turns value bytes into text, as dump lines or as one unbroken hex string; both forms share one
 * helper that appends a zero-padded digit pair per byte.
 */
#include "hex_lines.h"

#include <cstddef>

namespace brindlex_dump {

namespace {

constexpr std::size_t kBytesPerLine = 16;
constexpr std::size_t kBytesPerGroup = 8;

void AppendHexByte(std::string* text, std::uint8_t byte) {
  static const char kDigits[] = "0123456789abcdef";
  *text += kDigits[byte >> 4];
  *text += kDigits[byte & 0xF];
}

char Printable(std::uint8_t byte) {
  // DEL (0x7F) and everything from 0x80 up also become '.', so each byte fills exactly one column.
  return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

}  // namespace

std::string HexLines(const std::vector<std::uint8_t>& bytes, const char* indent) {
  std::string text;
  for (std::size_t start = 0; start < bytes.size(); start += kBytesPerLine) {
    text += indent;
    // A value holds at most 65535 bytes, so four digits show every offset.
    AppendHexByte(&text, static_cast<std::uint8_t>(start >> 8));
    // A start of 0x0120 appends "01", then "20".
    AppendHexByte(&text, static_cast<std::uint8_t>(start & 0xFF));
    text += ' ';
    std::string ascii;
    for (std::size_t i = 0; i < kBytesPerLine; ++i) {
      // Runs for missing bytes too, so short lines keep the group gap.
      if (i == kBytesPerGroup) text += ' ';
      text += ' ';
      if (start + i < bytes.size()) {
        AppendHexByte(&text, bytes[start + i]);
        ascii += Printable(bytes[start + i]);
      } else {
        text += "  ";  // keeps the ASCII column in place on a short last line
      }
    }
    // The ASCII part isn't padded, so a short line's closing bar sits further left.
    text += "  |" + ascii + "|\n";
  }
  return text;
}

std::string HexString(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  text.reserve(2 * bytes.size());
  for (const std::uint8_t byte : bytes) AppendHexByte(&text, byte);
  return text;
}

}  // namespace brindlex_dump
