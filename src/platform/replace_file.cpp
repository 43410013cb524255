/*
 * Builds a file under a random temporary name and renames it into place, so its real name never
 * shows half-written content. replace_file owns the order: create, let the caller's writer fill
 * the descriptor, sync, set the mode, close, rename. place_private_copy opens source and target
 * folder and passes copy_bytes as that writer. The Fd objects close their descriptors on early
 * returns as well.
 */
#include "platform/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace pebblo {

namespace {

error system_error(std::int64_t step, int code) { return error{step, std::strerror(code)}; }

// Owns one descriptor. Copying is disabled because two owners would close the same number twice,
// and the second close could hit a file opened in between.
class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int get() const { return m_fd; }
  // Closes now and says whether the close went through.
  bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

 private:
  int m_fd;
};

result<void> copy_bytes(int in, int out) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return error{errno, std::strerror(errno)};
    }
    // write may take fewer bytes than offered: if 4096 of 65536 are taken, the next turn offers
    // the remaining 61440.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return error{errno, std::strerror(errno)};
      }
      done += w;
    }
  }
}

}  // namespace

std::string temporary_name(const std::string& base) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix;
  // Each digit uses up the low four bits, so twelve digits take 48 of the 64 bits drawn.
  for (std::uint64_t bits = random(); suffix.size() < 12; bits >>= 4) suffix += kHex[bits & 0xF];
  return "." + base + "." + suffix + ".part";
}

result<void> replace_file(int folder_fd, const std::string& name, mode_t mode, const FileWriter& write) {
  const std::string temporary = temporary_name(name);
  Fd fd(openat(folder_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // Returns without unlinking: if O_EXCL found the name taken, that file is not ours to remove.
  if (fd.get() < 0) return system_error(kCreateFailed, errno);
  auto fail = [&](error e) {
    unlinkat(folder_fd, temporary.c_str(), 0);
    return e;
  };
  // The umask cannot widen 0600, but an inherited default ACL could; set it before any byte.
  if (fchmod(fd.get(), 0600) != 0) return fail(system_error(kCreateFailed, errno));
  if (auto written = write(fd.get()); !written) return fail(error{kWriteFailed, written.error().message});
  // Synced before the rename, so that after a crash the name does not lead to content that never
  // reached the disk.
  if (fsync(fd.get()) != 0) return fail(system_error(kWriteFailed, errno));
  if (fchmod(fd.get(), mode) != 0) return fail(system_error(kPlaceFailed, errno));
  // Closed by hand because close can still report a failed write, which must stop the rename.
  if (!fd.close()) return fail(system_error(kWriteFailed, errno));
  if (renameat(folder_fd, temporary.c_str(), folder_fd, name.c_str()) != 0) return fail(system_error(kPlaceFailed, errno));
  return {};
}

result<void> place_private_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  Fd in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return system_error(kCreateFailed, errno);
  const std::filesystem::path parent = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
  Fd folder(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return system_error(kCreateFailed, errno);
  return replace_file(folder.get(), to.filename().string(), 0600, [&](int out) { return copy_bytes(in.get(), out); });
}

}  // namespace pebblo
