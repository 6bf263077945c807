#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "complain.h"

namespace brindlex_dump {

bool WriteStandardOutput(const std::string& bytes) {
  errno = 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
                       std::fflush(stdout) == 0;
  int error = errno;
  // Closing reports what the flush could not: a file system that fails
  // only at close, for one.
  const bool closed = std::fclose(stdout) == 0;
  if (written && closed) return true;
  if (written) error = errno;
  Complain(std::string("Cannot write to standard output: ") + std::strerror(error != 0 ? error : EIO) +
           ".");
  return false;
}

}  // namespace brindlex_dump
