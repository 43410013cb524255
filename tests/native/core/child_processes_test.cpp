// The program's end waits on its WebKit children by name; an ended child that nobody has
// reaped yet must not count as running, or that wait would always run to its bound.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/child_processes.hpp"
#include "platform/process.hpp"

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

pid_t fork_pausing() {
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  return child;
}

bool is_gone(pid_t child) { return waitpid(child, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(ChildProcesses, AtTheEndEveryChildEndsAStoppedOneTooButNotOneHandedOver) {
  const pid_t running = fork_pausing();
  const pid_t stopped = fork_pausing();
  ASSERT_GT(running, 0);
  ASSERT_GT(stopped, 0);
  kill(stopped, SIGSTOP);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, stopped, &info, WSTOPPED | WNOWAIT), 0);
  ASSERT_TRUE(spawn_detached("sleep", {"30"}, true));
  pid_t handed = 0;
  for (int i = 0; i < 500 && !handed; ++i) {
    for (pid_t pid : running_children("sleep")) handed = pid;
    if (!handed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(handed, 0);

  auto ended = end_remaining_children(std::chrono::seconds(10));
  std::sort(ended.begin(), ended.end());
  std::vector<pid_t> expected{running, stopped};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ended, expected);
  EXPECT_TRUE(is_gone(running));
  EXPECT_TRUE(is_gone(stopped));
  EXPECT_TRUE(has(running_children(""), handed));

  kill(handed, SIGKILL);
  for (int i = 0; i < 500 && has(running_children(""), handed); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Once it has ended it is forgotten, and nothing is left to end.
  for (int i = 0; i < 500 && kill(handed, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(end_remaining_children(std::chrono::seconds(1)), std::vector<pid_t>{});
}

}  // namespace
}  // namespace pebblo::testing
