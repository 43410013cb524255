#include "platform/child_processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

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

}  // namespace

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

std::vector<pid_t> running_children(std::string_view name_prefix) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    Stat stat;
    if (!read_stat(name, stat) || stat.ppid != self) continue;
    if (stat.state == 'Z' || stat.state == 'X') continue;
    if (std::string_view(stat.comm).substr(0, name_prefix.size()) != name_prefix) continue;
    found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  closedir(proc);
  return found;
}

}  // namespace pebblo
