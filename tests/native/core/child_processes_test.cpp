// The program's end waits on its WebKit children by name; an ended child that nobody has
// reaped yet must not count as running, or that wait would always run to its bound.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/child_processes.hpp"

namespace pebblo::testing {
namespace {

bool has(const std::vector<pid_t>& pids, pid_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

TEST(ChildProcesses, ARunningChildIsFoundByItsNameAndNotOnceItHasEnded) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until the exec the child still bears this test's name.
  for (int i = 0; i < 200 && !has(running_children("sleep"), child); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(has(running_children("sleep"), child));
  EXPECT_FALSE(has(running_children("WebKit"), child));

  kill(child, SIGKILL);
  siginfo_t info{};
  // Waits for the end without reaping: the child stays a zombie.
  ASSERT_EQ(waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(has(running_children("sleep"), child));
  waitpid(child, nullptr, 0);
}

TEST(ChildProcesses, AProcessFileWhoseProcessEndsBeforeItIsReadGivesNothingAndThrowsNothing) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  const std::string path = "/proc/" + std::to_string(child) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(read_open_file(fd), std::nullopt);
  close(fd);

  const int self = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(self, 0);
  const auto text = read_open_file(self);
  close(self);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->substr(0, std::to_string(getpid()).size() + 2), std::to_string(getpid()) + " (");
}

}  // namespace
}  // namespace pebblo::testing
