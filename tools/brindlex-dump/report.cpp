/*
 * Builds the output strings from a finished Report and writes nothing itself. The text and the
 * JSON form each go through the report once, appending the block's summary, its records, then the
 * notes on repeated tags and ignored bytes. Records keep the order they arrive in, so sorting and
 * narrowing to one tag must be done beforehand. The JSON form includes the fault, while the text
 * form leaves it to a separate function that words it for a message.
 */
#include "report.h"

#include "brindlex.h"
#include "hex_lines.h"

namespace brindlex_dump {

namespace {

std::string Bytes(unsigned count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// `number` right-aligned in `width` columns.
std::string Padded(unsigned number, std::size_t width) {
  // A number wider than the column is printed whole; the test also keeps the unsigned subtraction
  // from wrapping. 7 in width 3 gets two spaces, 1234 gets none.
  const std::string digits = std::to_string(number);
  return std::string(digits.size() < width ? width - digits.size() : 0, ' ') + digits;
}

// "0", "0 and 5", "0, 5 and 10".
std::string Offsets(const std::vector<unsigned>& offsets) {
  std::string text;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    // Only the last item gets " and ": with two offsets, i = 1 is already the last, so no comma
    // appears.
    if (i > 0) text += i + 1 == offsets.size() ? " and " : ", ";
    text += std::to_string(offsets[i]);
  }
  return text;
}

// Adds no brackets; JsonReport puts them around the result.
std::string JoinedNumbers(const std::vector<unsigned>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(numbers[i]);
  }
  return text;
}

// Tests whether a number is present, not its value, so offset 0 prints as 0 and only a missing one
// as null.
std::string JsonNumber(const std::optional<unsigned>& number) {
  return number ? std::to_string(*number) : "null";
}

// Any field but kLength is called "value", so a new kind of field needs its own case here.
const char* FieldName(Fault::Field field) {
  return field == Fault::Field::kLength ? "length" : "value";
}

const char* JsonBool(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::string FaultDetail(const Fault& fault) {
  const std::string tag = "tag " + std::to_string(fault.tag);
  // Needs fault.needed to be no less than fault.left, or the difference would not be a real count.
  // Needed 3 and left 1 give "(2 bytes missing)".
  const std::string missing = " (" + Bytes(fault.needed - fault.left) + " missing)";
  if (fault.field == Fault::Field::kLength)
    return tag + "'s length byte lies past the block's end" + missing;
  return tag + " declares a value of " + Bytes(fault.needed) + ", but only " + Bytes(fault.left) +
         (fault.left == 1 ? " is" : " are") + " left" + missing;
}

std::string TextReport(const Report& report) {
  std::string text = "brindlex " + report.libraryVersion + "\n";
  text += "block: " + std::to_string(report.blockSize) + " bytes, " +
          (report.complete ? "parsed" : "cut short") + "\n";
  // A record without an offset shows a question mark padded to the same five columns, which keeps
  // the lines aligned.
  for (const Record& record : report.records) {
    // Offsets take five columns: a block holds at most 65535 bytes.
    text += "tag " + Padded(record.tag, 3) + "  size " + Padded(static_cast<unsigned>(record.value.size()), 3) +
            "  offset " + (record.offset ? Padded(*record.offset, 5) : "    ?") +
            (record.tag == BRINDLEX_END_TAG ? "  (end of block)" : "") + "\n";
    text += HexLines(record.value, "    ");
  }
  // Each entry must hold at least one offset, since back() is undefined on an empty vector.
  // Offsets 0, 5 and 10 read as "3 times", with the value at 10 kept.
  for (const RepeatedTag& repeated : report.walk.repeatedTags) {
    text += "note: tag " + std::to_string(repeated.tag) + " is given " +
            std::to_string(repeated.offsets.size()) + " times, at offsets " +
            Offsets(repeated.offsets) + "; the value at offset " +
            std::to_string(repeated.offsets.back()) + " is kept.\n";
  }
  if (const auto& ignored = report.walk.ignored) {
    text += "note: the " + Bytes(ignored->count) + " after the end tag, from offset " +
            std::to_string(ignored->offset) + ", " + (ignored->count == 1 ? "is" : "are") +
            " ignored.\n";
  }
  return text;
}

// The library version goes between quotes unescaped, so it must hold no quote, backslash or
// control character.
std::string JsonReport(const Report& report) {
  std::string json = "{\"version\":\"" + report.libraryVersion + "\",\"blockSize\":" +
                     std::to_string(report.blockSize) + ",\"complete\":" +
                     JsonBool(report.complete) + ",\"query\":";
  // Whether the tag was found is judged by records being non-empty, which works only because they
  // hold nothing but the tag asked for.
  if (report.tagAsked) {
    json += "{\"tag\":" + std::to_string(*report.tagAsked) + ",\"found\":" +
            JsonBool(!report.records.empty()) + "}";
  } else {
    json += "null";
  }
  json += ",\"tags\":[";
  for (std::size_t i = 0; i < report.records.size(); ++i) {
    const Record& record = report.records[i];
    // The separator is made a std::string first because two character pointers cannot be joined
    // with +.
    json += std::string(i > 0 ? "," : "") + "{\"tag\":" + std::to_string(record.tag) +
            ",\"offset\":" + JsonNumber(record.offset) + ",\"size\":" +
            std::to_string(record.value.size()) + ",\"data\":\"" + HexString(record.value) + "\"}";
  }
  json += "],\"fault\":";
  const auto& fault = report.walk.fault;
  // A fault seen by the walk is reported only when the library's parse failed too; otherwise the
  // field is null.
  if (fault && !report.complete) {
    json += "{\"offset\":" + std::to_string(fault->offset) + ",\"tag\":" +
            std::to_string(fault->tag) + ",\"field\":\"" + FieldName(fault->field) +
            "\",\"needed\":" + std::to_string(fault->needed) + ",\"left\":" +
            std::to_string(fault->left) + "}";
  } else {
    json += "null";
  }
  json += ",\"notes\":[";
  // Turns into a comma after the first note and outlives the loop, so the ignored-bytes note is
  // separated correctly whether or not a repeated tag came before it.
  const char* separator = "";
  for (const RepeatedTag& repeated : report.walk.repeatedTags) {
    json += std::string(separator) + "{\"note\":\"repeatedTag\",\"tag\":" +
            std::to_string(repeated.tag) + ",\"offsets\":[" + JoinedNumbers(repeated.offsets) +
            "]}";
    separator = ",";
  }
  if (const auto& ignored = report.walk.ignored) {
    json += std::string(separator) + "{\"note\":\"ignoredBytes\",\"offset\":" +
            std::to_string(ignored->offset) + ",\"size\":" + std::to_string(ignored->count) + "}";
  }
  return json + "]}\n";
}

}  // namespace brindlex_dump
