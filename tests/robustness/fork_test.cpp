// A process that forks after parsing: the child runs under a new thread id,
// so it must not use the parser its parent's thread found (the library
// forgets it in the child), and it parses and queries on its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "brindlex.h"

namespace {

TEST(Fork, TheChildHasNoParserOfItsParentsThread) {
  const std::uint8_t block[] = {0x03, 0x01, 0x33};
  const std::uint16_t length = sizeof block;
  const std::uint16_t tag = 3;
  ASSERT_EQ(VyrTagParse(block, &length), BRINDLEX_SUCCESS);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Exit codes tell the parent which check failed; exit() (not _exit)
    // so that a coverage build writes the child's profile.
    std::uint16_t size = 0x7777;
    if (VyrGetTagDataSize(&tag, &size) != BRINDLEX_FAILURE || size != 0x7777) std::exit(2);
    if (VyrReleaseTagData() != BRINDLEX_FAILURE) std::exit(3);
    const std::uint8_t own[] = {0x03, 0x02, 0x01, 0x02};
    const std::uint16_t ownLength = sizeof own;
    if (VyrTagParse(own, &ownLength) != BRINDLEX_SUCCESS) std::exit(4);
    if (VyrGetTagDataSize(&tag, &size) != BRINDLEX_SUCCESS || size != 2) std::exit(5);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the child saw its parent's records";
  std::uint16_t size = 0;
  EXPECT_EQ(VyrGetTagDataSize(&tag, &size), BRINDLEX_SUCCESS);
  EXPECT_EQ(size, 1) << "the parent keeps its own records";
}

}  // namespace
