#include "platform/process.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/child_processes.hpp"

extern char** environ;

namespace pebblo {

namespace {

// The mask the program was started with; -1 while it is the process's own.
std::atomic<int> g_started_mask = -1;

error system_error(int code) { return error{code, std::strerror(code)}; }

// The program's path as execvp would find it, without execvp's retry of a file of no known
// format through /bin/sh: what a downloaded file that is no program deserves is ENOEXEC.
std::string find_in_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const auto end = dirs.find(':');
    std::string candidate(dirs.substr(0, end));
    candidate += (candidate.empty() ? "./" : "/") + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string_view::npos) return program;
    dirs.remove_prefix(end + 1);
  }
}

}  // namespace

void keep_created_files_private() {
  const mode_t started = umask(077);
  int expected = -1;
  g_started_mask.compare_exchange_strong(expected, static_cast<int>(started));
}

result<void> spawn_detached(const std::string& program, const std::vector<std::string>& args, bool search_path) {
  const std::string path = search_path ? find_in_path(program) : program;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child tells why its exec failed through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return system_error(errno);
  const int mask = g_started_mask.load();
  const pid_t pid = fork();
  if (pid < 0) {
    const int code = errno;
    close(report[0]);
    close(report[1]);
    return system_error(code);
  }
  if (pid == 0) {
    // Only calls that are safe between fork and exec in a program with threads.
    if (mask >= 0) umask(static_cast<mode_t>(mask));
    syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    execve(path.c_str(), argv.data(), environ);
    const int code = errno;
    (void)!write(report[1], &code, sizeof code);
    _exit(127);
  }
  close(report[1]);
  hand_over(pid);
  int code = 0;
  ssize_t got;
  while ((got = read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  std::thread([pid] {
    siginfo_t info{};
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    forget_handed_over(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  if (got == static_cast<ssize_t>(sizeof code)) return system_error(code);
  return {};
}

result<std::string> program_path() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return error{1, std::string("无法确定程序位置：") + std::strerror(errno)};
  return std::string(buffer, size_t(length));
}

}  // namespace pebblo
