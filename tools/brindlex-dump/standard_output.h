// brindlex-dump's one write to standard output.
#pragma once

#include <string>

namespace brindlex_dump {

// Writes `bytes` to standard output, flushes and closes it, so that a full
// disk, a closed descriptor or any other lost write is noticed here rather
// than dropped at exit. False, after a sentence on standard error, when any
// of that failed.
bool WriteStandardOutput(const std::string& bytes);

}  // namespace brindlex_dump
