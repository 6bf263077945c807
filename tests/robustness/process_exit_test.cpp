// Processes that end while other threads are inside the library: every run
// of the exit host must end on its own, without a signal or a wrong answer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace {

struct Outcomes {
  int clean = 0;
  int wrong = 0;    // a worker saw a wrong answer
  int crashed = 0;  // ended by a signal
  int hung = 0;     // still running after the patience ran out
};

Outcomes RunExitHost(const char* mode, int runs) {
  Outcomes outcomes;
  for (int run = 0; run < runs; ++run) {
    const pid_t child = fork();
    if (child == 0) {
      execl(BRINDLEX_EXIT_HOST, BRINDLEX_EXIT_HOST, mode, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (child == -1) {
      ADD_FAILURE() << "fork failed";
      break;
    }
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > giveUp) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ++outcomes.hung;
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (status == -1) continue;
    if (WIFSIGNALED(status)) {
      ++outcomes.crashed;
    } else if (WEXITSTATUS(status) != 0) {
      ++outcomes.wrong;
    } else {
      ++outcomes.clean;
    }
  }
  return outcomes;
}

class ProcessExit : public ::testing::TestWithParam<const char*> {};

TEST_P(ProcessExit, WithThreadsInsideTheLibrary) {
#if defined(__SANITIZE_THREAD__)
  constexpr int kRuns = 20;  // a run costs ThreadSanitizer seconds
#else
  constexpr int kRuns = 200;
#endif
  const Outcomes outcomes = RunExitHost(GetParam(), kRuns);
  EXPECT_EQ(outcomes.crashed, 0);
  EXPECT_EQ(outcomes.wrong, 0);
  EXPECT_EQ(outcomes.hung, 0);
  EXPECT_EQ(outcomes.clean, kRuns);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ProcessExit, ::testing::Values("in-flight", "arrivals"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
