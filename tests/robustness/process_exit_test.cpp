// Processes that end while other threads are inside the library: every run
// of each exit host must end on its own, without a signal, a wrong answer
// or a sanitizer's report, wherever the process's first registry entry came
// from.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace {

struct Outcomes {
  int clean = 0;
  int wrong = 0;    // a worker saw a wrong answer
  int crashed = 0;  // ended by a signal
  int hung = 0;     // still running after the patience ran out
  int reported = 0; // a sanitizer reported a fault
  std::string firstReport;
};

// A worker's fault found by a sanitizer is reported on stderr while main's
// exit goes on: the status the runtime then asks for races the exit's own,
// and 0 often wins. The report itself is what counts.
bool IsSanitizerReport(const std::string& text) {
  return text.find("Sanitizer") != std::string::npos ||
         text.find("runtime error") != std::string::npos;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

Outcomes RunExitHost(const char* host, const char* mode, int runs) {
  Outcomes outcomes;
  for (int run = 0; run < runs; ++run) {
    // The host's stderr, kept in memory for as long as it writes.
    const int errors = memfd_create("exit_host_stderr", MFD_CLOEXEC);
    if (errors == -1) {
      ADD_FAILURE() << "memfd_create failed";
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      dup2(errors, STDERR_FILENO);
      execl(host, host, mode, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (child == -1) {
      ADD_FAILURE() << "fork failed";
      close(errors);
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
    const std::string stderrText = ReadAll(errors);
    close(errors);
    if (IsSanitizerReport(stderrText)) {
      ++outcomes.reported;
      if (outcomes.firstReport.empty()) outcomes.firstReport = stderrText;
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

struct ExitHost {
  const char* name;
  const char* path;
  const char* mode;
  int runs;  // without ThreadSanitizer, where a run costs seconds
};

void PrintTo(const ExitHost& host, std::ostream* out) { *out << host.name; }

class ProcessExit : public ::testing::TestWithParam<ExitHost> {};

TEST_P(ProcessExit, WithThreadsInsideTheLibrary) {
  const ExitHost& host = GetParam();
#if defined(__SANITIZE_THREAD__)
  const int runs = std::max(host.runs / 10, 5);
#else
  const int runs = host.runs;
#endif
  const Outcomes outcomes = RunExitHost(host.path, host.mode, runs);
  EXPECT_EQ(outcomes.crashed, 0);
  EXPECT_EQ(outcomes.wrong, 0);
  EXPECT_EQ(outcomes.hung, 0);
  EXPECT_EQ(outcomes.reported, 0) << "the first report:\n" << outcomes.firstReport;
  EXPECT_EQ(outcomes.clean, runs);
}

// The hosts that make their first entries before main or during the exit
// failed in nearly every run while the library took such an exit for an
// unload, so fewer runs show it.
INSTANTIATE_TEST_SUITE_P(
    Hosts, ProcessExit,
    ::testing::Values(
        ExitHost{"InFlight", BRINDLEX_EXIT_HOST, "in-flight", 200},
        ExitHost{"Arrivals", BRINDLEX_EXIT_HOST, "arrivals", 200},
        ExitHost{"FirstEntryBeforeMainLinked", BRINDLEX_STARTUP_ENTRY_HOST_LINKED, "", 40},
        ExitHost{"FirstEntryBeforeMainOpened", BRINDLEX_STARTUP_ENTRY_HOST_OPENED, "", 40},
        ExitHost{"FirstEntriesDuringExitLinked", BRINDLEX_EXIT_ENTRY_HOST, "linked", 40},
        ExitHost{"FirstEntriesDuringExitOpened", BRINDLEX_EXIT_ENTRY_HOST, "opened", 40}),
    [](const ::testing::TestParamInfo<ExitHost>& param) { return std::string(param.param.name); });

}  // namespace
