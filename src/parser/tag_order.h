// The order of a parser's `tags`: ascending tag numbers, as std::less, and
// a count of the map's uses of it, which is how the parser's index learns
// of changes made to `tags` from outside (see the proof in tag_parser.cpp).
//
// The count lives in the comparator itself, which the map holds by value
// and calls in place (libstdc++ compares through the one it stores), so it
// holds no pointer: a copy of the map, or a map that outlives its parser,
// never writes anywhere but into itself. Assigning a comparator (the map's
// copy and move assignment, and std::swap, which moves) counts one use and
// keeps the target's own count, so the count never goes back.
#pragma once

#include <cstdint>

namespace brindlex {

class TagOrder {
 public:
  TagOrder() noexcept = default;
  TagOrder(const TagOrder& other) noexcept : uses_(other.uses_) {}
  TagOrder& operator=(const TagOrder&) noexcept {
    ++uses_;
    return *this;
  }

  bool operator()(std::uint16_t left, std::uint16_t right) const noexcept {
    ++uses_;
    return left < right;
  }

  // Comparisons and assignments so far. 64 bits: it never wraps in the
  // life of a process.
  std::uint64_t Uses() const noexcept { return uses_; }

 private:
  mutable std::uint64_t uses_ = 0;
};

}  // namespace brindlex
