#include "platform/process.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/child_processes.hpp"

extern char** environ;

namespace pebblo {

namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

result<void> spawn_detached(const std::string& program, const std::vector<std::string>& args, bool search_path) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // GLib's spawn would hand a file without a known format to /bin/sh; posix_spawn reports
  // ENOEXEC instead, which is what a downloaded file that is no program deserves.
  FileActions files;
  if (int rc = posix_spawn_file_actions_addclosefrom_np(&files.actions, 3); rc != 0)
    return error{rc, std::strerror(rc)};
  pid_t pid = 0;
  const int rc = search_path ? posix_spawnp(&pid, program.c_str(), &files.actions, nullptr, argv.data(), environ)
                             : posix_spawn(&pid, program.c_str(), &files.actions, nullptr, argv.data(), environ);
  if (rc != 0) return error{rc, std::strerror(rc)};
  hand_over(pid);
  std::thread([pid] {
    siginfo_t info{};
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    forget_handed_over(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace pebblo
