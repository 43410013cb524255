/*
 * Copies a file through a temporary one in the target's directory. The bytes are written, synced
 * and closed before the rename, and the first failure skips the remaining steps and becomes the
 * returned text.
 */
#include "shell/portable/private_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace pebblo::shell {

namespace {

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Being in the same directory keeps the rename within one directory. The suffix takes hex digits
// from the low end: 0x1234abcd gives "dcba4321".
std::string temporary_beside(const std::filesystem::path& to) {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix;
  for (unsigned bits = random(); suffix.size() < 8; bits >>= 4) suffix += kHex[bits & 0xF];
  return (to.parent_path() / ("." + to.filename().string() + "." + suffix + ".part")).string();
}

std::string copy_bytes(int in, int out) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    // A write may take fewer bytes than asked, so the rest is offered again.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return std::strerror(errno);
      }
      done += w;
    }
  }
}

}  // namespace

std::string place_private_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  Fd in{open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return std::strerror(errno);
  const std::string temporary = temporary_beside(to);
  // O_EXCL makes a name already taken an error instead of overwriting that file.
  Fd out{open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (out.fd < 0) return std::strerror(errno);
  // The umask cannot widen 0600, but an inherited default ACL could; the mode is set again.
  std::string failure = fchmod(out.fd, 0600) == 0 ? copy_bytes(in.fd, out.fd) : std::strerror(errno);
  if (failure.empty() && fsync(out.fd) != 0) failure = std::strerror(errno);
  const int fd = out.fd;
  // Given up before the explicit close, whose result is needed, so that the destructor does not
  // close the same number twice.
  out.fd = -1;
  if (close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (failure.empty() && rename(temporary.c_str(), to.c_str()) != 0) failure = std::strerror(errno);
  if (!failure.empty()) unlink(temporary.c_str());
  return failure;
}

}  // namespace pebblo::shell
