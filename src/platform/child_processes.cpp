#include "platform/child_processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace pebblo {
namespace {

// /proc/<pid>/stat: "pid (comm) state ppid ...", where comm may itself hold spaces and
// parentheses, so the fields after it are found from the last ')'.
struct Stat {
  std::string comm;
  char state = 0;
  pid_t ppid = 0;
};

bool read_stat(const std::string& pid, Stat& out) {
  const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const std::optional<std::string> text = read_open_file(fd);
  ::close(fd);
  if (!text) return false;
  const std::string& line = *text;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open || close + 4 > line.size()) return false;
  out.comm = line.substr(open + 1, close - open - 1);
  out.state = line[close + 2];
  out.ppid = static_cast<pid_t>(std::strtol(line.c_str() + close + 4, nullptr, 10));
  return true;
}

// Children of this process whose command name begins with `name_prefix`; with `ended`, also
// those that have ended and wait to be reaped.
std::vector<pid_t> list_children(std::string_view name_prefix, bool ended) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    Stat stat;
    if (!read_stat(name, stat) || stat.ppid != self) continue;
    if (!ended && (stat.state == 'Z' || stat.state == 'X')) continue;
    if (std::string_view(stat.comm).substr(0, name_prefix.size()) != name_prefix) continue;
    found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  closedir(proc);
  return found;
}

std::mutex& handed_over_lock() {
  static std::mutex lock;
  return lock;
}

std::vector<pid_t>& handed_over() {
  static std::vector<pid_t> children;
  return children;
}

bool is_handed_over(pid_t child) {
  std::lock_guard guard(handed_over_lock());
  const auto& children = handed_over();
  return std::find(children.begin(), children.end(), child) != children.end();
}

// Reaped here, or by whoever else waits for it (GLib's child watch does for WebKit's): either
// way it is gone once waitpid has nothing more to say about it.
bool is_reaped(pid_t child) {
  const pid_t got = waitpid(child, nullptr, WNOHANG);
  return got == child || (got < 0 && errno == ECHILD);
}

}  // namespace

void hand_over(pid_t child) {
  std::lock_guard guard(handed_over_lock());
  handed_over().push_back(child);
}

void forget_handed_over(pid_t child) {
  std::lock_guard guard(handed_over_lock());
  auto& children = handed_over();
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

std::vector<pid_t> end_remaining_children(std::chrono::milliseconds reap_bound) {
  std::vector<pid_t> ended;
  for (pid_t child : running_children(""))
    if (!is_handed_over(child) && kill(child, SIGKILL) == 0) ended.push_back(child);
  // Reaped too, also those that ended before (one ended on the way out, whose reaper only
  // runs with the main loop): a child left unreaped stays a zombie under an init that reaps
  // nothing, as in many containers.
  std::vector<pid_t> left = ended;
  for (pid_t child : list_children("", true))
    if (!is_handed_over(child) && std::find(left.begin(), left.end(), child) == left.end()) left.push_back(child);
  // SIGKILL ends a stopped process too; the wait is only for the kernel to finish it.
  const auto deadline = std::chrono::steady_clock::now() + reap_bound;
  while (!left.empty()) {
    left.erase(std::remove_if(left.begin(), left.end(), is_reaped), left.end());
    if (left.empty() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ended;
}

std::optional<std::string> read_open_file(int fd) {
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
}

std::vector<pid_t> running_children(std::string_view name_prefix) { return list_children(name_prefix, false); }

}  // namespace pebblo
