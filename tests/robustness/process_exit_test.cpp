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
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Outcomes {
  int clean = 0;
  int wrong = 0;    // a worker saw a wrong answer
  int crashed = 0;  // ended by a signal
  int hung = 0;     // still running after the patience ran out
  int reported = 0; // a sanitizer reported a fault
  std::string firstReport;
  std::string firstHang;  // where the first hung child's threads were
  std::string firstCrash; // its signal and what it wrote to stderr
  std::string firstWrong; // its status and what it wrote to stderr
};

// A worker's fault found by a sanitizer is reported on stderr while main's
// exit goes on: the status the runtime then asks for races the exit's own,
// and 0 often wins. The report itself is what counts.
bool IsSanitizerReport(const std::string& text) {
  return text.find("Sanitizer") != std::string::npos ||
         text.find("runtime error") != std::string::npos;
}

std::string FirstLineOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A process's or thread's stat line: its state, parent and CPU ticks
// (user + system) follow the command's closing parenthesis; the command may
// itself hold spaces.
struct TaskState {
  char state = '?';
  pid_t parent = 0;
  unsigned long long ticks = 0;
};

TaskState StateOf(const std::filesystem::path& task) {
  const std::string stat = FirstLineOf(task / "stat");
  TaskState result;
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return result;
  std::istringstream fields(stat.substr(close + 1));
  std::string skip;
  unsigned long long user = 0, system = 0;
  fields >> result.state >> result.parent;
  for (int field = 5; field <= 13; ++field) fields >> skip;
  fields >> user >> system;
  result.ticks = user + system;
  return result;
}

// What each thread of a process that has not ended is doing, before it is
// killed: its state, where the kernel holds it (wchan), the system call it
// is in (number first), and whether it used the CPU during the last second.
// Its own child processes are described too (LeakSanitizer's exit-time
// check runs in a tracer that the process clones). Enough to tell a
// deadlock (every thread asleep, no CPU) from a process starved or spinning.
std::string DescribeProcess(pid_t pid) {
  namespace fs = std::filesystem;
  std::ostringstream out;
  std::vector<pid_t> processes{pid};
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (StateOf(entry.path()).parent == pid) processes.push_back(std::stoi(name));
  }
  for (const pid_t process : processes) {
    const fs::path tasks = fs::path("/proc") / std::to_string(process) / "task";
    std::vector<std::pair<fs::path, TaskState>> before;
    for (const auto& task : fs::directory_iterator(tasks, error)) before.emplace_back(task.path(), StateOf(task.path()));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    out << (process == pid ? "process " : "its child process ") << process << ":\n";
    for (const auto& [task, first] : before) {
      const TaskState second = StateOf(task);
      out << "  thread " << task.filename().string() << " " << FirstLineOf(task / "comm") << " state "
          << second.state << " cpu " << (second.ticks - first.ticks) << " ticks/s wchan "
          << FirstLineOf(task / "wchan") << " syscall " << FirstLineOf(task / "syscall") << "\n";
    }
  }
  return out.str();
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
        if (outcomes.firstHang.empty()) outcomes.firstHang = DescribeProcess(child);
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
      if (outcomes.firstCrash.empty())
        outcomes.firstCrash = "signal " + std::to_string(WTERMSIG(status)) + ", stderr:\n" + stderrText;
    } else if (WEXITSTATUS(status) != 0) {
      ++outcomes.wrong;
      if (outcomes.firstWrong.empty())
        outcomes.firstWrong = "status " + std::to_string(WEXITSTATUS(status)) + ", stderr:\n" + stderrText;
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
  EXPECT_EQ(outcomes.crashed, 0) << "the first that crashed: " << outcomes.firstCrash;
  EXPECT_EQ(outcomes.wrong, 0) << "the first that answered wrongly: " << outcomes.firstWrong;
  EXPECT_EQ(outcomes.hung, 0) << "the first that hung:\n" << outcomes.firstHang;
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
